/*
 * Paints matrix and timeline pictures into images in memory and checks single pixels or small
 * areas of them. A painting test fills a MatrixPicture or TimelinePicture, builds the matching
 * geometry for the same size, passes both to drawMatrix or drawTimeline through drawn(), and then
 * asks that geometry where to look. The probes therefore move along when the layout changes. The
 * helpers that count lit pixels rely on the black background which the painters lay over the
 * initial fill.
 */
#include "view/chart_painter.h"
#include "view/matrix_geometry.h"
#include "view/matrix_painter.h"
#include "view/sequential_colours.h"
#include "view/state_colours.h"
#include "view/state_key.h"
#include "view/timeline_geometry.h"
#include "view/timeline_painter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

const float notANumber = std::numeric_limits<float>::quiet_NaN();

// Five frames; frame 2 holds non-numbers.
const std::vector<float> fiveFrames = {
    0.0f,       1.0f,       notANumber, 3.0f,       4.0f,       //
    1.0f,       0.0f,       notANumber, 2.0f,       6.0f,       //
    notANumber, notANumber, notANumber, notANumber, notANumber, //
    3.0f,       2.0f,       notANumber, 0.0f,       5.0f,       //
    4.0f,       6.0f,       notANumber, 5.0f,       0.0f,       //
};

// Frame 1 is the centre, frame 3 is marked and frame 4 has a colour of its own, so the three kinds
// of mark sit on different frames and cannot be mistaken for each other. They are indexed by
// frame, not by display position.
MatrixPicture fiveFramePicture()
{
    MatrixPicture picture;
    // The picture holds a bare pointer into fiveFrames, which lives as long as the program. A
    // local vector used in its place must outlive the picture.
    picture.values = fiveFrames.data();
    picture.frameCount = 5;
    // Reads values and frameCount, so it must follow both. It passes over the NaNs of frame 2 and
    // finds 0 on the diagonal and 6 between frames 1 and 4.
    picture.findRange();
    picture.marks.centre = 1;
    picture.marks.marked = { 0, 0, 0, 1, 0 };
    picture.marks.frameColours = { QColor(), QColor(), QColor(), QColor(), QColor(0, 0, 255) };
    return picture;
}

QImage drawn(QSize size, const std::function<void(QPainter &)> &draw)
{
    QImage image(size, QImage::Format_RGB32);
    // A spot that the painter fails to cover stays magenta and so fails the checks for black,
    // which a black fill would let pass.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    draw(painter);
    painter.end();
    return image;
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

bool isLineGreen(QRgb pixel)
{
    // Red and blue must both lie more than 60 below green. This shuts out white and grey, whose
    // channels are equal: for white, 255 < 195 fails.
    return qGreen(pixel) > 150 && qRed(pixel) < qGreen(pixel) - 60
           && qBlue(pixel) < qGreen(pixel) - 60;
}

QPoint rounded(QPointF point)
{
    // Gives the pixel that holds the point: (10.7, 4.2) lies in pixel (10, 4). Rounding to the
    // nearest number would give column 11, the neighbour.
    return QPoint(int(std::floor(point.x())), int(std::floor(point.y())));
}

// The font metrics a painter on an image of the tests has.
QFontMetrics imageMetrics()
{
    // Text is measured on an image like those drawn() paints on, because font metrics depend on
    // the device's resolution. The size of 4 pixels plays no part.
    QImage image(4, 4, QImage::Format_RGB32);
    QPainter painter(&image);
    return painter.fontMetrics();
}

// The pixels of `rect` that are not black: where text or shapes were drawn.
int litPixels(const QImage &image, const QRect &rect)
{
    int lit = 0;
    const QRect inside = rect & image.rect();
    // The mask drops the alpha byte, which is 255 in an opaque image; without it black would count
    // as lit.
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            lit += (image.pixel(x, y) & 0xFFFFFF) != 0;
    return lit;
}

// The rightmost column of `rect` holding a pixel that is not black; -1 for none.
int rightmostLit(const QImage &image, const QRect &rect)
{
    // Walks in from the right and stops at the first lit column. The rectangle is not clipped
    // here, so it must lie within the image. A result of -1 also meets an upper bound, so a caller
    // that checks one should check as well that something is lit.
    for (int x = rect.right(); x >= rect.left(); --x)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0)
                return x;
    return -1;
}

