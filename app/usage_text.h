#pragma once

#include <QString>

class QCommandLineParser;

// The help text of `parser`, its first line starting "Usage: <program>". A
// parser names the program after the application object's first argument,
// or a placeholder when there is none yet; the help must name the program
// whatever it was started as.
QString usageText(const QCommandLineParser &parser, const QString &program);
