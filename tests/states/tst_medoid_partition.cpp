// The fast k-medoids search against the literal one, and both against small
// examples worked by hand.

#include "states/medoid_partition.h"

#include "states/distance_tables.h"
#include "support/raised_message.h"

#include <QtTest>

#include <cstring>
#include <limits>

using namespace states_test;

namespace {

// Holds a fast k-medoids search to the results of a literal one, then holds both to tables small
// enough to solve by hand. tableOfKind turns a row's kind, size and seed into a repeatable table;
// both searches run on it and must agree on medoids, order included, on nearest and on cost. The
// two functions share one signature (row-major values, frame count, k), so most tests loop over
// the pair with the same expectations. In a result, nearest holds positions in the medoids list,
// not frame numbers, and -1 for a frame that takes no part.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Stricter than ==, since a cost off by one rounding step, or 0.0 against -0.0, counts as
// different. NaNs are the exception: two of them match whatever their bits.
bool sameDouble(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

QString describe(const MedoidPartition &p)
{
    QStringList medoids;
    for (int m : p.medoids)
        medoids << QString::number(m);
    QStringList nearest;
    for (int m : p.nearest)
        nearest << QString::number(m);
    // Seventeen significant digits tell any two doubles apart, so costs that differ only in the
    // last bit still print differently when a row fails.
    return QStringLiteral("medoids [%1] nearest [%2] cost %3")
        .arg(medoids.join(QLatin1Char(' ')), nearest.join(QLatin1Char(' ')))
        .arg(p.cost, 0, 'g', 17);
}

// The tables the fast search must match the literal one on.
Table tableOfKind(const QString &kind, int n, unsigned seed)
{
    if (kind == QLatin1String("random"))
        return randomTable(size_t(n), 4, seed);
    if (kind == QLatin1String("tied"))
        return tiedTable(size_t(n), 3, seed);
    // Despite the kind's name the distances are not all equal: each is 0 or 1, which makes equal
    // sums far more common than with 0..3 above.
    if (kind == QLatin1String("all tied"))
        return tiedTable(size_t(n), 1, seed);
    if (kind == QLatin1String("lopsided"))
        return lopsidedTable(size_t(n), seed);
    if (kind == QLatin1String("left out")) {
        // Frames 0, 3 and n - 1 drop out, so n must be above 4 for them to be three frames; n = 10
        // leaves 7. Where two spoiled frames cross, the later call wins: cell (0, 3) ends as
        // infinity.
        Table table = tiedTable(size_t(n), 4, seed);
        spoil(table, 0, notANumber);
        spoil(table, 3, infinity);
        spoil(table, size_t(n) - 1, -infinity);
        return table;
    }
    if (kind == QLatin1String("nan between")) {
        // Distances that are NaN between frames that do take part.
        Table table = tiedTable(size_t(n), 5, seed);
        // A generator seeded apart from the table's own, so the pairs picked do not replay the
        // draws that made the distances.
        std::mt19937 random(seed + 1);
        for (int t = 0; t < n; ++t) {
            const size_t i = random() % size_t(n);
            const size_t j = random() % size_t(n);
            // The diagonal stays 0, so no frame is marked as spoiled through its distance to
            // itself. A pair drawn twice keeps its last value, so at most n pairs change.
            if (i != j)
                table.at(i, j) = table.at(j, i) = (t % 3 == 0 ? infinity : notANumber);
        }
        return table;
    }
    if (kind == QLatin1String("identical")) {
        // The braces matter: with round brackets this line would declare a function taking a
        // size_t. The constructor fills the table with zeros, so each frame is at distance 0 from
        // the others.
        Table table { size_t(n) };
        return table;
    }
    // An unknown kind gives a table with n = 0, which the size check in fastEqualsLiteral turns
    // into a failure.
    return Table();
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the rows for
// the test named before the suffix, which then runs once per row.
class TestMedoidPartition : public QObject
{
    Q_OBJECT

private slots:
    void fastEqualsLiteral_data();
    void fastEqualsLiteral();
    void workedExample_data();
    void workedExample();
    void framesThatTakeNoPartChangeNothing();
    void swapFollowsTheColumnsAndItsTies();
    void tiedAdditionTakesTheLowestIndex();
    void unreachableCountsAreRefused_data();
    void unreachableCountsAreRefused();
};

void TestMedoidPartition::fastEqualsLiteral_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("k");
    QTest::addColumn<unsigned>("seed");

    for (unsigned seed = 1; seed <= 4; ++seed) {
        QTest::addRow("random 40, k 2, seed %u", seed) << "random" << 40 << 2 << seed;
        QTest::addRow("random 30, k 5, seed %u", seed) << "random" << 30 << 5 << seed;
        QTest::addRow("tied 25, k 3, seed %u", seed) << "tied" << 25 << 3 << seed;
        QTest::addRow("tied 16, k 6, seed %u", seed) << "tied" << 16 << 6 << seed;
        QTest::addRow("all tied 20, k 4, seed %u", seed) << "all tied" << 20 << 4 << seed;
        QTest::addRow("lopsided 18, k 3, seed %u", seed) << "lopsided" << 18 << 3 << seed;
        QTest::addRow("left out 22, k 4, seed %u", seed) << "left out" << 22 << 4 << seed;
        QTest::addRow("nan between 20, k 3, seed %u", seed) << "nan between" << 20 << 3 << seed;
    }
    // With k equal to the number of frames every one is a medoid, leaving nothing outside to
    // exchange with.
    QTest::newRow("random, k = N") << "random" << 12 << 12 << 5u;
    QTest::newRow("tied, k = N") << "tied" << 9 << 9 << 6u;
    // Three of the ten frames are spoiled, so 7 is the largest k this table allows.
    QTest::newRow("left out, k = frames taking part") << "left out" << 10 << 7 << 7u;
    QTest::newRow("tied, k 1") << "tied" << 15 << 1 << 8u;
    QTest::newRow("identical frames, k 3") << "identical" << 8 << 3 << 0u;
    QTest::newRow("random 60, k 20") << "random" << 60 << 20 << 9u;
}

void TestMedoidPartition::fastEqualsLiteral()
{
    QFETCH(QString, kind);
    QFETCH(int, n);
    QFETCH(int, k);
    QFETCH(unsigned, seed);
    const Table table = tableOfKind(kind, n, seed);
    QCOMPARE(table.n, size_t(n));

    const MedoidPartition literal = partitionByMedoidsLiteral(table.data(), table.n, k);
    const MedoidPartition fast = partitionByMedoids(table.data(), table.n, k);
    // Checked on the literal result only; the comparison below carries the size over to the fast
    // one.
    QCOMPARE(literal.medoids.size(), size_t(k));
    QVERIFY2(literal.medoids == fast.medoids && literal.nearest == fast.nearest
                 && sameDouble(literal.cost, fast.cost),
             qPrintable(
                 QStringLiteral("literal %1\nfast %2").arg(describe(literal), describe(fast))));
}

// Six frames on a line in two groups, loaded interleaved: x = 0, 1, 10, 2,
// 11, 12. Row sums 36, 32, 30, 30, 32, 36: BUILD starts at frame 2 (x 10,
// the lower of the tied pair) and adds frame 1 (x 1) for a cost of 5. SWAP
// then exchanges frame 2 for frame 4 (x 11): cost 4, and nothing lowers it.
void TestMedoidPartition::workedExample_data()
{
    QTest::addColumn<bool>("fast");
    QTest::newRow("literal") << false;
    QTest::newRow("fast") << true;
}

void TestMedoidPartition::workedExample()
{
    QFETCH(bool, fast);
    const Table table = lineTable({ 0, 1, 10, 2, 11, 12 });
    const auto partition = fast ? partitionByMedoids : partitionByMedoidsLiteral;
    const MedoidPartition result = partition(table.data(), table.n, 2);
    // Not sorted: frame 4 took the place of frame 2, the first one chosen, and frame 1 stays
    // second. Hence a 0 in nearest means frame 4 and a 1 means frame 1.
    QCOMPARE(result.medoids, (std::vector<int> { 4, 1 }));
    // Frame 2 (x 10) is nearer x 11 than x 1.
    QCOMPARE(result.nearest, (std::vector<int> { 1, 1, 0, 1, 0, 0 }));
    // Frames 0, 2, 3 and 5 each lie 1 from their medoid, and the two medoids add 0.
    QCOMPARE(result.cost, 4.0);
}

// Solves the 20 kept frames alone and again among four spoiled ones, then translates frame numbers
// to compare the two.
void TestMedoidPartition::framesThatTakeNoPartChangeNothing()
{
    Table table = randomTable(24, 3, 11);
    // Both ends and two neighbours, so that kept frame numbers shift by different amounts: kept[0]
    // is 1, kept[4] is 7.
    const std::vector<int> spoiled { 0, 5, 6, 23 };
    std::vector<int> kept;
    for (int i = 0; i < 24; ++i) {
        if (std::find(spoiled.begin(), spoiled.end(), i) == spoiled.end())
            kept.push_back(i);
    }
    const Table clean = without(table, kept);
    spoil(table, 0, notANumber);
    spoil(table, 5, infinity);
    spoil(table, 6, notANumber);
    spoil(table, 23, -infinity);
    QCOMPARE(framesTakingPart(table.data(), table.n), kept);

    for (const auto partition : { partitionByMedoids, partitionByMedoidsLiteral }) {
        const MedoidPartition alone = partition(clean.data(), clean.n, 3);
        const MedoidPartition among = partition(table.data(), table.n, 3);
        std::vector<int> mapped;
        // Medoids are frame numbers and need translating from the small table to the large one.
        // The nearest values are positions in the medoids list, so they compare as they are.
        for (int m : alone.medoids)
            mapped.push_back(kept[size_t(m)]);
        QCOMPARE(among.medoids, mapped);
        for (int i : spoiled)
            QCOMPARE(among.nearest[size_t(i)], -1);
        for (size_t a = 0; a < kept.size(); ++a)
            QCOMPARE(among.nearest[size_t(kept[a])], alone.nearest[a]);
        QVERIFY(sameDouble(among.cost, alone.cost));
    }
}

// Rows and columns differ: BUILD's first medoid has the smallest row sum
// (frame 0: 0 + 1 + 1), but a frame's cost is its distance to the medoid, a
// column. Frames 1 and 2 both lower the cost from 10 to 6; the lower index wins.
void TestMedoidPartition::swapFollowsTheColumnsAndItsTies()
{
    Table table(3);
    // Row sums are 2, 10 and 10; column sums are 10, 6 and 6. A search that summed rows in the
    // exchange step would stay at frame 0.
    const float rows[3][3] = { { 0, 1, 1 }, { 5, 0, 5 }, { 5, 5, 0 } };
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            table.at(i, j) = rows[i][j];
    for (const auto partition : { partitionByMedoids, partitionByMedoidsLiteral }) {
        const MedoidPartition result = partition(table.data(), table.n, 1);
        QCOMPARE(result.medoids, std::vector<int> { 1 });
        QCOMPARE(result.cost, 6.0);
        // Zero is the position of the only medoid, frame 1, not frame 0.
        QCOMPARE(result.nearest, (std::vector<int> { 0, 0, 0 }));
    }
}

// x = 0, 10, 5: BUILD starts at frame 2 (x 5, row sum 10); adding frame 0 or
// frame 1 both give cost 5, so frame 0 is chosen; no exchange is strictly
// lower. Frame 1 lies 5 from the first medoid and 10 from frame 0.
void TestMedoidPartition::tiedAdditionTakesTheLowestIndex()
{
    const Table table = lineTable({ 0, 10, 5 });
    for (const auto partition : { partitionByMedoids, partitionByMedoidsLiteral }) {
        const MedoidPartition result = partition(table.data(), table.n, 2);
        // Listed in the order chosen, so frame 0 sits at position 1 and is its own nearest, while
        // frames 1 and 2 point to position 0.
        QCOMPARE(result.medoids, (std::vector<int> { 2, 0 }));
        QCOMPARE(result.nearest, (std::vector<int> { 1, 0, 0 }));
        QCOMPARE(result.cost, 5.0);
    }
}

void TestMedoidPartition::unreachableCountsAreRefused_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("message");
    QTest::newRow("none") << 0 << "[0] states cannot be found among [3] frames that take part";
    QTest::newRow("more than take part")
        << 4 << "[4] states cannot be found among [3] frames that take part";
}

void TestMedoidPartition::unreachableCountsAreRefused()
{
    QFETCH(int, k);
    QFETCH(QString, message);
    Table table = lineTable({ 0, 1, 2, 3 });
    // Four frames are in the table but three take part, so k = 4 fits the table's size and must
    // still be refused.
    spoil(table, 2, notANumber);
    for (const auto partition : { partitionByMedoids, partitionByMedoidsLiteral }) {
        // If nothing is raised, the null message comes back as "<>", so a missing exception fails
        // here too.
        QCOMPARE(messageText(raisedMessage([&] { partition(table.data(), table.n, k); }),
                             QStringLiteral("medoid_partition")),
                 message);
    }
}

QTEST_APPLESS_MAIN(TestMedoidPartition)
#include "tst_medoid_partition.moc"
