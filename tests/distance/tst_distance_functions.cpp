/*
 * Checks the registered distance measures one frame pair at a time: their names, hand-worked
 * results, rounding to the last bit, and what NaN, infinite, empty or mismatched frames give. The
 * tests share one piece of state, the registry of measures. initTestCase fills it before the other
 * tests run, and tests driven by a measure's name go through that lookup, so they check the name's
 * binding as well as the arithmetic. Frames are built from flat cell lists, and most results are
 * compared by their bits, because a result that is merely close would hide a change of precision
 * or of summation order.
 */
#include "app/general_exception.h"
#include "distance/distance_functions.h"
#include "distance/spd_measures.h"
#include "frame/frame.h"
#include "support/raised_message.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// std::copy does not check the room it writes to, so init has to size the frame first and cells
// has to hold n * n values, listed row by row. For n = 3 the diagonal sits at indices 0, 4 and 8,
// which matters when a fixture changes a single cell by its index.
Frame makeFrame(int n, const std::vector<float> &cells, const QString &name)
{
    Frame frame;
    frame.init(n);
    frame.setName(name);
    std::copy(cells.begin(), cells.end(), frame.data());
    return frame;
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// QtTest runs the private slots as tests, initTestCase ahead of the others. A slot named like a
// test plus _data is not a test itself: it fills the rows, and the test then runs once for each
// row. The two names have to be kept in step, or QFETCH finds no data.
class TestDistanceFunctions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listsNamesInKeyOrder();
    void findsOnlyExactNames_data();
    void findsOnlyExactNames();
    void reRegisteringKeepsOneEntryPerName();
    void knownValues_data();
    void knownValues();
    void frameAgainstItselfIsZero_data();
    void frameAgainstItselfIsZero();
    void incompatibleFramesRaiseNamingTheReferenceFirst_data();
    void incompatibleFramesRaiseNamingTheReferenceFirst();
    void sumsRoundInSinglePrecision();
    void squaresRoundInSinglePrecision();
    void largestDifferenceIsNanWhereverTheNanIs_data();
    void largestDifferenceIsNanWhereverTheNanIs();
    void correlationIgnoresScaleAndOffset();
    void correlationIsNeverNegative_data();
    void correlationIsNeverNegative();
    void correlationScaleGivesTheUnitCells_data();
    void correlationScaleGivesTheUnitCells();
    void deviationsRoundInSinglePrecision();
    void nanCellGivesNan();
};

// The lookup before registration shows that a missing name gives a null pointer and that nothing
// has registered the measures earlier. The registration then stays in force for the whole run.
void TestDistanceFunctions::initTestCase()
{
    QVERIFY(findDistanceFunction(QStringLiteral("Simple Distance")) == nullptr);
    registerDistanceFunctions();
}

// The list starts with an entry of its own to show that listDistanceFunctions appends and does not
// clear. The order is by character, not by family: "Largest Difference" comes before the "Log-"
// names because 'a' sorts before 'o', and "Log-Det" before "Log-Euclidean". A new measure has to
// be added here at its sorted place.
void TestDistanceFunctions::listsNamesInKeyOrder()
{
    std::vector<QString> names { QStringLiteral("kept") };
    listDistanceFunctions(names);
    QCOMPARE(names,
             (std::vector<QString> {
                 QStringLiteral("kept"), QStringLiteral("Affine-Invariant Distance"),
                 QStringLiteral("Correlation Distance"), QStringLiteral("Euclidean Distance"),
                 QStringLiteral("Fisher z Distance"), QStringLiteral("Largest Difference"),
                 QStringLiteral("Log-Cholesky Distance"), QStringLiteral("Log-Det Distance"),
                 QStringLiteral("Log-Euclidean Distance"), QStringLiteral("Population Stdev"),
                 QStringLiteral("Sample Stdev"), QStringLiteral("Simple Distance") }));
}

void TestDistanceFunctions::findsOnlyExactNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    // QtTest turns a plain string literal into a QString when it is streamed into a row, so these
    // fit the QString column.
    QTest::newRow("exact") << "Sample Stdev" << true;
    QTest::newRow("lower case") << "sample stdev" << false;
    QTest::newRow("trailing blank") << "Simple Distance " << false;
    QTest::newRow("empty") << "" << false;
}

