/*
 * Loads frame files in the shapes other tools write and compares them, cell by cell, with a
 * complete comma file or with values worked out by hand. The path under test goes from the raw
 * bytes, unpacked first if they are gzip, through a choice of separator and quick looks that rule
 * out a reading with commas, to the parsed frame or a refusal with an exact message. Some tests
 * call those steps directly, the others go through Frame::load or loadSeries. Small inputs are
 * written to a temporary folder made anew for each row; the larger ones are fixtures in the source
 * tree.
 */
#include "frame/frame.h"
#include "frame/frame_reader.h"
#include "frame/gzip_text.h"
#include "frame/labelled_text.h"
#include "frame/series_loader.h"
#include "support/fixture_path.h"
#include "support/raised_message.h"
#include "support/reader_comparison.h"

#include <QtTest>

#include <cstring>
#include <utility>
#include <vector>

// Frame files as analysts' tools write them: missing values, triangles, other
// separators, decimal commas, gzip, and one folder per period.

namespace {

using Cell = std::pair<int, int>;

QString formsData(const QString &name)
{
    return sourcePath(QStringLiteral("tests/data/files/") + name);
}

// The quiet NaN "nan" reads as.
float qtNan()
{
    // Made by the same conversion from text and not taken from a constant, because the tests
    // compare NaN by its bits and a NaN can have many bit patterns.
    return QStringLiteral("nan").toFloat();
}

} // namespace

// Lets QtTest carry this type in a data column. It has to stand outside any namespace and before
// the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(std::vector<Cell>)

class TestFileForms : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every row, not just once per test function, so fixed file names
    // such as "t.csv" never meet a file from an earlier row.
    void init();
    void toolFilesLoadLikeTheCompleteFile_data();
    void toolFilesLoadLikeTheCompleteFile();
    void triangleIsFilledOnlyWhenWhole_data();
    void triangleIsFilledOnlyWhenWhole();
    void separatorComesFromTheFirstLine_data();
    void separatorComesFromTheFirstLine();
    void quickLookNeverSparesAReadThatWouldWork_data();
    void quickLookNeverSparesAReadThatWouldWork();
    void textNotUtf8LeavesCommasOpen();
    void plainFileWithoutNumberFirstIsNoCommaFile_data();
    void plainFileWithoutNumberFirstIsNoCommaFile();
    void decimalCommaReadsAsPoint_data();
    void decimalCommaReadsAsPoint();
    void fileThatReadsWithCommasKeepsItsReading();
    void refusals_data();
    void refusals();
    void refusedGzipLoadsNothing_data();
    void refusedGzipLoadsNothing();
    void folderPerPeriodSeriesHasDistinctNames();

private:
    // Held by pointer so that init can replace the folder; resetting it deletes the previous one
    // with its files.
    QScopedPointer<QTemporaryDir> dir;
};

void TestFileForms::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
}

