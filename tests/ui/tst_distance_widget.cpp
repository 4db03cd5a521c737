/*
 * Drives a DistanceWidget as a user would and checks its state, its drawn chart and its hidden
 * picking image. Frames go in through setFrames, distances are computed from the centre frame, and
 * the next paint draws both images. Mouse tests then look up a frame's colour in the picking image
 * and send events to the place where it was found, so a grab or an exposed window has to come
 * before any such lookup. The Series objects own the frames the widget points to and are declared
 * so that they outlive its use of them. Distance functions are registered in a global table before
 * the tests, except for the one test that needs the table empty.
 */
#include "app/general_exception.h"
#include "distance/batch_distances.h"
#include "distance/distance_functions.h"
#include "frame/frame.h"
#include "support/raised_message.h"
#include "ui/distance_widget.h"
#include "ui_test_support.h"
#include "view/chart_geometry.h"
#include "view/chart_painter.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

namespace {

// Expected fill colours of an ordinary node and of the centre node. Pixels are compared exactly,
// so a change of shade in the painter has to be repeated here.
const QColor nodeColor(100, 255, 100);
const QColor centerColor(255, 100, 100);
const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

// Counts paint events, to see whether an operation requested a repaint.
class CountingDistanceWidget : public DistanceWidget
{
public:
    // Tests take a snapshot and check for a larger value, since one update may lead to more than
    // one paint event.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        DistanceWidget::paintEvent(event);
    }
};

// Sizes, fills and shows `widget`, then waits until its buffers are drawn.
bool showDrawn(DistanceWidget &widget, QSize size, const std::vector<Frame *> &frames = {})
{
    // Frames are set before the widget is shown, so the first exposed paint already draws them.
    // With the default empty list, setFrames leaves the view as it is.
    widget.resize(size);
    widget.setFrames(frames);
    widget.show();
    // Exposure alone is not enough: callers read the picking image straight away, so the wait goes
    // on until the redraw mark is cleared. A timeout in either wait gives false.
    return QTest::qWaitForWindowExposed(&widget)
           && QTest::qWaitFor([&] { return !widget.needsRedraw(); });
}

// The pick colour under `point`.
unsigned int pickAt(const DistanceWidget &widget, QPoint point)
{
    // The mask drops alpha, which is 255 on a node and 0 on the background, leaving the frame's
    // number or 0.
    return widget.pickingImage().pixel(point) & 0xffffffu;
}

QColor colorAt(const QImage &image, QPoint point)
{
    return QColor(image.pixel(point));
}

// Frames at distances 0.5, 0.51, ... from the first: a crowded series.
std::vector<float> crowd(int n)
{
    // The first value is 0 and the others are 1.01, 1.02 and so on, so crowd(40) ends at 1.39. The
    // centre thus stands clear while the others lie close together.
    std::vector<float> values { 0.0f };
    for (int i = 1; i < n; ++i)
        values.push_back(1.0f + 0.01f * float(i));
    return values;
}

std::vector<int> zeros(size_t n)
{
    // The parentheses matter: braces would ask for a list holding the two elements n and 0.
    return std::vector<int>(n, 0);
}

} // namespace

class TestDistanceWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();

    // Has to stay first. Qt Test runs the slots in the order they are declared, and init fills the
    // global table of measures before every other test.
    void missingDefaultMeasureFails();
    void startsEmpty();
    void emptyViewRecomputesAndRecentresToNothing();
    void setFramesMakesFirstTheCentre();
    void emptySetFramesChangesNothing();
    void clearFramesForgetsEverything();
    void paintBetweenClearAndSetShowsNewFrames();
    void reloadWithFewerFrames();
    void measureChangeTakesEffectAtNextComputation();
    void setCenterFrame();
    void minMaxMean_data();
    void minMaxMean();
    void minMaxLeavesFlagsAlone();
    void incompatibleFramesPropagate();

    void emptyChartIsBlack();
    void singleFrameSitsInTheMiddle();
    void secondFrameAtRadiusToTheRight();
    void fiveFramesCentreThird();
    void laterNodeCoversEarlierInPickingImage();
    void identicalFramesSitInTheMiddle();
    void nonFiniteDistancesSitInTheTray_data();
    void nonFiniteDistancesSitInTheTray();
    void resizeRedrawsForNewSize();
    void selectedFrameGetsRingAndLabel();

    void hoverFollowsMouse();
    void leftReleaseTogglesSelection();
    void selectedFramesInListOrder();
    void doubleClickRecentres();
    void outOfRangePositionsIgnored_data();
    void outOfRangePositionsIgnored();
    void unknownColourIsReported();

    void wheelZoomsAroundThePointerAndPickingFollows();
    void middleDragPans();
    void doubleClickOnBackgroundAndKeysRestoreTheView_data();
    void doubleClickOnBackgroundAndKeysRestoreTheView();
    void centreNameAlwaysShown();
    void labelNearTheEdgeStaysInside();
    void ringValuesShowOverADenseChart();
    void tooltipShowsDistanceAndMean();
    void shortenedCaptionGivesTheWholeNameOnHover();
    void tooltipShowsTheNameAsWritten_data();
    void tooltipShowsTheNameAsWritten();
    void searchWithoutFiniteMeanIsReported();
};

void TestDistanceWidget::init()
{
    // init runs before each test function and each data row, so the registration is repeated many
    // times in one run.
    if (QByteArray(QTest::currentTestFunction()) != "missingDefaultMeasureFails")
        registerDistanceFunctions();
}

void TestDistanceWidget::missingDefaultMeasureFails()
{
    // Nothing here empties the table again, so when another test has run before this one in the
    // same process, the failure cannot be produced.
    if (findDistanceFunction(QStringLiteral("Simple Distance")))
        QSKIP("the measures were registered by an earlier test");
    // The widget is built inside the lambda because the error comes from its constructor. Only the
    // start and the end of the message are compared; the text between them is free to change.
    const QString message = raisedMessage([] { DistanceWidget widget; });
    QVERIFY2(message.startsWith(QStringLiteral("distance_widget - ")), qPrintable(message));
    QVERIFY2(message.endsWith(
                 QStringLiteral(" : Failed to find default distance function [Simple Distance]")),
             qPrintable(message));
}

