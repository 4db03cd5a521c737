#pragma once

#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QSize>

#include <vector>

// How the user looks at the chart: a zoom and a shift. The default view (no
// zoom, no shift) shows the chart exactly as it is drawn without a view.
struct ChartView
{
    // The zoom is 2^(zoomLevel / 4): four wheel steps double the spread of
    // the frames; nodes keep their size.
    int zoomLevel = 0;
    // Shift of the whole chart in widget pixels.
    QPoint pan;

    static constexpr int maxZoomLevel = 24;

    double zoom() const;
    bool isDefault() const;
    bool operator==(const ChartView &other) const;
    bool operator!=(const ChartView &other) const;
};

// The view after `steps` zoom steps (positive zooms in) that keep the chart
// point under `pointer` where it is. `middle` is the widget's middle and
// `radius` the chart radius. Zooming all the way out returns the default view.
ChartView zoomedView(const ChartView &view, int steps, QPoint pointer, QPoint middle, int radius);
// The view shifted by `delta`; the shift is bounded so that the chart's
// middle stays within reach of the widget.
ChartView pannedView(const ChartView &view, QPoint delta, int radius);

// Where the radial distance chart puts its frames for one widget size, one
// set of distances and one view. The chart, the picking image and the
// overlay all take their points from the same value, so they always agree.
class ChartGeometry
{
public:
    // width x height is the widget size; nodeSize the diameter of a node;
    // maxDistance the largest finite distance (never below FLT_MIN);
    // frameCount the number of frames shown, the centre frame included.
    ChartGeometry(int width, int height, int nodeSize, float maxDistance, int frameCount,
                  const ChartView &view = ChartView());

    // Where the centre frame sits: the middle of the widget, shifted by the view.
    QPoint middle() const;
    // The radius at which a frame at the largest distance lands at the default view.
    int radius() const;
    // Pixels per unit of distance at the default view: radius / maxDistance
    // in single precision.
    float scale() const;
    // Angle between two neighbouring frames: a full turn / (frameCount - 1).
    float angleStep() const;
    // Angle of the non-centre frame numbered k (0 = straight to the right).
    float angle(int k) const;
    const ChartView &view() const;

    // Point of the non-centre frame numbered k at the given finite distance.
    QPoint nodePoint(int k, float distance) const;
    // Point of the frame number j among those whose distance is not a finite
    // number: a column along the right edge of the widget, top to bottom,
    // further columns to its left; it does not move with the view.
    QPoint trayPoint(int j) const;

    // Points of every frame in list order: the centre frame (index
    // centerIndex) in the middle; the others numbered in list order skipping
    // it, on the chart when their distance is finite, else in the tray.
    std::vector<QPoint> framePoints(const std::vector<float> &distances, int centerIndex) const;

    // The box of a frame's name next to the node at `node`: its bottom-left
    // corner on the node square's top-right corner. A box that would leave
    // the widget (its thick border included) moves to the node's left and/or
    // below it, and is then pushed inside.
    QRect labelRect(QPoint node, QSize text) const;
    // The box of the centre frame's name: the top-left corner of the widget.
    QRect captionRect(QSize text) const;
    // Pixels per unit of distance as drawn: the scale times the view's zoom.
    float drawnScale() const;
    // The distances of the rings drawn for scale: round values (see
    // roundRingValues) between the nearest and the farthest distance from the
    // centre that the widget shows, and no farther than the farthest frame.
    std::vector<double> ringDistances() const;
    // The box of the value of the ring at `distance`, the text `text` in
    // size with a pixel of room around it: just right of the ring's top and
    // above it, clear of the line. The box is filled before the value is
    // written, over the spokes and nodes, so that the value stays readable.
    QRect ringLabelRect(double distance, QSize text) const;
    // The boxes of several frames' names, placed in the order given so that
    // no two boxes (their thick borders included) overlap each other or
    // `caption`: each takes labelRect() when that place is free, else the
    // first free place beside its node (the four corners, then stacked one
    // or more lines above or below), always wholly inside the widget. A name
    // without a free place, or whose node lies outside the widget, gets an
    // empty box and is not drawn.
    std::vector<QRect> placedLabels(const std::vector<QPoint> &nodes,
                                    const std::vector<QSize> &texts, const QRect &caption) const;

private:
    QSize size;
    int node;
    QPoint widgetMiddle;
    ChartView chartView;
    int chartRadius;
    float chartScale;
    float viewScale;
    float step;
};

// Three to five round values (multiples of 1, 2, 2.5 or 5 times a power of
// ten) in (low, high], for rings that give the chart a scale; fewer when the
// range is empty or not finite.
std::vector<double> roundRingValues(double low, double high);

// Whether a frame at this distance sits in the tray instead of on the chart.
bool drawnInTray(float distance);

// A full turn, 8 * atan(1), in single precision.
float fullTurn();

// Offset along one axis: trig * distance * scale in single precision, truncated
// toward zero; 0 when the product is not a finite number (all distances 0,
// which makes the scale unbounded), so such frames sit in the middle.
int chartOffset(float trig, float distance, float scale);

// Pick colour of the frame at index i: i + 1 (0 stands for no frame).
unsigned int pickColorForIndex(int index);
// Frame index of a pick colour, or -1 for colour 0.
int indexForPickColor(unsigned int color);
// The opaque pixel that carries a pick colour in the picking image.
QRgb pickPixel(unsigned int color);
// The pick colour carried by a pixel: its low 24 bits, alpha dropped.
unsigned int pickColorOfPixel(QRgb pixel);
