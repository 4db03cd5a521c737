#pragma once

#include <QRgb>

// The lightness view's colour rule, apart from the widget that draws it: how
// deep and which colour each difference is painted.

// The two full colours of a lightness view: where the first frame is larger
// or equal, and where it is smaller.
struct LightnessPair
{
    QRgb larger;
    QRgb smaller;
};

// Green (0, 255, 0) and red (255, 0, 0): the default pair.
LightnessPair greenRedPair();
// Blue (0, 114, 178) and orange (230, 159, 0), told apart with any colour vision.
LightnessPair blueOrangePair();

// Intensity per unit of magnitude: 255 / maxAbs, rounded to single precision
// (infinite when maxAbs is too small).
float lightnessScale(float maxAbs);
// True when a difference takes the green form: v >= 0, so -0 is green and NaN red.
bool takesGreenForm(float value);
// How deep a difference's colour is, 0 (white) to 255 (the full colour):
// trunc(|v| x scale) (exact product), 255 for a product of 255 or more; where
// the product has no value (0 times an overflowed scale, or a NaN difference)
// 0 for a zero and 255 for NaN.
int lightnessIntensity(float value, float scale);
// Colour of a difference: c = 255 - lightnessIntensity as (c, 255, c) in the
// green form or (255, c, c) in the red form.
QRgb lightnessColor(float value, float scale);
// The same with `pair`: each channel runs from 255 at intensity 0 to the full
// colour's at 255, as 255 - round(intensity x (255 - full) / 255); exactly
// lightnessColor(value, scale) for greenRedPair().
QRgb lightnessColor(float value, float scale, const LightnessPair &pair);

// The smallest magnitude drawn at full colour (intensity 255) when the largest
// magnitude is maxAbs: maxAbs itself, or the next float or two above it where
// the rounded scale times maxAbs falls just below 255; 0 when no difference
// exceeds FLT_MIN, so that nothing is coloured.
float fullColorMagnitude(float maxAbs);
