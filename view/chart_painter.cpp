/*
 * Paints the radial distance chart through QPainter as a stack of layers. A ChartGeometry is built
 * from the series, the widget size and the view; the frames' points are taken from it once, and
 * that one list feeds the chart, the picking image and the overlay, so the three agree on where a
 * node lies. The chart holds rings, spokes and nodes; the overlay, painted over it, holds the
 * caption, the key of the states, the white rings and the names. The points are in list order, so
 * index i stands for the same frame in the series and in the list.
 */
#include "view/chart_painter.h"

#include "frame/frame.h"
#include "frame/visible_text.h"
#include "series/series_model.h"
#include "view/picture_shapes.h"
#include "view/state_colours.h"

#include <QBrush>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPolygon>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cfloat>
#include <limits>

namespace {

// The smaller of the two counts, so that a loop over frames and points stays inside both even when
// the points were made for another number of frames.
size_t drawnCount(const SeriesModel &series, const std::vector<QPoint> &points)
{
    return std::min(size_t(series.frameCount()), points.size());
}

// Frames without a finite distance sit in the tray, drawn over the chart.
bool inTray(const SeriesModel &series, size_t i)
{
    // The centre is ruled out first: it is drawn in the middle whatever its own distance says, and
    // that distance is not even read.
    return int(i) != series.centerIndex() && drawnInTray(series.distances()[i]);
}

// Outline and fill share one colour, which lets the picking image carry a single pick colour
// across the whole node. A pen of width 0 is cosmetic: it stays one pixel wide under any scaling
// of the painter.
void drawNode(QPainter &painter, QPoint at, const QColor &color)
{
    const QRect square(at.x() - chartNodeSize / 2, at.y() - chartNodeSize / 2, chartNodeSize,
                       chartNodeSize);
    painter.setPen(QPen(color, 0));
    painter.setBrush(QBrush(color, Qt::SolidPattern));
    painter.drawEllipse(square);
}

// The mean frame's marker: a diamond as wide as a node, outlined in white.
void drawDiamond(QPainter &painter, QPoint at, const QColor &color)
{
    const int half = chartNodeSize / 2;
    const QPolygon diamond({ QPoint(at.x(), at.y() - half), QPoint(at.x() + half, at.y()),
                             QPoint(at.x(), at.y() + half), QPoint(at.x() - half, at.y()) });
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(QBrush(color, Qt::SolidPattern));
    painter.drawPolygon(diamond);
}

// The state's ring just inside a node's edge, so that the node keeps its
// fill and the hover ring still covers it.
void drawStateRing(QPainter &painter, const SeriesModel &series, size_t index, QPoint at)
{
    // A state without a valid colour leaves the node without a ring.
    const QColor colour = stateColour(series.frameState(int(index)));
    if (!colour.isValid())
        return;
    constexpr int width = 6;
    // The pen is centred on the ellipse, so half its width falls outside it. For a node of 30 the
    // ellipse is 24 wide, and the pen adds 3 on each side, which brings the ring's outer edge back
    // to 30.
    const int side = chartNodeSize - width;
    painter.setPen(QPen(colour, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRect(at.x() - side / 2, at.y() - side / 2, side, side));
}

// Measures the text with the painter's own font and asks the geometry for its place. For a caption
// the point `at` is not read, so callers may pass an empty one.
QRect labelBox(QPainter &painter, const QString &text, QPoint at, bool caption, QSize size)
{
    // The large rectangle keeps the text from being limited while it is measured. Centring puts
    // the result far from the origin, so only its size is of use.
    const QRect bounds = painter.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignHCenter, text);
    // The geometry only needs the device size for labels.
    const ChartGeometry geometry(size.width(), size.height(), chartNodeSize, FLT_MIN, 0);
    return caption ? geometry.captionRect(bounds.size()) : geometry.labelRect(at, bounds.size());
}

// The white pen of 5 is centred on the box's edge and so reaches beyond the box; this is the thick
// border that the geometry leaves room for. The text uses the same alignment as when it was
// measured.
void drawLabel(QPainter &painter, const QRect &box, const QString &text)
{
    painter.setPen(QPen(Qt::white, 5));
    painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
    painter.drawRect(box);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawText(box, Qt::AlignHCenter, text);
}

} // namespace

