/*
 * Checks the series model through its public interface: frames go in, one of them becomes the
 * centre, and distances, means, marks, hover, labels and states are read back. Most tests use
 * frames filled with a single value, so that the expected distances can be worked out by hand. The
 * model is given raw pointers while the test's own set keeps ownership, which is why each set is
 * declared before its model and so destroyed after it. Signal spies are attached after the setup
 * calls whose signals should not be counted.
 */
#include "series/series_model.h"

#include "app/general_exception.h"
#include "distance/distance_functions.h"
#include "frame/frame.h"

#include <QSignalSpy>
#include <QtTest>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

namespace {

using FrameSet = std::vector<std::unique_ptr<Frame>>;

// Frames of two concepts whose four cells all hold one value each: under
// "Simple Distance" two of them are 4 * |a - b| apart, exactly.
FrameSet uniformFrames(const std::vector<float> &values, const QStringList &names = {})
{
    FrameSet set;
    for (size_t i = 0; i < values.size(); ++i) {
        auto frame = std::make_unique<Frame>();
        frame->init(2);
        // The name list may be shorter than the values: with two values and one name, the second
        // frame is called f1.csv.
        frame->setName(int(i) < names.size() ? names[int(i)] : QStringLiteral("f%1.csv").arg(i));
        for (int k = 0; k < 4; ++k)
            frame->data()[k] = values[i];
        set.push_back(std::move(frame));
    }
    return set;
}

// Gives non-owning pointers in the order of the set, so index i in the model is set[i] in a test.
// They stay valid while the set lives, and no longer.
std::vector<Frame *> pointers(const FrameSet &set)
{
    std::vector<Frame *> list;
    for (const auto &frame : set)
        list.push_back(frame.get());
    return list;
}

} // namespace

// QtTest runs the private slots in the order they are declared and takes the rows of a test from
// the slot with the same name plus _data. The tests build their own frames and model, so what they
// share is the registration done in initTestCase.
class TestSeriesModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsEmpty();
    void setFramesCentresOnFirst();
    void emptyListChangesNothing();
    void distancesFollowTheCentre();
    void scaleLeavesOutInfiniteDistances();
    void measureTakesEffectAtNextComputation();
    void extremeMeanSearch_data();
    void extremeMeanSearch();
    void searchWithoutFiniteMeanNamesTheFrames();
    void meansAgreeWithTheKeptMatrix();
    void meansFollowTheDistancesMeasure();
    void shrinkageReachesOnlyTheSpdMeasures_data();
    void shrinkageReachesOnlyTheSpdMeasures();
    void marksAreByIndexInIndexOrder();
    void markSignalsOnlyOnChange();
    void hoverHoldsAtMostOneFrame();
    void labelsForHoveredMarkedAndHighlighted();
    void reloadForgetsEverything();
    void statesRejectOtherSeries();
    void statesClearedByAnotherMeasure();
    void statesDroppedWithTheFramesAreAnnounced_data();
    void statesDroppedWithTheFramesAreAnnounced();
    void incompatibleFramesRaise();
};

// QtTest calls this once, before the first test. Later tests select measures by name, so the
// registration has to come first.
void TestSeriesModel::initTestCase()
{
    registerDistanceFunctions();
}

void TestSeriesModel::startsEmpty()
{
    SeriesModel model;
    QCOMPARE(model.frameCount(), 0);
    QCOMPARE(model.centerIndex(), -1);
    QVERIFY(model.centerFrame() == nullptr);
    QCOMPARE(model.measure(), QStringLiteral("Simple Distance"));
    // FLT_MIN is the smallest positive normal float, not the most negative one, so the scale of an
    // empty model is still above zero.
    QCOMPARE(model.largestDistance(), FLT_MIN);
    QCOMPARE(model.hoveredIndex(), -1);
    QCOMPARE(model.highlightedIndex(), -1);
}

