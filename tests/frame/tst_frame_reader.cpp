/*
 * Checks a frame reader and its float field converter by differential testing: the same bytes go
 * to the code under test and to a reference, QString::toFloat for single fields and
 * referenceFrameText for whole files. Both helpers return an empty string on agreement, so a test
 * only has to verify that its difference is empty, and can print it otherwise. Fixed tables cover
 * chosen edge cases, and a seeded generator then supplies random fields and files to the same two
 * helpers. A few tests state literal results instead, because agreement alone would not show that
 * the agreed answer is the wanted one.
 */
#include "frame/float_field.h"
#include "frame/frame_reader.h"
#include "support/reader_comparison.h"

#include <QBuffer>
#include <QtTest>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <random>

namespace {

// Empty when both readers agree on everything, else what differs first. A
// positive `pieceBytes` reads the file in pieces of about that size, shared
// between two threads.
QString compareReaders(const QByteArray &bytes, qsizetype pieceBytes = 0, char separator = ',')
{
    const FrameText expected = referenceFrameText(bytes, separator);
    FrameText actual;
    actual.cells.assign(3, 7.0f); // stale content must not survive
    actual.line = 99;
    readFrameText(bytes, actual, pieceBytes, nullptr, separator);
    return frameTextDifference(actual, expected);
}

// Empty when the field converter agrees with QString::toFloat, else the difference.
QString compareField(const QByteArray &field)
{
    bool expectedOk = false;
    // fromLatin1 turns each byte into one character, so a byte such as 0xa0 reaches toFloat as
    // U+00A0 instead of failing to decode. The field can then be judged on its number grammar
    // alone.
    const float expected = QString::fromLatin1(field).toFloat(&expectedOk);
    // Starts as the opposite of the expected answer, so a converter that returns without setting
    // the flag shows up as a difference.
    bool ok = !expectedOk;
    // The field is passed as a begin and end pointer, so its length does not depend on a
    // terminating NUL and a NUL inside it is part of the input.
    const float actual =
        convertFloatField(field.constData(), field.constData() + field.size(), &ok);
    // Acceptance is compared before the value. When both sides refuse the field, the returned
    // floats are not compared at all.
    if (ok != expectedOk)
        return QStringLiteral("accepted %1, expected %2").arg(ok).arg(expectedOk);
    // Comparing bit patterns is stricter than ==, which would let -0 pass for 0, and it lets a NaN
    // match an identical NaN, which == would refuse.
    if (ok && floatBits(actual) != floatBits(expected))
        return QStringLiteral("bits %1, expected %2")
            .arg(floatBits(actual), 8, 16, QLatin1Char('0'))
            .arg(floatBits(expected), 8, 16, QLatin1Char('0'));
    return QString();
}

// Random fields built from the pieces of the decimal grammar and its near misses.
class FieldGenerator
{
public:
    // The seed fixes the whole sequence of draws. Adding, removing or reordering a draw in a
    // method below changes what a noted seed produces from that point on.
    explicit FieldGenerator(std::uint32_t seed)
        : random(seed)
    {
    }

    // Gives 0 to n - 1. n must be positive: zero would divide by zero. Lists indexed through this
    // need their literal count kept in step with their length, as with the 8 edges, 7 formats and
    // 11 words below.
    int below(int n) { return int(random() % std::uint32_t(n)); }

    // Empty three times out of four, otherwise one to three characters. Line feed is left out of
    // the set, and neither it nor a comma comes from the other parts of a field, so file() alone
    // decides where those go.
    QByteArray blanks()
    {
        static const char set[] = { ' ', '\t', '\r', '\v', '\f' };
        QByteArray text;
        for (int count = below(4) == 0 ? below(3) + 1 : 0; count > 0; --count)
            text += set[below(5)];
        return text;
    }

    // Gives 0 to maxCount digits, so the result may be empty and callers get numbers with parts
    // absent. Zeros are favoured: one third of the draws force a zero and the rest still hit it
    // one time in ten, which makes 40 percent and gives frequent leading and trailing zeros.
    QByteArray digits(int maxCount)
    {
        QByteArray text;
        const int count = below(maxCount + 1);
        for (int i = 0; i < count; ++i)
            text += char('0' + (below(3) == 0 ? 0 : below(10)));
        return text;
    }

