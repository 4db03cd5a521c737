/*
 * Checks visibleText(), which turns the characters a terminal would act on, and surrogates without
 * their partner, into printable escapes and lets the rest through. A table of strings pins the
 * exact output, a loop goes through the code points up to U+00FF one at a time, and the last check
 * compares data pointers, so it is about sharing and not about content. The checks keep no state
 * between them.
 */
#include "frame/visible_text.h"

#include <QtTest>

class TestVisibleText : public QObject
{
    Q_OBJECT

private slots:
    void showsWhatWouldActAsText_data();
    void showsWhatWouldActAsText();
    void everyControlCodeIsWrittenOut();
    void plainTextIsNotCopied();
};

void TestVisibleText::showsWhatWouldActAsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("plain name") << "week01.csv"
                                << "week01.csv";
    QTest::newRow("markup stays text") << "<b>a</b> & \"b\""
                                       << "<b>a</b> & \"b\"";
    // The four typed characters come out just as an escaped U+0001 would, so the shown form is for
    // reading and cannot be turned back into the original text.
    QTest::newRow("backslash and its look-alike stay") << "a\\x01b"
                                                       << "a\\x01b";
    QTest::newRow("non-ASCII letters stay")
        << QString::fromUtf8("caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x98\x80")
        << QString::fromUtf8("caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x98\x80");
    QTest::newRow("NUL") << QString(QChar(0)) << "\\x00";
    QTest::newRow("terminal escape") << "a\x1b[31mred\x1b[0m.csv"
                                     << "a\\x1B[31mred\\x1B[0m.csv";
    QTest::newRow("line ends and tab") << "a\r\nb\tc"
                                       << "a\\x0D\\x0Ab\\x09c";
    QTest::newRow("last C0 and DEL") << "\x1f\x7f"
                                     << "\\x1F\\x7F";
    // Built from single QChars, because a byte such as 0x80 alone in a literal is not valid UTF-8
    // and would not become U+0080.
    QTest::newRow("C1 controls") << QString(QChar(0x80)) + QChar(0x85) + QChar(0x9B) + QChar(0x9F)
                                 << "\\x80\\x85\\x9B\\x9F";
    QTest::newRow("first printable after C1")
        << QString(QChar(0xA0)) + QChar(0x20) << QString(QChar(0xA0)) + QChar(0x20);
    QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) + "x"
                                         << "\\uD800x";
    QTest::newRow("lone high surrogate at the end") << "x" + QString(QChar(0xDBFF)) << "x\\uDBFF";
    QTest::newRow("lone low surrogate") << "x" + QString(QChar(0xDC00)) << "x\\uDC00";
    QTest::newRow("swapped pair") << QString(QChar(0xDC00)) + QChar(0xD800) << "\\uDC00\\uD800";
    // D83D DE00 is one character and uses up both units; the second DE00 then has no partner and
    // is escaped.
    QTest::newRow("pair then lone low") << QString(QChar(0xD83D)) + QChar(0xDE00) + QChar(0xDE00)
                                        << QString(QChar(0xD83D)) + QChar(0xDE00) + "\\uDE00";
}

void TestVisibleText::showsWhatWouldActAsText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(visibleText(text), shown);
}

void TestVisibleText::everyControlCodeIsWrittenOut()
{
    // Every code point up to U+00FF: the controls become four printable
    // characters naming the code point, the rest stays.
    for (uint c = 0; c <= 0xFF; ++c) {
        const QString one { QChar(char16_t(c)) };
        const QString shown = visibleText(one);
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if (!control) {
            QCOMPARE(shown, one);
            continue;
        }
        QCOMPARE(shown.size(), 4);
        QVERIFY(shown.startsWith(QLatin1String("\\x")));
        bool ok = false;
        // Reads the digits back: U+001B is shown as \x1B, and 1B in base 16 is 27 again.
        QCOMPARE(shown.mid(2).toUInt(&ok, 16), c);
        QVERIFY(ok);
        // toUInt() takes either case, so upper-case digits need a check of their own.
        QCOMPARE(shown.mid(2), shown.mid(2).toUpper());
    }
}

void TestVisibleText::plainTextIsNotCopied()
{
    // Built at run time, so that it has data of its own to share.
    const QString name = QStringLiteral("week") + QString::number(1) + QStringLiteral(".csv");
    // Equal pointers mean that the result shares the argument's data; a copy with the same text
    // would fail here.
    QCOMPARE(visibleText(name).constData(), name.constData());
}

QTEST_MAIN(TestVisibleText)
#include "tst_visible_text.moc"
