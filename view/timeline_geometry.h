#pragma once

#include "view/axis_ticks.h"
#include "view/chart_geometry.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <utility>
#include <vector>

// Where the timeline view puts its frames for one widget size, one series
// and one view: frames in load order along x, distances along y on an axis
// of nice ticks. Zoom and shift act along x only; the y axis always shows the
// whole range of the values.
class TimelineGeometry
{
public:
    // Margins around the plot: room for the y labels, the x labels and axis
    // titles, and the caption and legend above.
    static constexpr int leftMargin = 72;
    static constexpr int rightMargin = 24;
    static constexpr int topMargin = 44;
    static constexpr int bottomMargin = 56;
    // Space between the plot's sides and the first and last frame.
    static constexpr int inset = 10;
    // Diameter of the rings around marked and hovered frames.
    static constexpr int markSize = 16;

    // `lowest` and `highest` bound the finite values drawn (both series); the
    // y axis covers them and 0.
    TimelineGeometry(QSize size, int frameCount, double lowest, double highest,
                     const ChartView &view = ChartView());

    int frameCount() const;
    const ChartView &view() const;
    // The whole widget's size.
    QSize size() const;
    QRect plotRect() const;
    // The y axis: its range and its ticks.
    const AxisTicks &yAxis() const;
    // Distance between neighbouring frames along x, zoom included.
    double step() const;

    // x of the frame at `index`; a single frame sits in the middle.
    double x(int index) const;
    // y of a value on the axis.
    double y(double value) const;
    QPointF point(int index, double value) const;
    // The frame whose x is nearest to `position`'s x (the lower index on a
    // tie); -1 outside the plot or without frames.
    int nearestFrame(QPoint position) const;
    // The frame numbers (1 = first loaded) to label along x: nice whole
    // numbers among the frames whose x lies in the plot.
    std::vector<int> frameTicks() const;
    // The box of the centre's caption of `text` size: the top-left corner,
    // where the chart puts its caption.
    QRect captionRect(QSize text) const;
    // The boxes of the names of the frames ringed at `marks`, `texts` their
    // sizes, placed in the order given as the chart places its names
    // (ChartGeometry::placedLabels): beside their rings, never over each
    // other or over `caption`, wholly inside the widget; a name without a
    // free place gets an empty box and is not drawn.
    std::vector<QRect> placedLabels(const std::vector<QPoint> &marks,
                                    const std::vector<QSize> &texts, const QRect &caption) const;

private:
    ChartGeometry labelGeometry() const;

    QSize whole;
    int count;
    ChartView timelineView;
    QRect plot;
    AxisTicks axis;
    double spacing;
};

// The stretches of consecutive finite values, first and last index inclusive,
// in order: a value that is not finite (or a missing one) breaks the line.
std::vector<std::pair<int, int>> finiteRuns(const std::vector<float> &values);

// The view after `steps` zoom steps (positive zooms in) that keep the frame
// position under `pointer` where it is; all the way out is the default view.
ChartView zoomedTimelineView(const ChartView &view, int steps, QPoint pointer, QSize size,
                             int frameCount);
// The view shifted along x by `delta`, bounded so that the series covers the plot.
ChartView pannedTimelineView(const ChartView &view, QPoint delta, QSize size, int frameCount);
