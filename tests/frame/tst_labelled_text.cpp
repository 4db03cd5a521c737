/*
 * Tests the reader and writer of labelled text on bytes in memory: the guess whether a file has a
 * header of names, the parse itself and the quoting of names. Most checks are differential:
 * compareReaders() gives the same bytes to the fast reader and to a reference reader and returns
 * the first difference, so its data rows carry no expected result. A random generator adds files
 * that are nearly valid. knownResults() and the fast-path tests fix concrete results, which
 * agreement alone couldn't show.
 */
#include "frame/labelled_text.h"
#include "support/reader_comparison.h"

#include <QBuffer>
#include <QtTest>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <random>

namespace {

// Empty when the fast reader agrees with the reference on everything, else
// what differs first.
QString compareReaders(const QByteArray &bytes, char separator = ',')
{
    const LabelledText expected = referenceLabelledText(bytes, separator);
    LabelledText actual;
    actual.cells.assign(3, 7.0f); // stale content must not survive
    actual.names.assign(2, QStringLiteral("stale"));
    actual.line = 99;
    readLabelledText(bytes, actual, nullptr, separator);
    return labelledTextDifference(actual, expected);
}

// Random labelled files built from names, numbers and their near misses.
class LabelledGenerator
{
public:
    // One engine feeds all the choices, so the seed decides the sequence of files. Adding or
    // moving a draw in a method changes the files that follow for a given seed.
    explicit LabelledGenerator(std::uint32_t seed)
        : random(seed)
    {
    }

    // Gives 0 to n - 1; n must be above zero, as zero would divide by zero. The slight bias of the
    // remainder doesn't matter for picking cases.
    int below(int n) { return int(random() % std::uint32_t(n)); }

    QByteArray blanks()
    {
        static const char *const set[] = { " ", "\t", "\r", "\xc2\xa0" };
        QByteArray text;
        // Four times in five the result is empty, otherwise it has one or two blanks. The no-break
        // space is two bytes in UTF-8, so it tests trimming beyond ASCII.
        for (int count = below(5) == 0 ? below(2) + 1 : 0; count > 0; --count)
            text += set[below(4)];
        return text;
    }

    // Builds a header or row name field as it would stand in a file. One in six comes from the odd
    // list, the others are n and the index; one field in four is quoted.
    QByteArray name(int index)
    {
        static const char *const odd[] = { "a,b",  "say \"hi\"", " padded ",      "1.5",
                                           "nan",  "",           "Z\xc3\xbcrich", "\xff\xfe",
                                           "x\"y", "\"",         "a\rb",          "a\nb",
                                           "\n",   "x\r\n\r\ny", "\"\n,\"" };
        // The bound 15 is the length of odd and has to grow with it, or added entries stay
        // undrawn.
        QByteArray text =
            below(6) == 0 ? QByteArray(odd[below(15)]) : "n" + QByteArray::number(index);
        switch (below(4)) {
        case 0: {
            QByteArray quoted = text;
            quoted.replace('"', "\"\"");
            if (below(15) == 0)
                return blanks() + "\"" + quoted; // left open
            if (below(15) == 0)
                return "\"" + quoted + "\"x";
            return blanks() + "\"" + quoted + "\"" + blanks();
        }
        default:
            // Without quotes these characters would split the field or the line, or look like a
            // quote, and change the file's shape by accident; such names fall back to the plain
            // form. Outer spaces, an empty name and 1.5 pass through as near misses.
            if (text.contains(',') || text.contains('"') || text.contains('\r')
                || text.contains('\n'))
                text = "n" + QByteArray::number(index);
            return blanks() + text + blanks();
        }
    }

    QByteArray number()
    {
        static const char *const words[] = {
            "0",    "1", "-0.25", "1e-45", "3.4028235e38", "1e39",      "nan",   "inf",
            "-nan", "x", "",      "\"1\"", " 2 ",          "0.1234567", "-7e-3", "1\xc2\xa0"
        };
        // A third of the numbers are words on the edge of what is accepted: values near the float
        // limits, 1e39 beyond them, quoted, empty or padded fields.
        if (below(3) == 0)
            return words[below(16)];
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.7g", (double(random()) - 2147483648.0) / 1e6);
        return buffer;
    }