void TestDistanceWidget::startsEmpty()
{
    DistanceWidget widget;
    QCOMPARE(widget.currentCenterFrame(), nullptr);
    QVERIFY(widget.shownFrames().empty());
    QVERIFY(widget.hoveredFlags().empty());
    QVERIFY(widget.selectedFlags().empty());
    QCOMPARE(widget.distanceFunction(), QStringLiteral("Simple Distance"));
    // No buffer has been drawn for the widget's size yet, so the first paint has to draw even an
    // empty chart.
    QVERIFY(widget.needsRedraw());
    // Without mouse tracking Qt sends move events only while a button is held, and hovering would
    // not work.
    QVERIFY(widget.hasMouseTracking());
    QCOMPARE(widget.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(widget.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
}

void TestDistanceWidget::emptyViewRecomputesAndRecentresToNothing()
{
    // A measure switch or a min/max request before any frame is loaded, or
    // after a load of only failing files: nothing to measure, nothing changes.
    CountingDistanceWidget widget;
    QVERIFY(showDrawn(widget, QSize(300, 200)));
    // Naming another measure is allowed without frames; the refresh below then has an empty list
    // to go through.
    widget.setDistanceFunction(QStringLiteral("Sample Stdev"));
    widget.refreshDistances();
    widget.loadMinDistance();
    widget.loadMaxDistance();
    QCOMPARE(widget.currentCenterFrame(), nullptr);
    QVERIFY(widget.currentDistances().empty());
    // The largest distance starts at FLT_MIN rather than 0 and stays there when no distance
    // exceeds it, so it can be used as a divisor.
    QCOMPARE(widget.largestDistance(), FLT_MIN);
    QTRY_VERIFY(!widget.needsRedraw());
    // (150, 100) is the middle of a 300 x 200 widget, where a centre node would show if one
    // existed.
    QCOMPARE(colorAt(widget.grab().toImage(), QPoint(150, 100)), QColor(0, 0, 0));
}

void TestDistanceWidget::setFramesMakesFirstTheCentre()
{
    Series series({ 1.0f, 4.0f, -2.0f });
    CountingDistanceWidget widget;
    QVERIFY(showDrawn(widget, QSize(300, 200)));
    const int before = widget.paints;

    widget.setFrames(series.frames);
    QCOMPARE(widget.currentCenterFrame(), series.frames[0]);
    QCOMPARE(widget.shownFrames(), series.frames);
    // From the first value, 1: |1 - 4| = 3 and |1 - (-2)| = 3. The sign of the difference is lost.
    QCOMPARE(widget.currentDistances(), std::vector<float>({ 0.0f, 3.0f, 3.0f }));
    QCOMPARE(widget.largestDistance(), 3.0f);
    for (int i = 0; i < 3; ++i) {
        // The pick colour is the list index plus 1. Both directions are checked, since painting
        // goes from frame to colour and the mouse handlers go from colour to frame.
        QCOMPARE(widget.colorForFrame(series.frames[size_t(i)]), unsigned(i + 1));
        QCOMPARE(widget.frameForColor(unsigned(i + 1)), series.frames[size_t(i)]);
    }
    // 0 is the background and 4 is one past the last frame; both ends of the range have to give no
    // frame.
    QCOMPARE(widget.frameForColor(0u), nullptr);
    QCOMPARE(widget.frameForColor(4u), nullptr);
    QCOMPARE(widget.hoveredFlags(), zeros(3));
    QCOMPARE(widget.selectedFlags(), zeros(3));
    // setFrames marks the buffers as outdated and leaves the drawing to the next paint, so the
    // mark is still set before the event loop has run.
    QVERIFY(widget.needsRedraw());
    QTRY_VERIFY(widget.paints > before);
}

void TestDistanceWidget::emptySetFramesChangesNothing()
{
    CountingDistanceWidget widget;
    QVERIFY(showDrawn(widget, QSize(300, 200)));
    // Lets late paints from showing the window arrive first; otherwise they would be counted
    // against the call under test.
    QTest::qWait(50);
    const int before = widget.paints;

    widget.setFrames({});
    QCOMPARE(widget.currentCenterFrame(), nullptr);
    // An empty list is ignored completely, even as a redraw request. Emptying the view is the job
    // of clearFrames.
    QVERIFY(!widget.needsRedraw());
    QTest::qWait(50);
    QCOMPARE(widget.paints, before);

    // A loaded view keeps its frames too.
    Series series({ 0.0f, 1.0f });
    widget.setFrames(series.frames);
    widget.setFrames({});
    QCOMPARE(widget.shownFrames(), series.frames);
    QCOMPARE(widget.currentCenterFrame(), series.frames[0]);
}

void TestDistanceWidget::clearFramesForgetsEverything()
{
    Series series({ 0.0f, 1.0f, 2.0f });
    DistanceWidget widget;
    widget.resize(300, 200);
    widget.setFrames(series.frames);
    // grab paints a hidden widget at once, without the event loop, so both images are current when
    // it returns.
    widget.grab();
    QVERIFY(!widget.needsRedraw());

    widget.clearFrames();
    QCOMPARE(widget.currentCenterFrame(), nullptr);
    QVERIFY(widget.shownFrames().empty());
    QVERIFY(widget.currentDistances().empty());
    QVERIFY(widget.hoveredFlags().empty());
    QVERIFY(widget.selectedFlags().empty());
    QCOMPARE(widget.frameForColor(1u), nullptr);
    // A frame that is no longer held maps to 0, the background's colour, rather than to an error.
    QCOMPARE(widget.colorForFrame(series.frames[0]), 0u);
    QVERIFY(widget.needsRedraw());
    // The vector starts with an entry to show that selectedFrames replaces its contents instead of
    // adding to them.
    std::vector<Frame *> selection { series.frames[0] };
    widget.selectedFrames(selection);
    QVERIFY(selection.empty());
}

void TestDistanceWidget::paintBetweenClearAndSetShowsNewFrames()
{
    Series first({ 0.0f, 1.0f });
    Series second({ 0.0f, 1.0f, 2.0f });
    DistanceWidget widget;
    widget.resize(400, 300);
    widget.setFrames(first.frames);
    widget.grab();
    widget.clearFrames();
    // A warning box of the main window lets a paint run here.
    widget.grab();
    QVERIFY(!widget.needsRedraw());
    // pickCentre answers (-1000, -1000) for a colour that does not occur in the image, so the old
    // frames have left the picking image.
    QCOMPARE(pickCentre(widget.pickingImage(), 1u), QPoint(-1000, -1000));

    widget.setFrames(second.frames);
    // The buffers were current for the empty view, so setFrames has to mark them again. Otherwise
    // the next paint would go on showing the empty chart.
    QVERIFY(widget.needsRedraw());
    widget.grab();
    // (200, 150) is the middle of 400 x 300, where the new centre frame lies.
    QCOMPARE(pickAt(widget, QPoint(200, 150)), 1u);
    QVERIFY(pickCentre(widget.pickingImage(), 3u) != QPoint(-1000, -1000));
}

void TestDistanceWidget::reloadWithFewerFrames()
{
    Series first({ 0.0f, 1.0f, 2.0f, 3.0f });
    Series second({ 5.0f, 6.0f });
    DistanceWidget widget;
    widget.resize(400, 300);
    widget.setFrames(first.frames);
    widget.grab();
    // Select the last two frames with the mouse.
    for (unsigned int color : { 3u, 4u })
        QTest::mouseClick(&widget, Qt::LeftButton, {}, pickCentre(widget.pickingImage(), color));
    // Flags are kept by list index. Indexes 2 and 3 do not exist in the second series, so leftover
    // flags would refer to frames outside the new list.
    QCOMPARE(widget.selectedFlags(), std::vector<int>({ 0, 0, 1, 1 }));

    widget.clearFrames();
    widget.setFrames(second.frames);
    QCOMPARE(widget.hoveredFlags(), zeros(2));
    QCOMPARE(widget.selectedFlags(), zeros(2));
    // Colour 3 was valid for the first series; the lookup has to follow the new length of the
    // list.
    QCOMPARE(widget.frameForColor(3u), nullptr);
    QCOMPARE(widget.frameForColor(2u), second.frames[1]);
    std::vector<Frame *> selection;
    widget.selectedFrames(selection);
    QVERIFY(selection.empty());
    // A paint after the reload shows only the new pick colours.
    widget.grab();
    QCOMPARE(pickCentre(widget.pickingImage(), 3u), QPoint(-1000, -1000));
}

void TestDistanceWidget::measureChangeTakesEffectAtNextComputation()
{
    Series series({ 0.0f, 1.0f, 3.0f });
    DistanceWidget widget;
    widget.setFrames(series.frames);
    const std::vector<float> simple = widget.currentDistances();

    // Choosing a measure stores the choice without computing. The distances on hand still belong
    // to the old measure until the refresh.
    widget.setDistanceFunction(QStringLiteral("Population Stdev"));
    QCOMPARE(widget.distanceFunction(), QStringLiteral("Population Stdev"));
    QCOMPARE(widget.currentDistances(), simple);

    widget.refreshDistances();
    std::vector<float> expected;
    for (Frame *frame : series.frames)
        expected.push_back(populationStdev(*series.frames[0], *frame));
    QCOMPARE(widget.currentDistances(), expected);
    // Guards the test itself: if both measures gave the same numbers here, the comparisons above
    // would prove nothing.
    QVERIFY(widget.currentDistances() != simple);

    // Unknown names, a different case or a trailing blank are ignored.
    widget.setDistanceFunction(QStringLiteral("simple distance"));
    widget.setDistanceFunction(QStringLiteral("Simple Distance "));
    // Names are matched exactly, and a name that is not found leaves the previous measure in
    // force.
    QCOMPARE(widget.distanceFunction(), QStringLiteral("Population Stdev"));
    widget.refreshDistances();
    QCOMPARE(widget.currentDistances(), expected);
}

void TestDistanceWidget::setCenterFrame()
{
    Series series({ 0.0f, 2.0f, 7.0f });
    Series stranger({ 1.0f });
    CountingDistanceWidget widget;
    QVERIFY(showDrawn(widget, QSize(300, 200), series.frames));
    QTest::qWait(50);

    int before = widget.paints;
    // A frame outside the list has no index and no distance, so the call is dropped without
    // marking a redraw.
    widget.setCenterFrame(stranger.frames[0]);
    QCOMPARE(widget.currentCenterFrame(), series.frames[0]);
    QVERIFY(!widget.needsRedraw());
    QTest::qWait(50);
    QCOMPARE(widget.paints, before);

    widget.setCenterFrame(series.frames[2]);
    QCOMPARE(widget.currentCenterFrame(), series.frames[2]);
    // The centre is now 7: |0 - 7| = 7, |2 - 7| = 5, and 0 for the centre itself. The list order
    // stays as loaded.
    QCOMPARE(widget.currentDistances(), std::vector<float>({ 7.0f, 5.0f, 0.0f }));
    QCOMPARE(widget.largestDistance(), 7.0f);
    QTRY_VERIFY(widget.paints > before);
    QTRY_VERIFY(!widget.needsRedraw());

    // The current centre again still recomputes and repaints.
    before = widget.paints;
    widget.setCenterFrame(series.frames[2]);
    QVERIFY(widget.needsRedraw());
    QTRY_VERIFY(widget.paints > before);
}

void TestDistanceWidget::minMaxMean_data()
{
    QTest::addColumn<std::vector<float>>("values");
    // smallest and largest are indexes into values: the frames that the two searches have to make
    // the centre, not the means themselves.
    QTest::addColumn<int>("smallest");
    QTest::addColumn<int>("largest");

    // Each row's means (distances |vi - vj| summed over all j, over n):
    // means 11/3, 19/3, 10/3.
    QTest::newRow("middle frame farthest") << std::vector<float> { 0, 10, 1 } << 2 << 1;
    // Means 2, 4/3, 2: the earlier of the tied largest wins.
    QTest::newRow("tie for the largest") << std::vector<float> { 0, 2, 4 } << 1 << 0;
    // Means all 1/2.
    QTest::newRow("all means equal") << std::vector<float> { 0, 1, 0, 1 } << 0 << 0;
    // The only mean is 0, the distance of the frame to itself. It does not exceed FLT_MIN, so the
    // largest search keeps its starting choice, index 0.
    QTest::newRow("single frame") << std::vector<float> { 5 } << 0 << 0;
    // Means all 0: none exceeds FLT_MIN.
    QTest::newRow("identical frames") << std::vector<float> { 3, 3, 3 } << 0 << 0;
    // Every mean is NaN (each includes the distance to f2): none ever wins.
    QTest::newRow("NaN frame") << std::vector<float> { 0, notANumber, 5 } << 0 << 0;
    // Means 1/3, 1/3, 2/3. The best is kept rounded to float, and 1/3 rounds
    // up, so the second (double) 1/3 is smaller than the stored best.
    QTest::newRow("equal means of 1/3") << std::vector<float> { 0, 0, 1 } << 1 << 2;
    // The first and last means, (3 * 2^24 + 4) / 3 and (3 * 2^24 + 8) / 3, are
    // equal in float but apart in double, where the mean is taken.
    QTest::newRow("means 4/3 apart near 2^24")
        << std::vector<float> { 0, 16777216, 33554436 } << 1 << 2;
    // The distance 1 + 2^24 is 2^24 in float. Means 2^25 / 3 - 1/3,
    // 2^24 - 1/3 and 2^24: the second is stored as 2^24, which the third
    // does not exceed.
    QTest::newRow("mean equal to the rounded best")
        << std::vector<float> { 1, 16777216, -16777216 } << 0 << 1;
    // Means 16/5, 22/5, 18/5, 33/5, 15/5.
    QTest::newRow("last frame closest, fourth farthest")
        << std::vector<float> { 0, -2, 4, 9, 1 } << 4 << 3;
}

void TestDistanceWidget::minMaxMean()
{
    QFETCH(std::vector<float>, values);
    QFETCH(int, smallest);
    QFETCH(int, largest);

    Series series(values);
    DistanceWidget widget;
    widget.setFrames(series.frames);

    // A failed QCOMPARE returns from the lambda, not from the test. The failure is still recorded,
    // but the lines after the call go on running.
    const auto checkCentre = [&](int index) {
        QCOMPARE(widget.currentCenterFrame(), series.frames[size_t(index)]);
        // The distances are left computed from the new centre.
        std::vector<float> expected;
        for (Frame *frame : series.frames)
            expected.push_back(simpleDistance(*series.frames[size_t(index)], *frame));
        const std::vector<float> &actual = widget.currentDistances();
        QCOMPARE(actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            // NaN does not equal itself, so a pair of NaN distances has to be accepted separately
            // for the NaN row.
            QVERIFY(actual[i] == expected[i] || (std::isnan(actual[i]) && std::isnan(expected[i])));
        }
    };

    // Start from the last frame so that a choice of the first is a real choice.
    widget.setCenterFrame(series.frames.back());
    widget.loadMinDistance();
    checkCentre(smallest);
    // Both searches go through a change of centre, so the chart is outdated afterwards even when
    // the chosen frame has the same distances.
    QVERIFY(widget.needsRedraw());

    // Moves the centre away again, so that the result of the first search cannot pass for that of
    // the second.
    widget.setCenterFrame(series.frames.back());
    widget.loadMaxDistance();
    checkCentre(largest);
}

void TestDistanceWidget::minMaxLeavesFlagsAlone()
{
    Series series({ 0.0f, 10.0f, 1.0f });
    DistanceWidget widget;
    widget.resize(400, 300);
    widget.setFrames(series.frames);
    widget.grab();
    // The click needs the picking image from the grab above, because the frame is found by the
    // colour under the pointer.
    QTest::mouseClick(&widget, Qt::LeftButton, {}, pickCentre(widget.pickingImage(), 3u));
    QCOMPARE(widget.selectedFlags(), std::vector<int>({ 0, 0, 1 }));

    widget.loadMaxDistance();
    QCOMPARE(widget.currentCenterFrame(), series.frames[1]);
    // Only the centre moves: for 0, 10, 1 the largest mean is 19/3 at index 1. Selections survive
    // a search, whereas recentring by double-click clears them.
    QCOMPARE(widget.selectedFlags(), std::vector<int>({ 0, 0, 1 }));

    // An empty view ignores both requests.
    DistanceWidget empty;
    empty.loadMinDistance();
    empty.loadMaxDistance();
    QCOMPARE(empty.currentCenterFrame(), nullptr);
}

void TestDistanceWidget::incompatibleFramesPropagate()
{
    Frame x;
    // The two frames are given different sizes, so no distance between them can be computed. Both
    // are declared before the widget and so are destroyed after it.
    x.init(2);
    x.setName(QStringLiteral("x"));
    Frame y;
    y.init(3);
    y.setName(QStringLiteral("y"));
    DistanceWidget widget;
    // The error from the distance function leaves setFrames unchanged at its end, where both
    // frames are named in the order centre, other.
    const QString message = raisedMessage([&] { widget.setFrames({ &x, &y }); });
    QVERIFY2(message.endsWith(QStringLiteral("Frames [x] and [y] are not compatible")),
             qPrintable(message));
}

void TestDistanceWidget::emptyChartIsBlack()
{
    DistanceWidget widget;
    widget.resize(800, 500);
    const QImage chart = widget.grab().toImage();
    // Equal sizes presuppose a device pixel ratio of 1, as do the pixel positions used in the
    // tests that follow.
    QCOMPARE(chart.size(), QSize(800, 500));
    QCOMPARE(widget.pickingImage().size(), QSize(800, 500));
    for (int y = 0; y < 500; ++y) {
        for (int x = 0; x < 800; ++x) {
            // The whole picking pixel is compared, alpha included: its background is fully
            // transparent, while the chart's is opaque black. QFAIL is reached only for a bad
            // pixel, which keeps 400,000 checks quick.
            if (chart.pixel(x, y) != qRgb(0, 0, 0) || widget.pickingImage().pixel(x, y) != 0u)
                QFAIL(qPrintable(QStringLiteral("pixel %1, %2 is not empty").arg(x).arg(y)));
        }
    }
}

void TestDistanceWidget::singleFrameSitsInTheMiddle()
{
    Series series({ 1.0f });
    DistanceWidget widget;
    widget.resize(800, 500);
    widget.setFrames(series.frames);
    const QImage chart = widget.grab().toImage();
    QCOMPARE(colorAt(chart, QPoint(400, 250)), centerColor);
    QCOMPARE(pickAt(widget, QPoint(400, 250)), 1u);
    QCOMPARE(widget.currentDistances(), std::vector<float>({ 0.0f }));
    // The only distance is 0 and does not exceed the starting value. The centre is placed without
    // using the resulting scale.
    QCOMPARE(widget.largestDistance(), FLT_MIN);
    // No spoke: right of the node lies plain background.
    QCOMPARE(colorAt(chart, QPoint(500, 250)), QColor(0, 0, 0));
    QCOMPARE(colorAt(chart, QPoint(500, 249)), QColor(0, 0, 0));
}

void TestDistanceWidget::secondFrameAtRadiusToTheRight()
{
    Series series({ 0.0f, 2.5f });
    DistanceWidget widget;
    widget.resize(800, 500);
    widget.setFrames(series.frames);
    const QImage chart = widget.grab().toImage();

    // Middle (400, 250), R = 230; the farthest frame lies at R or R - 1.
    const int radius = 230;
    QCOMPARE(colorAt(chart, QPoint(400, 250)), centerColor);
    QCOMPARE(colorAt(chart, QPoint(400 + radius, 250)), nodeColor);
    // A node reaches 20 pixels from its centre, so 15 is well inside it and 25 is clear of both
    // node and edge.
    QCOMPARE(colorAt(chart, QPoint(400 + radius - 15, 250)), nodeColor);
    QCOMPARE(colorAt(chart, QPoint(400 + radius + 25, 250)), QColor(0, 0, 0));
    QCOMPARE(pickAt(widget, QPoint(400, 250)), 1u);
    QCOMPARE(pickAt(widget, QPoint(400 + radius, 250)), 2u);
    // The centre is worked out from the pixels of this colour. It may be R - 1 because the offset
    // is a truncated product.
    const QPoint node = pickCentre(widget.pickingImage(), 2u);
    QVERIFY2(node.x() == 400 + radius || node.x() == 400 + radius - 1,
             qPrintable(QString::number(node.x())));
    QCOMPARE(node.y(), 250);

    // The grey spoke joins the two, in the chart only.
    const QPoint spoke(400 + radius / 2, 250);
    // Halfway, at x = 515, the spoke is clear of both nodes. If the row at y = 250 is black, the
    // row above it is tried.
    QColor grey = colorAt(chart, spoke);
    if (grey == QColor(0, 0, 0))
        grey = colorAt(chart, spoke - QPoint(0, 1));
    QVERIFY(grey.red() > 0);
    // Equal channels mean grey, which tells the spoke from the green and red nodes; a bound on the
    // brightness is enough, as the exact shade may depend on how the line is painted.
    QCOMPARE(grey.green(), grey.red());
    QCOMPARE(grey.blue(), grey.red());
    QVERIFY(grey.red() <= 150);
    // Were spokes in the picking image, their colours would be taken for frame numbers.
    QCOMPARE(pickAt(widget, spoke), 0u);
}

void TestDistanceWidget::fiveFramesCentreThird()
{
    // Distances from the third frame: 2, 4, 0, 1, 3.
    Series series({ 12.0f, 14.0f, 10.0f, 11.0f, 13.0f });
    DistanceWidget widget;
    widget.resize(800, 500);
    widget.setFrames(series.frames);
    // The centre moves to index 2 after loading, so the angles have to be given out anew: frames
    // 0, 1, 3 and 4 take the four quarter turns.
    widget.setCenterFrame(series.frames[2]);
    const QImage chart = widget.grab().toImage();

    // The others at 0, 90, 180 and 270 degrees clockwise from the right, at
    // distance * R / 4 from the middle.
    const double r = 230.0 / 4.0;
    // With r = 57.5 the points are (515, 250), (400, 480), (400, 250), (343, 250) and (400, 78);
    // int cuts 57.5 to 57 and 172.5 to 172.
    const QPoint expected[] = { QPoint(400 + int(2 * r), 250), QPoint(400, 250 + int(4 * r)),
                                QPoint(400, 250), QPoint(400 - int(1 * r), 250),
                                QPoint(400, 250 - int(3 * r)) };
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(pickAt(widget, expected[i]), unsigned(i + 1));
        QCOMPARE(colorAt(chart, expected[i]), i == 2 ? centerColor : nodeColor);
    }

    // Antialiasing is off in the picking image: every pixel is a known pick
    // colour, opaque wherever it shows a frame.
    const QImage &pick = widget.pickingImage();
    for (int y = 0; y < pick.height(); ++y) {
        for (int x = 0; x < pick.width(); ++x) {
            const QRgb pixel = pick.pixel(x, y);
            const unsigned int color = pixel & 0xffffffu;
            // With five frames the colours run from 1 to 5. A blended edge would show up as a
            // partly transparent pixel or as a number belonging to another frame.
            if (color > 5u || (color != 0u && qAlpha(pixel) != 255))
                QFAIL(qPrintable(QStringLiteral("stray pick pixel %1 at %2, %3")
                                     .arg(pixel, 8, 16)
                                     .arg(x)
                                     .arg(y)));
        }
    }
}

void TestDistanceWidget::laterNodeCoversEarlierInPickingImage()
{
    // The second frame equals the centre frame, so it sits in the middle too.
    Series series({ 1.0f, 1.0f, 5.0f });
    DistanceWidget widget;
    widget.resize(800, 500);
    widget.setFrames(series.frames);
    const QImage chart = widget.grab().toImage();
    // The picking image is filled in list order, centre included, so index 1 covers index 0. A
    // click in the middle therefore reaches the second frame, although the chart shows the centre
    // there.
    QCOMPARE(pickAt(widget, QPoint(400, 250)), 2u);
    // The chart draws the centre node over everything else.
    QCOMPARE(colorAt(chart, QPoint(400, 250)), centerColor);
}

void TestDistanceWidget::identicalFramesSitInTheMiddle()
{
    // Every distance 0: the scale is unbounded and each offset 0.
    Series series({ 2, 2, 2 });
    DistanceWidget widget;
    widget.resize(800, 500);
    widget.setFrames(series.frames);
    QImage chart = widget.grab().toImage();

    // All three nodes in the middle; the last covers the others when picking.
    QCOMPARE(pickAt(widget, QPoint(400, 250)), 3u);
    QCOMPARE(colorAt(chart, QPoint(400, 250)), centerColor);
    const QImage &pick = widget.pickingImage();
    for (int y = 0; y < pick.height(); ++y) {
        for (int x = 0; x < pick.width(); ++x) {
            // A node reaches 20 pixels each way from (400, 250); one more is allowed for the
            // outline.
            if ((pick.pixel(x, y) & 0xffffffu) != 0u
                && (std::abs(x - 400) > 21 || std::abs(y - 250) > 21))
                QFAIL(qPrintable(
                    QStringLiteral("node pixel away from the middle at %1, %2").arg(x).arg(y)));
        }
    }

    // The overlay agrees: selecting the frame picked there rings the middle.
    QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(400, 250));
    QCOMPARE(widget.selectedFlags(), std::vector<int>({ 0, 0, 1 }));
    chart = widget.grab().toImage();
    QCOMPARE(colorAt(chart, QPoint(400 + 20, 250)), QColor(255, 255, 255));
    QCOMPARE(colorAt(chart, QPoint(400 - 20, 250)), QColor(255, 255, 255));
    // (630, 250) is where a farthest frame would lie at R = 230. It has to stay black, although
    // the scale is infinite.
    QCOMPARE(colorAt(chart, QPoint(400 + 230, 250)), QColor(0, 0, 0));
}