void TestDistanceFunctions::findsOnlyExactNames()
{
    QFETCH(QString, name);
    QFETCH(bool, found);
    QCOMPARE(findDistanceFunction(name) != nullptr, found);
    std::vector<QString> names;
    listDistanceFunctions(names);
    QCOMPARE(names.size(), builtinMeasures().size()); // a failed lookup inserts nothing
}

// initTestCase has already registered once, so this is the second pass: a registry that kept
// duplicates would list 22 names instead of 11. The comparisons with function addresses then check
// that each name still leads to its own function, which a count alone would not show if two were
// swapped.
void TestDistanceFunctions::reRegisteringKeepsOneEntryPerName()
{
    registerDistanceFunctions();
    std::vector<QString> names;
    listDistanceFunctions(names);
    QCOMPARE(names.size(), size_t(11));
    QVERIFY(findDistanceFunction(QStringLiteral("Simple Distance")) == &simpleDistance);
    QVERIFY(findDistanceFunction(QStringLiteral("Population Stdev")) == &populationStdev);
    QVERIFY(findDistanceFunction(QStringLiteral("Sample Stdev")) == &sampleStdev);
    QVERIFY(findDistanceFunction(QStringLiteral("Euclidean Distance")) == &euclideanDistance);
    QVERIFY(findDistanceFunction(QStringLiteral("Largest Difference")) == &largestDifference);
    QVERIFY(findDistanceFunction(QStringLiteral("Correlation Distance")) == &correlationDistance);
    QVERIFY(findDistanceFunction(QStringLiteral("Log-Euclidean Distance"))
            == &logEuclideanDistance);
    QVERIFY(findDistanceFunction(QStringLiteral("Log-Cholesky Distance")) == &logCholeskyDistance);
    QVERIFY(findDistanceFunction(QStringLiteral("Affine-Invariant Distance"))
            == &affineInvariantDistance);
    QVERIFY(findDistanceFunction(QStringLiteral("Log-Det Distance")) == &logDetDistance);
    QVERIFY(findDistanceFunction(QStringLiteral("Fisher z Distance")) == &fisherZDistance);
}

