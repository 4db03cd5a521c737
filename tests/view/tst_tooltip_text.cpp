#include "view/tooltip_text.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

// Tooltips that show text as written and never wrap inside a number.
class TestTooltipText : public QObject
{
    Q_OBJECT

private slots:
    void numbersStayWhole_data();
    void numbersStayWhole();
};

void TestTooltipText::numbersStayWhole_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("richText");
    QTest::newRow("plain name: Qt shows plain text unwrapped")
        << "rolling window 1970Q2-1975Q1.csv" << false;
    QTest::newRow("name that looks like markup") << "<b>rolling</b> window 1970Q2.csv" << true;
}

void TestTooltipText::numbersStayWhole()
{
    QFETCH(QString, name);
    QFETCH(bool, richText);
    const QString text = name + QStringLiteral("\nDistance from the centre: 0.99999845");
    const QString tip = plainToolTip(text);
    QCOMPARE(Qt::mightBeRichText(tip), richText);
    if (!richText) {
        // A plain tooltip is shown as it is, in lines of its own.
        QCOMPARE(tip, text);
        return;
    }
    // Laid out far narrower than the text: still no line breaks but its own.
    QTextDocument document;
    document.setHtml(tip);
    document.setTextWidth(20);
    QVERIFY(document.size().height() > 0); // laid out now
    QCOMPARE(document.toPlainText(), text);
    int lines = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines += block.layout()->lineCount();
    QCOMPARE(lines, 2);
}

QTEST_MAIN(TestTooltipText)
#include "tst_tooltip_text.moc"
