/*
 * Decodes UTF-8 one code point at a time and stores it as UTF-16. appendUtf8 runs the decoder over
 * the range and stops at the first bad sequence, with what came before already in `out`.
 */
#include "frame/utf8_text.h"

long nextUtf8CodePoint(const char *&p, const char *end)
{
    // Read without a check, so `p` must be before `end`.
    const unsigned char lead = static_cast<unsigned char>(*p);
    if (lead < 0x80) {
        ++p;
        return lead;
    }
    int length;
    long point;
    long least;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        point = lead & 0x1f;
        least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        point = lead & 0x0f;
        least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        point = lead & 0x07;
        least = 0x10000;
    } else {
        return -1;
    }
    if (end - p < length)
        return -1;
    for (int k = 1; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(p[k]);
        if ((c & 0xc0) != 0x80)
            return -1;
        // Each following byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        point = (point << 6) | (c & 0x3f);
    }
    // E0 80 80 falls below `least`; F4 90 80 80 gives 0x110000, past the top.
    if (point < least || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
        return -1;
    p += length;
    return point;
}

void appendCodePoint(QString &out, long point)
{
    if (point < 0x10000) {
        out += QChar(char16_t(point));
    } else {
        out += QChar(QChar::highSurrogate(char32_t(point)));
        out += QChar(QChar::lowSurrogate(char32_t(point)));
    }
}

bool appendUtf8(const char *begin, const char *end, QString &out)
{
    out.reserve(out.size() + (end - begin));
    for (const char *p = begin; p < end;) {
        const long point = nextUtf8CodePoint(p, end);
        if (point < 0)
            return false;
        appendCodePoint(out, point);
    }
    return true;
}
