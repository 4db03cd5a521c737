/*
 * Checks where a chart puts its frames, labels and rings, in whole pixels. One frame sits in the
 * middle and the others go round it at equal angles, at a distance scaled so that the largest one
 * reaches the radius; frames without a finite distance go to a tray at the right edge. A ChartView
 * adds zoom and pan on top, leaving the radius and the tray alone. Most cases use an 800 x 500
 * widget with nodes of 40, so the middle is (400, 250) and the radius 230. Picking colours, which
 * map a frame's index to a pixel and back, are tested here too.
 */
#include "view/chart_geometry.h"

#include <QtTest>

#include <algorithm>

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

    void nonFiniteDistancesGoToTheTray_data();
    void nonFiniteDistancesGoToTheTray();
    void trayWrapsIntoColumns();
    void defaultViewIsTheUnzoomedChart();
    void zoomKeepsThePointUnderThePointer_data();
    void zoomKeepsThePointUnderThePointer();
    void zoomingOutAllTheWayRestoresTheDefaultView();
    void zoomSpreadsNodesApart();
    void panShiftsEverythingButTheTray();
    void labelKeptInsideTheWidget_data();
    void labelKeptInsideTheWidget();
    void placedLabelsNeverOverlap_data();
    void placedLabelsNeverOverlap();
    void roundRings_data();
    void roundRings();
    void ringsFollowTheZoom();
};

void TestChartGeometry::middleAndRadius_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QPoint>("middle");
    QTest::addColumn<int>("radius");

    // R = (m - m / 2) - nodeSize / 2 with m the shorter side, nodeSize 40.
    QTest::newRow("800 x 500 widget") << 800 << 500 << QPoint(400, 250) << 250 - 20;
    // The shorter side is 601: 601 / 2 = 300 in integers, 601 - 300 = 301, less half a node is
    // 281.
    QTest::newRow("801 x 601 widget") << 801 << 601 << QPoint(400, 300) << 301 - 20;
    QTest::newRow("tall 500 x 800 widget") << 500 << 800 << QPoint(250, 400) << 250 - 20;
    QTest::newRow("square 99 x 99 widget") << 99 << 99 << QPoint(49, 49) << 50 - 20;
    // With no room at all the radius goes negative, to -20, and is not raised to 0.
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
    // 230 / 4 = 57.5, which a float holds exactly.
    QCOMPARE(geometry.scale(), 57.5f);
    // Every distance 0: the largest stays FLT_MIN and the scale overflows.
    const ChartGeometry allZero(800, 500, 40, FLT_MIN, 3);
    QVERIFY(std::isinf(allZero.scale()));
}

void TestChartGeometry::angleStep_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<double>("degrees");

    // The centre frame takes no angle, so a full turn is shared by one frame fewer than the total.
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
    // A second check in degrees, worked out in double precision; the tolerance covers fullTurn()
    // being a single-precision value.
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
    // The second argument is the index of the centre frame. It is left out of the angle count, so
    // frames 0, 1, 3 and 4 get 0, 90, 180 and 270 degrees.
    const std::vector<QPoint> points = geometry.framePoints({ 2.0f, 4.0f, 0.0f, 1.0f, 3.0f }, 2);
    QCOMPARE(points.size(), size_t(5));
    QCOMPARE(points[0], QPoint(400 + 115, 250));
    // Pixel rows grow downward, so 90 degrees points below the middle.
    QCOMPARE(points[1], QPoint(400, 250 + 230));
    QCOMPARE(points[2], QPoint(400, 250));
    // 1 x 57.5 = 57.5 is cut to 57; likewise 3 x 57.5 = 172.5 gives 172 for the last frame.
    QCOMPARE(points[3], QPoint(400 - 57, 250));
    QCOMPARE(points[4], QPoint(400, 250 - 172));
}

