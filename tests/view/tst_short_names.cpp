/*
 * Checks how a file name is cut down to what sets it apart within its series, and how a legend
 * number becomes text. sharedNameParts measures the beginning and end that the names have in
 * common, and its result goes into shortenedName with a width and a way to measure text. The table
 * tests measure in characters, so a width can be checked by counting; a separate test repeats the
 * fit with a real font's pixel widths.
 */
#include "frame/float_text.h"
#include "view/short_names.h"

#include <QFontMetrics>
#include <QtTest>

namespace {

// One character, one unit: the table reads in characters.
int characters(const QString &text)
{
    // The ellipsis U+2026 is a single QChar, so it counts as one here like any letter in these
    // names.
    return int(text.size());
}

// Each name has 32 characters: 15 for "rolling window ", 13 for the quarters and 4 for ".csv". The
// widths in shortened_data follow from these lengths.
const QStringList rollingWindows = {
    QStringLiteral("rolling window 1970Q2-1975Q1.csv"),
    QStringLiteral("rolling window 1970Q3-1975Q2.csv"),
    QStringLiteral("rolling window 1971Q1-1975Q4.csv"),
};

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data is no test itself:
// it fills the rows for the slot it is named after.
class TestShortNames : public QObject
{
    Q_OBJECT

private slots:
    void sharedParts_data();
    void sharedParts();
    void shortened_data();
    void shortened();
    void shortenedTextAlwaysFits();
    void legendNumbersReadBackAsTheSameFloat_data();
    void legendNumbersReadBackAsTheSameFloat();
};

void TestShortNames::sharedParts_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("prefix");
    QTest::addColumn<int>("suffix");

    // "rolling window 197" is shared, but the prefix stops at the word's edge.
    QTest::newRow("rolling windows") << rollingWindows << 15 << 4;
    QTest::newRow("one name shares nothing") << QStringList { QStringLiteral("a b.csv") } << 0 << 0;
    QTest::newRow("no names") << QStringList {} << 0 << 0;
    QTest::newRow("nothing in common")
        << QStringList { QStringLiteral("alpha"), QStringLiteral("beta") } << 0 << 0;
    // The shared end "Q1.csv" is cut back to where a word starts: ".csv".
    QTest::newRow("end cut back to a word")
        << QStringList { QStringLiteral("x 2001Q1.csv"), QStringLiteral("x 2002Q1.csv") } << 2 << 4;
    // A shared beginning without a word's edge in it stays.
    QTest::newRow("no edge in the shared beginning")
        << QStringList { QStringLiteral("week07.csv"), QStringLiteral("week08.csv") } << 0 << 4;
    // Equal names: something of each stays (the end is given back first).
    QTest::newRow("equal names") << QStringList { QStringLiteral("run a.csv"),
                                                  QStringLiteral("run a.csv") }
                                 << 6 << 0;
    // All of "set 1" is shared, but taking 5 characters would leave nothing of the shorter name.
    // Cut back to the space, the prefix is 4 and "1" remains.
    QTest::newRow("one name inside another")
        << QStringList { QStringLiteral("set 1"), QStringLiteral("set 1 b") } << 4 << 0;
}

void TestShortNames::sharedParts()
{
    QFETCH(QStringList, names);
    QFETCH(int, prefix);
    QFETCH(int, suffix);
    const SharedNameParts shared = sharedNameParts(names);
    QCOMPARE(int(shared.prefix), prefix);
    QCOMPARE(int(shared.suffix), suffix);
    // Strictly less, so that at least one character of every name is left to show.
    for (const QString &name : names)
        QVERIFY(shared.prefix + shared.suffix < name.size());
}

