// The distance view keeps one pairwise matrix for its min/max searches.

#include "distance/batch_distances.h"
#include "distance/distance_functions.h"
#include "distance/distance_matrix.h"
#include "distance/frame_sets.h"
#include "frame/frame.h"
#include "support/raised_message.h"
#include "support/test_settings.h"
#include "ui/distance_widget.h"

#include <QtTest>

#include <random>

using namespace distance_test;

namespace {

// The distances from the widget's centre, as the literal loop gives them.
bool distancesAreLiteral(DistanceWidget &widget, DistanceFunction f)
{
    // The size check must come first, because the loop below indexes both vectors by the same j
    // and a shorter distance list would be read past its end.
    const std::vector<Frame *> &frames = widget.shownFrames();
    const std::vector<float> &distances = widget.currentDistances();
    if (distances.size() != frames.size())
        return false;
    for (size_t j = 0; j < frames.size(); ++j) {
        // Compared through bitsOf rather than with == on floats, under which a NaN would not even
        // equal itself.
        if (bitsOf(distances[j]) != bitsOf(f(*widget.currentCenterFrame(), *frames[j])))
            return false;
    }
    return true;
}

} // namespace

// The searches are checked in two ways: the centre must be the one the literal search picks, and
// the growth of batchPairsMeasured shows whether the pairs were measured again.
class TestDistanceWidgetMatrix : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void minThenMaxMeasureThePairsOnce_data();
    void minThenMaxMeasureThePairsOnce();
    void measureChangeMeasuresAgain();
    void newFramesMeasureAgain();
    void incompatibleFramesRaiseAsBefore();
};

void TestDistanceWidgetMatrix::init()
{
    registerDistanceFunctions();
}

void TestDistanceWidgetMatrix::cleanup()
{
    // The bound is static, so the zero set by one data row would otherwise carry over into the
    // tests that follow. QtTest runs this after each row, also when a check in it has failed.
    DistanceMatrix::setByteBound(DistanceMatrix::defaultByteBound);
}

void TestDistanceWidgetMatrix::minThenMaxMeasureThePairsOnce_data()
{
    QTest::addColumn<bool>("kept");
    QTest::newRow("kept") << true;
    QTest::newRow("past the bound") << false;
}

void TestDistanceWidgetMatrix::minThenMaxMeasureThePairsOnce()
{
    QFETCH(bool, kept);
    if (!kept)
        DistanceMatrix::setByteBound(0);
    // The fixed seed gives the same frames on every run, so a failure can be repeated.
    std::mt19937 random(37);
    const FrameSet set = randomSet(random, 30, 4, 0);
    const std::vector<Frame *> frames = pointers(set);
    const std::uint64_t n = frames.size();

    DistanceWidget widget;
    widget.setFrames(frames);
    // Read after setFrames, which measures the first centre's distances itself, so only the work
    // of the searches is counted.
    const std::uint64_t before = batchPairsMeasured();
    widget.loadMinDistance();
    QCOMPARE(widget.currentCenterFrame(),
             frames[size_t(findMeanDistanceCentreLiteral(simpleDistance, frames, false))]);
    QVERIFY(distancesAreLiteral(widget, simpleDistance));
    widget.loadMaxDistance();
    QCOMPARE(widget.currentCenterFrame(),
             frames[size_t(findMeanDistanceCentreLiteral(simpleDistance, frames, true))]);
    QVERIFY(distancesAreLiteral(widget, simpleDistance));
    // Going back to the minimum shows that the maximum search did not discard the pair results.
    // For n = 30 the three searches add 465 pairs for the single pass and 3 * 30 = 90 for the
    // centres, 555 in all.
    widget.loadMinDistance();
    // One pass over the pairs, then each new centre's own distances.
    QCOMPARE(batchPairsMeasured() - before, n * (n + 1) / 2 + 3 * n);
    // With a bound of 0 the matrix is not kept, yet the count above is the same, so repeating a
    // search may not cost a second pass in that case either.
    QCOMPARE(widget.pairDistances().isKept(), kept);
    QCOMPARE(widget.needsRedraw(), true);
}

