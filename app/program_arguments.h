#pragma once

#include <QStringList>

// A program's arguments as text, each decoded as a file name
// (decodeFileName), so that a file named by bytes that are not UTF-8 can
// still be opened.
QStringList programArguments(int argc, char **argv);
