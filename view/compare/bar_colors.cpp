/*
 * Rates colours against a white background and supplies bar colours. Luminance feeds the contrast
 * ratio, the ratio feeds visibleOnWhite, and randomBarColor draws until that test passes. The
 * fixed palette is a separate source and goes through no test when it is read.
 */
#include "view/compare/bar_colors.h"

#include <algorithm>
#include <cmath>

namespace {

// An sRGB channel of 0..255 in linear light.
double linearChannel(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

double relativeLuminance(QRgb color)
{
    return 0.2126 * linearChannel(qRed(color)) + 0.7152 * linearChannel(qGreen(color))
           + 0.0722 * linearChannel(qBlue(color));
}

double contrastRatio(QRgb first, QRgb second)
{
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    // Sorting the two makes the argument order irrelevant. The 0.05 keeps the divisor above zero:
    // white on black gives 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

bool visibleOnWhite(QRgb color)
{
    return contrastRatio(color, qRgb(255, 255, 255)) >= minimumBarContrast;
}

QRgb randomBarColor(const std::function<int()> &draw)
{
    // Only a visible colour ends the loop, so `draw` must produce one sooner or later.
    while (true) {
        // Three draws in this order: blue, green, red.
        const int blue = draw() % 256;
        const int green = draw() % 256;
        const int red = draw() % 256;
        const QRgb color = qRgb(red, green, blue);
        if (visibleOnWhite(color))
            return color;
    }
}

const std::vector<QRgb> &distinctPalette()
{
    static const std::vector<QRgb> palette {
        qRgb(0x44, 0x77, 0xAA), qRgb(0x66, 0xCC, 0xEE), qRgb(0x22, 0x88, 0x33),
        qRgb(0xCC, 0xBB, 0x44), qRgb(0xEE, 0x66, 0x77), qRgb(0xAA, 0x33, 0x77),
        qRgb(0xBB, 0xBB, 0xBB),
    };
    return palette;
}

QRgb distinctColor(int k)
{
    const std::vector<QRgb> &palette = distinctPalette();
    // With seven entries, k = 9 gives index 2.
    return palette[size_t(k) % palette.size()];
}
