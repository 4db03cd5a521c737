#include "frame/float_text.h"

#include "frame/float_field.h"

#include <charconv>
#include <cmath>
#include <cstring>

// The reader rounds through a double, so the shortest text for a direct
// conversion is checked and lengthened in the rare case it reads back wrong.
void appendShortestFloatText(QByteArray &out, float value)
{
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    char buffer[64];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    for (int precision = 9; precision <= 17; ++precision) {
        bool ok = false;
        const float back = convertFloatField(buffer, r.ptr, &ok);
        if (ok && std::memcmp(&back, &value, sizeof value) == 0)
            break;
        r = std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::general,
                          precision);
    }
    out.append(buffer, r.ptr - buffer);
}

QByteArray shortestFloatText(float value)
{
    QByteArray text;
    appendShortestFloatText(text, value);
    return text;
}