// A key of `count` states whose medoids are named `stem` and the state's number.
StateKey keyOf(int count, const QString &stem)
{
    StateKey key;
    for (int state = 1; state <= count; ++state)
        key.entries.push_back({ state, stateColour(state), stem + QString::number(state) });
    return key;
}

// Each entry's swatch shows its colour in the middle; its number and its
// name are written.
void checkKey(const QImage &image, const StateKey &key, const StateKeyLayout &layout)
{
    // A failed QVERIFY or QCOMPARE returns from this helper only: the calling test is marked as
    // failed but runs on.
    QVERIFY(!layout.box().isEmpty());
    QVERIFY(image.rect().contains(layout.box()));
    for (int i = 0; i < int(key.entries.size()); ++i) {
        const QRect swatch = layout.swatch(i);
        QVERIFY(swatch.width() >= 6);
        QCOMPARE(image.pixel(swatch.center()), key.entries[size_t(i)].colour.rgb());
        QVERIFY2(litPixels(image, layout.number(i)) > 0, qPrintable(QString::number(i)));
        QVERIFY2(litPixels(image, layout.name(i)) > 0, qPrintable(QString::number(i)));
    }
}

} // namespace

class TestSeriesPainters : public QObject
{
    Q_OBJECT

private slots:
    void matrixCellsTakeTheirDistanceColour();
    void matrixAxesShowCentreMarksAndColours();
    void matrixHoveredCellIsOutlined();
    void matrixDisplayOrderGroupsFrames();
    void colourBarRunsFromSmallestToLargest();
    void timelineJoinsFramesAndLeavesGaps();
    void timelineShowsCentreMarksAndColours();
    void matrixCaptionNamesTheMeasureAndTheCentre();
    void matrixColourBarHasATitle();
    void matrixAxesCarryNamesWhereTheyFit();
    void matrixAxesCarryNumbersWhereNamesDoNotFit();
    void colourBarLabelsAreShortestFloats();
    void timelineCaptionNamesTheMeasure();
    void keyOfStates_data();
    void keyOfStates();
};

void TestSeriesPainters::matrixCellsTakeTheirDistanceColour()
{
    const QSize size(520, 400);
    const MatrixPicture picture = fiveFramePicture();
    QCOMPARE(picture.lowest, 0.0f);
    QCOMPARE(picture.highest, 6.0f);
    const MatrixGeometry geometry(size, 5);
    const QImage image = drawn(size, [&](QPainter &p) { drawMatrix(p, geometry, picture); });
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 5; ++column) {
            const QPoint at = rounded(geometry.cellRect(row, column).center());
            QCOMPARE(image.pixel(at), distanceColour(fiveFrames[size_t(row * 5 + column)], 0, 6));
        }
    }
    // The background is black where nothing is drawn.
    QCOMPARE(image.pixel(size.width() - 2, size.height() - 2), qRgb(0, 0, 0));
}

void TestSeriesPainters::matrixAxesShowCentreMarksAndColours()
{
    const QSize size(520, 400);
    const MatrixGeometry geometry(size, 5);
    const QImage image =
        drawn(size, [&](QPainter &p) { drawMatrix(p, geometry, fiveFramePicture()); });
    const QRect top = geometry.columnStrip();
    const QRect left = geometry.rowStrip();
    // The probe follows the middle of the cell and goes fromTop pixels down into the strip. Small
    // values hit its outer half, values near stripWidth the half next to the square. rowMark does
    // the same from the left.
    const auto columnMark = [&](int position, int fromTop) {
        const int x = int(geometry.cellRect(0, position).center().x());
        return image.pixel(x, top.top() + fromTop);
    };
    const auto rowMark = [&](int position, int fromLeft) {
        const int y = int(geometry.cellRect(position, 0).center().y());
        return image.pixel(left.left() + fromLeft, y);
    };
    const QRgb red = centreMarkColour().rgb();
    const QRgb white = markedColour().rgb();
    const QRgb black = qRgb(0, 0, 0);
    const QRgb blue = qRgb(0, 0, 255);
    // Outer half: the centre (frame 1) red, the marked frame 3 white.
    QCOMPARE(columnMark(1, 1), red);
    QCOMPARE(rowMark(1, 1), red);
    QCOMPARE(columnMark(3, 1), white);
    QCOMPARE(rowMark(3, 1), white);
    QCOMPARE(columnMark(0, 1), black);
    QCOMPARE(rowMark(2, 1), black);
    // Inner half: frame 4's own colour.
    const int inner = MatrixGeometry::stripWidth - 2;
    QCOMPARE(columnMark(4, inner), blue);
    QCOMPARE(rowMark(4, inner), blue);
    QCOMPARE(columnMark(3, inner), black);
}

