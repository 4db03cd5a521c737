/*
 * Checks how the cells of two frames are ranked by the size of their difference, and how that
 * ranking is written to CSV and shown in a sortable table model. The order under test is largest
 * magnitude first, ties by row and then column, NaN last. A hand-worked 3 x 3 pair serves the
 * tests of order, file and sorting, while random frames full of ties are held against a slow but
 * simple sort. Most results are reduced by cellsOf to cell positions, which are then compared with
 * the expected list.
 */
#include "app/general_exception.h"
#include "frame/frame.h"
#include "support/write_failures.h"
#include "view/compare/largest_changes.h"
#include "view/compare/largest_changes_model.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <tuple>

namespace {

// An n x n frame named `name` with generated concept names and the given cells, row-major.
Frame makeFrame(const QString &name, int n, const std::vector<float> &cells)
{
    Frame frame;
    frame.init(n);
    frame.setName(name);
    // Reads exactly n * n values through at(), so a list that is too short throws instead of
    // reading past its end.
    for (int i = 0; i < n * n; ++i)
        frame.data()[i] = cells.at(size_t(i));
    return frame;
}

// One NaN operand is enough to make the whole difference NaN, as in cell (2, 0) of the hand-worked
// pair.
const float nan = std::numeric_limits<float>::quiet_NaN();

using Cell = std::pair<int, int>;

// Hand-worked: first minus second is
//    0    3   -4
//  -0.5  -3    0
//   nan   4    4
Frame handFirst()
{
    return makeFrame("first", 3, { 1, 5, -2, 0, 3, 7, nan, 4, 2 });
}

Frame handSecond()
{
    return makeFrame("second", 3, { 1, 2, 2, 0.5f, 6, 7, 1, 0, -2 });
}

std::vector<Cell> cellsOf(const std::vector<CellChange> &changes)
{
    // Keeps positions only, so that rows whose difference is NaN can be compared as well.
    std::vector<Cell> cells;
    for (const CellChange &change : changes)
        cells.push_back({ change.row, change.column });
    return cells;
}

// Every cell, ordered the slow way: by the key (NaN?, -|d|, row, column).
std::vector<Cell> bruteForceOrder(const Frame &first, const Frame &second)
{
    using Key = std::tuple<bool, double, int, int>;
    // Tuples compare element by element and false sorts before true, so the first element alone
    // moves NaN cells behind all others.
    std::vector<Key> keys;
    const int n = first.conceptCount();
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // Subtracted in single precision, so rounding and overflow happen before the
            // magnitudes are compared.
            const float d = first.cell(i, j) - second.cell(i, j);
            // NaN is replaced by 0 in the key, since a NaN there would break the strict ordering
            // std::sort needs. Negating the magnitude puts large ones first: -4 at (0, 2) gives
            // (false, -4, 0, 2), ahead of 3 at (0, 1) with (false, -3, 0, 1).
            keys.emplace_back(std::isnan(d), std::isnan(d) ? 0.0 : -std::fabs(double(d)), i, j);
        }
    }
    std::sort(keys.begin(), keys.end());
    std::vector<Cell> cells;
    for (const Key &key : keys)
        cells.push_back({ std::get<2>(key), std::get<3>(key) });
    return cells;
}

// A frame of small integers, so that many magnitudes tie.
Frame tiedFrame(const QString &name, int n, unsigned seed)
{
    std::mt19937 random(seed);
    // Two such values differ by -6 to 6, which leaves seven magnitudes for 36 or 225 cells.
    std::uniform_int_distribution<int> value(-3, 3);
    std::vector<float> cells;
    for (int i = 0; i < n * n; ++i)
        cells.push_back(float(value(random)));
    return makeFrame(name, n, cells);
}

QByteArray readAll(const QString &path)
{
    // A file that can't be opened reads as empty, so a missing file fails against any expected
    // content that is not empty.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Lets the cell lists be used as a test data column. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(std::vector<Cell>)

class TestLargestChanges : public QObject
{
    Q_OBJECT

private slots:
    void handWorkedOrder_data();
    void handWorkedOrder();
    void agreesWithBruteForce_data();
    void agreesWithBruteForce();
    void rowsHoldBothValues();
    void csvRows();
    void csvFailureKeepsEarlierFile();
    void modelSorts_data();
    void modelSorts();
    void modelShowsNamesAndShortestNumbers();
};

void TestLargestChanges::handWorkedOrder_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<std::vector<Cell>>("cells");
    // |4| three times (row by row), |3| twice, 0.5, the two zeros, NaN last.
    QTest::newRow("every cell") << 100 << std::vector<Cell> { { 0, 2 }, { 2, 1 }, { 2, 2 },
                                                              { 0, 1 }, { 1, 1 }, { 1, 0 },
                                                              { 0, 0 }, { 1, 2 }, { 2, 0 } };
    // The cut falls between the two cells of magnitude 3: (0, 1) stays because its row comes
    // before that of (1, 1).
    QTest::newRow("four cells: a tie cut by row order")
        << 4 << std::vector<Cell> { { 0, 2 }, { 2, 1 }, { 2, 2 }, { 0, 1 } };
    QTest::newRow("none") << 0 << std::vector<Cell> {};
}

