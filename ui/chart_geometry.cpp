/*
 * Turns distances into widget pixels, and picked pixels back into frame indexes. A view holds a
 * zoom level and a pixel shift of the middle, and zoomedView and pannedView derive new views from
 * it. ChartGeometry fixes its scales and angle step in the constructor; nodePoint combines them
 * with the view, while radius() and scale() stay unzoomed. Frames without a finite distance are
 * lined up from the right edge instead.
 */
#include "ui/chart_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Half the width of the labels' white border, rounded up: a box kept this far
// from the widget's edges shows its whole border.
const int labelMargin = 3;

int boundedShift(int shift, int limit)
{
    return std::clamp(shift, -limit, limit);
}

// Pushes the interval [start, start + length) into [margin, extent - margin);
// an interval longer than that starts at the margin.
int pushedInside(int start, int length, int extent)
{
    const int last = extent - labelMargin - length;
    if (start > last)
        start = last;
    // Applied last so that the near margin wins: with length 120 and extent 100, a start of 10
    // becomes -23 above and 3 here.
    if (start < labelMargin)
        start = labelMargin;
    return start;
}

} // namespace

double ChartView::zoom() const
{
    // Four levels double the size: level 4 gives 2, level 2 about 1.41.
    return std::exp2(double(zoomLevel) / 4.0);
}

bool ChartView::isDefault() const
{
    return zoomLevel == 0 && pan.isNull();
}

bool ChartView::operator==(const ChartView &other) const
{
    return zoomLevel == other.zoomLevel && pan == other.pan;
}

bool ChartView::operator!=(const ChartView &other) const
{
    return !(*this == other);
}

ChartView zoomedView(const ChartView &view, int steps, QPoint pointer, QPoint middle, int radius)
{
    ChartView zoomed;
    zoomed.zoomLevel = std::clamp(view.zoomLevel + steps, 0, ChartView::maxZoomLevel);
    // Zooming all the way out also drops the old shift, so the chart returns to the middle.
    if (zoomed.zoomLevel == 0)
        return zoomed;
    // The chart point under the pointer stays there: its offset from the
    // shifted middle grows with the zoom.
    const double factor = zoomed.zoom() / view.zoom();
    const QPointF fromMiddle = QPointF(pointer - middle);
    // With the pointer 30 right of the middle, no shift and a factor of 2, this gives 30 - 2 * 30
    // = -30: the point is now 60 from a middle at -30, still under the pointer.
    const QPointF shifted = fromMiddle - factor * (fromMiddle - QPointF(view.pan));
    // The middle may shift by one zoomed radius each way, 200 pixels for radius 100 at zoom 2.
    const int limit = int(std::ceil(double(std::max(radius, 0)) * zoomed.zoom()));
    zoomed.pan = QPoint(boundedShift(int(std::lround(shifted.x())), limit),
                        boundedShift(int(std::lround(shifted.y())), limit));
    return zoomed;
}

ChartView pannedView(const ChartView &view, QPoint delta, int radius)
{
    ChartView panned = view;
    const int limit = int(std::ceil(double(std::max(radius, 0)) * view.zoom()));
    panned.pan = QPoint(boundedShift(view.pan.x() + delta.x(), limit),
                        boundedShift(view.pan.y() + delta.y(), limit));
    return panned;
}

ChartGeometry::ChartGeometry(int width, int height, int nodeSize, float maxDistance, int frameCount,
                             const ChartView &view)
    : size(width, height)
    , node(nodeSize)
    , widgetMiddle(width / 2, height / 2)
    , chartView(view)
    , chartRadius(0)
    , chartScale(0.0f)
    , viewScale(0.0f)
    , step(0.0f)
{
    const int shorter = width <= height ? width : height;
    // Half the shorter side rounded up, less half a node: 101 pixels and nodes of 10 give 51 - 5 =
    // 46.
    chartRadius = (shorter - shorter / 2) - nodeSize / 2;
    chartScale = float(chartRadius) / maxDistance;
    // At the default view the zoom is exactly 1 and the scale unchanged.
    viewScale = chartScale * float(view.zoom());
    // For a centre frame alone the step stays 0, which avoids dividing by zero; five frames give
    // quarter turns.
    if (frameCount >= 2)
        step = fullTurn() / float(frameCount - 1);
}

