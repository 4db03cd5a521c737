/*
 * Tests the text that distance results are saved as: shortest number text, quoted name fields, the
 * distances CSV, the distance matrix and the difference of two frames. Most tests build frames in
 * memory, write them to a temporary directory, then read the file back, either cell by cell
 * through a small CSV parser or as a Frame, and compare floats by their bits. Others give a writer
 * bad frames, lists or paths and check the raised message and what is left on disk. Each test
 * starts with its own directory from init(), and cleanup() also restores the matrix's byte bound,
 * which is shared by the whole process.
 */
#include "distance/distance_matrix.h"
#include "distance/result_files.h"
#include "frame/file_access.h"
#include "frame/float_field.h"
#include "frame_sets.h"
#include "support/raised_message.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

using namespace distance_test;

namespace {

// A file that can't be opened gives a marker text, not empty bytes, so a missing file can't pass
// for an empty one in a comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// QVERIFY and QCOMPARE return from this helper only. After a failure here the calling test is
// marked failed but still runs on. The bytes reach the disk when the QFile goes out of scope, so
// callers can read the path at once.
void writeText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Splits CSV text as RFC 4180 reads it: quoted fields may hold commas, quotes
// (doubled) and line ends.
std::vector<std::vector<QString>> parseCsv(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    // One open row exists from the start, so rows.back() is valid for the first field.
    std::vector<std::vector<QString>> rows(1);
    QString field;
    bool quoted = false;
    // Tells whether the current row has had any character. It lets a last line without a line end
    // still count, even if its only field is an empty quoted one.
    bool rowStarted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the closing one. Inside quotes, "" adds a
            // single quote and skips the second character, so "say ""hi""" gives say "hi". Tested
            // the other way round, the field would end at the first inner quote.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            rowStarted = true;
        } else if (c == QLatin1Char(',')) {
            rows.back().push_back(field);
            field.clear();
            rowStarted = true;
        } else if (c == QLatin1Char('\n')) {
            // The line end closes the last field and opens a new row. The text a,b and a line end
            // gives the row [a, b] plus an empty row, which is dropped after the loop if nothing
            // follows. A blank line therefore counts as a row with one empty field.
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
            rowStarted = false;
        } else {
            field += c;
            rowStarted = true;
        }
    }
    if (rowStarted)
        rows.back().push_back(field);
    // Drops the row opened after the final line end. For empty text it drops the initial row, so
    // the result has no rows at all.
    if (rows.back().empty())
        rows.pop_back();
    return rows;
}

// The float the frame reader makes of a CSV number field.
float readBack(const QString &field, bool *ok)
{
    // The reader takes a pair of pointers, so the UTF-8 bytes need a named variable that outlives
    // the call.
    const QByteArray bytes = field.toUtf8();
    return convertFloatField(bytes.constData(), bytes.constData() + bytes.size(), ok);
}

// Same bits, or both NaN (a NaN's sign and payload do not survive "nan").
bool sameFloat(float a, float b)
{
    // Comparing bits tells 0 from -0, which == would call equal. NaN needs its own test because
    // its many bit patterns are all written as the same text.
    return (std::isnan(a) && std::isnan(b)) || bitsOf(a) == bitsOf(b);
}

const float quietNan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

} // namespace

// A slot ending in _data fills the table for the test of the same name, which then runs once for
// each row and picks its values up with QFETCH.
class TestResultFiles : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and for each row of a
    // data-driven one, so no files carry over from one row to the next.
    void init();
    void cleanup();

    void shortestFloatText_data();
    void shortestFloatText();
    void shortestFloatTextReadsBackOverManyPatterns();

    void csvFieldQuotesOnlyWhenNeeded_data();
    void csvFieldQuotesOnlyWhenNeeded();

    void distancesCsvReadsBackBitForBit();
    void distancesCsvRefusesListsOfOtherLengths();

    void matrixReadsBackBitForBit_data();
    void matrixReadsBackBitForBit();
    void matrixLabelsAreDistinct();
    void matrixLabelsOfManyRepeatedNames();
    void namesThatAreNotUtf8ReadBackApart();
    void matrixOfIncompatibleFramesLeavesEarlierFile();

    void differenceReadsBackBitForBit();
    void differenceOfIncompatibleFramesWritesNothing();

    void failedWriteRaisesAndKeepsWhatWasThere_data();
    void failedWriteRaisesAndKeepsWhatWasThere();