    QByteArray lineEnd()
    {
        // Half the draws give a plain LF. The others give CR LF or add a line that is empty, has
        // blanks or holds nothing but Unicode spaces or a byte-order mark.
        switch (below(8)) {
        case 0:
            return "\r\n";
        case 1:
            return "\n\n";
        case 2:
            return "\n \t\n";
        case 3:
            return below(2) ? "\n\xe2\x80\x83\xc2\xa0\n" : "\n\xef\xbb\xbf\n";
        default:
            return "\n";
        }
    }

    // Puts together a header of n names, 0 to 5, and about n data lines, with faults dropped in at
    // low odds so that both success and refusals are reached. Corner and row names are drawn
    // apart, which gives all four layouts.
    QByteArray file()
    {
        const int n = below(6);
        const bool corner = below(3) != 0;
        const bool rowNames = below(2) == 0;
        std::vector<QByteArray> names;
        for (int i = 0; i < n; ++i)
            names.push_back(name(i));
        // The draw may pick index 0 and so change nothing. With fewer than two names there is
        // nothing to repeat.
        if (n > 1 && below(12) == 0)
            names[size_t(below(n))] = names[0]; // a repeat
        QByteArray text;
        if (below(8) == 0)
            text += below(2) ? "\xef\xbb\xbf" : "\n";
        text += corner ? (below(2) ? QByteArray("\"\"") : QByteArray()) : QByteArray();
        for (int i = 0; i < n; ++i) {
            if (i > 0 || corner)
                text += ',';
            text += names[size_t(i)];
        }
        // Without names or a corner the header would be an empty line and be skipped as blank; a
        // quoted empty field keeps it.
        if (n == 0 && !corner)
            text += "\"\"";
        text += lineEnd();
        int lines = n;
        // One file in 15 has a line too many or too few. For n = 0 this can give -1, and the loop
        // then adds no lines.
        if (below(15) == 0)
            lines += below(2) ? 1 : -1;
        for (int r = 0; r < lines; ++r) {
            QByteArray line;
            // The test for empty names also guards r % n against n = 0. With an extra line, r = n
            // wraps round to the first name. A fresh name(r + 1) usually mismatches, since row 0
            // then gets n1 where the column is n0.
            if (rowNames)
                line += below(15) == 0 || names.empty() ? name(r + 1) : names[size_t(r % n)];
            int fields = n;
            if (below(20) == 0)
                fields += below(2) ? 1 : -1;
            for (int c = 0; c < fields; ++c) {
                if (c > 0 || rowNames)
                    line += ',';
                // Nine in ten values are eighths such as 999 / 8 = 124.875, which the default six
                // digits of QByteArray::number() hold exactly.
                line += below(10) == 0 ? number() : QByteArray::number(double(below(1000)) / 8);
            }
            text += line;
            if (r + 1 < lines || below(2))
                text += lineEnd();
        }
        return text;
    }

private:
    std::mt19937 random;
};

} // namespace

class TestLabelledText : public QObject
{
    Q_OBJECT

private slots:
    void detection_data();
    void detection();
    void filesMatchReference_data();
    void filesMatchReference();
    void knownResults();
    void fuzzedFilesMatchReference();
    void writtenFieldsReadBack_data();
    void writtenFieldsReadBack();
    void accentedNamesStayOnTheFastPath_data();
    void accentedNamesStayOnTheFastPath();
    void decimalCommasStayOnTheFastPath_data();
    void decimalCommasStayOnTheFastPath();
    void repeatInLargeHeader_data();
    void repeatInLargeHeader();
};