QColor chartNodeColor()
{
    return QColor(100, 255, 100, 255);
}

QColor chartCenterColor()
{
    return QColor(255, 100, 100, 255);
}

QColor chartMeanColor()
{
    return QColor(110, 170, 255);
}

QColor chartTrayColor()
{
    return QColor(255, 190, 60);
}

QColor chartSpokeColor()
{
    return QColor(150, 150, 150);
}

ChartGeometry chartGeometryFor(const SeriesModel &series, QSize size, const ChartView &view)
{
    return ChartGeometry(size.width(), size.height(), chartNodeSize, series.chartMaxDistance(),
                         series.frameCount(), view);
}

std::vector<QPoint> chartPoints(const SeriesModel &series, const ChartGeometry &geometry)
{
    return geometry.framePoints(series.distances(), series.centerIndex());
}

// Paints only the nodes, in their pick colours. Pixels that no node covers keep what the target
// held before, so the caller has to clear it to colour 0 for them to mean "no frame".
void paintChartPicking(QPainter &painter, const SeriesModel &series,
                       const std::vector<QPoint> &points)
{
    // Antialiasing off: every covered pixel must carry an exact pick colour.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const size_t n = drawnCount(series, points);
    const auto pickColor = [](size_t i) {
        return QColor::fromRgb(pickPixel(pickColorForIndex(int(i))));
    };
    for (size_t i = 0; i < n; ++i) {
        if (!inTray(series, i))
            drawNode(painter, points[i], pickColor(i));
    }
    // Tray nodes go second, as in paintChart, so that where a tray node overlaps a chart node the
    // pixel picks the tray frame, the one seen on top.
    for (size_t i = 0; i < n; ++i) {
        if (inTray(series, i))
            drawNode(painter, points[i], pickColor(i));
    }
}

QColor chartRingColor()
{
    return QColor(90, 90, 90);
}

QColor chartRingBackdrop()
{
    return QColor(Qt::black);
}

QString ringLabelText(double distance)
{
    // Writes the fewest digits that read back as the same double, so 0.25 gives "0.25" without
    // trailing noise. The 'g' format turns to an exponent for very large or very small values.
    return QString::number(distance, 'g', QLocale::FloatingPointShortest);
}

void paintChartRings(QPainter &painter, const ChartGeometry &geometry)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(chartRingColor(), 1));
    const QPointF middle(geometry.middle());
    const double scale = double(geometry.drawnScale());
    for (double distance : geometry.ringDistances()) {
        // Ring distances are in the units of the frames' distances: at a drawn scale of 400 pixels
        // per unit the ring at 0.5 gets a radius of 200.
        const double radius = distance * scale;
        painter.drawEllipse(middle, radius, radius);
    }
    painter.restore();
}

void paintChartRingLabels(QPainter &painter, const ChartGeometry &geometry)
{
    painter.save();
    // The metrics come from the painter, so the boxes fit whatever font the caller has set on it.
    const QFontMetrics metrics = painter.fontMetrics();
    // A factor of 170 raises the grey of 90 to 153, which makes the value stand out more than its
    // ring.
    painter.setPen(QPen(chartRingColor().lighter(170), 1));
    for (double distance : geometry.ringDistances()) {
        const QString text = ringLabelText(distance);
        const QRect box = geometry.ringLabelRect(distance, metrics.size(0, text));
        painter.fillRect(box, chartRingBackdrop());
        painter.drawText(box, Qt::AlignCenter, text);
    }
    painter.restore();
}