private:
    // Owned by the fixture: made in init(), deleted in cleanup(). Deleting it also removes the
    // directory and the files in it.
    QTemporaryDir *dir = nullptr;
};

void TestResultFiles::init()
{
    registerDistanceFunctions();
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
}

void TestResultFiles::cleanup()
{
    delete dir;
    dir = nullptr;
    // The bound is static, so a value lowered by one test would last into the next. Restoring it
    // here rather than at the end of those tests also covers one that returns early on a failed
    // check.
    DistanceMatrix::setByteBound(DistanceMatrix::defaultByteBound);
}

void TestResultFiles::shortestFloatText_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("quiet NaN") << quietNan << QByteArray("nan");
    // Three NaN patterns, differing in sign bit and payload, share one text. That is why the
    // comparison after reading back accepts any NaN for any other.
    QTest::newRow("negative NaN") << floatFromBits(0xffc00000u) << QByteArray("nan");
    QTest::newRow("NaN with payload") << floatFromBits(0x7f800001u) << QByteArray("nan");
    QTest::newRow("inf") << inf << QByteArray("inf");
    QTest::newRow("-inf") << -inf << QByteArray("-inf");
    QTest::newRow("zero") << 0.0f << QByteArray("0");
    QTest::newRow("negative zero") << -0.0f << QByteArray("-0");
    QTest::newRow("tenth") << 0.1f << QByteArray("0.1");
    // Eight digits are needed here: 0.3333333 lies nearer to the float just below and would read
    // back as that one.
    QTest::newRow("third") << 1.0f / 3.0f << QByteArray("0.33333334");
    // The shortest text, 3.4028235e+38, lies above FLT_MAX, which the reader refuses.
    QTest::newRow("max") << FLT_MAX << QByteArray("3.402823466e+38");
    // The value is about 1.4e-45. One digit is enough, because 1e-45 is nearer to it than to its
    // neighbours, 0 and about 2.8e-45.
    QTest::newRow("smallest subnormal") << floatFromBits(1u) << QByteArray("1e-45");
}

void TestResultFiles::shortestFloatText()
{
    QFETCH(float, value);
    QFETCH(QByteArray, text);
    // The leading :: is needed: inside this class the plain name means the test method itself,
    // which hides the function under test.
    QCOMPARE(::shortestFloatText(value), text);
    bool ok = false;
    const float back = readBack(QString::fromLatin1(text), &ok);
    QVERIFY(ok);
    QVERIFY(sameFloat(back, value));
}

void TestResultFiles::shortestFloatTextReadsBackOverManyPatterns()
{
    // Bit patterns spread over every exponent, subnormals included.
    std::mt19937 random(10);
    // The generator has a fixed seed, so each run tries the same patterns. About 1 in 256 has an
    // exponent of all ones, which gives some 780 infinities and NaNs, and about as many are zero
    // or subnormal.
    for (int k = 0; k < 200000; ++k) {
        const float value = floatFromBits(std::uint32_t(random()));
        const QByteArray text = ::shortestFloatText(value);
        bool ok = false;
        const float back = convertFloatField(text.constData(), text.constData() + text.size(), &ok);
        if (!ok || !sameFloat(back, value))
            QFAIL(qPrintable(QStringLiteral("%1 (bits %2) reads back as %3")
                                 .arg(QString::fromLatin1(text))
                                 .arg(bitsOf(value), 8, 16, QLatin1Char('0'))
                                 .arg(bitsOf(back), 8, 16, QLatin1Char('0'))));
        // Never longer than the shortest round trip text plus the reader's margin.
        QVERIFY2(text.size() <= 16, text.constData());
    }
}