void TestLabelledText::detection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("labelled");
    QTest::newRow("plain") << QByteArray("0,1\n1,0\n") << false;
    QTest::newRow("plain with a bad value") << QByteArray("0,x\n1,0\n") << false;
    QTest::newRow("one number among names") << QByteArray("a,1,b\n") << false;
    QTest::newRow("pandas with index") << QByteArray(",a,b\na,0,1\nb,1,0\n") << true;
    QTest::newRow("pandas without index") << QByteArray("a,b\n0,1\n1,0\n") << true;
    QTest::newRow("R write.csv") << QByteArray("\"\",\"a\",\"b\"\n") << true;
    // Quotes turn the number into a name, which is why the writer quotes names that read as
    // numbers.
    QTest::newRow("quoted number first") << QByteArray("\"1\",2\n") << true;
    // An empty first field marks a corner, so the file is labelled although the fields after it
    // are numbers.
    QTest::newRow("blank corner") << QByteArray("  ,1,2\n") << true;
    QTest::newRow("blank lines first") << QByteArray("\n \r\n,a\n") << true;
    QTest::newRow("numbers named like numbers") << QByteArray("0,1,2\n") << false;
    QTest::newRow("nan is a number") << QByteArray("nan,a\n") << false;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("blank file") << QByteArray(" \n\t\n") << false;
    // The length is passed because the text holds NUL bytes. The literal is cut after the mark,
    // since a hex escape would take the digit 0 as its own; \0001 is a NUL followed by 1, as octal
    // escapes end after three digits.
    QTest::newRow("UTF-16 plain file") << QByteArray("\xff\xfe"
                                                     "0\0,\0001\0\n\0",
                                                     10)
                                       << false;
    QTest::newRow("UTF-16 names") << QByteArray("\xff\xfe"
                                                "a\0,\0b\0\n\0",
                                                10)
                                  << true;
    QTest::newRow("unterminated quote after a name") << QByteArray("a,\"b\n") << true;
    // The open quote takes in the comma and the 1, so no number is left to make the line plain.
    QTest::newRow("number after an unterminated quote") << QByteArray("a,\"b,1\n") << true;
}

void TestLabelledText::detection()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, labelled);
    QCOMPARE(isLabelledText(bytes), labelled);
}