void TestChartGeometry::farthestFrameLandsAtRadius()
{
    const ChartGeometry geometry(801, 601, 40, 3.3f, 2);
    const QPoint point = geometry.nodePoint(0, 3.3f);
    // The product is truncated, so the farthest frame sits at R or R - 1.
    QVERIFY2(point.x() == 400 + 281 || point.x() == 400 + 280,
             qPrintable(QString::number(point.x())));
    QCOMPARE(point.y(), 300);
}

void TestChartGeometry::offsetTruncatesTowardZero_data()
{
    QTest::addColumn<float>("trig");
    QTest::addColumn<float>("distance");
    QTest::addColumn<float>("scale");
    QTest::addColumn<int>("offset");

    QTest::newRow("positive fraction") << 1.0f << 2.9f << 1.0f << 2;
    // Cutting toward zero treats both directions alike: -2.9 becomes -2, where rounding down would
    // give -3.
    QTest::newRow("negative fraction") << -1.0f << 2.9f << 1.0f << -2;
    // This is what a single-precision cosine of 90 degrees gives instead of 0. Times 230 it is
    // about -0.00001, and rounding down would shift the node one pixel to the left.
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

    QTest::newRow("all distances zero: 0 times an infinite scale") << 0.0f << inf;
    QTest::newRow("NaN distance") << nan << 57.5f;
    QTest::newRow("infinite distance: scale 0") << inf << 0.0f;
    // FLT_MIN x infinity is infinity and not NaN, so looking for NaN alone would not be enough.
    QTest::newRow("tiny distance, infinite scale") << FLT_MIN << inf;
}

void TestChartGeometry::nonFiniteOffsetIsZero()
{
    QFETCH(float, distance);
    QFETCH(float, scale);

    // Converting NaN or infinity to int is undefined in C++, so the product has to be tested
    // before the conversion. Both signs are tried because the infinite product takes the sign of
    // the first factor.
    QCOMPARE(chartOffset(1.0f, distance, scale), 0);
    QCOMPARE(chartOffset(-1.0f, distance, scale), 0);
}

void TestChartGeometry::identicalFramesAllSitInTheMiddle()
{
    // FLT_MIN as the largest distance makes the scale infinite, so each offset is 0 x infinity and
    // has to fall back to 0.
    const ChartGeometry geometry(800, 500, 40, FLT_MIN, 3);
    const std::vector<QPoint> points = geometry.framePoints({ 0.0f, 0.0f, 0.0f }, 0);
    for (const QPoint &point : points)
        QCOMPARE(point, QPoint(400, 250));
}

void TestChartGeometry::pickColours_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<unsigned int>("color");

    // Colours are the index plus one, which keeps 0 free to mean "no frame".
    QTest::newRow("first frame") << 0 << 1u;
    QTest::newRow("fifth frame") << 4 << 5u;
    // Colour 256 is 0x100: the blue byte is 0 and the green byte is 1.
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
    QCOMPARE(indexForPickColor(0u), -1);
    // The colour fills the low three bytes, blue lowest, and the alpha byte is always 255 in the
    // pixel.
    QCOMPARE(pickPixel(1u), QRgb(0xff000001u));
    QCOMPARE(qAlpha(pickPixel(256u)), 255);
    QCOMPARE(qGreen(pickPixel(256u)), 1);
    // Green 1 counts 256 and blue 2 counts 2, together 258.
    QCOMPARE(pickColorOfPixel(qRgba(0, 1, 2, 255)), 258u);
    // Alpha plays no part in the colour read back.
    QCOMPARE(pickColorOfPixel(qRgba(0, 0, 7, 0)), 7u);

    QImage image(4, 4, QImage::Format_ARGB32);
    // Three different bytes, so swapped or dropped channels would show after the trip through an
    // image.
    image.fill(pickPixel(0xabcdefu));
    QCOMPARE(pickColorOfPixel(image.pixel(2, 2)), 0xabcdefu);
}