QPoint ChartGeometry::middle() const
{
    return widgetMiddle + chartView.pan;
}

int ChartGeometry::radius() const
{
    return chartRadius;
}

float ChartGeometry::scale() const
{
    return chartScale;
}

float ChartGeometry::angleStep() const
{
    return step;
}

float ChartGeometry::angle(int k) const
{
    return float(k) * step;
}

const ChartView &ChartGeometry::view() const
{
    return chartView;
}

QPoint ChartGeometry::nodePoint(int k, float distance) const
{
    const float a = angle(k);
    const QPoint centre = middle();
    return QPoint(centre.x() + chartOffset(std::cos(a), distance, viewScale),
                  centre.y() + chartOffset(std::sin(a), distance, viewScale));
}

QPoint ChartGeometry::trayPoint(int j) const
{
    // Columns fill downwards from the top right corner, then continue to the left: height 100 and
    // nodes of 20 make 5 rows, so j = 6 is column 1, row 1, at (width - 31, 30).
    const int rows = std::max(1, size.height() / node);
    const int column = j / rows;
    const int row = j % rows;
    return QPoint(size.width() - node / 2 - 1 - column * node, node / 2 + row * node);
}

std::vector<QPoint> ChartGeometry::framePoints(const std::vector<float> &distances,
                                               int centerIndex) const
{
    std::vector<QPoint> points;
    points.reserve(distances.size());
    int k = 0;
    int inTray = 0;
    for (int i = 0; i < int(distances.size()); ++i) {
        if (i == centerIndex) {
            points.push_back(middle());
            continue;
        }
        const float distance = distances[size_t(i)];
        if (drawnInTray(distance))
            points.push_back(trayPoint(inTray++));
        else
            points.push_back(nodePoint(k, distance));
        // Frames sent to the tray are counted too, so they leave the angles of the others
        // unchanged.
        ++k;
    }
    return points;
}

QRect ChartGeometry::labelRect(QPoint at, QSize text) const
{
    const int half = node / 2;
    // Tries above right of the node, then flips each axis that does not fit. In a 200 x 100 widget
    // with nodes of 10, a 40 x 12 text at (190, 5) starts at (195, -12) and ends at (145, 10).
    int left = at.x() + half;
    int top = at.y() - half - text.height();
    if (left + text.width() > size.width() - labelMargin)
        left = at.x() - half - text.width();
    if (top < labelMargin)
        top = at.y() + half;
    left = pushedInside(left, text.width(), size.width());
    top = pushedInside(top, text.height(), size.height());
    return QRect(QPoint(left, top), text);
}

QRect ChartGeometry::captionRect(QSize text) const
{
    return QRect(QPoint(labelMargin + 1, labelMargin + 1), text);
}

bool drawnInTray(float distance)
{
    return !std::isfinite(distance);
}

float fullTurn()
{
    static const float turn = 8.0f * std::atan(1.0f);
    return turn;
}

int chartOffset(float trig, float distance, float scale)
{
    const float product = trig * distance * scale;
    // A product that is not finite has no integer position: every distance
    // is 0 and the scale unbounded, so the frame sits in the middle. A finite
    // product never exceeds the zoomed radius.
    if (!std::isfinite(product))
        return 0;
    return int(std::trunc(product));
}

unsigned int pickColorForIndex(int index)
{
    return unsigned(index) + 1u;
}

int indexForPickColor(unsigned int color)
{
    return int(color) - 1;
}

QRgb pickPixel(unsigned int color)
{
    // Only 24 bits carry the colour: index 4 becomes 0xff000005 and reads back as 4, but index
    // 0xffffff would wrap to colour 0, no frame.
    return 0xff000000u | (color & 0xffffffu);
}

unsigned int pickColorOfPixel(QRgb pixel)
{
    return pixel & 0xffffffu;
}