void TestSeriesModel::setFramesCentresOnFirst()
{
    const FrameSet set = uniformFrames({ 1.0f, 3.0f, 0.5f });
    SeriesModel model;
    QSignalSpy frames(&model, &SeriesModel::framesChanged);
    QSignalSpy distances(&model, &SeriesModel::distancesChanged);
    model.setFrames(pointers(set));
    QCOMPARE(frames.count(), 1);
    QCOMPARE(distances.count(), 1);
    QCOMPARE(model.centerIndex(), 0);
    QCOMPARE(model.centerFrame(), set[0].get());
    // The centre holds 1, which gives 4 * |1 - 3| = 8 and 4 * |1 - 0.5| = 2. Vectors are compared
    // with plain equality, without the tolerance QCOMPARE has for single floats, so the inputs are
    // values that floats hold exactly.
    QCOMPARE(model.distances(), std::vector<float>({ 0.0f, 8.0f, 2.0f }));
    QCOMPARE(model.largestDistance(), 8.0f);
    QCOMPARE(model.chartMaxDistance(), 8.0f);
    QCOMPARE(model.markedFlags(), std::vector<int>({ 0, 0, 0 }));
    QCOMPARE(model.hoveredFlags(), std::vector<int>({ 0, 0, 0 }));
}

void TestSeriesModel::emptyListChangesNothing()
{
    const FrameSet set = uniformFrames({ 1.0f, 2.0f });
    SeriesModel model;
    model.setFrames(pointers(set));
    // A mark set beforehand shows whether the empty list resets anything: the frame count alone
    // would not reveal lost marks.
    model.setMarked(1, true);
    QSignalSpy frames(&model, &SeriesModel::framesChanged);
    model.setFrames({});
    QCOMPARE(frames.count(), 0);
    QCOMPARE(model.frameCount(), 2);
    QVERIFY(model.isMarked(1));
}

void TestSeriesModel::distancesFollowTheCentre()
{
    const FrameSet set = uniformFrames({ 1.0f, 3.0f, 0.5f });
    SeriesModel model;
    model.setFrames(pointers(set));
    QSignalSpy centre(&model, &SeriesModel::centerChanged);
    model.setCenterIndex(2);
    QCOMPARE(centre.count(), 1);
    QCOMPARE(model.centerFrame(), set[2].get());
    // The centre now holds 0.5, so the distances are 4 * 0.5 = 2, 4 * 2.5 = 10 and 0 to itself.
    QCOMPARE(model.distances(), std::vector<float>({ 2.0f, 10.0f, 0.0f }));
    // Outside the series: nothing happens.
    model.setCenterIndex(3);
    model.setCenterIndex(-1);
    QCOMPARE(centre.count(), 1);
    QCOMPARE(model.centerIndex(), 2);
}

void TestSeriesModel::scaleLeavesOutInfiniteDistances()
{
    const float inf = std::numeric_limits<float>::infinity();
    const FrameSet set = uniformFrames({ 1.0f, inf, 2.0f, std::nanf("") });
    SeriesModel model;
    model.setFrames(pointers(set));
    // From the first frame the distances are 0, inf, 4 and nan. The largest distance reports the
    // infinity, while the chart maximum is the largest finite one, 4.
    QCOMPARE(model.largestDistance(), inf);
    QCOMPARE(model.chartMaxDistance(), 4.0f);
    QVERIFY(!model.holdsNonFiniteValues(0));
    QVERIFY(model.holdsNonFiniteValues(1));
    QVERIFY(!model.holdsNonFiniteValues(2));
    QVERIFY(model.holdsNonFiniteValues(3));
    // Index 4 is past the last frame and is answered with false.
    QVERIFY(!model.holdsNonFiniteValues(4));
}

