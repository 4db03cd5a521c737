/*
 * Checks the arithmetic that places the matrix in a widget and turns pixels back into matrix
 * positions. A MatrixGeometry is built from a widget size, a frame count and optionally a
 * ChartView, and is then asked for rectangles, cells and covered ranges. zoomedMatrixView and
 * pannedMatrixView take a view and return the next one, which goes into a fresh geometry. The
 * tests share no state. Qt Test runs a slot ending in _data first and then its partner once per
 * row, so column names and types must agree with the QFETCH lines.
 */
#include "view/matrix_geometry.h"

#include <QtTest>

#include <cmath>

class TestMatrixGeometry : public QObject
{
    Q_OBJECT

private slots:
    void layoutFitsTheWidget_data();
    void layoutFitsTheWidget();
    void cellsMapBackToTheirPositions();
    void pointsOutsideTheMatrixHitNothing();
    void coveredPositions_data();
    void coveredPositions();
    void zoomKeepsTheCellUnderThePointer_data();
    void zoomKeepsTheCellUnderThePointer();
    void zoomingOutAllTheWayRestoresTheDefaultView();
    void panKeepsTheSquareCovered_data();
    void panKeepsTheSquareCovered();
};

void TestMatrixGeometry::layoutFitsTheWidget_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("frames");

    QTest::newRow("800 x 600, 10 frames") << QSize(800, 600) << 10;
    QTest::newRow("tall 300 x 900, 7 frames") << QSize(300, 900) << 7;
    QTest::newRow("wide 1600 x 400, 200 frames") << QSize(1600, 400) << 200;
    QTest::newRow("one frame") << QSize(400, 400) << 1;
}

void TestMatrixGeometry::layoutFitsTheWidget()
{
    QFETCH(QSize, size);
    QFETCH(int, frames);

    const MatrixGeometry geometry(size, frames);
    const QRect square = geometry.plotRect();
    const QRect whole(QPoint(0, 0), size);
    QCOMPARE(square.width(), square.height());
    QVERIFY(square.width() > 0);
    // Everything inside the widget, the colour bar's labels included.
    QVERIFY(whole.contains(geometry.columnStrip()));
    QVERIFY(whole.contains(geometry.rowStrip()));
    QVERIFY(whole.contains(geometry.colourBar()));
    // Keeps 60 pixels free right of the bar for the labels, which lie outside colourBar() and so
    // escape the containment check above.
    QVERIFY(geometry.colourBar().right() + 60 < size.width());
    // The strips sit against the square; the bar stands clear of it.
    QCOMPARE(geometry.columnStrip().bottom() + 1, square.top());
    // QRect::right() is the last column inside the rectangle, left + width - 1, so touching
    // neighbours differ by one: a strip ending at column 21 needs a square starting at 22.
    QCOMPARE(geometry.rowStrip().right() + 1, square.left());
    QVERIFY(geometry.colourBar().left() > square.right());
    // The frames fill the square exactly at the default view.
    QCOMPARE(geometry.cellSize() * frames, double(square.width()));
    QCOMPARE(geometry.origin(), QPointF(square.topLeft()));
    // As large as fits: a bigger widget in the limiting direction grows it.
    const bool heightLimits =
        size.height() - square.height() < size.width() - square.width() - MatrixGeometry::barSpace;
    // The limiting direction is the one with less left over once barSpace is taken off the width.
    // Growing the other one would leave the square as it is, so the test has to pick the right
    // side first.
    const QSize bigger = heightLimits ? size + QSize(0, 10) : size + QSize(10, 0);
    QVERIFY(MatrixGeometry(bigger, frames).plotRect().width() > square.width());
}

void TestMatrixGeometry::cellsMapBackToTheirPositions()
{
    for (const ChartView &view : { ChartView(), ChartView { 5, QPoint(-40, -17) } }) {
        const MatrixGeometry geometry(QSize(500, 400), 7, view);
        for (int row = 0; row < 7; ++row) {
            for (int column = 0; column < 7; ++column) {
                const QPointF middle = geometry.cellRect(row, column).center();
                if (!QRectF(geometry.plotRect()).contains(middle))
                    continue;
                QCOMPARE(geometry.rowAt(middle.y()), row);
                QCOMPARE(geometry.columnAt(middle.x()), column);
            }
        }
    }
}