void TestDistanceWidget::nonFiniteDistancesSitInTheTray_data()
{
    QTest::addColumn<std::vector<float>>("values");
    // Indexes of the frames with a distance that is not finite, in list order, which is also their
    // order down the tray.
    QTest::addColumn<std::vector<int>>("inTray");

    // Frame values 0, x, 1, x: the distances from the first are |x|.
    QTest::newRow("NaN distances")
        << std::vector<float> { 0, notANumber, 1, notANumber } << std::vector<int> { 1, 3 };
    QTest::newRow("an infinite distance")
        << std::vector<float> { 0, infinity, 1, 2 } << std::vector<int> { 1 };
}

void TestDistanceWidget::nonFiniteDistancesSitInTheTray()
{
    QFETCH(std::vector<float>, values);
    QFETCH(std::vector<int>, inTray);

    Series series(values);
    DistanceWidget widget;
    widget.resize(800, 500);
    widget.setFrames(series.frames);
    QImage chart = widget.grab().toImage();
    const ChartGeometry geometry = widget.chartGeometry();
    const std::vector<QPoint> points = widget.drawnPoints();
    // The points kept from the last paint have to equal a fresh computation, since the overlay and
    // the mouse tests rely on both agreeing.
    QCOMPARE(points, geometry.framePoints(widget.currentDistances(), widget.centerIndex()));

    // Each tray frame: picked at its own place in the column at the right
    // edge, drawn there in amber, away from the middle.
    for (size_t j = 0; j < inTray.size(); ++j) {
        // j is the place in the tray and index the place in the list. In the first row frames 1
        // and 3 take tray places 0 and 1.
        const int index = inTray[j];
        const QPoint point = geometry.trayPoint(int(j));
        QCOMPARE(points[size_t(index)], point);
        // Two pixels are allowed, since this centre is worked out from pixels and those may be
        // partly covered or rounded.
        QVERIFY((pickCentre(widget.pickingImage(), unsigned(index + 1)) - point).manhattanLength()
                <= 2);
        QCOMPARE(pickAt(widget, point), unsigned(index + 1));
        QCOMPARE(colorAt(chart, point), QColor(255, 190, 60));
    }
    // The finite ones keep the chart's scale: frame 2 (distance 1) at its angle.
    const float largest = values.size() > 3 && std::isfinite(values[3]) ? 2.0f : 1.0f;
    // In the first row NaN loses every comparison, so the largest stays 1. In the second, infinity
    // wins and is reported as the largest, while the chart is scaled by the largest finite
    // distance, 2.
    QCOMPARE(widget.largestDistance(), values[1] == infinity ? infinity : largest);
    // 230 / 1 = 230 in the first row and 230 / 2 = 115 in the second, so a distance that is not
    // finite cannot shrink the other nodes into the middle.
    QCOMPARE(geometry.scale(), 230.0f / largest);
    // Frame 2 is at step 1 because frame 1 keeps step 0 although it sits in the tray. With three
    // others a step is a third of a turn.
    QCOMPARE(pickAt(widget, geometry.nodePoint(1, 1.0f)), 3u);
    QCOMPARE(pickAt(widget, QPoint(400, 250)), 1u);

    // The overlay agrees: selecting a tray frame rings it there.
    const QPoint first = geometry.trayPoint(0);
    QTest::mouseClick(&widget, Qt::LeftButton, {}, first);
    QCOMPARE(widget.selectedFlags()[size_t(inTray[0])], 1);
    chart = widget.grab().toImage();
    // The ring is probed on its left side, 20 pixels from the centre of the node.
    QCOMPARE(colorAt(chart, first - QPoint(20, 0)), QColor(255, 255, 255));
    // Its label moves to the left of the node to stay inside.
    const QRect text = QFontMetrics(widget.font())
                           .boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignHCenter,
                                         series.frames[size_t(inTray[0])]->name());
    // A label to the right of the tray would run out of the chart, so labelRect has to put it on
    // the other side, clear of the node's left edge.
    const QRect label = geometry.labelRect(first, text.size());
    QVERIFY(label.right() < first.x() - 20);
    QCOMPARE(colorAt(chart, label.topLeft()), QColor(255, 255, 255));
}

