#pragma once

#include <QString>

// Strict UTF-8 (the shortest form only, no surrogates, nothing past
// U+10FFFF): for valid bytes it gives exactly what QTextStream gives, a
// byte-order mark included wherever it stands.

// The code point of the valid sequence at `p` (before `end`), moving `p` past
// it; -1, with `p` unmoved, when the bytes at `p` do not start one.
long nextUtf8CodePoint(const char *&p, const char *end);

// Appends `point` to `out`, as a surrogate pair past U+FFFF.
void appendCodePoint(QString &out, long point);

// Appends the text of the bytes [begin, end) to `out`, keeping a byte-order
// mark as U+FEFF. Returns false, with `out` unspecified, when the bytes are
// not valid UTF-8.
bool appendUtf8(const char *begin, const char *end, QString &out);