void TestLabelledText::filesMatchReference_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("pandas with index") << QByteArray(",a,b\na,0,1.5\nb,-2,0\n");
    QTest::newRow("pandas without index") << QByteArray("a,b\n0,1.5\n-2,0\n");
    QTest::newRow("R with row names") << QByteArray("\"\",\"a\",\"b\"\n\"a\",0,1.5\n\"b\",-2,0\n");
    QTest::newRow("R without row names") << QByteArray("\"a\",\"b\"\n0,1.5\n-2,0\n");
    // Three header fields over two data lines mean that x is a corner, not a name; the rows need
    // not be named for that.
    QTest::newRow("corner without row names") << QByteArray("x,a,b\n0,1\n1,0\n");
    QTest::newRow("names without corner, rows named") << QByteArray("a,b\na,0,1\nb,1,0\n");
    QTest::newRow("quoted comma and quote")
        << QByteArray(",\"a,b\",\"say \"\"hi\"\"\"\n\"a,b\",0,1\n\"say \"\"hi\"\"\",1,0\n");
    QTest::newRow("trimmed names") << QByteArray(" , a ,\t\"b\" \na , 0,1\n \"b\",1,0\n");
    QTest::newRow("spaces kept inside quotes") << QByteArray(",\" a \"\n\" a \",0\n");
    QTest::newRow("spaces inside quotes differ") << QByteArray(",\" a \"\na,0\n");
    QTest::newRow("CR LF") << QByteArray(",a,b\r\na,0,1\r\nb,1,0\r\n");
    QTest::newRow("blank lines") << QByteArray("\n\n,a,b\n\n \na,0,1\n\r\nb,1,0\n\n");
    QTest::newRow("UTF-8 BOM") << QByteArray("\xef\xbb\xbf,a,b\na,0,1\nb,1,0\n");
    QTest::newRow("UTF-8 names") << QByteArray(
        ",Z\xc3\xbcrich,\xe6\x97\xa5\nZ\xc3\xbcrich,0,1\n\xe6\x97\xa5,1,0\n");
    QTest::newRow("invalid UTF-8 names") << QByteArray(",\xff,\xc3\n\xff,0,1\n\xc3,1,0\n");
    QTest::newRow("no-break space around a name") << QByteArray(",\xc2\xa0"
                                                                "a\na\xc2\xa0,0\n");
    QTest::newRow("no-break space before a quote") << QByteArray(",a\n\xc2\xa0\"a\",0\n");
    QTest::newRow("no-break space line") << QByteArray(",a\n\xc2\xa0\na,0\n");
    QTest::newRow("UTF-16 with BOM") << QByteArray("\xff\xfe,\0a\0\n\0a\0,\0"
                                                   "0\0\n\0",
                                                   16);
    QTest::newRow("header only, one field") << QByteArray("\"\"\n");
    QTest::newRow("header only, two fields") << QByteArray(",a\n");
    QTest::newRow("nan, inf, subnormal, negative zero")
        << QByteArray(",a,b,c\na,nan,inf,-inf\nb,1e-45,-0,3.4028235e38\nc,-0.0,1e-38,0\n");
    QTest::newRow("1e39 refused") << QByteArray(",a,b\na,0,1e39\nb,1,0\n");
    QTest::newRow("-nan refused") << QByteArray(",a,b\na,0,-nan\nb,1,0\n");
    QTest::newRow("empty number") << QByteArray(",a,b\na,0,\nb,1,0\n");
    QTest::newRow("quoted number") << QByteArray(",a,b\na,0,\"1\"\nb,1,0\n");
    QTest::newRow("quoted number with comma") << QByteArray(",a,b\na,0,\"1,5\"\nb,1,0\n");
    QTest::newRow("quoted first number") << QByteArray("a,b\n\"0\",1\n1,0\n");
    QTest::newRow("quoted first number with comma") << QByteArray("a,b\n\"0,1\",1\n1,0\n");
    QTest::newRow("row name missing its numbers") << QByteArray(",a\na\n");
    QTest::newRow("row name then blanks") << QByteArray(",a\na,  \n");
    QTest::newRow("row name then no-break space") << QByteArray(",a\na,\xc2\xa0\n");
    QTest::newRow("row names differ") << QByteArray(",a,b\nb,0,1\na,1,0\n");
    QTest::newRow("row names differ by case") << QByteArray(",a,b\na,0,1\nB,1,0\n");
    QTest::newRow("row name only on the first line") << QByteArray(",a,b\na,0,1\n1,0\n");
    QTest::newRow("row name only on the second line") << QByteArray("a,b\n0,1\nb,1,0\n");
    QTest::newRow("first line neither count") << QByteArray(",a,b\na,0,1,2,3\nb,1,0\n");
    QTest::newRow("second line too long") << QByteArray(",a,b\na,0,1\nb,1,0,5\n");
    QTest::newRow("too many data lines") << QByteArray(",a,b\na,0,1\nb,1,0\nc,1,1\n");
    QTest::newRow("too few data lines") << QByteArray(",a,b,c\na,0,1,1\nb,1,0,1\n");
    QTest::newRow("empty name") << QByteArray(",a,,c\na,0,1,1\nb,1,0,1\nc,1,1,0\n");
    QTest::newRow("empty quoted name") << QByteArray("a,\"\"\n0,1\n1,0\n");
    QTest::newRow("duplicate name") << QByteArray(",a,b,a\na,0,1,1\nb,1,0,1\na,1,1,0\n");
    QTest::newRow("duplicate after trimming") << QByteArray(",a, a\na,0,1\na,1,0\n");
    // Field 4 is empty and field 3 repeats field 2. With two faults in a file the readers must
    // also agree on which one is reported.
    QTest::newRow("empty before duplicate") << QByteArray(",a,a,\n1,2,3\n1,2,3\n1,2,3\n");
    QTest::newRow("header quote left open") << QByteArray(",\"a,b\na,0\n");
    QTest::newRow("header text after quote") << QByteArray(",\"a\"b,c\na,0,1\nc,1,0\n");
    QTest::newRow("row name quote left open") << QByteArray(",a\n\"a,0\n");
    QTest::newRow("row name text after quote") << QByteArray(",a\n\"a\"x,0\n");
    QTest::newRow("quote inside an unquoted name") << QByteArray(",a\"b\na\"b,0\n");
    QTest::newRow("bad value before a later bad count") << QByteArray(",a,b\na,0,x\nb,1\n");
    QTest::newRow("name mismatch before bad value") << QByteArray(",a,b\nc,0,x\nb,1,0\n");
    QTest::newRow("lone CR joins lines") << QByteArray(",a,b\ra,0,1\nb,1,0\n");
    QTest::newRow("NUL in a name") << QByteArray(",a\0,b\na\0,0,1\nb,1,0\n", 19);
    QTest::newRow("non-ASCII in numbers") << QByteArray(",a,b\na,0,\xc2\xa0"
                                                        "1\nb,1,0\n");
    QTest::newRow("names after a CR") << QByteArray(",a,b\r\na\r,0,1\nb,1,0\n");
    QTest::newRow("BOM line after a blank line") << QByteArray("\n\xef\xbb\xbf\n,a\na,0\n");
    QTest::newRow("BOM twice at the start") << QByteArray("\xef\xbb\xbf\xef\xbb\xbf,a\na,0\n");
    QTest::newRow("BOM before a row name") << QByteArray(",a\n\xef\xbb\xbf"
                                                         "a,0\n");
    QTest::newRow("three BOMs before the first name")
        << QByteArray("\xef\xbb\xbf\xef\xbb\xbf\xef\xbb\xbf"
                      "b,a\n0,1\n1,0\n");
    QTest::newRow("three BOMs before a name that is not UTF-8")
        << QByteArray("\xef\xbb\xbf\xef\xbb\xbf\xef\xbb\xbf"
                      "b\xff,a\n0,1\n1,0\n");
    QTest::newRow("two BOMs before a later line's first name")
        << QByteArray("\n\xef\xbb\xbf\xef\xbb\xbf"
                      "b,a\n0,1\n1,0\n");

    // Large enough for the numbers to be read in pieces on two threads.
    for (const bool rowNames : { true, false }) {
        QByteArray big = rowNames ? "\"\"" : "";
        const int n = 150;
        for (int c = 0; c < n; ++c)
            big +=
                (c > 0 || rowNames ? "," : "") + QByteArray("\"c ") + QByteArray::number(c) + "\"";
        big += '\n';
        std::mt19937 random(11);
        for (int r = 0; r < n; ++r) {
            if (rowNames)
                big += "\"c " + QByteArray::number(r) + "\",";
            for (int c = 0; c < n; ++c) {
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, "%.8g", (double(random()) - 2e9) / 3e7);
                big += (c > 0 ? "," : "") + QByteArray(buffer);
            }
            big += '\n';
        }
        // Guards the purpose of these rows: if the numbers got shorter, the file could fall below
        // the size meant for two threads.
        QVERIFY(big.size() > 128 * 1024);
        const QByteArray tag = rowNames ? "large, row names" : "large, no row names";
        QTest::newRow(tag.constData()) << big;
        // Start of the first field that begins past three quarters of the file, so the fault lies
        // deep in the numbers and not near the header.
        const qsizetype late = big.indexOf(',', big.size() * 3 / 4) + 1;
        QTest::newRow((tag + ", bad value late").constData())
            << QByteArray(big).replace(late, 1, "x");
        QTest::newRow((tag + ", extra field late").constData())
            << QByteArray(big).insert(late, "1,");
        // Goes back to the start of the line that holds late. The x goes in after the first
        // character: "c 112" becomes "xc 112" when rows are named, while without row names it
        // lands in a number and makes a bad value.
        const qsizetype lineStart = big.lastIndexOf('\n', late) + 1;
        QTest::newRow((tag + ", renamed row late").constData())
            << QByteArray(big).insert(lineStart + 1, "x");
    }
}