void TestDistanceWidget::resizeRedrawsForNewSize()
{
    Series series({ 0.0f, 3.0f });
    DistanceWidget widget;
    widget.resize(800, 500);
    widget.setFrames(series.frames);
    widget.grab();
    QVERIFY(!widget.needsRedraw());

    // No redraw is requested here; the paint itself has to notice that its buffers no longer fit
    // the size.
    widget.resize(801, 601);
    const QImage chart = widget.grab().toImage();
    QCOMPARE(widget.pickingImage().size(), QSize(801, 601));
    // Middle (400, 300), R = 281.
    QCOMPARE(colorAt(chart, QPoint(400, 300)), centerColor);
    QCOMPARE(pickAt(widget, QPoint(400, 300)), 1u);
    QCOMPARE(pickAt(widget, QPoint(400 + 281, 300)), 2u);
    QCOMPARE(colorAt(chart, QPoint(400 + 281, 300)), nodeColor);
    // (630, 250) was the second node's place before the resize. Finding nothing there shows that
    // the picking image was drawn anew, not merely enlarged.
    QCOMPARE(pickAt(widget, QPoint(400 + 230, 250)), 0u);
}

void TestDistanceWidget::selectedFrameGetsRingAndLabel()
{
    Series series({ 0.0f, 2.0f });
    series.frames[1]->setName(QStringLiteral("week02.csv"));
    DistanceWidget widget;
    widget.resize(800, 500);
    widget.setFrames(series.frames);
    widget.grab();
    const QPoint node = pickCentre(widget.pickingImage(), 2u);

    // The label's box: bottom-left corner on the node square's top-right one.
    const QRect text =
        QFontMetrics(widget.font())
            .boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignHCenter, series.frames[1]->name());
    // The text's height is taken off the top because y grows downwards: the last row of the box is
    // node.y() - 21, just above the node's square.
    const QRect label(node.x() + 20, node.y() - 20 - text.height(), text.width(), text.height());
    // Takes the condition as a parameter, so that white and dark pixels are counted over the same
    // rectangle. Both ends are included, since right() and bottom() are the last pixels inside.
    const auto count = [](const QImage &image, const QRect &rect, auto predicate) {
        int n = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                n += predicate(QColor(image.pixel(x, y))) ? 1 : 0;
        return n;
    };
    const auto white = [](const QColor &c) { return c == QColor(255, 255, 255); };
    const auto dark = [](const QColor &c) { return c.red() < 80 && c.green() < 80; };

    QImage chart = widget.grab().toImage();
    // Taken before the click, so that the white found later must come from the selection.
    QCOMPARE(count(chart, label, white), 0);
    QVERIFY(colorAt(chart, QPoint(node.x() + 20, node.y())) != QColor(255, 255, 255));

    QTest::mouseClick(&widget, Qt::LeftButton, {}, node);
    chart = widget.grab().toImage();
    // A white ring on the node's edge, a white box with dark text above right.
    QCOMPARE(colorAt(chart, QPoint(node.x() + 20, node.y())), QColor(255, 255, 255));
    QCOMPARE(colorAt(chart, QPoint(node.x(), node.y() + 20)), QColor(255, 255, 255));
    QCOMPARE(colorAt(chart, node), nodeColor);
    const int area = label.width() * label.height();
    // Over half the box has to be white, since the letters cover the rest. This also gives the
    // dark count below its meaning, because the plain black background is dark too.
    QVERIFY(count(chart, label, white) > area / 2);
    QVERIFY(count(chart, label, dark) > 0);
}