// Paints from the bottom up: rings, spokes with their nodes, the centre, the mean's diamond, the
// ring values and the tray. The points must come from the same geometry, since the spokes start at
// its middle while they end at the given points. The background is left to the caller.
void paintChart(QPainter &painter, const SeriesModel &series, const ChartGeometry &geometry,
                const std::vector<QPoint> &points, bool rings)
{
    // Narrowed once here, the flag governs both the ring lines under the spokes and the ring
    // values above them, so neither appears without the other.
    rings = rings && series.frameCount() > 0;
    if (rings)
        paintChartRings(painter, geometry);
    // Set after the rings because paintChartRings restores the painter's state on its way out, and
    // may not have run at all.
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPoint middle = geometry.middle();
    const int center = series.centerIndex();
    const size_t n = drawnCount(series, points);
    // Stays false when the centre index lies outside the drawn range. No centre node is painted
    // then, though the spokes still meet in the middle.
    bool centerMet = false;
    for (size_t i = 0; i < n; ++i) {
        if (int(i) == center) {
            centerMet = true;
            continue;
        }
        if (inTray(series, i))
            continue;
        // The spoke is drawn before its own node, so that the node covers the spoke's end.
        painter.setPen(QPen(chartSpokeColor(), 0));
        painter.drawLine(middle, points[i]);
        drawNode(painter, points[i], chartNodeColor());
        drawStateRing(painter, series, i, points[i]);
    }
    // The centre node goes last so that it lies over every spoke.
    if (centerMet) {
        drawNode(painter, middle, chartCenterColor());
        drawStateRing(painter, series, size_t(center), middle);
    }
    // The mean frame, when it is the centre, over every spoke and node.
    if (series.centredOnMean())
        drawDiamond(painter, middle, chartMeanColor());
    // The rings' values go over the spokes and nodes, so that a dense chart
    // does not hide them; the tray stays over everything.
    if (rings)
        paintChartRingLabels(painter, geometry);
    // Tray frames get a node and a state ring but no spoke, as their place says nothing about a
    // distance.
    for (size_t i = 0; i < n; ++i) {
        if (inTray(series, i)) {
            drawNode(painter, points[i], chartTrayColor());
            drawStateRing(painter, series, i, points[i]);
        }
    }
}

void paintChartLayer(QPixmap &layer, const SeriesModel &series, const ChartGeometry &geometry,
                     const std::vector<QPoint> &points, bool rings)
{
    // A new pixmap's content is undefined, so it is filled before anything is painted on it.
    layer.fill(Qt::black);
    QPainter painter;
    // begin() fails on a null pixmap, such as one of zero size; nothing is painted then.
    if (painter.begin(&layer)) {
        paintChart(painter, series, geometry, points, rings);
        painter.end();
    }
}

QString chartCaptionText(const QString &centreName, const QString &measure)
{
    return QStringLiteral("Centre: ") + centreName + QStringLiteral(" \u00B7 ") + measure;
}

QString elidedChartCaption(const QFontMetrics &metrics, const QString &centreName,
                           const QString &measure, int width)
{
    const QString full = chartCaptionText(centreName, measure);
    if (metrics.horizontalAdvance(full) <= width)
        return full;
    // The measure stays whole; the name gives up its middle.
    const int rest = metrics.horizontalAdvance(chartCaptionText(QString(), measure));
    // The name gets what the rest of the caption leaves: with a width of 300 and 120 taken by the
    // prefix, dot and measure, 180 remain. The lower bound of 0 covers a measure that is too wide
    // by itself.
    const QString name = metrics.elidedText(centreName, Qt::ElideMiddle, std::max(0, width - rest));
    // Eliding the joined text once more keeps the caption within the width even when the measure
    // alone exceeds it; only then is the measure cut too.
    return metrics.elidedText(chartCaptionText(name, measure), Qt::ElideMiddle, width);
}

// Shares out the width as the other overload does, but leaves the shortening to shortenedName,
// which is also given the parts that the shown names have in common.
QString elidedChartCaption(const QFontMetrics &metrics, const QString &centreName,
                           const QString &measure, int width, const SharedNameParts &shared)
{
    const QString full = chartCaptionText(centreName, measure);
    if (metrics.horizontalAdvance(full) <= width)
        return full;
    const int rest = metrics.horizontalAdvance(chartCaptionText(QString(), measure));
    const QString name = shortenedName(centreName, shared, std::max(0, width - rest), metrics);
    return metrics.elidedText(chartCaptionText(name, measure), Qt::ElideMiddle, width);
}

// The names are taken in their visibleText form because the caption code shortens the centre's
// name in that same form.
SharedNameParts sharedShownNames(const SeriesModel &series)
{
    QStringList names;
    for (const Frame *frame : series.frames())
        names << visibleText(frame->name());
    return sharedNameParts(names);
}

