#include "app/general_exception.h"
#include "distance/distance_functions.h"
#include "frame/frame.h"
#include "ui/distance_widget.h"
#include "ui_test_support.h"

#include <QtTest>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

namespace {

const QColor nodeColor(100, 255, 100);
const QColor centerColor(255, 100, 100);
const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

// Frames the test owns: two concepts each, the only non-diagonal value in
// cell (0, 1), so the Simple Distance of two of them is |v1 - v2|.
struct Series
{
    std::vector<std::unique_ptr<Frame>> owned;
    std::vector<Frame *> frames;

    explicit Series(const std::vector<float> &values)
    {
        for (size_t i = 0; i < values.size(); ++i) {
            auto frame = std::make_unique<Frame>();
            frame->init(2);
            frame->cell(0, 0) = 0.0f;
            frame->cell(0, 1) = values[i];
            frame->cell(1, 0) = 0.0f;
            frame->cell(1, 1) = 0.0f;
            frame->setName(QStringLiteral("f%1").arg(i + 1));
            frames.push_back(frame.get());
            owned.push_back(std::move(frame));
        }
    }
};

// Counts paint events, to see whether an operation requested a repaint.
class CountingDistanceWidget : public DistanceWidget
{
public:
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
    widget.resize(size);
    widget.setFrames(frames);
    widget.show();
    return QTest::qWaitForWindowExposed(&widget)
            && QTest::qWaitFor([&] { return !widget.needsRedraw(); });
}

// The pick colour under `point`.
unsigned int pickAt(const DistanceWidget &widget, QPoint point)
{
    return widget.pickingImage().pixel(point) & 0xffffffu;
}

QColor colorAt(const QImage &image, QPoint point)
{
    return QColor(image.pixel(point));
}

void sendMouse(QWidget *widget, QEvent::Type type, Qt::MouseButton button, QPoint pos)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

std::vector<int> zeros(size_t n)
{
    return std::vector<int>(n, 0);
}

} // namespace

class TestDistanceWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();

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
    void nonFiniteOffsetsSitInTheMiddle_data();
    void nonFiniteOffsetsSitInTheMiddle();
    void resizeRedrawsForNewSize();
    void selectedFrameGetsRingAndLabel();

    void hoverFollowsMouse();
    void leftReleaseTogglesSelection();
    void selectedFramesInListOrder();
    void doubleClickRecentres();
    void outOfRangePositionsIgnored_data();
    void outOfRangePositionsIgnored();
    void unknownColourIsReported();
};

void TestDistanceWidget::init()
{
    if (QByteArray(QTest::currentTestFunction()) != "missingDefaultMeasureFails")
        registerDistanceFunctions();
}

void TestDistanceWidget::missingDefaultMeasureFails()
{
    if (findDistanceFunction(QStringLiteral("Simple Distance")))
        QSKIP("the measures were registered by an earlier test");
    try {
        DistanceWidget widget;
        QFAIL("constructed without its default measure");
    } catch (GeneralException &error) {
        const QString message = QString::fromUtf8(error.message());
        QVERIFY2(message.startsWith(QStringLiteral("distance_widget - ")), qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral(
                         " : Failed to find default distance function [Simple Distance]")),
                 qPrintable(message));
    }
}

void TestDistanceWidget::startsEmpty()
{
    DistanceWidget widget;
    QCOMPARE(widget.currentCenterFrame(), nullptr);
    QVERIFY(widget.shownFrames().empty());
    QVERIFY(widget.hoveredFlags().empty());
    QVERIFY(widget.selectedFlags().empty());
    QCOMPARE(widget.distanceFunction(), QStringLiteral("Simple Distance"));
    QVERIFY(widget.needsRedraw());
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
    widget.setDistanceFunction(QStringLiteral("Sample Stdev"));
    widget.refreshDistances();
    widget.loadMinDistance();
    widget.loadMaxDistance();
    QCOMPARE(widget.currentCenterFrame(), nullptr);
    QVERIFY(widget.currentDistances().empty());
    QCOMPARE(widget.largestDistance(), FLT_MIN);
    QTRY_VERIFY(!widget.needsRedraw());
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
    QCOMPARE(widget.currentDistances(), std::vector<float>({ 0.0f, 3.0f, 3.0f }));
    QCOMPARE(widget.largestDistance(), 3.0f);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(widget.colorForFrame(series.frames[size_t(i)]), unsigned(i + 1));
        QCOMPARE(widget.frameForColor(unsigned(i + 1)), series.frames[size_t(i)]);
    }
    QCOMPARE(widget.frameForColor(0u), nullptr);
    QCOMPARE(widget.frameForColor(4u), nullptr);
    QCOMPARE(widget.hoveredFlags(), zeros(3));
    QCOMPARE(widget.selectedFlags(), zeros(3));
    QVERIFY(widget.needsRedraw());
    QTRY_VERIFY(widget.paints > before);
}