void TestDistanceWidget::hoverFollowsMouse()
{
    Series series({ 0.0f, 3.0f, 5.0f });
    CountingDistanceWidget widget;
    QVERIFY(showDrawn(widget, QSize(600, 400), series.frames));
    const QPoint second = pickCentre(widget.pickingImage(), 2u);
    const QPoint third = pickCentre(widget.pickingImage(), 3u);

    int before = widget.paints;
    QTest::mouseMove(&widget, second);
    // The move passes through the event system, so the flags are polled instead of being compared
    // at once.
    QTRY_COMPARE(widget.hoveredFlags(), std::vector<int>({ 0, 1, 0 }));
    QTRY_VERIFY(widget.paints > before);

    // Straight onto another node: only that one is hovered.
    QTest::mouseMove(&widget, third);
    QTRY_COMPARE(widget.hoveredFlags(), std::vector<int>({ 0, 0, 1 }));

    // A spoke is not in the picking image; the background neither.
    before = widget.paints;
    // R is 180 here and the third frame lies on the left at about x = 120, so the probe is (300 +
    // 120) / 2 - 30 = 180. That is on the spoke, 60 pixels from the node's centre.
    QTest::mouseMove(&widget, QPoint((300 + third.x()) / 2 - 30, 200));
    QTRY_COMPARE(widget.hoveredFlags(), zeros(3));
    QTRY_VERIFY(widget.paints > before);
    QTest::mouseMove(&widget, second);
    QTRY_COMPARE(widget.hoveredFlags(), std::vector<int>({ 0, 1, 0 }));
    // Moving from a node to the empty corner has to clear the flag by itself, without another node
    // taking over.
    QTest::mouseMove(&widget, QPoint(3, 3));
    QTRY_COMPARE(widget.hoveredFlags(), zeros(3));
}

void TestDistanceWidget::leftReleaseTogglesSelection()
{
    Series series({ 0.0f, 3.0f, 5.0f });
    CountingDistanceWidget widget;
    QVERIFY(showDrawn(widget, QSize(600, 400), series.frames));
    const QPoint second = pickCentre(widget.pickingImage(), 2u);

    QTest::mouseClick(&widget, Qt::LeftButton, {}, second);
    QCOMPARE(widget.selectedFlags(), std::vector<int>({ 0, 1, 0 }));
    // A second click on the same node undoes the first.
    QTest::mouseClick(&widget, Qt::LeftButton, {}, second);
    QCOMPARE(widget.selectedFlags(), zeros(3));

    // The right button changes nothing but still repaints.
    QTest::qWait(50);
    const int before = widget.paints;
    {
        // Through the window, as from a real mouse: the press opens the
        // context menu, which the user closes.
        const MenuAnswer closer;
        QTest::mouseClick(widget.windowHandle(), Qt::RightButton, {}, second);
        // Shows that the click did arrive and open a menu, so the unchanged flags below are not
        // due to a lost event.
        QCOMPARE(int(closer.menus.size()), 1);
    }
    QCOMPARE(widget.selectedFlags(), zeros(3));
    QTRY_VERIFY(widget.paints > before);

    // A press alone selects nothing.
    QTest::mousePress(&widget, Qt::LeftButton, {}, second);
    QCOMPARE(widget.selectedFlags(), zeros(3));
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, second);
    QCOMPARE(widget.selectedFlags(), std::vector<int>({ 0, 1, 0 }));
}

void TestDistanceWidget::selectedFramesInListOrder()
{
    Series series({ 0.0f, 3.0f, 5.0f });
    DistanceWidget widget;
    widget.resize(600, 400);
    widget.setFrames(series.frames);
    widget.grab();

    QTest::mouseClick(&widget, Qt::LeftButton, {}, pickCentre(widget.pickingImage(), 3u));
    QTest::mouseClick(&widget, Qt::LeftButton, {}, pickCentre(widget.pickingImage(), 1u));
    // Starts with a frame that is not selected, to show that the call discards what the caller had
    // in the vector.
    std::vector<Frame *> selection { series.frames[1] };
    widget.selectedFrames(selection);
    // Frame 3 was clicked before frame 1, yet the result follows the list, because it is gathered
    // from the flags and not from the order of clicks.
    QCOMPARE(selection, std::vector<Frame *>({ series.frames[0], series.frames[2] }));
    QCOMPARE(widget.selectedFlags(), std::vector<int>({ 1, 0, 1 }));
}