void TestShortNames::shortened_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("series");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("shown");

    const QString first = rollingWindows[0];
    QTest::newRow("fits whole") << first << rollingWindows << 40 << first;
    QTest::newRow("just fits whole") << first << rollingWindows << 32 << first;
    // One short of 32, the name loses both shared parts at once. An ellipsis marks the lost
    // beginning, while the lost ".csv" gets no mark: 1 + 13 = 14 characters.
    QTest::newRow("shared parts dropped")
        << first << rollingWindows << 31 << QStringLiteral("\u20261970Q2-1975Q1");
    QTest::newRow("distinct part just fits")
        << first << rollingWindows << 14 << QStringLiteral("\u20261970Q2-1975Q1");
    // Two ellipses leave 11 of the 13 characters; the odd one goes to the front, so 6 stay before
    // the gap and 5 after it.
    QTest::newRow("then the middle goes")
        << first << rollingWindows << 13 << QStringLiteral("\u20261970Q2\u2026975Q1");
    QTest::newRow("narrow") << first << rollingWindows << 6 << QStringLiteral("\u202619\u2026Q1");
    QTest::newRow("only the ellipses")
        << first << rollingWindows << 2 << QStringLiteral("\u2026\u2026");
    QTest::newRow("nothing fits") << first << rollingWindows << 1 << QStringLiteral("\u2026");
    // Alone, a name shares nothing and loses its middle only.
    QTest::newRow("a name alone") << first << QStringList { first } << 11
                                  << QStringLiteral("rolli\u20261.csv");
    // "week0" is shared but has no word's edge, so the prefix is 0 and no ellipsis stands in
    // front.
    QTest::newRow("shared end only, left out silently")
        << QStringLiteral("week07 smoothed.csv")
        << QStringList { QStringLiteral("week07 smoothed.csv"),
                         QStringLiteral("week08 smoothed.csv") }
        << 10 << QStringLiteral("week07");
}

void TestShortNames::shortened()
{
    QFETCH(QString, name);
    QFETCH(QStringList, series);
    QFETCH(int, width);
    QFETCH(QString, shown);
    QCOMPARE(shortenedName(name, sharedNameParts(series), width, characters), shown);
}

void TestShortNames::shortenedTextAlwaysFits()
{
    const QFontMetrics metrics { QFont() };
    const SharedNameParts shared = sharedNameParts(rollingWindows);
    // Starts at the ellipsis's own width, since no shortened text can be narrower than that.
    for (int width = metrics.horizontalAdvance(QStringLiteral("\u2026")); width < 400; width += 7) {
        const QString shown = shortenedName(rollingWindows[1], shared, width, metrics);
        QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
        // What tells the frame apart is the last to go: its end stays.
        if (shown.size() > 5)
            QVERIFY2(shown.endsWith(QStringLiteral("Q2")) || shown.endsWith(QStringLiteral(".csv")),
                     qPrintable(shown));
    }
}

void TestShortNames::legendNumbersReadBackAsTheSameFloat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Floats widened to double carry digits the float never had.
    QTest::newRow("0.19 as a float") << double(0.19f) << QStringLiteral("0.19");
    QTest::newRow("-0.17 as a float") << double(-0.17f) << QStringLiteral("-0.17");
    // 0.1 + 0.2 is 0.30000000000000004 in double; the text keeps only the digits a float needs.
    QTest::newRow("a mean in double") << (0.1 + 0.2) / 1.0 << QStringLiteral("0.3");
    QTest::newRow("whole") << 6.0 << QStringLiteral("6");
    QTest::newRow("large") << 1.0e20 << QStringLiteral("1e+20");
    QTest::newRow("not a number") << std::nan("") << QStringLiteral("nan");
}

void TestShortNames::legendNumbersReadBackAsTheSameFloat()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(shortestNumberText(value), text);
    // NaN is left out because it does not compare equal even to itself.
    if (std::isfinite(value))
        QCOMPARE(text.toFloat(), float(value));
}

// QFontMetrics needs a running GUI application, which this main function sets up before the tests.
QTEST_MAIN(TestShortNames)
#include "tst_short_names.moc"