void TestFileForms::toolFilesLoadLikeTheCompleteFile_data()
{
    QTest::addColumn<QString>("file");
    // The name the frame must carry. It equals the file name except for the gzip row, where the
    // ".gz" is dropped.
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::vector<Cell>>("missing");
    QTest::addColumn<bool>("triangle");
    // The comma file the tool's file must read like, names included.
    QTest::addColumn<QString>("complete");
    // The diagonal is zero whatever the file holds there, missing or not.
    QTest::newRow("pandas, index, empty fields")
        << "pandas_missing_index.csv"
        << "pandas_missing_index.csv" << std::vector<Cell> { { 0, 1 } } << false << "complete.csv";
    // The cells listed here must be NaN. Gaps on both sides of the diagonal, neither side wholly
    // empty, must not set off the filling by symmetry.
    QTest::newRow("pandas, no index, empty fields")
        << "pandas_missing_no_index.csv"
        << "pandas_missing_no_index.csv" << std::vector<Cell> { { 0, 1 }, { 2, 0 } } << false
        << "complete.csv";
    QTest::newRow("R, NA") << "r_na.csv"
                           << "r_na.csv" << std::vector<Cell> { { 0, 1 } } << false
                           << "complete.csv";
    // No cell is listed as missing although half of the file is empty: the absent half is copied
    // from the other one, so the frame must equal the complete file.
    QTest::newRow("pandas, lower triangle only")
        << "pandas_lower_triangle.csv"
        << "pandas_lower_triangle.csv" << std::vector<Cell> {} << true << "complete.csv";
    QTest::newRow("spreadsheet: semicolons, decimal commas, CR LF")
        << "spreadsheet_semicolon.csv"
        << "spreadsheet_semicolon.csv" << std::vector<Cell> {} << false << "complete.csv";
    QTest::newRow("tab-separated")
        << "tab_separated.tsv"
        << "tab_separated.tsv" << std::vector<Cell> {} << false << "complete.csv";
    // The same file as the one it is compared with, only compressed, so any difference comes from
    // the unpacking.
    QTest::newRow("gzip") << "complete.csv.gz"
                          << "complete.csv" << std::vector<Cell> {} << false << "complete.csv";
    // Names quoted as R writes them, holding commas and semicolons: the
    // separator is the one outside the quotes.
    QTest::newRow("R, tab-separated, quoted names with commas")
        << "r_tab_quoted_names.tsv"
        << "r_tab_quoted_names.tsv" << std::vector<Cell> {} << false << "complete_quoted_names.csv";
    QTest::newRow("R, tab-separated, quoted names with commas, no corner")
        << "r_tab_quoted_names_no_corner.tsv"
        << "r_tab_quoted_names_no_corner.tsv" << std::vector<Cell> {} << false
        << "complete_quoted_names.csv";
    QTest::newRow("spreadsheet: semicolons, quoted names with commas, decimal commas")
        << "spreadsheet_quoted_names.csv"
        << "spreadsheet_quoted_names.csv" << std::vector<Cell> {} << false
        << "complete_quoted_names.csv";
}

void TestFileForms::toolFilesLoadLikeTheCompleteFile()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(std::vector<Cell>, missing);
    QFETCH(bool, triangle);
    QFETCH(QString, complete);
    Frame whole;
    whole.load(formsData(complete));
    Frame frame;
    // The load is wrapped so that a refusal fails the row with the text of its message and not
    // with a bare exception.
    const QString refused = raisedMessage([&] { frame.load(formsData(file)); });
    QVERIFY2(refused.isNull(), qPrintable(refused));
    QCOMPARE(frame.name(), name);
    QCOMPARE(frame.wasFilledBySymmetry(), triangle);
    // Checked before the cells, since comparing them by position means something only if both
    // frames have the same concepts.
    QVERIFY(frame.isCompatible(whole));
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const bool gone =
                std::find(missing.begin(), missing.end(), Cell(r, c)) != missing.end();
            // NaN is not equal to itself, so the cells are compared by their bits. This also tells
            // 0 from -0, which an ordinary comparison would not.
            const float expected = gone ? qtNan() : whole.cell(r, c);
            QVERIFY2(floatBits(frame.cell(r, c)) == floatBits(expected),
                     qPrintable(QStringLiteral("cell %1,%2").arg(r).arg(c)));
        }
    }
}

void TestFileForms::triangleIsFilledOnlyWhenWhole_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<std::vector<Cell>>("nan");
    // The file holds 2, 3 and 4 below the diagonal and nothing else, so cells 0,1 and 0,2 and 1,2
    // must become 2, 3 and 4. The empty diagonal does not stand in the way, as it is zero in any
    // case.
    QTest::newRow("upper missing, diagonal too")
        << QByteArray(",a,b,c\na,,,\nb,2,,\nc,3,4,\n") << true << std::vector<Cell> {};
    // The mirror image of the row above: here 2, 3 and 4 stand above the diagonal and the lower
    // half is copied from them, so both rows end in the same cells.
    QTest::newRow("lower missing, as NA")
        << QByteArray(",a,b,c\na,1,2,3\nb,NA,1,4\nc,NA,NA,1\n") << true << std::vector<Cell> {};
    // Cell 0,2 holds 9, so the upper half is not wholly absent. Filling it would have to overwrite
    // or contradict the 9; the two gaps stay NaN instead.
    QTest::newRow("one cell of the triangle present")
        << QByteArray(",a,b,c\na,1,,9\nb,2,1,\nc,3,4,1\n") << false
        << std::vector<Cell> { { 0, 1 }, { 1, 2 } };
    // The upper half is absent, but so is cell 1,0. Its mirror, cell 0,1, could not be filled, so
    // nothing is.
    QTest::newRow("a whole triangle and one cell more")
        << QByteArray(",a,b,c\na,1,,\nb,,1,\nc,3,4,1\n") << false
        << std::vector<Cell> { { 0, 1 }, { 0, 2 }, { 1, 0 }, { 1, 2 } };
    // The upper half of a 2 by 2 frame is a single cell. Were the written nan taken for a gap, the
    // half would count as absent and the cell would become 2.
    QTest::newRow("nan written out is a value, not a gap")
        << QByteArray(",a,b\na,1,nan\nb,2,1\n") << false << std::vector<Cell> { { 0, 1 } };
}