void TestDistanceWidget::doubleClickRecentres()
{
    Series series({ 0.0f, 3.0f, 5.0f });
    CountingDistanceWidget widget;
    QVERIFY(showDrawn(widget, QSize(600, 400), series.frames));
    const QPoint second = pickCentre(widget.pickingImage(), 2u);
    const QPoint third = pickCentre(widget.pickingImage(), 3u);

    // Sets up one selected and one hovered frame, on different nodes, so that the later clearing
    // can be seen for each kind of flag.
    QTest::mouseClick(&widget, Qt::LeftButton, {}, third);
    sendMouse(&widget, QEvent::MouseMove, Qt::NoButton, second);
    QCOMPARE(widget.hoveredFlags(), std::vector<int>({ 0, 1, 0 }));
    QCOMPARE(widget.selectedFlags(), std::vector<int>({ 0, 0, 1 }));

    // A right double-click changes nothing but repaints.
    QTest::qWait(50);
    int before = widget.paints;
    {
        const MenuAnswer closer;
        QTest::mouseDClick(widget.windowHandle(), Qt::RightButton, {}, third);
        // At least one menu is asked for rather than exactly one, since a double-click holds more
        // than one press.
        QVERIFY(!closer.menus.empty());
    }
    QCOMPARE(widget.currentCenterFrame(), series.frames[0]);
    QCOMPARE(widget.selectedFlags(), std::vector<int>({ 0, 0, 1 }));
    QTRY_VERIFY(widget.paints > before);

    // On the background: nothing changes.
    QTest::mouseDClick(&widget, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(widget.currentCenterFrame(), series.frames[0]);
    QCOMPARE(widget.selectedFlags(), std::vector<int>({ 0, 0, 1 }));

    // A left double-click on a node makes it the centre and clears every flag.
    before = widget.paints;
    QTest::mouseDClick(&widget, Qt::LeftButton, {}, third);
    QCOMPARE(widget.currentCenterFrame(), series.frames[2]);
    // The values are 0, 3 and 5, and the centre is now 5: 5, 2 and 0.
    QCOMPARE(widget.currentDistances(), std::vector<float>({ 5.0f, 2.0f, 0.0f }));
    QCOMPARE(widget.hoveredFlags(), zeros(3));
    QCOMPARE(widget.selectedFlags(), zeros(3));
    QTRY_VERIFY(widget.paints > before);
    QTRY_VERIFY(!widget.needsRedraw());
    // rect().center() of 600 x 400 is (299, 199), one pixel off the chart's middle (300, 200) and
    // well inside the node.
    QCOMPARE(pickAt(widget, widget.rect().center() + QPoint(0, 0)), 3u);
}

void TestDistanceWidget::outOfRangePositionsIgnored_data()
{
    QTest::addColumn<QPoint>("position");

    QTest::newRow("x = -1") << QPoint(-1, 200);
    // Valid columns run from 0 to 599, so 600 is the first one outside; the same holds for 400 in
    // the last row.
    QTest::newRow("x = width") << QPoint(600, 200);
    QTest::newRow("y = -1") << QPoint(300, -1);
    QTest::newRow("y = height") << QPoint(300, 400);
}

void TestDistanceWidget::outOfRangePositionsIgnored()
{
    QFETCH(QPoint, position);

    Series series({ 0.0f, 3.0f, 5.0f });
    CountingDistanceWidget widget;
    QVERIFY(showDrawn(widget, QSize(600, 400), series.frames));
    const QPoint second = pickCentre(widget.pickingImage(), 2u);
    // Hovering over a node first makes a wrong reaction visible: clearing the flags before the
    // range check would lose this one.
    sendMouse(&widget, QEvent::MouseMove, Qt::NoButton, second);
    QCOMPARE(widget.hoveredFlags(), std::vector<int>({ 0, 1, 0 }));
    QTest::qWait(50);
    const int before = widget.paints;

    sendMouse(&widget, QEvent::MouseMove, Qt::NoButton, position);
    QCOMPARE(widget.hoveredFlags(), std::vector<int>({ 0, 1, 0 }));
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, position);
    QCOMPARE(widget.hoveredFlags(), std::vector<int>({ 0, 1, 0 }));
    QTest::mouseDClick(&widget, Qt::LeftButton, {}, position);
    QCOMPARE(widget.hoveredFlags(), std::vector<int>({ 0, 1, 0 }));
    QCOMPARE(widget.selectedFlags(), zeros(3));
    QCOMPARE(widget.currentCenterFrame(), series.frames[0]);
    QTest::qWait(50);
    // Positions outside are dropped before any other work, so not even a repaint is requested.
    // Reading the picking image there would be out of range.
    QCOMPARE(widget.paints, before);
}

void TestDistanceWidget::unknownColourIsReported()
{
    Series seven({ 0, 1, 2, 3, 4, 5, 6 });
    DistanceWidget widget;
    std::ostringstream out;
    // Sends the messages to a string, so that the text for a failed lookup can be compared.
    widget.setDiagnosticStream(out);
    widget.resize(600, 400);
    widget.setFrames(seven.frames);
    widget.grab();
    const QPoint seventh = pickCentre(widget.pickingImage(), 7u);
    const QPoint second = pickCentre(widget.pickingImage(), 2u);

    // Only five frames are known now, but the picking image is not redrawn
    // before the next paint.
    widget.setFrames(std::vector<Frame *>(seven.frames.begin(), seven.frames.begin() + 5));
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, seventh);
    QCOMPARE(QString::fromStdString(out.str()), QStringLiteral("Failed to find color: 7\n"));
    QCOMPARE(widget.selectedFlags(), zeros(5));

    // A move clears the hover flags before the lookup fails.
    sendMouse(&widget, QEvent::MouseMove, Qt::NoButton, second);
    // Colour 2 is still known, so hovering works with the outdated image and leaves a flag for the
    // next move to clear.
    QCOMPARE(widget.hoveredFlags(), std::vector<int>({ 0, 1, 0, 0, 0 }));
    // Empties the stream, so that the next comparison sees the message of one event alone.
    out.str(std::string());
    sendMouse(&widget, QEvent::MouseMove, Qt::NoButton, seventh);
    QCOMPARE(QString::fromStdString(out.str()), QStringLiteral("Failed to find color: 7\n"));
    QCOMPARE(widget.hoveredFlags(), zeros(5));

    out.str(std::string());
    QTest::mouseDClick(&widget, Qt::LeftButton, {}, seventh);
    QCOMPARE(QString::fromStdString(out.str()), QStringLiteral("Failed to find color: 7\n"));
    // The failed lookup ends the double-click before any recentring.
    QCOMPARE(widget.currentCenterFrame(), seven.frames[0]);
}

void TestDistanceWidget::wheelZoomsAroundThePointerAndPickingFollows()
{
    // Forty frames crowd the chart, so zooming moves many nodes and several overlap, which the
    // checks below have to allow for.
    Series series(crowd(40));
    DistanceWidget widget;
    QVERIFY(showDrawn(widget, QSize(800, 500), series.frames));
    const QImage before = widget.grab().toImage();
    // Index 1 has angle 0 and lies to the right of the middle, about 167 pixels out at this size.
    const QPoint pointer = widget.drawnPoints()[1];
    QCOMPARE(pickAt(widget, pointer), 2u);

    // Four notches in: twice the spread; the node under the pointer stays.
    for (int i = 0; i < 4; ++i)
        sendWheel(&widget, pointer, 120);
    // Qt reports 120 units for one wheel notch, so four events make level 4. The node's offset
    // grows from about 167 to 334, and the middle moves left to about x = 233 to keep it under the
    // pointer.
    QCOMPARE(widget.chartView().zoomLevel, 4);
    const QImage zoomed = widget.grab().toImage();
    const std::vector<QPoint> &points = widget.drawnPoints();
    QCOMPARE(points, widget.chartGeometry().framePoints(widget.currentDistances(), 0));
    // The tolerance allows for rounding to whole pixels in the steps of the zoom.
    QVERIFY((points[1] - pointer).manhattanLength() <= 6);
    // Every node is picked where it is drawn now, also those that moved.
    int inside = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!QRect(0, 0, 800, 500).contains(points[i]))
            continue;
        ++inside;
        // A node hidden under a later one in the picking image is skipped. Index 0 is not, because
        // the chart draws the centre node last and its colour has to show in any case.
        if (pickAt(widget, points[i]) != unsigned(i + 1) && i != 0)
            continue; // covered by a later node
        QVERIFY(colorAt(zoomed, points[i]) == nodeColor
                || colorAt(zoomed, points[i]) == centerColor);
    }
    // Without this, a zoom that pushed nearly all nodes outside would leave the loop with little
    // to check.
    QVERIFY(inside > 5);
    // A node that moved is hovered where it is drawn now.
    size_t moved = 2;
    while (moved < points.size()
           && (!QRect(0, 0, 800, 500).contains(points[moved])
               || pickAt(widget, points[moved]) != unsigned(moved + 1)))
        ++moved;
    QVERIFY(moved < points.size());
    sendMouse(&widget, QEvent::MouseMove, Qt::NoButton, points[moved]);
    QCOMPARE(widget.hoveredFlags()[moved], 1);
    QVERIFY(zoomed != before);

    // A fraction of a notch does nothing until the notch is complete.
    sendWheel(&widget, pointer, -60);
    QCOMPARE(widget.chartView().zoomLevel, 4);
    sendWheel(&widget, pointer, -60);
    QCOMPARE(widget.chartView().zoomLevel, 3);
}

