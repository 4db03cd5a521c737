#pragma once

#include <QString>

// How a name read from a file, a file name or a command line is shown in
// messages, on the terminal and in drawn labels. Names can hold any
// character; those that would act instead of show (move the cursor, start a
// terminal escape sequence, end a line) or that are not characters at all
// are written out instead:
//
// - C0 controls U+0000 to U+001F, DEL U+007F and C1 controls U+0080 to
//   U+009F become "\x" and the code point in two upper-case hex digits
//   ("\x1B", "\x7F", "\x85");
// - a surrogate that is not half of a pair becomes "\u" and its four
//   upper-case hex digits ("\uD800").
//
// Everything else, the backslash included, stays as it is, so text without
// such characters comes back as it is, without a copy.
QString visibleText(const QString &text);

// Whether the code unit at `i` of `text` is a surrogate without its other
// half, which no encoding can write as it is.
bool isLoneSurrogate(const QString &text, qsizetype i);

// visibleText(text), cut to at most `limit` characters: a longer text keeps
// what fits before an ellipsis (never half of an escape), as messages quote
// a file's offending text.
QString visibleExcerpt(const QString &text, int limit = 40);
