/*
 * Computes where the distance chart's frames, labels and rings lie in widget pixels. A ChartView
 * carries zoom and pan; zoomedView and pannedView derive new ones, and the ChartGeometry
 * constructor turns one, with the widget's size and the largest distance, into the radius and
 * scales its other methods read without changing. framePoints gives the node positions,
 * placedLabels fits labels around such points, and ringDistances picks round values through
 * roundRingValues. The last functions map frame indices to pixel colours and back.
 */
#include "view/chart_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Half the width of the labels' white border, rounded up: a box kept this far
// from the widget's edges shows its whole border.
const int labelMargin = 3;

// The limit must not be negative, or std::clamp has no valid range; the callers raise a negative
// radius to 0 first.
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
    // Checked last, so the margin wins when the interval is too long: with extent 100 and length
    // 120 the start first becomes -23, then 3.
    if (start < labelMargin)
        start = labelMargin;
    return start;
}

} // namespace

double ChartView::zoom() const
{
    // Four levels double the scale: level 0 gives 1, level 4 gives 2 and level 8 gives 4.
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
    // Back at level 0 the pan is dropped too, so zooming fully out restores the default view.
    if (zoomed.zoomLevel == 0)
        return zoomed;
    // The chart point under the pointer stays there: its offset from the
    // shifted middle grows with the zoom.
    const double factor = zoomed.zoom() / view.zoom();
    const QPointF fromMiddle = QPointF(pointer - middle);
    // With no pan, a pointer 100 pixels right of the middle and a factor of 2, the shift is 100 -
    // 2 * 100 = -100. The point that was at 100 is now 200 from the shifted middle, so it is still
    // under the pointer.
    const QPointF shifted = fromMiddle - factor * (fromMiddle - QPointF(view.pan));
    const int limit = int(std::ceil(double(std::max(radius, 0)) * zoomed.zoom()));
    // The shift stays within the zoomed radius on each axis; where this limit cuts it, the point
    // under the pointer does move.
    zoomed.pan = QPoint(boundedShift(int(std::lround(shifted.x())), limit),
                        boundedShift(int(std::lround(shifted.y())), limit));
    return zoomed;
}

ChartView pannedView(const ChartView &view, QPoint delta, int radius)
{
    ChartView panned = view;
    // The limit follows the zoom: a radius of 200 allows 200 pixels either way at level 0 and 400
    // at level 4.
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
    // Half the shorter side, rounded up, less half a node, so that nodes at the largest distance
    // stay about inside the widget. A shorter side of 301 and nodes of 10 give 151 - 5 = 146.
    chartRadius = (shorter - shorter / 2) - nodeSize / 2;
    // A largest distance of 0 makes the scale infinite or NaN; chartOffset and ringDistances
    // handle that.
    chartScale = float(chartRadius) / maxDistance;
    // At the default view the zoom is exactly 1 and the scale unchanged.
    viewScale = chartScale * float(view.zoom());
    // The centre frame takes no angle, so the others share the turn: five frames stand a quarter
    // turn apart. With fewer than two the step stays 0.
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
    // Widget y grows downward, so k = 0 lies to the right of the centre and the angles run
    // clockwise.
    return QPoint(centre.x() + chartOffset(std::cos(a), distance, viewScale),
                  centre.y() + chartOffset(std::sin(a), distance, viewScale));
}

QPoint ChartGeometry::trayPoint(int j) const
{
    // The tray fills downward from the top right corner, then column by column to the left,
    // regardless of zoom and pan. At height 100 and node 10 there are 10 rows, so j = 12 is column
    // 1, row 2. A widget lower than a node still gets one row.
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
        // Counts tray frames too, so a frame without a finite distance leaves its angle empty
        // instead of shifting the frames after it.
        ++k;
    }
    return points;
}

