#pragma once

#include <QString>

#include <vector>

class Frame;

// How frame names are written into data files (distances.csv, matrix.csv,
// states.csv, report.json), which are UTF-8 text. A name is written as it is
// unless it holds a lone surrogate, which UTF-8 cannot carry: a file name
// whose bytes are not UTF-8 holds one for each such byte (decodeFileName), and
// written as UTF-8 every one of them would become the same '?', so that
// "bad\xFE.csv", "bad\xFF.csv" and "bad?.csv" would read alike.

// `name` as it is when it holds no lone surrogate. Otherwise each lone
// surrogate is written as "\u" and its four upper-case hex digits, as
// messages and the terminal show it ("bad\uDCFF.csv" for the byte FF), and
// each backslash of the name is doubled, so that two names with lone
// surrogates are never written alike ("a\uDCFF" with a literal backslash and
// "a" followed by the byte FF become "a\\uDCFF" and "a\uDCFF").
QString writtenName(const QString &name);

// Whether writtenName changes `name`.
bool needsWrittenEscape(const QString &name);

// The names `names` are written with in one file, in order: writtenName of
// each, except that an escaped name that reads like another of the names as
// written (a file literally called "bad\uDCFF.csv" beside one whose name
// holds the byte FF) is followed by " (2)", " (3)", ..., the first that no
// other written name takes. Names without a lone surrogate are never
// changed, equal names are written alike and different names never are.
std::vector<QString> writtenNames(const std::vector<QString> &names);

// writtenNames of the frames' names.
std::vector<QString> writtenFrameNames(const std::vector<Frame *> &frames);
