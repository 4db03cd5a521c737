#pragma once

#include <QString>

// The path of a file in the source tree, from its path relative to the
// project's root ("tests/data/labelled/pandas.csv", "examples"), so that no
// test climbs out of its own data folder.
inline QString sourcePath(const QString &relative)
{
    return QStringLiteral(CORVANE_SOURCE_DIR "/") + relative;
}
