#include "frame/float_text.h"

#include "frame/float_field.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

// The reader rounds through a double, so the shortest text for a direct
// conversion is checked and lengthened in the rare case it reads back wrong.
char *writeShortestFloatText(char *out, float value)
{
    if (std::isnan(value)) {
        std::memcpy(out, "nan", 3);
        return out + 3;
    }
    if (std::isinf(value)) {
        if (value < 0) {
            std::memcpy(out, "-inf", 4);
            return out + 4;
        }
        std::memcpy(out, "inf", 3);
        return out + 3;
    }
    char *const end = out + shortestFloatTextMax;
    std::to_chars_result r = std::to_chars(out, end, value);
    // The text lies within the values that round to `value`, and its double
    // does too (the ends of that range are doubles). Only that double landing
    // exactly on an end can turn it away, and a tie goes to the even
    // significand: for an even one, the text reads back as it is.
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if ((bits & 1u) == 0)
        return r.ptr;
    for (int precision = 9; precision <= 17; ++precision) {
        bool ok = false;
        const float back = convertFloatField(out, r.ptr, &ok);
        if (ok && std::memcmp(&back, &value, sizeof value) == 0)
            break;
        r = std::to_chars(out, end, double(value), std::chars_format::general, precision);
    }
    return r.ptr;
}

void appendShortestFloatText(QByteArray &out, float value)
{
    char buffer[shortestFloatTextMax];
    out.append(buffer, writeShortestFloatText(buffer, value) - buffer);
}

QByteArray shortestFloatText(float value)
{
    QByteArray text;
    appendShortestFloatText(text, value);
    return text;
}

QString shortestNumberText(double value)
{
    char buffer[shortestFloatTextMax];
    const char *end = writeShortestFloatText(buffer, float(value));
    return QString::fromLatin1(buffer, end - buffer);
}