QRect ChartGeometry::labelRect(QPoint at, QSize text) const
{
    const int half = node / 2;
    // The label starts above and right of the node and flips to the other side where it would
    // cross the margin. In a width of 100, a node of size 10 at x = 90 with text 30 wide has left
    // = 95, which ends past 97, so left becomes 55.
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

float ChartGeometry::drawnScale() const
{
    return viewScale;
}

std::vector<double> ChartGeometry::ringDistances() const
{
    const QPoint centre = middle();
    // Distances from the centre to the four edges; one turns negative when the pan moves the
    // centre past that edge.
    const double dx0 = centre.x(), dx1 = size.width() - centre.x();
    const double dy0 = centre.y(), dy1 = size.height() - centre.y();
    // Nearest: 0 when the centre is in view, else the gap to the widget.
    const double gapX = std::max({ 0.0, -dx0, -dx1 });
    const double gapY = std::max({ 0.0, -dy0, -dy1 });
    const double nearest = std::hypot(gapX, gapY);
    const double farthest =
        std::hypot(std::max(std::abs(dx0), std::abs(dx1)), std::max(std::abs(dy0), std::abs(dy1)));
    const double pixels = double(viewScale);
    // Dividing the radius by the unzoomed scale gives back the largest distance, so no ring lies
    // beyond it.
    const double reach = double(chartRadius) / double(chartScale);
    if (!(pixels > 0) || !std::isfinite(pixels))
        return {};
    return roundRingValues(nearest / pixels, std::min(farthest / pixels, reach));
}

QRect ChartGeometry::ringLabelRect(double distance, QSize text) const
{
    const QPoint centre = middle();
    const double top = double(centre.y()) - distance * double(viewScale);
    const QSize box = text + QSize(2, 2);
    // The box's last row is 2 pixels above the ring's top: a ring top at 140 gives 138, and a box
    // 14 high then starts at 125.
    const int bottom = int(std::floor(top)) - 2;
    return QRect(QPoint(centre.x() + 2, bottom - box.height() + 1), box);
}

std::vector<QRect> ChartGeometry::placedLabels(const std::vector<QPoint> &nodes,
                                               const std::vector<QSize> &texts,
                                               const QRect &caption) const
{
    // A label's box is drawn with a border 5 pixels wide, half of it outside.
    const auto drawn = [](const QRect &box) { return box.adjusted(-3, -3, 3, 3); };
    const QRect widget(QPoint(0, 0), size);
    const QRect inside = widget.adjusted(labelMargin, labelMargin, -labelMargin, -labelMargin);
    std::vector<QRect> taken;
    if (!caption.isEmpty())
        taken.push_back(drawn(caption));
    const auto isFree = [&](const QRect &box) {
        return std::none_of(taken.begin(), taken.end(),
                            [&](const QRect &other) { return other.intersects(drawn(box)); });
    };

    std::vector<QRect> placed(nodes.size());
    const int half = node / 2;
    // Earlier nodes choose first and later labels give way. A node outside the widget, or one
    // whose candidates are all blocked, keeps an empty rectangle, so the results still match the
    // nodes by index.
    for (size_t i = 0; i < nodes.size() && i < texts.size(); ++i) {
        const QPoint at = nodes[i];
        const QSize text = texts[i];
        if (!widget.contains(at) || text.isEmpty())
            continue;
        std::vector<QRect> candidates { labelRect(at, text) };
        const int right = at.x() + half;
        const int left = at.x() - half - text.width();
        const int above = at.y() - half - text.height();
        const int below = at.y() + half;
        // Stacked lines leave room for both boxes' borders between them.
        const int line = text.height() + 7;
        // Tries the spots next to the node first, then moves up to four lines away, so a label
        // stays as close as it can.
        for (int k = 0; k <= 4; ++k) {
            for (int x : { right, left }) {
                candidates.emplace_back(QPoint(x, above - k * line), text);
                candidates.emplace_back(QPoint(x, below + k * line), text);
            }
        }
        for (const QRect &box : candidates) {
            if (inside.contains(box) && isFree(box)) {
                placed[i] = box;
                taken.push_back(drawn(box));
                break;
            }
        }
    }
    return placed;
}

std::vector<double> roundRingValues(double low, double high)
{
    if (!std::isfinite(low) || !std::isfinite(high) || !(high > low) || high <= 0)
        return {};
    low = std::max(low, 0.0);
    // The multiples of factor x 10^exponent in (low, high]; each value is
    // rounded once from its decimal form, so 12.6 is the double nearest 12.6.
    const auto valuesOf = [&](double factor, int exponent) {
        const double power = std::pow(10.0, std::abs(exponent));
        const auto value = [&](double k) {
            return exponent < 0 ? k * factor / power : k * factor * power;
        };
        // Six values are enough to show that a step is too fine, so the list stops there.
        std::vector<double> values;
        // The start is the first multiple above low; the check against low drops one that rounding
        // put on it.
        for (double k = std::floor(low / value(1)) + 1; value(k) <= high && values.size() < 6; ++k)
            if (value(k) > low)
                values.push_back(value(k));
        return values;
    };
    // Largest steps first: the first giving three to five rings wins; else
    // the one giving the count nearest four.
    const int top = int(std::floor(std::log10(high - low)));
    std::vector<double> best;
    const auto off = [](size_t n) { return std::abs(int(n) - 4); };
    // For 0 to 12.6, steps of 50, 25 and 20 give no ring, 10 gives one and 5 gives two; 2.5 gives
    // 2.5 to 12.5, five rings, and is returned.
    for (int exponent = top; exponent >= top - 3; --exponent) {
        for (double factor : { 5.0, 2.5, 2.0, 1.0 }) {
            std::vector<double> values = valuesOf(factor, exponent);
            if (values.size() >= 3 && values.size() <= 5)
                return values;
            if (best.empty() || off(values.size()) < off(best.size()))
                best = values;
        }
    }
    return best;
}

bool drawnInTray(float distance)
{
    return !std::isfinite(distance);
}

float fullTurn()
{
    // The arctangent of 1 is an eighth of a turn, in radians.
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
    // Truncation moves both signs toward the centre: 7.8 becomes 7 and -7.8 becomes -7.
    return int(std::trunc(product));
}

unsigned int pickColorForIndex(int index)
{
    // Shifted by one so that 0 can mean no frame; indexForPickColor turns 0 into -1.
    return unsigned(index) + 1u;
}

int indexForPickColor(unsigned int color)
{
    return int(color) - 1;
}

QRgb pickPixel(unsigned int color)
{
    // Opaque, with the colour number in the low 24 bits, so indices up to 16777214 survive the way
    // through a pixel and back.
    return 0xff000000u | (color & 0xffffffu);
}

unsigned int pickColorOfPixel(QRgb pixel)
{
    return pixel & 0xffffffu;
}
