/*
 * Checks the arithmetic that turns frame distances into pixel positions, and the encoding of frame
 * indexes as pick colours, without any widget. A ChartGeometry is built from width, height, node
 * size, largest distance and frame count; its middle, radius, scale and angle step then feed
 * nodePoint and framePoints. chartOffset, the step from floating point to whole pixels, is tested
 * apart with values that overflow or are not numbers. Functions ending in _data supply the rows
 * that the function of the same name fetches, and no test depends on another.
 */
#include "ui/chart_geometry.h"

#include <QtTest>

#include <cfloat>
#include <cmath>
#include <limits>

class TestChartGeometry : public QObject
{
    Q_OBJECT

private slots:
    void middleAndRadius_data();
    void middleAndRadius();
    void scaleIsRadiusOverLargestDistance();
    void angleStep_data();
    void angleStep();
    void fiveFramesCentreThird();
    void farthestFrameLandsAtRadius();
    void offsetTruncatesTowardZero_data();
    void offsetTruncatesTowardZero();
    void nonFiniteOffsetIsZero_data();
    void nonFiniteOffsetIsZero();
    void identicalFramesAllSitInTheMiddle();
    void pickColours_data();
    void pickColours();
    void pickPixelRoundTrip();
};

void TestChartGeometry::middleAndRadius_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QPoint>("middle");
    QTest::addColumn<int>("radius");

    // R = (m - m / 2) - nodeSize / 2 with m the shorter side, nodeSize 40.
    QTest::newRow("800 x 500 widget") << 800 << 500 << QPoint(400, 250) << 250 - 20;
    // With an odd side the halves differ: m = 601 gives m / 2 = 300, so 601 - 300 = 301 remains,
    // and R = 281. The middle uses the smaller half, 300.
    QTest::newRow("801 x 601 widget") << 801 << 601 << QPoint(400, 300) << 301 - 20;
    QTest::newRow("tall 500 x 800 widget") << 500 << 800 << QPoint(250, 400) << 250 - 20;
    QTest::newRow("square 99 x 99 widget") << 99 << 99 << QPoint(49, 49) << 50 - 20;
    // The radius is not clamped: a widget without area yields minus half the node size.
    QTest::newRow("empty widget") << 0 << 0 << QPoint(0, 0) << -20;
}

void TestChartGeometry::middleAndRadius()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QPoint, middle);
    QFETCH(int, radius);

    const ChartGeometry geometry(width, height, 40, 1.0f, 3);
    QCOMPARE(geometry.middle(), middle);
    QCOMPARE(geometry.radius(), radius);
}

void TestChartGeometry::scaleIsRadiusOverLargestDistance()
{
    const ChartGeometry geometry(800, 500, 40, 4.0f, 5);
    QCOMPARE(geometry.scale(), 57.5f);
    // Every distance 0: the largest stays FLT_MIN and the scale overflows.
    const ChartGeometry allZero(800, 500, 40, FLT_MIN, 3);
    // 230 / FLT_MIN is about 2e40, beyond the float range, so the division gives infinity.
    QVERIFY(std::isinf(allZero.scale()));
}

void TestChartGeometry::angleStep_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<double>("degrees");

    // The centre frame takes no angle, so the full turn is shared by frames - 1 nodes. Two is the
    // smallest count with a nonzero divisor.
    QTest::newRow("two frames: one full turn") << 2 << 360.0;
    QTest::newRow("five frames: quarter turns") << 5 << 90.0;
    QTest::newRow("thirteen frames") << 13 << 30.0;
}

void TestChartGeometry::angleStep()
{
    QFETCH(int, frames);
    QFETCH(double, degrees);

    const ChartGeometry geometry(800, 500, 40, 1.0f, frames);
    QCOMPARE(geometry.angleStep(), fullTurn() / float(frames - 1));
    QVERIFY(std::fabs(double(geometry.angleStep()) - degrees * M_PI / 180.0) < 1e-6);
    // 2 pi rounded to single precision.
    QCOMPARE(fullTurn(), 6.28318548f);
}

void TestChartGeometry::fiveFramesCentreThird()
{
    // Distances 2, 4, 0 (centre), 1, 3 on an 800 x 500 widget: scale 230 / 4.
    // The four others lie right, below, left and above the middle, in list
    // order, at trunc(distance * 57.5) pixels.
    const ChartGeometry geometry(800, 500, 40, 4.0f, 5);
    // Index 2 is the centre and uses up no angle: frames 0, 1, 3 and 4 take steps 0 to 3. Frame 3
    // gets 1 * 57.5 = 57.5, cut to 57, and frame 4 gets 172.5, cut to 172.
    const std::vector<QPoint> points = geometry.framePoints({ 2.0f, 4.0f, 0.0f, 1.0f, 3.0f }, 2);
    QCOMPARE(points.size(), size_t(5));
    QCOMPARE(points[0], QPoint(400 + 115, 250));
    QCOMPARE(points[1], QPoint(400, 250 + 230));
    QCOMPARE(points[2], QPoint(400, 250));
    QCOMPARE(points[3], QPoint(400 - 57, 250));
    QCOMPARE(points[4], QPoint(400, 250 - 172));
}

