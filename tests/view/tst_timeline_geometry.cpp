/*
 * Checks the arithmetic that places a timeline on a widget, without drawing anything. A
 * TimelineGeometry is built from the widget's size, the frame count, the lowest and highest value
 * and optionally a ChartView; it turns frames and values into pixels, and pixels back into frames.
 * Zooming and panning are free functions that take a ChartView and return a new one, which must go
 * into a new geometry to take effect. Frame indices count from 0, while the ticks on the axis
 * count from 1.
 */
#include "view/timeline_geometry.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

using Runs = std::vector<std::pair<int, int>>;

// A name's box as drawn: its white border is 5 pixels wide.
QRect drawnBox(const QRect &box)
{
    // A name of 150 by 17 pixels is checked as 156 by 23. Two names whose grown boxes do not meet
    // are therefore at least 6 pixels apart, across or down.
    return box.adjusted(-3, -3, 3, 3);
}

} // namespace

class TestTimelineGeometry : public QObject
{
    Q_OBJECT

private slots:
    void runsBreakAtNonFiniteValues_data();
    void runsBreakAtNonFiniteValues();
    void framesSpanThePlotInLoadOrder();
    void singleFrameSitsInTheMiddle();
    void axisCoversZeroAndTheValues_data();
    void axisCoversZeroAndTheValues();
    void nearestFrame_data();
    void nearestFrame();
    void frameTicksAreWholeNiceNumbers_data();
    void frameTicksAreWholeNiceNumbers();
    void zoomKeepsTheFrameUnderThePointer();
    void panStopsAtTheEnds();
    void labelsKeepClearOfEachOtherAndTheCaption_data();
    void labelsKeepClearOfEachOtherAndTheCaption();
};

void TestTimelineGeometry::runsBreakAtNonFiniteValues_data()
{
    QTest::addColumn<std::vector<float>>("values");
    QTest::addColumn<Runs>("runs");

    QTest::newRow("no values") << std::vector<float> {} << Runs {};
    // A run is a pair of first and last index, both included: three finite values give { 0, 2 }.
    QTest::newRow("all finite") << std::vector<float> { 1, 2, 3 } << Runs { { 0, 2 } };
    // A lone value still makes a run, with the same index twice. Dropping it would lose frame 4
    // from the result.
    QTest::newRow("NaN in the middle, lone value at the end")
        << std::vector<float> { notANumber, 1, 2, notANumber, 3 } << Runs { { 1, 2 }, { 4, 4 } };
    // Infinities break a run just as NaN does, whatever their sign.
    QTest::newRow("infinities only") << std::vector<float> { infinity, -infinity } << Runs {};
    QTest::newRow("gap of two") << std::vector<float> { 0, infinity, notANumber, 5, 6 }
                                << Runs { { 0, 0 }, { 3, 4 } };
}

void TestTimelineGeometry::runsBreakAtNonFiniteValues()
{
    QFETCH(std::vector<float>, values);
    QFETCH(Runs, runs);
    QCOMPARE(finiteRuns(values), runs);
}

void TestTimelineGeometry::framesSpanThePlotInLoadOrder()
{
    const TimelineGeometry geometry(QSize(400, 300), 5, 0.0, 1.0);
    const QRect plot = geometry.plotRect();
    QVERIFY(QRect(0, 0, 400, 300).contains(plot));
    // The first and last frames sit one inset inside the plot's sides, the
    // others evenly between them.
    QCOMPARE(geometry.x(0), double(plot.left() + TimelineGeometry::inset));
    // Uses left() + width() because QRect::right() is one pixel less, for historical reasons; the
    // same goes for bottom() below.
    QCOMPARE(geometry.x(4), double(plot.left() + plot.width() - TimelineGeometry::inset));
    for (int i = 1; i < 4; ++i)
        QCOMPARE(geometry.x(i + 1) - geometry.x(i), geometry.x(i) - geometry.x(i - 1));
    // The axis's ends are the plot's bottom and top.
    QCOMPARE(geometry.y(geometry.yAxis().low), double(plot.top() + plot.height()));
    QCOMPARE(geometry.y(geometry.yAxis().high), double(plot.top()));
    // Pixel rows count downwards, so the smaller value has the larger y.
    QVERIFY(geometry.y(0.25) > geometry.y(0.75));
}