void TestSeriesModel::measureTakesEffectAtNextComputation()
{
    const FrameSet set = uniformFrames({ 1.0f, 3.0f });
    SeriesModel model;
    model.setFrames(pointers(set));
    QSignalSpy measure(&model, &SeriesModel::measureChanged);
    // An unregistered name is dropped without a signal, and the current measure stays.
    model.setMeasure(QStringLiteral("No Such Measure"));
    QCOMPARE(measure.count(), 0);
    QCOMPARE(model.measure(), QStringLiteral("Simple Distance"));
    model.setMeasure(QStringLiteral("Population Stdev"));
    QCOMPARE(measure.count(), 1);
    // The distances stay those of the earlier measure until recomputed.
    QCOMPARE(model.distances(), std::vector<float>({ 0.0f, 8.0f }));
    QCOMPARE(model.distancesMeasure(), QStringLiteral("Simple Distance"));
    model.refreshDistances();
    // Equal absolute differences have no spread.
    QCOMPARE(model.distances(), std::vector<float>({ 0.0f, 0.0f }));
    QCOMPARE(model.distancesMeasure(), QStringLiteral("Population Stdev"));
    // The pair distance follows the recomputed measure too: under the earlier one it would be 8.
    QCOMPARE(model.pairDistance(0, 1), 0.0f);
}

// The columns are the frame values, the direction of the search, the index that must become the
// centre, and whether a failure signal is due.
void TestSeriesModel::extremeMeanSearch_data()
{
    QTest::addColumn<std::vector<float>>("values");
    QTest::addColumn<bool>("largest");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("noFiniteMean");
    // Means of 0, 1, 5: (0 + 4 + 20) / 3, (4 + 0 + 16) / 3, (20 + 16 + 0) / 3.
    QTest::newRow("min of three") << std::vector<float>({ 0, 1, 5 }) << false << 1 << false;
    QTest::newRow("max of three") << std::vector<float>({ 0, 1, 5 }) << true << 2 << false;
    // 0 and 2 around 1: both ends have the same mean; the earlier wins.
    QTest::newRow("max tie keeps earliest")
        << std::vector<float>({ 0, 1, 2 }) << true << 0 << false;
    QTest::newRow("single frame max") << std::vector<float>({ 7 }) << true << 0 << false;
    // A frame holding nan makes every mean nan: the first frame stays, with a warning.
    QTest::newRow("nan never wins")
        << std::vector<float>({ 0, std::nanf(""), 9 }) << true << 0 << true;
}

void TestSeriesModel::extremeMeanSearch()
{
    QFETCH(std::vector<float>, values);
    QFETCH(bool, largest);
    QFETCH(int, expected);
    QFETCH(bool, noFiniteMean);
    const FrameSet set = uniformFrames(values);
    SeriesModel model;
    model.setFrames(pointers(set));
    // Starting from the last frame makes the centre move in the rows that expect another index. In
    // "max of three" and "single frame max" the expected frame is the centre already, and one
    // centerChanged is still required.
    model.setCenterIndex(int(values.size()) - 1);
    QSignalSpy centre(&model, &SeriesModel::centerChanged);
    QSignalSpy failed(&model, &SeriesModel::meanSearchFailed);
    model.centerOnExtremeMean(largest);
    QCOMPARE(model.centerIndex(), expected);
    QCOMPARE(centre.count(), 1);
    QCOMPARE(failed.count(), noFiniteMean ? 1 : 0);
    // The distances are those from the new centre.
    for (size_t i = 0; i < values.size(); ++i) {
        const float d = 4.0f * std::fabs(values[i] - values[size_t(expected)]);
        // nan is unequal to itself, so a plain comparison would fail where both sides are nan.
        // That happens for index 1 of the nan row. The finite values are small whole numbers, so
        // the distances match exactly.
        QVERIFY(model.distances()[i] == d || (std::isnan(d) && std::isnan(model.distances()[i])));
    }
    // The means the search compared stay known.
    QVERIFY(model.meanKnown(0));
}

void TestSeriesModel::searchWithoutFiniteMeanNamesTheFrames()
{
    const FrameSet set =
        uniformFrames({ std::nanf(""), 1.0f }, { QStringLiteral("hole.csv"), QStringLiteral("b") });
    SeriesModel model;
    model.setFrames(pointers(set));
    QSignalSpy failed(&model, &SeriesModel::meanSearchFailed);
    model.centerOnExtremeMean(false);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(model.centerIndex(), 0);
    // The text is the second argument of the first emission. It lists the frame that holds the nan
    // itself, not "b", whose mean is nan merely because it was measured against that frame.
    QCOMPARE(failed[0][1].toString(),
             QStringLiteral(
                 "These frames hold values that are not numbers (nan or inf): hole.csv"));
}