void TestMatrixGeometry::pointsOutsideTheMatrixHitNothing()
{
    const MatrixGeometry geometry(QSize(500, 400), 7);
    const QRect square = geometry.plotRect();
    QCOMPARE(geometry.rowAt(square.top() - 1), -1);
    // top() + height() is the first pixel below the square, whereas bottom() would still be inside
    // it. The same holds for left() + width() below.
    QCOMPARE(geometry.rowAt(square.top() + square.height()), -1);
    QCOMPARE(geometry.columnAt(square.left() - 1), -1);
    QCOMPARE(geometry.columnAt(square.left() + square.width()), -1);
    QCOMPARE(geometry.columnAt(geometry.colourBar().center().x()), -1);
    QCOMPARE(MatrixGeometry(QSize(500, 400), 0).rowAt(square.center().y()), -1);
}

void TestMatrixGeometry::coveredPositions_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("pixel");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");

    // A 2-pixel square (a widget 2 + 8 + 14 + 110 wide and 2 + 8 + 14 high).
    QTest::newRow("4 frames: pixel 0 holds cells 0 and 1") << 4 << 0 << 0 << 1;
    QTest::newRow("4 frames: pixel 1 holds cells 2 and 3") << 4 << 1 << 2 << 3;
    // Cells of 2/3 pixel: pixel 0 spans [0, 1) = cell 0 and part of cell 1.
    QTest::newRow("3 frames: pixel 0 straddles cells 0 and 1") << 3 << 0 << 0 << 1;
    // Pixel 1 begins at 1 / (2/3) = 1.5 cells and ends at 3, so cell 1, cut in half, belongs to
    // both pixels.
    QTest::newRow("3 frames: pixel 1 straddles cells 1 and 2") << 3 << 1 << 1 << 2;
    QTest::newRow("2 frames: one cell per pixel") << 2 << 1 << 1 << 1;
    QTest::newRow("past the square: none") << 4 << 2 << -1 << -1;
}

void TestMatrixGeometry::coveredPositions()
{
    QFETCH(int, frames);
    QFETCH(int, pixel);
    QFETCH(int, first);
    QFETCH(int, last);

    const MatrixGeometry geometry(QSize(134, 24), frames);
    QCOMPARE(geometry.plotRect().width(), 2);
    const double left = geometry.plotRect().left() + pixel;
    const double top = geometry.plotRect().top() + pixel;
    int columnFirst = -1;
    int columnLast = -1;
    const bool any = geometry.columnsCovered(left, left + 1, &columnFirst, &columnLast);
    // The expected first position doubles as a flag: -1 stands for a pixel that covers nothing,
    // where both calls must return false and the positions are left unchecked.
    QCOMPARE(any, first >= 0);
    int rowFirst = -1;
    int rowLast = -1;
    QCOMPARE(geometry.rowsCovered(top, top + 1, &rowFirst, &rowLast), any);
    if (any) {
        QCOMPARE(columnFirst, first);
        QCOMPARE(columnLast, last);
        QCOMPARE(rowFirst, first);
        QCOMPARE(rowLast, last);
    }
}

void TestMatrixGeometry::zoomKeepsTheCellUnderThePointer_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<int>("steps");

    QTest::newRow("middle, one step in") << QPoint(200, 200) << 1;
    QTest::newRow("near the top left, four steps in") << QPoint(40, 30) << 4;
    QTest::newRow("near the bottom right, three steps in") << QPoint(370, 380) << 3;
}