void TestFileForms::triangleIsFilledOnlyWhenWhole()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, filled);
    QFETCH(std::vector<Cell>, nan);
    Frame frame;
    frame.load(writeFixture(*dir, QStringLiteral("t.csv"), content));
    QCOMPARE(frame.wasFilledBySymmetry(), filled);
    const int n = frame.conceptCount();
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const QString where = QStringLiteral("cell %1,%2").arg(r).arg(c);
            // Comes first because the diagonal is zero even in rows whose file holds 1 there.
            if (r == c)
                QCOMPARE(frame.cell(r, c), 0.0f);
            else if (std::find(nan.begin(), nan.end(), Cell(r, c)) != nan.end())
                QVERIFY2(qIsNaN(frame.cell(r, c)), qPrintable(where));
            else if (filled)
                QVERIFY2(frame.cell(r, c) == frame.cell(c, r), qPrintable(where));
            else
                QVERIFY2(!qIsNaN(frame.cell(r, c)), qPrintable(where));
        }
    }
    // Symmetry alone would also hold for a frame full of wrong but mirrored numbers, so the values
    // themselves are pinned here. Every row that is filled uses the same three.
    if (filled) {
        // The values the file did hold, by hand: 2, 3 and 4 below the diagonal.
        QCOMPARE(frame.cell(1, 0), 2.0f);
        QCOMPARE(frame.cell(2, 0), 3.0f);
        QCOMPARE(frame.cell(2, 1), 4.0f);
    }
}

void TestFileForms::separatorComesFromTheFirstLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // What all bytes of the first line that isn't blank suggest, quotes or not. Frame files mostly
    // have no quotes, and the second column shows where the two answers part.
    QTest::addColumn<char>("separator");
    // What the bytes outside quotes of the first record suggest.
    QTest::addColumn<char>("outsideQuotes");
    QTest::newRow("commas") << QByteArray("0,1\n1,0\n") << ',' << ',';
    QTest::newRow("tabs") << QByteArray("0\t1\n1\t0\n") << '\t' << '\t';
    QTest::newRow("semicolons") << QByteArray("0;1\n1;0\n") << ';' << ';';
    // When two candidates share the line, the rows settle them pair by pair: comma over tab here,
    // semicolon over comma and tab over semicolon in the next two. It is no simple ranking, so a
    // change to one pair needs a look at the others.
    QTest::newRow("a comma wins over tabs") << QByteArray("a\tb,c\n") << ',' << ',';
    QTest::newRow("semicolons beside decimal commas") << QByteArray("0;0,5\n") << ';' << ';';
    QTest::newRow("tabs win over semicolons") << QByteArray("a;b\tc\n") << '\t' << '\t';
    // The blank line holds a tab. It must be skipped with its tab uncounted, or the answer would
    // be a tab.
    QTest::newRow("after blank lines") << QByteArray("\n \t \r\n;a;b\n") << ';' << ';';
    // The first line has no separator at all, so the answer is a comma, whatever the second line
    // holds.
    QTest::newRow("later lines do not count") << QByteArray("5\n1\t2\n") << ',' << ',';
    QTest::newRow("nothing to tell") << QByteArray() << ',' << ',';
    // Between a comma and a tab the comma wins, and here the commas are inside the names. Only the
    // look outside the quotes finds the tab.
    QTest::newRow("R's tabs between names quoted with commas")
        << QByteArray("\"\"\t\"cpi, core\"\t\"gdp\"\n\"cpi, core\"\t1\t0.5\n") << ',' << '\t';
    QTest::newRow("semicolons inside quotes, commas outside")
        << QByteArray("\"a;b\",c\n") << ';' << ',';
    // A doubled quote is a quote within the name and does not end it, so the comma between the
    // doubled quotes is still part of the name.
    QTest::newRow("quotes doubled inside a name")
        << QByteArray("\"a\"\",\"\"b\"\t\"c\"\n") << ',' << '\t';
    // The two answers read different stretches: the first stops at the line break after "a and
    // finds nothing, the second follows the open quote to the end of the record and finds the tab.
    QTest::newRow("a quoted name over two lines")
        << QByteArray("\"a\nb,c\"\t\"d\"\n") << ',' << '\t';
    // All that follows the open quote counts as quoted, so neither the comma nor the semicolon on
    // the next line is seen, only the tab before it.
    QTest::newRow("a quote never closed") << QByteArray("a\t\"b,c\n;d\n") << ',' << '\t';
    // With nothing outside the quotes to go by, the second answer falls back to a comma.
    QTest::newRow("only quoted bytes") << QByteArray("\"a;b\"\n") << ';' << ',';
}