void TestDistanceWidget::emptySetFramesChangesNothing()
{
    CountingDistanceWidget widget;
    QVERIFY(showDrawn(widget, QSize(300, 200)));
    QTest::qWait(50);
    const int before = widget.paints;

    widget.setFrames({});
    QCOMPARE(widget.currentCenterFrame(), nullptr);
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
    widget.grab();
    QVERIFY(!widget.needsRedraw());

    widget.clearFrames();
    QCOMPARE(widget.currentCenterFrame(), nullptr);
    QVERIFY(widget.shownFrames().empty());
    QVERIFY(widget.currentDistances().empty());
    QVERIFY(widget.hoveredFlags().empty());
    QVERIFY(widget.selectedFlags().empty());
    QCOMPARE(widget.frameForColor(1u), nullptr);
    QCOMPARE(widget.colorForFrame(series.frames[0]), 0u);
    QVERIFY(widget.needsRedraw());
    std::vector<Frame *> selection{ series.frames[0] };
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
    QCOMPARE(pickCentre(widget.pickingImage(), 1u), QPoint(-1000, -1000));

    widget.setFrames(second.frames);
    QVERIFY(widget.needsRedraw());
    widget.grab();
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
    QCOMPARE(widget.selectedFlags(), std::vector<int>({ 0, 0, 1, 1 }));

    widget.clearFrames();
    widget.setFrames(second.frames);
    QCOMPARE(widget.hoveredFlags(), zeros(2));
    QCOMPARE(widget.selectedFlags(), zeros(2));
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

    widget.setDistanceFunction(QStringLiteral("Population Stdev"));
    QCOMPARE(widget.distanceFunction(), QStringLiteral("Population Stdev"));
    QCOMPARE(widget.currentDistances(), simple);

    widget.refreshDistances();
    std::vector<float> expected;
    for (Frame *frame : series.frames)
        expected.push_back(populationStdev(*series.frames[0], *frame));
    QCOMPARE(widget.currentDistances(), expected);
    QVERIFY(widget.currentDistances() != simple);

    // Unknown names, a different case or a trailing blank are ignored.
    widget.setDistanceFunction(QStringLiteral("simple distance"));
    widget.setDistanceFunction(QStringLiteral("Simple Distance "));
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
    widget.setCenterFrame(stranger.frames[0]);
    QCOMPARE(widget.currentCenterFrame(), series.frames[0]);
    QVERIFY(!widget.needsRedraw());
    QTest::qWait(50);
    QCOMPARE(widget.paints, before);

    widget.setCenterFrame(series.frames[2]);
    QCOMPARE(widget.currentCenterFrame(), series.frames[2]);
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
    QTest::addColumn<int>("smallest");
    QTest::addColumn<int>("largest");

    // Each row's means (distances |vi - vj| summed over all j, over n):
    // means 11/3, 19/3, 10/3.
    QTest::newRow("middle frame farthest") << std::vector<float>{ 0, 10, 1 } << 2 << 1;
    // Means 2, 4/3, 2: the earlier of the tied largest wins.
    QTest::newRow("tie for the largest") << std::vector<float>{ 0, 2, 4 } << 1 << 0;
    // Means all 1/2.
    QTest::newRow("all means equal") << std::vector<float>{ 0, 1, 0, 1 } << 0 << 0;
    QTest::newRow("single frame") << std::vector<float>{ 5 } << 0 << 0;
    // Means all 0: none exceeds FLT_MIN.
    QTest::newRow("identical frames") << std::vector<float>{ 3, 3, 3 } << 0 << 0;
    // Every mean is NaN (each includes the distance to f2): none ever wins.
    QTest::newRow("NaN frame") << std::vector<float>{ 0, notANumber, 5 } << 0 << 0;
    // Means 1/3, 1/3, 2/3. The best is kept rounded to float, and 1/3 rounds
    // up, so the second (double) 1/3 is smaller than the stored best.
    QTest::newRow("equal means of 1/3") << std::vector<float>{ 0, 0, 1 } << 1 << 2;
    // The first and last means, (3 * 2^24 + 4) / 3 and (3 * 2^24 + 8) / 3, are
    // equal in float but apart in double, where the mean is taken.
    QTest::newRow("means 4/3 apart near 2^24")
            << std::vector<float>{ 0, 16777216, 33554436 } << 1 << 2;
    // The distance 1 + 2^24 is 2^24 in float. Means 2^25 / 3 - 1/3,
    // 2^24 - 1/3 and 2^24: the second is stored as 2^24, which the third
    // does not exceed.
    QTest::newRow("mean equal to the rounded best")
            << std::vector<float>{ 1, 16777216, -16777216 } << 0 << 1;
    // Means 16/5, 22/5, 18/5, 33/5, 15/5.
    QTest::newRow("last frame closest, fourth farthest")
            << std::vector<float>{ 0, -2, 4, 9, 1 } << 4 << 3;
}