void TestSeriesModel::meansAgreeWithTheKeptMatrix()
{
    const FrameSet set = uniformFrames({ 0.0f, 1.0f, 5.0f, 2.5f });
    SeriesModel model;
    model.setFrames(pointers(set));
    // One mean before the matrix exists, measured on its own.
    const double single = model.meanDistance(2);
    // The mean divides by the number of frames, with the frame's zero distance to itself included:
    // 46 / 4 = 11.5.
    QCOMPARE(single, (20.0 + 16.0 + 0.0 + 10.0) / 4.0);
    // Asking for one mean must not fill in the others.
    QVERIFY(!model.meanKnown(0));
    const std::vector<double> all = model.meanDistances();
    QCOMPARE(all.size(), size_t(4));
    QCOMPARE(all[2], single);
    QCOMPARE(all[0], (0.0 + 4.0 + 20.0 + 10.0) / 4.0);
    const CellVector *values = model.pairDistances().values();
    // QVERIFY returns from the test on failure, so a null pointer is never dereferenced below.
    QVERIFY(values);
    // The matrix is stored row by row with four columns, so this is row 1, column 3: 4 * |1 - 2.5|
    // = 6. The next check reads the same pair in the opposite order and expects the same value.
    QCOMPARE((*values)[1 * 4 + 3], 6.0f);
    QCOMPARE(model.pairDistance(3, 1), 6.0f);
}

void TestSeriesModel::meansFollowTheDistancesMeasure()
{
    const FrameSet set = uniformFrames({ 0.0f, 1.0f });
    SeriesModel model;
    model.setFrames(pointers(set));
    // Two frames 4 apart have a mean of (0 + 4) / 2 = 2.
    QCOMPARE(model.meanDistance(0), 2.0);
    model.setMeasure(QStringLiteral("Population Stdev"));
    // Still the measure of the distances shown.
    QCOMPARE(model.meanDistance(0), 2.0);
    model.refreshDistances();
    // The recomputation under another measure must drop the cached mean, or the old 2 would be
    // returned in place of 0.
    QVERIFY(!model.meanKnown(0));
    QCOMPARE(model.meanDistance(0), 0.0);
}

// The second column says whether the measure works on symmetric positive definite matrices, and so
// whether shrinkage has to change its results.
void TestSeriesModel::shrinkageReachesOnlyTheSpdMeasures_data()
{
    QTest::addColumn<QString>("measure");
    QTest::addColumn<bool>("spd");
    QTest::newRow("element-wise") << "Simple Distance" << false;
    QTest::newRow("log-Euclidean") << "Log-Euclidean Distance" << true;
    QTest::newRow("log-det") << "Log-Det Distance" << true;
}

