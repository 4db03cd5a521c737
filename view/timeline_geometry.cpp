/*
 * Turns frame indices and values into timeline pixels, finds the frame at a pixel, and works out
 * zoomed and panned views. TimelineGeometry fixes the plot, the frame spacing and the y axis in
 * its constructor, and its other methods calculate from these. Zoom and pan act along x only. The
 * two view functions return a new view and keep a shifted one in range with boundedView; the
 * constructor takes its view as given, without bounding it.
 */
#include "view/timeline_geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// About this many steps along the y axis.
const int yTickTarget = 5;

// A size smaller than the margins gives an empty plot, not one of negative width or height.
QRect plotFor(QSize size)
{
    const int width = size.width() - TimelineGeometry::leftMargin - TimelineGeometry::rightMargin;
    const int height = size.height() - TimelineGeometry::topMargin - TimelineGeometry::bottomMargin;
    return QRect(TimelineGeometry::leftMargin, TimelineGeometry::topMargin, std::max(width, 0),
                 std::max(height, 0));
}

// The length the frames span along x at the default view.
double spanFor(const QRect &plot)
{
    return std::max(0, plot.width() - 2 * TimelineGeometry::inset);
}

ChartView boundedView(ChartView view, QSize size)
{
    const double span = spanFor(plotFor(size));
    // The furthest pan puts the last frame at the right inset: a span of 600 at zoom 2 is 1200
    // long, so pan.x() may run from -600 to 0. The min with 0 keeps the clamp's limits in order
    // when the frames don't fill the span.
    const int lowest = std::min(0, int(std::ceil(span - span * view.zoom())));
    view.pan = QPoint(std::clamp(view.pan.x(), lowest, 0), 0);
    return view;
}

} // namespace

// Neighbouring frames lie span / (count - 1) apart, times the zoom: 4 frames over 600 pixels at
// zoom 1 are 200 apart. spacing reads count and plot, so the class must declare both before it.
TimelineGeometry::TimelineGeometry(QSize size, int frameCount, double lowest, double highest,
                                   const ChartView &view)
    : whole(size)
    , count(std::max(frameCount, 0))
    , timelineView(view)
    , plot(plotFor(size))
    , spacing(count > 1 ? spanFor(plot) / (count - 1) * view.zoom() : 0.0)
{
    if (!std::isfinite(lowest) || !std::isfinite(highest)) {
        lowest = 0.0;
        highest = 1.0;
    }
    // The axis is asked to include 0 whatever the values. y() divides by its width, so high must
    // differ from low even when both limits are 0.
    axis = niceAxis(std::min(lowest, 0.0), std::max(highest, 0.0), yTickTarget);
}

int TimelineGeometry::frameCount() const
{
    return count;
}

QSize TimelineGeometry::size() const
{
    return whole;
}

const ChartView &TimelineGeometry::view() const
{
    return timelineView;
}

QRect TimelineGeometry::plotRect() const
{
    return plot;
}

const AxisTicks &TimelineGeometry::yAxis() const
{
    return axis;
}

double TimelineGeometry::step() const
{
    return spacing;
}

double TimelineGeometry::x(int index) const
{
    // A single frame sits in the middle of the plot, whatever the pan.
    if (count <= 1)
        return plot.left() + plot.width() / 2.0;
    return plot.left() + inset + timelineView.pan.x() + index * spacing;
}

double TimelineGeometry::y(double value) const
{
    // Low lies at the plot's bottom edge and high at its top. On an axis from 0 to 10 in a plot
    // 200 high with its top at 10, 2.5 gives 10 + 200 - 50 = 160. Values off the axis are not
    // clamped.
    const double fraction = (value - axis.low) / (axis.high - axis.low);
    return plot.top() + plot.height() - fraction * plot.height();
}

QPointF TimelineGeometry::point(int index, double value) const
{
    return QPointF(x(index), y(value));
}

