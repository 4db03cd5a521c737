/*
 * Paints a series of frames as a chart of distance against load order, and works out the numeric
 * range that its y axis needs. timelineGeometry reduces both series to one range and frame count;
 * the resulting TimelineGeometry then turns every index and value into pixels for the drawing
 * helpers. drawTimeline runs those helpers from back to front, so later ones cover earlier ones.
 * They share one painter and leave its pen and brush changed, so each sets the pen it needs before
 * drawing.
 */
#include "view/timeline_painter.h"

#include "frame/float_text.h"
#include "view/chart_painter.h"
#include "view/timeline_geometry.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QColor axisColour(200, 200, 200);
const QColor gridColour(60, 60, 60);
// Diameter of the centre's dot.
const int centreSize = 10;
// Height of the band of frame colours under the x axis.
const int bandHeight = 6;

QString tickText(double value)
{
    return shortestNumberText(value);
}

// Widens a running range by the finite values. `found` carries over between calls, so a second
// series extends the range of the first: {3, NaN, 7} and then {5, 9} give 3 to 9. Without a finite
// value, the bounds and `found` stay as the caller set them.
void addRange(const std::vector<float> &values, double *lowest, double *highest, bool *found)
{
    for (float v : values) {
        // A NaN taken as the first value would stay as both bounds, since every later comparison
        // with it is false.
        if (!std::isfinite(v))
            continue;
        if (!*found || v < *lowest)
            *lowest = v;
        if (!*found || v > *highest)
            *highest = v;
        *found = true;
    }
}

void drawAxes(QPainter &painter, const TimelineGeometry &geometry)
{
    const QRect plot = geometry.plotRect();
    const QFontMetrics metrics = painter.fontMetrics();
    // The first row below the plot. QRect::bottom() would be one less: top 44 and height 300 give
    // 344 here, but 343 there.
    const int bottom = plot.top() + plot.height();
    for (double value : geometry.yAxis().values) {
        const int y = int(std::lround(geometry.y(value)));
        painter.setPen(gridColour);
        painter.drawLine(plot.left(), y, plot.left() + plot.width() - 1, y);
        painter.setPen(axisColour);
        painter.drawLine(plot.left() - 5, y, plot.left(), y);
        painter.drawText(QRect(0, y - metrics.height() / 2, plot.left() - 8, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, tickText(value));
    }
    painter.setPen(axisColour);
    for (int frame : geometry.frameTicks()) {
        // Ticks carry frame numbers that start at 1, while x() takes an index that starts at 0.
        const int x = int(std::lround(geometry.x(frame - 1)));
        painter.drawLine(x, bottom, x, bottom + 5);
        // Starts 8 pixels below the axis, so that the labels clear the band of frame colours.
        painter.drawText(QRect(x - 40, bottom + bandHeight + 2, 80, metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, QString::number(frame));
    }
    painter.drawLine(plot.left(), plot.top(), plot.left(), bottom);
    painter.drawLine(plot.left(), bottom, plot.left() + plot.width() - 1, bottom);
    painter.drawText(QRect(plot.left(), bottom + bandHeight + 4 + metrics.height(), plot.width(),
                           metrics.height()),
                     Qt::AlignHCenter, QStringLiteral("Frame (load order)"));
    painter.save();
    // Moves the origin to the middle of the title, so that the rotation turns the text in place.
    // The box is centred on that origin and as wide as the plot is high, because x now runs up the
    // widget.
    painter.translate(metrics.height() / 2.0 + 2, plot.top() + plot.height() / 2.0);
    painter.rotate(-90);
    painter.drawText(QRect(-plot.height() / 2, -metrics.height() / 2, plot.height(),
                           metrics.height()),
                     Qt::AlignCenter, QStringLiteral("Distance"));
    painter.restore();
}

// Draws one polyline per finite run, so a gap is never bridged: {1, 2, NaN, 4} gives a line over
// frames 0 to 1 and a dot at 3.
void drawLine(QPainter &painter, const TimelineGeometry &geometry, const std::vector<float> &values,
              const QPen &pen)
{
    painter.setPen(pen);
    // Fills only the dots; a polyline ignores the brush.
    painter.setBrush(pen.color());
    for (const auto &[first, last] : finiteRuns(values)) {
        if (first == last) {
            // A lone value shows as a dot.
            painter.drawEllipse(geometry.point(first, values[size_t(first)]), 2.0, 2.0);
            continue;
        }
        QPolygonF line;
        for (int i = first; i <= last; ++i)
            line << geometry.point(i, values[size_t(i)]);
        painter.drawPolyline(line);
    }
}

void drawFrameBand(QPainter &painter, const TimelineGeometry &geometry,
                   const TimelinePicture &picture)
{
    const QRect plot = geometry.plotRect();
    // Bars are one step wide, so neighbours touch: a step of 12 gives 6 pixels on each side. Below
    // a step of 2 they stay 2 pixels wide and overlap, the later frame on top.
    const double half = std::max(geometry.step() / 2.0, 1.0);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < geometry.frameCount(); ++i) {
        const QColor colour = picture.marks.frameColour(i);
        if (!colour.isValid())
            continue;
        painter.setBrush(colour);
        painter.drawRect(
            QRectF(geometry.x(i) - half, plot.top() + plot.height() + 1, 2 * half, bandHeight));
    }
}

void drawLabel(QPainter &painter, const QRect &box, const QString &text)
{
    // As the chart draws its names: black on a white box.
    painter.setPen(QPen(Qt::white, 5));
    painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
    painter.drawRect(box);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawText(box, Qt::AlignHCenter, text);
}

// Measures with the painter's current font and the alignment that drawLabel uses. Only the size is
// of use; the position belongs to the oversized box.
QRect textBox(QPainter &painter, const QString &text)
{
    return painter.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignHCenter, text);
}