void TestFileForms::separatorComesFromTheFirstLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(char, separator);
    QFETCH(char, outsideQuotes);
    QCOMPARE(findSeparator(bytes), separator);
    QCOMPARE(findSeparatorOutsideQuotes(bytes), outsideQuotes);
}

void TestFileForms::quickLookNeverSparesAReadThatWouldWork_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain") << QByteArray("0,1,2\n1,0,3\n2,3,0\n");
    QTest::newRow("labelled with a corner") << QByteArray(",a,b\na,0,1\nb,1,0\n");
    QTest::newRow("labelled without a corner") << QByteArray("a,b\n0,1\n1,0\n");
    // A tab stands in its first line, yet with commas the file reads as one concept. A look that
    // went by the tab would spare a read that works.
    QTest::newRow("one concept") << QByteArray("\t5\n");
    QTest::newRow("one named concept") << QByteArray("a\n0\n");
    QTest::newRow("blank lines and a byte-order mark")
        << QByteArray("\xef\xbb\xbf\n \n,a;x,b\n\na;x,0,1\nb,1,0\n");
    // Three records spread over seven lines, two of them blank. Counting lines as rows would ask
    // for more commas than the file needs.
    QTest::newRow("names over lines") << QByteArray(",\"a\n\nb\",c\n\"a\n\nb\",0,1\nc,1,0\n");
    // The first field is nan with blanks around it, which must pass as a number or the file would
    // be refused as a plain one.
    QTest::newRow("blanks and nan first") << QByteArray("\n  nan , 1,2\n1,0,3\n2,3,0\n");
    QTest::newRow("names holding semicolons") << QByteArray("a;b,c;d\n0,1\n1,0\n");
}

void TestFileForms::quickLookNeverSparesAReadThatWouldWork()
{
    QFETCH(QByteArray, bytes);
    Frame frame;
    // This load is the proof that the row does read; the quick looks below are then held to it.
    frame.load(writeFixture(*dir, QStringLiteral("q.csv"), bytes));
    // The file reads with commas: the quick looks must not rule that out.
    QVERIFY(mayReadWithCommas(bytes));
    QVERIFY(!refusedAsPlainWithCommas(bytes));
    // Tabs or semicolons in place of its commas: the quick look rules it out.
    if (frame.conceptCount() > 1 && !bytes.contains('"')) {
        // A single concept needs no comma, so swapping separators would change nothing; that is
        // why such rows are left out by the condition above.
        QVERIFY(!mayReadWithCommas(withSeparator(bytes, '\t')));
        QVERIFY(!mayReadWithCommas(withSeparator(bytes, ';')));
    }
}

