#include "view/compare/bar_geometry.h"

#include "view/compare/diff_grid.h"

#include <QtTest>

#include <cfloat>
#include <cmath>
#include <limits>

// The bar view's scale, heights and rectangles, without a widget.
class TestBarGeometry : public QObject
{
    Q_OBJECT

private slots:
    void scaleOverflowsFromFourPixels_data();
    void scaleOverflowsFromFourPixels();
    void barHeight_data();
    void barHeight();
    void barRectStandsOnBottomRow();
    void barLayout_data();
    void barLayout();
    void signedBarRect_data();
    void signedBarRect();
    void scaleText_data();
    void scaleText();
};

void TestBarGeometry::scaleOverflowsFromFourPixels_data()
{
    QTest::addColumn<int>("cellH");
    QTest::addColumn<bool>("finite");
    QTest::newRow("3 pixels / FLT_MIN still fits a float") << 3 << true;
    QTest::newRow("4 pixels / FLT_MIN overflows") << 4 << false;
    QTest::newRow("129 pixels / FLT_MIN overflows") << 129 << false;
}

void TestBarGeometry::scaleOverflowsFromFourPixels()
{
    QFETCH(int, cellH);
    QTEST(bool(std::isfinite(barScale(cellH, FLT_MIN))), "finite");
}

void TestBarGeometry::barHeight_data()
{
    QTest::addColumn<float>("scale");
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("expected");

    // 129 / 2 = 64.5 exactly, so the largest value fills the cell.
    QTest::newRow("largest value fills the cell") << barScale(129, 2.0f) << 2.0f << 129;
    // 129 / 1.7f rounds down, and the product falls just below 129.
    QTest::newRow("largest value one pixel short") << barScale(129, 1.7f) << 1.7f << 128;
    QTest::newRow("half of the largest value") << barScale(129, 2.0f) << 1.0f << 64;
    QTest::newRow("fraction truncated") << 10.0f << 0.55f << 5;
    QTest::newRow("negative truncated toward zero") << 10.0f << -0.55f << -5;
    QTest::newRow("zero") << barScale(129, 2.0f) << 0.0f << 0;
    QTest::newRow("overflowed scale draws nothing") << barScale(129, FLT_MIN) << 0.0f << 0;
    QTest::newRow("overflowed scale, negative value") << barScale(129, FLT_MIN) << -5.0f << 0;
    QTest::newRow("not a number") << 10.0f << std::numeric_limits<float>::quiet_NaN() << 0;
    QTest::newRow("huge negative clamped") << barScale(129, 1.0f) << -FLT_MAX << -barHeightLimit;
    QTest::newRow("negative infinity clamped")
        << 10.0f << -std::numeric_limits<float>::infinity() << -barHeightLimit;
    QTest::newRow("huge positive clamped") << FLT_MAX << 2.0f << barHeightLimit;
}

void TestBarGeometry::barHeight()
{
    QFETCH(float, scale);
    QFETCH(float, value);
    QTEST(::barHeight(scale, value), "expected");
}

void TestBarGeometry::barRectStandsOnBottomRow()
{
    const DiffGrid grid = diffGrid(703, 517, 0, 3);
    // Row 1, column 2, third frame of bars 58 wide, 40 high.
    const QRect bar = barRect(grid, 1, 2, 2, 58, 40);
    QCOMPARE(bar.bottom(), 3 * grid.cellH - 1);
    QCOMPARE(bar.height(), 40);
    QCOMPARE(bar.left(), 3 * grid.cellW + 2 * 58);
    QCOMPARE(bar.width(), 58);
}

void TestBarGeometry::barLayout_data()
{
    QTest::addColumn<int>("cellH");
    QTest::addColumn<float>("maxValue");
    QTest::addColumn<float>("minValue");
    QTest::addColumn<float>("scale");
    QTest::addColumn<int>("zeroLine");

    const float inf = std::numeric_limits<float>::infinity();
    // No negative value: cellH / maxValue, the zero line at the bottom edge.
    QTest::newRow("no negative value") << 129 << 2.0f << 0.0f << 64.5f << 129;
    QTest::newRow("negative zero is not negative") << 129 << 2.0f << -0.0f << 64.5f << 129;
    QTest::newRow("not a number is not negative")
        << 129 << 2.0f << std::numeric_limits<float>::quiet_NaN() << 64.5f << 129;
    QTest::newRow("nothing above FLT_MIN, nothing below 0") << 129 << FLT_MIN << 0.0f << inf << 129;
    // 129 / (3 + 1) = 32.25: the largest negative bar is 32 rows deep.
    QTest::newRow("3 up, 1 down") << 129 << 3.0f << -1.0f << 32.25f << 97;
    QTest::newRow("0.7 up, 0.3 down, 153 high") << 153 << 0.7f << -0.3f << 153.0f << 108;
    // All negative: maxValue stays FLT_MIN, and the bars hang from the top edge.
    QTest::newRow("all negative, exact") << 129 << FLT_MIN << -2.0f << 64.5f << 0;
    // 129 / 1.7f rounds down, and 1.7f times it falls just below 129.
    QTest::newRow("all negative, one row short") << 129 << FLT_MIN << -1.7f << 75.882347f << 1;
    // 2 x FLT_MAX does not overflow the span.
    QTest::newRow("span beyond the float range")
        << 100 << FLT_MAX << -FLT_MAX << float(100.0 / (2.0 * double(FLT_MAX))) << 50;
    // 129 / 1e-40 is beyond the float range: no bar can be drawn.
    QTest::newRow("tiny negatives overflow the scale") << 129 << FLT_MIN << -1e-40f << inf << 129;
    QTest::newRow("negative infinity") << 129 << 2.0f << -inf << 0.0f << 129;
}