void TestDistanceFunctions::knownValues_data()
{
    QTest::addColumn<QString>("measure");
    QTest::addColumn<int>("n");
    QTest::addColumn<std::vector<float>>("a");
    QTest::addColumn<std::vector<float>>("b");
    // The streamed values must have the exact type of their column, hence 4.0f and not 4 or 4.0 in
    // the rows below.
    QTest::addColumn<float>("expected");

    // Absolute differences 0, 2, 2, 0: sum 4, mean 1, squared deviations 4.
    const std::vector<float> a2 { 0, 3, -1, 0 };
    const std::vector<float> b2 { 0, 1, 1, 0 };
    QTest::newRow("simple: sum of |a - b|") << "Simple Distance" << 2 << a2 << b2 << 4.0f;
    QTest::newRow("population: sqrt(4 / 4)") << "Population Stdev" << 2 << a2 << b2 << 1.0f;
    // Both the division and the root are done in float here, so that the expected bits come from
    // the same roundings as a single-precision result. Writing 4.0 / 3.0 would round at other
    // points.
    QTest::newRow("sample: sqrt(4 / 3)")
        << "Sample Stdev" << 2 << a2 << b2 << std::sqrt(4.0f / 3.0f);

    // One concept: the single cell is the diagonal.
    const std::vector<float> one { 0 };
    QTest::newRow("one concept, simple") << "Simple Distance" << 1 << one << one << 0.0f;
    QTest::newRow("one concept, population") << "Population Stdev" << 1 << one << one << 0.0f;
    // With one cell the divisor n * n - 1 is 0, and so is the sum of squares.
    QTest::newRow("one concept, sample is 0/0")
        << "Sample Stdev" << 1 << one << one << std::numeric_limits<float>::quiet_NaN();

    // No concepts: the population mean is 0/0; the sample divisor wraps to 2^32 - 1.
    const std::vector<float> none;
    QTest::newRow("no concepts, simple") << "Simple Distance" << 0 << none << none << 0.0f;
    QTest::newRow("no concepts, population")
        << "Population Stdev" << 0 << none << none << std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("no concepts, sample") << "Sample Stdev" << 0 << none << none << 0.0f;

    // The reference frame comes first, but |a - b| makes the order irrelevant.
    QTest::newRow("swapped arguments") << "Simple Distance" << 2 << b2 << a2 << 4.0f;

    // Differences 3, 0, 0, -4: a 3-4-5 triangle; the largest |d| is 4.
    const std::vector<float> a345 { 3, 0, 0, -4 };
    const std::vector<float> zeros(4, 0.0f);
    QTest::newRow("euclidean: sqrt(9 + 16)") << "Euclidean Distance" << 2 << a345 << zeros << 5.0f;
    QTest::newRow("largest: |-4|") << "Largest Difference" << 2 << a345 << zeros << 4.0f;
    QTest::newRow("largest: swapped") << "Largest Difference" << 2 << zeros << a345 << 4.0f;
    QTest::newRow("euclidean, no concepts") << "Euclidean Distance" << 0 << none << none << 0.0f;
    QTest::newRow("largest, no concepts") << "Largest Difference" << 0 << none << none << 0.0f;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("largest: an infinite difference")
        << "Largest Difference" << 2 << std::vector<float> { 0, -inf, 1, 0 } << zeros << inf;
    // The 9 in front is there on purpose. NaN compares false with every number, so a maximum kept
    // by "d > largest" would go from 0 to 9, skip the NaN, skip the 1 and return 9.
    QTest::newRow("largest: inf - inf is NaN")
        << "Largest Difference" << 2 << std::vector<float> { 9, inf, 1, 0 }
        << std::vector<float> { 0, inf, 0, 0 } << nan;
    QTest::newRow("euclidean: a NaN cell")
        << "Euclidean Distance" << 2 << std::vector<float> { 0, 0, nan, 0 } << zeros << nan;

    // Off-diagonal cells 3, -1 and -1, 7: opposite patterns (u = -v exactly),
    // whatever the diagonal holds.
    QTest::newRow("correlation: opposite patterns")
        << "Correlation Distance" << 2 << std::vector<float> { 100, 3, -1, 0 }
        << std::vector<float> { 5, -1, 7, -50 } << 2.0f;
    // Off-diagonal cells 1, -1, 0, 0, 0, 0 and 1, 1, -1, -1, 0, 0: both means
    // 0 and the products cancel exactly, so r = 0.
    QTest::newRow("correlation: uncorrelated patterns")
        << "Correlation Distance" << 3 << std::vector<float> { 7, 1, -1, 0, 7, 0, 0, 0, 7 }
        << std::vector<float> { 0, 1, 1, -1, 0, -1, 0, 0, 0 } << 1.0f;
    // The off-diagonal cells 3, -1 have mean 1 and centre to 2, -2; the cells -1, 7 have mean 3
    // and centre to -4, 4. Divided by their roots, sqrt(8) and sqrt(32), they become opposite unit
    // vectors, so r = -1 and the distance is 1 - (-1) = 2. A diagonal NaN that entered either mean
    // would turn the result into NaN.
    QTest::newRow("correlation: a NaN on the diagonal is not looked at")
        << "Correlation Distance" << 2 << std::vector<float> { nan, 3, -1, nan }
        << std::vector<float> { 5, -1, 7, -50 } << 2.0f;
    // Cells 3 and 3 both centre to 0, so the root is 0 and there is no unit vector to correlate.
    QTest::newRow("correlation: equal off-diagonal cells")
        << "Correlation Distance" << 2 << std::vector<float> { 0, 3, 3, 1 } << a2 << nan;
    QTest::newRow("correlation: an infinite off-diagonal cell")
        << "Correlation Distance" << 2 << a2 << std::vector<float> { 0, inf, 1, 0 } << nan;
    QTest::newRow("correlation: a NaN off-diagonal cell")
        << "Correlation Distance" << 2 << std::vector<float> { 0, 1, nan, 0 } << a2 << nan;
    QTest::newRow("correlation: one concept has no off-diagonal cells")
        << "Correlation Distance" << 1 << one << one << nan;
    QTest::newRow("correlation: no concepts") << "Correlation Distance" << 0 << none << none << nan;
}