void TestResultFiles::csvFieldQuotesOnlyWhenNeeded_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain") << "frame01.csv" << QByteArray("frame01.csv");
    QTest::newRow("comma") << "a,b.csv" << QByteArray("\"a,b.csv\"");
    // The inner quotes are doubled and the whole field is then quoted, the form parseCsv() undoes.
    QTest::newRow("quote") << "say \"hi\".csv" << QByteArray("\"say \"\"hi\"\".csv\"");
    QTest::newRow("line end") << "two\nlines" << QByteArray("\"two\nlines\"");
    // A space at the start is enough to need quotes, though RFC 4180 would not ask for them.
    QTest::newRow("leading space") << " x.csv" << QByteArray("\" x.csv\"");
    QTest::newRow("number-like") << "12" << QByteArray("12");
    QTest::newRow("non-ASCII") << QStringLiteral("m\u00e4rz.csv")
                               << QStringLiteral("m\u00e4rz.csv").toUtf8();
}

void TestResultFiles::csvFieldQuotesOnlyWhenNeeded()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, field);
    QCOMPARE(csvField(name), field);
}

void TestResultFiles::distancesCsvReadsBackBitForBit()
{
    // Names that need quoting, with one given twice. The distances file keeps a repeated name as
    // it is, unlike the matrix, whose labels are numbered apart.
    const QStringList names = { QStringLiteral("plain.csv"),      QStringLiteral("a,b.csv"),
                                QStringLiteral("say \"hi\".csv"), QStringLiteral("two\nlines.csv"),
                                QStringLiteral(" padded.csv"),    QStringLiteral("plain.csv") };
    FrameSet set;
    for (int i = 0; i < names.size(); ++i)
        set.push_back(makeFrame(3, names[i], [i](int k) { return float(i * 7 + k) / 3.0f; }));
    // A centre's distances and the matrix's means, plus the awkward values.
    const std::vector<Frame *> frames = pointers(set);
    std::vector<float> distances;
    // The third frame is the centre and is also in the list, so its own distance is among those
    // written.
    distancesFromCentre(simpleDistance, *frames[2], frames, distances);
    DistanceMatrix matrix;
    matrix.setInput(simpleDistance, frames);
    std::vector<float> means;
    for (size_t i = 0; i < frames.size(); ++i)
        means.push_back(matrix.meanDistance(i));
    // The awkward values replace computed ones after the means are taken, so they test only the
    // writing and reading of text.
    distances[3] = floatFromBits(0xffc00000u); // a NaN whose sign bit is set
    means[4] = -inf;
    // Three times the smallest subnormal, about 4.2e-45.
    distances[5] = floatFromBits(3u);

    const QString path = dir->filePath(QStringLiteral("distances.csv"));
    writeDistancesCsv(path, frames, distances, means);
    const QByteArray bytes = readAll(path);
    // The reading side treats NaNs as equal whatever their sign, so a written sign would go
    // unnoticed there. This looks for it in the raw bytes.
    QVERIFY(!bytes.contains("-nan"));
    const auto rows = parseCsv(bytes);
    // Six frames and a header make seven rows. The name with a line end in it takes two lines of
    // the file but is still one row.
    QCOMPARE(int(rows.size()), int(frames.size()) + 1);
    QCOMPARE(rows[0], (std::vector<QString> { QStringLiteral("frame"), QStringLiteral("distance"),
                                              QStringLiteral("mean_distance") }));
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto &row = rows[i + 1];
        QCOMPARE(int(row.size()), 3);
        QCOMPARE(row[0], frames[i]->name());
        bool ok = false;
        QVERIFY(sameFloat(readBack(row[1], &ok), distances[i]));
        QVERIFY(ok);
        QVERIFY(sameFloat(readBack(row[2], &ok), means[i]));
        QVERIFY(ok);
    }
}

void TestResultFiles::distancesCsvRefusesListsOfOtherLengths()
{
    FrameSet set = { makeFrame(2, QStringLiteral("a"), [](int k) { return float(k); }),
                     makeFrame(2, QStringLiteral("b"), [](int k) { return float(-k); }) };
    const QString path = dir->filePath(QStringLiteral("distances.csv"));
    // Two frames with one distance and two means: a single list of the wrong length is enough to
    // be refused, and this happens before a file appears at the path.
    const QString message = raisedMessage([&] {
        writeDistancesCsv(path, pointers(set), { 1.0f }, { 1.0f, 2.0f });
    });
    QCOMPARE(messageText(message, QStringLiteral("result_files")),
             QStringLiteral("[2] frames need as many distances and means, not [1] and [2]"));
    QVERIFY(!QFile::exists(path));
}

