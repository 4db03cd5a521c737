/*
 * Checks the integer arithmetic that splits an area of width x height, less a strip of top pixels,
 * into n + 1 columns and n + 1 rows. The first row and column hold labels and the rest form the n
 * x n matrix. The tests go from cell sizes to label cells to matrix cells, each building a
 * DiffGrid with diffGrid() and passing it to the cell functions. Division leaves spare pixels,
 * which only the last matrix row and column take up.
 */
#include "ui/compare/diff_grid.h"

#include <QtTest>

class TestDiffGrid : public QObject
{
    Q_OBJECT

private slots:
    void cellSize_data();
    void cellSize();
    void labelCells();
    void stretchedMatrixCell_data();
    void stretchedMatrixCell();
};

void TestDiffGrid::cellSize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("cellW");
    QTest::addColumn<int>("cellH");

    // 703 = 4 * 175 + 3 and 517 = 4 * 129 + 1.
    QTest::newRow("703 x 517, 3 concepts") << 703 << 517 << 0 << 3 << 175 << 129;
    // 517 - 34 = 483 = 4 * 120 + 3.
    QTest::newRow("703 x 517, 3 concepts under a 34 pixel caption")
        << 703 << 517 << 34 << 3 << 175 << 120;
    QTest::newRow("640 x 480, no remainder") << 640 << 480 << 0 << 3 << 160 << 120;
    // The divisor is n + 1 = 2 and remainders are dropped: 101 / 2 = 50, 51 / 2 = 25.
    QTest::newRow("one concept halves the area") << 101 << 51 << 0 << 1 << 50 << 25;
    // With n = 0 the divisor is 1, so the cell takes the full width and 200 - 20 = 180 rows.
    QTest::newRow("no concepts: a single label cell") << 300 << 200 << 20 << 0 << 300 << 180;
    // 5 / 10 truncates to 0: such a grid has empty cells.
    QTest::newRow("more concepts than pixels") << 5 << 5 << 0 << 9 << 0 << 0;
}

void TestDiffGrid::cellSize()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, top);
    QFETCH(int, n);
    const DiffGrid grid = diffGrid(width, height, top, n);
    QCOMPARE(grid.width, width);
    QCOMPARE(grid.height, height);
    QCOMPARE(grid.top, top);
    QTEST(grid.cellW, "cellW");
    QTEST(grid.cellH, "cellH");
}

void TestDiffGrid::labelCells()
{
    const DiffGrid grid = diffGrid(703, 517, 34, 3);
    // The label row sits right under the caption, the label column at the left edge.
    QCOMPARE(labelRowCell(grid, 1), QRect(175, 34, 175, 120));
    // Label indices start at 1, as index 0 would be the corner: 3 * 175 = 525. Labels are not
    // stretched, so this one stays 175 wide.
    QCOMPARE(labelRowCell(grid, 3), QRect(525, 34, 175, 120));
    QCOMPARE(labelColumnCell(grid, 1), QRect(0, 154, 175, 120));
    QCOMPARE(labelColumnCell(grid, 3), QRect(0, 394, 175, 120));
}

void TestDiffGrid::stretchedMatrixCell_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("i");
    QTest::addColumn<int>("j");
    QTest::addColumn<QRect>("expected");

    // 703 x 517 under a 34 pixel caption: cells of 175 x 120, grid from row 34.
    QTest::newRow("first cell") << 3 << 0 << 0 << QRect(175, 154, 175, 120);
    QTest::newRow("inner cell") << 3 << 1 << 1 << QRect(350, 274, 175, 120);
    // x = 525, so the last column is 703 - 525 = 178 wide.
    QTest::newRow("last column reaches the right edge") << 3 << 0 << 2 << QRect(525, 154, 178, 120);
    // y = 34 + 360 = 394, so the last row is 517 - 394 = 123 high.
    QTest::newRow("last row reaches the bottom edge") << 3 << 2 << 0 << QRect(175, 394, 175, 123);
    QTest::newRow("corner cell reaches both") << 3 << 2 << 2 << QRect(525, 394, 178, 123);
    // One concept: cells of 351 x 241; the only matrix cell is both last row and column.
    QTest::newRow("single concept") << 1 << 0 << 0 << QRect(351, 275, 352, 242);
}

void TestDiffGrid::stretchedMatrixCell()
{
    QFETCH(int, n);
    QFETCH(int, i);
    QFETCH(int, j);
    const DiffGrid grid = diffGrid(703, 517, 34, n);
    // The leading :: is needed because the test method of the same name hides the free function.
    const QRect cell = ::stretchedMatrixCell(grid, n, i, j);
    QTEST(cell, "expected");
    // Checked apart from the table, so a wrong expected rectangle cannot hide a gap at the edge.
    if (j == n - 1)
        QCOMPARE(cell.x() + cell.width(), grid.width);
    if (i == n - 1)
        QCOMPARE(cell.y() + cell.height(), grid.height);
}

QTEST_APPLESS_MAIN(TestDiffGrid)
#include "tst_diff_grid.moc"