void TestDistanceWidget::minMaxMean()
{
    QFETCH(std::vector<float>, values);
    QFETCH(int, smallest);
    QFETCH(int, largest);

    Series series(values);
    DistanceWidget widget;
    widget.setFrames(series.frames);

    const auto checkCentre = [&](int index) {
        QCOMPARE(widget.currentCenterFrame(), series.frames[size_t(index)]);
        // The distances are left computed from the new centre.
        std::vector<float> expected;
        for (Frame *frame : series.frames)
            expected.push_back(simpleDistance(*series.frames[size_t(index)], *frame));
        const std::vector<float> &actual = widget.currentDistances();
        QCOMPARE(actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            QVERIFY(actual[i] == expected[i]
                    || (std::isnan(actual[i]) && std::isnan(expected[i])));
        }
    };

    // Start from the last frame so that a choice of the first is a real choice.
    widget.setCenterFrame(series.frames.back());
    widget.loadMinDistance();
    checkCentre(smallest);
    QVERIFY(widget.needsRedraw());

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
    QTest::mouseClick(&widget, Qt::LeftButton, {}, pickCentre(widget.pickingImage(), 3u));
    QCOMPARE(widget.selectedFlags(), std::vector<int>({ 0, 0, 1 }));

    widget.loadMaxDistance();
    QCOMPARE(widget.currentCenterFrame(), series.frames[1]);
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
    x.init(2);
    x.setName(QStringLiteral("x"));
    Frame y;
    y.init(3);
    y.setName(QStringLiteral("y"));
    DistanceWidget widget;
    try {
        widget.setFrames({ &x, &y });
        QFAIL("frames of different sizes were measured");
    } catch (GeneralException &error) {
        const QString message = QString::fromUtf8(error.message());
        QVERIFY2(message.endsWith(QStringLiteral("Frames [x] and [y] are not compatible")),
                 qPrintable(message));
    }
}