void TestDistanceWidgetMatrix::measureChangeMeasuresAgain()
{
    std::mt19937 random(41);
    const FrameSet set = randomSet(random, 25, 3, 0);
    const std::vector<Frame *> frames = pointers(set);
    const std::uint64_t n = frames.size();
    // A pass covers each unordered pair once, including a frame with itself: 25 * 26 / 2 = 325 for
    // n = 25.
    const std::uint64_t pass = n * (n + 1) / 2;

    DistanceWidget widget;
    widget.setFrames(frames);
    // This search leaves a matrix of the default measure behind, so the change of measure below
    // has something to invalidate.
    widget.loadMaxDistance();
    std::uint64_t before = batchPairsMeasured();
    widget.setDistanceFunction(QStringLiteral("Population Stdev"));
    widget.loadMaxDistance();
    QCOMPARE(widget.currentCenterFrame(),
             frames[size_t(findMeanDistanceCentreLiteral(populationStdev, frames, true))]);
    QVERIFY(distancesAreLiteral(widget, populationStdev));
    // The count began before setDistanceFunction, so 325 + 25 = 350 covers both calls and leaves
    // no room for an extra row measured by the change itself.
    QCOMPARE(batchPairsMeasured() - before, pass + n);

    // The main window sets the same name twice on a double-click, and an
    // unknown name changes nothing: the matrix stays.
    before = batchPairsMeasured();
    widget.setDistanceFunction(QStringLiteral("Population Stdev"));
    widget.setDistanceFunction(QStringLiteral("No Such Measure"));
    widget.loadMinDistance();
    QCOMPARE(widget.currentCenterFrame(),
             frames[size_t(findMeanDistanceCentreLiteral(populationStdev, frames, false))]);
    // Only the new centre's row is added: the minimum is found from the pairs that the maximum
    // search measured, and neither call with a name measured anything.
    QCOMPARE(batchPairsMeasured() - before, n);

    before = batchPairsMeasured();
    widget.setDistanceFunction(QStringLiteral("Sample Stdev"));
    widget.loadMinDistance();
    QCOMPARE(widget.currentCenterFrame(),
             frames[size_t(findMeanDistanceCentreLiteral(sampleStdev, frames, false))]);
    QCOMPARE(batchPairsMeasured() - before, pass + n);
}

void TestDistanceWidgetMatrix::newFramesMeasureAgain()
{
    std::mt19937 random(43);
    FrameSet first = randomSet(random, 20, 3, 0);
    const std::vector<Frame *> frames = pointers(first);
    const std::uint64_t n = frames.size();
    const std::uint64_t pass = n * (n + 1) / 2;

    DistanceWidget widget;
    widget.setFrames(frames);
    // Fills the matrix from the old cell values, which a stale result would still reflect after
    // the cells are overwritten.
    widget.loadMinDistance();

    // New content under the same pointers, as a reload into reused memory
    // would give: setFrames forgets the old matrix.
    std::mt19937 other(44);
    for (const auto &frame : first) {
        for (int k = 0; k < 9; ++k)
            frame->data()[k] = randomCell(other, 0);
    }
    widget.clearFrames();
    QCOMPARE(widget.pairDistances().frameCount(), size_t(0));
    widget.setFrames(frames);
    // Taken after setFrames for the same reason as in the first test: its row for the centre is
    // not part of pass + n.
    std::uint64_t before = batchPairsMeasured();
    widget.loadMaxDistance();
    QCOMPARE(widget.currentCenterFrame(),
             frames[size_t(findMeanDistanceCentreLiteral(simpleDistance, frames, true))]);
    QCOMPARE(batchPairsMeasured() - before, pass + n);

    // setFrames alone (no clearFrames) forgets it too.
    for (const auto &frame : first)
        frame->data()[1] = randomCell(other, 0);
    widget.setFrames(frames);
    before = batchPairsMeasured();
    widget.loadMinDistance();
    QCOMPARE(widget.currentCenterFrame(),
             frames[size_t(findMeanDistanceCentreLiteral(simpleDistance, frames, false))]);
    QCOMPARE(batchPairsMeasured() - before, pass + n);
}

void TestDistanceWidgetMatrix::incompatibleFramesRaiseAsBefore()
{
    std::mt19937 random(47);
    const FrameSet good = randomSet(random, 12, 3, 0);
    const std::vector<Frame *> compatible = pointers(good);
    // Replacing slot 7 changes only this copy, so the pointers in compatible still lead to frames
    // that match each other.
    FrameSet set = good;
    set[7] = makeFrame(2, "narrow", [](int) { return 0.0f; });
    const std::vector<Frame *> frames = pointers(set);
    // The literal search supplies the message, so the widget must name the same pair of frames and
    // not merely raise something.
    const QString expected =
        raisedMessage([&] { findMeanDistanceCentreLiteral(simpleDistance, frames, true); });
    QVERIFY(expected.contains(QLatin1String("Frames [f0] and [narrow] are not compatible")));

    DistanceWidget widget;
    widget.setFrames(compatible);
    // A complete matrix of the compatible list exists before the odd frame arrives. A search that
    // still used it would raise nothing.
    widget.loadMaxDistance();
    // The list with the odd frame, as the view would take it without the
    // check at setFrames (which raises first for the centre's distances).
    QCOMPARE(raisedMessage([&] { widget.setFrames(frames); }), raisedMessage([&] {
                 std::vector<float> d;
                 distancesFromCentre(simpleDistance, *frames[0], frames, d);
             }));
    // The message names the odd frame, so the widget already holds the new list even though
    // setFrames raised.
    QCOMPARE(raisedMessage([&] { widget.loadMaxDistance(); }), expected);
    QCOMPARE(raisedMessage([&] { widget.loadMinDistance(); }), expected);
    // A pass that was cut short must not count as kept, or a later search would read pairs that
    // were never measured.
    QVERIFY(!widget.pairDistances().isKept());
}

QTEST_MAIN(TestDistanceWidgetMatrix)
#include "tst_distance_widget_matrix.moc"