void TestLargestChanges::handWorkedOrder()
{
    QFETCH(int, limit);
    const Frame first = handFirst();
    const Frame second = handSecond();
    QTEST(cellsOf(largestChanges(first, second, limit)), "cells");
}

void TestLargestChanges::agreesWithBruteForce_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<int>("limit");
    QTest::newRow("6 x 6, ten rows") << 6 << 1u << 10;
    QTest::newRow("6 x 6, all rows") << 6 << 2u << 36;
    QTest::newRow("15 x 15, the table's limit") << 15 << 3u << largestChangesLimit;
}

void TestLargestChanges::agreesWithBruteForce()
{
    QFETCH(int, n);
    QFETCH(unsigned, seed);
    QFETCH(int, limit);
    const Frame first = tiedFrame("first", n, seed);
    // A different seed is needed: with equal seeds the frames would be identical and each
    // difference zero.
    const Frame second = tiedFrame("second", n, seed + 100);
    std::vector<Cell> expected = bruteForceOrder(first, second);
    // The limit must not exceed n * n, or resize would pad the expected list with extra (0, 0)
    // cells.
    expected.resize(size_t(limit));
    QCOMPARE(cellsOf(largestChanges(first, second, limit)), expected);
}

void TestLargestChanges::rowsHoldBothValues()
{
    // The expected order is (1, 0) with -inf, (0, 1) with 2e30, (0, 0) with about -0.2, then (1,
    // 1) with 0.
    const Frame first = makeFrame("first", 2, { 0.1f, 1e30f, -3e38f, 2 });
    const Frame second = makeFrame("second", 2, { 0.3f, -1e30f, 3e38f, 2 });
    const std::vector<CellChange> changes = largestChanges(first, second, 100);
    // -3e38 - 3e38 overflows single precision: -inf leads.
    QCOMPARE(changes[0].row, 1);
    QCOMPARE(changes[0].column, 0);
    QCOMPARE(changes[0].first, -3e38f);
    QCOMPARE(changes[0].second, 3e38f);
    QCOMPARE(changes[0].difference, -std::numeric_limits<float>::infinity());
    QCOMPARE(changes[1].difference, 2e30f);
    // 0.1f - 0.3f in single precision, not the decimal -0.2.
    const float small = 0.1f;
    const float large = 0.3f;
    QCOMPARE(changes[2].difference, small - large);
}

void TestLargestChanges::csvRows()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("changes.csv");
    const Frame first = handFirst();
    const Frame second = handSecond();
    const std::vector<CellChange> changes = largestChanges(first, second, 4);
    // Names are looked up by row and column number. A name with a comma or a quote is quoted and
    // its inner quotes doubled, so "c" is written as """c""", while alpha stays bare.
    writeLargestChangesCsv(path, changes, { "alpha", "b, with comma", "\"c\"" });
    QCOMPARE(readAll(path), QByteArray("row,column,first,second,difference\n"
                                       "alpha,\"\"\"c\"\"\",-2,2,-4\n"
                                       "\"\"\"c\"\"\",\"b, with comma\",4,0,4\n"
                                       "\"\"\"c\"\"\",\"\"\"c\"\"\",2,-2,4\n"
                                       "alpha,\"b, with comma\",5,2,3\n"));
}

void TestLargestChanges::csvFailureKeepsEarlierFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("changes.csv");
    {
        // The inner scope closes this file, and so flushes it, before the writer under test runs.
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\n");
    }
    const Frame first = handFirst();
    const Frame second = handSecond();
    // Declared outside the next block so that the checks run once the size limit is lifted.
    QString raised;
    {
        // The system refuses the bytes past the first 40.
        const FileSizeLimit limit(40);
        try {
            // The header line takes 35 bytes, so the limit of 40 strikes within the first data
            // row.
            writeLargestChangesCsv(path, largestChanges(first, second, 9), { "A", "B", "C" });
        } catch (const GeneralException &error) {
            raised = QString::fromUtf8(error.message());
        }
    }
    // Also fails when nothing was thrown, because `raised` is then empty.
    QVERIFY2(raised.contains(path), qPrintable(raised));
    QCOMPARE(readAll(path), QByteArray("earlier\n"));
    // A partly written file left beside the target would show up in this listing.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "changes.csv" });
}

