/*
 * Paints a square matrix of distances between frames, with strips of marks along both axes, a
 * colour bar, labels, a caption and a key of states. MatrixGeometry says where things go and
 * MatrixPicture says what to show; the drawing functions only read them. Axis positions are
 * display positions, which frameAt turns into frame indices before a name, number or mark is
 * looked up. The picture's range has to be set before drawing, by findRange or by hand, because
 * the pixel colours and the bar's labels are both scaled by lowest and highest.
 */
#include "view/matrix_painter.h"

#include "frame/float_text.h"
#include "view/axis_ticks.h"
#include "view/chart_painter.h"
#include "view/matrix_geometry.h"
#include "view/matrix_pooling.h"
#include "view/sequential_colours.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// A frame's mark is at least this wide, so that it shows at any zoom.
const double smallestMark = 3.0;
const QColor axisColour(200, 200, 200);

QString labelText(double value)
{
    return shortestNumberText(value);
}

// The span of display position `position` starting at `start` + position *
// cell, widened to smallestMark around its middle.
std::pair<double, double> markSpan(double start, double cell)
{
    // With a start of 10 and a cell of 1, the middle is 10.5, so the mark runs from 9 to 12.
    // Neighbouring marks then overlap, and the later position is painted over the earlier one.
    if (cell >= smallestMark)
        return { start, cell };
    return { start + cell / 2.0 - smallestMark / 2.0, smallestMark };
}

// One display position stands for the same frame on both axes, so a single pass paints its column
// mark in the top strip and its row mark in the left strip.
void drawAxisMarks(QPainter &painter, const MatrixGeometry &geometry, const MatrixPicture &picture)
{
    const QRect top = geometry.columnStrip();
    const QRect left = geometry.rowStrip();
    const double cell = geometry.cellSize();
    // The outer part of each strip carries the marks, the inner part the
    // frames' own colours.
    const int band = MatrixGeometry::stripWidth / 2;
    // The clip rectangle is switched between the two strips inside the loop, and the restore at
    // the end takes it off again for the drawing that follows.
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int p = 0; p < picture.frameCount; ++p) {
        const int frame = picture.frameAt(p);
        const double column = geometry.columnStart(p);
        const double row = geometry.rowStart(p);
        // Both tests must hold before a position is skipped, as it may lie outside one strip and
        // still show in the other. The margin of smallestMark allows for widened marks; the clip
        // cuts off whatever else falls outside.
        if (column + cell < top.left() - smallestMark && row + cell < left.top() - smallestMark)
            continue;
        const auto [x, width] = markSpan(column, cell);
        const auto [y, height] = markSpan(row, cell);
        const QColor own = picture.marks.frameColour(frame);
        // An invalid colour means that the frame has none of its own, and the inner band stays as
        // it was. The + 1 is needed because QRect's bottom() and right() give the last pixel
        // inside, not the edge after it.
        if (own.isValid()) {
            painter.setBrush(own);
            painter.setClipRect(top);
            painter.drawRect(QRectF(x, top.bottom() + 1 - band, width, band));
            painter.setClipRect(left);
            painter.drawRect(QRectF(left.right() + 1 - band, y, band, height));
        }
        // The centre is tested first, so a frame that is both centre and marked gets the centre's
        // colour. For a frame that is neither, the colour stays invalid and the outer band is left
        // unpainted.
        QColor mark;
        if (frame == picture.marks.centre)
            mark = centreMarkColour();
        else if (picture.marks.isMarked(frame))
            mark = markedColour();
        if (!mark.isValid())
            continue;
        painter.setBrush(mark);
        painter.setClipRect(top);
        painter.drawRect(QRectF(x, top.top(), width, MatrixGeometry::stripWidth - band));
        painter.setClipRect(left);
        painter.drawRect(QRectF(left.left(), y, MatrixGeometry::stripWidth - band, height));
    }
    painter.restore();
}