void TestSeriesModel::shrinkageReachesOnlyTheSpdMeasures()
{
    QFETCH(QString, measure);
    QFETCH(bool, spd);
    // 2 x 2 correlation frames, each SPD.
    FrameSet set;
    // A matrix with ones on the diagonal and r beside it has the eigenvalues 1 + r and 1 - r, both
    // positive for these three values.
    for (const float r : { 0.1f, 0.5f, 0.9f }) {
        auto frame = std::make_unique<Frame>();
        frame->init(2);
        frame->setName(QStringLiteral("r%1.csv").arg(double(r)));
        const float cells[] = { 1.0f, r, r, 1.0f };
        std::copy(std::begin(cells), std::end(cells), frame->data());
        set.push_back(std::move(frame));
    }
    SeriesModel model;
    model.setFrames(pointers(set));
    model.setMeasure(measure);
    model.refreshDistances();
    // This is a copy, so the recomputation below cannot alter it.
    const std::vector<float> before = model.distances();
    // The means are computed up front so that the later meanKnown check tells dropped means from
    // means that were never there.
    model.meanDistances();
    QVERIFY(model.meanKnown(0));
    QCOMPARE(model.faultyFrameCount(), 0);

    QSignalSpy changed(&model, &SeriesModel::shrinkageChanged);
    // The first call changes the value. The repeat and the refused values 1.0, -0.1 and nan must
    // neither signal nor replace 0.3.
    model.setShrinkage(0.3);
    model.setShrinkage(0.3);
    for (const double refused : { 1.0, -0.1, std::numeric_limits<double>::quiet_NaN() })
        model.setShrinkage(refused);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.shrinkage(), 0.3);
    model.refreshDistances();

    // An element-wise measure keeps its distances, means and caption.
    QCOMPARE(model.distances() != before, spd);
    // Shrinkage invalidates cached means for the SPD measures alone; an element-wise measure keeps
    // them through the refresh.
    QCOMPARE(model.meanKnown(0), !spd);
    QCOMPARE(model.distancesMeasureCaption(),
             spd ? measure + QStringLiteral(", shrinkage 0.3") : measure);
    // The means and the kept matrix are measured at the new shrinkage.
    const std::vector<double> &means = model.meanDistances();
    double sum = 0.0;
    for (int j = 0; j < 3; ++j)
        sum += double(model.pairDistance(0, j));
    QCOMPARE(means[0], sum / 3.0);
    // The centre is still frame 0, so its distance to frame 2 must be the same in the list and in
    // the kept matrix.
    QCOMPARE(model.pairDistance(0, 2), model.distances()[2]);
    model.setShrinkage(0.0);
}

void TestSeriesModel::marksAreByIndexInIndexOrder()
{
    // Two frames share a name: each is marked on its own.
    const FrameSet set =
        uniformFrames({ 1, 2, 3 }, { QStringLiteral("same.csv"), QStringLiteral("x"),
                                     QStringLiteral("same.csv") });
    SeriesModel model;
    model.setFrames(pointers(set));
    // Marked in reverse, 2 before 0, to show that the result is sorted by index and not by the
    // order of marking.
    model.setMarked(2, true);
    model.setMarked(0, true);
    QCOMPARE(model.markedIndices(), std::vector<int>({ 0, 2 }));
    // The list starts with an unmarked frame, so the check fails if markedFrames appends instead
    // of replacing the contents.
    std::vector<Frame *> out { set[1].get() };
    model.markedFrames(out);
    QCOMPARE(out, std::vector<Frame *>({ set[0].get(), set[2].get() }));
    model.setMarked(0, false);
    model.markedFrames(out);
    QCOMPARE(out, std::vector<Frame *>({ set[2].get() }));
    QCOMPARE(model.indexOfFrame(set[2].get()), 2);
}

void TestSeriesModel::markSignalsOnlyOnChange()
{
    const FrameSet set = uniformFrames({ 1, 2 });
    SeriesModel model;
    model.setFrames(pointers(set));
    QSignalSpy marks(&model, &SeriesModel::marksChanged);
    model.setMarked(1, true);
    model.setMarked(1, true);
    // Index 5 is outside the two frames and is ignored, so the three calls give one signal.
    model.setMarked(5, true);
    QCOMPARE(marks.count(), 1);
    model.toggleMarked(1);
    QVERIFY(!model.isMarked(1));
    // The toggle above removed the last mark and gave the second signal. Clearing when nothing is
    // marked adds no third.
    model.clearMarks();
    QCOMPARE(marks.count(), 2);
}