    // A number written by printf from a random float or double, often at the
    // edges of the float range.
    QByteArray printedNumber()
    {
        // Kept as doubles so that the second case below can move off an edge by far less than the
        // distance between neighbouring floats.
        static const double edges[] = { double(FLT_MAX),
                                        double(FLT_MIN),
                                        double(FLT_TRUE_MIN),
                                        3.4028235677973366e38,
                                        7.006492321624086e-46,
                                        16777216.0,
                                        1.0,
                                        0.1 };
        double value;
        switch (below(4)) {
        case 0: {
            // Any 32-bit pattern may come up, including subnormals, infinities and NaNs, which
            // snprintf writes as words instead of digits. memcpy moves the bits because reading an
            // integer through a float pointer would be undefined behaviour.
            std::uint32_t bits = std::uint32_t(random());
            float f;
            std::memcpy(&f, &bits, sizeof f);
            value = double(f);
            break;
        }
        case 1: {
            const double edge = edges[below(8)];
            // Moves the edge by a relative step of at most 1000 * 1e-9 = 1e-6, enough to pass over
            // several neighbouring floats. One time in three the step shrinks to at most 1e-12,
            // which stays close enough to test the side on which a value is rounded. A draw of
            // 1000 gives the edge itself.
            value = edge * (1.0 + (below(2001) - 1000) * 1e-9 * (below(3) == 0 ? 1e-6 : 1.0));
            break;
        }
        case 2:
            // A fraction from 0 up to but not including 1, scaled by a power of two from -160 to
            // 139. Floats run from about 2^-149 to just under 2^128, so both underflow and
            // overflow come up.
            value = std::ldexp(double(random()) / 4294967296.0, below(300) - 160);
            break;
        default:
            // Everyday sizes: a numerator between about -2.1e9 and 2.1e9 over a divisor from 1 to
            // 100000.
            value = (double(random()) - 2147483648.0) / double(1 + below(100000));
            break;
        }
        // Negating also turns a zero into -0, whose sign has to survive the conversion.
        if (below(2))
            value = -value;
        // Nine significant digits are enough to give a float back exactly and seventeen a double.
        // The shorter formats round the value, and the longer ones write more digits than either
        // type can hold.
        static const char *const formats[] = { "%.9g", "%.17g", "%.6g", "%.25e",
                                               "%.3e", "%f",    "%.40f" };
        // The largest magnitude is below 2^139, which has 42 digits before the point, so with a
        // sign, the point and the 40 decimals of the longest format a number takes at most 84
        // characters and is not cut off.
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, formats[below(7)], value);
        return QByteArray(buffer);
    }

    // Joins optional parts without checking that they make a number. With a minus sign, no digits,
    // a point and again no digits it yields "-.", and an exponent letter may stand without digits,
    // as in "1e+". Such near misses are wanted as much as valid numbers.
    QByteArray grammarNumber()
    {
        QByteArray text;
        if (below(3) == 0)
            text += "+-"[below(2)];
        // One time in six the limit rises to 40 digits, more than a 64-bit integer can hold, so a
        // converter cannot simply gather all digits in one.
        text += digits(below(6) == 0 ? 40 : 8);
        if (below(2)) {
            text += '.';
            text += digits(below(6) == 0 ? 40 : 8);
        }
        if (below(3) == 0) {
            text += "eE"[below(2)];
            if (below(2))
                text += "+-"[below(2)];
            // Up to 12 exponent digits, one time in five, go past the range of a 32-bit integer.
            text += digits(below(5) == 0 ? 12 : 3);
        }
        return text;
    }

    // Short noise over the characters that matter to the grammar.
    QByteArray noise()
    {
        static const char alphabet[] = "0123456789+-.eE \t\rnaifNIFx";
        QByteArray text;
        // One to six characters. sizeof counts the terminating NUL of the literal, so one is taken
        // off to keep that NUL from being drawn.
        for (int count = below(6) + 1; count > 0; --count)
            text += alphabet[below(int(sizeof alphabet) - 1)];
        return text;
    }

    // Out of ten fields about four are printed numbers, four come from the grammar, one is noise
    // and one is a fixed word or limit case. One in twenty then gets a single edit.
    QByteArray field()
    {
        QByteArray text = blanks();
        const int kind = below(10);
        if (kind < 4)
            text += printedNumber();
        else if (kind < 8)
            text += grammarNumber();
        else if (kind < 9)
            text += noise();
        else {
            static const char *const words[] = { "nan",   "NaN",   "-nan",     "inf",
                                                 "-inf",  "+inf",  "Infinity", "1e39",
                                                 "-1e39", "1e-46", "0e-999" };
            text += words[below(11)];
        }
        if (below(20) == 0) {
            // A single change anywhere: insert, drop or replace one character.
            const int at = below(int(text.size()) + 1);
            const char c = "0.e-+ x"[below(7)];
            switch (below(3)) {
            case 0:
                text.insert(at, c);
                break;
            case 1:
                // The position may equal the size. Insertion then appends, but there is no
                // character to drop or replace, so the text stays as it was. The same test covers
                // an empty text.
                if (at < text.size())
                    text.remove(at, 1);
                break;
            default:
                if (at < text.size())
                    text[at] = c;
                break;
            }
        }
        // Added after the edit, which can therefore hit the leading blanks but not these.
        text += blanks();
        return text;
    }