void TestChartGeometry::farthestFrameLandsAtRadius()
{
    const ChartGeometry geometry(801, 601, 40, 3.3f, 2);
    // Step 0 has angle 0, so the sine is 0 and y stays at the middle.
    const QPoint point = geometry.nodePoint(0, 3.3f);
    // The product is truncated, so the farthest frame sits at R or R - 1.
    QVERIFY2(point.x() == 400 + 281 || point.x() == 400 + 280, qPrintable(QString::number(point.x())));
    QCOMPARE(point.y(), 300);
}

void TestChartGeometry::offsetTruncatesTowardZero_data()
{
    QTest::addColumn<float>("trig");
    QTest::addColumn<float>("distance");
    QTest::addColumn<float>("scale");
    QTest::addColumn<int>("offset");

    QTest::newRow("positive fraction") << 1.0f << 2.9f << 1.0f << 2;
    QTest::newRow("negative fraction") << -1.0f << 2.9f << 1.0f << -2;
    // The cosine of a quarter turn in float is not quite 0. The product is about -0.00001, which
    // truncation makes 0, whereas rounding down would shift the node by a pixel.
    QTest::newRow("tiny negative cosine") << -4.371139e-8f << 4.0f << 57.5f << 0;
    QTest::newRow("zero distance") << 1.0f << 0.0f << 57.5f << 0;
    QTest::newRow("exact radius") << 1.0f << 4.0f << 57.5f << 230;
}

void TestChartGeometry::offsetTruncatesTowardZero()
{
    QFETCH(float, trig);
    QFETCH(float, distance);
    QFETCH(float, scale);
    QFETCH(int, offset);

    QCOMPARE(chartOffset(trig, distance, scale), offset);
}

void TestChartGeometry::nonFiniteOffsetIsZero_data()
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::addColumn<float>("distance");
    QTest::addColumn<float>("scale");

    // Zero times infinity is NaN, and converting NaN or infinity to int is undefined in C++, so
    // the offset has to be settled before the conversion.
    QTest::newRow("all distances zero: 0 times an infinite scale") << 0.0f << inf;
    QTest::newRow("NaN distance") << nan << 57.5f;
    QTest::newRow("infinite distance: scale 0") << inf << 0.0f;
    QTest::newRow("tiny distance, infinite scale") << FLT_MIN << inf;
}

void TestChartGeometry::nonFiniteOffsetIsZero()
{
    QFETCH(float, distance);
    QFETCH(float, scale);

    QCOMPARE(chartOffset(1.0f, distance, scale), 0);
    // The opposite sign covers negative infinity as well, as in the FLT_MIN row.
    QCOMPARE(chartOffset(-1.0f, distance, scale), 0);
}

void TestChartGeometry::identicalFramesAllSitInTheMiddle()
{
    const ChartGeometry geometry(800, 500, 40, FLT_MIN, 3);
    const std::vector<QPoint> points = geometry.framePoints({ 0.0f, 0.0f, 0.0f }, 0);
    for (const QPoint &point : points)
        QCOMPARE(point, QPoint(400, 250));
}

void TestChartGeometry::pickColours_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<unsigned int>("color");

    QTest::newRow("first frame") << 0 << 1u;
    QTest::newRow("fifth frame") << 4 << 5u;
    // Index 255 maps to 256, which is 0x000100: blue is 0 and green is 1. Reading back the blue
    // byte alone would report background.
    QTest::newRow("frame 256 needs the green byte") << 255 << 256u;
}

void TestChartGeometry::pickColours()
{
    QFETCH(int, index);
    QFETCH(unsigned int, color);

    QCOMPARE(pickColorForIndex(index), color);
    QCOMPARE(indexForPickColor(color), index);
}

void TestChartGeometry::pickPixelRoundTrip()
{
    // Colours start at index + 1 so that 0 can stand for the background, which maps back to no
    // index.
    QCOMPARE(indexForPickColor(0u), -1);
    QCOMPARE(pickPixel(1u), QRgb(0xff000001u));
    QCOMPARE(qAlpha(pickPixel(256u)), 255);
    QCOMPARE(qGreen(pickPixel(256u)), 1);
    // Green counts 256 and blue 1: 1 * 256 + 2 = 258.
    QCOMPARE(pickColorOfPixel(qRgba(0, 1, 2, 255)), 258u);
    // Alpha plays no part in the colour read back.
    QCOMPARE(pickColorOfPixel(qRgba(0, 0, 7, 0)), 7u);

    // Format_ARGB32 stores each 8-bit channel unchanged, which the round trip through a real image
    // needs.
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(pickPixel(0xabcdefu));
    QCOMPARE(pickColorOfPixel(image.pixel(2, 2)), 0xabcdefu);
}

// No application object is needed, since QImage and QPoint work without one.
QTEST_APPLESS_MAIN(TestChartGeometry)
#include "tst_chart_geometry.moc"