void TestSeriesPainters::matrixHoveredCellIsOutlined()
{
    const QSize size(520, 400);
    const MatrixGeometry geometry(size, 5);
    MatrixPicture picture = fiveFramePicture();
    // With no display order set, row and column equal the frames. Cell (3, 0) holds 3, halfway
    // along the range 0 to 6, so its colour is easily told from the outline's.
    picture.hoveredRow = 3;
    picture.hoveredColumn = 0;
    const QImage image = drawn(size, [&](QPainter &p) { drawMatrix(p, geometry, picture); });
    const QRectF cell = geometry.cellRect(3, 0);
    const QPoint middle = rounded(cell.center());
    QCOMPARE(image.pixel(middle.x(), int(cell.top()) + 0), markedColour().rgb());
    // Inside the outline the cell keeps its colour.
    QCOMPARE(image.pixel(middle), distanceColour(3.0f, 0, 6));
}

void TestSeriesPainters::matrixDisplayOrderGroupsFrames()
{
    const QSize size(520, 400);
    const MatrixGeometry geometry(size, 5);
    MatrixPicture picture = fiveFramePicture();
    // order[position] is the frame shown there: the reversed list puts frame 4 in row 0 and frame
    // 1 at position 3. The values and the centre stay in frame order and are looked up through it.
    picture.order = { 4, 3, 2, 1, 0 };
    const QImage image = drawn(size, [&](QPainter &p) { drawMatrix(p, geometry, picture); });
    // Display row 0, column 3 is frames 4 and 1: 6, the largest.
    QCOMPARE(image.pixel(rounded(geometry.cellRect(0, 3).center())), sequentialColour(1.0));
    // The centre, frame 1, now marks display position 3.
    const int x = int(geometry.cellRect(0, 3).center().x());
    QCOMPARE(image.pixel(x, geometry.columnStrip().top() + 1), centreMarkColour().rgb());
}

void TestSeriesPainters::colourBarRunsFromSmallestToLargest()
{
    const QSize size(520, 400);
    const MatrixGeometry geometry(size, 5);
    const QImage image =
        drawn(size, [&](QPainter &p) { drawMatrix(p, geometry, fiveFramePicture()); });
    const QRect bar = geometry.colourBar();
    const int x = bar.center().x();
    // A probe hits a whole pixel row, which stands for a small stretch of the scale and not for
    // its exact end, hence the tolerance of 6 levels a channel.
    QVERIFY(near(image.pixel(x, bar.top()), sequentialColour(1.0), 6));
    QVERIFY(near(image.pixel(x, bar.bottom()), sequentialColour(0.0), 6));
    QVERIFY(near(image.pixel(x, bar.center().y()), sequentialColour(0.5), 6));

    // The ends are labelled with the smallest and largest finite distance,
    // and nice values between them: 0, 6, then 1 to 5 (a step of 1).
    const std::vector<BarLabel> labels = colourBarLabels(geometry, 0.0f, 6.0f, 12);
    QVERIFY(labels.size() >= 3);
    QCOMPARE(labels[0].text, QStringLiteral("0"));
    QCOMPARE(labels[1].text, QStringLiteral("6"));
    // Half a pixel in from either end is the middle of the last and of the first pixel row. y
    // grows downwards, so the smallest value has the largest y, and the loop below compares
    // accordingly.
    QCOMPARE(labels[0].y, bar.top() + bar.height() - 0.5);
    QCOMPARE(labels[1].y, bar.top() + 0.5);
    for (size_t i = 2; i < labels.size(); ++i) {
        QVERIFY(labels[i].value > 0.0 && labels[i].value < 6.0);
        QVERIFY(labels[i].y < labels[0].y && labels[i].y > labels[1].y);
    }
    // The labels are written: light pixels right of the bar near each end.
    const auto written = [&](int y) {
        // Searches a box of 32 by 13 pixels beside the bar for one light pixel, since the font
        // decides where the strokes of the digits fall.
        for (int dx = 8; dx < 40; ++dx) {
            for (int dy = -6; dy <= 6; ++dy) {
                if (qGray(image.pixel(bar.right() + dx, y + dy)) > 120)
                    return true;
            }
        }
        return false;
    };
    QVERIFY(written(int(labels[0].y)));
    QVERIFY(written(int(labels[1].y)));
}