    // Half of the draws give a plain line feed, and the four unusual forms take one eighth each.
    // One of them carries a blank line of its own, so the number of physical lines in a file can
    // exceed its number of rows.
    QByteArray lineEnd()
    {
        switch (below(8)) {
        case 0:
            return "\r\n";
        case 1:
            return "\r";
        case 2:
            return "\n \t\n";
        case 3:
            return "\r\r\n";
        default:
            return "\n";
        }
    }

    // A file of n rows of mostly n fields, with blank lines and odd line ends;
    // often text beyond ASCII: valid UTF-8 (Unicode spaces, byte-order marks,
    // letters) and bytes that are not UTF-8 or need the stream reader.
    QByteArray file()
    {
        // Zero to five rows. With zero the loop adds nothing, and the file is empty or holds only
        // the leading line end.
        const int n = below(6);
        QByteArray text;
        if (below(10) == 0)
            text += lineEnd();
        for (int r = 0; r < n; ++r) {
            int fields = n;
            // About one row in fifteen is a field too long or too short. With n = 1 the shorter
            // row has no fields and becomes a blank line.
            if (below(15) == 0)
                fields += below(2) ? 1 : -1;
            for (int c = 0; c < fields; ++c) {
                if (c > 0)
                    text += ',';
                // Three fields in four are surely printed numbers. If all came from field(), a
                // file would more often be refused near its start and the rows behind that point
                // would be tested less.
                text += below(4) == 0 ? field() : printedNumber();
            }
            // The last row lacks its line end half of the time, so the end of the data also has to
            // close a row.
            if (r + 1 < n || below(2))
                text += lineEnd();
        }
        static const char *const oddBytes[] = { "\xef\xbb\xbf",
                                                "\0",
                                                "\x01",
                                                "\x7f",
                                                "\xa0",
                                                "\xc3\xa9",
                                                "\xff\xfe",
                                                "\xc2\xa0",
                                                "\xe2\x80\x83",
                                                "\xe3\x80\x80",
                                                "\xc2\x85",
                                                "\xe2\x80\xa8",
                                                "\xef\xbf\xbf",
                                                "\xf0\x9f\x98\x80",
                                                "\xed\xa0\x80",
                                                "\xc0\xaf",
                                                "\xf4\x90\x80\x80",
                                                "\xe2\x80",
                                                "\n\xe2\x80\x83\n",
                                                "\n\xc2\xa0\t\xe3\x80\x80\n",
                                                "\xfe\xff",
                                                "\x1f" };
        const int oddCount = int(sizeof oddBytes / sizeof oddBytes[0]);
        if (!text.isEmpty() && below(3) == 0) {
            for (int k = 1 + below(3); k > 0; --k) {
                const char *odd = oddBytes[below(oddCount)];
                // One time in five the bytes go to the very start, where a byte-order mark has its
                // special meaning. Elsewhere an insertion may land inside a sequence put in by an
                // earlier round and break it.
                const int at = below(5) == 0 ? 0 : below(int(text.size()) + 1);
                // strlen gives 0 for the entry that is a lone NUL, so its length is set to 1 here.
                // Otherwise nothing would be inserted and NUL bytes would go untested.
                text.insert(at, QByteArray(odd, odd[0] ? int(std::strlen(odd)) : 1));
            }
        }
        return text;
    }

private:
    // Shared by all the methods above, each of which moves it forward, so a field or file depends
    // on everything generated before it.
    std::mt19937 random;
};

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name, which then runs once per row and picks up the
// columns with QFETCH.
class TestFrameReader : public QObject
{
    Q_OBJECT

private slots:
    void fieldsMatchToFloat_data();
    void fieldsMatchToFloat();
    void filesMatchReference_data();
    void filesMatchReference();
    void knownFileResults();
    void readerChoice_data();
    void readerChoice();
    void fuzzedFieldsMatchToFloat();
    void fuzzedFilesMatchReference();
};