void TestChartGeometry::nonFiniteDistancesGoToTheTray_data()
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::addColumn<float>("distance");

    QTest::newRow("NaN") << nan;
    QTest::newRow("infinite") << inf;
    QTest::newRow("minus infinite") << -inf;
}

void TestChartGeometry::nonFiniteDistancesGoToTheTray()
{
    QFETCH(float, distance);

    // Five frames, the centre first; frames 1 and 3 have no finite distance.
    const ChartGeometry geometry(800, 500, 40, 4.0f, 5);
    const std::vector<QPoint> points =
        geometry.framePoints({ 0.0f, distance, 4.0f, distance, 2.0f }, 0);
    QCOMPARE(points[0], QPoint(400, 250));
    // The tray: a column whose nodes touch the right edge, top down.
    QCOMPARE(points[1], QPoint(800 - 21, 20));
    // Tray places are given out in the order the frames turn up, not by frame number: frame 1 gets
    // place 0 and frame 3 place 1, one node height of 40 lower.
    QCOMPARE(points[3], QPoint(800 - 21, 60));
    QCOMPARE(points[1], geometry.trayPoint(0));
    QCOMPARE(points[3], geometry.trayPoint(1));
    // The finite ones keep the angle of their number: 90 and 270 degrees.
    QCOMPARE(points[2], geometry.nodePoint(1, 4.0f));
    // Frame 2 is the second one round the circle even though frame 1 went to the tray, so it stays
    // at 90 degrees. Frames keep their direction when a neighbour loses its distance.
    QCOMPARE(points[2], QPoint(400, 250 + 230));
    QCOMPARE(points[4], geometry.nodePoint(3, 2.0f));
    // The cosine of 270 degrees is not exactly 0 in single precision, so one pixel of play is
    // allowed sideways.
    QVERIFY(std::abs(points[4].x() - 400) <= 1);
    QCOMPARE(points[4].y(), 250 - 115);
    // The centre frame sits in the middle whatever its own distance.
    QCOMPARE(geometry.framePoints({ distance, 1.0f }, 0)[0], QPoint(400, 250));
}

void TestChartGeometry::trayWrapsIntoColumns()
{
    // 130 pixels hold three rows of 40; the fourth frame starts a column to the left.
    const ChartGeometry geometry(300, 130, 40, 1.0f, 6);
    QCOMPARE(geometry.trayPoint(2), QPoint(300 - 21, 100));
    // Place 3 is row 0 of the second column: x moves left by 40 and y is back at 20.
    QCOMPARE(geometry.trayPoint(3), QPoint(300 - 21 - 40, 20));
    // A widget lower than a node still has one row.
    const ChartGeometry low(300, 30, 40, 1.0f, 3);
    // 30 / 40 is 0 rows in integers. At least one must be assumed, or dividing the place by the
    // row count would divide by zero; place 1 then already opens the second column.
    QCOMPARE(low.trayPoint(1), QPoint(300 - 21 - 40, 20));
}

void TestChartGeometry::defaultViewIsTheUnzoomedChart()
{
    const ChartView view;
    QVERIFY(view.isDefault());
    QCOMPARE(view.zoom(), 1.0);
    const std::vector<float> distances { 2.0f, 4.0f, 0.0f, 1.0f, 3.0f, 3.3f, 0.7f };
    const ChartGeometry plain(801, 601, 40, 4.0f, 7);
    const ChartGeometry viewed(801, 601, 40, 4.0f, 7, view);
    // Compared point by point without tolerance: a default view may not move a node by even one
    // pixel.
    QCOMPARE(viewed.framePoints(distances, 2), plain.framePoints(distances, 2));
    QCOMPARE(viewed.scale(), plain.scale());
}

void TestChartGeometry::zoomKeepsThePointUnderThePointer_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<QPoint>("pointer");

    // (630, 250) is the middle plus the radius of 230 to the right; (400, 20) in the last row is
    // the same distance straight up.
    QTest::newRow("one step in at a node") << 1 << QPoint(630, 250);
    QTest::newRow("eight steps in at a node") << 8 << QPoint(630, 250);
    QTest::newRow("three steps in at the top") << 3 << QPoint(400, 20);
}