void TestLabelledText::filesMatchReference()
{
    QFETCH(QByteArray, bytes);
    const QString difference = compareReaders(bytes);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestLabelledText::knownResults()
{
    // The differential tests show agreement; these anchor what is agreed on.
    LabelledText text;
    // The same object serves the whole test, so each call must clear what the last one left, such
    // as names or an error position. This text also has a blank first line, blanks round a number
    // and no final line end.
    readLabelledText("\n\"\",\"a,b\",\"c\"\r\n\"a,b\", 0 ,1.5\r\n\"c\",-2e3,0", text);
    QCOMPARE(text.status, LabelledText::Ok);
    QCOMPARE(text.count, 2);
    QVERIFY(text.rowNames);
    QCOMPARE(text.names, (std::vector<QString> { QStringLiteral("a,b"), QStringLiteral("c") }));
    QCOMPARE(text.cells, (std::vector<float> { 0.0f, 1.5f, -2000.0f, 0.0f }));

    readLabelledText("a,b\n\n0,1\n1,0\n", text);
    QCOMPARE(text.status, LabelledText::Ok);
    QVERIFY(!text.rowNames);
    QCOMPARE(text.names, (std::vector<QString> { QStringLiteral("a"), QStringLiteral("b") }));

    // Lines count every line of the file, blank ones too.
    readLabelledText("\n,a,b\n\na,0,1\nb,1,x\n", text);
    QCOMPARE(text.status, LabelledText::BadValue);
    QCOMPARE(text.line, 5);
    // For a bad value the field counts numbers, not fields of the line: x is the third field but
    // the second number. The expected text is then the column's name.
    QCOMPARE(text.field, 2);
    QCOMPARE(text.expected, QStringLiteral("b"));
    QVERIFY(text.cells.empty());

    readLabelledText(",a,b\na,0,1\nc,1,0\n", text);
    QCOMPARE(text.status, LabelledText::RowNameMismatch);
    QCOMPARE(text.line, 3);
    QCOMPARE(text.name, QStringLiteral("c"));
    QCOMPARE(text.expected, QStringLiteral("b"));

    readLabelledText(",a,b,a\n1,2,3\n1,2,3\n1,2,3\n", text);
    QCOMPARE(text.status, LabelledText::DuplicateName);
    // Here the fields are those of the header, from 1 and with the corner counted: a stands in 2
    // and 4.
    QCOMPARE(text.field, 4);
    QCOMPARE(text.otherField, 2);

    readLabelledText(",a,b\na,0,1\nb,1\n", text);
    QCOMPARE(text.status, LabelledText::BadLineCount);
    QCOMPARE(text.line, 3);
    QCOMPARE(text.fields, 2);
}

void TestLabelledText::fuzzedFilesMatchReference()
{
    // The offset gives this test a sequence of its own apart from the plain seed. The message
    // takes it off again, so the number printed is the one to set for a replay.
    const std::uint32_t seed = fuzzSeed() + 2;
    qInfo("labelled file fuzz seed %u (set CORVANE_FUZZ_SEED to replay)", seed - 2);
    LabelledGenerator generator(seed);
    int read = 0;
    for (int i = 0; i < 20000; ++i) {
        const QByteArray bytes = generator.file();
        const QString difference = compareReaders(bytes);
        if (!difference.isEmpty())
            QFAIL(qPrintable(QStringLiteral("case %1 [%2]: %3")
                                 .arg(i)
                                 .arg(QString::fromLatin1(printableBytes(bytes)))
                                 .arg(difference)));
        LabelledText text;
        readLabelledText(bytes, text);
        // The comparison passes for refused files too, so successes are counted apart; the bool
        // adds 0 or 1.
        read += text.status == LabelledText::Ok;
        // Every other file again with tabs, or semicolons and decimal commas.
        if (i % 2 == 0) {
            // Cases 0, 4, 8 use tabs and cases 2, 6, 10 semicolons; odd cases run with commas
            // alone.
            const char separator = i % 4 == 0 ? '\t' : ';';
            const QByteArray written = withSeparator(bytes, separator);
            const QString otherDifference = compareReaders(written, separator);
            if (!otherDifference.isEmpty())
                QFAIL(qPrintable(QStringLiteral("case %1 separator %2 [%3]: %4")
                                     .arg(i)
                                     .arg(int(separator))
                                     .arg(QString::fromLatin1(printableBytes(written)))
                                     .arg(otherDifference)));
        }
    }
    // The generator must reach the success path often, not only the refusals.
    QVERIFY2(read > 2000, qPrintable(QString::number(read)));
}

void TestLabelledText::writtenFieldsReadBack_data()
{
    QTest::addColumn<QString>("name");
    // Says whether the name needs quotes: it does when it would otherwise be trimmed, split or
    // taken for a number.
    QTest::addColumn<bool>("quoted");
    QTest::newRow("plain") << QStringLiteral("realgdp") << false;
    QTest::newRow("inner space") << QStringLiteral("real gdp") << false;
    QTest::newRow("comma") << QStringLiteral("a,b") << true;
    QTest::newRow("quote") << QStringLiteral("say \"hi\"") << true;
    QTest::newRow("leading space") << QStringLiteral(" a") << true;
    QTest::newRow("trailing tab") << QStringLiteral("a\t") << true;
    QTest::newRow("no-break space") << QStringLiteral("a\u00a0") << true;
    QTest::newRow("number") << QStringLiteral("1.5") << true;
    QTest::newRow("nan") << QStringLiteral("nan") << true;
    QTest::newRow("number with blanks") << QStringLiteral("1 ") << true;
    QTest::newRow("CR") << QStringLiteral("a\rb") << true;
    QTest::newRow("non-ASCII") << QStringLiteral("Z\u00fcrich") << false;
}

void TestLabelledText::writtenFieldsReadBack()
{
    QFETCH(QString, name);
    QFETCH(bool, quoted);
    const QString field = labelledField(name);
    QCOMPARE(field.startsWith(QLatin1Char('"')), quoted);
    // As a header name, a row name and a name a number would otherwise be.
    const QByteArray bytes = "," + field.toUtf8() + "\n" + field.toUtf8() + ",0\n";
    LabelledText text;
    readLabelledText(bytes, text);
    QCOMPARE(text.status, LabelledText::Ok);
    QCOMPARE(text.names, std::vector<QString> { name });
    // As the only header field over one data line: left bare, 1.5 would make the file look plain.
    QVERIFY(isLabelledText(field.toUtf8() + "\n0\n"));
}

void TestLabelledText::accentedNamesStayOnTheFastPath_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::newRow("row names") << QByteArray(",K\xc3\xb6ln,PIB r\xc3\xa9"
                                             "el\nK\xc3\xb6ln,0,1.5\nPIB r\xc3\xa9"
                                             "el,2,0\n")
                               << 2;
    QTest::newRow("no row names, byte-order mark")
        << QByteArray("\xef\xbb\xbf\"K\xc3\xb6ln\",\"\xe6\x97\xa5\"\n0,1\n2,0\n") << 2;
    QTest::newRow("no-break spaces around numbers")
        << QByteArray(",\xc3\xa9t\xc3\xa9,hiver\n\xc3\xa9t\xc3\xa9,0,\xc2\xa0"
                      "1\nhiver,2\xe2\x80\x83,0\n")
        << 2;
    // The middle line holds just a Unicode space and counts as blank, so one name and one data
    // line remain.
    QTest::newRow("line of Unicode spaces")
        << QByteArray(",\xc3\xa9\n\xe3\x80\x80\n\xc3\xa9,0\n") << 1;
    // Large enough for the numbers to be shared between two threads.
    QByteArray large;
    const int n = 160;
    for (int c = 0; c < n; ++c)
        large += ",r\xc3\xa9gion " + QByteArray::number(c);
    large += '\n';
    for (int r = 0; r < n; ++r) {
        large += "r\xc3\xa9gion " + QByteArray::number(r);
        // Values such as 7.125 are exact in float, so they test the splitting of work and not the
        // rounding.
        for (int c = 0; c < n; ++c)
            large += "," + QByteArray::number((r * 13 + c * 7) % 1000) + ".125";
        large += '\n';
    }
    QVERIFY(large.size() > 128 * 1024);
    QTest::newRow("large") << large << n;
}