// The table holds only inputs. Whether a field is accepted and what it is worth comes from
// QString::toFloat at run time, so a new case needs no expected value.
void TestFrameReader::fieldsMatchToFloat_data()
{
    QTest::addColumn<QByteArray>("field");
    // A hex escape takes in all hex digits that follow it, so the byte 0xa0 before a 1 is written
    // as two adjacent literals. In one literal the digit would become part of the escape.
    const char *const fields[] = { "1",
                                   " 1 ",
                                   "\t1\v",
                                   "\f1\r",
                                   "+1",
                                   "-1",
                                   "+-1",
                                   "--1",
                                   "1.",
                                   ".5",
                                   ".",
                                   "-.",
                                   "1e",
                                   "1e+",
                                   "1e-",
                                   "e5",
                                   "1e5",
                                   "1E5",
                                   "1.e5",
                                   ".e5",
                                   "1.5E-3",
                                   "007",
                                   "-00.000",
                                   "0x10",
                                   "1e39",
                                   "-1e39",
                                   "1e38",
                                   "3.4028235e38",
                                   "3.40282346e38",
                                   "3.4028234663852886e38",
                                   "3.4028235677973366e38",
                                   "3.40282356779733661637e38",
                                   "-3.4028235677973362e38",
                                   "1e-45",
                                   "7e-46",
                                   "7.006492321624086e-46",
                                   "7.006492321624087e-46",
                                   "7.1e-46",
                                   "1e-46",
                                   "1e-310",
                                   "1e-400",
                                   "0e-400",
                                   "0e99999",
                                   "-0",
                                   "-0.0e5",
                                   "1.17549435e-38",
                                   "1.1754942e-38",
                                   "2.5e-45",
                                   "16777217",
                                   "16777216.5",
                                   "0.1",
                                   "0.30000000000000004",
                                   "9007199254740993",
                                   "9007199254740993e-10",
                                   "123456789012345678901234567890",
                                   "0.000000000000000000000000000000000000000000000000001e50",
                                   "00000000000000000000000000001.5",
                                   "1e0000000000000000000005",
                                   "1e-99999999999999",
                                   "1e+2147483648",
                                   "1e-2147483649",
                                   "4.9406564584124654e-324",
                                   "2.4703282292062328e-324",
                                   "1.00000005960464477539062500001",
                                   "1.000000059604644775390625",
                                   "1.0000000596046447753906249999",
                                   "nan",
                                   "NaN",
                                   "-nan",
                                   "+nan",
                                   "inf",
                                   "-inf",
                                   "+inf",
                                   "INF",
                                   "infinity",
                                   "1 2",
                                   "- 1",
                                   "1 .5",
                                   "",
                                   " ",
                                   "\r",
                                   "1,5",
                                   "1_0",
                                   "1d5",
                                   "1f",
                                   "1e5.5",
                                   "1..2",
                                   "++1",
                                   "\xa0"
                                   "1",
                                   "1\x85",
                                   "\x31\x00",
                                   "1\n",
                                   "\n1" };
    for (const char *field : fields) {
        const QByteArray bytes(field);
        QTest::newRow(printableBytes(bytes).constData()) << bytes;
    }
    // Built with an explicit length, because the entries above become byte arrays from C strings
    // and would end at a NUL.
    QTest::newRow("embedded NUL") << QByteArray("1\0", 2);
    // The 400 ones before the point stand for about 1.11e399, beyond even a double, but the
    // exponent of -399 brings the value back to about 1.11. A converter that worked out the digits
    // first and scaled afterwards would overflow.
    QTest::newRow("800 digits") << QByteArray(400, '1') + "." + QByteArray(400, '9') + "e-399";
}

