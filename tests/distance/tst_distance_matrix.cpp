/*
 * Checks DistanceMatrix, which answers centre searches, means, row visits and whole-matrix
 * requests for one list of frames and one measure. Its answers are compared with reference results
 * from literal loops over the pairs. Two running counters, batchPairsMeasured() and countingCalls,
 * show how much was measured, so a test can tell a kept result from a repeated pass. The matrix
 * takes its input through setInput() and measures at the first question that needs it. The byte
 * bound and the batch options are process-wide, so tests that change them hold a DefaultsGuard.
 */
#include "distance/distance_matrix.h"

#include "distance/batch_distances.h"
#include "distance/distance_functions.h"
#include "distance/frame_sets.h"
#include "distance/spd_frames.h"
#include "distance/spd_measures.h"
#include "frame/frame.h"
#include "support/raised_message.h"

#include <QtTest>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

using namespace distance_test;

namespace {

// Counts calls from the reference loops as well as from the matrix, so the test that reads it sets
// it to 0 once its reference answers are worked out.
int countingCalls = 0;
// Not symmetric: must be called as given, for every ordered pair.
float countingMeasure(const Frame &a, const Frame &b)
{
    ++countingCalls;
    // A frame without concepts has no first cell to read, so a fixed value takes its place.
    if (a.conceptCount() == 0 || b.conceptCount() == 0)
        return 0.5f;
    // With first cells 1 and 2 the result is 1 - 2 * 2 = -3 one way and 2 - 2 * 1 = 0 the other,
    // so swapped arguments show. A frame with first cell 1 gives -1 against itself, so a diagonal
    // assumed to be 0 shows too.
    return a.data()[0] - 2.0f * b.data()[0];
}

// Restores the default bound and batch options when a test ends, passed or not.
struct DefaultsGuard
{
    // QVERIFY and QCOMPARE return from the test function when they fail, which would skip reset
    // lines at its end; a destructor runs on that path as well.
    ~DefaultsGuard()
    {
        DistanceMatrix::setByteBound(DistanceMatrix::defaultByteBound);
        setBatchDistanceOptions(BatchDistanceOptions());
    }
};

// Empty when everything `matrix` answers for f over `frames` matches the
// literal loops; `kept` says whether it must hold the whole matrix.
QString compareMatrix(DistanceMatrix &matrix, const LiteralResults &expected, bool kept)
{
    // The mismatch texts built here start with a colon, so that a caller can put the options and
    // the measure name in front.
    const size_t n = expected.n;
    // The search first: it is what a first use usually is.
    for (const bool largest : { false, true }) {
        const int actual = matrix.extremeMeanIndex(largest);
        if (actual != expected.centre(largest))
            return QStringLiteral(": %1 centre %2, expected %3")
                .arg(largest ? QStringLiteral("max") : QStringLiteral("min"))
                .arg(actual)
                .arg(expected.centre(largest));
    }
    QString difference = expected.compareMeans(matrix.meanDistances(), QStringLiteral("kept"));
    if (!difference.isEmpty())
        return difference;
    for (size_t i = 0; i < n; ++i) {
        // The reference is rounded to float once, from the finished double mean; summing in float
        // could end in other bits.
        const float rounded = float(expected.means[i]);
        const float actual = matrix.meanDistance(i);
        // Bits are compared, not values: 0 and -0 count as different, while two NaNs pass whatever
        // their payloads.
        if (bitsOf(actual) != bitsOf(rounded) && !(std::isnan(actual) && std::isnan(rounded)))
            return QStringLiteral(": rounded mean of frame %1: %2, expected %3")
                .arg(i)
                .arg(double(actual), 0, 'g', 9)
                .arg(double(rounded), 0, 'g', 9);
    }
    const CellVector *values = matrix.values();
    // The two signs of keeping must agree: past the bound values() gives null and isKept() is
    // false.
    if ((values != nullptr) != kept || matrix.isKept() != kept)
        return QStringLiteral(": matrix %1 kept").arg(kept ? QString() : QStringLiteral("not"));
    if (values) {
        if (values->size() != n * n)
            return QStringLiteral(": %1 values").arg(values->size());
        // Row i starts at cell i * n: with 3 frames, row 2 is cells 6 to 8.
        for (size_t i = 0; i < n; ++i) {
            difference =
                expected.compareRow(i, values->data() + i * n, QStringLiteral("values row"));
            if (!difference.isEmpty())
                return difference;
        }
    }
    size_t visited = 0;
    // Rows must arrive as 0, 1, 2 and so on. The counter goes up on each call, even after a
    // mismatch, so the total can still be checked after the visit.
    matrix.visitRows([&](size_t i, const float *row) {
        if (i != visited++)
            difference = QStringLiteral(": row %1 visited out of order").arg(i);
        else if (difference.isEmpty())
            difference = expected.compareRow(i, row, QStringLiteral("visited row"));
    });
    // A visit that stops early passes the order check, so the number of rows is checked too,
    // unless a difference is already noted.
    if (difference.isEmpty() && visited != n)
        difference = QStringLiteral(": %1 rows visited").arg(visited);
    return difference;
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot with a _data companion once for
// each row the companion adds.
class TestDistanceMatrix : public QObject
{
    Q_OBJECT

private slots:
    void matchesLiteral_data();
    void matchesLiteral();
    void minThenMaxMeasureThePairsOnce_data();
    void minThenMaxMeasureThePairsOnce();
    void keptWhileFramesAndMeasureStay();
    void spdMeasureIsMeasuredAgainWhenTheShrinkageChanges();
    void boundCountsTheMatrixBytes();
    void incompatibleFramesRaiseAndKeepNothing_data();
    void incompatibleFramesRaiseAndKeepNothing();
    void noFrames();
};

void TestDistanceMatrix::matchesLiteral_data()
{
    QTest::addColumn<std::shared_ptr<FrameSet>>("set");
    QTest::addColumn<bool>("kept");
    // One seeded generator feeds the random sets in turn, so adding or resizing one changes the
    // sets after it.
    std::mt19937 random(17);
    std::vector<std::pair<QByteArray, FrameSet>> sets;
    sets.emplace_back("single frame", randomSet(random, 1, 3, 0));
    sets.emplace_back("no concepts", randomSet(random, 3, 0, 0));
    sets.emplace_back("one concept with specials", randomSet(random, 9, 1, 40));
    sets.emplace_back("NaN payloads, infinities, zeros", [] {
        FrameSet set;
        // Frames a and b hold NaNs with different bit patterns. Frames c and d hold opposite
        // infinities in the same cell, whose sum is NaN, and zeros of opposite sign elsewhere.
        set.push_back(
            makeFrame(3, "a", [](int k) { return k == 4 ? floatFromBits(0x7fc00001u) : 1.0f; }));
        set.push_back(makeFrame(3, "b", [](int k) {
            return k == 4 ? floatFromBits(0xffc00002u) : k == 5 ? floatFromBits(0x7f800003u) : 2.0f;
        }));
        set.push_back(makeFrame(3, "c", [](int k) {
            return k == 0 ? std::numeric_limits<float>::infinity() : 0.0f;
        }));
        set.push_back(makeFrame(3, "d", [](int k) {
            return k == 0 ? -std::numeric_limits<float>::infinity() : -0.0f;
        }));
        set.push_back(makeFrame(3, "e", [](int) { return 0.0f; }));
        return set;
    }());
    sets.emplace_back("ties and copies", [&] {
        FrameSet set = randomSet(random, 3, 4, 0);
        // The shared pointers are copied, not the frames, so positions 3 and 4 are frames 1 and 0
        // again. Their means tie with those of the originals, which puts the choice between equal
        // centres to the test.
        set.push_back(set[1]);
        set.push_back(set[0]);
        return set;
    }());
    sets.emplace_back("specials, 37 frames", randomSet(random, 37, 4, 8));
    sets.emplace_back("70 frames", randomSet(random, 70, 5, 0));
    for (const auto &entry : sets) {
        // The rows hold the set through a shared pointer, so the frames outlive this function, and
        // both rows use the same set.
        const auto set = std::make_shared<FrameSet>(entry.second);
        QTest::newRow((entry.first + ", kept").constData()) << set << true;
        QTest::newRow((entry.first + ", past the bound").constData()) << set << false;
    }
}

void TestDistanceMatrix::matchesLiteral()
{
    QFETCH(std::shared_ptr<FrameSet>, set);
    QFETCH(bool, kept);
    const DefaultsGuard guard;
    const std::vector<Frame *> frames = pointers(*set);
    // A bound one float short of the matrix keeps nothing.
    const size_t bytes = frames.size() * frames.size() * sizeof(float);
    // 37 frames need 37 * 37 * 4 = 5476 bytes: a bound of 5476 keeps the matrix, 5475 does not.
    // The data sets have at least one frame, so bytes - 1 does not wrap round.
    DistanceMatrix::setByteBound(kept ? bytes : bytes - 1);
    for (const BuiltinMeasure &measure : builtinMeasures()) {
        // One reference serves all the option sets, because the batch options must not change the
        // results.
        const LiteralResults expected(measure.function, frames);
        for (const BatchDistanceOptions &options : optionSets()) {
            setBatchDistanceOptions(options);
            // A new matrix for each option set, so no answer can come from values measured under
            // the previous options.
            DistanceMatrix matrix;
            matrix.setInput(measure.function, frames);
            const QString difference = compareMatrix(matrix, expected, kept);
            QVERIFY2(difference.isEmpty(),
                     qPrintable(describe(options, measure.name) + difference));
        }
    }
    // Any other function is called as given.
    DistanceMatrix matrix;
    // Since countingMeasure depends on the order of its arguments, a matrix that mirrored one half
    // into the other would differ from the reference.
    matrix.setInput(countingMeasure, frames);
    const QString difference = compareMatrix(matrix, LiteralResults(countingMeasure, frames), kept);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestDistanceMatrix::minThenMaxMeasureThePairsOnce_data()
{
    QTest::addColumn<bool>("kept");
    QTest::newRow("kept") << true;
    QTest::newRow("past the bound") << false;
}

void TestDistanceMatrix::minThenMaxMeasureThePairsOnce()
{
    QFETCH(bool, kept);
    const DefaultsGuard guard;
    // A single distance already needs 4 bytes, so a bound of 0 keeps no matrix for these frames.
    if (!kept)
        DistanceMatrix::setByteBound(0);
    std::mt19937 random(23);
    const FrameSet set = randomSet(random, 41, 4, 0);
    const std::vector<Frame *> frames = pointers(set);
    const std::uint64_t n = frames.size();

    // A registered measure: each unordered pair once, for the search, the
    // rounded means and (when kept) the matrix itself.
    DistanceMatrix matrix;
    matrix.setInput(simpleDistance, frames);
    // The counter runs on across tests, so the work done is the difference between two readings.
    std::uint64_t before = batchPairsMeasured();
    const int minimum = matrix.extremeMeanIndex(false);
    const int maximum = matrix.extremeMeanIndex(true);
    QCOMPARE(minimum, findMeanDistanceCentreLiteral(simpleDistance, frames, false));
    QCOMPARE(maximum, findMeanDistanceCentreLiteral(simpleDistance, frames, true));
    // Different answers show that the second search did not just repeat the first one's result.
    QVERIFY(minimum != maximum);
    matrix.meanDistance(3);
    // For 41 frames this is 41 * 42 / 2 = 861, with each frame's pair with itself included. Both
    // searches and meanDistance() share that one pass.
    QCOMPARE(batchPairsMeasured() - before, n * (n + 1) / 2);
    before = batchPairsMeasured();
    size_t rows = 0;
    matrix.visitRows([&](size_t, const float *) { ++rows; });
    QCOMPARE(rows, size_t(n));
    // Past the bound every visit measures each row again, from its centre.
    QCOMPARE(batchPairsMeasured() - before, kept ? 0 : n * n);

    // Any other function: every ordered pair once.
    const int literalMinimum = findMeanDistanceCentreLiteral(countingMeasure, frames, false);
    const int literalMaximum = findMeanDistanceCentreLiteral(countingMeasure, frames, true);
    matrix.setInput(countingMeasure, frames);
    // The literal searches above have called countingMeasure too, so counting starts after them.
    // It also starts after setInput(): had that done the measuring, the total checked below would
    // fall short.
    countingCalls = 0;
    QCOMPARE(matrix.extremeMeanIndex(false), literalMinimum);
    QCOMPARE(matrix.extremeMeanIndex(true), literalMaximum);
    matrix.meanDistances();
    QCOMPARE(countingCalls, int(n * n));
    matrix.visitRows([](size_t, const float *) {});
    // 1681 calls when kept, and 3362 past the bound, where the visit repeats the whole work.
    QCOMPARE(countingCalls, int(kept ? n * n : 2 * n * n));
}

void TestDistanceMatrix::spdMeasureIsMeasuredAgainWhenTheShrinkageChanges()
{
    std::mt19937 random(37);
    const FrameSet set = spdSet(random, 8, 4, true);
    const std::vector<Frame *> frames = pointers(set);
    const std::uint64_t n = frames.size();
    DistanceMatrix matrix;
    matrix.setInput(logEuclideanDistance, frames);
    // Cell 1 is row 0, column 1: the distance from frame 0 to frame 1.
    const float before = (*matrix.values())[1];
    QVERIFY(setSpdShrinkage(0.5));
    const std::uint64_t pairs = batchPairsMeasured();
    // Function and frames are the same as before. The changed shrinkage alone must be enough to
    // drop the kept values.
    matrix.setInput(logEuclideanDistance, frames);
    const float after = (*matrix.values())[1];
    QCOMPARE(batchPairsMeasured() - pairs, n * (n + 1) / 2);
    // Compared as bits, because QCOMPARE accepts floats that are merely close.
    QCOMPARE(bitsOf(after), bitsOf(logEuclideanDistance(*frames[0], *frames[1])));
    QVERIFY(after != before);
    // The same shrinkage again: kept.
    matrix.setInput(logEuclideanDistance, frames);
    QCOMPARE(bitsOf((*matrix.values())[1]), bitsOf(after));
    // Counted from the same reading as before, so a total still at 8 * 9 / 2 = 36 means the last
    // setInput() led to no new pass.
    QCOMPARE(batchPairsMeasured() - pairs, n * (n + 1) / 2);
    // The shrinkage is process-wide and not among the things DefaultsGuard restores, so it is set
    // back here.
    setSpdShrinkage(0.0);
}

void TestDistanceMatrix::keptWhileFramesAndMeasureStay()
{
    std::mt19937 random(29);
    const FrameSet set = randomSet(random, 12, 3, 0);
    std::vector<Frame *> frames = pointers(set);
    const std::uint64_t n = frames.size();
    const std::uint64_t pass = n * (n + 1) / 2;

    DistanceMatrix matrix;
    matrix.setInput(populationStdev, frames);
    std::uint64_t before = batchPairsMeasured();
    matrix.extremeMeanIndex(true);
    // The copied vector holds the same pointers at another address: the content of the list
    // decides, not which vector it is. Both searches together cost 12 * 13 / 2 = 78 pairs.
    matrix.setInput(populationStdev, std::vector<Frame *>(frames));
    matrix.extremeMeanIndex(false);
    QCOMPARE(batchPairsMeasured() - before, pass);

    // Another measure.
    before = batchPairsMeasured();
    matrix.setInput(sampleStdev, frames);
    QCOMPARE(matrix.extremeMeanIndex(true),
             findMeanDistanceCentreLiteral(sampleStdev, frames, true));
    QCOMPARE(batchPairsMeasured() - before, pass);

    // The same frames in another order: the answers follow the new order.
    std::reverse(frames.begin(), frames.end());
    before = batchPairsMeasured();
    matrix.setInput(sampleStdev, frames);
    QCOMPARE(matrix.extremeMeanIndex(true),
             findMeanDistanceCentreLiteral(sampleStdev, frames, true));
    QCOMPARE(batchPairsMeasured() - before, pass);
    // After the reversal this cell belongs to what were the last frame and the last but one.
    QCOMPARE(bitsOf((*matrix.values())[1]), bitsOf(sampleStdev(*frames[0], *frames[1])));

    // Cleared: nothing kept, measured again on the next use.
    matrix.clear();
    QCOMPARE(matrix.frameCount(), size_t(0));
    QVERIFY(!matrix.isKept());
    matrix.setInput(sampleStdev, frames);
    // Read after setInput(), so the full pass is seen to happen in meanDistances().
    before = batchPairsMeasured();
    matrix.meanDistances();
    QCOMPARE(batchPairsMeasured() - before, pass);
}

void TestDistanceMatrix::boundCountsTheMatrixBytes()
{
    const DefaultsGuard guard;
    // The default: 256 MiB, the floats of 8192 x 8192 distances.
    QVERIFY(DistanceMatrix::fitsBound(8192));
    QVERIFY(!DistanceMatrix::fitsBound(8193));
    // 2^40 squared is 2^80, which wraps to 0 in a 64-bit size_t, and a plain product would then
    // seem to fit.
    QVERIFY(!DistanceMatrix::fitsBound(size_t(1) << 40)); // n * n would overflow
    DistanceMatrix::setByteBound(10 * 10 * sizeof(float));
    // 10 frames take 400 bytes, which is the bound; 11 take 484.
    QVERIFY(DistanceMatrix::fitsBound(10));
    QVERIFY(!DistanceMatrix::fitsBound(11));
}

void TestDistanceMatrix::incompatibleFramesRaiseAndKeepNothing_data()
{
    minThenMaxMeasureThePairsOnce_data();
}

void TestDistanceMatrix::incompatibleFramesRaiseAndKeepNothing()
{
    QFETCH(bool, kept);
    const DefaultsGuard guard;
    if (!kept)
        DistanceMatrix::setByteBound(0);
    std::mt19937 random(31);
    FrameSet set = randomSet(random, 20, 3, 0);
    // Four concepts among frames of three. At position 13 it leaves many compatible pairs before
    // it, so a pass could be half done when it raises.
    set[13] = makeFrame(4, "wide", [](int) { return 1.0f; });
    const std::vector<Frame *> frames = pointers(set);

    for (const BuiltinMeasure &measure : builtinMeasures()) {
        // The literal loops reach frame 0 against frame 13 before any other bad pair, hence the
        // two names in the message.
        const QString expected =
            raisedMessage([&] { findMeanDistanceCentreLiteral(measure.function, frames, false); });
        QVERIFY(expected.contains(QLatin1String("Frames [f0] and [wide] are not compatible")));
        DistanceMatrix matrix;
        matrix.setInput(measure.function, frames);
        const std::uint64_t before = batchPairsMeasured();
        QCOMPARE(raisedMessage([&] { matrix.extremeMeanIndex(false); }), expected);
        QVERIFY(!matrix.isKept());
        // Nothing half-done was kept: the next use raises the same way.
        QCOMPARE(raisedMessage([&] { matrix.extremeMeanIndex(true); }), expected);
        // Past the bound values() gives null without measuring, so nothing is raised there.
        QCOMPARE(raisedMessage([&] { matrix.values(); }), kept ? expected : QString());
        QCOMPARE(raisedMessage([&] { matrix.visitRows([](size_t, const float *) {}); }), expected);
        // The failed requests add nothing to the counter, not even for the compatible pairs.
        QCOMPARE(batchPairsMeasured(), before);
    }
}

void TestDistanceMatrix::noFrames()
{
    DistanceMatrix matrix;
    // No setInput() was called: a new matrix answers as one over an empty list, with -1 for no
    // centre.
    QCOMPARE(matrix.extremeMeanIndex(false), -1);
    QCOMPARE(matrix.extremeMeanIndex(true), -1);
    QVERIFY(matrix.meanDistances().empty());
    // Not null but empty: null is the answer for a matrix past the bound, and zero frames need
    // zero bytes.
    QVERIFY(matrix.values() && matrix.values()->empty());
    // QFAIL returns from the lambda only, but the failure is still recorded for the test.
    matrix.visitRows([](size_t, const float *) { QFAIL("no row to visit"); });
}

QTEST_APPLESS_MAIN(TestDistanceMatrix)
#include "tst_distance_matrix.moc"