void TestResultFiles::matrixReadsBackBitForBit_data()
{
    QTest::addColumn<QString>("measure");
    QTest::addColumn<bool>("kept");
    // Two rows for each built-in measure: one with the distances held in the matrix, one with the
    // byte bound set too low for that.
    for (const BuiltinMeasure &measure : builtinMeasures()) {
        const QString name = QString::fromLatin1(measure.name);
        QTest::newRow(qPrintable(name + QStringLiteral(", kept"))) << name << true;
        QTest::newRow(qPrintable(name + QStringLiteral(", past the bound"))) << name << false;
    }
}

void TestResultFiles::matrixReadsBackBitForBit()
{
    QFETCH(QString, measure);
    QFETCH(bool, kept);
    const DistanceFunction f = findDistanceFunction(measure);
    QVERIFY(f);
    std::mt19937 random(7);
    std::normal_distribution<float> normal(0.0f, 3.0f);
    FrameSet set;
    for (int i = 0; i < 9; ++i)
        set.push_back(
            makeFrame(5, QStringLiteral("f%1.csv").arg(i), [&](int) { return normal(random); }));
    // Only frame 4 holds the NaN, so the comparison also covers NaN cells lying among ordinary
    // ones.
    set[4]->cell(1, 2) = quietNan; // its row and column of distances become NaN
    const std::vector<Frame *> frames = pointers(set);
    // Room for 4 floats, while 9 frames have 81 distances, so the matrix can't keep them.
    if (!kept)
        DistanceMatrix::setByteBound(sizeof(float) * 4);
    DistanceMatrix matrix;
    matrix.setInput(f, frames);
    const QString path = dir->filePath(QStringLiteral("matrix.csv"));
    writeDistanceMatrix(path, frames, matrix);
    // Confirms that the row really took the path it is named for. Without this both rows could
    // pass through the same one.
    QCOMPARE(matrix.isKept(), kept);

    // Every cell as written, the diagonal included (the frame reader sets that to 0).
    const auto rows = parseCsv(readAll(path));
    QCOMPARE(int(rows.size()), int(frames.size()) + 1);
    for (size_t i = 0; i < frames.size(); ++i) {
        QCOMPARE(int(rows[i + 1].size()), int(frames.size()) + 1);
        for (size_t j = 0; j < frames.size(); ++j) {
            // Measured afresh from the two frames rather than asked of the matrix, so an error in
            // the matrix shows up as well as one in the text. The row's frame is the first
            // argument and the column's the second.
            const float expected = f(*frames[i], *frames[j]);
            bool ok = false;
            const float written = readBack(rows[i + 1][j + 1], &ok);
            if (!ok || !sameFloat(written, expected))
                QFAIL(qPrintable(QStringLiteral("(%1, %2): %3 written, %4 measured")
                                     .arg(i)
                                     .arg(j)
                                     .arg(rows[i + 1][j + 1])
                                     .arg(expected)));
        }
    }
    // And Corvane loads it, the frame names as the concepts.
    Frame back;
    back.load(path);
    QCOMPARE(back.conceptCount(), int(frames.size()));
    // One cell per row is enough here, as all were compared above. Column (i + 1) % 9 is never the
    // diagonal, which the reader overwrites: row 0 looks at column 1, and row 8 wraps round to
    // column 0.
    for (int i = 0; i < back.conceptCount(); ++i) {
        QCOMPARE(back.conceptName(i), frames[size_t(i)]->name());
        QVERIFY(sameFloat(back.cell(i, (i + 1) % back.conceptCount()),
                          f(*frames[size_t(i)], *frames[size_t(i + 1) % frames.size()])));
    }
    QVERIFY(!readAll(path).contains("-nan"));
}

