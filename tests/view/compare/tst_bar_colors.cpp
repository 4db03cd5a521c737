/*
 * Checks the colour rules for bars: the contrast ratio of two colours, the test for being visible
 * on white, the random colour that is drawn again until it is visible, and the fixed palette. Qt
 * Test runs each `_data` slot before the slot it is named after, then calls that slot once per
 * row. The two palette tests have no rows and run once. No state passes from one test to the next.
 */
#include "view/compare/bar_colors.h"

#include <QtTest>

#include <set>
#include <vector>

// The bar view's colour rules, without a widget.
class TestBarColors : public QObject
{
    Q_OBJECT

private slots:
    void contrast_data();
    void contrast();
    void visibleOnWhite_data();
    void visibleOnWhite();
    void invisibleColoursAreDrawnAgain_data();
    void invisibleColoursAreDrawnAgain();
    void paletteIsVisibleAndDistinct();
    void paletteRepeatsInFrameOrder();
};

void TestBarColors::contrast_data()
{
    QTest::addColumn<QRgb>("first");
    QTest::addColumn<QRgb>("second");
    QTest::addColumn<double>("ratio");
    // Reference values of the WCAG 2 definition.
    QTest::newRow("black on white") << qRgb(0, 0, 0) << qRgb(255, 255, 255) << 21.0;
    QTest::newRow("white on white") << qRgb(255, 255, 255) << qRgb(255, 255, 255) << 1.0;
    // The first row with its colours swapped: the ratio must not depend on which argument is the
    // lighter one.
    QTest::newRow("either order") << qRgb(255, 255, 255) << qRgb(0, 0, 0) << 21.0;
    // #777777 is the well-known grey of 4.48:1 on white.
    QTest::newRow("grey 777777") << qRgb(0x77, 0x77, 0x77) << qRgb(255, 255, 255) << 4.4783;
    // Pure blue: luminance 0.0722, (1.05) / (0.1222).
    QTest::newRow("pure blue") << qRgb(0, 0, 255) << qRgb(255, 255, 255) << 8.5925;
    // Pure green: luminance 0.7152, (1.05) / (0.7652).
    QTest::newRow("pure green") << qRgb(0, 255, 0) << qRgb(255, 255, 255) << 1.3722;
}

void TestBarColors::contrast()
{
    QFETCH(QRgb, first);
    QFETCH(QRgb, second);
    QFETCH(double, ratio);
    // The expected ratios are rounded to at most four decimals, hence the tolerance. The message
    // gives the computed ratio, which a bare QVERIFY would not show.
    QVERIFY2(qAbs(contrastRatio(first, second) - ratio) < 0.001,
             qPrintable(QString::number(contrastRatio(first, second), 'f', 5)));
}

void TestBarColors::visibleOnWhite_data()
{
    QTest::addColumn<QRgb>("color");
    QTest::addColumn<bool>("visible");
    // The colour a run drew: mint, all but invisible on white.
    QTest::newRow("#E3FBF2 from a run") << qRgb(0xE3, 0xFB, 0xF2) << false;
    QTest::newRow("white") << qRgb(255, 255, 255) << false;
    QTest::newRow("pure green, 1.37") << qRgb(0, 255, 0) << false;
    // Greys either side of 1.5: #D2D2D2 gives 1.512, #D3D3D3 1.497.
    QTest::newRow("grey D2, just passes") << qRgb(0xD2, 0xD2, 0xD2) << true;
    QTest::newRow("grey D3, just fails") << qRgb(0xD3, 0xD3, 0xD3) << false;
    QTest::newRow("dark red") << qRgb(128, 0, 0) << true;
}

void TestBarColors::visibleOnWhite()
{
    QFETCH(QRgb, color);
    // The `::` is needed because this slot hides the free function of the same name.
    QTEST(::visibleOnWhite(color), "visible");
}

void TestBarColors::invisibleColoursAreDrawnAgain_data()
{
    QTest::addColumn<std::vector<int>>("draws");
    QTest::addColumn<QRgb>("color");
    QTest::addColumn<int>("used");
    // Draws come blue, green, red, each taken modulo 256.
    QTest::newRow("visible at once: three draws")
        << std::vector<int> { 10, 20, 30, 1, 2, 3 } << qRgb(30, 20, 10) << 3;
    // 266 and 532 leave 10 and 20, so the colour matches the row above.
    QTest::newRow("modulo 256") << std::vector<int> { 256 + 10, 512 + 20, 30, 1, 2, 3 }
                                << qRgb(30, 20, 10) << 3;
    QTest::newRow("#E3FBF2 drawn again")
        << std::vector<int> { 0xF2, 0xFB, 0xE3, 10, 20, 30 } << qRgb(30, 20, 10) << 6;
    QTest::newRow("two invisible, then dark")
        << std::vector<int> { 255, 255, 255, 0xF2, 0xFB, 0xE3, 0, 0, 128, 9, 9, 9 }
        << qRgb(128, 0, 0) << 9;
}

void TestBarColors::invisibleColoursAreDrawnAgain()
{
    QFETCH(std::vector<int>, draws);
    size_t next = 0;
    // `next` counts the draws taken. Values left over in a row let one colour too many show up as
    // a wrong count; past the end, `at` throws instead of reading on.
    const QRgb color = randomBarColor([&] { return draws.at(next++); });
    QTEST(color, "color");
    QTEST(int(next), "used");
}

void TestBarColors::paletteIsVisibleAndDistinct()
{
    const std::vector<QRgb> &palette = distinctPalette();
    // Paul Tol's "bright" scheme, as published.
    const std::vector<QRgb> published { 0x4477AA, 0x66CCEE, 0x228833, 0xCCBB44,
                                        0xEE6677, 0xAA3377, 0xBBBBBB };
    // A mismatch returns from the test here, so `published[k]` below stays in range.
    QCOMPARE(int(palette.size()), int(published.size()));
    std::set<QRgb> seen;
    for (size_t k = 0; k < palette.size(); ++k) {
        // The mask drops the alpha byte, which the published values lack.
        QCOMPARE(palette[k] & 0xffffffu, published[k]);
        QVERIFY(::visibleOnWhite(palette[k]));
        seen.insert(palette[k]);
    }
    // Equal colours collapse in the set and would make it smaller.
    QCOMPARE(seen.size(), palette.size());
}

void TestBarColors::paletteRepeatsInFrameOrder()
{
    const std::vector<QRgb> &palette = distinctPalette();
    const int size = int(palette.size());
    // Three rounds: with seven colours k runs from 0 to 20, and k = 7 must give the first colour
    // again.
    for (int k = 0; k < 3 * size; ++k)
        QCOMPARE(distinctColor(k), palette[size_t(k % size)]);
}

QTEST_MAIN(TestBarColors)
#include "tst_bar_colors.moc"