void drawHoveredCell(QPainter &painter, const MatrixGeometry &geometry,
                     const MatrixPicture &picture)
{
    // Either index being negative means that no cell is hovered.
    if (picture.hoveredRow < 0 || picture.hoveredColumn < 0)
        return;
    QRectF cell = geometry.cellRect(picture.hoveredRow, picture.hoveredColumn);
    // A cell too small to outline gets a smallestMark square around its middle instead. That
    // square can reach past the matrix's edge, which is why the clip below is set to the plot.
    if (cell.width() < smallestMark) {
        const QPointF middle = cell.center();
        cell = QRectF(middle.x() - smallestMark / 2.0, middle.y() - smallestMark / 2.0,
                      smallestMark, smallestMark);
    }
    painter.save();
    painter.setClipRect(geometry.plotRect());
    painter.setPen(QPen(markedColour(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(cell);
    painter.restore();
}

// Draws nothing without a finite range, as the gradient would then have no values to label.
void drawColourBar(QPainter &painter, const MatrixGeometry &geometry, const MatrixPicture &picture)
{
    const QRect bar = geometry.colourBar();
    if (!picture.hasRange || bar.height() <= 0)
        return;
    if (!geometry.colourBarTitle().isEmpty()) {
        painter.save();
        painter.setPen(axisColour);
        painter.drawText(geometry.colourBarTitle(), Qt::AlignLeft | Qt::AlignBottom,
                         colourBarTitleText());
        painter.restore();
    }
    // Largest at the top, as the labels read.
    QLinearGradient gradient(QPointF(0, bar.top() + bar.height()), QPointF(0, bar.top()));
    // The gradient starts at the bar's lower edge, so an anchor at position 0 colours the bottom
    // and one at 1 the top. This has to agree with colourBarLabels, which puts the lowest value at
    // the bottom.
    for (const auto &[position, colour] : sequentialAnchors())
        gradient.setColorAt(position, colour);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRect(bar);
    const QFontMetrics metrics = painter.fontMetrics();
    painter.setPen(axisColour);
    // Tick and text share the rounded y, with the text box centred on it. The 7 units between bar
    // and text are counted again in matrixStateKeyLayout, so the two must change together.
    for (const BarLabel &label :
         colourBarLabels(geometry, picture.lowest, picture.highest, metrics.height())) {
        const int y = int(std::lround(label.y));
        painter.drawLine(bar.right() + 1, y, bar.right() + 4, y);
        const QRect box(bar.right() + 7, y - metrics.height() / 2, MatrixGeometry::barSpace,
                        metrics.height());
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, label.text);
    }
    painter.restore();
}

// The frames' names or numbers along both axes, in the bands beside the strips.
void drawAxisLabels(QPainter &painter, const MatrixGeometry &geometry, const MatrixPicture &picture)
{
    if (!geometry.hasLabels() || picture.frameCount <= 0)
        return;
    const QFontMetrics metrics = painter.fontMetrics();
    const double cell = geometry.cellSize();
    const QRect plot = geometry.plotRect();
    const QRect rows = geometry.rowLabels();
    const QRect columns = geometry.columnLabels();
    const int room = MatrixGeometry::labelSpace - 6;
    // A frame beyond the end of the names gets an empty name rather than an out-of-range read.
    const auto nameOf = [&](int frame) {
        const QString name =
            size_t(frame) < picture.names.size() ? picture.names[size_t(frame)] : QString();
        return shortenedName(name, picture.sharedNames, room, metrics);
    };
    // The width of the highest frame number serves as the room for any number along the columns.
    const int widest = metrics.horizontalAdvance(QString::number(picture.frameCount));
    // Names need every position labelled, so they appear only when cells are at least one text
    // line tall. The same test serves the columns, whose names are turned on their side and so
    // also take one line height each.
    const bool names = matrixLabelStep(cell, metrics.height()) == 1 && !picture.names.empty();
    painter.save();
    painter.setPen(axisColour);
    int first = 0;
    int last = -1;
    // The first and last labels may reach half a line past the bands' ends.
    painter.setClipRect(rows.adjusted(0, -metrics.height() / 2, 0, metrics.height() / 2));
    if (geometry.rowsCovered(plot.top(), plot.top() + plot.height(), &first, &last)) {
        const int step = names ? 1 : matrixLabelStep(cell, metrics.height());
        // Rounding down to a multiple of the step keeps labels on the same positions whatever part
        // is covered. With a step of 5 and a first covered position of 12, the loop starts at 10;
        // a label that falls outside the band is clipped.
        for (int p = (first / step) * step; p <= last; p += step) {
            const int frame = picture.frameAt(p);
            const double middle = geometry.rowStart(p) + cell / 2.0;
            const QRectF box(rows.left(), middle - metrics.height() / 2.0, rows.width() - 4,
                             metrics.height());
            // Numbers follow the frame, not the position: with a display order set, they need not
            // rise along the axis.
            painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter,
                             names ? nameOf(frame) : QString::number(frame + 1));
        }
    }
    painter.setClipRect(columns.adjusted(-widest, 0, widest, 0));
    if (geometry.columnsCovered(plot.left(), plot.left() + plot.width(), &first, &last)) {
        // Numbers lie flat here, so their width plus a gap of 6 sets the spacing, where the rows
        // use the line height. The two axes can therefore have different steps.
        const int step = names ? 1 : matrixLabelStep(cell, widest + 6);
        for (int p = (first / step) * step; p <= last; p += step) {
            const int frame = picture.frameAt(p);
            const double middle = geometry.columnStart(p) + cell / 2.0;
            if (names) {
                // Read upwards from the strip.
                painter.save();
                // After the turn by -90 degrees the painter's x axis points up the screen, so a
                // left-aligned box starting at 0 begins 4 units above the band's lower end. The
                // inner save and restore keep these turns from adding up.
                painter.translate(middle, columns.top() + columns.height() - 4);
                painter.rotate(-90);
                painter.drawText(QRectF(0, -metrics.height() / 2.0, room, metrics.height()),
                                 Qt::AlignLeft | Qt::AlignVCenter, nameOf(frame));
                painter.restore();
            } else {
                const QRectF box(middle - widest, columns.top(), 2.0 * widest,
                                 columns.height() - 4);
                painter.drawText(box, Qt::AlignHCenter | Qt::AlignBottom,
                                 QString::number(frame + 1));
            }
        }
    }
    painter.restore();
}

// Unlike matrixCaptionText, which gives the full text, this shortens the caption to the width of
// its box. A centre that is negative or has no name leaves the measure alone.
void drawCaption(QPainter &painter, const MatrixGeometry &geometry, const MatrixPicture &picture)
{
    const QRect box = geometry.captionRect();
    if (box.isEmpty())
        return;
    const QFontMetrics metrics = painter.fontMetrics();
    const int centre = picture.marks.centre;
    QString text;
    if (centre >= 0 && size_t(centre) < picture.names.size())
        text = elidedChartCaption(metrics, picture.names[size_t(centre)], picture.measure,
                                  box.width(), picture.sharedNames);
    else
        text = metrics.elidedText(picture.measure, Qt::ElideMiddle, box.width());
    painter.save();
    painter.setPen(axisColour);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

} // namespace

QString colourBarTitleText()
{
    return QStringLiteral("Distance");
}

QString matrixCaptionText(const MatrixPicture &picture)
{
    const int centre = picture.marks.centre;
    if (centre >= 0 && size_t(centre) < picture.names.size())
        return chartCaptionText(picture.names[size_t(centre)], picture.measure);
    return picture.measure;
}

// Returns the first step in the 1, 2, 5 series whose labels are at least `spacing` apart. For
// cells of 4 and a spacing of 15, steps 1 and 2 give 4 and 8, too little, and 5 gives 20, so the
// result is 5.
int matrixLabelStep(double cellSize, int spacing)
{
    // Written as a negation so that NaN is caught along with zero and negative sizes.
    if (!(cellSize > 0.0))
        return 1;
    // The bounds keep the arithmetic within int: the largest product is 500000000, and base ends
    // at 1000000000.
    for (int base = 1; base <= 100000000; base *= 10) {
        for (int multiple : { 1, 2, 5 }) {
            if (multiple * base * cellSize >= spacing)
                return multiple * base;
        }
    }
    return 1000000000;
}

// Measures the bar's labels again to find where they end, so `metrics` must belong to the font
// that the labels are drawn with.
StateKeyLayout matrixStateKeyLayout(const QFontMetrics &metrics, const MatrixGeometry &geometry,
                                    const MatrixPicture &picture)
{
    const StateKey &key = picture.marks.stateKey;
    const QRect bar = geometry.colourBar();
    int widest = 0;
    if (picture.hasRange) {
        for (const BarLabel &label :
             colourBarLabels(geometry, picture.lowest, picture.highest, metrics.height()))
            widest = std::max(widest, metrics.horizontalAdvance(label.text));
    }
    // Label offset, widest label, then a gap of 12. Without a range there are no labels, and
    // widest stays 0.
    const int left = bar.right() + 7 + widest + 12;
    const QRect beside(left, bar.top(), geometry.size().width() - 4 - left, bar.height());
    if (beside.width() > 0) {
        // The layout is tried first and kept only if its whole box fits beside the bar; otherwise
        // a second one is made inside the matrix.
        const StateKeyLayout layout(metrics, key, beside, Qt::TopLeftCorner);
        if (beside.contains(layout.box()))
            return layout;
    }
    // Below the diagonal: the matrix is symmetric, so the cells the key
    // covers show again above it.
    return StateKeyLayout(metrics, key, geometry.plotRect().adjusted(4, 4, -4, -4),
                          Qt::BottomLeftCorner);
}

void MatrixPicture::findRange()
{
    // The factors are widened before multiplying, since 50000 frames already give 2500000000
    // entries, more than a 32-bit int holds. With no finite value, lowest and highest keep their
    // former contents and only hasRange tells.
    hasRange = values != nullptr
               && finiteRange(values, size_t(frameCount) * size_t(frameCount), &lowest, &highest);
}

// Does no bounds check: a non-empty order must have an entry for any position asked for.
int MatrixPicture::frameAt(int position) const
{
    return order.empty() ? position : order[size_t(position)];
}

std::vector<BarLabel> colourBarLabels(const MatrixGeometry &geometry, float lowest, float highest,
                                      int textHeight)
{
    const QRect bar = geometry.colourBar();
    // Half a pixel in from each end, so labels point at the middles of the bar's first and last
    // pixel rows. For a top of 10 and a height of 101, the lowest value lies at 110.5 and the
    // highest at 10.5.
    const double bottom = bar.top() + bar.height() - 0.5;
    const double length = bar.height() - 1.0;
    const auto yOf = [&](double value) {
        return highest > lowest ? bottom - (value - lowest) / (double(highest) - lowest) * length
                                : bottom;
    };
    std::vector<BarLabel> labels { { lowest, yOf(lowest), labelText(lowest) } };
    // When all finite distances are equal, one label at the bottom is enough, and yOf avoids
    // dividing by zero.
    if (!(highest > lowest))
        return labels;
    // The two end labels must stay at indices 0 and 1, because the loop below measures its
    // distances from them.
    labels.push_back({ highest, yOf(highest), labelText(highest) });
    // Nice values between the ends, where they keep clear of the end labels.
    for (double value : niceTicksWithin(lowest, highest, 5)) {
        const double y = yOf(value);
        if (std::abs(y - labels[0].y) >= textHeight && std::abs(y - labels[1].y) >= textHeight)
            labels.push_back({ value, y, labelText(value) });
    }
    return labels;
}

void drawMatrix(QPainter &painter, const MatrixGeometry &geometry, const MatrixPicture &picture,
                const QImage &pooled)
{
    // The order of the steps is the stacking order: background, matrix, marks and outline, with
    // the key last because it may lie over the matrix.
    painter.fillRect(QRect(QPoint(0, 0), geometry.size()), Qt::black);
    if (picture.values != nullptr && picture.frameCount > 0) {
        painter.drawImage(geometry.plotRect().topLeft(), pooled);
        drawAxisMarks(painter, geometry, picture);
        drawHoveredCell(painter, geometry, picture);
        drawColourBar(painter, geometry, picture);
        drawAxisLabels(painter, geometry, picture);
        drawCaption(painter, geometry, picture);
        if (!picture.marks.stateKey.isEmpty())
            drawStateKey(painter, picture.marks.stateKey,
                         matrixStateKeyLayout(painter.fontMetrics(), geometry, picture));
    } else if (!picture.message.isEmpty()) {
        painter.setPen(axisColour);
        painter.drawText(geometry.plotRect(), Qt::AlignCenter | Qt::TextWordWrap, picture.message);
    }
}

void drawMatrix(QPainter &painter, const MatrixGeometry &geometry, const MatrixPicture &picture)
{
    // Pools at the default ratio of 1, one image pixel per widget unit. With null values this
    // yields a transparent image, which the other overload does not draw.
    const QImage pooled =
        pooledMatrixImage(picture.values, picture.order, geometry, picture.lowest, picture.highest);
    drawMatrix(painter, geometry, picture, pooled);
}
