/*
 * Checks TextLines by reading the same bytes through it and through QTextStream::readLineInto, and
 * requiring equal lists of lines. The stream's answer is the reference, so odd line ends and
 * malformed bytes need no hand-written expectations. Fixed rows and random input both run at
 * several piece sizes, since where a piece ends must not change the result. The remaining tests
 * cover appending to existing text, how often a ReadPoll is asked within one long line, and
 * stopping when it refuses.
 */
#include "frame/read_poll.h"
#include "frame/text_lines.h"
#include "support/reader_comparison.h"

#include <QBuffer>
#include <QtTest>

#include <random>

namespace {

// The lines QTextStream::readLineInto gives for `bytes`.
QStringList streamLines(const QByteArray &bytes)
{
    QBuffer buffer;
    // QBuffer ignores setData() while it is open, so the bytes have to be set before open().
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QTextStream stream(&buffer);
    QStringList lines;
    QString line;
    while (stream.readLineInto(&line))
        lines << line;
    return lines;
}

// Reads until readLine() returns false. No poll is passed, so nothing can cancel the read and
// false here means the end of the input.
QStringList pieceLines(const QByteArray &bytes, qsizetype pieceChars)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TextLines lines(buffer, nullptr, pieceChars);
    QStringList out;
    QString line;
    while (lines.readLine(line))
        out << line;
    return out;
}

// Piece sizes that cut lines, CR LF pairs and surrogate pairs everywhere.
const qsizetype pieceSizes[] = { 1, 2, 3, 5, 7, TextLines::defaultPieceChars };

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// its namesake, which then runs once per row.
class TestTextLines : public QObject
{
    Q_OBJECT

private slots:
    void linesMatchTheStream_data();
    void linesMatchTheStream();
    void fuzzedLinesMatchTheStream();
    void linesAppendToText();
    void pollIsAskedInsideOneLongLine_data();
    void pollIsAskedInsideOneLongLine();
    void cancelStopsInsideTheLine();
};

void TestTextLines::linesMatchTheStream_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one LF") << QByteArray("\n");
    QTest::newRow("blank lines") << QByteArray("\n\n \n\t\n");
    QTest::newRow("no final LF") << QByteArray("ab\ncd");
    QTest::newRow("CR LF") << QByteArray("ab\r\ncd\r\n");
    QTest::newRow("lone CRs") << QByteArray("a\rb\r\rc\n\r\n\r");
    QTest::newRow("two CRs before LF") << QByteArray("ab\r\r\ncd");
    QTest::newRow("CR at the end") << QByteArray("ab\ncd\r");
    QTest::newRow("CR alone") << QByteArray("\r");
    // The literal is split because a hex escape takes in every hex digit after it: unsplit, \xbf
    // and the letter a would be read as one escape. The second mark is not at the start of the
    // input.
    QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf"
                                                   "a\nb\xef\xbb\xbf\n");
    QTest::newRow("not UTF-8") << QByteArray("a\xff\nb\xc3\n\xe2\x82\r\n");
    QTest::newRow("sequence cut by the end") << QByteArray("ab\n\xe2\x82");
    QTest::newRow("CR then a cut sequence") << QByteArray("ab\r\xe2\x82");
    QTest::newRow("past U+FFFF") << QByteArray("\xf0\x9f\x98\x80\n\xf0\x9f\x98\x80\r\n");
    // The length is given because the zero bytes would otherwise end the string: 2 bytes of mark
    // and 4 units of 2 bytes make 10.
    QTest::newRow("UTF-16") << QByteArray("\xff\xfe"
                                          "a\0\r\0\n\0b\0",
                                          10);
    QTest::newRow("NUL") << QByteArray("a\0b\n\0", 5);
    // Longer than the stream's own buffer and than a piece.
    QTest::newRow("long lines") << QByteArray("0.25,").repeated(20000) + "\r\n"
                                       + QByteArray("\xc3\xa9").repeated(30000) + "\n\n";
}

void TestTextLines::linesMatchTheStream()
{
    QFETCH(QByteArray, bytes);
    const QStringList expected = streamLines(bytes);
    for (const qsizetype pieceChars : pieceSizes)
        QCOMPARE(pieceLines(bytes, pieceChars), expected);
}