void TestMatrixGeometry::zoomKeepsTheCellUnderThePointer()
{
    QFETCH(QPoint, pointer);
    QFETCH(int, steps);

    const QSize size(520, 400);
    const int frames = 50;
    const MatrixGeometry before(size, frames);
    const ChartView zoomed = zoomedMatrixView(ChartView(), steps, pointer, size, frames);
    const MatrixGeometry after(size, frames, zoomed);
    QCOMPARE(zoomed.zoomLevel, steps);
    QVERIFY(after.cellSize() > before.cellSize());
    const QPointF cellsBefore = (QPointF(pointer) - before.origin()) / before.cellSize();
    const QPointF cellsAfter = (QPointF(pointer) - after.origin()) / after.cellSize();
    // The shift is whole pixels: the point moves by less than one pixel,
    // unless the bound kept the matrix over its square.
    const QPointF moved = (cellsAfter - cellsBefore) * after.cellSize();
    // A pan of 0 on an axis may mean that the bound and not the pointer chose the shift, so the
    // one-pixel limit is not asked for then. The cell under the pointer must stay the same in both
    // cases, as the last two checks demand.
    const bool bounded = zoomed.pan.x() == 0 || zoomed.pan.y() == 0;
    if (!bounded) {
        QVERIFY2(std::abs(moved.x()) <= 1.0, qPrintable(QString::number(moved.x())));
        QVERIFY2(std::abs(moved.y()) <= 1.0, qPrintable(QString::number(moved.y())));
    }
    QCOMPARE(after.rowAt(pointer.y()), before.rowAt(pointer.y()));
    QCOMPARE(after.columnAt(pointer.x()), before.columnAt(pointer.x()));
}

void TestMatrixGeometry::zoomingOutAllTheWayRestoresTheDefaultView()
{
    const QSize size(520, 400);
    // The view is zoomed about one point, dragged, and zoomed out about another. Undoing the
    // shifts one by one would not lead back, so reaching level 0 has to clear the pan as well.
    ChartView view = zoomedMatrixView(ChartView(), 6, QPoint(300, 100), size, 30);
    view = pannedMatrixView(view, QPoint(-25, -30), size, 30);
    QVERIFY(!view.isDefault());
    QVERIFY(zoomedMatrixView(view, -6, QPoint(10, 10), size, 30).isDefault());
    QVERIFY(zoomedMatrixView(ChartView(), -3, QPoint(10, 10), size, 30).isDefault());
    QCOMPARE(zoomedMatrixView(ChartView(), 100, QPoint(100, 100), size, 30).zoomLevel,
             ChartView::maxZoomLevel);
}

void TestMatrixGeometry::panKeepsTheSquareCovered_data()
{
    QTest::addColumn<int>("zoomLevel");
    QTest::addColumn<QPoint>("delta");

    QTest::newRow("unzoomed does not move") << 0 << QPoint(-50, 80);
    QTest::newRow("zoomed, far right and down") << 4 << QPoint(5000, 5000);
    QTest::newRow("zoomed, far left and up") << 4 << QPoint(-5000, -5000);
    QTest::newRow("deep zoom, far left") << 20 << QPoint(-100000, 0);
}

void TestMatrixGeometry::panKeepsTheSquareCovered()
{
    QFETCH(int, zoomLevel);
    QFETCH(QPoint, delta);

    const QSize size(520, 400);
    const int frames = 40;
    const ChartView view = pannedMatrixView(ChartView { zoomLevel, QPoint() }, delta, size, frames);
    const MatrixGeometry geometry(size, frames, view);
    const QRect square = geometry.plotRect();
    const double length = geometry.cellSize() * frames;
    // The matrix must touch or pass all four sides of the square, so that no empty strip opens up.
    // The 1e-9 absorbs the rounding of cellSize() * frames, which may fall a hair short of the
    // whole-pixel side.
    QVERIFY(geometry.origin().x() <= square.left());
    QVERIFY(geometry.origin().y() <= square.top());
    QVERIFY(geometry.origin().x() + length >= square.left() + square.width() - 1e-9);
    QVERIFY(geometry.origin().y() + length >= square.top() + square.height() - 1e-9);
    // At level 0 the matrix is exactly as large as the square, so the bounds leave no room for a
    // shift. When zoomed, a drag to the left must move it; one to the right may be swallowed
    // whole, since the view starts without a pan.
    if (zoomLevel == 0)
        QVERIFY(view.pan.isNull());
    else
        QVERIFY(!view.pan.isNull() || delta.x() > 0);
}

QTEST_APPLESS_MAIN(TestMatrixGeometry)
#include "tst_matrix_geometry.moc"