void TestTimelineGeometry::singleFrameSitsInTheMiddle()
{
    // One frame leaves no gap to divide the width by, and equal values give the axis no span, so
    // this covers both special cases.
    const TimelineGeometry geometry(QSize(400, 300), 1, 0.0, 0.0);
    const QRect plot = geometry.plotRect();
    QCOMPARE(geometry.x(0), plot.left() + plot.width() / 2.0);
    // A point near the plot's corner, far from the only frame, still finds it.
    QCOMPARE(geometry.nearestFrame(plot.topLeft() + QPoint(3, 3)), 0);
    // The tick reads 1 although the frame's index is 0.
    QCOMPARE(geometry.frameTicks(), std::vector<int> { 1 });
}

void TestTimelineGeometry::axisCoversZeroAndTheValues_data()
{
    QTest::addColumn<double>("lowest");
    QTest::addColumn<double>("highest");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");

    QTest::newRow("0.2 to 0.93 starts at 0") << 0.2 << 0.93 << 0.0 << 1.0;
    // Both ends move outwards to a multiple of 0.2: -0.3 goes to -0.4 and 0.45 to 0.6.
    QTest::newRow("negative values") << -0.3 << 0.45 << -0.4 << 0.6;
    // An axis from 0 to 0 would have no height to scale by, so it becomes 0 to 1; the same range
    // serves when no value is finite.
    QTest::newRow("all zero") << 0.0 << 0.0 << 0.0 << 1.0;
    QTest::newRow("no finite value") << std::nan("") << std::nan("") << 0.0 << 1.0;
    QTest::newRow("large distances") << 120.0 << 4870.0 << 0.0 << 5000.0;
}

void TestTimelineGeometry::axisCoversZeroAndTheValues()
{
    QFETCH(double, lowest);
    QFETCH(double, highest);
    QFETCH(double, low);
    QFETCH(double, high);

    const TimelineGeometry geometry(QSize(400, 300), 3, lowest, highest);
    // QCOMPARE on doubles allows a relative error, which shrinks to nothing at 0. Adding 1 to both
    // sides lets a low end of 0 pass with a tiny rounding error.
    QCOMPARE(geometry.yAxis().low + 1.0, low + 1.0);
    QCOMPARE(geometry.yAxis().high, high);
}

void TestTimelineGeometry::nearestFrame_data()
{
    QTest::addColumn<double>("place");
    QTest::addColumn<int>("frame");

    // Five frames; `place` in frame steps from frame 0.
    QTest::newRow("on frame 2") << 2.0 << 2;
    // The middle is at 2.5, so this row and the next lie 0.05 of a step to either side of it.
    // Rounding to a whole pixel can shift the place by half a pixel, so the steps must be wider
    // than 10 pixels for these rows to hold.
    QTest::newRow("just left of the middle of 2 and 3") << 2.45 << 2;
    QTest::newRow("just right of the middle of 2 and 3") << 2.55 << 3;
    QTest::newRow("left of the first frame") << -0.03 << 0;
    // Places slightly past an end give the end frame: 4.03 must not give an index of 5.
    QTest::newRow("right of the last frame") << 4.03 << 4;
}

void TestTimelineGeometry::nearestFrame()
{
    QFETCH(double, place);
    QFETCH(int, frame);

    const TimelineGeometry geometry(QSize(400, 300), 5, 0.0, 1.0);
    const int x = int(std::lround(geometry.x(0) + place * geometry.step()));
    const int y = geometry.plotRect().center().y();
    QCOMPARE(geometry.nearestFrame(QPoint(x, y)), frame);
}

void TestTimelineGeometry::frameTicksAreWholeNiceNumbers_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("zoomLevel");

    QTest::newRow("3 frames") << 3 << 0;
    QTest::newRow("40 frames") << 40 << 0;
    QTest::newRow("200 frames") << 200 << 0;
    QTest::newRow("200 frames zoomed in") << 200 << 16;
}