void TestFrameReader::fieldsMatchToFloat()
{
    QFETCH(QByteArray, field);
    const QString difference = compareField(field);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Rows hold only the file bytes, written with commas and decimal points; the test derives the
// other separators from them. The expected outcome, including which problem is reported and where,
// comes from the reference reader.
void TestFrameReader::filesMatchReference_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain") << QByteArray("0,1,2\n1,0,3\n2,3,0\n");
    QTest::newRow("no final line end") << QByteArray("0,1,2\n1,0,3\n2,3,0");
    QTest::newRow("CR LF") << QByteArray("0,1\r\n1,0\r\n");
    QTest::newRow("lone CR joins lines") << QByteArray("0,1\r1,0\n");
    QTest::newRow("lone CR inside a field") << QByteArray("0,1\r5\n1,0\n");
    QTest::newRow("final CR") << QByteArray("0,1\n1,0\r");
    QTest::newRow("CR CR LF") << QByteArray("0,1\r\r\n1,0\r\r\n");
    QTest::newRow("blank lines everywhere") << QByteArray("\n \t\n0,1\n\r\n\v\f\n1,0\n\n  ");
    QTest::newRow("white space around numbers") << QByteArray("0 , 1.5\n-2e3 , 0\n");
    QTest::newRow("trailing comma") << QByteArray("1,2,3,\n1,2,3\n1,2,3\n");
    QTest::newRow("empty field") << QByteArray("1,2,3\n1,,3\n1,2,3\n");
    QTest::newRow("letter field") << QByteArray("1,2,3\n1,x,3\n1,2,3\n");
    // This row and the next hold both a bad value and a wrong field count, in different orders.
    // Which problem is reported first is part of what the readers must agree on.
    QTest::newRow("bad value before bad count") << QByteArray("1,x\n1,2,3\n");
    QTest::newRow("bad count before bad value") << QByteArray("1,2,3\n1,x\n");
    QTest::newRow("bad value after bad count line") << QByteArray("1,2\n1\n");
    QTest::newRow("too many lines") << QByteArray("1,2,3\n1,2,3\n");
    QTest::newRow("blank first line, bad value") << QByteArray("\n1,y\n1,2\n");
    QTest::newRow("1e39 refused") << QByteArray("0,1e39\n1,0\n");
    QTest::newRow("1e38 accepted") << QByteArray("0,1e38\n1,0\n");
    QTest::newRow("nan and inf") << QByteArray("nan,inf\n-inf,NaN\n");
    QTest::newRow("-nan refused") << QByteArray("0,-nan\n1,0\n");
    QTest::newRow("subnormals") << QByteArray("1e-45,7.1e-46\n1.1754942e-38,2.5e-45\n");
    QTest::newRow("underflow refused") << QByteArray("0,1e-46\n1,0\n");
    QTest::newRow("negative zero") << QByteArray("-0,-0.0\n-0e5,0\n");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("blank file") << QByteArray(" \n\r\n\t");
    QTest::newRow("single comma") << QByteArray(",");
    QTest::newRow("single number") << QByteArray("42");
    // The literal is split after the mark because the 0 that follows is a hex digit and would
    // otherwise be read as part of the \xbf escape.
    QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xef\xbb\xbf"
                                                         "0,1\n1,0\n");
    // Little-endian text with a NUL after each ASCII character, so the length of 16 is given by
    // hand: 2 bytes of mark and 7 characters of 2 bytes. In \0001 the octal escape stops after
    // three digits, which leaves the 1 as a character.
    QTest::newRow("UTF-16 byte-order mark") << QByteArray("\xff\xfe"
                                                          "0\0,\0001\0\n\0"
                                                          "1\0,\0"
                                                          "0\0",
                                                          16);
    QTest::newRow("no-break space") << QByteArray("0,\xc2\xa0"
                                                  "1\n1,0\n");
    QTest::newRow("Latin-1 byte") << QByteArray("0,\xa0"
                                                "1\n1,0\n");
    // The count of 9 includes the NUL, which would end the array after "0,1" if the length were
    // left out.
    QTest::newRow("NUL byte") << QByteArray("0,1\0\n1,0\n", 9);
    QTest::newRow("control byte") << QByteArray("0,\x01"
                                                "1\n1,0\n");
    QTest::newRow("DEL byte") << QByteArray("0,1\x7f\n1,0\n");
    QTest::newRow("next line character") << QByteArray("0,1\xc2\x85\n1,0\n");
    QTest::newRow("accented letter") << QByteArray("0,1\xc3\xa9\n1,0\n");
    QTest::newRow("em space and ideographic space") << QByteArray("0,\xe2\x80\x83"
                                                                  "1\xe3\x80\x80\n1,0\n");
    QTest::newRow("line separator") << QByteArray("0,1\xe2\x80\xa8\n1,0\n");
    QTest::newRow("line of Unicode spaces") << QByteArray("0,1\n\xe2\x80\x83\xc2\xa0 \n1,0\n");
    QTest::newRow("line of Unicode spaces and a comma")
        << QByteArray("0,1\n\xe2\x80\x83,\xc2\xa0\n1,0\n");
    QTest::newRow("byte-order mark line") << QByteArray("0,1\n\xef\xbb\xbf\n1,0\n");
    QTest::newRow("byte-order mark before a later number") << QByteArray("0,1\n\xef\xbb\xbf"
                                                                         "1,0\n");
    QTest::newRow("two byte-order marks at the start") << QByteArray("\xef\xbb\xbf\xef\xbb\xbf"
                                                                     "0,1\n1,0\n");
    QTest::newRow("byte-order mark alone") << QByteArray("\xef\xbb\xbf");
    QTest::newRow("byte-order mark then blank") << QByteArray("\xef\xbb\xbf \n");
    QTest::newRow("noncharacter") << QByteArray("0,1\xef\xbf\xbf\n1,0\n");
    QTest::newRow("four-byte character") << QByteArray("0,\xf0\x9f\x98\x80\n1,0\n");
    // A reader that gave up at the x would not yet have met the byte that is not UTF-8, although
    // that byte may change how the file has to be read.
    QTest::newRow("not UTF-8 after a bad value") << QByteArray("0,x,\xff\n1,0\n");
    QTest::newRow("encoded surrogate") << QByteArray("0,1\xed\xa0\x80\n1,0\n");
    QTest::newRow("overlong slash") << QByteArray("0,\xc0\xaf\n1,0\n");
    // Here a line feed follows the unfinished sequence, while in the next row the data ends inside
    // it and there is no further byte to look at.
    QTest::newRow("truncated character") << QByteArray("0,1\xe2\x80\n1,0\n");
    QTest::newRow("truncated character at the end") << QByteArray("0,1\n1,0\xe2\x80");
    QTest::newRow("UTF-16 big-endian byte-order mark") << QByteArray("\xfe\xff\0"
                                                                     "0\0,\0"
                                                                     "1",
                                                                     7);
    QTest::newRow("UTF-32 big-endian byte-order mark") << QByteArray("\0\0\xfe\xff\0\0\0"
                                                                     "1",
                                                                     8);
    QTest::newRow("unit separator") << QByteArray("0,1\x1f\n1,0\n");
    // More lines than the first line has fields: the rest is only counted.
    QTest::newRow("short first line, odd lines after")
        << QByteArray("1\n2\n \n3,x\n\xe2\x80\x83\n\xff\n\0\n\xef\xbb\xbf\n\r\n\xc2\xa0y\n4", 30);

    // A CR LF pair straddling QTextStream's 16 KiB read blocks.
    QByteArray straddle;
    const int n = 3;
    QByteArray row = "1,2,3";
    straddle += QByteArray(16383 - row.size() - 1, ' ') + row + "\r\n";
    straddle += row + "\r\n" + row;
    QTest::newRow("CR LF across read blocks") << straddle;

    // A large file in the program's own output format.
    QByteArray big;
    // A fixed seed, so the generated files are the same on each run and a failing row can be
    // repeated without noting anything.
    std::mt19937 random(7);
    const int size = 120;
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c) {
            char buffer[32];
            // Values run from -20000 to about 22950, written with at most six significant digits.
            std::snprintf(buffer, sizeof buffer, "%g", (double(random()) - 2e9) / 1e5);
            big += buffer;
            if (c + 1 < size)
                big += ',';
        }
        big += '\n';
    }
    QTest::newRow("120 x 120") << big;
    Q_UNUSED(n);

    // Files large enough to be read in two halves, with the trouble in the
    // second half.
    QByteArray large;
    const int largeSize = 200;
    for (int r = 0; r < largeSize; ++r) {
        for (int c = 0; c < largeSize; ++c) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.7g", (double(random()) - 2e9) / 3e5);
            large += buffer;
            if (c + 1 < largeSize)
                large += ',';
        }
        // Both kinds of line end are mixed through the file, so each half meets both.
        large += r % 3 == 0 ? "\r\n" : "\n";
        // Rows 7, 57, 107 and 157 are followed by a line holding one space. Line numbers and row
        // numbers therefore drift apart before the late changes made below.
        if (r % 50 == 7)
            large += " \n";
    }
    // Guards the rows that follow: with a smaller file they could still pass without testing the
    // divided reading. A failure here leaves the function before those rows are added.
    QVERIFY(large.size() > 256 * 1024); // above the size read in two halves
    const qsizetype late = large.size() * 3 / 4;
    // Steps from three quarters of the file to just after the next comma, so the changes below
    // land exactly at the start of a field. Replacing one byte there with x spoils the first
    // character of that field.
    const qsizetype lateField = large.indexOf(',', late) + 1;
    QTest::newRow("large") << large;
    QTest::newRow("large, bad value late") << QByteArray(large).replace(lateField, 1, "x");
    // The y lands near byte 1000 and the x in the last quarter, so each half has its own bad value
    // and the readers must agree on which to report. Replacing one byte by one byte moves nothing,
    // so offsets found in the unchanged file still hold.
    QTest::newRow("large, two bad values") << QByteArray(large)
                                                  .replace(lateField, 1, "x")
                                                  .replace(large.indexOf(',', 1000) + 1, 1, "y");
    QTest::newRow("large, extra field late") << QByteArray(large).insert(lateField, "1,");
    // Cuts from wherever the offset falls through the next line feed, so what is left of that row
    // runs straight into the following line.
    QTest::newRow("large, missing line late")
        << QByteArray(large).remove(late, large.indexOf('\n', late) + 1 - late);
    QTest::newRow("large, nan late") << QByteArray(large).insert(lateField, "nan,");
    QTest::newRow("large, Latin-1 byte late") << QByteArray(large).insert(lateField, "\xa0");
    QTest::newRow("large, accented letter late") << QByteArray(large).insert(lateField, "\xc3\xa9");
    QTest::newRow("large, no-break space late") << QByteArray(large).insert(lateField, "\xc2\xa0");
    QTest::newRow("large, byte-order mark at the start") << "\xef\xbb\xbf" + large;
    // Far more lines than the three fields of the first one. Lines of a space and a tab or of one
    // ideographic space are mixed in, so the line count depends on how those are judged. For r = 3
    // the line is " \t", for r = 5 the ideographic space, and for r = 38, where both conditions
    // hold, the first wins.
    QByteArray shortFirst = "0,1,2\n";
    for (int r = 0; r < 60000; ++r)
        shortFirst += r % 7 == 3 ? " \t\n" : r % 11 == 5 ? "\xe3\x80\x80\n" : "5,6\n";
    QTest::newRow("large, short first line") << shortFirst;
    QTest::newRow("large, short first line, not UTF-8 late") << shortFirst + "\xff\n";
    // The three line feeds also cover the middle of the lengthened file: with 100 bytes they would
    // take offsets 50 to 52, and the middle of the resulting 103 bytes is 51.
    QTest::newRow("large, split falls on a blank line")
        << QByteArray(large).insert(large.size() / 2, "\n\n\n");
}