void TestResultFiles::matrixLabelsAreDistinct()
{
    // Two folders' files of one name, and a name that looks like a numbered copy.
    FrameSet set;
    for (const char *name : { "a.csv", "a.csv (2)", "a.csv", "a.csv", "b.csv" })
        set.push_back(makeFrame(2, QString::fromLatin1(name), [](int k) { return float(k); }));
    const std::vector<Frame *> frames = pointers(set);
    // The second plain a.csv can't become "a.csv (2)", as another frame has that name already, so
    // it takes (3) and the next takes (4). The first of a repeated name keeps its text.
    QCOMPARE(matrixLabels(frames),
             (std::vector<QString> { QStringLiteral("a.csv"), QStringLiteral("a.csv (2)"),
                                     QStringLiteral("a.csv (3)"), QStringLiteral("a.csv (4)"),
                                     QStringLiteral("b.csv") }));
    DistanceMatrix matrix;
    matrix.setInput(simpleDistance, frames);
    const QString path = dir->filePath(QStringLiteral("matrix.csv"));
    writeDistanceMatrix(path, frames, matrix);
    Frame back;
    // Loading shows that the numbered labels also serve as separate concept names in the file.
    back.load(path);
    QCOMPARE(back.conceptCount(), 5);
    QCOMPARE(back.conceptName(3), QStringLiteral("a.csv (4)"));
}

void TestResultFiles::matrixLabelsOfManyRepeatedNames()
{
    // One file given 20,000 times, and a name among them that looks like
    // one of its numbered copies.
    FrameSet set;
    // The look-alike name comes at index 10, after the copy at index 2 that would have taken it.
    // Labels given in one pass without knowing the later names would clash.
    for (int i = 0; i < 20000; ++i)
        set.push_back(makeFrame(1, i == 10 ? QStringLiteral("a (3)") : QStringLiteral("a"),
                                [](int) { return 0.0f; }));
    // "a", "a (2)", then "a (4)" onwards past the name "a (3)", which keeps
    // its own text.
    std::vector<QString> expected;
    // Index 1 gives 2, indexes 2 to 9 give 4 to 11, and from index 11 on the number is the index
    // plus 1. The series runs on from 11 to 12, since index 10 uses up no number of its own.
    for (int i = 0; i < 20000; ++i) {
        if (i == 0 || i == 10)
            expected.push_back(set[size_t(i)]->name());
        else
            expected.push_back(QStringLiteral("a (%1)").arg(i == 1 ? 2 : i < 10 ? i + 2 : i + 1));
    }
    QCOMPARE(matrixLabels(pointers(set)), expected);
}

void TestResultFiles::namesThatAreNotUtf8ReadBackApart()
{
    // File names with bytes that are not UTF-8, the '?' UTF-8 would put in
    // their place, the escape of one as text, and one file given twice.
    const QStringList names { decodeFileName("bad\xff.csv"), decodeFileName("bad\xfe.csv"),
                              QStringLiteral("bad?.csv"), QStringLiteral("bad\\uDCFF.csv"),
                              decodeFileName("bad\xfe.csv") };
    FrameSet set;
    for (int i = 0; i < names.size(); ++i)
        set.push_back(makeFrame(2, names[i], [i](int k) { return float(i + k); }));
    const std::vector<Frame *> frames = pointers(set);
    // The distances don't matter here, so one list of zeros serves as both distances and means.
    const std::vector<float> zeros(frames.size(), 0.0f);

    const QString csvPath = dir->filePath(QStringLiteral("distances.csv"));
    writeDistancesCsv(csvPath, frames, zeros, zeros);
    const QByteArray bytes = readAll(csvPath);
    // Text through UTF-8 and back as it was: every byte of the file is UTF-8.
    QCOMPARE(QString::fromUtf8(bytes).toUtf8(), bytes);
    const auto rows = parseCsv(bytes);
    QCOMPARE(int(rows.size()), names.size() + 1);
    // The valid names exactly as they are; the others apart from them and
    // from each other, the same file's twice alike.
    QCOMPARE(rows[3][0], QStringLiteral("bad?.csv"));
    QCOMPARE(rows[4][0], QStringLiteral("bad\\uDCFF.csv"));
    QCOMPARE(rows[2][0], QStringLiteral("bad\\uDCFE.csv"));
    QCOMPARE(rows[5][0], rows[2][0]);
    QVERIFY(rows[1][0] != rows[3][0] && rows[1][0] != rows[4][0] && rows[1][0] != rows[2][0]);

    // The matrix reads back as a frame, its labels those names (the file
    // given twice numbered), in the frames' order.
    DistanceMatrix matrix;
    matrix.setInput(simpleDistance, frames);
    const QString matrixPath = dir->filePath(QStringLiteral("matrix.csv"));
    writeDistanceMatrix(matrixPath, frames, matrix);
    Frame back;
    back.load(matrixPath);
    QCOMPARE(back.conceptCount(), int(frames.size()));
    // The first four frames have distinct names, so their labels match the first column of the
    // distances file. Only the fifth, a repeat of the second, gets a number.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(back.conceptName(i), rows[size_t(i) + 1][0]);
    QCOMPARE(back.conceptName(4), rows[5][0] + QStringLiteral(" (2)"));
    // The labels the function returns must be those the writer put in the file, in the same order.
    const std::vector<QString> labels = matrixLabels(frames);
    for (size_t i = 0; i < labels.size(); ++i)
        QCOMPARE(back.conceptName(int(i)), labels[i]);
}