void TestTimelineGeometry::frameTicksAreWholeNiceNumbers()
{
    QFETCH(int, frames);
    QFETCH(int, zoomLevel);

    const QSize size(800, 400);
    ChartView view { zoomLevel, QPoint() };
    // Moves a zoomed view away from its start, so that the ticks are also tested where frame 1 may
    // be out of sight. At zoom level 0 there is no room to pan and the view stays put.
    view = pannedTimelineView(view, QPoint(-1500, 0), size, frames);
    const TimelineGeometry geometry(size, frames, 0.0, 1.0, view);
    const std::vector<int> ticks = geometry.frameTicks();
    // A failed QVERIFY leaves the function, so ticks[1] below is read only when it exists.
    QVERIFY(ticks.size() >= 2);
    const QRect plot = geometry.plotRect();
    const int step = ticks[1] - ticks[0];
    // 1, 2 or 5 times a power of ten.
    int mantissa = step;
    // Strips the trailing zeros: a step of 50 becomes 5 and passes, while 25 stays 25 and fails.
    while (mantissa % 10 == 0)
        mantissa /= 10;
    QVERIFY2(mantissa == 1 || mantissa == 2 || mantissa == 5, qPrintable(QString::number(step)));
    for (size_t i = 0; i < ticks.size(); ++i) {
        QVERIFY(ticks[i] >= 1 && ticks[i] <= frames);
        if (i > 0)
            QCOMPARE(ticks[i] - ticks[i - 1], step);
        // Ticks are frame numbers from 1, x() takes an index from 0.
        const double x = geometry.x(ticks[i] - 1);
        QVERIFY(x >= plot.left() && x < plot.left() + plot.width());
    }
}

void TestTimelineGeometry::zoomKeepsTheFrameUnderThePointer()
{
    const QSize size(800, 400);
    const int frames = 200;
    const TimelineGeometry before(size, frames, 0.0, 1.0);
    // The pointer sits on frame 123 to the nearest whole pixel, up to half a pixel off its exact
    // place.
    const QPoint pointer(int(std::lround(before.x(123))), 200);
    const ChartView view = zoomedTimelineView(ChartView(), 8, pointer, size, frames);
    QCOMPARE(view.zoomLevel, 8);
    const TimelineGeometry after(size, frames, 0.0, 1.0, view);
    // Eight levels make the steps four times as wide.
    QCOMPARE(after.step(), before.step() * 4.0);
    // Half a pixel may come from rounding the pointer and another half from the pan, which is held
    // in whole pixels.
    QVERIFY(std::abs(after.x(123) - pointer.x()) <= 1.0);
    QCOMPARE(after.nearestFrame(pointer), 123);
    // Zooming out by the same 8 levels must bring back the zoom level and the pan together, or the
    // view would not be the default.
    QVERIFY(zoomedTimelineView(view, -8, pointer, size, frames).isDefault());
}

void TestTimelineGeometry::panStopsAtTheEnds()
{
    const QSize size(800, 400);
    const int frames = 50;
    const ChartView zoomed { 8, QPoint() };
    // The shift is far larger than the chart, so the result shows the limit and not the shift
    // asked for.
    const ChartView farLeft = pannedTimelineView(zoomed, QPoint(-100000, 37), size, frames);
    const TimelineGeometry left(size, frames, 0.0, 1.0, farLeft);
    // The last frame sits where it sits unzoomed; the y shift is dropped.
    QCOMPARE(farLeft.pan.y(), 0);
    // With steps four times as wide and the last frame held at its unzoomed place, the first frame
    // lies three unzoomed spans to the left of its own.
    QVERIFY(std::abs(left.x(frames - 1) - TimelineGeometry(size, frames, 0.0, 1.0).x(frames - 1))
            <= 1.0);
    const ChartView farRight = pannedTimelineView(zoomed, QPoint(100000, 0), size, frames);
    // Zero is the largest pan, so a drag to the right from an unpanned view changes nothing.
    QCOMPARE(farRight.pan, QPoint());
    // Unzoomed, the frames already fill the plot, so the pan stays zero to the left as well.
    QCOMPARE(pannedTimelineView(ChartView(), QPoint(-40, 0), size, frames).pan, QPoint());
}