void TestChartGeometry::zoomKeepsThePointUnderThePointer()
{
    QFETCH(int, steps);
    QFETCH(QPoint, pointer);

    // A frame sits under the pointer before the zoom: frame k = 0 at angle 0
    // or k = 3 at 270 degrees, at the largest distance.
    const int k = pointer.y() == 250 ? 0 : 3;
    // The largest distance is 2, so a node at distance 2 lies on the radius, which is where the
    // pointers are.
    const ChartGeometry before(800, 500, 40, 2.0f, 5);
    const QPoint node = before.nodePoint(k, 2.0f);
    QVERIFY((node - pointer).manhattanLength() <= 2);

    ChartView view;
    // One level at a time, each view built from the one before, so the rounding of the shift adds
    // up over the steps.
    for (int i = 0; i < steps; ++i)
        view = zoomedView(view, 1, pointer, QPoint(400, 250), before.radius());
    QCOMPARE(view.zoomLevel, steps);
    const ChartGeometry after(800, 500, 40, 2.0f, 5, view);
    const QPoint moved = after.nodePoint(k, 2.0f);
    // Rounding the shift to whole pixels at each step moves it by a few pixels.
    QVERIFY2((moved - node).manhattanLength() <= 2 + steps,
             qPrintable(QStringLiteral("%1, %2").arg(moved.x()).arg(moved.y())));
    // The radius belongs to the widget and not to the view; the zoom must not leak into it, as it
    // is handed back to zoomedView and pannedView.
    QVERIFY(after.radius() == before.radius());
}

void TestChartGeometry::zoomingOutAllTheWayRestoresTheDefaultView()
{
    ChartView view;
    view = zoomedView(view, 5, QPoint(10, 490), QPoint(400, 250), 230);
    view = pannedView(view, QPoint(-30, 17), 230);
    QVERIFY(!view.isDefault());
    // Two levels out from 5 leaves 3, whatever the pointer's place.
    view = zoomedView(view, -2, QPoint(700, 20), QPoint(400, 250), 230);
    QCOMPARE(view.zoomLevel, 3);
    // Asking for 100 levels from level 3 stops at the default view, and the shift left by the
    // earlier zoom and pan has to be gone as well.
    view = zoomedView(view, -100, QPoint(700, 20), QPoint(400, 250), 230);
    QVERIFY(view.isDefault());
    // Zooming in is bounded too.
    view = zoomedView(view, 1000, QPoint(400, 250), QPoint(400, 250), 230);
    QCOMPARE(view.zoomLevel, ChartView::maxZoomLevel);
}

void TestChartGeometry::zoomSpreadsNodesApart()
{
    // Two frames 0.01 apart at the same angle share a pixel at the default
    // view and lie apart when zoomed in about the middle; nodes keep their size.
    ChartView view;
    view = zoomedView(view, 16, QPoint(400, 250), QPoint(400, 250), 230);
    // Level 16 gives 16 times, and level 8 gives four times in the ring test below, which fits a
    // zoom that doubles every four levels.
    QCOMPARE(view.zoom(), 16.0);
    // Zooming about the middle needs no shift, because that point is already where it should stay.
    QCOMPARE(view.pan, QPoint(0, 0));
    const ChartGeometry plain(800, 500, 40, 10.0f, 3);
    const ChartGeometry zoomed(800, 500, 40, 10.0f, 3, view);
    QCOMPARE(plain.nodePoint(0, 1.0f), QPoint(400 + 23, 250));
    // The scale is 230 / 10 = 23, and 1.01 x 23 = 23.23 is cut to the same 23.
    QCOMPARE(plain.nodePoint(0, 1.01f), QPoint(400 + 23, 250));
    QCOMPARE(zoomed.nodePoint(0, 1.0f), QPoint(400 + 368, 250));
    // Zoomed, the scale is 23 x 16 = 368, and 1.01 x 368 = 371.68 is cut to 371, three pixels
    // beyond the other frame.
    QCOMPARE(zoomed.nodePoint(0, 1.01f), QPoint(400 + 371, 250));
}