void TestDistanceWidget::emptyChartIsBlack()
{
    DistanceWidget widget;
    widget.resize(800, 500);
    const QImage chart = widget.grab().toImage();
    QCOMPARE(chart.size(), QSize(800, 500));
    QCOMPARE(widget.pickingImage().size(), QSize(800, 500));
    for (int y = 0; y < 500; ++y) {
        for (int x = 0; x < 800; ++x) {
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
    QCOMPARE(colorAt(chart, QPoint(400 + radius - 15, 250)), nodeColor);
    QCOMPARE(colorAt(chart, QPoint(400 + radius + 25, 250)), QColor(0, 0, 0));
    QCOMPARE(pickAt(widget, QPoint(400, 250)), 1u);
    QCOMPARE(pickAt(widget, QPoint(400 + radius, 250)), 2u);
    const QPoint node = pickCentre(widget.pickingImage(), 2u);
    QVERIFY2(node.x() == 400 + radius || node.x() == 400 + radius - 1,
             qPrintable(QString::number(node.x())));
    QCOMPARE(node.y(), 250);

    // The grey spoke joins the two, in the chart only.
    const QPoint spoke(400 + radius / 2, 250);
    QColor grey = colorAt(chart, spoke);
    if (grey == QColor(0, 0, 0))
        grey = colorAt(chart, spoke - QPoint(0, 1));
    QVERIFY(grey.red() > 0);
    QCOMPARE(grey.green(), grey.red());
    QCOMPARE(grey.blue(), grey.red());
    QVERIFY(grey.red() <= 150);
    QCOMPARE(pickAt(widget, spoke), 0u);
}

void TestDistanceWidget::fiveFramesCentreThird()
{
    // Distances from the third frame: 2, 4, 0, 1, 3.
    Series series({ 12.0f, 14.0f, 10.0f, 11.0f, 13.0f });
    DistanceWidget widget;
    widget.resize(800, 500);
    widget.setFrames(series.frames);
    widget.setCenterFrame(series.frames[2]);
    const QImage chart = widget.grab().toImage();

    // The others at 0, 90, 180 and 270 degrees clockwise from the right, at
    // distance * R / 4 from the middle.
    const double r = 230.0 / 4.0;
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
    QCOMPARE(pickAt(widget, QPoint(400, 250)), 2u);
    // The chart draws the centre node over everything else.
    QCOMPARE(colorAt(chart, QPoint(400, 250)), centerColor);
}

void TestDistanceWidget::nonFiniteOffsetsSitInTheMiddle_data()
{
    QTest::addColumn<std::vector<float>>("values");

    QTest::newRow("identical frames: every distance 0") << std::vector<float>{ 2, 2, 2 };
    QTest::newRow("NaN distances") << std::vector<float>{ 0, notANumber, notANumber };
    QTest::newRow("an infinite distance") << std::vector<float>{ 0, infinity, 1 };
}

void TestDistanceWidget::nonFiniteOffsetsSitInTheMiddle()
{
    QFETCH(std::vector<float>, values);

    Series series(values);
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
            if ((pick.pixel(x, y) & 0xffffffu) != 0u && (std::abs(x - 400) > 21 || std::abs(y - 250) > 21))
                QFAIL(qPrintable(QStringLiteral("node pixel away from the middle at %1, %2").arg(x).arg(y)));
        }
    }

    // The overlay agrees: selecting the frame picked there rings the middle.
    QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(400, 250));
    QCOMPARE(widget.selectedFlags(), std::vector<int>({ 0, 0, 1 }));
    chart = widget.grab().toImage();
    QCOMPARE(colorAt(chart, QPoint(400 + 20, 250)), QColor(255, 255, 255));
    QCOMPARE(colorAt(chart, QPoint(400 - 20, 250)), QColor(255, 255, 255));
    QCOMPARE(colorAt(chart, QPoint(400 + 230, 250)), QColor(0, 0, 0));
}