void TestFileForms::textNotUtf8LeavesCommasOpen()
{
    // Too few commas for its lines: the quick look rules commas out...
    const QByteArray bytes = ";a;b\n0;1,5\n1,5;0\n;;\n";
    // Two commas on four lines. The same bytes are the base of every variation below, so this must
    // hold first or the loop would prove nothing.
    QVERIFY(!mayReadWithCommas(bytes));
    // ...unless a byte that is not UTF-8 stands anywhere, before, inside or
    // after a run of ASCII: only the stream reader can count those lines.
    for (qsizetype at = 0; at <= bytes.size(); ++at) {
        // The first byte is never valid in UTF-8. The second opens a two-byte character, but what
        // follows it here is ASCII or the end of the text, so it is broken at every position.
        for (const char *bad : { "\xff", "\xc3" }) {
            // The insertion is made in a copy, so each round spoils the text in exactly one place.
            // The last round puts the byte after the end.
            const QByteArray spoiled = QByteArray(bytes).insert(at, bad);
            QVERIFY2(mayReadWithCommas(spoiled), qPrintable(QStringLiteral("at %1").arg(at)));
        }
    }
    // Valid UTF-8 there does not.
    QVERIFY(!mayReadWithCommas(QByteArray(bytes).insert(bytes.size() - 4, "\xc3\xa9")));
}

void TestFileForms::plainFileWithoutNumberFirstIsNoCommaFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("refused");
    // Split at commas the first field is "0;0", which is no number, and a plain file must begin
    // with one.
    QTest::newRow("semicolons, decimal commas") << QByteArray("0;0,5\n0,5;0\n") << true;
    QTest::newRow("after a blank line") << QByteArray("\n1;0,5\n0,5;1\n") << true;
    // "0" reads as a number: only the reading itself tells.
    QTest::newRow("decimal comma first, left to the reading")
        << QByteArray("0,5;1\n1;0,5\n") << false;
    // The first line mixes a word and a number, so it serves neither as a header of names nor as a
    // row of a plain file.
    QTest::newRow("a word before a number") << QByteArray("x,1\n1,0\n") << true;
    // Without a comma the whole first line is one field that could be a name, so the quick look
    // leaves the file to the reading.
    QTest::newRow("semicolon header") << QByteArray(";a;b\na;0;0,5\nb;0,5;0\n") << false;
    // Only the start of the file is judged. The bad field comes later and is for the reading to
    // find.
    QTest::newRow("a number first, a bad one later") << QByteArray("0,x\n1,0\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestFileForms::plainFileWithoutNumberFirstIsNoCommaFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, refused);
    // An answer of false promises nothing, as the row with a bad number later shows; only true is
    // a verdict, and it is tested further below.
    QCOMPARE(refusedAsPlainWithCommas(bytes), refused);
    // Ruled out only when the reading with commas does fail.
    if (refused) {
        QVERIFY(!isLabelledText(bytes, ','));
        // The reference reader comes to its result apart from the quick look, so a refusal that
        // would cost a readable file shows up here.
        QVERIFY(referenceFrameText(bytes, ',').status != FrameText::Ok);
    }
}

void TestFileForms::decimalCommaReadsAsPoint_data()
{
    QTest::addColumn<QByteArray>("content");
    // The same number written with a point. Its conversion gives the expected bits for both cells
    // off the diagonal.
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << QByteArray("0;-0,25\n-0,25;0\n") << "-0.25";
    QTest::newRow("labelled") << QByteArray(";a;b\na;1;1,5e-3\nb;1,5e-3;1\n") << "1.5e-3";
    // One file with both spellings: 0.1 has no exact float, so equal bits show that both went
    // through the same rounding.
    QTest::newRow("point and comma alike") << QByteArray("0;0.1\n0,1;0\n") << "0.1";
}

void TestFileForms::decimalCommaReadsAsPoint()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, written);
    Frame frame;
    frame.load(writeFixture(*dir, QStringLiteral("d.csv"), content));
    QCOMPARE(frame.conceptCount(), 2);
    const float expected = written.toFloat();
    QCOMPARE(floatBits(frame.cell(0, 1)), floatBits(expected));
    QCOMPARE(floatBits(frame.cell(1, 0)), floatBits(expected));
}

