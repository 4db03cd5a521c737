#include "series/series_model.h"
#include "view/state_colours.h"

#include <QtTest>

class TestStateColours : public QObject
{
    Q_OBJECT

private slots:
    void paletteIsOkabeIto_data();
    void paletteIsOkabeIto();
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
    QCOMPARE(stateColour(state).name(), published);
}

void TestStateColours::statesPastThePaletteRepeatIt()
{
    QCOMPARE(stateColourCount(), 7);
    QCOMPARE(stateColour(8), stateColour(1));
    QCOMPARE(stateColour(20), stateColour(6));
    // No state, no colour.
    QVERIFY(!stateColour(0).isValid());
    QVERIFY(!stateColour(-1).isValid());
}

void TestStateColours::displayOrder_data()
{
    QTest::addColumn<std::vector<int>>("states");
    QTest::addColumn<std::vector<int>>("order");
    QTest::newRow("no states") << std::vector<int> {} << std::vector<int> {};
    QTest::newRow("all left out") << std::vector<int> { 0, 0 } << std::vector<int> {};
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
