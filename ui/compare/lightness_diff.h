#pragma once

#include "ui/compare/diff_widget.h"

#include <QColor>
#include <QString>

#include <vector>

// The difference of two frames, first minus second, as a grid of green (first
// larger or equal) and red (first smaller) cells, deeper for larger magnitudes,
// under the caption "first - second".
class LightnessDiff : public DiffWidget
{
public:
    explicit LightnessDiff(QWidget *parent);
    ~LightnessDiff() override;

    // A lightness view of frames[0] - frames[1], or null for fewer than two
    // frames; raises when the two are not compatible.
    DiffWidget *createDiff(const std::vector<Frame *> &frames) override;

protected:
    void drawDiff() override;

private:
    Frame *differenceFrame;
    QString title;
};

// Intensity per unit of magnitude: 255 / maxAbs, rounded to single precision
// (infinite when maxAbs is too small).
float lightnessScale(float maxAbs);
// True when a difference takes the green form: v >= 0, so -0 is green and NaN red.
bool takesGreenForm(float value);
// Colour of a difference: c = 255 - trunc(|v| x scale) (exact product) as
// (c, 255, c) in the green form or (255, c, c) in the red form. A product of
// 255 or more gives the full colour; where the product has no value (0 times
// an overflowed scale, or a NaN difference) 0 is white and NaN full red.
QRgb lightnessColor(float value, float scale);