void TestChartGeometry::panShiftsEverythingButTheTray()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> distances { 0.0f, 1.0f, nan, 2.0f };
    const ChartGeometry plain(800, 500, 40, 2.0f, 4);
    const ChartView view = pannedView(ChartView(), QPoint(35, -12), plain.radius());
    QCOMPARE(view.pan, QPoint(35, -12));
    const ChartGeometry panned(800, 500, 40, 2.0f, 4, view);
    const std::vector<QPoint> before = plain.framePoints(distances, 0);
    const std::vector<QPoint> after = panned.framePoints(distances, 0);
    QCOMPARE(after[0], before[0] + QPoint(35, -12));
    QCOMPARE(after[1], before[1] + QPoint(35, -12));
    // Frame 2 has a NaN distance and sits in the tray, which is tied to the widget's edge and
    // ignores the shift.
    QCOMPARE(after[2], before[2]);
    QCOMPARE(after[3], before[3] + QPoint(35, -12));
    // The shift is bounded: the middle stays within a radius of the widget's middle.
    const ChartView far = pannedView(view, QPoint(100000, -100000), plain.radius());
    // Each axis is limited to the radius by itself, so the corner (230, -230) can be reached.
    QCOMPARE(far.pan, QPoint(230, -230));
}

void TestChartGeometry::labelKeptInsideTheWidget_data()
{
    QTest::addColumn<QPoint>("node");
    QTest::addColumn<QRect>("label");

    // 60 x 16 text in an 800 x 500 widget, nodes of 40.
    QTest::newRow("fits: above right of the node") << QPoint(400, 250) << QRect(420, 214, 60, 16);
    // On the right the text would end at 760 + 20 + 60 = 840, past 800, so it starts at 760 - 20 -
    // 60 = 680 instead.
    QTest::newRow("right edge: moved to the left of the node")
        << QPoint(760, 250) << QRect(680, 214, 60, 16);
    // Above the node the text would start at 20 - 20 - 16 = -16, so it goes below, at 20 + 20 =
    // 40.
    QTest::newRow("top edge: moved below the node") << QPoint(400, 20) << QRect(420, 40, 60, 16);
    QTest::newRow("top right corner: left and below") << QPoint(779, 20) << QRect(699, 40, 60, 16);
    // Neither side fits here, so the text is held 3 pixels from the edges for its border: x = 3
    // and y = 500 - 16 - 3 = 481.
    QTest::newRow("node beyond the bottom left: pushed inside")
        << QPoint(-300, 900) << QRect(3, 481, 60, 16);
}

void TestChartGeometry::labelKeptInsideTheWidget()
{
    QFETCH(QPoint, node);
    QFETCH(QRect, label);

    const ChartGeometry geometry(800, 500, 40, 1.0f, 3);
    const QRect placed = geometry.labelRect(node, QSize(60, 16));
    QCOMPARE(placed, label);
    // The white border, 5 wide, stays inside too.
    QVERIFY(QRect(0, 0, 800, 500).contains(placed.adjusted(-3, -3, 3, 3)));
}