// Each row leads to twelve comparisons, three separators times one whole read and three piece
// sizes. The first difference ends the row, so its message names the separator and the piece size.
void TestFrameReader::filesMatchReference()
{
    QFETCH(QByteArray, bytes);
    // The same file with commas, and rewritten with tabs and with semicolons
    // and decimal commas: the readers take one path for every separator.
    for (const char separator : { ',', '\t', ';' }) {
        const QByteArray written = withSeparator(bytes, separator);
        // The separator is printed as its character code, 9 for a tab, since the tab itself would
        // be invisible in the message.
        const QString form = QStringLiteral("separator %1: ").arg(int(separator));
        QString difference = compareReaders(written, 0, separator);
        QVERIFY2(difference.isEmpty(), qPrintable(form + difference));
        // In pieces of one line each and of a few lines, shared between threads.
        for (const qsizetype pieceBytes : { qsizetype(1), qsizetype(100), qsizetype(4096) }) {
            difference = compareReaders(written, pieceBytes, separator);
            QVERIFY2(difference.isEmpty(),
                     qPrintable(form + QStringLiteral("pieces of %1: ").arg(pieceBytes)
                                + difference));
        }
    }
}

void TestFrameReader::knownFileResults()
{
    // The differential tests show agreement; these anchor what is agreed on.
    FrameText text;
    // The blank line between the two rows must not count as a row, and the spaces around the
    // commas must not spoil the numbers.
    readFrameText("0 , 1.5\r\n\n-2e3 , 0", text);
    QCOMPARE(text.status, FrameText::Ok);
    QCOMPARE(text.count, 2);
    // Cells lie row by row in one vector, so the value in row r and column c, both from 0, is at r
    // * count + c: -2000 in row 1, column 0 is at index 2.
    QCOMPARE(text.cells, (std::vector<float> { 0.0f, 1.5f, -2000.0f, 0.0f }));

    readFrameText("\n1,2,3\n1,x,3\n1,2,3\n", text);
    QCOMPARE(text.status, FrameText::BadValue);
    QCOMPARE(text.line, 2);
    QCOMPARE(text.field, 2);
    // The same object held four cells after the previous read, so a refused file has to clear them
    // and not just leave them alone.
    QVERIFY(text.cells.empty());

    readFrameText("1,2,3,\n1,2,3\n1,2,3\n", text);
    QCOMPARE(text.status, FrameText::BadFieldCount);
    QCOMPARE(text.line, 1);
    QCOMPARE(text.count, 3);
}