int TimelineGeometry::nearestFrame(QPoint position) const
{
    if (count == 0 || !plot.contains(position))
        return -1;
    // With no spacing all frames share one x, and the division below would be by zero.
    if (count == 1 || !(spacing > 0.0))
        return 0;
    const double place = (position.x() - x(0)) / spacing;
    // Halfway between two frames goes to the lower index.
    const double nearest = std::ceil(place - 0.5);
    // Positions in the inset, before the first frame or after the last, go to that frame.
    return int(std::clamp(nearest, 0.0, double(count - 1)));
}

std::vector<int> TimelineGeometry::frameTicks() const
{
    if (count == 0)
        return {};
    if (count == 1)
        return { 1 };
    // The frame numbers whose x lies in the plot.
    const double first = std::max(0.0, std::ceil((plot.left() - x(0)) / spacing));
    const double last =
        std::min(double(count - 1), std::floor((plot.left() + plot.width() - x(0)) / spacing));
    // About one label per 80 pixels, in whole frames.
    const int target = std::max(1, plot.width() / 80);
    std::vector<int> ticks;
    // Indices count from 0 but labels from 1, so indices 0 to 9 are asked for as 1 to 10.
    for (double value : niceTicksWithin(first + 1, last + 1, target, 1.0))
        ticks.push_back(int(std::lround(value)));
    return ticks;
}

QRect TimelineGeometry::captionRect(QSize text) const
{
    return labelGeometry().captionRect(text);
}

std::vector<QRect> TimelineGeometry::placedLabels(const std::vector<QPoint> &marks,
                                                  const std::vector<QSize> &texts,
                                                  const QRect &caption) const
{
    return labelGeometry().placedLabels(marks, texts, caption);
}

ChartGeometry TimelineGeometry::labelGeometry() const
{
    // The chart's rules for names need only the widget's size and the
    // size of what they sit beside.
    return ChartGeometry(whole.width(), whole.height(), markSize, FLT_MIN, 0);
}

std::vector<std::pair<int, int>> finiteRuns(const std::vector<float> &values)
{
    std::vector<std::pair<int, int>> runs;
    int start = -1;
    // Goes one step past the end, which counts as not finite and so closes a run that reaches the
    // last value: 1, nan, 2, 3 gives (0, 0) and (2, 3), both ends included.
    for (size_t i = 0; i <= values.size(); ++i) {
        const bool finite = i < values.size() && std::isfinite(values[i]);
        if (finite && start < 0)
            start = int(i);
        if (!finite && start >= 0) {
            runs.emplace_back(start, int(i) - 1);
            start = -1;
        }
    }
    return runs;
}

ChartView zoomedTimelineView(const ChartView &view, int steps, QPoint pointer, QSize size,
                             int frameCount)
{
    ChartView next = view;
    next.zoomLevel = std::clamp(view.zoomLevel + steps, 0, ChartView::maxZoomLevel);
    // Level 0 drops the pan as well, so zooming fully out restores the default view.
    if (next.zoomLevel == 0 || frameCount < 2)
        return ChartView();
    // The value range 0 to 1 is a filler, as only x positions are read from these two.
    const TimelineGeometry before(size, frameCount, 0.0, 1.0, view);
    const TimelineGeometry after(size, frameCount, 0.0, 1.0, next);
    if (!(before.step() > 0.0))
        return ChartView();
    // The frame position under the pointer stays under it.
    const double place = (pointer.x() - before.x(0)) / before.step();
    // With frame 0 at 60 and steps of 20, a pointer at 160 is at place 5. Steps of 40 then need
    // frame 0 at 160 - 200 = -40, a pan of -100 from its unpanned 60.
    const double start = pointer.x() - place * after.step();
    const double shift = start - (after.plotRect().left() + TimelineGeometry::inset);
    next.pan = QPoint(int(std::lround(shift)), 0);
    return boundedView(next, size);
}

ChartView pannedTimelineView(const ChartView &view, QPoint delta, QSize size, int)
{
    ChartView next = view;
    next.pan += QPoint(delta.x(), 0);
    // At zoom 1 the bounds leave only pan 0, so a drag moves nothing there.
    return boundedView(next, size);
}