void TestChartGeometry::placedLabelsNeverOverlap_data()
{
    QTest::addColumn<QList<QPoint>>("nodes");
    QTest::addColumn<QRect>("caption");
    // 60 x 16 texts in an 800 x 500 widget, nodes of 40; the caption as the
    // chart places a 120 x 16 one.
    const QRect caption(4, 4, 120, 16);
    QTest::newRow("one label, far from the caption") << QList<QPoint> { { 400, 250 } } << caption;
    QTest::newRow("two nodes side by side")
        << QList<QPoint> { { 400, 250 }, { 404, 252 } } << caption;
    QTest::newRow("node under the caption")
        << QList<QPoint> { { 30, 40 }, { 400, 250 } } << caption;
    // The parentheses matter: they build ten copies of one point, where braces would list
    // elements.
    QTest::newRow("ten frames on one spot") << QList<QPoint>(10, QPoint(300, 300)) << caption;
    QTest::newRow("a crowd too large to name every frame")
        << QList<QPoint>(40, QPoint(300, 300)) << caption;
    QTest::newRow("panned out of view")
        << QList<QPoint> { { -30, 250 }, { 400, 900 }, { 400, 250 } } << caption;
    QTest::newRow("along the right edge, no caption")
        << QList<QPoint> { { 790, 100 }, { 790, 110 }, { 790, 120 } } << QRect();
}

// Replays the placement in list order. `taken` holds the caption and the labels accepted so far,
// and each new label is judged only against those, so earlier frames have first choice.
void TestChartGeometry::placedLabelsNeverOverlap()
{
    QFETCH(QList<QPoint>, nodes);
    QFETCH(QRect, caption);

    const ChartGeometry geometry(800, 500, 40, 1.0f, 3);
    const QSize text(60, 16);
    const std::vector<QPoint> at(nodes.begin(), nodes.end());
    const std::vector<QRect> placed =
        geometry.placedLabels(at, std::vector<QSize>(at.size(), text), caption);
    // The result runs parallel to the input: a frame without a label still has its entry, an empty
    // rectangle.
    QCOMPARE(placed.size(), at.size());

    // Boxes are compared with their 3-pixel border included, so that one label's white edge can't
    // cover another's text.
    const auto drawn = [](const QRect &box) { return box.adjusted(-3, -3, 3, 3); };
    const QRect widget(0, 0, 800, 500);
    std::vector<QRect> taken;
    // An empty caption must not be widened: QRect() grown by 3 on each side would be a real 6 x 6
    // box in the corner that blocks labels.
    if (!caption.isEmpty())
        taken.push_back(drawn(caption));
    for (size_t i = 0; i < at.size(); ++i) {
        if (!widget.contains(at[i])) {
            QVERIFY2(placed[i].isEmpty(), "a frame out of view has no label");
            continue;
        }
        const QRect box = placed[i];
        if (box.isEmpty()) {
            // Left out only when its own place and every neighbour are taken.
            const QRect own = geometry.labelRect(at[i], text);
            QVERIFY(std::any_of(taken.begin(), taken.end(),
                                [&](const QRect &t) { return t.intersects(drawn(own)); }));
            continue;
        }
        QCOMPARE(box.size(), text);
        QVERIFY(widget.contains(drawn(box)));
        for (const QRect &other : taken)
            QVERIFY2(!other.intersects(drawn(box)), qPrintable(QStringLiteral("label %1").arg(i)));
        // The label stays beside its node: within a few lines of it.
        QVERIFY(qAbs(box.center().y() - at[i].y()) <= 20 + 5 * (16 + 7));
        // Sideways the limit is half a node plus one text width, 80; the usual place is well
        // within it, its centre 49 to the right of the node.
        QVERIFY(qAbs(box.center().x() - at[i].x()) <= 20 + 60);
        // Where its usual place is free, it takes it.
        const QRect own = geometry.labelRect(at[i], text);
        const bool ownFree = std::none_of(taken.begin(), taken.end(),
                                          [&](const QRect &t) { return t.intersects(drawn(own)); });
        if (ownFree)
            QCOMPARE(box, own);
        // Added only after the checks above; a label already in the list would collide with itself
        // and make its usual place look occupied.
        taken.push_back(drawn(box));
    }
    // The first frame in view always gets its name.
    const auto first =
        std::find_if(at.begin(), at.end(), [&](const QPoint &p) { return widget.contains(p); });
    // With no frame in view the search returns end(), which must not be used as an index.
    if (first != at.end())
        QVERIFY(!placed[size_t(first - at.begin())].isEmpty());
}

