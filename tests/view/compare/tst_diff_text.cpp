#include "view/compare/diff_text.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

namespace {

// The line of the laid-out document that holds character `position`.
struct LinePlace
{
    int block;
    int line;
};

LinePlace lineOf(QTextDocument &document, int position)
{
    const QTextBlock block = document.findBlock(position);
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    return LinePlace { block.blockNumber(), line.isValid() ? line.lineNumber() : -1 };
}

} // namespace

// The texts of the comparison views' tooltips and legends.
class TestDiffText : public QObject
{
    Q_OBJECT

private slots:
    void numbersNeverWrap_data();
    void numbersNeverWrap();
};

void TestDiffText::numbersNeverWrap_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<float>("value");
    // 0.99999845 is the number a tooltip once broke into "0." and "99999845".
    QTest::newRow("narrow tip, 0.99999845") << 60 << 0.99999845f;
    QTest::newRow("very narrow tip") << 10 << 0.99999845f;
    QTest::newRow("wide tip") << 400 << 0.99999845f;
    QTest::newRow("long exponent") << 30 << -1.1754944e-38f;
}

void TestDiffText::numbersNeverWrap()
{
    QFETCH(int, width);
    QFETCH(float, value);
    const QString name = QStringLiteral("rolling window 1970Q2-1975Q1 of the long series.csv");
    const QString tip =
        cellToolTip(QStringLiteral("row concept"), QStringLiteral("column concept"),
                    { { QColor(Qt::red), name, value }, { QColor(), QStringLiteral("b"), 2.5f } });
    // As the tooltip lays it out when the screen leaves it `width` pixels.
    QTextDocument document;
    document.setHtml(tip);
    document.setTextWidth(width);
    document.documentLayout()->documentSize();

    const QString shown = document.toPlainText();
    const QString number = valueText(value);
    const int at = shown.indexOf(number);
    QVERIFY2(at >= 0, qPrintable(shown));
    const LinePlace start = lineOf(document, at);
    const LinePlace end = lineOf(document, at + int(number.size()) - 1);
    QVERIFY(start.line >= 0);
    QCOMPARE(end.block, start.block);
    QCOMPARE(end.line, start.line);
    // The name is shown as written, whole, wherever its lines break.
    QVERIFY2(shown.simplified().contains(name), qPrintable(shown));
}

QTEST_MAIN(TestDiffText)
#include "tst_diff_text.moc"