void TestSeriesModel::hoverHoldsAtMostOneFrame()
{
    const FrameSet set = uniformFrames({ 1, 2, 3 });
    SeriesModel model;
    model.setFrames(pointers(set));
    QSignalSpy hover(&model, &SeriesModel::hoverChanged);
    model.setHovered(1);
    model.setHovered(2);
    QCOMPARE(model.hoveredFlags(), std::vector<int>({ 0, 0, 1 }));
    // Hovering the same frame again is silent, so the count stays at the two real changes.
    model.setHovered(2);
    QCOMPARE(hover.count(), 2);
    // Unlike an invalid centre index, which is ignored, an index outside the series ends the
    // hover.
    model.setHovered(7);
    QCOMPARE(model.hoveredIndex(), -1);
    QCOMPARE(model.hoveredFlags(), std::vector<int>({ 0, 0, 0 }));
}

void TestSeriesModel::labelsForHoveredMarkedAndHighlighted()
{
    const FrameSet set = uniformFrames({ 1, 2, 3, 4 });
    SeriesModel model;
    model.setFrames(pointers(set));
    QSignalSpy highlight(&model, &SeriesModel::highlightChanged);
    model.setHovered(0);
    model.setMarked(1, true);
    model.setHighlighted(2);
    QCOMPARE(highlight.count(), 1);
    // Hovered, marked and highlighted are each enough alone for a label. Frame 3 is none of these,
    // and index 4 does not exist.
    QVERIFY(model.drawsLabel(0));
    QVERIFY(model.drawsLabel(1));
    QVERIFY(model.drawsLabel(2));
    QVERIFY(!model.drawsLabel(3));
    QVERIFY(!model.drawsLabel(4));
}

void TestSeriesModel::reloadForgetsEverything()
{
    const FrameSet first = uniformFrames({ 1, 2, 3 });
    const FrameSet second = uniformFrames({ 5, 6 });
    SeriesModel model;
    model.setFrames(pointers(first));
    // Each kind of per-frame state is filled before the clear, with indices up to 2, which the
    // second, two-frame series does not have. Anything left over would show up in the checks
    // below.
    model.setMarked(2, true);
    model.setHovered(1);
    model.setHighlighted(2);
    model.setCenterIndex(2);
    model.setStates({ 1, 2, 1 }, 2);
    model.meanDistances();
    model.clearFrames();
    QCOMPARE(model.frameCount(), 0);
    QVERIFY(model.centerFrame() == nullptr);
    QVERIFY(model.distances().empty());
    model.setFrames(pointers(second));
    QCOMPARE(model.markedFlags(), std::vector<int>({ 0, 0 }));
    QCOMPARE(model.hoveredFlags(), std::vector<int>({ 0, 0 }));
    QCOMPARE(model.highlightedIndex(), -1);
    QCOMPARE(model.centerIndex(), 0);
    QCOMPARE(model.stateCount(), 0);
    QVERIFY(!model.meanKnown(0));
    // The second series holds 5 and 6, so its mean is (0 + 4) / 2 = 2.
    QCOMPARE(model.meanDistance(0), 2.0);
}

void TestSeriesModel::statesRejectOtherSeries()
{
    const FrameSet set = uniformFrames({ 1, 2, 3 });
    SeriesModel model;
    model.setFrames(pointers(set));
    QSignalSpy states(&model, &SeriesModel::statesChanged);
    // Three refusals without a signal: two entries for three frames, a state above the count of 2,
    // and a negative state.
    model.setStates({ 1, 2 }, 2);
    model.setStates({ 1, 3, 0 }, 2);
    model.setStates({ 1, -1, 0 }, 2);
    QCOMPARE(states.count(), 0);
    // Entries may run from 0 to the count. 0 is also what frameState gives once the states are
    // cleared.
    model.setStates({ 2, 0, 1 }, 2);
    QCOMPARE(states.count(), 1);
    QCOMPARE(model.frameState(0), 2);
    QCOMPARE(model.frameState(1), 0);
    QCOMPARE(model.stateCount(), 2);
    model.clearStates();
    QCOMPARE(states.count(), 2);
    QCOMPARE(model.frameState(0), 0);
}