void TestDistanceFunctions::knownValues()
{
    QFETCH(QString, measure);
    QFETCH(int, n);
    QFETCH(std::vector<float>, a);
    QFETCH(std::vector<float>, b);
    QFETCH(float, expected);
    const DistanceFunction f = findDistanceFunction(measure);
    QVERIFY(f);
    const float result =
        f(makeFrame(n, a, QStringLiteral("a")), makeFrame(n, b, QStringLiteral("b")));
    // A NaN equals nothing, itself included, and its payload may vary, so only its being a NaN is
    // asked for. Other rows must match to the bit.
    if (std::isnan(expected))
        QVERIFY2(std::isnan(result), qPrintable(QString::number(result)));
    else
        QVERIFY2(sameBits(result, expected),
                 qPrintable(QStringLiteral("%1 != %2").arg(result).arg(expected)));
}

void TestDistanceFunctions::frameAgainstItselfIsZero_data()
{
    // The rows come from builtinMeasures(), so a measure added there is tested here without an
    // edit.
    QTest::addColumn<QString>("measure");
    for (const BuiltinMeasure &measure : builtinMeasures())
        QTest::newRow(measure.name) << QString::fromLatin1(measure.name);
}

void TestDistanceFunctions::frameAgainstItselfIsZero()
{
    // +0 exactly, for the correlation too: its Σ u_k² for these cells rounds
    // below 1, so 1 - Σ u_k² alone would leave about 1e-16. The SPD measures
    // take an SPD frame (the other is not one), and the affine-invariant one
    // would leave a few 1e-16 without its rule for equal frames.
    QFETCH(QString, measure);
    // The first frame is symmetric and each diagonal cell exceeds the sum of the absolute values
    // beside it in its row (4 > 1.25, 3 > 1, 2 > 0.75), which makes it positive definite. The
    // other has -4.5 facing 7 across the diagonal, so it is not even symmetric. Its 1e30 would
    // overflow a float if squared, but a cell minus itself is 0 before any squaring.
    const Frame frame =
        isSpdMeasure(findDistanceFunction(measure))
            ? makeFrame(3, { 4, 0.75f, 0.5f, 0.75f, 3, -0.25f, 0.5f, -0.25f, 2 },
                        QStringLiteral("self"))
            : makeFrame(3, { 0, -4.5f, 1e30f, 7, 0, 1e-30f, -2, 3, 0 }, QStringLiteral("self"));
    const float distance = findDistanceFunction(measure)(frame, frame);
    QVERIFY2(sameBits(distance, 0.0f), qPrintable(QString::number(double(distance))));
}

void TestDistanceFunctions::incompatibleFramesRaiseNamingTheReferenceFirst_data()
{
    QTest::addColumn<QString>("measure");
    for (const BuiltinMeasure &measure : builtinMeasures())
        QTest::newRow(measure.name) << QString::fromLatin1(measure.name);
}

// The first argument is the reference, so three.csv has to be named before two.csv whichever is
// larger. Neither frame is positive definite, so the SPD measures must compare the sizes before
// they judge the cells; otherwise they could return without raising.
void TestDistanceFunctions::incompatibleFramesRaiseNamingTheReferenceFirst()
{
    QFETCH(QString, measure);
    const Frame two = makeFrame(2, { 0, 1, 1, 0 }, QStringLiteral("two.csv"));
    const Frame three = makeFrame(3, std::vector<float>(9, 0.0f), QStringLiteral("three.csv"));
    const QString message = raisedMessage([&] { findDistanceFunction(measure)(three, two); });
    QVERIFY2(message.contains(QRegularExpression(QStringLiteral(
                 "^frame - \\d+ : Frames \\[three.csv\\] and \\[two.csv\\] are not compatible$"))),
             qPrintable(message));
}

void TestDistanceFunctions::sumsRoundInSinglePrecision()
{
    // Cell (0, 1) differs by 2^24 and cell (1, 0) by 1: 16777216 + 1 rounds
    // back to 16777216 in a float sum.
    const Frame a = makeFrame(2, { 0, 16777216.0f, 1, 0 }, QStringLiteral("a"));
    const Frame b = makeFrame(2, { 0, 0, 0, 0 }, QStringLiteral("b"));
    QCOMPARE(simpleDistance(a, b), 16777216.0f);
}