void TestFileForms::fileThatReadsWithCommasKeepsItsReading()
{
    // One value per line, the first indented with a tab: it has always read
    // as one concept, and still does.
    Frame frame;
    // The first line suggests a tab, and splitting there would give two fields. The reading with
    // commas has to be tried before that suggestion is followed.
    frame.load(writeFixture(*dir, QStringLiteral("one.csv"), "\t5\n"));
    QCOMPARE(frame.conceptCount(), 1);
    // Names holding semicolons, between commas.
    frame.load(writeFixture(*dir, QStringLiteral("names.csv"), "a;b,c;d\n0,1\n1,0\n"));
    // The semicolon belongs to the name. Had the file been split at semicolons, the first name
    // would be "a".
    QCOMPARE(frame.conceptName(0), QStringLiteral("a;b"));
    QCOMPARE(frame.cell(0, 1), 1.0f);
    // Its only semicolons inside quotes, yet read with semicolons between
    // fields as it always was: the separator outside quotes comes last.
    frame.load(writeFixture(*dir, QStringLiteral("quoted.csv"), "\"a;b\"\n\"a;b\";5\n"));
    // Split at semicolons this is a header with one name and a row with that name and one value.
    // Outside the quotes the first record holds no separator and would suggest a comma.
    QCOMPARE(frame.conceptCount(), 1);
    QCOMPARE(frame.conceptName(0), QStringLiteral("a;b"));
}

void TestFileForms::refusals_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    const QByteArray whole = gzipText("0,1\n1,0\n");
    // A gzip file ends with a checksum and the length of the text, four bytes each. Only the
    // length is cut off here, so all of the text could be unpacked and the damage shows in nothing
    // but the missing end.
    QTest::newRow("gzip cut short")
        << whole.left(whole.size() - 4)
        << QStringLiteral("File [%1] starts as gzip data but is damaged or cut short");
    QTest::newRow("gzip with other bytes after it")
        << whole + "junk"
        << QStringLiteral("File [%1] starts as gzip data but is damaged or cut short");
    QTest::newRow("bad number names its text")
        << QByteArray(",a,b\na,0,x y\nb,1,0\n")
        << QStringLiteral("File [%1] file line [2]: value [2] (column [b]) isn't a valid float: "
                          "[x y]");
    // The control byte is shown as four characters; with 35 letters and the ellipsis that makes
    // 40, so the limit applies to the text as shown and the ellipsis counts towards it.
    QTest::newRow("bad number's text: control bytes shown, cut at 40")
        << QByteArray(",a,b\na,0,\x01") + QByteArray(60, 'z') + "\nb,1,0\n"
        << QStringLiteral("File [%1] file line [2]: value [2] (column [b]) isn't a valid float: "
                          "[\\x01")
               + QString(35, QLatin1Char('z')) + QStringLiteral("\u2026]");
    // The row splits into a, 0, 0 and 5, which is four fields where a name and two numbers make
    // three. The count is off before any number is judged, so this is the message to expect.
    QTest::newRow("decimal comma in a comma file splits the number")
        << QByteArray(",a,b\na,0,0,5\nb,0,5,0\n")
        << QStringLiteral("File [%1] file line [2] has [4] fields; expected [2] numbers, or a row "
                          "name and [2] numbers");
    // One comma in a field is a decimal comma, two make no number. The message quotes the field as
    // the file has it, with its commas.
    QTest::newRow("semicolon file with a bad number")
        << QByteArray(";a;b\na;0;1,2,3\nb;1;0\n")
        << QStringLiteral("File [%1] file line [2]: value [2] (column [b]) isn't a valid float: "
                          "[1,2,3]");
    // The message must come from the reading with tabs, the one that got furthest in sense: it
    // names column c, which a split at the commas inside the quotes could not.
    QTest::newRow("tab file with quoted names holding commas and a bad number")
        << QByteArray("\"\"\t\"a, b\"\t\"c\"\n\"a, b\"\t0\tx\n\"c\"\t1\t0\n")
        << QStringLiteral("File [%1] file line [2]: value [2] (column [c]) isn't a valid float: "
                          "[x]");
}

void TestFileForms::refusals()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    const QString path = writeFixture(*dir, QStringLiteral("r.csv"), content);
    Frame frame;
    // The path is put in for %1 only here, as the temporary folder differs from row to row.
    QCOMPARE(messageText(raisedMessage([&] { frame.load(path); })), expected.arg(path));
}

