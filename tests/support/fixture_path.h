#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// The path of a file in the source tree, from its path relative to the
// project's root ("tests/data/labelled/pandas.csv", "examples"), so that no
// test climbs out of its own data folder.
inline QString sourcePath(const QString &relative)
{
    return QStringLiteral(CORVANE_SOURCE_DIR "/") + relative;
}

// Writes `content` as the file `name` in `dir` and returns its path, or the
// null string when the file cannot be written.
inline QString writeFixture(const QTemporaryDir &dir, const QString &name,
                            const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return path;
}