void TestResultFiles::matrixOfIncompatibleFramesLeavesEarlierFile()
{
    // Past the bound the rows are measured while the file is written: the
    // frames' problem arrives after the header is out, and must not reach the path.
    FrameSet set = { makeFrame(2, QStringLiteral("a"), [](int k) { return float(k); }),
                     makeFrame(3, QStringLiteral("b"), [](int k) { return float(k); }) };
    // Room for one float, fewer than the four distances of two frames, which puts off the
    // measuring until the rows are written.
    DistanceMatrix::setByteBound(sizeof(float));
    DistanceMatrix matrix;
    matrix.setInput(simpleDistance, pointers(set));
    const QString path = dir->filePath(QStringLiteral("matrix.csv"));
    writeText(path, "earlier\n");
    const QString message =
        raisedMessage([&] { writeDistanceMatrix(path, pointers(set), matrix); });
    QCOMPARE(messageText(message), QStringLiteral("Frames [a] and [b] are not compatible"));
    QCOMPARE(readAll(path), QByteArray("earlier\n"));
    // The directory must hold the earlier file and nothing else, so a partly written file left
    // beside it would fail the test too.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files),
             QStringList { QStringLiteral("matrix.csv") });
}

void TestResultFiles::differenceReadsBackBitForBit()
{
    // The seed is fixed and the first frame is filled before the second, so both hold the same
    // values on each run.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> uniform(-1e3f, 1e3f);
    auto first = makeFrame(6, QStringLiteral("first.csv"), [&](int) { return uniform(random); });
    auto second = makeFrame(6, QStringLiteral("second.csv"), [&](int) { return uniform(random); });
    // This cell gives inf and the next one -inf, as only one side is infinite in each.
    first->cell(0, 1) = inf;
    second->cell(0, 2) = inf;
    first->cell(1, 0) = inf;
    second->cell(1, 0) = inf; // inf - inf: NaN
    first->cell(2, 3) = FLT_MAX;
    second->cell(2, 3) = -FLT_MAX; // overflows to inf
    const QString path = dir->filePath(QStringLiteral("difference.csv"));
    writeDifference(path, *first, *second);

    Frame back;
    back.load(path);
    QCOMPARE(back.conceptCount(), 6);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(back.conceptName(i), first->conceptName(i));
        for (int j = 0; j < 6; ++j) {
            // The same float subtraction is done here, first minus second, so rounding agrees to
            // the bit. The diagonal is expected as 0 because the frame reader sets it so.
            const float expected = i == j ? 0.0f : first->cell(i, j) - second->cell(i, j);
            QVERIFY2(sameFloat(back.cell(i, j), expected),
                     qPrintable(QStringLiteral("(%1, %2)").arg(i).arg(j)));
        }
    }
    // The loop only compares against a subtraction done in this test. These checks state the NaN
    // and the overflow outright.
    QVERIFY(std::isnan(back.cell(1, 0)));
    QCOMPARE(back.cell(2, 3), inf);
    QVERIFY(!readAll(path).contains("-nan"));
}