// Lays the key out in each of the four corners and keeps the one whose box touches the fewest node
// squares. A null caption rectangle intersects nothing and so rules out no corner.
StateKeyLayout chartStateKeyLayout(const QFontMetrics &metrics, const StateKey &key, QSize size,
                                   const std::vector<QPoint> &points, const QRect &caption)
{
    // Leaves 8 pixels free on every side, so a widget 400 wide gives 384; a widget smaller than
    // the margins gives an empty area, not a negative one.
    const QRect area(8, 8, std::max(0, size.width() - 16), std::max(0, size.height() - 16));
    StateKeyLayout best(metrics, key, area, Qt::BottomLeftCorner);
    // Starts at the largest value so that the first corner tried replaces the initial layout.
    size_t fewest = std::numeric_limits<size_t>::max();
    for (Qt::Corner corner :
         { Qt::BottomLeftCorner, Qt::BottomRightCorner, Qt::TopRightCorner, Qt::TopLeftCorner }) {
        const StateKeyLayout layout(metrics, key, area, corner);
        const QRect box = layout.box();
        // Covering the caption counts as covering every node.
        size_t covered = box.intersects(caption) ? points.size() + 1 : 0;
        for (const QPoint &point : points) {
            const QRect node(point.x() - chartNodeSize / 2, point.y() - chartNodeSize / 2,
                             chartNodeSize, chartNodeSize);
            covered += box.intersects(node);
        }
        // The strict comparison keeps the earlier corner on a tie, so the bottom left is
        // preferred. With 10 points, a corner that touches the caption scores at least 11 and
        // loses to one that covers all 10 nodes.
        if (covered < fewest) {
            fewest = covered;
            best = layout;
        }
    }
    return best;
}

// Finds the caption's box without a painter by the same steps as paintChartOverlay. A change to
// the text or its width there has to be made here as well, and the metrics must be those of the
// painter's font, or the two boxes drift apart. Without a shown centre the result is a null
// rectangle.
QRect chartCaptionRect(const QFontMetrics &metrics, const SeriesModel &series, QSize size)
{
    const Frame *centre = series.shownCentre();
    if (!centre)
        return QRect();
    const QString caption =
        elidedChartCaption(metrics, visibleText(centre->name()), series.distancesMeasureCaption(),
                           chartTextWidth(size), sharedShownNames(series));
    const QRect bounds = metrics.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignHCenter, caption);
    const ChartGeometry geometry(size.width(), size.height(), chartNodeSize, FLT_MIN, 0);
    return geometry.captionRect(bounds.size());
}

int chartTextWidth(QSize size)
{
    // The boxes' thick borders and the margins to the widget's edges.
    return std::max(0, size.width() - 16);
}

// Gives the order in which names claim their places: the hovered frame, the frames flagged as
// hovered, the highlighted one, then the rest in list order. With 5 frames that all draw a label,
// hovered 3, flags on 1 and 3, and highlighted 0, the order is 3, 1, 0, 2, 4.
std::vector<int> labelOrder(const SeriesModel &series, size_t count)
{
    std::vector<int> order;
    const auto add = [&](int i) {
        // The range is checked before the series is asked, so a negative index is dropped here.
        // The search keeps a frame that qualifies more than once at its first, most urgent place.
        if (i >= 0 && size_t(i) < count && series.drawsLabel(i)
            && std::find(order.begin(), order.end(), i) == order.end())
            order.push_back(i);
    };
    add(series.hoveredIndex());
    for (size_t i = 0; i < count; ++i) {
        if (series.hoveredFlags()[i] == 1)
            add(int(i));
    }
    add(series.highlightedIndex());
    for (size_t i = 0; i < count; ++i)
        add(int(i));
    return order;
}