void TestFrameReader::readerChoice_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("byStream");
    // Builds 120 rows of 120 fields between 0.25 and 96.25. The last field of a row gets a line
    // feed in place of the comma.
    const QByteArray large = [] {
        QByteArray text;
        for (int r = 0; r < 120; ++r) {
            for (int c = 0; c < 120; ++c)
                text += QByteArray::number(r * c % 97) + ".25" + (c + 1 < 120 ? "," : "\n");
        }
        return text;
    }();
    QTest::newRow("ASCII") << QByteArray("0,1\n1,0\n") << false;
    QTest::newRow("byte-order mark at the start") << QByteArray("\xef\xbb\xbf"
                                                                "0,1\n1,0\n")
                                                  << false;
    QTest::newRow("no-break space") << QByteArray("0,\xc2\xa0"
                                                  "1\n1,0\n")
                                    << false;
    QTest::newRow("line of Unicode spaces") << QByteArray("0,1\n\xe2\x80\x83\n1,0\n") << false;
    QTest::newRow("accented letter, refused") << QByteArray("0,\xc3\xa9\n1,0\n") << false;
    // Row 0 consists of 0.25 and a separator repeated, 5 bytes each, so offset 50 is exactly the
    // start of its eleventh field and the no-break space comes before a whole number.
    QTest::newRow("large, one accented byte") << QByteArray(large).insert(50, "\xc2\xa0") << false;
    QTest::newRow("not UTF-8") << QByteArray("0,1\xff\n1,0\n") << true;
    // A NUL is valid UTF-8, yet it too is expected to send the file to the stream reader.
    QTest::newRow("NUL") << QByteArray("0,1\0\n1,0\n", 9) << true;
    QTest::newRow("UTF-16 byte-order mark") << QByteArray("\xff\xfe"
                                                          "0\0",
                                                          4)
                                            << true;
}