void TestDistanceWidget::middleDragPans()
{
    Series series({ 0.0f, 2.0f, 3.0f });
    DistanceWidget widget;
    QVERIFY(showDrawn(widget, QSize(600, 400), series.frames));
    const std::vector<QPoint> before = widget.drawnPoints();

    QTest::mousePress(&widget, Qt::MiddleButton, {}, QPoint(100, 100));
    sendMouse(&widget, QEvent::MouseMove, Qt::MiddleButton, QPoint(120, 110));
    sendMouse(&widget, QEvent::MouseMove, Qt::MiddleButton, QPoint(130, 85));
    QTest::mouseRelease(&widget, Qt::MiddleButton, {}, QPoint(130, 85));
    // Pan adds up from move to move: (20, 10) and then (10, -25) make (30, -15), which is also the
    // end point minus the start point.
    QCOMPARE(widget.chartView().pan, QPoint(30, -15));
    // Panning hovers and marks nothing.
    QCOMPARE(widget.hoveredFlags(), zeros(3));
    QCOMPARE(widget.selectedFlags(), zeros(3));

    const QImage chart = widget.grab().toImage();
    for (size_t i = 0; i < before.size(); ++i) {
        const QPoint moved = before[i] + QPoint(30, -15);
        // Every node moves by the same amount, the centre included. The scale and the angles are
        // unchanged by a pan.
        QCOMPARE(widget.drawnPoints()[i], moved);
        QCOMPARE(pickAt(widget, moved), unsigned(i + 1));
        QCOMPARE(colorAt(chart, moved), i == 0 ? centerColor : nodeColor);
    }
    // Moves without the middle button hover again.
    sendMouse(&widget, QEvent::MouseMove, Qt::NoButton, before[2] + QPoint(30, -15));
    QCOMPARE(widget.hoveredFlags(), std::vector<int>({ 0, 0, 1 }));
}

void TestDistanceWidget::doubleClickOnBackgroundAndKeysRestoreTheView_data()
{
    QTest::addColumn<int>("key");

    // 0 marks the row that uses the mouse. It cannot be confused with the key in the last row,
    // since Qt::Key_0 has the code of the character 0, which is 48.
    QTest::newRow("double-click on the background") << 0;
    QTest::newRow("Home") << int(Qt::Key_Home);
    QTest::newRow("0") << int(Qt::Key_0);
}

void TestDistanceWidget::doubleClickOnBackgroundAndKeysRestoreTheView()
{
    QFETCH(int, key);

    Series series(crowd(12));
    DistanceWidget widget;
    QVERIFY(showDrawn(widget, QSize(640, 480), series.frames));
    const QImage specified = widget.grab().toImage();
    // A copy of its own, so that the later redraws of the widget's buffer cannot change the
    // picture kept for comparison.
    const QImage specifiedPick = widget.pickingImage().copy();

    sendWheel(&widget, QPoint(500, 200), 3 * 120);
    QTest::mousePress(&widget, Qt::MiddleButton, {}, QPoint(10, 10));
    sendMouse(&widget, QEvent::MouseMove, Qt::MiddleButton, QPoint(40, 40));
    QTest::mouseRelease(&widget, Qt::MiddleButton, {}, QPoint(40, 40));
    // Zoom and pan have to be in effect beforehand, or restoring the default view would prove
    // nothing.
    QVERIFY(!widget.chartView().isDefault());
    QVERIFY(widget.grab().toImage() != specified);

    if (key == 0) {
        // Far from every node: the corner opposite the tray, below the caption.
        const QPoint background(2, 470);
        // Makes sure that the point is background in the zoomed view: on a node the double-click
        // would recentre the chart instead of restoring the view.
        QCOMPARE(pickAt(widget, background), 0u);
        QTest::mouseDClick(&widget, Qt::LeftButton, {}, background);
    } else {
        QTest::keyClick(&widget, Qt::Key(key));
    }
    QVERIFY(widget.chartView().isDefault());
    // The specified picture, pixel for pixel, and the same picking image.
    QCOMPARE(widget.grab().toImage(), specified);
    QCOMPARE(widget.pickingImage(), specifiedPick);
    // Only the view is restored; the centre frame is not part of it.
    QCOMPARE(widget.currentCenterFrame(), series.frames[0]);
}

void TestDistanceWidget::centreNameAlwaysShown()
{
    Series series({ 0.0f, 2.0f, 3.0f });
    series.frames[0]->setName(QStringLiteral("monday"));
    series.frames[2]->setName(QStringLiteral("wednesday, a longer name"));
    DistanceWidget widget;
    widget.resize(600, 400);
    widget.setFrames(series.frames);

    // A white caption with dark text in the top-left corner, as wide as its text.
    const auto captionOf = [&](const QString &name) {
        // The layout box of 10,000 pixels is far larger than any name here, so the measured size
        // is that of the unbroken text.
        const QRect text = QFontMetrics(widget.font())
                               .boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignHCenter,
                                             QStringLiteral("Centre: ") + name
                                                 + QStringLiteral(" \u00B7 Simple Distance"));
        // The geometry is asked for at each call, so the rectangle fits the widget as it is at
        // that moment.
        return widget.chartGeometry().captionRect(text.size());
    };
    const auto whiteAndDark = [](const QImage &image, const QRect &rect) {
        int white = 0, dark = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor c(image.pixel(x, y));
                // Each comparison counts as 0 or 1. Dark takes in shades below 80, since smoothed
                // letters are not pure black.
                white += c == QColor(255, 255, 255);
                dark += c.red() < 80 && c.green() < 80 && c.blue() < 80;
            }
        }
        return std::make_pair(white, dark);
    };
    QImage chart = widget.grab().toImage();
    QRect caption = captionOf(QStringLiteral("monday"));
    auto [white, dark] = whiteAndDark(chart, caption);
    // The white majority shows the box and the dark pixels show the text in it; neither would be
    // enough alone on a black chart.
    QVERIFY(white > caption.width() * caption.height() / 2);
    QVERIFY(dark > 0);
    // Beyond the caption's end lies the black background.
    QCOMPARE(colorAt(chart, QPoint(caption.right() + 8, caption.center().y())), QColor(0, 0, 0));

    // The new centre has a longer name, so the caption has to be measured and drawn again for it.
    widget.setCenterFrame(series.frames[2]);
    chart = widget.grab().toImage();
    caption = captionOf(series.frames[2]->name());
    std::tie(white, dark) = whiteAndDark(chart, caption);
    QVERIFY(white > caption.width() * caption.height() / 2);
    QVERIFY(dark > 0);

    // No frames, no caption.
    widget.clearFrames();
    chart = widget.grab().toImage();
    QCOMPARE(colorAt(chart, caption.center()), QColor(0, 0, 0));
}

void TestDistanceWidget::labelNearTheEdgeStaysInside()
{
    // The farthest frame touches the right edge of a square widget; its long
    // label would be cut there and moves to the left of the node.
    Series series({ 0.0f, 4.0f, 1.0f });
    series.frames[1]->setName(QStringLiteral("a rather long frame name.csv"));
    DistanceWidget widget;
    widget.resize(400, 400);
    widget.setFrames(series.frames);
    widget.grab();
    const QPoint node = widget.drawnPoints()[1];
    // R is 200 - 20 = 180, so the node lies at x = 380, or 379 after truncation, and leaves no
    // room for text on its right.
    QVERIFY(node.x() >= 400 - 21);
    QTest::mouseClick(&widget, Qt::LeftButton, {}, node);
    const QImage chart = widget.grab().toImage();
    const QRect text =
        QFontMetrics(widget.font())
            .boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignHCenter, series.frames[1]->name());
    const QRect label = widget.chartGeometry().labelRect(node, text.size());
    // QRect::right() is the last column inside the rectangle. The label therefore ends in the
    // column just before the node's square, whose left edge is at node.x() - 20.
    QCOMPARE(label.right(), node.x() - 20 - 1);
    QCOMPARE(label.bottom(), node.y() - 20 - 1);
    int white = 0;
    for (int y = label.top(); y <= label.bottom(); ++y)
        for (int x = label.left(); x <= label.right(); ++x)
            white += colorAt(chart, QPoint(x, y)) == QColor(255, 255, 255);
    QVERIFY(white > label.width() * label.height() / 2);
}

void TestDistanceWidget::ringValuesShowOverADenseChart()
{
    // The rings are remembered in the settings: not in the user's.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Has to come before the widget is told to show its rings, since that is what gets stored. The
    // temporary directory lives until the test ends.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       dir.filePath(QStringLiteral("settings")));
    // Three thousand frames at distances spread over 0 to 10 from the first:
    // their nodes cover the whole disc, where the rings' values are written.
    std::vector<float> values;
    // 37 and 1000 share no factor, so i * 37 modulo 1000 goes through all of 0 to 999 before it
    // repeats. Three thousand frames thus hold each distance from 0.00 to 9.99 three times, in
    // mixed order.
    for (int i = 0; i < 3000; ++i)
        values.push_back(float((i * 37) % 1000) / 100.0f);
    Series series(values);
    DistanceWidget widget;
    widget.resize(600, 600);
    widget.setFrames(series.frames);
    widget.setShowsDistanceRings(true);
    // The image is taken while the rings are on; switching them off afterwards changes the stored
    // choice but not this picture. Format_RGB32 drops alpha, so the colours compare directly.
    const QImage chart = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    widget.setShowsDistanceRings(false);

    const ChartGeometry geometry = widget.chartGeometry();
    const std::vector<double> rings = geometry.ringDistances();
    // Makes sure that the loop below has several rings to check.
    QVERIFY(rings.size() >= 3);
    const QFontMetrics metrics(widget.font());
    const QColor backdrop = chartRingBackdrop();
    for (double distance : rings) {
        const QString text = ringLabelText(distance);
        // The box is worked out from the text's measured size, just as the painter has to do, so
        // both depend on the same font.
        const QRect box = geometry.ringLabelRect(distance, metrics.size(0, text));
        QVERIFY(chart.rect().contains(box));
        // Only the backdrop and the grey of the text show in the box, never
        // a node's colour.
        int backdropPixels = 0;
        int textPixels = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor colour = colorAt(chart, QPoint(x, y));
                const QString where =
                    QStringLiteral("%1 at %2, %3 (%4)").arg(text).arg(x).arg(y).arg(colour.name());
                // Node colours have unequal channels, such as (100, 255, 100), so one node pixel
                // showing through the backdrop fails here.
                QVERIFY2(colour.red() == colour.green() && colour.green() == colour.blue(),
                         qPrintable(where));
                backdropPixels += colour == backdrop;
                textPixels += colour.green() > 100;
            }
        }
        QVERIFY2(textPixels > 0, qPrintable(text));
        // The backdrop has to fill over a third of the box, so letters without a proper ground
        // behind them are not enough.
        QVERIFY2(backdropPixels > box.width() * box.height() / 3, qPrintable(text));
    }
}

