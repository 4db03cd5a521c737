/*
 * Turns a signed difference into a cell colour. The sign picks one of two full colours, and the
 * magnitude times a scale gives the intensity that fades white into it. The scale comes from the
 * largest magnitude of the whole picture, so callers compute it once and pass it to each call.
 */
#include "view/compare/lightness_colors.h"

#include <cfloat>
#include <cmath>

namespace {

int blendChannel(int intensity, int full)
{
    // Adding 127 rounds the division to nearest: intensity 128 towards 114 gives (18048 + 127) /
    // 255 = 71, hence 184, where truncation would give 185.
    return 255 - (intensity * (255 - full) + 127) / 255;
}

} // namespace

LightnessPair greenRedPair()
{
    return LightnessPair { qRgb(0, 255, 0), qRgb(255, 0, 0) };
}

LightnessPair blueOrangePair()
{
    return LightnessPair { qRgb(0, 114, 178), qRgb(230, 159, 0) };
}

float lightnessScale(float maxAbs)
{
    return 255.0f / maxAbs;
}

bool takesGreenForm(float value)
{
    return value >= 0.0f;
}

int lightnessIntensity(float value, float scale)
{
    // Exact: two 24-bit significands fit in a double's 53 bits.
    const double product = static_cast<double>(std::fabs(value)) * static_cast<double>(scale);
    // Caught before the cast below, since converting NaN to int is undefined.
    if (std::isnan(product))
        return value == 0.0f ? 0 : 255;
    return product < 255.0 ? static_cast<int>(product) : 255;
}

QRgb lightnessColor(float value, float scale)
{
    const int c = 255 - lightnessIntensity(value, scale);
    return takesGreenForm(value) ? qRgb(c, 255, c) : qRgb(255, c, c);
}

QRgb lightnessColor(float value, float scale, const LightnessPair &pair)
{
    const int intensity = lightnessIntensity(value, scale);
    const QRgb full = takesGreenForm(value) ? pair.larger : pair.smaller;
    return qRgb(blendChannel(intensity, qRed(full)), blendChannel(intensity, qGreen(full)),
                blendChannel(intensity, qBlue(full)));
}

float fullColorMagnitude(float maxAbs)
{
    // Written as a negation so that a NaN maxAbs also returns 0.
    if (!(maxAbs > FLT_MIN))
        return 0.0f;
    const float scale = lightnessScale(maxAbs);
    float magnitude = maxAbs;
    // Rounding costs at most a step or two of the product.
    for (int step = 0; step < 16 && lightnessIntensity(magnitude, scale) < 255; ++step)
        magnitude = std::nextafter(magnitude, INFINITY);
    return magnitude;
}
