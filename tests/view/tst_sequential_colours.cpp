/*
 * Checks the mapping from a number to a colour: sequentialColour takes a position from 0 to 1
 * along a scale of nine anchors, and distanceColour colours a distance by its place between a
 * lowest and a highest value. Non-finite distances must become grey, whereas sequentialColour
 * itself takes NaN for its smallest position. The tests share nothing and can run in any order.
 */
#include "view/sequential_colours.h"

#include <QtTest>

#include <cmath>
#include <limits>

class TestSequentialColours : public QObject
{
    Q_OBJECT

private slots:
    void publishedAnchors_data();
    void publishedAnchors();
    void betweenAnchorsIsTheMix();
    void lightnessRisesAlongTheScale();
    void distanceColours_data();
    void distanceColours();
};

void TestSequentialColours::publishedAnchors_data()
{
    QTest::addColumn<double>("t");
    QTest::addColumn<QString>("hex");

    // viridis(9) as published.
    const char *const published[] = { "#440154", "#472d7b", "#3b528b", "#2c728e", "#21908c",
                                      "#27ad81", "#5dc863", "#aadc32", "#fde725" };
    // Nine anchors have eight steps between them, so anchor i lies at i / 8. Eighths are exact in
    // binary, so no rounding of t blurs the comparison.
    for (int i = 0; i < 9; ++i)
        QTest::addRow("anchor %d of 8", i) << i / 8.0 << QString::fromLatin1(published[i]);
    QTest::newRow("below 0 clamps") << -0.5 << QStringLiteral("#440154");
    QTest::newRow("NaN is the smallest") << std::nan("") << QStringLiteral("#440154");
    QTest::newRow("above 1 clamps") << 7.0 << QStringLiteral("#fde725");
}

void TestSequentialColours::publishedAnchors()
{
    QFETCH(double, t);
    QFETCH(QString, hex);
    // QColor::name() gives lower-case #rrggbb without alpha, so the table's strings have to be
    // written that way.
    QCOMPARE(QColor::fromRgb(sequentialColour(t)).name(), hex);
}

void TestSequentialColours::betweenAnchorsIsTheMix()
{
    // Halfway from #fde725's neighbour #aadc32 (t = 7/8) to #fde725 (t = 1):
    // (170+253)/2 = 211.5 -> 212, (220+231)/2 = 225.5 -> 226, (50+37)/2 = 43.5 -> 44.
    QCOMPARE(sequentialColour(15.0 / 16.0), qRgb(212, 226, 44));
    // A quarter of the way from #440154 to #472d7b: 68.75, 12, 93.75.
    QCOMPARE(sequentialColour(1.0 / 32.0), qRgb(69, 12, 94));
}

void TestSequentialColours::lightnessRisesAlongTheScale()
{
    // What makes the scale readable in grey and to the colour-blind: its
    // lightness only ever rises from the smallest to the largest distance
    // (up to the rounding of each channel to whole levels).
    const double rounding = 0.5 / 255.0;
    double previous = -1.0;
    for (int i = 0; i <= 256; ++i) {
        const QColor colour = QColor::fromRgb(sequentialColour(i / 256.0));
        // The three weights add up to 1, so channels that are each off by half a level shift the
        // sum by at most half a level, the allowance above.
        const double luminance =
            0.2126 * colour.redF() + 0.7152 * colour.greenF() + 0.0722 * colour.blueF();
        QVERIFY2(luminance >= previous - rounding, qPrintable(QStringLiteral("step %1").arg(i)));
        previous = luminance;
    }
}

void TestSequentialColours::distanceColours_data()
{
    QTest::addColumn<float>("distance");
    QTest::addColumn<float>("lowest");
    QTest::addColumn<float>("highest");
    QTest::addColumn<QString>("hex");

    const float inf = std::numeric_limits<float>::infinity();
    QTest::newRow("smallest") << 0.5f << 0.5f << 4.5f << QStringLiteral("#440154");
    QTest::newRow("largest") << 4.5f << 0.5f << 4.5f << QStringLiteral("#fde725");
    // (2.5 - 0.5) / (4.5 - 0.5) = 0.5, the fifth of the nine anchors.
    QTest::newRow("middle") << 2.5f << 0.5f << 4.5f << QStringLiteral("#21908c");
    QTest::newRow("NaN is grey") << std::nanf("") << 0.0f << 1.0f << QStringLiteral("#808080");
    QTest::newRow("inf is grey") << inf << 0.0f << 1.0f << QStringLiteral("#808080");
    QTest::newRow("-inf is grey") << -inf << 0.0f << 1.0f << QStringLiteral("#808080");
    // highest - lowest is 0 here, which leaves nothing to divide by. A matrix of equal distances
    // gets the smallest colour, not the grey of non-numbers.
    QTest::newRow("no width: smallest colour") << 3.0f << 3.0f << 3.0f << QStringLiteral("#440154");
}

void TestSequentialColours::distanceColours()
{
    QFETCH(float, distance);
    QFETCH(float, lowest);
    QFETCH(float, highest);
    QFETCH(QString, hex);
    QCOMPARE(QColor::fromRgb(distanceColour(distance, lowest, highest)).name(), hex);
}

QTEST_APPLESS_MAIN(TestSequentialColours)
#include "tst_sequential_colours.moc"
