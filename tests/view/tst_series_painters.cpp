#include "view/matrix_geometry.h"
#include "view/matrix_painter.h"
#include "view/sequential_colours.h"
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

MatrixPicture fiveFramePicture()
{
    MatrixPicture picture;
    picture.values = fiveFrames.data();
    picture.frameCount = 5;
    picture.findRange();
    picture.marks.centre = 1;
    picture.marks.marked = { 0, 0, 0, 1, 0 };
    picture.marks.frameColours = { QColor(), QColor(), QColor(), QColor(), QColor(0, 0, 255) };
    return picture;
}

QImage drawn(QSize size, const std::function<void(QPainter &)> &draw)
{
    QImage image(size, QImage::Format_RGB32);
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
    return qGreen(pixel) > 150 && qRed(pixel) < qGreen(pixel) - 60
           && qBlue(pixel) < qGreen(pixel) - 60;
}

QPoint rounded(QPointF point)
{
    return QPoint(int(std::floor(point.x())), int(std::floor(point.y())));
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
    QVERIFY(near(image.pixel(x, bar.top()), sequentialColour(1.0), 6));
    QVERIFY(near(image.pixel(x, bar.bottom()), sequentialColour(0.0), 6));
    QVERIFY(near(image.pixel(x, bar.center().y()), sequentialColour(0.5), 6));

    // The ends are labelled with the smallest and largest finite distance,
    // and nice values between them: 0, 6, then 1 to 5 (a step of 1).
    const std::vector<BarLabel> labels = colourBarLabels(geometry, 0.0f, 6.0f, 12);
    QVERIFY(labels.size() >= 3);
    QCOMPARE(labels[0].text, QStringLiteral("0"));
    QCOMPARE(labels[1].text, QStringLiteral("6"));
    QCOMPARE(labels[0].y, bar.top() + bar.height() - 0.5);
    QCOMPARE(labels[1].y, bar.top() + 0.5);
    for (size_t i = 2; i < labels.size(); ++i) {
        QVERIFY(labels[i].value > 0.0 && labels[i].value < 6.0);
        QVERIFY(labels[i].y < labels[0].y && labels[i].y > labels[1].y);
    }
    // The labels are written: light pixels right of the bar near each end.
    const auto written = [&](int y) {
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
    bool blue = false;
    for (int dx = -4; dx <= 4; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            blue = blue || near(image.pixel(mean + QPoint(dx, dy)), meanLineColour().rgb(), 40);
    QVERIFY(blue);
}

QTEST_MAIN(TestSeriesPainters)
#include "tst_series_painters.moc"