// Paints what lies over the chart. The caption goes first because its box is needed twice later:
// the key avoids its corner and the names must not overlap it.
void paintChartOverlay(QPainter &painter, const SeriesModel &series,
                       const std::vector<QPoint> &points, QSize size)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int textWidth = chartTextWidth(size);
    const QFontMetrics metrics = painter.fontMetrics();
    // The centre frame's name and the measure stay in view in the top-left corner.
    QRect captionBox;
    if (const Frame *centre = series.shownCentre()) {
        const QString caption = elidedChartCaption(metrics, visibleText(centre->name()),
                                                   series.distancesMeasureCaption(), textWidth,
                                                   sharedShownNames(series));
        captionBox = labelBox(painter, caption, QPoint(), true, size);
        drawLabel(painter, captionBox, caption);
    }
    // The key of the states' colours, under the rings and names.
    if (series.stateCount() > 0) {
        const StateKey key = stateKeyOf(series);
        // Only points that are really drawn count when the key looks for the emptiest corner.
        const std::vector<QPoint> drawn(points.begin(),
                                        points.begin()
                                            + std::ptrdiff_t(drawnCount(series, points)));
        drawStateKey(painter, key, chartStateKeyLayout(metrics, key, size, drawn, captionBox));
    }
    const int half = chartNodeSize / 2;
    const size_t n = drawnCount(series, points);
    // All the rings are drawn before the first name, so that no ring crosses a name's box.
    for (size_t i = 0; i < n; ++i) {
        if (!series.drawsLabel(int(i)))
            continue;
        const int x = points[i].x();
        const int y = points[i].y();
        painter.setPen(QPen(Qt::white, 5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRect(x - half, y - half, chartNodeSize, chartNodeSize));
    }
    // The frame under the pointer claims its place first, so its name always shows.
    const std::vector<int> order = labelOrder(series, n);
    // The three lists run in parallel, and the boxes come back in the same order, so that index k
    // below joins a box to its text.
    std::vector<QPoint> nodes;
    std::vector<QSize> sizes;
    std::vector<QString> texts;
    for (int i : order) {
        const QString text =
            metrics.elidedText(visibleText(series.frame(i)->name()), Qt::ElideMiddle, textWidth);
        nodes.push_back(points[size_t(i)]);
        // Measures the text after it was shortened, with the alignment drawLabel uses, so that the
        // box fits what is written.
        sizes.push_back(
            painter.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignHCenter, text).size());
        texts.push_back(text);
    }
    const ChartGeometry geometry(size.width(), size.height(), chartNodeSize, FLT_MIN, 0);
    const std::vector<QRect> boxes = geometry.placedLabels(nodes, sizes, captionBox);
    for (size_t k = 0; k < boxes.size(); ++k) {
        if (!boxes[k].isEmpty())
            drawLabel(painter, boxes[k], texts[k]);
    }
}

void paintChartPicture(QPainter &painter, const SeriesModel &series, const ChartGeometry &geometry,
                       const std::vector<QPoint> &points, QSize size, bool rings)
{
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::black);
    paintChart(painter, series, geometry, points, rings);
    paintChartOverlay(painter, series, points, size);
}

// Paints the chart into a pixmap first and copies it over in one step, while the overlay goes
// straight to the painter. The pixmap brings its own black background.
void paintChartPictureBuffered(QPainter &painter, const SeriesModel &series,
                               const ChartGeometry &geometry, const std::vector<QPoint> &points,
                               QSize size, qreal ratio, bool rings)
{
    // The pixmap is sized in device pixels: 400 x 300 at a ratio of 2 becomes 800 x 600. The ratio
    // has to be set before painting, so that the chart is drawn in widget coordinates and the copy
    // covers 400 x 300 again.
    QPixmap layer(size * ratio);
    layer.setDevicePixelRatio(ratio);
    paintChartLayer(layer, series, geometry, points, rings);
    painter.drawPixmap(0, 0, layer);
    paintChartOverlay(painter, series, points, size);
}

// Adds up the shapes of the picture from the series alone, without a layout. A frame that draws a
// label therefore counts even when its name would find no free place.
qint64 chartPictureShapes(const SeriesModel &series)
{
    qint64 labels = 0;
    for (int i = 0; i < series.frameCount(); ++i)
        labels += series.drawsLabel(i) ? 1 : 0;
    // One state ring per frame in a state, and the states' key.
    qint64 rings = 0;
    // Only states above 0 add a ring: frames in states 0, 1 and 2 add two.
    for (int state : series.frameStates())
        rings += state > 0 ? 1 : 0;
    if (series.stateCount() > 0)
        rings += stateKeyShapes(series.stateCount());
    const qint64 meanMarker = series.centredOnMean() ? 1 : 0;
    return chartShapes(qint64(series.frameCount()), labels) + rings + meanMarker;
}