void TestChartGeometry::roundRings_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QList<double>>("rings");
    // The distance 0 gets no ring, as it is the middle itself.
    QTest::newRow("0 to 60: every 20") << 0.0 << 60.0 << QList<double> { 20, 40, 60 };
    // Quarters are among the ring steps, unlike the 1, 2 and 5 that the axis ticks use.
    QTest::newRow("0 to 1: quarters") << 0.0 << 1.0 << QList<double> { 0.25, 0.5, 0.75, 1 };
    QTest::newRow("0 to 7.3: every 2") << 0.0 << 7.3 << QList<double> { 2, 4, 6 };
    // Rings are multiples of the step and are not counted from the low end: with a step of 0.2 the
    // first one above 12.5 is 12.6.
    QTest::newRow("zoomed far out from the centre: 12.5 to 13.1")
        << 12.5 << 13.1 << QList<double> { 12.6, 12.8, 13.0 };
    QTest::newRow("0 to 45000: every 10000")
        << 0.0 << 45000.0 << QList<double> { 10000, 20000, 30000, 40000 };
    QTest::newRow("nothing to show") << 5.0 << 5.0 << QList<double>();
    // Without a finite upper end there is no step to choose, so the list stays empty.
    QTest::newRow("infinite reach") << 0.0 << qInf() << QList<double>();
    QTest::newRow("no reach") << 0.0 << qQNaN() << QList<double>();
}

void TestChartGeometry::roundRings()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QList<double>, rings);
    const std::vector<double> values = roundRingValues(low, high);
    QCOMPARE(QList<double>(values.begin(), values.end()), rings);
}

void TestChartGeometry::ringsFollowTheZoom()
{
    // Frames up to 60 apart in an 800 x 500 widget.
    const ChartGeometry plain(800, 500, 40, 60.0f, 5);
    const std::vector<double> rings = plain.ringDistances();
    QVERIFY(rings.size() >= 3 && rings.size() <= 5);
    // With the whole chart in view, no ring lies beyond the largest distance.
    QVERIFY(rings.back() <= 60.0);

    ChartView view;
    view.zoomLevel = 8; // four times closer
    const ChartGeometry zoomed(800, 500, 40, 60.0f, 5, view);
    const std::vector<double> closer = zoomed.ringDistances();
    QVERIFY(closer.size() >= 3 && closer.size() <= 5);
    // Four times closer, less distance fits into the widget, so the rings have to move inward to
    // stay visible.
    QVERIFY(closer.back() < rings.back());
    // Every ring reaches into the widget.
    const QPoint middle = zoomed.middle();
    // The farthest corner of the widget from the middle; here hypot(400, 250) is about 472 pixels,
    // and a larger ring would be wholly out of sight.
    const double corner =
        std::hypot(qMax(middle.x(), 800 - middle.x()), qMax(middle.y(), 500 - middle.y()));
    for (double d : closer)
        QVERIFY(d * zoomed.drawnScale() <= corner);

    // Panned so that the centre is far off to the left: the rings start
    // where the widget does.
    view.pan = QPoint(-3000, 0);
    // The shift was written straight into the field, so the limit that pannedView sets does not
    // apply.
    const ChartGeometry away(800, 500, 40, 60.0f, 5, view);
    // The middle is at x = 400 - 3000 = -2600, so the widget's left edge is 2600 pixels away. At
    // four times 230 / 60, about 15.3 pixels per unit, that is a distance of roughly 170, and
    // smaller rings would not reach the widget.
    const double gap = (3000 - 400) / double(away.drawnScale());
    for (double d : away.ringDistances())
        QVERIFY(d > gap);
}

QTEST_APPLESS_MAIN(TestChartGeometry)
#include "tst_chart_geometry.moc"