void TestFrameReader::readerChoice()
{
    // Text the fast reader can decode field by field stays on it.
    QFETCH(QByteArray, bytes);
    QFETCH(bool, byStream);
    FrameText text;
    readFrameText(bytes, text);
    QCOMPARE(text.byStream, byStream);
    // Checked on each row, plain ASCII included: the reference has to report the stream, which
    // shows that the flag really tells the two ways of reading apart.
    QVERIFY(referenceFrameText(bytes).byStream);
}

void TestFrameReader::fuzzedFieldsMatchToFloat()
{
    const std::uint32_t seed = fuzzSeed();
    // Printed before the loop, so the seed is known even if a case crashes the program instead of
    // failing a check.
    qInfo("field fuzz seed %u (set CORVANE_FUZZ_SEED to replay)", seed);
    FieldGenerator generator(seed);
    // One generator runs through all the cases, so case i depends on the draws of those before it.
    // Repeating a failure means running the loop from the start with the same seed, not jumping to
    // the case number.
    for (int i = 0; i < 200000; ++i) {
        const QByteArray field = generator.field();
        const QString difference = compareField(field);
        if (!difference.isEmpty())
            QFAIL(qPrintable(QStringLiteral("case %1 [%2]: %3")
                                 .arg(i)
                                 .arg(QString::fromLatin1(printableBytes(field)))
                                 .arg(difference)));
    }
}

void TestFrameReader::fuzzedFilesMatchReference()
{
    // One more than the seed of the field test, so the two tests do not work through the same
    // draws. The message below takes the one off again: if 42 is used here, it prints 41, the
    // value that has to be set.
    const std::uint32_t seed = fuzzSeed() + 1;
    qInfo("file fuzz seed %u (set CORVANE_FUZZ_SEED to replay)", seed - 1);
    FieldGenerator generator(seed);
    for (int i = 0; i < 20000; ++i) {
        QByteArray bytes = generator.file();
        // Every fourth file ends in blank lines, so that every field lies far
        // from the end of the bytes, where the reader may look ahead of it;
        // every fourth is read in pieces of a random size on two threads.
        if (i % 4 == 1)
            bytes += QByteArray(generator.below(40), '\n');
        // Pieces of 1 to 40 bytes for one case in four, 0 for the rest. The draw is made only when
        // needed, so changing this condition also changes the files generated after it.
        const qsizetype pieceBytes = i % 4 == 2 ? 1 + generator.below(40) : 0;
        // Every third file is rewritten with tabs or semicolons between fields.
        const char separator = i % 3 == 0 ? ',' : i % 3 == 1 ? '\t' : ';';
        // Rewritten before the comparison, so both readers and the failure message work from the
        // same final bytes.
        bytes = withSeparator(bytes, separator);
        const QString difference = compareReaders(bytes, pieceBytes, separator);
        if (!difference.isEmpty())
            QFAIL(qPrintable(QStringLiteral("case %1 [%2] pieces %3: %4")
                                 .arg(i)
                                 .arg(QString::fromLatin1(printableBytes(bytes)))
                                 .arg(pieceBytes)
                                 .arg(difference)));
    }
}

// Supplies a main that runs the slots without creating an application object. The .moc include
// after it is needed because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_APPLESS_MAIN(TestFrameReader)
#include "tst_frame_reader.moc"