void TestFileForms::refusedGzipLoadsNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("explanation");
    // The limit is lowered to 64 bytes below: the 4 GiB it stands for
    // would not fit in a test.
    QByteArray text;
    // Writes the numbers 0 to 35 in six rows: 62 digits and 36 separators make 98 bytes, well over
    // the lowered limit.
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c)
            text += QByteArray::number(r * 6 + c) + (c < 5 ? "," : "\n");
    }
    QVERIFY(text.size() > 64);
    QTest::newRow("more text than the limit")
        << gzipText(text)
        << QStringLiteral("File [%1] is compressed and holds more than 4 GiB of text")
        << QStringLiteral("The file is compressed with gzip and holds more than 4 GiB once "
                          "decompressed; frame files are read whole, up to 4 GiB of text.");
    // Its eight bytes of text are below the lowered limit, so this row can only be refused for the
    // damage.
    const QByteArray small = gzipText("0,1\n1,0\n");
    QTest::newRow("cut short") << small.left(small.size() - 1)
                               << QStringLiteral("File [%1] starts as gzip data but is damaged "
                                                 "or cut short")
                               << QStringLiteral("The file starts as gzip data, but the "
                                                 "compressed data is damaged, cut short, or "
                                                 "followed by other bytes: it may not have been "
                                                 "copied in full.");
}

void TestFileForms::refusedGzipLoadsNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QFETCH(QString, explanation);
    const QString path = writeFixture(*dir, QStringLiteral("r.csv.gz"), content);
    // The limit is kept outside the frame and would stay lowered for later tests. The guard on the
    // next line resets it on every way out, also when a failed check returns early.
    setGzipLoadLimit(64);
    const auto restore = qScopeGuard([] { setGzipLoadLimit(0); });
    // A frame that held data keeps all of it.
    Frame frame;
    frame.load(formsData(QStringLiteral("complete.csv")));
    // A copy taken before the refused load, to compare the frame with afterwards.
    const Frame before = frame;
    QCOMPARE(messageText(raisedMessage([&] { frame.load(path); })), message.arg(path));
    QCOMPARE(frame.name(), before.name());
    QCOMPARE(frame.conceptCount(), before.conceptCount());
    QCOMPARE(frame.conceptName(2), before.conceptName(2));
    // Nine cells, since the complete file has three concepts. They are compared as bytes, so not
    // even a bit may have changed.
    QCOMPARE(std::memcmp(frame.data(), before.data(), 9 * sizeof(float)), 0);
    // The same file through the series loader: here a refusal does not raise but is listed among
    // the failures, with a longer explanation than the message.
    const SeriesLoad load = loadSeries({ path });
    QVERIFY(load.frames.empty());
    QCOMPARE(load.failures.size(), size_t(1));
    QCOMPARE(load.failures[0].explanation, explanation);
}

void TestFileForms::folderPerPeriodSeriesHasDistinctNames()
{
    const QStringList paths { formsData(QStringLiteral("series/2019/corr.csv")),
                              formsData(QStringLiteral("series/2020/corr.csv")),
                              formsData(QStringLiteral("series/2021/corr.csv")) };
    const SeriesLoad load = loadSeries(paths);
    QVERIFY(load.failures.empty());
    QCOMPARE(load.frames.size(), size_t(3));
    for (int k = 0; k < 3; ++k) {
        // All three files are called corr.csv, so each name takes its folder in front to stay
        // distinct, and the order of the paths is kept.
        QCOMPARE(load.frames[size_t(k)]->name(), QStringLiteral("%1/corr.csv").arg(2019 + k));
        // Each file's own cells: 1, 2 and 3 off the diagonal.
        QCOMPARE(load.frames[size_t(k)]->cell(0, 1), float(k + 1));
    }
    // The same file names in a load of distinct ones stay as they are.
    const SeriesLoad single = loadSeries({ paths[0], formsData(QStringLiteral("complete.csv")) });
    // Of the two paths only the first gives a frame. The other path ends in a different file name,
    // so nothing has to be told apart and the folder is left off.
    QCOMPARE(single.frames.size(), size_t(1));
    QCOMPARE(single.frames[0]->name(), QStringLiteral("corr.csv"));
}

// Runs without an application object, so a test added here must not rely on an event loop.
QTEST_APPLESS_MAIN(TestFileForms)
#include "tst_file_forms.moc"