void TestTextLines::fuzzedLinesMatchTheStream()
{
    const std::uint32_t seed = fuzzSeed();
    qInfo("seed %u (set CORVANE_FUZZ_SEED to replay)", seed);
    // The raw generator output is used with a remainder below, not a standard distribution, whose
    // results may differ between libraries. A seed thus replays the same cases.
    std::mt19937 random(seed);
    // Parts that make every kind of line end, and bytes the stream decodes
    // its own way.
    const QByteArray parts[] = { "a",
                                 "0,",
                                 "\n",
                                 "\r",
                                 "\r\n",
                                 " ",
                                 "\t",
                                 "\xff",
                                 "\xc3",
                                 "\xa9",
                                 "\xe2\x82",
                                 "\xef\xbb\xbf",
                                 "\xf0\x9f\x98\x80" };
    for (int i = 0; i < 5000; ++i) {
        QByteArray bytes;
        // Gives 0 to 39 parts, so empty input comes up too, and at most 39 * 4 = 156 bytes.
        const int length = int(random() % 40);
        for (int k = 0; k < length; ++k)
            bytes += parts[random() % std::size(parts)];
        const QStringList expected = streamLines(bytes);
        for (const qsizetype pieceChars : pieceSizes) {
            const QStringList got = pieceLines(bytes, pieceChars);
            // QFAIL leaves the test at the first mismatch. The two counts in its message can be
            // equal, when only the text of a line differs.
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("case %1 [%2], pieces of %3: %4 lines, not %5")
                                     .arg(i)
                                     .arg(QString::fromLatin1(printableBytes(bytes)))
                                     .arg(pieceChars)
                                     .arg(got.size())
                                     .arg(expected.size())));
        }
    }
}

void TestTextLines::linesAppendToText()
{
    // A record goes on over lines: each is appended to what it holds, and a
    // CR ending the line is dropped, not one ending the text before it.
    QBuffer buffer;
    buffer.setData("b\r\nc");
    buffer.open(QIODevice::ReadOnly);
    // With pieces of one character, the CR and LF after b fall into different pieces, so the CR
    // must be dropped across that boundary.
    TextLines lines(buffer, nullptr, 1);
    QString text = QStringLiteral("a\r");
    QVERIFY(lines.appendLine(text));
    QCOMPARE(text, QStringLiteral("a\rb"));
    text += QLatin1Char('\r');
    QVERIFY(lines.appendLine(text));
    QCOMPARE(text, QStringLiteral("a\rb\rc"));
    QVERIFY(!lines.appendLine(text));
    QCOMPARE(text, QStringLiteral("a\rb\rc"));
    // appendLine() returns false both at the end and on cancelling; cancelled() tells the two
    // apart.
    QVERIFY(!lines.cancelled());
}

void TestTextLines::pollIsAskedInsideOneLongLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // About 2 MB of one line, in characters of one to four bytes.
    QTest::newRow("ASCII") << QByteArray("0.25,").repeated(400000);
    QTest::newRow("two bytes") << QByteArray("\xc3\xa9").repeated(1000000);
    QTest::newRow("three bytes") << QByteArray("\xe2\x82\xac").repeated(700000);
    QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x98\x80").repeated(500000);
    // The explicit length 2 keeps the zero byte, the high half of each UTF-16 unit.
    QTest::newRow("UTF-16") << "\xff\xfe" + QByteArray("a\0", 2).repeated(1000000);
}

void TestTextLines::pollIsAskedInsideOneLongLine()
{
    // The poll hears of every byte the stream takes, and asks once per 64 KiB
    // of them, inside the line as well.
    QFETCH(QByteArray, bytes);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    int asked = 0;
    ReadPoll poll([&asked] {
        ++asked;
        return true;
    });
    TextLines lines(buffer, &poll);
    QString line;
    QVERIFY(lines.readLine(line));
    QCOMPARE(line, streamLines(bytes).value(0));
    // This read has to reach the end of the input before the count below is checked.
    QVERIFY(!lines.readLine(line));
    // Division rounds down, as a last partial step asks nothing: 2000000 bytes give 30 questions,
    // and the 2100000 of the three-byte row give 32.
    QCOMPARE(asked, int(bytes.size() / ReadPoll::defaultStep));
}

void TestTextLines::cancelStopsInsideTheLine()
{
    const QByteArray bytes = QByteArray("\xc3\xa9").repeated(1 << 20);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    int asked = 0;
    // Answers true, true, then false: the third question is the one that cancels.
    ReadPoll poll([&asked] { return ++asked < 3; });
    TextLines lines(buffer, &poll);
    QString line;
    QVERIFY(!lines.readLine(line));
    QVERIFY(lines.cancelled());
    QCOMPARE(asked, 3);
    // Stopped at the third 64 KiB of the line, give or take a piece.
    QVERIFY2(buffer.pos() < 4 * ReadPoll::defaultStep, qPrintable(QString::number(buffer.pos())));
    // Two bytes make one character, so three steps, 196608 bytes, hold 98304 characters, below the
    // limit of 131072.
    QVERIFY(line.size() < 2 * ReadPoll::defaultStep);
    // And stays stopped, without asking again.
    QVERIFY(!lines.readLine(line));
    QCOMPARE(asked, 3);
}

// No application object is created, and the tests run no event loop. The moc output is included
// below because the Q_OBJECT class is declared in a source file.
QTEST_APPLESS_MAIN(TestTextLines)
#include "tst_text_lines.moc"