void TestBarGeometry::barLayout()
{
    QFETCH(int, cellH);
    QFETCH(float, maxValue);
    QFETCH(float, minValue);
    QFETCH(float, scale);
    const BarLayout layout = ::barLayout(cellH, maxValue, minValue);
    QCOMPARE(layout.scale, scale);
    QTEST(layout.zeroLine, "zeroLine");
    // The largest bars either way fit in the cell together.
    QVERIFY(::barHeight(layout.scale, maxValue) <= layout.zeroLine);
    if (minValue < 0.0f)
        QVERIFY(-::barHeight(layout.scale, minValue) <= cellH - layout.zeroLine);
}

void TestBarGeometry::signedBarRect_data()
{
    QTest::addColumn<float>("maxValue");
    QTest::addColumn<float>("minValue");
    QTest::addColumn<float>("value");
    QTest::addColumn<QRect>("expected");

    // 701 x 613 with 3 concepts: cells of 175 x 153. Cell (1, 2) spans rows
    // 306 to 458; frame 1's bar, 58 wide, starts at x = 3 x 175 + 58 = 583.
    // 3 up and 1 down: scale 38.25, zero line 115 rows down, at y = 421.
    QTest::newRow("positive stands on the zero line")
        << 3.0f << -1.0f << 3.0f << QRect(583, 421 - 114, 58, 114);
    QTest::newRow("negative hangs to the bottom row")
        << 3.0f << -1.0f << -1.0f << QRect(583, 421, 58, 38);
    QTest::newRow("small negative") << 3.0f << -1.0f << -0.5f << QRect(583, 421, 58, 19);
    QTest::newRow("zero is empty") << 3.0f << -1.0f << 0.0f << QRect(583, 421, 58, 0);
    QTest::newRow("above the range: cut at the top edge")
        << 3.0f << -1.0f << 10.0f << QRect(583, 306, 58, 115);
    QTest::newRow("below the range: cut at the bottom edge")
        << 3.0f << -1.0f << -10.0f << QRect(583, 421, 58, 38);
    // No negative value: the plain bar on the bottom row, scale 153 / 3 = 51.
    QTest::newRow("plain bar") << 3.0f << 0.0f << 2.0f << QRect(583, 459 - 102, 58, 102);
    // 153 / 2 = 76.5: -2 fills the cell, so the zero line is its top edge.
    QTest::newRow("all negative: hangs from the top edge")
        << FLT_MIN << -2.0f << -1.0f << QRect(583, 306, 58, 76);
}

void TestBarGeometry::signedBarRect()
{
    QFETCH(float, maxValue);
    QFETCH(float, minValue);
    QFETCH(float, value);
    const DiffGrid grid = diffGrid(701, 613, 0, 3);
    const BarLayout layout = ::barLayout(grid.cellH, maxValue, minValue);
    const QRect bar = ::signedBarRect(grid, layout, 1, 2, 1, 58, value);
    QTEST(bar, "expected");
    if (minValue >= 0.0f)
        QCOMPARE(bar, barRect(grid, 1, 2, 1, 58, ::barHeight(layout.scale, value)));
}

void TestBarGeometry::scaleText_data()
{
    QTest::addColumn<float>("maxValue");
    QTest::addColumn<float>("minValue");
    QTest::addColumn<QString>("text");
    QTest::newRow("no negative value: the top") << 9.0f << 0.0f << "Full cell height: 9";
    QTest::newRow("shortest text of the largest value")
        << 0.99999845f << 0.25f << "Full cell height: 0.99999845";
    QTest::newRow("signed: both ends") << 9.0f << -2.5f << "Cell height: -2.5 (bottom) to 9 (top)";
    // maxValue never falls below FLT_MIN: there it means no positive value.
    QTest::newRow("only negative values: 0 at the top")
        << FLT_MIN << -4.0f << "Cell height: -4 (bottom) to 0 (top)";
    QTest::newRow("nothing drawn") << FLT_MIN << 0.0f << "";
}

void TestBarGeometry::scaleText()
{
    QFETCH(float, maxValue);
    QFETCH(float, minValue);
    QTEST(barScaleText(maxValue, minValue), "text");
}

QTEST_APPLESS_MAIN(TestBarGeometry)
#include "tst_bar_geometry.moc"