void TestSeriesPainters::timelineJoinsFramesAndLeavesGaps()
{
    const QSize size(600, 400);
    TimelinePicture picture;
    picture.distances = { 0.0f, 0.5f, 0.9f, notANumber, 0.8f, 0.2f };
    picture.names = { "a", "b", "c", "d", "e", "f" };
    const TimelineGeometry geometry = timelineGeometry(size, picture, ChartView());
    const QImage image = drawn(size, [&](QPainter &p) { drawTimeline(p, geometry, picture); });
    // Halfway between frames 1 and 2 the line passes.
    const QPointF middle = (geometry.point(1, 0.5) + geometry.point(2, 0.9)) / 2.0;
    bool lineFound = false;
    for (int dy = -1; dy <= 1; ++dy)
        lineFound = lineFound || isLineGreen(image.pixel(rounded(middle) + QPoint(0, dy)));
    QVERIFY(lineFound);
    // Frame 3 is NaN: nothing joins frames 2 and 4 across it.
    const QRect plot = geometry.plotRect();
    // These three columns lie half a step past frame 2, on frame 3 and half a step before frame 4.
    // A line drawn over the gap would have to cross them at some height, so the full height of the
    // plot is scanned.
    for (int x : { int(geometry.x(2) + geometry.step() / 2), int(geometry.x(3)),
                   int(geometry.x(4) - geometry.step() / 2) }) {
        for (int y = plot.top(); y < plot.top() + plot.height(); ++y)
            QVERIFY2(!isLineGreen(image.pixel(x, y)), qPrintable(QString::number(y)));
    }
}