void TestLabelledText::accentedNamesStayOnTheFastPath()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    LabelledText text;
    readLabelledText(bytes, text);
    QCOMPARE(text.status, LabelledText::Ok);
    QCOMPARE(text.count, count);
    // byStream tells which route was taken. It has to be false here and true for the reference,
    // otherwise the comparison would set a route against itself. The two results differ in
    // byStream, so the comparison can't include it.
    QVERIFY(!text.byStream);
    const LabelledText reference = referenceLabelledText(bytes);
    QVERIFY(reference.byStream);
    const QString difference = labelledTextDifference(text, reference);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestLabelledText::decimalCommasStayOnTheFastPath_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::addColumn<float>("firstOffDiagonal"); // cell (0, 1), written with a decimal comma
    QTest::newRow("row names") << QByteArray(";a;b\na;1;-0,25\nb;-0,25;1\n") << 2 << -0.25f;
    QTest::newRow("no row names") << QByteArray("a;b\n1;1,5e-3\n1,5e-3;1\n") << 2 << 1.5e-3f;
    // Quoted names holding commas and semicolons stay names.
    QTest::newRow("quoted names with commas")
        << QByteArray(";\"x,1\";\"y;2\"\n\"x,1\";0;0,5\n\"y;2\";0,5;0\n") << 2 << 0.5f;
    // Large enough for the numbers to be shared between two threads.
    QByteArray large;
    const int n = 160;
    for (int c = 0; c < n; ++c)
        large += ";r " + QByteArray::number(c);
    large += '\n';
    for (int r = 0; r < n; ++r) {
        large += "r " + QByteArray::number(r);
        for (int c = 0; c < n; ++c)
            large += ";" + QByteArray::number((r * 13 + c * 7) % 1000) + ",125";
        large += '\n';
    }
    QVERIFY(large.size() > 128 * 1024);
    // Cell (0, 1) is (0 * 13 + 1 * 7) % 1000 = 7, written as 7,125.
    QTest::newRow("large") << large << n << 7.125f;
}

