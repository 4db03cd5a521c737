/*
 * Checks the colours given to numbered states and the order in which items are listed by state.
 * States count from 1, and 0 means left out, so it has no colour. stateColour is compared with the
 * published palette, then its colours are compared with one another through lab and deltaE, which
 * turn sRGB values into distances close to what the eye sees. stateDisplayOrder is checked apart
 * from the colours.
 */
#include "series/series_model.h"
#include "view/state_colours.h"

#include "states/series_states.h"

#include <QtTest>

#include <array>
#include <cmath>

namespace {

// CIELAB of an sRGB colour (D65 white).
std::array<double, 3> lab(const QColor &colour)
{
    // Undoes the sRGB transfer curve, as the matrix below holds only for linear light. Near black
    // the curve is a straight line, hence the two cases.
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double r = linear(colour.redF());
    const double g = linear(colour.greenF());
    const double b = linear(colour.blueF());
    // Dividing by the white point makes white come out at about 1 in x, y and z. Then L is about
    // 100 with a and b near 0, while black gives 0 for all three.
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return { 116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z)) };
}

// The CIE 1976 colour difference: about 2.3 is just noticeable; 25 and more
// reads as another colour at a glance.
double deltaE(const QColor &a, const QColor &b)
{
    const auto p = lab(a);
    const auto q = lab(b);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

} // namespace

class TestStateColours : public QObject
{
    Q_OBJECT

private slots:
    void paletteIsOkabeIto_data();
    void paletteIsOkabeIto();
    void everyStateOfASeriesHasItsOwnColour();
    void statesPastThePaletteRepeatIt();
    void displayOrder_data();
    void displayOrder();
};

void TestStateColours::paletteIsOkabeIto_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("published");
    // Okabe & Ito's colours as published, black left out.
    QTest::newRow("orange") << 1 << "#e69f00";
    QTest::newRow("sky blue") << 2 << "#56b4e9";
    QTest::newRow("bluish green") << 3 << "#009e73";
    QTest::newRow("yellow") << 4 << "#f0e442";
    QTest::newRow("blue") << 5 << "#0072b2";
    QTest::newRow("vermillion") << 6 << "#d55e00";
    QTest::newRow("reddish purple") << 7 << "#cc79a7";
}

void TestStateColours::paletteIsOkabeIto()
{
    QFETCH(int, state);
    QFETCH(QString, published);
    // QColor::name() gives lower-case "#rrggbb", so the table must use lower case too; alpha is
    // not compared.
    QCOMPARE(stateColour(state).name(), published);
}

void TestStateColours::everyStateOfASeriesHasItsOwnColour()
{
    // As many colours as a series may have states, no two of them alike:
    // none closer than the closest two of Okabe and Ito's own (26.4).
    QVERIFY(stateColourCount() >= SeriesStates::maxCount);
    // Set a little below 26.4, so the palette's own closest pair passes.
    const double closestAllowed = 25.0;
    for (int a = 1; a <= SeriesStates::maxCount; ++a) {
        QVERIFY(stateColour(a).isValid());
        // Seen on the chart's black and beside the white of marks.
        QVERIFY2(deltaE(stateColour(a), Qt::black) >= closestAllowed,
                 qPrintable(QString::number(a)));
        QVERIFY2(deltaE(stateColour(a), Qt::white) >= closestAllowed,
                 qPrintable(QString::number(a)));
        // Starting at a + 1 visits each pair once and never compares a colour with itself, which
        // would give 0.
        for (int b = a + 1; b <= SeriesStates::maxCount; ++b) {
            const double difference = deltaE(stateColour(a), stateColour(b));
            QVERIFY2(difference >= closestAllowed,
                     qPrintable(
                         QStringLiteral("states %1 and %2: %3").arg(a).arg(b).arg(difference)));
        }
    }
}

void TestStateColours::statesPastThePaletteRepeatIt()
{
    const int count = stateColourCount();
    // With 8 colours, for example, state 9 would take the colour of state 1 and state 19 that of
    // state 3.
    QCOMPARE(stateColour(count + 1), stateColour(1));
    QCOMPARE(stateColour(2 * count + 3), stateColour(3));
    // No state, no colour.
    QVERIFY(!stateColour(0).isValid());
    QVERIFY(!stateColour(-1).isValid());
}

void TestStateColours::displayOrder_data()
{
    QTest::addColumn<std::vector<int>>("states");
    QTest::addColumn<std::vector<int>>("order");
    QTest::newRow("no states") << std::vector<int> {} << std::vector<int> {};
    // When every state is 0 the order is empty, not { 0, 1 }; zeros are listed only beside other
    // states.
    QTest::newRow("all left out") << std::vector<int> { 0, 0 } << std::vector<int> {};
    // The order holds positions, not states: state 1 is at 1 and 4, state 2 at 0 and 2, state 3 at
    // 3. Equal states keep their original sequence.
    QTest::newRow("interleaved") << std::vector<int> { 2, 1, 2, 3, 1 }
                                 << std::vector<int> { 1, 4, 0, 2, 3 };
    QTest::newRow("left out go last")
        << std::vector<int> { 0, 2, 1, 0, 1 } << std::vector<int> { 2, 4, 1, 0, 3 };
}

void TestStateColours::displayOrder()
{
    QFETCH(std::vector<int>, states);
    QFETCH(std::vector<int>, order);
    QCOMPARE(stateDisplayOrder(states), order);
}

QTEST_MAIN(TestStateColours)
#include "tst_state_colours.moc"
