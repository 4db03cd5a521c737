/*
 * Holds the batch distance passes to the results of the plain pair-by-pair loops, comparing float
 * bits rather than values. Frame sets built by the helpers flow through compareWithLiteral, which
 * runs centre rows, full matrices, means and centre searches under each option set and returns the
 * first difference as text, empty when there is none. Further tests cover error messages, measures
 * without a kernel, target choice, the sign of correlation distances, the symmetry and NaNs of the
 * SPD measures, and polling. Batch options, the SPD shrinkage and the registered measures outlive
 * a single test, so tests that change them set them back at the end.
 */
#include "distance/batch_distances.h"

#include "app/general_exception.h"
#include "distance/distance_functions.h"
#include "distance/frame_sets.h"
#include "distance/spd_frames.h"
#include "distance/spd_measures.h"
#include "frame/frame.h"
#include "support/raised_message.h"

#include <QtTest>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>

namespace {

using namespace distance_test;

// Empty when the batch results equal the literal ones bit for bit, for every
// measure, kernel, thread count, band size, the given centres and both
// searches.
QString compareWithLiteral(const FrameSet &set, const std::vector<int> &centres,
                           bool spdOnly = false)
{
    // The list holds raw pointers into `set`, which must stay alive and unchanged in length while
    // they are used.
    const std::vector<Frame *> frames = pointers(set);
    const size_t n = frames.size();
    for (const BuiltinMeasure &measure : builtinMeasures()) {
        const DistanceFunction f = measure.function;
        if (spdOnly && !isSpdMeasure(f))
            continue;
        // Built once per measure, outside the options loop, so every target, thread count and band
        // size is held against the same reference.
        const LiteralResults expected(f, frames);
        for (const BatchDistanceOptions &options : optionSets()) {
            // Must come before describe(), which asks for the target name the kernels took under
            // the options now in force.
            setBatchDistanceOptions(options);
            const QString where = describe(options, measure.name);
            for (const int c : centres) {
                // The stale 42 shows whether the pass replaces the vector's content: if it
                // appended instead, the length would be n + 1.
                std::vector<float> actual = { 42.0f };
                distancesFromCentre(f, *frames[size_t(c)], frames, actual);
                // The length is settled first because compareRow reads n floats through a bare
                // pointer.
                if (actual.size() != n)
                    return where + QStringLiteral(": wrong length");
                const QString difference =
                    expected.compareRow(size_t(c), actual.data(), QStringLiteral("centre"));
                if (!difference.isEmpty())
                    return where + difference;
            }
            CellVector matrix = { 42.0f };
            pairwiseDistances(f, frames, matrix);
            if (matrix.size() != n * n)
                return where + QStringLiteral(": wrong matrix size");
            // The matrix is row-major, so row i starts at i * n; with 7 frames, row 2 is cells 14
            // to 20.
            for (size_t i = 0; i < n; ++i) {
                const QString difference =
                    expected.compareRow(i, matrix.data() + i * n, QStringLiteral("matrix row"));
                if (!difference.isEmpty())
                    return where + difference;
            }
            std::vector<double> means;
            meanDistances(f, frames, means);
            QString difference = expected.compareMeans(means, QStringLiteral("streamed"));
            // The means are taken in two ways, streamed from the frames and from the matrix just
            // checked. The second runs only if the first agreed, so `difference` keeps the
            // earliest mismatch. `means` is reused, so the second call starts from a filled
            // vector.
            if (difference.isEmpty()) {
                meanDistancesOfMatrix(matrix, n, means);
                difference = expected.compareMeans(means, QStringLiteral("matrix"));
            }
            if (!difference.isEmpty())
                return where + difference;
            // Comparing the index and not the mean also pins down ties: among frames with equal
            // means the batch search must pick the same one as the literal search.
            for (const bool largest : { false, true }) {
                const int actual = findMeanDistanceCentre(f, frames, largest);
                if (actual != expected.centre(largest))
                    return where
                           + QStringLiteral(": %1 search picks %2, expected %3")
                                 .arg(largest ? QStringLiteral("max") : QStringLiteral("min"))
                                 .arg(actual)
                                 .arg(expected.centre(largest));
            }
        }
    }
    // The options stay in force after this function returns, so the defaults are put back for the
    // tests that follow.
    setBatchDistanceOptions(BatchDistanceOptions());
    return QString();
}

// Frames whose correlation against themselves rounds to either side of 0
// without the rule for equal patterns (most random frames do), each beside a
// copy of its cells in another frame, a copy scaled by 4 (exact, mean and
// root included: the same unit cells), a copy with -0 for every +0, and a copy whose
// last cell is one step away (another pattern, as close as they come).
FrameSet nearCopies(std::mt19937 &random, int count, int concepts)
{
    // The result has five frames for each of the `count` patterns, kept side by side: 7 patterns
    // give 35 frames.
    FrameSet set;
    for (int i = 0; i < count; ++i) {
        auto frame = makeFrame(concepts, QStringLiteral("f%1").arg(i), [&](int k) {
            // Every third cell is 0, which gives the -0 copy something to change. The others are
            // eighths from -125 to 125, which a float holds exactly, as it does four times each of
            // them.
            return k % 3 == 0 ? 0.0f : float(int(random() % 2001) - 1000) / 8.0f;
        });
        // Stays valid for the copies below because `frame` owns the cells for the whole round, and
        // makeFrame calls its lambda before it returns.
        const float *cells = frame->data();
        // The very last cell is on the diagonal, so the one before it is taken: for 3 concepts
        // cell 7, which is row 2, column 1. This needs at least 2 concepts.
        const int last = concepts * concepts - 2; // off the diagonal
        set.push_back(frame);
        set.push_back(makeFrame(concepts, "copy", [&](int k) { return cells[k]; }));
        set.push_back(makeFrame(concepts, "scaled", [&](int k) { return 4 * cells[k]; }));
        // -0.0f == 0.0f is true, so these cells differ from the original in bits but not in value.
        set.push_back(
            makeFrame(concepts, "-0", [&](int k) { return cells[k] == 0.0f ? -0.0f : cells[k]; }));
        // The cells do not exceed 125, so a step towards 2000 is always upwards, by one
        // representable float.
        set.push_back(makeFrame(concepts, "nudged", [&](int k) {
            return k == last ? std::nextafter(cells[k], 2000.0f) : cells[k];
        }));
    }
    return set;
}

// A measure with no kernel of its own. Swapped arguments, the factor and the added concept count
// keep its results apart from simpleDistance: a distance of 3 between frames of 2 concepts becomes
// 2 * 3 + 2 = 8.
float simpleTwice(const Frame &a, const Frame &b)
{
    return 2.0f * simpleDistance(b, a) + float(a.conceptCount());
}

// Plain running total across tests; each test that reads it sets it to 0 just before the calls it
// counts.
int countingCalls = 0;
// Swapping the arguments flips the sign of the result, so a pass that measured a pair once and
// mirrored it would give wrong values, and the counter would show the missing calls.
float countingMeasure(const Frame &a, const Frame &b)
{
    ++countingCalls;
    return a.data()[0] - b.data()[0]; // not symmetric: must be called as given
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot named with the suffix _data
// fills a table, and the slot without the suffix then runs once per row.
class TestBatchDistances : public QObject
{
    Q_OBJECT

private slots:
    void matchesLiteral_data();
    void matchesLiteral();
    void searchKeepsBestRoundedToFloat();
    void incompatibleFramesRaiseLikeTheLiteralLoop();
    void unknownMeasureIsCalledLiterally();
    void kernelFollowsTheFunctionNotItsName_data();
    void kernelFollowsTheFunctionNotItsName();
    void emptyList();
    void randomDifferential();
    void correlationIsNeverNegative_data();
    void correlationIsNeverNegative();
    void kernelsRunOnTheTargetAsked();
    void spdMeasuresMatchLiteral_data();
    void spdMeasuresMatchLiteral();
    void spdMeasuresAreSymmetricBitForBit_data();
    void spdMeasuresAreSymmetricBitForBit();
    void spdNansAreTheOneQuietNan();
    void polledPassesGiveTheSameBits_data();
    void polledPassesGiveTheSameBits();
    void pollThatSaysNoStopsThePass();
};

// Each row is a frame set aimed at one way in which a reordered or vectorised sum could part from
// the literal one: rounding order, NaN bits, overflow, ties, or a frame or cell count that does
// not fill a block.
void TestBatchDistances::matchesLiteral_data()
{
    // The set travels as a shared pointer, so fetching a row copies a pointer and not the list of
    // frames.
    QTest::addColumn<std::shared_ptr<FrameSet>>("set");
    auto add = [](const char *name, FrameSet set) {
        QTest::newRow(name) << std::make_shared<FrameSet>(std::move(set));
    };
    // One generator feeds the rows in turn, so adding, removing or moving a random row changes the
    // cells of those after it.
    std::mt19937 random(5);

    // Cell (0, 1) differs by 16777216 and cell (1, 0) by 1: the running float
    // sum 16777216 + 1 rounds back to 16777216.
    add("16777216 + 1",
        { makeFrame(2, "a", [](int) { return 0.0f; }),
          makeFrame(2, "b", [](int k) { return k == 1   ? 16777216.0f
                                               : k == 2 ? 1.0f
                                                        : 0.0f; }),
          makeFrame(2, "c", [](int k) { return k == 2   ? 16777216.0f
                                               : k == 1 ? 1.0f
                                                        : 0.0f; }) });
    // With 0 concepts there are no cells at all, so loops over cells run zero times and the
    // results come from the empty sums.
    add("no concepts", { makeFrame(0, "a", [](int) { return 0.0f; }),
                         makeFrame(0, "b", [](int) { return 0.0f; }) });
    add("one concept", randomSet(random, 5, 1, 0));
    add("one concept with specials", randomSet(random, 9, 1, 40));
    add("two concepts", randomSet(random, 3, 2, 0));
    add("single frame", randomSet(random, 1, 4, 0));
    // Twenty entries that all point to one Frame, not twenty copies, so every row of the matrix is
    // the same and every mean ties.
    add("all frames equal",
        FrameSet(20, makeFrame(5, "same", [](int k) { return float(k % 7) * 0.1f; })));
    // The list becomes a, b, a, b with repeated pointers. Rows 0 and 2 are equal, as are rows 1
    // and 3, so their means tie exactly.
    add("ties: two pairs of copies", [&] {
        FrameSet set = randomSet(random, 2, 3, 0);
        set.push_back(set[0]);
        set.push_back(set[1]);
        return set;
    }());
    add("NaN, infinities, subnormals", randomSet(random, 11, 6, 15));
    // Frames a and b both hold a NaN in cell 4, with different signs and payloads. Which one
    // survives an operation on the two shows in the result's bits, and compareRow compares those.
    add("NaN payloads",
        { makeFrame(3, "a", [](int k) { return k == 4 ? floatFromBits(0x7fc00001u) : 1.0f; }),
          makeFrame(3, "b",
                    [](int k) {
                        // The first value is a quiet NaN with the sign bit set; the second has the
                        // quiet bit clear, so it is a signalling NaN that arithmetic turns into a
                        // quiet one.
                        return k == 4   ? floatFromBits(0xffc00002u)
                               : k == 5 ? floatFromBits(0x7f800003u)
                                        : 2.0f;
                    }),
          makeFrame(3, "c", [](int k) {
              return k == 0 ? std::numeric_limits<float>::infinity() : 0.0f;
          }) });
    // In float arithmetic FLT_MAX - (-FLT_MAX) is already infinite, while against zeros a single
    // difference is still finite and it is the sum of two that overflows.
    add("infinite sums", { makeFrame(2, "a", [](int) { return FLT_MAX; }),
                           makeFrame(2, "b", [](int) { return -FLT_MAX; }),
                           makeFrame(2, "c", [](int) { return 0.0f; }) });
    // Three base frames under four scales give 12 frames. Each is a linear image of its base up to
    // rounding, so correlations lie near 1, or near -1 where the scale -2 meets a positive one.
    add("scaled and offset copies", [&] {
        const FrameSet base = randomSet(random, 3, 5, 0);
        FrameSet set;
        for (const auto &frame : base) {
            for (const float scale : { 1.0f, -2.0f, 0.125f, 3.0f }) {
                set.push_back(makeFrame(5, "scaled",
                                        [&](int k) { return scale * frame->data()[k] + 16.0f; }));
            }
        }
        return set;
    }());
    // Centring a constant leaves only zeros, so there is no spread to divide by. In a 4 by 4 frame
    // k % 5 == 0 picks cells 0, 5, 10 and 15, the diagonal, so the third frame is constant only
    // outside it.
    add("constant frames", { makeFrame(4, "zeros", [](int) { return 0.0f; }),
                             makeFrame(4, "ones", [](int) { return 1.0f; }),
                             makeFrame(4, "constant off the diagonal",
                                       [](int k) { return k % 5 == 0 ? float(k) : -3.0f; }),
                             makeFrame(4, "varied", [](int k) { return float(k * k % 7); }) });
    // The counts lie on either side of 8 and 32 and just above 64, so groups of those sizes end
    // short or spill over by one. The concept count varies along: 3 + 7 % 5 = 5 for 7 frames, 3 +
    // 65 % 5 = 3 for 65.
    for (const int count : { 7, 9, 31, 33, 65 }) {
        // Kept in a named variable so that the characters behind constData() live through the
        // call.
        const QByteArray name = QByteArray::number(count) + " frames";
        add(name.constData(), randomSet(random, count, 3 + count % 5, 0));
    }
    // Seven patterns make 35 frames of 25 cells; the row below makes 70 frames of 529 cells.
    add("correlation near 0: copies, scaled copies, -0 and nudged", nearCopies(random, 7, 5));
    add("correlation near 0, more cells than one block", nearCopies(random, 14, 23));
    add("more cells than one chunk", randomSet(random, 34, 13, 1));
    // 529 cells: five blocks of cells, the last one short, and two tiles
    // of columns whose diagonal blocks end in odd rows.
    add("more cells than one block, two tiles", randomSet(random, 67, 23, 2));
}

// Takes the first, middle and last frames as centres. For a single frame all three are index 0; a
// row with no frames would give index -1, so each row needs at least one.
void TestBatchDistances::matchesLiteral()
{
    QFETCH(std::shared_ptr<FrameSet>, set);
    const int last = int(set->size()) - 1;
    const QString difference = compareWithLiteral(*set, { 0, last / 2, last });
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestBatchDistances::searchKeepsBestRoundedToFloat()
{
    // Means 5000014.000001073 (frames 0 and 1) and 5000014 (frame 3): the
    // best is stored as float(5000014.000001073) = 5000014, which frame 3 does
    // not beat, although its mean is smaller in double.
    const float values[] = { 1.0000030994415283f, 1.0000073909759521f, 10000058.0f, 10000000.0f };
    // Row 3 of the distances sums to 9999999 + 9999999 + 58 + 0 = 20000056, a quarter of which is
    // 5000014. Floats near 5000014 are 0.5 apart, so the extra 0.000001 in the mean of frame 0 is
    // lost when it is stored.
    FrameSet set;
    for (const float v : values)
        set.push_back(makeFrame(1, "x", [v](int) { return v; }));
    const std::vector<Frame *> frames = pointers(set);
    // The literal search is first held to the fixed answer 0, so the test rests on a known index
    // and not merely on both searches agreeing.
    QCOMPARE(findMeanDistanceCentreLiteral(simpleDistance, frames, false), 0);
    for (const BatchDistanceOptions &options : optionSets()) {
        setBatchDistanceOptions(options);
        QCOMPARE(findMeanDistanceCentre(simpleDistance, frames, false), 0);
    }
    setBatchDistanceOptions(BatchDistanceOptions());
}

// A frame of another size must raise the same message as the plain loop, naming the first bad
// frame in list order, even if a pass meets frames in a different order.
void TestBatchDistances::incompatibleFramesRaiseLikeTheLiteralLoop()
{
    std::mt19937 random(11);
    FrameSet set = randomSet(random, 40, 3, 0);
    // Two bad frames are planted. Index 21 comes before 30, so the message has to name [wide]; one
    // that named [narrow] would show that order was lost.
    set[21] = makeFrame(4, "wide", [](int) { return 1.0f; });
    set[30] = makeFrame(2, "narrow", [](int) { return 1.0f; });
    const std::vector<Frame *> frames = pointers(set);

    for (const BuiltinMeasure &measure : builtinMeasures()) {
        const DistanceFunction f = measure.function;
        std::vector<float> expected;
        // A distance is appended only after f returns, so when f raises at index 21 `expected`
        // holds the 21 values for frames 0 to 20.
        const QString expectedMessage = raisedMessage([&] {
            for (const Frame *frame : frames)
                expected.push_back(f(*frames[5], *frame));
        });
        QVERIFY(
            expectedMessage.contains(QLatin1String("Frames [f5] and [wide] are not compatible")));
        std::vector<float> actual;
        QCOMPARE(raisedMessage([&] { distancesFromCentre(f, *frames[5], frames, actual); }),
                 expectedMessage);
        // The failed pass leaves the distances measured before the bad frame in its output:
        // exactly 21 of them, with the literal bits.
        QCOMPARE(actual.size(), size_t(21));
        for (size_t j = 0; j < actual.size(); ++j)
            QCOMPARE(bitsOf(actual[j]), bitsOf(expected[j]));

        // The search starts with the row of frame 0, so its first failing pair is f0 with index
        // 21.
        const QString searchMessage =
            raisedMessage([&] { findMeanDistanceCentreLiteral(f, frames, true); });
        QVERIFY(searchMessage.contains(QLatin1String("Frames [f0] and [wide]")));
        QCOMPARE(raisedMessage([&] { findMeanDistanceCentre(f, frames, true); }), searchMessage);
    }

    // An incompatible first frame fails against the second one.
    std::swap(set[0], set[21]);
    // The pointer list is rebuilt because `frames` was copied before the swap and still has the
    // old order.
    const std::vector<Frame *> swapped = pointers(set);
    QCOMPARE(raisedMessage([&] { findMeanDistanceCentre(simpleDistance, swapped, false); }),
             raisedMessage([&] { findMeanDistanceCentreLiteral(simpleDistance, swapped, false); }));
}

// A function that is not one of the built-in measures must be called itself, with the arguments in
// the order given and no more or fewer times than in the literal loop.
void TestBatchDistances::unknownMeasureIsCalledLiterally()
{
    std::mt19937 random(3);
    const FrameSet set = randomSet(random, 6, 2, 0);
    const std::vector<Frame *> frames = pointers(set);

    // simpleTwice swaps its arguments and rescales the result, so running a built-in kernel in its
    // place would show in the bits.
    std::vector<float> actual;
    distancesFromCentre(simpleTwice, *frames[2], frames, actual);
    for (size_t j = 0; j < frames.size(); ++j)
        QCOMPARE(bitsOf(actual[j]), bitsOf(simpleTwice(*frames[2], *frames[j])));

    // The literal count is saved before the counter is reset. Equal counts rule out both mirrored
    // pairs and repeated calls, and the sign change in countingMeasure would expose swapped
    // arguments.
    for (const bool largest : { false, true }) {
        countingCalls = 0;
        const int expected = findMeanDistanceCentreLiteral(countingMeasure, frames, largest);
        const int expectedCalls = countingCalls;
        countingCalls = 0;
        QCOMPARE(findMeanDistanceCentre(countingMeasure, frames, largest), expected);
        QCOMPARE(countingCalls, expectedCalls);
    }
}

// With no frames the search answers -1, which is no valid index, and the centre pass must empty an
// output that still holds an old value. The centre itself is never given a size here.
void TestBatchDistances::emptyList()
{
    const std::vector<Frame *> none;
    QCOMPARE(findMeanDistanceCentre(simpleDistance, none, false), -1);
    std::vector<float> out = { 1.0f };
    Frame centre;
    distancesFromCentre(simpleDistance, centre, none, out);
    QVERIFY(out.empty());
}

// Runs random frame sets through the full comparison. One generator feeds all rounds, so the same
// seed repeats every round up to the failing one.
void TestBatchDistances::randomDifferential()
{
    // `ok` stays false when the variable is unset or is not an unsigned 32-bit number, and the
    // fixed seed is used instead.
    bool ok = false;
    std::uint32_t seed = qEnvironmentVariable("CORVANE_FUZZ_SEED").toUInt(&ok);
    if (!ok)
        seed = 20261216u;
    // Logged before the first round, so a run that fails or crashes has already shown its seed.
    qInfo("batch distance seed %u (set CORVANE_FUZZ_SEED to replay)", seed);
    std::mt19937 random(seed);
    for (int round = 0; round < 60; ++round) {
        // At least 1 frame, up to 70, so the choice of a centre by `% count` is defined. Concepts
        // run from 0 to 12, empty frames included, and about one round in four allows up to 9
        // percent special cells.
        const int count = 1 + int(random() % 70);
        const int concepts = int(random() % 13);
        const int specials = random() % 4 == 0 ? int(random() % 10) : 0;
        const FrameSet set = randomSet(random, count, concepts, specials);
        const QString difference =
            compareWithLiteral(set, { int(random() % std::uint32_t(count)) });
        if (!difference.isEmpty())
            QFAIL(qPrintable(QStringLiteral("round %1 (%2 frames of %3 concepts): %4")
                                 .arg(round)
                                 .arg(count)
                                 .arg(concepts)
                                 .arg(difference)));
    }
}

// The first two rows use near copies, where distances crowd around 0: 12 patterns make 60 frames
// of 9 cells, 14 make 70 frames of 529. The third puts NaN and infinities among ordinary cells.
void TestBatchDistances::correlationIsNeverNegative_data()
{
    QTest::addColumn<std::shared_ptr<FrameSet>>("set");
    std::mt19937 random(17);
    QTest::newRow("3 concepts") << std::make_shared<FrameSet>(nearCopies(random, 12, 3));
    QTest::newRow("23 concepts, more cells than one block")
        << std::make_shared<FrameSet>(nearCopies(random, 14, 23));
    QTest::newRow("random cells, specials among them")
        << std::make_shared<FrameSet>(randomSet(random, 40, 7, 3));
}

void TestBatchDistances::correlationIsNeverNegative()
{
    // Every distance is +0 or above (or NaN), and +0 exactly for two frames
    // with equal unit cells, a frame against itself among them: in the
    // literal function and in every batch path, on every target.
    QFETCH(std::shared_ptr<FrameSet>, set);
    const std::vector<Frame *> frames = pointers(*set);
    const size_t n = frames.size();
    // units[i] may be read only where valid[i] is true: frames for which centredUnitCells returns
    // false have no unit cells to compare.
    std::vector<std::vector<double>> units(n);
    std::vector<bool> valid(n);
    for (size_t i = 0; i < n; ++i)
        valid[i] = centredUnitCells(*frames[i], units[i]);

    // The fixture shows the fault: without the rule, 1 - Σ u_k v_k of some
    // equal patterns rounds above 0, and of some pairs below it.
    int roundsAbove = 0;
    int roundsBelow = 0;
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            if (!valid[i] || !valid[j])
                continue;
            double products = 0.0;
            for (size_t k = 0; k < units[i].size(); ++k)
                products = products + units[i][k] * units[j][k];
            // Narrowing to float keeps the sign of a tiny result: if the products sum to 1 +
            // 2^-52, raw is -2^-52 and not 0.
            const float raw = float(1.0 - products);
            // The comparisons add 0 or 1 per pair. Vector equality goes by value, so unit cells of
            // -0 and +0 count as equal.
            roundsAbove += units[i] == units[j] && raw > 0.0f;
            roundsBelow += std::signbit(raw);
        }
    }
    // Without these two checks the test could pass on frames that never round to the wrong side,
    // and would then prove nothing about the rule.
    QVERIFY(roundsAbove > 0);
    QVERIFY(roundsBelow > 0);

    // Empty when every d(i, j) in `row` (frame i's row) keeps the promise.
    auto check = [&](size_t i, const float *row, const QString &what) -> QString {
        for (size_t j = 0; j < n; ++j) {
            const float d = row[j];
            const bool zero = valid[i] && valid[j] && units[i] == units[j];
            // NaN is a fault only if both frames have unit cells; any other result is a fault if
            // its sign bit is set, which catches -0 too. For equal unit cells the bits must all be
            // 0, so even the smallest positive value fails.
            if ((std::isnan(d) ? valid[i] && valid[j] : std::signbit(d))
                || (zero && bitsOf(d) != 0u))
                return QStringLiteral("%1 %2, frame %3: %4").arg(what).arg(i).arg(j).arg(d);
        }
        return QString();
    };
    const LiteralResults literal(correlationDistance, frames);
    for (size_t i = 0; i < n; ++i) {
        const QString fault = check(i, literal.matrix.data() + i * n, QStringLiteral("literal"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    for (const BatchDistanceOptions &options : optionSets()) {
        setBatchDistanceOptions(options);
        const QString where = describe(options, "Correlation Distance") + QStringLiteral(": ");
        CellVector matrix;
        pairwiseDistances(correlationDistance, frames, matrix);
        for (size_t i = 0; i < n; ++i) {
            const QString fault = check(i, matrix.data() + i * n, QStringLiteral("matrix row"));
            QVERIFY2(fault.isEmpty(), qPrintable(where + fault));
        }
        // In the near-copy rows index 0 is an original, index 1 its plain copy and n - 1 the
        // nudged copy of the last pattern.
        for (const size_t c : { size_t(0), size_t(1), n - 1 }) {
            std::vector<float> row;
            distancesFromCentre(correlationDistance, *frames[c], frames, row);
            const QString fault = check(c, row.data(), QStringLiteral("centre"));
            QVERIFY2(fault.isEmpty(), qPrintable(where + fault));
        }
    }
    setBatchDistanceOptions(BatchDistanceOptions());
}

// `replaced` registers countingMeasure under the name, and `kernel` says whether a batch kernel
// should then do the work. The last row gives one of the program's names to a foreign function,
// which must not bring the kernel along.
void TestBatchDistances::kernelFollowsTheFunctionNotItsName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("replaced"); // countingMeasure registered under `name`
    QTest::addColumn<bool>("kernel");
    QTest::newRow("the program's measure") << QStringLiteral("Simple Distance") << false << true;
    QTest::newRow("the program's prepared measure")
        << QStringLiteral("Correlation Distance") << false << true;
    QTest::newRow("a new measure under a new name") << QStringLiteral("Counting") << true << false;
    QTest::newRow("a new measure under a program's name")
        << QStringLiteral("Sample Stdev") << true << false;
}

void TestBatchDistances::kernelFollowsTheFunctionNotItsName()
{
    QFETCH(QString, name);
    QFETCH(bool, replaced);
    QFETCH(bool, kernel);
    std::mt19937 random(5);
    const FrameSet set = randomSet(random, 12, 3, 0);
    const std::vector<Frame *> frames = pointers(set);

    registerDistanceFunctions();
    if (replaced)
        registerDistanceFunction(name, countingMeasure);
    const DistanceFunction f = findDistanceFunction(name);
    QVERIFY(f);

    countingCalls = 0;
    // Only a change in this counter matters, so pairs measured by earlier tests do not disturb the
    // check.
    const std::uint64_t before = batchPairsMeasured();
    std::vector<float> actual;
    distancesFromCentre(f, *frames[1], frames, actual);
    QCOMPARE(batchPairsMeasured() != before, kernel);
    // A replaced measure is called once per frame, 12 times here. This has to be checked before
    // the loop below, where calling f directly moves the counter again.
    QCOMPARE(countingCalls, replaced ? int(frames.size()) : 0);
    for (size_t j = 0; j < frames.size(); ++j)
        QCOMPARE(bitsOf(actual[j]), bitsOf(f(*frames[1], *frames[j])));
    QCOMPARE(findMeanDistanceCentre(f, frames, true),
             findMeanDistanceCentreLiteral(f, frames, true));
    // Registers the program's measures again, after a row that may have put countingMeasure under
    // one of their names.
    registerDistanceFunctions();
}

// Asks for each runnable target in turn and checks that the kernels report that one, then checks
// the choice when several are allowed.
void TestBatchDistances::kernelsRunOnTheTargetAsked()
{
    const std::vector<std::int64_t> targets = runnableKernelTargets();
    // front(), back() and the middle index below all need at least one entry.
    QVERIFY(!targets.empty());
    QStringList names;
    for (const std::int64_t target : targets)
        names << QString::fromLatin1(kernelTargetName(target));
    qInfo("kernel targets this processor runs: %s", qPrintable(names.join(QLatin1String(", "))));
    for (const std::int64_t target : targets) {
        BatchDistanceOptions options;
        options.targets = target;
        setBatchDistanceOptions(options);
        QCOMPARE(QString::fromLatin1(batchKernelTargetName()),
                 QString::fromLatin1(kernelTargetName(target)));
    }
    // Any target: the best one; more than one allowed: the best of them.
    setBatchDistanceOptions(BatchDistanceOptions());
    // The list is ordered best first, so with no target asked for the first entry must be chosen.
    QCOMPARE(QString::fromLatin1(batchKernelTargetName()),
             QString::fromLatin1(kernelTargetName(targets.front())));
    BatchDistanceOptions options;
    // Targets are bits that can be combined. With 5 targets this allows entries 2 and 4, and entry
    // 2 must win as the better one; with one target both picks are the same entry.
    options.targets = targets.back() | targets[targets.size() / 2];
    setBatchDistanceOptions(options);
    QCOMPARE(QString::fromLatin1(batchKernelTargetName()),
             QString::fromLatin1(kernelTargetName(targets[targets.size() / 2])));
    setBatchDistanceOptions(BatchDistanceOptions());
}

// Like matchesLiteral_data, but the sets mix frames the SPD measures accept with frames they
// refuse, and each row carries the shrinkage to measure under.
void TestBatchDistances::spdMeasuresMatchLiteral_data()
{
    QTest::addColumn<std::shared_ptr<FrameSet>>("set");
    QTest::addColumn<double>("shrinkage");
    auto add = [](const char *name, FrameSet set, double shrinkage) {
        QTest::newRow(name) << std::make_shared<FrameSet>(std::move(set)) << shrinkage;
    };
    std::mt19937 random(23);
    add("one concept", spdSet(random, 5, 1), 0.0);
    add("two concepts", spdSet(random, 6, 2), 0.0);
    add("five concepts, some taking no part", spdSet(random, 9, 5), 0.0);
    add("five concepts, shrunk by 0.25", spdSet(random, 9, 5), 0.25);
    // 73 frames: two tiles of columns.
    add("nine concepts, two tiles", spdSet(random, 66, 9), 0.0);
    add(
        "rank-deficient frames shrunk by 0.1",
        [&] {
            FrameSet set;
            // 1 to 4 samples for 6 concepts give rank 4 at most, so the frames are singular as
            // they stand and the row depends on the shrinkage.
            for (int i = 0; i < 12; ++i)
                set.push_back(covarianceFrame(random, 6, 1 + i % 4, QStringLiteral("r%1").arg(i)));
            return set;
        }(),
        0.1);
    add("no concepts",
        { makeFrame(0, "a", [](int) { return 0.0f; }),
          makeFrame(0, "b", [](int) { return 0.0f; }) },
        0.0);
    // Random 4 by 4 cells are hardly ever symmetric, so this row mostly compares the bits of NaN
    // results.
    add("random cells, specials among them", randomSet(random, 20, 4, 10), 0.0);
}

void TestBatchDistances::spdMeasuresMatchLiteral()
{
    QFETCH(std::shared_ptr<FrameSet>, set);
    QFETCH(double, shrinkage);
    // The shrinkage applies to the literal functions and the batch passes alike, so it must be in
    // place before compareWithLiteral builds its reference.
    QVERIFY(setSpdShrinkage(shrinkage));
    const int last = int(set->size()) - 1;
    const QString difference = compareWithLiteral(*set, { 0, last / 2, last }, true);
    // Reset before the check, because QVERIFY2 returns from the test on failure and the next row
    // or test would inherit the shrinkage.
    setSpdShrinkage(0.0);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Passing true leaves out the frames that take no part, so most comparisons are between real
// distances and not between NaNs. It adds three variants of the first frame: 12 frames become 15.
void TestBatchDistances::spdMeasuresAreSymmetricBitForBit_data()
{
    QTest::addColumn<std::shared_ptr<FrameSet>>("set");
    std::mt19937 random(29);
    QTest::newRow("three concepts") << std::make_shared<FrameSet>(spdSet(random, 12, 3, true));
    QTest::newRow("eight concepts") << std::make_shared<FrameSet>(spdSet(random, 12, 8, true));
    QTest::newRow("twenty concepts") << std::make_shared<FrameSet>(spdSet(random, 6, 20, true));
}

void TestBatchDistances::spdMeasuresAreSymmetricBitForBit()
{
    // The passes measure each unordered pair once and mirror it, which holds
    // only when d(a, b) has the bits of d(b, a): the affine-invariant
    // measure whitens by the frame its order rule picks, whichever comes
    // first in the call, and the log-det one adds the two log dets first.
    QFETCH(std::shared_ptr<FrameSet>, set);
    const std::vector<Frame *> frames = pointers(*set);
    for (const BuiltinMeasure &measure : builtinMeasures()) {
        if (!isSpdMeasure(measure.function))
            continue;
        for (size_t i = 0; i < frames.size(); ++i) {
            for (size_t j = 0; j < frames.size(); ++j) {
                // A result must be NaN exactly when the measure finds a fault in at least one of
                // the two frames, so an unexpected NaN fails just like a missing one.
                const float forward = measure.function(*frames[i], *frames[j]);
                const float backward = measure.function(*frames[j], *frames[i]);
                // Fisher z takes only the correlation frames among them.
                QVERIFY2(std::isnan(forward)
                             == !(spdMeasureFault(measure.function, *frames[i]).isEmpty()
                                  && spdMeasureFault(measure.function, *frames[j]).isEmpty()),
                         measure.name);
                // Compared as bits because NaN == NaN is false, and pairs refused by the measure
                // must agree in both directions too.
                QVERIFY2(bitsOf(forward) == bitsOf(backward),
                         qPrintable(QStringLiteral("%1: frames %2 and %3: %4 and %5")
                                        .arg(QLatin1String(measure.name))
                                        .arg(i)
                                        .arg(j)
                                        .arg(double(forward), 0, 'g', 9)
                                        .arg(double(backward), 0, 'g', 9)));
            }
        }
    }
}

void TestBatchDistances::spdNansAreTheOneQuietNan()
{
    // A frame that takes no part gives NaN with every frame; the passes keep
    // the kernel's NaN, which has the function's bits, rather than analysing
    // both frames again for each such pair.
    std::mt19937 random(31);
    // Called without allTakePart, so the set holds refused frames, one with a NaN cell among them,
    // and every measure has pairs that give NaN.
    FrameSet set = spdSet(random, 6, 4);
    const std::vector<Frame *> frames = pointers(set);
    for (const BuiltinMeasure &measure : builtinMeasures()) {
        if (!isSpdMeasure(measure.function))
            continue;
        // The flag by which a measure declares that its kernel's NaNs already have the function's
        // bits; the loop below checks that claim cell by cell.
        QVERIFY(measure.exactNans);
        CellVector matrix;
        pairwiseDistances(measure.function, frames, matrix);
        int nans = 0;
        for (size_t k = 0; k < matrix.size(); ++k) {
            nans += std::isnan(matrix[k]);
            if (std::isnan(matrix[k]))
                QCOMPARE(bitsOf(matrix[k]), bitsOf(std::numeric_limits<float>::quiet_NaN()));
        }
        // Had no cell been NaN, the comparison above would never have run.
        QVERIFY(nans > 0);
    }
}

void TestBatchDistances::polledPassesGiveTheSameBits_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("concepts");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("specials"); // percent of NaN, infinite and subnormal cells
    // 200 concepts: pieces of 52 rows, so the 70 rows of a tile are cut in
    // two and a triangle's diagonal falls inside a piece; 700 concepts:
    // pieces of 4 rows. Large frames without NaN: a NaN result is measured
    // again by the literal function, whatever the pass.
    QTest::newRow("200 concepts, 1 thread") << 70 << 200 << 1 << 0;
    QTest::newRow("200 concepts, 2 threads") << 70 << 200 << 2 << 0;
    QTest::newRow("700 concepts, 2 threads") << 9 << 700 << 2 << 0;
    QTest::newRow("small frames with specials") << 130 << 5 << 2 << 2;
}

// Measures everything once without a poll and once under a poll that always agrees to go on.
// Looking at the poll cuts the work into pieces, and those cuts must not change a single bit.
void TestBatchDistances::polledPassesGiveTheSameBits()
{
    QFETCH(int, count);
    QFETCH(int, concepts);
    QFETCH(int, threads);
    QFETCH(int, specials);
    std::mt19937 random(17);
    const FrameSet set = randomSet(random, count, concepts, specials);
    const std::vector<Frame *> frames = pointers(set);
    BatchDistanceOptions options;
    options.threads = threads;
    for (const BuiltinMeasure &measure : builtinMeasures()) {
        setBatchDistanceOptions(options);
        CellVector unpolled;
        pairwiseDistances(measure.function, frames, unpolled);
        std::vector<float> rowUnpolled;
        distancesFromCentre(measure.function, *frames[1], frames, rowUnpolled);
        int asked = 0;
        // The poll becomes the current one when constructed and stops being so when destroyed. It
        // lives for one round of the loop, so the unpolled passes of the next measure run without
        // it.
        const BatchPassPoll poll([&asked] {
            ++asked;
            return true;
        });
        QVERIFY(BatchPassPoll::current() == &poll);
        CellVector polled;
        pairwiseDistances(measure.function, frames, polled);
        std::vector<float> rowPolled;
        distancesFromCentre(measure.function, *frames[1], frames, rowPolled);
        // The sizes are compared first because memcmp reads as many bytes as the polled matrix
        // holds. A byte comparison also tells NaN payloads and the sign of zero apart.
        QCOMPARE(polled.size(), unpolled.size());
        QVERIFY2(std::memcmp(polled.data(), unpolled.data(), sizeof(float) * polled.size()) == 0,
                 measure.name);
        QCOMPARE(rowPolled.size(), rowUnpolled.size());
        QVERIFY2(std::memcmp(rowPolled.data(), rowUnpolled.data(), sizeof(float) * rowPolled.size())
                     == 0,
                 measure.name);
    }
    setBatchDistanceOptions(BatchDistanceOptions());
    // The last poll went out of scope with the loop, so none may remain current.
    QVERIFY(BatchPassPoll::current() == nullptr);
}

void TestBatchDistances::pollThatSaysNoStopsThePass()
{
    // Enough pairs that the pass runs past the first look at the poll.
    std::mt19937 random(23);
    // 1000 frames make 499500 unordered pairs of 4096 cells each.
    const FrameSet set = randomSet(random, 1000, 64, 0);
    const std::vector<Frame *> frames = pointers(set);
    int asked = 0;
    std::vector<double> means;
    {
        // Confined to this block: its destruction at the closing brace is what lets the later pass
        // run to the end.
        const BatchPassPoll poll([&asked] {
            ++asked;
            return false;
        });
        CellVector matrix;
        QCOMPARE(messageText(raisedMessage(
                                 [&] { pairwiseDistances(simpleDistance, frames, matrix); }),
                             QStringLiteral("distance")),
                 QStringLiteral("The measurement was stopped"));
        // Once the answer is no, the pass raises without asking a second time.
        QCOMPARE(asked, 1);
        QCOMPARE(messageText(raisedMessage(
                                 [&] { meanDistances(euclideanDistance, frames, means); }),
                             QStringLiteral("distance")),
                 QStringLiteral("The measurement was stopped"));
        // The poll is still in place, so the streamed pass asks it afresh, is refused once and
        // stops too: 1 + 1 = 2.
        QCOMPARE(asked, 2);
    }
    // Without the poll, passes run to the end again.
    const std::vector<Frame *> few(frames.begin(), frames.begin() + 3);
    // Reuses the vector handed to the stopped pass; whatever that left behind, it must now hold
    // one mean for each of the 3 frames.
    meanDistances(simpleDistance, few, means);
    QCOMPARE(means.size(), size_t(3));
}

// Supplies a main that runs the slots without creating an application object. The moc output is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestBatchDistances)
#include "tst_batch_distances.moc"