void TestSeriesModel::statesClearedByAnotherMeasure()
{
    const FrameSet set = uniformFrames({ 1, 2, 3 });
    SeriesModel model;
    model.setFrames(pointers(set));
    model.setStates({ 1, 1, 2 }, 2);
    // Another centre under the same measure keeps them.
    model.setCenterIndex(1);
    QCOMPARE(model.stateCount(), 2);
    // An unknown measure changes nothing.
    model.setMeasure(QStringLiteral("No Such Measure"));
    QCOMPARE(model.stateCount(), 2);
    QSignalSpy states(&model, &SeriesModel::statesChanged);
    // The states go as soon as the measure changes, without waiting for refreshDistances, whereas
    // the distances stay until then.
    model.setMeasure(QStringLiteral("Population Stdev"));
    QCOMPARE(states.count(), 1);
    QCOMPARE(model.stateCount(), 0);
    QVERIFY(model.frameStates().empty());
}

void TestSeriesModel::statesDroppedWithTheFramesAreAnnounced_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("withStates");
    QTest::addColumn<int>("frames");
    // Three ways to replace the frames, each with and without states, make six rows. The last
    // column is the frame count the listener must see afterwards.
    for (const bool withStates : { true, false }) {
        const char *suffix = withStates ? "" : ", no states";
        QTest::addRow("frames cleared%s", suffix) << "clear" << withStates << 0;
        QTest::addRow("other frames%s", suffix) << "other" << withStates << 2;
        QTest::addRow("the same frames again%s", suffix) << "same" << withStates << 3;
    }
}

void TestSeriesModel::statesDroppedWithTheFramesAreAnnounced()
{
    QFETCH(QString, road);
    QFETCH(bool, withStates);
    QFETCH(int, frames);
    const FrameSet first = uniformFrames({ 1, 2, 3 });
    const FrameSet second = uniformFrames({ 5, 6 });
    SeriesModel model;
    model.setFrames(pointers(first));
    if (withStates)
        model.setStates({ 1, 2, 1 }, 2);

    // What a listener sees when each signal arrives.
    QStringList heard;
    // Connected after the setup, so its signals are not recorded. Sender and receiver live in one
    // thread, so the lambdas run during the emission and read the model as it is at that moment.
    connect(&model, &SeriesModel::framesChanged, this, [&] { heard << QStringLiteral("frames"); });
    connect(&model, &SeriesModel::statesChanged, this, [&] {
        heard << QStringLiteral("states %1 of %2 frames, %3 entries")
                     .arg(model.stateCount())
                     .arg(model.frameCount())
                     .arg(model.frameStates().size());
    });
    if (road == QLatin1String("clear"))
        model.clearFrames();
    else if (road == QLatin1String("other"))
        model.setFrames(pointers(second));
    else
        model.setFrames(pointers(first));

    // The frames signal must come first. By the time the states signal arrives, the model already
    // has the new frame count and no state entries; without states to drop, that second signal
    // must not come at all.
    QStringList expected { QStringLiteral("frames") };
    if (withStates)
        expected << QStringLiteral("states 0 of %1 frames, 0 entries").arg(frames);
    QCOMPARE(heard, expected);
}

void TestSeriesModel::incompatibleFramesRaise()
{
    FrameSet set = uniformFrames({ 1, 2 });
    auto small = std::make_unique<Frame>();
    // Three concepts against the two of the other frames, so the distance from the centre to this
    // frame cannot be computed.
    small->init(3);
    small->setName(QStringLiteral("three.csv"));
    set.push_back(std::move(small));
    SeriesModel model;
    bool raised = false;
    try {
        model.setFrames(pointers(set));
    } catch (const GeneralException &) {
        raised = true;
    }
    QVERIFY(raised);
    // The frames are set; the distances before the failing one are in place.
    QCOMPARE(model.frameCount(), 3);
    // Frames 0 and 1 were measured before the exception, giving 0 and 4 * |1 - 2| = 4. The list is
    // therefore shorter than the frame count.
    QCOMPARE(model.distances(), std::vector<float>({ 0.0f, 4.0f }));
}

// Provides main with a QCoreApplication, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSeriesModel)
#include "tst_series_model.moc"