void TestLabelledText::decimalCommasStayOnTheFastPath()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QFETCH(float, firstOffDiagonal);
    LabelledText text;
    readLabelledText(bytes, text, nullptr, ';');
    QCOMPARE(text.status, LabelledText::Ok);
    QCOMPARE(text.count, count);
    QVERIFY(!text.byStream);
    // Index 1 is row 0, column 1. The fixed value is checked besides the comparison, since both
    // readers could go wrong alike on decimal commas.
    QCOMPARE(text.cells[1], firstOffDiagonal);
    const LabelledText reference = referenceLabelledText(bytes, ';');
    const QString difference = labelledTextDifference(text, reference);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestLabelledText::repeatInLargeHeader_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("repeatAt"); // the name index that repeats an earlier name
    QTest::addColumn<int>("repeated"); // the index of the earlier name it repeats
    QTest::addColumn<int>("secondAt"); // a later repeat, never reported (-1: none)
    QTest::addColumn<bool>("corner");
    // Large enough that comparing the names pairwise would take minutes.
    const int large = 300000;
    QTest::newRow("last repeats the first") << large << large - 1 << 0 << -1 << true;
    QTest::newRow("last repeats the middle, no corner")
        << large << large - 1 << large / 2 << -1 << false;
    // Name 299997 repeats name 17 and name 299998 repeats name 299996. Only the first of the two
    // may be reported.
    QTest::newRow("first repeat wins over a later one")
        << large << large - 3 << 17 << large - 2 << true;
    QTest::newRow("second name repeats the first") << 3 << 1 << 0 << 2 << true;
}