void TestLargestChanges::modelSorts_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<std::vector<Cell>>("cells");
    // Ties keep the ranking: (0,2), (2,1), (2,2), (0,1), (1,1), (1,0), (0,0), (1,2), (2,0).
    QTest::newRow("difference ascending, NaN last")
        << 4 << int(Qt::AscendingOrder)
        << std::vector<Cell> { { 0, 2 }, { 1, 1 }, { 1, 0 }, { 0, 0 }, { 1, 2 },
                               { 0, 1 }, { 2, 1 }, { 2, 2 }, { 2, 0 } };
    // Not the ascending list reversed: (2, 1) still precedes (2, 2), since ties keep the ranking,
    // and the NaN cell stays last in both directions.
    QTest::newRow("difference descending, NaN last")
        << 4 << int(Qt::DescendingOrder)
        << std::vector<Cell> { { 2, 1 }, { 2, 2 }, { 0, 1 }, { 0, 0 }, { 1, 2 },
                               { 1, 0 }, { 1, 1 }, { 0, 2 }, { 2, 0 } };
    QTest::newRow("first value ascending, NaN last")
        << 2 << int(Qt::AscendingOrder)
        << std::vector<Cell> { { 0, 2 }, { 1, 0 }, { 0, 0 }, { 2, 2 }, { 1, 1 },
                               { 2, 1 }, { 0, 1 }, { 1, 2 }, { 2, 0 } };
    // Within one name the ranking decides: row C gives 4, 4, NaN.
    QTest::newRow("row name descending")
        << 0 << int(Qt::DescendingOrder)
        << std::vector<Cell> { { 2, 1 }, { 2, 2 }, { 2, 0 }, { 1, 1 }, { 1, 0 },
                               { 1, 2 }, { 0, 2 }, { 0, 1 }, { 0, 0 } };
    QTest::newRow("column name ascending")
        << 1 << int(Qt::AscendingOrder)
        << std::vector<Cell> { { 1, 0 }, { 0, 0 }, { 2, 0 }, { 2, 1 }, { 0, 1 },
                               { 1, 1 }, { 0, 2 }, { 2, 2 }, { 1, 2 } };
    // Column -1 undoes the earlier sort and brings back the order of largestChanges.
    QTest::newRow("no column: the ranking")
        << -1 << int(Qt::AscendingOrder)
        << std::vector<Cell> { { 0, 2 }, { 2, 1 }, { 2, 2 }, { 0, 1 }, { 1, 1 },
                               { 1, 0 }, { 0, 0 }, { 1, 2 }, { 2, 0 } };
}

void TestLargestChanges::modelSorts()
{
    QFETCH(int, column);
    QFETCH(int, order);
    const Frame first = handFirst();
    const Frame second = handSecond();
    LargestChangesModel model;
    model.compare(first, second);
    // Sorted by some other column first: the result must not depend on it.
    model.sort(2, Qt::DescendingOrder);
    model.sort(column, Qt::SortOrder(order));
    QTEST(cellsOf(model.changes()), "cells");
    // What the rows show follows the order.
    const std::vector<Cell> cells = cellsOf(model.changes());
    for (int r = 0; r < model.rowCount(); ++r) {
        // The generated concept names are letters counted from A, so row 2 shows as "C".
        const QString rowName = QString(QChar(u'A' + cells[size_t(r)].first));
        QCOMPARE(model.data(model.index(r, 0)).toString(), rowName);
    }
}

void TestLargestChanges::modelShowsNamesAndShortestNumbers()
{
    // Only cell (0, 0) differs between the frames, so it ranks first and is the table's row 0. The
    // other three tie at zero.
    const Frame first = makeFrame("week\x01.csv", 2, { 0.1f, 1, 2, 3 });
    const Frame second = makeFrame("<b>two</b>", 2, { 0.3f, 1, 2, 3 });
    LargestChangesModel model;
    model.compare(first, second);
    // Cells without a change are listed too: 2 x 2 cells make four rows.
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.columnCount(), 5);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Row"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Column"));
    // Control characters as visibleText writes them; markup as written.
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("week\\x01.csv"));
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("<b>two</b>"));
    QCOMPARE(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Difference"));
    // Shortest round-trip texts: 0.1f - 0.3f is -0.20000002 in single precision.
    QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("0.1"));
    QCOMPARE(model.data(model.index(0, 3)).toString(), QStringLiteral("0.3"));
    QCOMPARE(model.data(model.index(0, 4)).toString(), QStringLiteral("-0.20000002"));
}

QTEST_MAIN(TestLargestChanges)
#include "tst_largest_changes.moc"