void TestSeriesPainters::timelineShowsCentreMarksAndColours()
{
    const QSize size(600, 400);
    TimelinePicture picture;
    picture.distances = { 0.0f, 0.5f, 0.9f, 0.7f, 0.8f, 0.2f };
    picture.means = { 0.5f, 0.6f, 0.7f, 0.6f, 0.6f, 0.5f };
    picture.names = { "a", "b", "c", "d", "e", "f" };
    picture.marks.centre = 0;
    picture.marks.marked = { 0, 0, 0, 0, 1, 0 };
    // The list has two entries for six frames: a frame beyond its end counts as having no colour,
    // as the check on frame 3 shows.
    picture.marks.frameColours = { QColor(), QColor(255, 0, 255) };
    const TimelineGeometry geometry = timelineGeometry(size, picture, ChartView());
    const QImage image = drawn(size, [&](QPainter &p) { drawTimeline(p, geometry, picture); });
    // The centre's dot, in the centre's red.
    QCOMPARE(image.pixel(rounded(geometry.point(0, 0.0)) + QPoint(2, -2)),
             centreMarkColour().rgb());
    // The marked frame's white ring, left of its point.
    const QPoint marked = rounded(geometry.point(4, 0.8));
    bool ring = false;
    for (int dx = 6; dx <= 10; ++dx)
        ring = ring || qGray(image.pixel(marked - QPoint(dx, 0))) > 230;
    QVERIFY(ring);
    // Frame 1's colour in the band under the axis.
    const int bandY = geometry.plotRect().top() + geometry.plotRect().height() + 3;
    QCOMPARE(image.pixel(int(geometry.x(1)), bandY), qRgb(255, 0, 255));
    // Frame 3 has no colour (off its tick mark).
    QCOMPARE(image.pixel(int(geometry.x(3)) + 3, bandY), qRgb(0, 0, 0));
    // The mean line is drawn too: some pixel near frame 2's mean is blue.
    const QPoint mean = rounded(geometry.point(2, 0.7));
    // The line may be thin and softened at its edges, so one pixel within 40 levels of its colour,
    // in a box of 9 by 3, is enough.
    bool blue = false;
    for (int dx = -4; dx <= 4; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            blue = blue || near(image.pixel(mean + QPoint(dx, dy)), meanLineColour().rgb(), 40);
    QVERIFY(blue);
}

namespace {

MatrixPicture namedFivePicture()
{
    MatrixPicture picture = fiveFramePicture();
    picture.names = { "rolling window 1970Q2-1975Q1.csv", "rolling window 1970Q3-1975Q2.csv",
                      "rolling window 1970Q4-1975Q3.csv", "rolling window 1971Q1-1975Q4.csv",
                      "rolling window 1971Q2-1976Q1.csv" };
    picture.sharedNames = sharedNameParts(QStringList(picture.names.begin(), picture.names.end()));
    picture.measure = QStringLiteral("Simple Distance");
    return picture;
}

} // namespace

void TestSeriesPainters::matrixCaptionNamesTheMeasureAndTheCentre()
{
    const QSize size(800, 600);
    const MatrixGeometry geometry(size, 5);
    QVERIFY(geometry.hasLabels());
    const QFontMetrics metrics = imageMetrics();
    const QRect caption = geometry.captionRect();
    QVERIFY(caption.bottom() < geometry.columnLabels().top());
    MatrixPicture picture = namedFivePicture();
    const QString text = matrixCaptionText(picture);
    QCOMPARE(text, chartCaptionText(picture.names[1], picture.measure));
    // The caption's text reaches as far right as its words are wide: the
    // measure after the centre's name is there.
    const QImage image = drawn(size, [&](QPainter &p) { drawMatrix(p, geometry, picture); });
    const int right = rightmostLit(image, caption);
    // The measure ends in "ce", so the rightmost lit pixel must fall within those last two
    // letters: a caption cut short or drawn without the measure would end further left. One pixel
    // more is allowed past the measured end.
    const int wide = caption.left() + metrics.horizontalAdvance(text);
    QVERIFY2(right > wide - metrics.horizontalAdvance(QStringLiteral("ce")) && right <= wide + 1,
             qPrintable(QStringLiteral("%1 against %2").arg(right).arg(wide)));
    // Without a centre the measure alone.
    picture.marks.centre = -1;
    const QImage alone = drawn(size, [&](QPainter &p) { drawMatrix(p, geometry, picture); });
    QVERIFY(rightmostLit(alone, caption)
            <= caption.left() + metrics.horizontalAdvance(picture.measure) + 1);
    // Needed beside the bound above, which an empty caption would also meet, as rightmostLit then
    // gives -1.
    QVERIFY(litPixels(alone, caption) > 0);
}

void TestSeriesPainters::matrixColourBarHasATitle()
{
    const QFontMetrics metrics = imageMetrics();
    for (const QSize size : { QSize(800, 600), QSize(460, 330) }) {
        const MatrixGeometry geometry(size, 5);
        const QRect title = geometry.colourBarTitle();
        // Clear of the largest value's label, centred on the bar's top.
        QVERIFY(title.bottom() < geometry.colourBar().top() - metrics.height() / 2);
        QVERIFY(QRect(QPoint(0, 0), size).contains(title));
        const QImage image =
            drawn(size, [&](QPainter &p) { drawMatrix(p, geometry, fiveFramePicture()); });
        QVERIFY2(litPixels(image, title) > 10,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
        QVERIFY(rightmostLit(image, title)
                <= title.left() + imageMetrics().horizontalAdvance(colourBarTitleText()) + 1);
    }
    // A matrix squeezed to the widget's top has no room for a title.
    QVERIFY(MatrixGeometry(QSize(300, 200), 5).colourBarTitle().isEmpty());
}

void TestSeriesPainters::matrixAxesCarryNamesWhereTheyFit()
{
    const QSize size(800, 600);
    const MatrixGeometry geometry(size, 5);
    const MatrixPicture picture = namedFivePicture();
    const QImage image = drawn(size, [&](QPainter &p) { drawMatrix(p, geometry, picture); });
    const QFontMetrics metrics = imageMetrics();
    const QRect rows = geometry.rowLabels();
    const QRect columns = geometry.columnLabels();
    // Each row's name beside its row, ending at the band's right; the names
    // are wider than a frame's number, narrower than the band.
    const QString shown = shortenedName(picture.names[0], picture.sharedNames,
                                        MatrixGeometry::labelSpace - 6, metrics);
    QVERIFY(shown.startsWith(QStringLiteral("\u2026")));
    for (int p = 0; p < 5; ++p) {
        const QRectF cell = geometry.cellRect(p, p);
        const QRect rowLine(rows.left(), int(cell.center().y()) - 3, rows.width(), 6);
        QVERIFY2(litPixels(image, rowLine) > 0, qPrintable(QString::number(p)));
        // rows.right() stands for nothing found yet, and the search ends once the value changes.
        // If nothing is lit, the distance below is 0 and the check fails.
        int leftmost = rows.right();
        for (int x = rows.left(); x <= rows.right() && leftmost == rows.right(); ++x)
            for (int y = rowLine.top(); y <= rowLine.bottom(); ++y)
                if ((image.pixel(x, y) & 0xFFFFFF) != 0)
                    leftmost = x;
        // With five frames a number would be a single digit, so text that reaches further left
        // than one digit and 8 pixels must be a name.
        QVERIFY(rows.right() - leftmost > metrics.horizontalAdvance(QStringLiteral("5")) + 8);
        // The column's name, read upwards, lies over its column.
        const QRect columnLine(int(cell.center().x()) - 4, columns.top(), 8, columns.height());
        QVERIFY2(litPixels(image, columnLine) > 0, qPrintable(QString::number(p)));
    }
}

void TestSeriesPainters::matrixAxesCarryNumbersWhereNamesDoNotFit()
{
    const QSize size(800, 600);
    const int frames = 200;
    std::vector<float> values(size_t(frames * frames));
    for (int r = 0; r < frames; ++r)
        for (int c = 0; c < frames; ++c)
            values[size_t(r * frames + c)] = float(std::abs(r - c));
    MatrixPicture picture;
    picture.values = values.data();
    picture.frameCount = frames;
    picture.findRange();
    for (int i = 0; i < frames; ++i)
        picture.names.push_back(QStringLiteral("a long frame name %1.csv").arg(i));
    const MatrixGeometry geometry(size, frames);
    const QFontMetrics metrics = imageMetrics();
    // The height allows at most 600 / 200 = 3 pixels per cell, less than a line of text needs, so
    // not every row can carry a label.
    QVERIFY(geometry.cellSize() < metrics.height());
    // The step is the number of positions from one label to the next. With cells of 2 pixels and
    // text 15 pixels high, for example, it has to be at least 8, as 7 * 2 = 14 is too little.
    const int step = matrixLabelStep(geometry.cellSize(), metrics.height());
    QVERIFY(step > 1);
    QVERIFY(step * geometry.cellSize() >= metrics.height());
    const QImage image = drawn(size, [&](QPainter &p) { drawMatrix(p, geometry, picture); });
    // Only numbers: nothing lit left of the widest number's room.
    const QRect rows = geometry.rowLabels();
    // Numbers here have at most three digits, and 6 more pixels leave room for the gap at the
    // band's right. Anything lit further left would have to be part of a name.
    const int numberRoom = metrics.horizontalAdvance(QStringLiteral("200")) + 6;
    QCOMPARE(litPixels(image,
                       QRect(rows.left(), rows.top(), rows.width() - numberRoom, rows.height())),
             0);
    // Position 0's number and the step-th's are written; one between is not.
    const auto rowLine = [&](int p) {
        const int y = int(geometry.cellRect(p, 0).center().y());
        return QRect(rows.left(), y - 2, rows.width(), 4);
    };
    QVERIFY(litPixels(image, rowLine(0)) > 0);
    QVERIFY(litPixels(image, rowLine(step)) > 0);
}

void TestSeriesPainters::colourBarLabelsAreShortestFloats()
{
    const MatrixGeometry geometry(QSize(800, 600), 5);
    // 0.19f widened to double is 0.1899999976..., so a label printed from the double would show a
    // long tail. The text has to be short and still read back as the same float.
    const std::vector<BarLabel> labels = colourBarLabels(geometry, 0.19f, 0.83f, 12);
    QVERIFY(labels.size() >= 2);
    QCOMPARE(labels[0].text, QStringLiteral("0.19"));
    QCOMPARE(labels[1].text, QStringLiteral("0.83"));
    const std::vector<BarLabel> negative = colourBarLabels(geometry, -0.17f, 0.0f, 12);
    QCOMPARE(negative[0].text, QStringLiteral("-0.17"));
    for (const BarLabel &label : labels)
        QCOMPARE(label.text.toFloat(), float(label.value));
}

void TestSeriesPainters::timelineCaptionNamesTheMeasure()
{
    const QSize size(600, 400);
    TimelinePicture picture;
    picture.distances = { 0.0f, 0.5f, 0.9f };
    picture.names = { "a.csv", "b.csv", "c.csv" };
    picture.measure = QStringLiteral("Population Stdev");
    picture.marks.centre = 1;
    const TimelineGeometry geometry = timelineGeometry(size, picture, ChartView());
    const QImage image = drawn(size, [&](QPainter &p) { drawTimeline(p, geometry, picture); });
    // The caption's white box is as wide as "Centre: b.csv · Population Stdev".
    const QFontMetrics metrics = imageMetrics();
    const QString text = chartCaptionText(QStringLiteral("b.csv"), picture.measure);
    // The text is measured in a rectangle of 10000 pixels so that nothing wraps, and captionRect
    // places a box of that size. Text, flags and metrics have to match what the painter uses, or
    // this would not be the box that is drawn.
    const QRect box = geometry.captionRect(
        metrics.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignHCenter, text).size());
    const QRect shorter =
        geometry.captionRect(metrics
                                 .boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignHCenter,
                                               QStringLiteral("Centre: b.csv"))
                                 .size());
    QVERIFY(box.width() > shorter.width() + 40);
    const int y = box.center().y();
    QCOMPARE(image.pixel(box.right() - 1, box.top() + 1), qRgb(255, 255, 255));
    QVERIFY(qGray(image.pixel(box.right() + 6, y)) < 100);
    // Its text runs past where the name alone would end.
    int dark = 0;
    // Counts dark text on the white box in nine rows around its middle. The scan stops short of
    // the box's right edge, so the background outside it adds nothing.
    for (int x = shorter.right() + 4; x < box.right() - 2; ++x)
        for (int dy = -4; dy <= 4; ++dy)
            dark += qGray(image.pixel(x, y + dy)) < 128;
    QVERIFY(dark > 10);
}