void TestTimelineGeometry::labelsKeepClearOfEachOtherAndTheCaption_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("frameCount");
    // The marked frames, in the order their names claim a place, each with
    // its value and its name's width; every name is 17 pixels high.
    QTest::addColumn<QList<int>>("marked");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<int>("captionWidth");
    // How many names find a place at least.
    QTest::addColumn<int>("placed");

    // With 200 frames on 600 pixels the marks are about 3 pixels apart or less, so names this wide
    // cannot all sit in one row beside their marks.
    QTest::newRow("three neighbours")
        << QSize(600, 400) << 200 << QList<int> { 99, 100, 101 } << QList<double> { 0.5, 0.5, 0.5 }
        << QList<int> { 150, 120, 170 } << 200 << 3;
    QTest::newRow("three neighbours, hovered one first")
        << QSize(600, 400) << 200 << QList<int> { 100, 99, 101 } << QList<double> { 0.5, 0.6, 0.4 }
        << QList<int> { 150, 120, 170 } << 200 << 3;
    QTest::newRow("both ends, top and bottom")
        << QSize(600, 400) << 10 << QList<int> { 0, 1, 8, 9 }
        << QList<double> { 1.0, 0.0, 1.0, 0.0 } << QList<int> { 130, 130, 130, 130 } << 250 << 4;
    QTest::newRow("first frame at the top, under the caption")
        << QSize(600, 400) << 10 << QList<int> { 0 } << QList<double> { 1.0 } << QList<int> { 90 }
        << 400 << 1;
    // Two of these names would need over 1000 of the 600 pixels side by side, so they have to go
    // above one another or be left out; only one is demanded.
    QTest::newRow("long names") << QSize(600, 400) << 50 << QList<int> { 10, 11, 12, 13 }
                                << QList<double> { 0.3, 0.3, 0.3, 0.3 }
                                << QList<int> { 560, 500, 560, 580 } << 300 << 1;
    // A name of 700 pixels can never fit into 600 and must be left out, without keeping the second
    // name from its place.
    QTest::newRow("a name wider than the widget")
        << QSize(600, 400) << 50 << QList<int> { 20, 21 } << QList<double> { 0.5, 0.5 }
        << QList<int> { 700, 100 } << 300 << 1;
    QTest::newRow("narrow view") << QSize(180, 260) << 20 << QList<int> { 5, 6, 7, 8, 9 }
                                 << QList<double> { 0.5, 0.6, 0.5, 0.4, 0.5 }
                                 << QList<int> { 60, 70, 60, 50, 60 } << 90 << 2;
}

void TestTimelineGeometry::labelsKeepClearOfEachOtherAndTheCaption()
{
    QFETCH(QSize, size);
    QFETCH(int, frameCount);
    QFETCH(QList<int>, marked);
    QFETCH(QList<double>, values);
    QFETCH(QList<int>, widths);
    QFETCH(int, captionWidth);
    QFETCH(int, placed);

    const int height = 17;
    const TimelineGeometry geometry(size, frameCount, 0.0, 1.0);
    std::vector<QPoint> marks;
    std::vector<QSize> texts;
    for (int k = 0; k < marked.size(); ++k) {
        // The mark is the pixel of the frame's value, rounded to whole pixels; marks and texts
        // must stay in step, as placedLabels matches them by index.
        marks.push_back(geometry.point(marked[k], values[k]).toPoint());
        texts.emplace_back(widths[k], height);
    }
    // The caption is placed first, since its box is an obstacle for every name.
    const QRect caption = geometry.captionRect(QSize(captionWidth, height));
    QVERIFY(QRect(QPoint(0, 0), size).contains(drawnBox(caption)));

    const std::vector<QRect> boxes = geometry.placedLabels(marks, texts, caption);
    // There is one box for each mark, in the same order. A name without a place keeps its entry as
    // an empty box, so the indices still match.
    QCOMPARE(boxes.size(), marks.size());
    const QRect widget(QPoint(0, 0), size);
    int found = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].isEmpty())
            continue;
        ++found;
        const QString which = QString::number(marked[int(i)]);
        QCOMPARE(boxes[i].size(), texts[i]);
        QVERIFY2(widget.contains(drawnBox(boxes[i])), qPrintable(which));
        QVERIFY2(!drawnBox(boxes[i]).intersects(drawnBox(caption)), qPrintable(which));
        // The name stays beside its ring: within a few lines of it.
        const QRect near = QRect(marks[i], QSize(1, 1))
                               .adjusted(-texts[i].width() - 20, -120, texts[i].width() + 20, 120);
        // For a name 150 wide the allowed area reaches 170 pixels to the left and right of the
        // mark and 120 up and down. A free place farther off would leave the reader unsure which
        // mark is meant.
        QVERIFY2(near.contains(boxes[i]), qPrintable(which));
        // Looking only at earlier boxes compares each pair once.
        for (size_t j = 0; j < i; ++j)
            QVERIFY2(!drawnBox(boxes[i]).intersects(drawnBox(boxes[j])),
                     qPrintable(which + QStringLiteral(" over ")
                                + QString::number(marked[int(j)])));
    }
    // A lower bound, so a better placement that fits more names still passes.
    QVERIFY(found >= placed);
}

// No application object is needed, as the text sizes are given as plain numbers and no font is
// measured.
QTEST_APPLESS_MAIN(TestTimelineGeometry)
#include "tst_timeline_geometry.moc"