// The expected values are rebuilt step by step in float, adding the cells in storage order, since
// another order may round differently. The sum 16777339.456 becomes 16777340, because floats of
// that size are 2 apart, and the mean becomes 4194335 instead of 4194334.864. Both deviations
// share one sum of squares and differ in the divisor alone: 4 cells, or 4 - 1.
void TestDistanceFunctions::deviationsRoundInSinglePrecision()
{
    // 123.456 + 16777216 loses digits in a float sum, and the deviations are
    // squared and summed in float as well; a double computation differs.
    const std::vector<float> values { 0, 123.456f, 16777216.0f, 0 };
    const Frame a = makeFrame(2, values, QStringLiteral("a"));
    const Frame b = makeFrame(2, { 0, 0, 0, 0 }, QStringLiteral("b"));
    float sum = 0.0f;
    for (const float v : values)
        sum = sum + v;
    const float mean = sum / 4.0f;
    float q = 0.0f;
    for (const float v : values)
        q = q + (mean - v) * (mean - v);
    QVERIFY(sameBits(populationStdev(a, b), std::sqrt(q / 4.0f)));
    QVERIFY(sameBits(sampleStdev(a, b), std::sqrt(q / 3.0f)));

    // The same formula in double, narrowed only at the end. It has to differ from the float
    // result; if it did not, these cells could not tell the two precisions apart and the checks
    // above would prove little.
    double exactSum = 0.0;
    for (const float v : values)
        exactSum += v;
    double exactQ = 0.0;
    for (const float v : values)
        exactQ += (exactSum / 4.0 - v) * (exactSum / 4.0 - v);
    QVERIFY(float(std::sqrt(exactQ / 4.0)) != populationStdev(a, b));
}

void TestDistanceFunctions::squaresRoundInSinglePrecision()
{
    // 4096² = 2^24, then three differences of 1: each 2^24 + 1 rounds back to
    // 2^24 in a float sum, so the root is 4096 where double gives 4096.000366.
    const Frame a = makeFrame(2, { 4096, 1, -1, 1 }, QStringLiteral("a"));
    const Frame b = makeFrame(2, { 0, 0, 0, 0 }, QStringLiteral("b"));
    QVERIFY(sameBits(euclideanDistance(a, b), 4096.0f));
    // Guards the fixture: floats just above 4096 are about 0.000488 apart, so 4096.000366 is
    // nearer to the next float up than to 4096, and a sum kept in double would show.
    QVERIFY(float(std::sqrt(16777219.0)) != 4096.0f);
}

void TestDistanceFunctions::largestDifferenceIsNanWhereverTheNanIs_data()
{
    QTest::addColumn<int>("cell");
    for (int cell = 0; cell < 4; ++cell)
        QTest::addRow("cell %d", cell) << cell;
}

void TestDistanceFunctions::largestDifferenceIsNanWhereverTheNanIs()
{
    // A larger difference before or after the NaN does not hide it.
    QFETCH(int, cell);
    // The NaN replaces one cell at a time, so the big differences fall on either side of it. With
    // the NaN in cell 1, 1e30 comes before it and 5 after it: a maximum that ignores NaN would
    // give 1e30, and one that lets the next number replace the NaN would give 5.
    std::vector<float> cells { 1e30f, -1e30f, 5, 0 };
    cells[size_t(cell)] = std::numeric_limits<float>::quiet_NaN();
    const Frame a = makeFrame(2, cells, QStringLiteral("a"));
    const Frame b = makeFrame(2, { 0, 0, 0, 0 }, QStringLiteral("b"));
    QVERIFY(std::isnan(largestDifference(a, b)));
    QVERIFY(std::isnan(largestDifference(b, a)));
}

void TestDistanceFunctions::correlationIgnoresScaleAndOffset()
{
    // b = 4a + 1024 on the off-diagonal cells: scaling by a power of two and
    // an offset that leaves the centred cells exact give the same u, so the
    // distance equals a frame's distance to itself.
    const std::vector<float> cells { 0, 3, -1, 2, 0, 5, -7, 1, 0 };
    // The off-diagonal cells of the first frame have mean 0.5 and squares summing to 87.5 once
    // centred; those of the moved one have mean 1026 and squares summing to 1400, which is 16 *
    // 87.5. Each centred cell and the root are thus exactly 4 times larger, and the factor drops
    // out in the division. The diagonal is moved too, but it takes no part.
    std::vector<float> moved;
    for (const float x : cells)
        moved.push_back(4 * x + 1024);
    const Frame a = makeFrame(3, cells, QStringLiteral("a"));
    const Frame b = makeFrame(3, moved, QStringLiteral("b"));
    std::vector<double> u;
    std::vector<double> v;
    QVERIFY(centredUnitCells(a, u));
    QVERIFY(centredUnitCells(b, v));
    QCOMPARE(u, v);
    QVERIFY(sameBits(correlationDistance(a, b), correlationDistance(a, a)));
    QVERIFY(std::fabs(correlationDistance(a, b)) < 1e-12f);
}

