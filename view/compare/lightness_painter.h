#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class Frame;
class QPainter;
class QPoint;

// The lightness view of two frames, drawn through any QPainter (the window's
// cache, a saved picture, the report): the difference first minus second as a
// grid of green (first larger or equal) and red (first smaller) cells, deeper
// for larger magnitudes, under the caption "first - second"; or blue and
// orange instead, a pair that colour-blind eyes tell apart.

// What the lightness view shows.
struct LightnessPicture
{
    // First minus second; null before two frames are compared.
    std::shared_ptr<const Frame> difference;
    // "first - second", each name as visibleText writes it.
    QString title;
    // What the tooltips show: both frames' names and cells, row-major.
    QString firstName;
    QString secondName;
    std::vector<float> firstCells;
    std::vector<float> secondCells;
    std::vector<QString> conceptNames;
    // Blue and orange instead of green and red.
    bool colorBlindPair = false;
};

// The lightness view of `first` - `second`; raises when the two are not
// compatible.
LightnessPicture lightnessPicture(const Frame &first, const Frame &second);

// Draws the whole view on a device of `size`: white, the caption (shortened
// in the middle to the width), the cells, the grid lines and the concept
// labels. Returns the height of the caption strip, where the grid begins.
int drawLightness(QPainter &painter, QSize size, const LightnessPicture &picture);

// Which colour means which frame is larger, and the difference either way
// from which the colour is full.
QString lightnessLegend(const LightnessPicture &picture);

// The tooltip over `pos` of the view drawn at `size` with a caption strip
// `captionHeight` high (drawLightness): a label's full name, or a cell's
// concepts, both frames' values and their difference; empty for none.
// `area` receives the rectangle the tooltip stays up in.
QString lightnessToolTip(const LightnessPicture &picture, QSize size, int captionHeight,
                         const QPoint &pos, QRect *area);
