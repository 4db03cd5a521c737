#pragma once

#include "ui/compare/diff_widget.h"

#include <QColor>
#include <QString>

#include <vector>

class QAction;

// The difference of two frames, first minus second, as a grid of green (first
// larger or equal) and red (first smaller) cells, deeper for larger magnitudes,
// under the caption "first - second". Its context menu offers blue and orange
// instead, a pair that colour-blind eyes tell apart.
class LightnessDiff : public DiffWidget
{
public:
    explicit LightnessDiff(QWidget *parent);
    ~LightnessDiff() override;

    // A lightness view of frames[0] - frames[1], or null for fewer than two
    // frames; raises when the two are not compatible.
    DiffWidget *createDiff(const std::vector<Frame *> &frames) override;

    // Which colour means which frame is larger.
    QString legend() const override;
    // The checkable "Colour-Blind Safe Colours" action, then "Export
    // Difference…", which writes first minus second as a labelled file.
    void fillContextMenu(QMenu &menu) override;

protected:
    void drawDiff() override;
    QString toolTipAt(const QPoint &pos, QRect *area) const override;

private:
    void useColorBlindPair(bool on);
    void exportDifference();

    Frame *differenceFrame;
    // The compared frames, owned by the caller and outliving the view.
    const Frame *first;
    const Frame *second;
    QString title;
    // What the tooltips show: both frames' names and cells, row-major.
    QString firstName;
    QString secondName;
    std::vector<float> firstCells;
    std::vector<float> secondCells;
    std::vector<QString> conceptNames;
    // Height of the caption strip at the last drawing; -1 before it.
    int titleHeight;
    bool colorBlindPair;
    QAction *colorBlindAction;
    QAction *exportAction;
};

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
