#pragma once

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

#include <cfloat>
#include <vector>

class Frame;
class QFontMetrics;
class QPainter;
class QPoint;

// The bar view of one or more frames, drawn through any QPainter (the
// window's cache, a saved picture, the report): in the cell of row i and
// column j, one bar per frame in frame order and colour, all on one scale
// that lets the largest value of all frames fill a cell's height. When some
// value is negative, the zero line rises so that the largest positive and the
// largest negative value both fit in a cell: positive bars stand on it,
// negative bars hang from it.

// What the bar view shows.
struct BarPicture
{
    // values[i][j][k]: cell (i, j) of frame k.
    std::vector<std::vector<std::vector<float>>> values;
    // One colour per frame, in frame order.
    std::vector<QColor> colors;
    // The frames' names, in frame order, and the first frame's concept names.
    std::vector<QString> frameNames;
    std::vector<QString> conceptNames;
    int frameCount = 0;
    // The largest cell value, never below FLT_MIN (the scale divides by it),
    // and the smallest (FLT_MAX without cells): below 0 when bars hang.
    float maxValue = FLT_MIN;
    float minValue = FLT_MAX;
};

// The bars of `frames` (at least one, none null, all of the first one's
// concept count), with no colours yet.
BarPicture barPicture(const std::vector<Frame *> &frames);

// Draws the whole view on a device of `size`: white, the bars, the grid lines
// and the concept labels.
void drawBars(QPainter &painter, QSize size, const BarPicture &picture);

// The legend line: each frame's colour and name (shortened to legendNameWidth
// pixels of `metrics`), then the values a cell's height spans.
QString barLegend(const BarPicture &picture, const QFontMetrics &metrics);
// The legend with every name whole, for its tooltip; empty when no name is
// shortened in barLegend.
QString barLegendToolTip(const BarPicture &picture, const QFontMetrics &metrics);

// The tooltip over `pos` of the view drawn at `size`: a label's full name, or
// a cell's concepts and every frame's value; empty for none. `area` receives
// the rectangle the tooltip stays up in.
QString barToolTip(const BarPicture &picture, QSize size, const QPoint &pos, QRect *area);