void TestDistanceWidget::tooltipShowsDistanceAndMean()
{
    // Simple Distances from f1: 0, 2, 6; means f1 8/3, f2 6/3, f3 10/3.
    Series series({ 1.0f, 3.0f, 7.0f });
    DistanceWidget widget;
    QVERIFY(showDrawn(widget, QSize(600, 400), series.frames));
    const QPoint node = widget.drawnPoints()[1];

    // The event is sent directly, with the position in both widget and screen coordinates, so the
    // test does not wait for Qt's tooltip delay.
    QHelpEvent help(QEvent::ToolTip, node, widget.mapToGlobal(node));
    QApplication::sendEvent(&widget, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    // The distance is |3 - 1| = 2 and the mean (2 + 0 + 4) / 3 = 2. The frame's distance to itself
    // counts in the mean.
    QCOMPARE(QToolTip::text(), QStringLiteral("f2\nDistance from the centre: 2\n"
                                              "Mean distance to all frames: 2"));
    // The mean is the one the search compares.
    std::vector<double> means;
    meanDistances(findDistanceFunction(widget.distanceFunction()), series.frames, means);
    QCOMPARE(widget.meanDistance(1), means[1]);
    QCOMPARE(widget.meanDistance(2), means[2]);
    QVERIFY(widget.frameToolTip(0).startsWith(QStringLiteral("f1 (centre)\n")));
    // 10 / 3 is shown with six significant digits.
    QVERIFY(widget.frameToolTip(2).endsWith(QStringLiteral("to all frames: 3.33333")));

    // Over the background the tooltip goes.
    QHelpEvent away(QEvent::ToolTip, QPoint(5, 390), widget.mapToGlobal(QPoint(5, 390)));
    QApplication::sendEvent(&widget, &away);
    // Qt may hide a tooltip after a short delay, so this is polled too.
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TestDistanceWidget::shortenedCaptionGivesTheWholeNameOnHover()
{
    const QString name = QStringLiteral("rolling window 1970Q2-1975Q1 of a long series.csv");
    Series series({ 1.0f, 3.0f }, { name, "other.csv" });
    DistanceWidget widget;
    QVERIFY(showDrawn(widget, QSize(240, 300), series.frames));
    // The caption is cut to the chart's width; in the top-left corner is its start.
    const QString whole =
        QStringLiteral("Centre: ") + name + QStringLiteral(" \u00B7 Simple Distance");
    // Guards the setup: if the font were small enough for the whole caption to fit, nothing would
    // be shortened.
    QVERIFY(QFontMetrics(widget.font()).horizontalAdvance(whole) > widget.width());
    const QPoint corner(10, 10);
    QHelpEvent help(QEvent::ToolTip, corner, widget.mapToGlobal(corner));
    QApplication::sendEvent(&widget, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    // The tooltip carries the full text even though the caption drawn at that place is cut.
    QCOMPARE(QToolTip::text(), whole);

    QHelpEvent away(QEvent::ToolTip, QPoint(5, 290), widget.mapToGlobal(QPoint(5, 290)));
    QApplication::sendEvent(&widget, &away);
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TestDistanceWidget::tooltipShowsTheNameAsWritten_data()
{
    // name is what the frame is called and shown is what a reader has to see. They differ only
    // where characters have no visible form.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "f2"
                           << "f2";
    QTest::newRow("table markup") << "<table width=300><tr><td>x.csv"
                                  << "<table width=300><tr><td>x.csv";
    // Taken as markup, this name would be displayed as a & b; the tags and the entity have to stay
    // readable as typed.
    QTest::newRow("entity and tags") << "<b>a</b> &amp; b"
                                     << "<b>a</b> &amp; b";
    // The bytes 1 and 27 come out as a backslash, an x and two upper-case hexadecimal digits; the
    // printable characters after them are kept.
    QTest::newRow("control characters") << "a\x01\x1b[2Jb"
                                        << "a\\x01\\x1B[2Jb";
}

void TestDistanceWidget::tooltipShowsTheNameAsWritten()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    Series series({ 1.0f, 3.0f, 7.0f }, { "f1", name, "f3" });
    DistanceWidget widget;
    QVERIFY(showDrawn(widget, QSize(600, 400), series.frames));
    const QPoint node = widget.drawnPoints()[1];
    QHelpEvent help(QEvent::ToolTip, node, widget.mapToGlobal(node));
    QApplication::sendEvent(&widget, &help);
    QTRY_VERIFY(QToolTip::isVisible());

    // What the tooltip's label shows: rich text when Qt takes it for that.
    const QString tip = QToolTip::text();
    // The document stands in for the label and interprets the text as Qt would. An escaped name
    // thus turns back into its characters, while raw tags would vanish and fail the comparison.
    QTextDocument document;
    if (Qt::mightBeRichText(tip))
        document.setHtml(tip);
    else
        document.setPlainText(tip);
    QCOMPARE(document.toPlainText(),
             shown
                 + QStringLiteral("\nDistance from the centre: 2\nMean distance to all frames: 2"));
    // Otherwise the next row could find this tooltip still visible and read it before its own
    // appears.
    QToolTip::hideText();
}

void TestDistanceWidget::searchWithoutFiniteMeanIsReported()
{
    Series series({ 0.0f, notANumber, 5.0f });
    series.frames[1]->setName(QStringLiteral("broken.csv"));
    DistanceWidget widget;
    widget.setFrames(series.frames);
    // This concerns the frame's own values, not its distances: frame 0 is finite although its
    // distance to frame 1 is NaN.
    QVERIFY(widget.holdsNonFiniteValues(1));
    QVERIFY(!widget.holdsNonFiniteValues(0));
    QSignalSpy failed(&widget, &DistanceWidget::meanSearchFailed);
    // Starts at the last frame, so that the fall back to the first is a visible change.
    widget.setCenterFrame(series.frames[2]);
    widget.loadMinDistance();
    QCOMPARE(failed.count(), 1);
    // The second argument of the first signal is the text, and it ends with the one frame that
    // made the means NaN. Each mean includes the distance to that frame.
    QVERIFY(failed[0][1].toString().endsWith(QStringLiteral(": broken.csv")));
    // The search's own choice stands: no mean wins, so the first frame.
    QCOMPARE(widget.currentCenterFrame(), series.frames[0]);
    widget.loadMaxDistance();
    // Each failing search reports once, even when the cause is the same as before.
    QCOMPARE(failed.count(), 2);

    // One concept under Sample Stdev: no frame is at fault, the measure is named.
    Frame one, two;
    one.init(1);
    two.init(1);
    one.setName(QStringLiteral("one"));
    two.setName(QStringLiteral("two"));
    // Set before the frames are loaded, so that setFrames computes with this measure. A sample
    // deviation divides by the count minus 1, which is 0 for one concept.
    widget.setDistanceFunction(QStringLiteral("Sample Stdev"));
    widget.setFrames({ &one, &two });
    widget.loadMinDistance();
    QCOMPARE(failed.count(), 3);
    QVERIFY(failed[2][1].toString().contains(QStringLiteral("\"Sample Stdev\"")));

    // Finite means: silence.
    Series fine({ 0.0f, 1.0f, 5.0f });
    // The measure is changed back first, because Sample Stdev would otherwise be applied to the
    // new frames as well.
    widget.setDistanceFunction(QStringLiteral("Simple Distance"));
    widget.setFrames(fine.frames);
    widget.loadMaxDistance();
    widget.loadMinDistance();
    // The count stays at 3 after two more searches, so success is not signalled through
    // meanSearchFailed.
    QCOMPARE(failed.count(), 3);
}

// Unlike plain geometry, widgets, tooltips and fonts need a QApplication, which this macro creates
// before the tests run.
QTEST_MAIN(TestDistanceWidget)
#include "tst_distance_widget.moc"