void TestDistanceWidget::resizeRedrawsForNewSize()
{
    Series series({ 0.0f, 3.0f });
    DistanceWidget widget;
    widget.resize(800, 500);
    widget.setFrames(series.frames);
    widget.grab();
    QVERIFY(!widget.needsRedraw());

    widget.resize(801, 601);
    const QImage chart = widget.grab().toImage();
    QCOMPARE(widget.pickingImage().size(), QSize(801, 601));
    // Middle (400, 300), R = 281.
    QCOMPARE(colorAt(chart, QPoint(400, 300)), centerColor);
    QCOMPARE(pickAt(widget, QPoint(400, 300)), 1u);
    QCOMPARE(pickAt(widget, QPoint(400 + 281, 300)), 2u);
    QCOMPARE(colorAt(chart, QPoint(400 + 281, 300)), nodeColor);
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
    const QRect text = QFontMetrics(widget.font())
                               .boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignHCenter,
                                             series.frames[1]->name());
    const QRect label(node.x() + 20, node.y() - 20 - text.height(), text.width(),
                      text.height());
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
    QCOMPARE(count(chart, label, white), 0);
    QVERIFY(colorAt(chart, QPoint(node.x() + 20, node.y())) != QColor(255, 255, 255));

    QTest::mouseClick(&widget, Qt::LeftButton, {}, node);
    chart = widget.grab().toImage();
    // A white ring on the node's edge, a white box with dark text above right.
    QCOMPARE(colorAt(chart, QPoint(node.x() + 20, node.y())), QColor(255, 255, 255));
    QCOMPARE(colorAt(chart, QPoint(node.x(), node.y() + 20)), QColor(255, 255, 255));
    QCOMPARE(colorAt(chart, node), nodeColor);
    const int area = label.width() * label.height();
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
    QTRY_COMPARE(widget.hoveredFlags(), std::vector<int>({ 0, 1, 0 }));
    QTRY_VERIFY(widget.paints > before);

    // Straight onto another node: only that one is hovered.
    QTest::mouseMove(&widget, third);
    QTRY_COMPARE(widget.hoveredFlags(), std::vector<int>({ 0, 0, 1 }));

    // A spoke is not in the picking image; the background neither.
    before = widget.paints;
    QTest::mouseMove(&widget, QPoint((300 + third.x()) / 2 - 30, 200));
    QTRY_COMPARE(widget.hoveredFlags(), zeros(3));
    QTRY_VERIFY(widget.paints > before);
    QTest::mouseMove(&widget, second);
    QTRY_COMPARE(widget.hoveredFlags(), std::vector<int>({ 0, 1, 0 }));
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
    QTest::mouseClick(&widget, Qt::LeftButton, {}, second);
    QCOMPARE(widget.selectedFlags(), zeros(3));

    // The right button changes nothing but still repaints.
    QTest::qWait(50);
    const int before = widget.paints;
    QTest::mouseClick(&widget, Qt::RightButton, {}, second);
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
    std::vector<Frame *> selection{ series.frames[1] };
    widget.selectedFrames(selection);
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

    QTest::mouseClick(&widget, Qt::LeftButton, {}, third);
    sendMouse(&widget, QEvent::MouseMove, Qt::NoButton, second);
    QCOMPARE(widget.hoveredFlags(), std::vector<int>({ 0, 1, 0 }));
    QCOMPARE(widget.selectedFlags(), std::vector<int>({ 0, 0, 1 }));

    // A right double-click changes nothing but repaints.
    QTest::qWait(50);
    int before = widget.paints;
    QTest::mouseDClick(&widget, Qt::RightButton, {}, third);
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
    QCOMPARE(widget.currentDistances(), std::vector<float>({ 5.0f, 2.0f, 0.0f }));
    QCOMPARE(widget.hoveredFlags(), zeros(3));
    QCOMPARE(widget.selectedFlags(), zeros(3));
    QTRY_VERIFY(widget.paints > before);
    QTRY_VERIFY(!widget.needsRedraw());
    QCOMPARE(pickAt(widget, widget.rect().center() + QPoint(0, 0)), 3u);
}

void TestDistanceWidget::outOfRangePositionsIgnored_data()
{
    QTest::addColumn<QPoint>("position");

    QTest::newRow("x = -1") << QPoint(-1, 200);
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
    QCOMPARE(widget.paints, before);
}

void TestDistanceWidget::unknownColourIsReported()
{
    Series seven({ 0, 1, 2, 3, 4, 5, 6 });
    DistanceWidget widget;
    std::ostringstream out;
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
    QCOMPARE(widget.hoveredFlags(), std::vector<int>({ 0, 1, 0, 0, 0 }));
    out.str(std::string());
    sendMouse(&widget, QEvent::MouseMove, Qt::NoButton, seventh);
    QCOMPARE(QString::fromStdString(out.str()), QStringLiteral("Failed to find color: 7\n"));
    QCOMPARE(widget.hoveredFlags(), zeros(5));

    out.str(std::string());
    QTest::mouseDClick(&widget, Qt::LeftButton, {}, seventh);
    QCOMPARE(QString::fromStdString(out.str()), QStringLiteral("Failed to find color: 7\n"));
    QCOMPARE(widget.currentCenterFrame(), seven.frames[0]);
}

QTEST_MAIN(TestDistanceWidget)
#include "tst_distance_widget.moc"