void TestLabelledText::repeatInLargeHeader()
{
    QFETCH(int, count);
    QFETCH(int, repeatAt);
    QFETCH(int, repeated);
    QFETCH(int, secondAt);
    QFETCH(bool, corner);
    // Gives name i, with the two repeats put in. The later one copies the name just before
    // repeatAt, so it is a true repeat in its own right.
    const auto nameOf = [&](int i) {
        if (i == repeatAt)
            return "n" + QByteArray::number(repeated);
        if (i == secondAt)
            return "n" + QByteArray::number(repeatAt - 1);
        return "n" + QByteArray::number(i);
    };
    QByteArray bytes = corner ? "," : "";
    for (int i = 0; i < count; ++i)
        bytes += nameOf(i) + (i + 1 < count ? "," : "\n");
    // Bad lines, so that only the header can stop the reading.
    for (int i = 0; i < count; ++i)
        bytes += "x\n";
    const int offset = corner ? 2 : 1; // field number of name 0

    LabelledText text;
    // There are as many data lines as names, so the header's count fits and the check for repeats
    // is reached. Each line is a single x, which would be refused if the reader got that far.
    readLabelledText(bytes, text);
    QCOMPARE(text.status, LabelledText::DuplicateName);
    QCOMPARE(text.line, 1);
    // With a corner, name 0 is field 2: for repeatAt 299999 the field is 300001 and for repeated 0
    // it is 2.
    QCOMPARE(text.field, repeatAt + offset);
    QCOMPARE(text.otherField, repeated + offset);
    QCOMPARE(text.name, QString::fromLatin1(nameOf(repeatAt)));
    QVERIFY(text.names.empty());
    const QString difference = labelledTextDifference(text, referenceLabelledText(bytes));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Nothing here needs an application object or files, so the main() without one is enough. The
// include below brings in the moc output for the class above.
QTEST_APPLESS_MAIN(TestLabelledText)
#include "tst_labelled_text.moc"
