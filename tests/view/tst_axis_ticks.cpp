/*
 * Checks the choice of round tick values for an axis. A rough step is raised to 1, 2, 5 or 10
 * times a power of ten; niceAxis then widens the range outward to multiples of that step, while
 * niceTicksWithin keeps only the multiples inside the range. Unusable input, such as NaN or
 * infinite bounds, has to yield a fixed fallback axis.
 */
#include "view/axis_ticks.h"

#include <QtTest>

#include <cmath>
#include <limits>

class TestAxisTicks : public QObject
{
    Q_OBJECT

private slots:
    void niceSteps_data();
    void niceSteps();
    void axisCoversTheRange_data();
    void axisCoversTheRange();
    void ticksWithinStayInside();
};

void TestAxisTicks::niceSteps_data()
{
    QTest::addColumn<double>("rough");
    QTest::addColumn<double>("step");

    QTest::newRow("0.186 rounds up to 0.2") << 0.186 << 0.2;
    // A step that is already round must stay; only something above it, as in the next row, moves
    // on to 2.
    QTest::newRow("exactly 1") << 1.0 << 1.0;
    QTest::newRow("just above 1 goes to 2") << 1.001 << 2.0;
    QTest::newRow("3 goes to 5") << 3.0 << 5.0;
    QTest::newRow("7 goes to the next power") << 7.0 << 10.0;
    // 0.0007 is 7 x 0.0001, and 7 goes up to 10, giving 0.001.
    QTest::newRow("0.0007 goes to 0.001") << 0.0007 << 0.001;
    QTest::newRow("18.8 goes to 20") << 18.8 << 20.0;
    QTest::newRow("zero falls back to 1") << 0.0 << 1.0;
    QTest::newRow("NaN falls back to 1") << std::nan("") << 1.0;
}

void TestAxisTicks::niceSteps()
{
    QFETCH(double, rough);
    QFETCH(double, step);
    QCOMPARE(niceStep(rough), step);
}

void TestAxisTicks::axisCoversTheRange_data()
{
    QTest::addColumn<double>("lowest");
    QTest::addColumn<double>("highest");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("step");

    // Five steps wanted: the rough step (highest - lowest) / 5, made nice.
    QTest::newRow("0 to 0.93") << 0.0 << 0.93 << 0.0 << 1.0 << 0.2;
    QTest::newRow("3 to 97") << 3.0 << 97.0 << 0.0 << 100.0 << 20.0;
    // 0.75 / 5 = 0.15 becomes 0.2. The low end goes down to -2 steps and the high end, at 2.25
    // steps, up to 3.
    QTest::newRow("negative low -0.3 to 0.45") << -0.3 << 0.45 << -0.4 << 0.6 << 0.2;
    // Equal bounds would give a step of 0, so the range is made 1 long first: 1 / 5 = 0.2.
    QTest::newRow("one value 5 widened to 6") << 5.0 << 5.0 << 5.0 << 6.0 << 0.2;
    QTest::newRow("tiny 0 to 1e-7") << 0.0 << 1e-7 << 0.0 << 1e-7 << 2e-8;
    QTest::newRow("reversed bounds") << 97.0 << 3.0 << 0.0 << 100.0 << 20.0;
    QTest::newRow("NaN bound") << std::nan("") << 4.0 << 0.0 << 1.0 << 1.0;
    QTest::newRow("infinite bound")
        << 0.0 << std::numeric_limits<double>::infinity() << 0.0 << 1.0 << 1.0;
}

void TestAxisTicks::axisCoversTheRange()
{
    QFETCH(double, lowest);
    QFETCH(double, highest);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, step);

    const AxisTicks axis = niceAxis(lowest, highest, 5);
    QCOMPARE(axis.low, low);
    QCOMPARE(axis.high, high);
    QCOMPARE(axis.step, step);
    // Ticks run from the low end to the high end, one step apart.
    QVERIFY(axis.values.size() >= 2);
    // QCOMPARE on doubles is relative, so next to 0 it accepts nothing but 0. Adding 1 to both
    // sides lets tiny rounding errors pass, yet at about 1e-12 it still tells apart ticks 2e-8
    // from each other.
    QCOMPARE(axis.values.front() + 1.0, low + 1.0);
    QCOMPARE(axis.values.back() + 1.0, high + 1.0);
    for (size_t i = 1; i < axis.values.size(); ++i)
        QCOMPARE(axis.values[i] - axis.values[i - 1] + 1.0, axis.step + 1.0);
}

void TestAxisTicks::ticksWithinStayInside()
{
    // Frames 1 to 200 with about 9 labels: steps of 50 (rough 22.1 -> 50),
    // the labels 50, 100, 150, 200.
    const std::vector<double> frames = niceTicksWithin(1.0, 200.0, 9);
    QCOMPARE(frames, (std::vector<double> { 50.0, 100.0, 150.0, 200.0 }));
    // A minimum step keeps whole frames when few are shown.
    const std::vector<double> few = niceTicksWithin(1.0, 3.0, 10, 1.0);
    // 2 / 10 = 0.2 would label fractions of a frame; the fourth argument lifts the step to 1.
    QCOMPARE(few, (std::vector<double> { 1.0, 2.0, 3.0 }));
    // A range of one value returns that value, round or not. Reversed bounds give no ticks,
    // whereas niceAxis swaps them.
    QCOMPARE(niceTicksWithin(2.5, 2.5, 5), std::vector<double> { 2.5 });
    QVERIFY(niceTicksWithin(3.0, 1.0, 5).empty());
}

QTEST_APPLESS_MAIN(TestAxisTicks)
#include "tst_axis_ticks.moc"