void TestDistanceFunctions::correlationIsNeverNegative_data()
{
    // Off-diagonal cells whose Σ u_k² rounds above 1 (1 - r below 0) or below
    // 1 (1 - r a few 1e-16 above 0) against themselves; each row names how
    // 1 - Σ u_k v_k rounds (rawSign) and whether the unit cells are equal.
    QTest::addColumn<std::vector<float>>("a");
    QTest::addColumn<std::vector<float>>("b");
    QTest::addColumn<int>("rawSign");
    QTest::addColumn<bool>("equalUnits");
    const std::vector<float> above { 1, 9, 3, 3, 0, -7, 8, 9, -9 };
    const std::vector<float> below { -2, 3, 1, -1, 9, -8, -6, 9, -7 };
    const std::vector<float> aboveWithZero { 7, 0, 4, -9, 7, 0, 8, 5, 4 };
    const std::vector<float> belowWithZero { 4, -4, -1, 6, 1, 0, -8, 7, 0 };
    auto scaled = [](std::vector<float> cells) {
        for (float &x : cells)
            x = 4 * x; // exact, mean and root included: the same u
        return cells;
    };
    auto negativeZero = [](std::vector<float> cells) {
        cells[5] = -0.0f; // the off-diagonal +0 of the frames "with zero"
        return cells;
    };
    // One float step towards 100, so -2 becomes about -1.9999999. The index must lie off the
    // diagonal, as 1 and 7 do in a 3 by 3 frame, or the unit cells would not change at all.
    auto nudged = [](std::vector<float> cells, size_t k) {
        cells[k] = std::nextafter(cells[k], 100.0f);
        return cells;
    };
    QTest::newRow("self, r above 1") << above << above << -1 << true;
    QTest::newRow("self, r below 1") << below << below << 1 << true;
    QTest::newRow("self with a zero, r above 1") << aboveWithZero << aboveWithZero << -1 << true;
    QTest::newRow("self with a zero, r below 1") << belowWithZero << belowWithZero << 1 << true;
    QTest::newRow("scaled copy, r below 1") << below << scaled(below) << 1 << true;
    QTest::newRow("-0 for +0, r above 1")
        << aboveWithZero << negativeZero(aboveWithZero) << -1 << true;
    // The off-diagonal cells -4, -1, 6, 0, -8, 7 have mean 0, so the zero's sign survives
    // centring: one unit cell is +0 and its partner -0. They are equal as numbers but not as
    // bytes, so a bytewise test for equal patterns would miss this pair.
    QTest::newRow("-0 for +0, r below 1")
        << belowWithZero << negativeZero(belowWithZero) << 1 << true;
    // A cell one step away: another pattern, whose r may round above 1 too.
    QTest::newRow("nudged, r above 1")
        << std::vector<float> { 6, -2, -8, -6, 1, 5, 8, 2, -5 }
        << nudged({ 6, -2, -8, -6, 1, 5, 8, 2, -5 }, 1) << -1 << false;
    QTest::newRow("nudged, r below 1")
        << std::vector<float> { 4, 7, 5, -1, -2, -6, 0, -7, -1 }
        << nudged({ 4, 7, 5, -1, -2, -6, 0, -7, -1 }, 7) << 1 << false;
}

