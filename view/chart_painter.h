#pragma once

#include "view/chart_geometry.h"
#include "view/short_names.h"
#include "view/state_key.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <vector>

class QFontMetrics;
class QPainter;
class QPixmap;
class SeriesModel;

// The radial chart of a series, drawn through any QPainter: the window's
// buffers, a saved picture, the report. The passes take the frame points
// the geometry gives (chartPoints), so that the chart, the picking image and
// the overlay always agree.

// The diameter of a node and of its highlight ring, in pixels.
constexpr int chartNodeSize = 40;
// Fill and outline of an ordinary node, of the centre's node, of a node in
// the tray (frames without a finite distance), and the spokes' colour.
QColor chartNodeColor();
QColor chartCenterColor();
QColor chartTrayColor();
// The fill of the mean frame's diamond, drawn in the middle while the chart
// is centred on the mean (SeriesModel::centreOnMean).
QColor chartMeanColor();
QColor chartSpokeColor();

// The geometry of the chart of `series` on a device of `size`, under `view`.
ChartGeometry chartGeometryFor(const SeriesModel &series, QSize size,
                               const ChartView &view = ChartView());
// Where every frame is drawn, in frame order.
std::vector<QPoint> chartPoints(const SeriesModel &series, const ChartGeometry &geometry);

// The hidden picking image: every node filled with its frame's pick colour
// (pickPixel), without antialiasing, the tray's nodes last.
void paintChartPicking(QPainter &painter, const SeriesModel &series,
                       const std::vector<QPoint> &points);
// The colour of the distance rings and of their values (a lighter shade).
QColor chartRingColor();
// A ring's value as written beside it: the shortest text that reads back.
QString ringLabelText(double distance);
// The fill behind the rings' values: the chart's background.
QColor chartRingBackdrop();
// The distance rings (ChartGeometry::ringDistances) around the centre,
// without their values.
void paintChartRings(QPainter &painter, const ChartGeometry &geometry);
// Each ring's value in its box (ChartGeometry::ringLabelRect), the box
// filled with chartRingBackdrop() first.
void paintChartRingLabels(QPainter &painter, const ChartGeometry &geometry);
// With `rings`, the distance rings first; then spokes and nodes (the
// centre's last, over every spoke), then with `rings` the rings' values,
// then the tray; antialiased, over whatever the device holds.
void paintChart(QPainter &painter, const SeriesModel &series, const ChartGeometry &geometry,
                const std::vector<QPoint> &points, bool rings = false);
// The chart on black filling `layer`, as the window keeps it between paints.
void paintChartLayer(QPixmap &layer, const SeriesModel &series, const ChartGeometry &geometry,
                     const std::vector<QPoint> &points, bool rings = false);
// The caption's words: "Centre: NAME · MEASURE".
QString chartCaptionText(const QString &centreName, const QString &measure);
// The caption shortened to `width` pixels: the name loses its middle first.
QString elidedChartCaption(const QFontMetrics &metrics, const QString &centreName,
                           const QString &measure, int width);
// The same for a name of a series whose names share `shared`: the shared
// parts go first (shortenedName), then the name's middle.
QString elidedChartCaption(const QFontMetrics &metrics, const QString &centreName,
                           const QString &measure, int width, const SharedNameParts &shared);
// What every frame's name of `series` shares, as the names are shown.
SharedNameParts sharedShownNames(const SeriesModel &series);
// Where the key of the states' colours goes on a device of `size`: the
// corner where it covers the fewest of the nodes drawn at `points` and not
// the `caption`'s box, the bottom-left one among equals. Empty while the
// series has no states.
StateKeyLayout chartStateKeyLayout(const QFontMetrics &metrics, const StateKey &key, QSize size,
                                   const std::vector<QPoint> &points = {},
                                   const QRect &caption = QRect());
// Where the caption of `series` is drawn on a device of `size` whose text
// has `metrics`; empty without a centre.
QRect chartCaptionRect(const QFontMetrics &metrics, const SeriesModel &series, QSize size);
// How wide the caption and a label may be on a device of `size`.
int chartTextWidth(QSize size);
// The frames whose names are drawn, in the order they claim a place: the
// hovered frame, the highlighted one, then the marked ones in frame order.
std::vector<int> labelOrder(const SeriesModel &series, size_t count);
// What is drawn over the chart on every paint: the centre's caption with the
// measure in the top-left corner, with states their key in the bottom-left
// corner, and, for each hovered, marked or
// highlighted frame, a ring and its name, placed clear of the caption and
// of each other (none for a frame outside the device). `size` is the
// device's size in its own units.
void paintChartOverlay(QPainter &painter, const SeriesModel &series,
                       const std::vector<QPoint> &points, QSize size);
// The whole picture drawn anew on a device of `size`: black background,
// chart, overlay (vector targets keep shapes and text).
void paintChartPicture(QPainter &painter, const SeriesModel &series, const ChartGeometry &geometry,
                       const std::vector<QPoint> &points, QSize size, bool rings = false);
// The whole picture as the screen shows it, on a raster device of `size` at
// pixel ratio `ratio`: the chart layer as the window buffers it, then the
// overlay.
void paintChartPictureBuffered(QPainter &painter, const SeriesModel &series,
                               const ChartGeometry &geometry, const std::vector<QPoint> &points,
                               QSize size, qreal ratio, bool rings = false);

// How many shapes paintChartPicture draws (see view/picture_shapes.h).
qint64 chartPictureShapes(const SeriesModel &series);