void TestSeriesPainters::keyOfStates_data()
{
    QTest::addColumn<int>("states");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("stem");
    QTest::newRow("three states") << 3 << QSize(800, 600) << "medoid ";
    QTest::newRow("short names") << 3 << QSize(800, 600) << "f";
    QTest::newRow("twenty states") << 20 << QSize(800, 600) << "medoid ";
    // The hardest row: checkKey wants the whole key inside the image with number and name written
    // for each entry, and here twenty of them share 300 pixels of height.
    QTest::newRow("twenty states, small") << 20 << QSize(420, 300) << "medoid ";
}

void TestSeriesPainters::keyOfStates()
{
    QFETCH(int, states);
    QFETCH(QSize, size);
    QFETCH(QString, stem);
    // The layout functions have to be given the metrics that the painter itself has, otherwise the
    // rectangles checked would differ from those drawn.
    const QFontMetrics metrics = imageMetrics();
    const StateKey key = keyOf(states, stem);

    MatrixPicture matrix = fiveFramePicture();
    matrix.marks.stateKey = key;
    const MatrixGeometry geometry(size, 5);
    const QImage matrixImage = drawn(size, [&](QPainter &p) { drawMatrix(p, geometry, matrix); });
    checkKey(matrixImage, key, matrixStateKeyLayout(metrics, geometry, matrix));

    TimelinePicture timeline;
    timeline.distances = { 0.0f, 0.5f, 0.9f, 0.7f, 0.8f };
    timeline.names = { "a", "b", "c", "d", "e" };
    timeline.marks.stateKey = key;
    const TimelineGeometry line = timelineGeometry(size, timeline, ChartView());
    const QImage timelineImage = drawn(size, [&](QPainter &p) { drawTimeline(p, line, timeline); });
    checkKey(timelineImage, key, timelineStateKeyLayout(metrics, line, timeline));

    // Without states, no key: the same pictures as before.
    matrix.marks.stateKey = StateKey();
    const StateKeyLayout none = matrixStateKeyLayout(metrics, geometry, matrix);
    QVERIFY(none.box().isEmpty());
}

// Painting text needs a QGuiApplication, which QTEST_MAIN creates before the tests run and
// QTEST_APPLESS_MAIN would not.
QTEST_MAIN(TestSeriesPainters)
#include "tst_series_painters.moc"