void TestResultFiles::differenceOfIncompatibleFramesWritesNothing()
{
    auto first = makeFrame(2, QStringLiteral("first.csv"), [](int k) { return float(k); });
    auto second = makeFrame(3, QStringLiteral("second.csv"), [](int k) { return float(k); });
    const QString path = dir->filePath(QStringLiteral("difference.csv"));
    const QString message = raisedMessage([&] { writeDifference(path, *first, *second); });
    QCOMPARE(messageText(message),
             QStringLiteral("Frames [first.csv] and [second.csv] are not compatible"));
    // With no earlier file at the path, a refused pair must not leave even an empty one.
    QVERIFY(!QFile::exists(path));
}

void TestResultFiles::failedWriteRaisesAndKeepsWhatWasThere_data()
{
    // The number picks the branch in the write lambda of the test: 0, 1, and anything else for the
    // difference.
    QTest::addColumn<int>("writer");
    QTest::newRow("distances") << 0;
    QTest::newRow("matrix") << 1;
    QTest::newRow("difference") << 2;
}

void TestResultFiles::failedWriteRaisesAndKeepsWhatWasThere()
{
    QFETCH(int, writer);
    FrameSet set = { makeFrame(2, QStringLiteral("a"), [](int k) { return float(k); }),
                     makeFrame(2, QStringLiteral("b"), [](int k) { return float(-k); }) };
    const std::vector<Frame *> frames = pointers(set);
    // The frames and lists are valid for each writer, so a raised message can only come from the
    // path. The matrix is built anew on each call.
    const auto write = [&](const QString &path) {
        if (writer == 0) {
            writeDistancesCsv(path, frames, { 0.0f, 1.0f }, { 0.5f, 0.5f });
        } else if (writer == 1) {
            DistanceMatrix matrix;
            matrix.setInput(simpleDistance, frames);
            writeDistanceMatrix(path, frames, matrix);
        } else {
            writeDifference(path, *frames[0], *frames[1]);
        }
    };
    // The failures are looked up under this module name whichever writer is running, as all three
    // are expected to report them from the same place.
    const QString module = QStringLiteral("atomic_file");

    // A directory in the way: it stays a directory, with what it held.
    const QString directory = dir->filePath(QStringLiteral("taken"));
    // The inner folder gives the directory contents, so the test can tell an untouched directory
    // from one removed and made again.
    QVERIFY(QDir().mkpath(directory + QStringLiteral("/inner")));
    QString message = raisedMessage([&] { write(directory); });
    // Only the start of the message and the path in brackets are checked, so the test doesn't
    // depend on which step of the write meets the directory.
    QVERIFY2(messageText(message, module).startsWith(QStringLiteral("Unable to ")),
             qPrintable(message));
    QVERIFY(messageText(message, module).contains(QLatin1Char('[') + directory + QLatin1Char(']')));
    QVERIFY(QFileInfo(directory).isDir());
    QVERIFY(QFileInfo::exists(directory + QStringLiteral("/inner")));

    // A parent that is a file (write permissions do not stop root): the file stays.
    const QString parent = dir->filePath(QStringLiteral("plain"));
    writeText(parent, "kept\n");
    const QString below = parent + QStringLiteral("/out.csv");
    message = raisedMessage([&] { write(below); });
    // Here the whole message is fixed. Opening a path below a plain file fails with ENOTDIR, and
    // the system's own text for that error follows the colon.
    QCOMPARE(messageText(message, module),
             QStringLiteral("Unable to open file [%1] for writing: %2")
                 .arg(below, QString::fromUtf8(std::strerror(ENOTDIR))));
    QCOMPARE(readAll(parent), QByteArray("kept\n"));

    // A good write over an earlier file replaces it whole.
    const QString good = dir->filePath(QStringLiteral("good.csv"));
    writeText(good, "earlier\n");
    // Called without raisedMessage(), so an exception here fails the test.
    write(good);
    QVERIFY(readAll(good) != QByteArray("earlier\n"));
    QVERIFY(readAll(good).endsWith('\n'));
}

// Provides main() with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestResultFiles)
#include "tst_result_files.moc"