void drawMarks(QPainter &painter, const TimelineGeometry &geometry, const TimelinePicture &picture)
{
    const QRect plot = geometry.plotRect();
    const QFontMetrics metrics = painter.fontMetrics();
    const int textWidth = chartTextWidth(geometry.size());
    // Frames zoomed or shifted out of the plot get no mark.
    const auto shown = [&](int i) {
        const double x = geometry.x(i);
        // The right edge is excluded: the plot's last column is left + width - 1.
        return x >= plot.left() && x < plot.left() + plot.width();
    };
    const auto markPoint = [&](int i) {
        return geometry.point(i, timelineMarkValue(geometry, picture, i));
    };
    const int centre = picture.marks.centre;
    // The range is tested first, so that shown() only gets a valid index.
    if (centre >= 0 && centre < geometry.frameCount() && shown(centre)) {
        painter.setPen(QPen(centreMarkColour(), 0));
        painter.setBrush(centreMarkColour());
        painter.drawEllipse(markPoint(centre), centreSize / 2.0, centreSize / 2.0);
    }
    // The hovered frame claims its name's place first, then the marked ones
    // in load order, as on the chart.
    std::vector<int> ringed;
    const int hovered = picture.marks.hovered;
    if (hovered >= 0 && hovered < geometry.frameCount() && shown(hovered))
        ringed.push_back(hovered);
    for (int i = 0; i < geometry.frameCount(); ++i) {
        // A hovered frame that is also marked is already in the list; a second entry would give it
        // two names.
        if (picture.marks.isMarked(i) && i != hovered && shown(i))
            ringed.push_back(i);
    }
    const double ring = TimelineGeometry::markSize / 2.0;
    for (int i : ringed) {
        painter.setPen(QPen(markedColour(), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(markPoint(i), ring, ring);
    }
    QRect captionBox;
    // Does not ask whether the centre is shown, so the caption stays when zooming moves its dot
    // out of the plot. Without a caption the box stays null.
    if (centre >= 0 && size_t(centre) < picture.names.size()) {
        const QString caption = elidedChartCaption(metrics, picture.names[size_t(centre)],
                                                   picture.measure, textWidth, picture.sharedNames);
        captionBox = geometry.captionRect(textBox(painter, caption).size());
        drawLabel(painter, captionBox, caption);
    }
    // These three run in parallel: entry k of each belongs to the same frame. A frame without a
    // name keeps its ring but enters none of them.
    std::vector<QPoint> marks;
    std::vector<QSize> sizes;
    std::vector<QString> texts;
    for (int i : ringed) {
        if (size_t(i) >= picture.names.size())
            continue;
        const QString text =
            shortenedName(picture.names[size_t(i)], picture.sharedNames, textWidth, metrics);
        marks.push_back(markPoint(i).toPoint());
        sizes.push_back(textBox(painter, text).size());
        texts.push_back(text);
    }
    const std::vector<QRect> boxes = geometry.placedLabels(marks, sizes, captionBox);
    for (size_t k = 0; k < boxes.size(); ++k) {
        if (!boxes[k].isEmpty())
            drawLabel(painter, boxes[k], texts[k]);
    }
}

// Lays entries out from right to left, `right` being the edge still free. With `right` at 876 and
// a text 200 wide, the text starts at 676, the sample line runs from 646 to 670, and the next
// entry ends at 626.
void drawLegend(QPainter &painter, const TimelineGeometry &geometry, bool withMeans)
{
    const QFontMetrics metrics = painter.fontMetrics();
    const QRect plot = geometry.plotRect();
    int right = plot.left() + plot.width();
    const int y = plot.top() - metrics.height() / 2 - 4;
    const auto entry = [&](const QString &text, const QPen &pen) {
        const int width = metrics.horizontalAdvance(text);
        painter.setPen(axisColour);
        painter.drawText(QRect(right - width, y - metrics.height() / 2, width, metrics.height()),
                         Qt::AlignVCenter, text);
        painter.setPen(pen);
        painter.drawLine(right - width - 30, y, right - width - 6, y);
        right -= width + 50;
    };
    if (withMeans)
        entry(QStringLiteral("Mean distance to all frames"),
              QPen(meanLineColour(), 2, Qt::DashLine));
    entry(QStringLiteral("Distance from the centre"), QPen(distanceLineColour(), 2));
}

} // namespace

// Used for both the line and its legend entry, which keeps the two alike.
QColor distanceLineColour()
{
    return QColor(100, 255, 100);
}

QColor meanLineColour()
{
    return QColor(110, 170, 255);
}

TimelineGeometry timelineGeometry(QSize size, const TimelinePicture &picture, const ChartView &view)
{
    double lowest = 0.0;
    double highest = 0.0;
    bool found = false;
    addRange(picture.distances, &lowest, &highest, &found);
    addRange(picture.means, &lowest, &highest, &found);
    // The distances alone set the frame count; the means only widen the range. With no finite
    // value in either, the range passed on is 0 to 0.
    return TimelineGeometry(size, int(picture.distances.size()), lowest, highest, view);
}

StateKeyLayout timelineStateKeyLayout(const QFontMetrics &metrics, const TimelineGeometry &geometry,
                                      const TimelinePicture &picture)
{
    // Keeps the key 4 pixels clear of the plot's edges.
    const QRect plot = geometry.plotRect().adjusted(4, 4, -4, -4);
    return StateKeyLayout(metrics, picture.marks.stateKey, plot, Qt::TopRightCorner);
}

double timelineMarkValue(const TimelineGeometry &geometry, const TimelinePicture &picture,
                         int index)
{
    // An index past the end reads as NaN, and so does a negative one, which becomes huge as
    // size_t. The one finiteness test below then covers missing values too.
    const float value =
        size_t(index) < picture.distances.size() ? picture.distances[size_t(index)] : std::nanf("");
    return std::isfinite(value) ? double(value) : geometry.yAxis().low;
}

void drawTimeline(QPainter &painter, const TimelineGeometry &geometry,
                  const TimelinePicture &picture)
{
    painter.fillRect(QRect(QPoint(0, 0), geometry.size()), Qt::black);
    painter.setRenderHint(QPainter::Antialiasing, true);
    drawAxes(painter, geometry);
    const QRect plot = geometry.plotRect();
    // Limits the clipping to the band and the lines; the legend and the caption lie outside the
    // plot and would be cut off.
    painter.save();
    // The lines and the band stay inside the plot (a little below it for the band).
    painter.setClipRect(QRect(plot.left(), 0, plot.width(), geometry.size().height()));
    drawFrameBand(painter, geometry, picture);
    // Replaces the first clip rather than narrowing it. The extra height keeps strokes at the top
    // and bottom of the axis whole, while the sides still cut off frames zoomed out of the plot.
    painter.setClipRect(
        plot.adjusted(0, -TimelineGeometry::markSize, 0, TimelineGeometry::markSize));
    if (!picture.means.empty())
        drawLine(painter, geometry, picture.means, QPen(meanLineColour(), 2, Qt::DashLine));
    // Drawn after the means, so the distance line lies on top where they cross.
    drawLine(painter, geometry, picture.distances, QPen(distanceLineColour(), 2));
    painter.restore();
    drawLegend(painter, geometry, !picture.means.empty());
    if (!picture.marks.stateKey.isEmpty())
        drawStateKey(painter, picture.marks.stateKey,
                     timelineStateKeyLayout(painter.fontMetrics(), geometry, picture));
    // Comes last, so that rings and names cover the lines, the legend and the key.
    drawMarks(painter, geometry, picture);
}