void TestDistanceFunctions::correlationIsNeverNegative()
{
    QFETCH(std::vector<float>, a);
    QFETCH(std::vector<float>, b);
    QFETCH(int, rawSign);
    QFETCH(bool, equalUnits);
    const Frame first = makeFrame(3, a, QStringLiteral("a"));
    const Frame second = makeFrame(3, b, QStringLiteral("b"));
    std::vector<double> u;
    std::vector<double> v;
    QVERIFY(centredUnitCells(first, u));
    QVERIFY(centredUnitCells(second, v));
    // Vector equality compares the doubles with ==, so a -0 counts as equal to a +0.
    QCOMPARE(u == v, equalUnits);
    // The fixture rounds the way its row says.
    double products = 0.0;
    for (size_t k = 0; k < u.size(); ++k)
        products = products + u[k] * v[k];
    // The subtraction is done in double and only its result is narrowed. A float can hold a
    // difference of about 1e-16, but narrowing the sum first would round it to 1 and lose the sign
    // that the row names.
    const float raw = float(1.0 - products);
    QCOMPARE(raw > 0.0f ? 1 : raw < 0.0f ? -1 : 0, rawSign);

    // Two rules bring the distance to +0: equal unit cells, whichever way the sum rounded, and a
    // raw value below 0. A nudged frame whose raw value is a little above 0 meets neither and
    // keeps that value, so small distances between different patterns are not flattened. Both
    // argument orders must give the same bits.
    const float expected = equalUnits || raw < 0.0f ? 0.0f : raw;
    QVERIFY(!std::signbit(expected));
    const float forward = correlationDistance(first, second);
    const float backward = correlationDistance(second, first);
    QVERIFY2(sameBits(forward, expected), qPrintable(QString::number(double(forward))));
    QVERIFY2(sameBits(backward, expected), qPrintable(QString::number(double(backward))));
}

void TestDistanceFunctions::correlationScaleGivesTheUnitCells_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<std::vector<float>>("cells");
    QTest::addColumn<bool>("valid");
    const float inf = std::numeric_limits<float>::infinity();
    QTest::newRow("varied") << 3 << std::vector<float> { 0, 3.5f, -1e-3f, 2, 9, 5e20f, -7, 1, 0 }
                            << true;
    // The subnormal and large rows need double arithmetic: squares near 1e-90 would vanish in a
    // float, and squares near 9e76 would overflow it, while a double holds both.
    QTest::newRow("subnormals") << 2 << std::vector<float> { 0, 1e-45f, -3e-45f, 0 } << true;
    QTest::newRow("large") << 2 << std::vector<float> { 1, 3e38f, -3e38f, 1 } << true;
    QTest::newRow("equal") << 2 << std::vector<float> { 1, 2, 2, 1 } << false;
    QTest::newRow("infinite") << 2 << std::vector<float> { 1, inf, 2, 1 } << false;
    QTest::newRow("one concept") << 1 << std::vector<float> { 4 } << false;
}

void TestDistanceFunctions::correlationScaleGivesTheUnitCells()
{
    // The kernels rebuild u_k = (double(x_k) - m) / s from m and s.
    QFETCH(int, n);
    QFETCH(std::vector<float>, cells);
    QFETCH(bool, valid);
    const Frame frame = makeFrame(n, cells, QStringLiteral("f"));
    std::vector<double> unit;
    double mean = 0.0;
    double root = 0.0;
    QCOMPARE(centredUnitCells(frame, unit), valid);
    QCOMPARE(correlationScale(frame, mean, root), valid);
    // When a frame has no usable scale, the unit cells stay empty, and mean and root are not
    // looked at because they mean nothing then.
    if (!valid) {
        QVERIFY(unit.empty());
        return;
    }
    size_t k = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (i == j)
                continue;
            // Must use the same operations in the same order as centredUnitCells. Multiplying by 1
            // / root, for instance, rounds twice and could miss the last bit, which the memcmp
            // below would catch.
            const double u = (double(frame.cell(i, j)) - mean) / root;
            QVERIFY2(std::memcmp(&u, &unit[k], sizeof u) == 0, qPrintable(QString::number(k)));
            ++k;
        }
    }
    // k moved on for off-diagonal cells only, so a 3 by 3 frame gives 6. This catches unit cells
    // left over at the end, which the loop would not visit.
    QCOMPARE(k, unit.size());
}

// The NaN is in the first frame for two of the measures and in the second for the sample
// deviation, so it is met on either side of the subtraction.
void TestDistanceFunctions::nanCellGivesNan()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Frame a = makeFrame(2, { 0, nan, 1, 0 }, QStringLiteral("a"));
    const Frame b = makeFrame(2, { 0, 0, 0, 0 }, QStringLiteral("b"));
    QVERIFY(std::isnan(simpleDistance(a, b)));
    QVERIFY(std::isnan(populationStdev(a, b)));
    QVERIFY(std::isnan(sampleStdev(b, a)));
}

// Runs the tests without creating an application object, so nothing called here may depend on one.
QTEST_APPLESS_MAIN(TestDistanceFunctions)
#include "tst_distance_functions.moc"
