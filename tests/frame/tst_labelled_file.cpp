/*
 * Checks how a Frame is loaded from and saved as comma-separated text whose first line holds
 * names, using real files on disk. Loading tests write small files or take ones from
 * tests/data/labelled, then compare names, cells and error messages. Saving tests build a frame
 * with named(), save it with saveLabelled() and either compare the bytes or load them into a
 * second frame. Cells are mostly compared as bit patterns through bitsOf(). QtTest calls init()
 * before each test function and data row, so no run sees another's files.
 */
#include "frame/frame.h"
#include "support/fixture_path.h"
#include "support/raised_message.h"

#include <QtTest>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Returns the cells as raw 32-bit patterns, because float comparison is too loose and too strict
// at once: -0.0f equals 0.0f, and a NaN differs from itself. Relies on the frame holding its n by
// n cells as one contiguous block of floats.
std::vector<std::uint32_t> bitsOf(const Frame &frame)
{
    const int n = frame.conceptCount();
    std::vector<std::uint32_t> bits(size_t(n) * size_t(n));
    // An empty frame is left out because memcpy must not be given a null pointer, even for zero
    // bytes, and an empty vector's data() may be null.
    if (n > 0)
        std::memcpy(bits.data(), frame.data(), bits.size() * sizeof(float));
    return bits;
}

std::vector<QString> namesOf(const Frame &frame)
{
    std::vector<QString> names;
    frame.concepts(names);
    return names;
}

QString labelledData(const QString &name)
{
    return sourcePath(QStringLiteral("tests/data/labelled/") + name);
}

} // namespace

// A slot with a _data twin runs once for each row the twin adds, and QFETCH reads that row's
// columns by name and type, so the two must agree.
class TestLabelledFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void toolFilesLoadWithNamesAndBits_data();
    void toolFilesLoadWithNamesAndBits();
    void loadsNamesAndZeroDiagonal();
    void plainAndLabelledFramesDoNotFit();
    void rejectsMalformedFiles_data();
    void rejectsMalformedFiles();
    void failedLoadKeepsPreviousContent();

    void writesHeaderRowNamesAndQuotes();
    void namesWithLineEndsReadBack_data();
    void namesWithLineEndsReadBack();
    void writtenFileReadsBackBitForBit_data();
    void writtenFileReadsBackBitForBit();
    void randomBitsReadBack();
    void writeIntoMissingDirectoryIsReported();
    void failedWriteKeepsTheOldFile();

private:
    QString write(const QByteArray &content, const QString &name = QStringLiteral("f.csv"));
    // A frame with the given names, loaded from a labelled file.
    Frame named(const QStringList &names);

    // Replaced by init(), which also deletes the directory of the run before, with its files,
    // through the old object's destructor.
    QScopedPointer<QTemporaryDir> dir;
};

void TestLabelledFile::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
}

QString TestLabelledFile::write(const QByteArray &content, const QString &name)
{
    return writeFixture(*dir, name, content);
}

Frame TestLabelledFile::named(const QStringList &names)
{
    QByteArray text;
    for (const QString &name : names)
        text += ",\"" + name.toUtf8().replace("\"", "\"\"") + "\"";
    text += '\n';
    for (int r = 0; r < names.size(); ++r)
        text += QByteArray("0") + QByteArray(",0").repeated(names.size() - 1) + '\n';
    Frame frame;
    frame.load(write(text, QStringLiteral("named.csv")));
    return frame;
}

void TestLabelledFile::toolFilesLoadWithNamesAndBits_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("pandas to_csv()") << QStringLiteral("pandas_index.csv");
    QTest::newRow("pandas to_csv(index=False)") << QStringLiteral("pandas_no_index.csv");
    QTest::newRow("R write.csv") << QStringLiteral("r_row_names.csv");
    QTest::newRow("R write.csv(row.names = FALSE)") << QStringLiteral("r_no_row_names.csv");
}

void TestLabelledFile::toolFilesLoadWithNamesAndBits()
{
    QFETCH(QString, file);
    // numpy's plain copy of the same matrix, as the plain reader reads it.
    Frame plain;
    plain.load(labelledData(QStringLiteral("numpy_plain.csv")));
    QCOMPARE(plain.conceptCount(), 5);
    QCOMPARE(plain.conceptName(4), QStringLiteral("E"));

    Frame frame;
    frame.load(labelledData(file));
    QCOMPARE(frame.name(), file);
    QCOMPARE(namesOf(frame),
             (std::vector<QString> { QStringLiteral("realgdp"), QStringLiteral("unemp"),
                                     QStringLiteral("infl"), QStringLiteral("cpi, core"),
                                     QStringLiteral("say \"hi\"") }));
    // Agreement with the plain reader wouldn't be enough alone: both could flush 1e-40, which lies
    // below FLT_MIN, to zero. Hence the two fixed values below.
    QCOMPARE(bitsOf(frame), bitsOf(plain));
    // The script's subnormal and huge value survived every writer.
    QCOMPARE(frame.cell(1, 0), 1e-40f);
    QCOMPARE(frame.cell(2, 3), 3e38f);
}

void TestLabelledFile::loadsNamesAndZeroDiagonal()
{
    Frame frame;
    frame.load(write("\xef\xbb\xbf\"\",\"a,b\", c \r\n\r\n\"a,b\",5,1.5\r\nc,-2e3,7\r\n"));
    QCOMPARE(namesOf(frame), (std::vector<QString> { QStringLiteral("a,b"), QStringLiteral("c") }));
    QCOMPARE(frame.cell(0, 1), 1.5f);
    QCOMPARE(frame.cell(1, 0), -2000.0f);
    // The file has 5 and 7 on the diagonal; loading replaces them by zero.
    QCOMPARE(frame.cell(0, 0), 0.0f);
    QCOMPARE(frame.cell(1, 1), 0.0f);
    QCOMPARE(frame.cell(QStringLiteral("c"), QStringLiteral("a,b")), -2000.0f);
}

void TestLabelledFile::plainAndLabelledFramesDoNotFit()
{
    Frame plain;
    plain.load(write("0,1\n1,0\n", QStringLiteral("plain.csv")));
    Frame labelled;
    labelled.load(write("A,B\n0,1\n1,0\n", QStringLiteral("named.csv")));
    // Named A and B like generated names: the lists are equal, so they fit.
    QVERIFY(plain.isCompatible(labelled));
    Frame other;
    other.load(write(",x,y\nx,0,1\ny,1,0\n", QStringLiteral("other.csv")));
    // Same size, but x and y differ from A and B, so the size alone doesn't make frames
    // compatible.
    QVERIFY(!plain.isCompatible(other));
    QCOMPARE(messageText(raisedMessage([&] { plain.checkCompatible(other); })),
             QStringLiteral("Frames [plain.csv] and [other.csv] are not compatible"));
}

void TestLabelledFile::rejectsMalformedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected"); // %1 stands for the path

    // Holds two placeholders: %1 for the path and %2 for the line, which the test fills with 1.
    // Rows that fail on a later line spell the number out instead.
    const QString at = QStringLiteral("File [%1] file line [%2]");
    QTest::newRow("header count")
        << QByteArray(",a,b,c\na,0,1\nb,1,0\n")
        << at
               + QStringLiteral(": the header has [4] fields; [2] data lines need [2] names, or "
                                "a corner and [2] names");
    QTest::newRow("names without data (a decimal comma row)")
        << QByteArray("\n0;1\n\n")
        << QStringLiteral("File [%1] file line [2]: the header is followed by no data line");
    // The second header field is an empty name as well, but the missing data is reported first.
    QTest::newRow("corner only") << QByteArray(",\n")
                                 << at
                                        + QStringLiteral(": the header is "
                                                         "followed by no data "
                                                         "line");
    QTest::newRow("empty name") << QByteArray("a,,c\n0,1,1\n1,0,1\n1,1,0\n")
                                << at + QStringLiteral(": header field [2] is an empty name");
    QTest::newRow("empty quoted name, after blank lines")
        << QByteArray("\n\n,a,\"\"\na,0,1\nb,1,0\n")
        << QStringLiteral("File [%1] file line [3]: header field [3] is an empty name");
    QTest::newRow("duplicate name")
        << QByteArray(",a,b,a\na,0,1,1\nb,1,0,1\na,1,1,0\n")
        << at + QStringLiteral(": header field [4] repeats the name [a] of field [2]");
    QTest::newRow("unterminated quote")
        << QByteArray(",a,\"b\na,0,1\nb,1,0\n")
        << at + QStringLiteral(": field [3] opens a quote that the file does not close");
    QTest::newRow("text after quote")
        << QByteArray(",a\n\"a\"x,0\n")
        << QStringLiteral("File [%1] file line [2]: field [1] has text after its closing quote");
    QTest::newRow("first data line fits neither count")
        << QByteArray(",a,b\na,0,1,2\nb,1,0\n")
        << QStringLiteral("File [%1] file line [2] has [4] fields; expected [2] numbers, or a "
                          "row name and [2] numbers");
    QTest::newRow("later line without its row name")
        << QByteArray(",a,b\na,0,1\n\n1,0\n")
        << QStringLiteral("File [%1] file line [4] has [2] fields; expected a row name and [2] "
                          "numbers, as on the first data line");
    QTest::newRow("later line with a row name")
        << QByteArray("a,b\n0,1\nb,1,0\n")
        << QStringLiteral("File [%1] file line [3] has [3] fields; expected [2] numbers, as on "
                          "the first data line");
    QTest::newRow("row name differs")
        << QByteArray(",a,b\na,0,1\nc,1,0\n")
        << QStringLiteral("File [%1] file line [3]: row name [c] differs from column name [b]");
    // 1e39 is above FLT_MAX, about 3.4e38, and is refused instead of becoming infinity. Values are
    // counted after the row name, so the third field is value 2.
    QTest::newRow("bad number")
        << QByteArray(",a,b\na,0,1e39\nb,1,0\n")
        << QStringLiteral("File [%1] file line [2]: value [2] (column [b]) isn't a valid float: "
                          "[1e39]");
    QTest::newRow("quoted number")
        << QByteArray("a,b\n\"0\",1\n1,0\n")
        << QStringLiteral("File [%1] file line [2]: value [1] (column [a]) isn't a valid float: "
                          "[\"0\"]");

    // A record that spans lines is reported where it starts; the lines after
    // it keep their own numbers.
    QTest::newRow("bad value after names over several lines")
        << QByteArray(",\"a\n\nb\",c\n\"a\n\nb\",0,1\nc,1,x\n")
        << QStringLiteral("File [%1] file line [7]: value [2] (column [c]) isn't a valid float: "
                          "[x]");
    QTest::newRow("row name over two lines differs")
        << QByteArray(",\"a\nb\",c\n\n\"a\nB\",0,1\nc,1,0\n")
        << QStringLiteral("File [%1] file line [4]: row name [a\nB] differs from column name "
                          "[a\nb]");
    QTest::newRow("CR LF inside a name")
        << QByteArray(",\"a\r\nb\"\r\n\"a\r\nb\",x\r\n")
        << QStringLiteral("File [%1] file line [3]: value [1] (column [a\nb]) isn't a valid float: "
                          "[x]");
    QTest::newRow("line count after a name over lines")
        << QByteArray(",\"a\nb\",c\n\"a\nb\",0,1\nc,1\n")
        << QStringLiteral("File [%1] file line [5] has [2] fields; expected a row name and [2] "
                          "numbers, as on the first data line");
    QTest::newRow("row name quote never closed")
        << QByteArray(",a,b\na,0,1\n\"b,1,0\n\n")
        << QStringLiteral("File [%1] file line [3]: field [1] opens a quote that the file does "
                          "not close");
    QTest::newRow("header quote never closed, after blank lines")
        << QByteArray("\n\n,a,\"b\na,0,1\n")
        << QStringLiteral("File [%1] file line [3]: field [3] opens a quote that the file does "
                          "not close");
}

void TestLabelledFile::rejectsMalformedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    const QString path = write(content);
    Frame frame;
    expected = expected.arg(path);
    // Only the texts built from at still have a placeholder here; QString::arg() warns when there
    // is none to replace.
    if (expected.contains(QLatin1String("%2")))
        expected = expected.arg(1);
    QCOMPARE(messageText(raisedMessage([&] { frame.load(path); })), expected);
    QCOMPARE(frame.conceptCount(), 0);
    QVERIFY(frame.name().isNull());
}

void TestLabelledFile::failedLoadKeepsPreviousContent()
{
    Frame frame;
    frame.load(write(",x,y\nx,0,2\ny,3,0\n", QStringLiteral("good.csv")));
    const std::vector<std::uint32_t> before = bitsOf(frame);
    // The first text fails on a row name of a labelled file. The second starts with the number 0,
    // so it goes to the plain reader, which must keep the old content just as well.
    for (const QByteArray &bad : { QByteArray(",a,b\na,0,1\nc,1,0\n"), QByteArray("0,x\n1,0\n") }) {
        QVERIFY(!raisedMessage([&] { frame.load(write(bad)); }).isNull());
        QCOMPARE(frame.name(), QStringLiteral("good.csv"));
        QCOMPARE(namesOf(frame),
                 (std::vector<QString> { QStringLiteral("x"), QStringLiteral("y") }));
        QCOMPARE(bitsOf(frame), before);
    }
}

void TestLabelledFile::writesHeaderRowNamesAndQuotes()
{
    // Of these names only realgdp can go without quotes: the others hold a comma, read as a
    // number, start with a space or hold quotes.
    Frame frame = named({ QStringLiteral("realgdp"), QStringLiteral("a,b"), QStringLiteral("1.5"),
                          QStringLiteral(" pad"), QStringLiteral("say \"hi\"") });
    // They fill row 1, so -0.0f lands on the diagonal, cell (1, 1). The writer puts it out as -0;
    // only a load would make it zero.
    const float values[] = { 0.5f, -0.0f, 1e-45f, FLT_MAX, 0.1f };
    for (int c = 0; c < 5; ++c)
        frame.cell(1, c) = values[c];
    const QString path = dir->filePath(QStringLiteral("out.csv"));
    frame.saveLabelled(path);
    QFile file(path);
    // Without QIODevice::Text the line ends are compared as the bytes on disk; a CR written before
    // LF would show.
    QVERIFY(file.open(QIODevice::ReadOnly));
    // FLT_MAX's shortest text, 3.4028235e+38, reads through a double beyond
    // the float range, so the writer gives it one more digit.
    QCOMPARE(file.readAll(), QByteArray(",realgdp,\"a,b\",\"1.5\",\" pad\",\"say \"\"hi\"\"\"\n"
                                        "realgdp,0,0,0,0,0\n"
                                        "\"a,b\",0.5,-0,1e-45,3.402823466e+38,0.1\n"
                                        "\"1.5\",0,0,0,0,0\n"
                                        "\" pad\",0,0,0,0,0\n"
                                        "\"say \"\"hi\"\"\",0,0,0,0,0\n"));
}

void TestLabelledFile::namesWithLineEndsReadBack_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("read"); // the names as read back
    const QStringList plain { QStringLiteral("a\nb"), QStringLiteral("ends\n"),
                              QStringLiteral("\nstarts") };
    QTest::newRow("LF") << plain << plain;
    QTest::newRow("CR LF reads as LF")
        << QStringList { QStringLiteral("a\r\nb"), QStringLiteral("c") }
        << QStringList { QStringLiteral("a\nb"), QStringLiteral("c") };
    // Blank lines are skipped between records but must survive inside quotes, even one holding
    // just a space and a tab.
    const QStringList blank { QStringLiteral("a\n\nb"), QStringLiteral("x\n \t\ny"),
                              QStringLiteral("z") };
    QTest::newRow("blank lines inside") << blank << blank;
    const QStringList quotes { QStringLiteral("say \"hi\"\nthere"), QStringLiteral("\"\n\""),
                               QStringLiteral("a,\nb") };
    QTest::newRow("quotes and commas") << quotes << quotes;
    // A CR changes only when LF follows it directly. For the name ending in CR the closing quote
    // comes between the two.
    const QStringList lone { QStringLiteral("a\rb"), QStringLiteral("a\r") };
    QTest::newRow("lone CR") << lone << lone;
}

void TestLabelledFile::namesWithLineEndsReadBack()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, read);
    Frame frame = named(names);
    for (int r = 0; r < frame.conceptCount(); ++r) {
        // The off-diagonal values differ from one another and are exact in float, such as 21.5 in
        // cell (2, 1), so a shifted or swapped cell shows. The diagonal stays 0 because loading
        // sets it to 0.
        for (int c = 0; c < frame.conceptCount(); ++c)
            frame.cell(r, c) = r == c ? 0.0f : float(r * 10 + c) + 0.5f;
    }
    const QString path = dir->filePath(QStringLiteral("out.csv"));
    frame.saveLabelled(path);
    Frame back;
    back.load(path);
    QCOMPARE(namesOf(back), std::vector<QString>(read.begin(), read.end()));
    QCOMPARE(bitsOf(back), bitsOf(frame));
}

void TestLabelledFile::writtenFileReadsBackBitForBit_data()
{
    QTest::addColumn<float>("value");
    QTest::newRow("negative zero") << -0.0f;
    QTest::newRow("smallest subnormal") << FLT_TRUE_MIN;
    QTest::newRow("largest subnormal") << std::nextafter(FLT_MIN, 0.0f);
    QTest::newRow("negative subnormal") << -3e-42f;
    QTest::newRow("FLT_MIN") << FLT_MIN;
    QTest::newRow("FLT_MAX") << FLT_MAX;
    QTest::newRow("-FLT_MAX") << -FLT_MAX;
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity();
    QTest::newRow("-infinity") << -std::numeric_limits<float>::infinity();
    QTest::newRow("Qt's NaN") << float(qQNaN());
    QTest::newRow("one third") << 1.0f / 3.0f;
    QTest::newRow("16777217 rounds") << 16777216.0f;
}

void TestLabelledFile::writtenFileReadsBackBitForBit()
{
    QFETCH(float, value);
    Frame frame = named({ QStringLiteral("a"), QStringLiteral("b") });
    // The value goes above the diagonal and its negative below, as the diagonal would be zeroed by
    // the load.
    frame.cell(0, 1) = value;
    // Only the NaN the reader makes reads back as itself: no sign, no payload.
    frame.cell(1, 0) = std::isnan(value) ? value : -value;
    const QString path = dir->filePath(QStringLiteral("out.csv"));
    frame.saveLabelled(path);
    Frame back;
    back.load(path);
    QCOMPARE(namesOf(back), namesOf(frame));
    QCOMPARE(bitsOf(back), bitsOf(frame));
}

void TestLabelledFile::randomBitsReadBack()
{
    // Every kind of float, through the reader's double rounding.
    const int n = 64;
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << QStringLiteral("c%1").arg(i);
    Frame frame = named(names);
    std::mt19937 random(5);
    for (int round = 0; round < 8; ++round) {
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                std::uint32_t bits = std::uint32_t(random());
                float value;
                std::memcpy(&value, &bits, sizeof value);
                // About one pattern in 256 is a NaN, some 16 per round, and text can't carry its
                // sign or payload. They become the one NaN the reader makes.
                if (std::isnan(value))
                    value = float(qQNaN());
                frame.cell(r, c) = r == c ? 0.0f : value;
            }
        }
        const QString path = dir->filePath(QStringLiteral("random.csv"));
        frame.saveLabelled(path);
        Frame back;
        back.load(path);
        QCOMPARE(bitsOf(back), bitsOf(frame));
    }
}

void TestLabelledFile::writeIntoMissingDirectoryIsReported()
{
    Frame frame = named({ QStringLiteral("a") });
    const QString path = dir->filePath(QStringLiteral("missing/out.csv"));
    // The reason comes from strerror() at run time, since its wording differs between systems.
    // Both placeholders are filled in one arg() call, so a percent sign in the path isn't taken
    // for one.
    QCOMPARE(messageText(raisedMessage([&] { frame.saveLabelled(path); }),
                         QStringLiteral("atomic_file")),
             QStringLiteral("Unable to open file [%1] for writing: %2")
                 .arg(path, QString::fromUtf8(std::strerror(ENOENT))));
    QVERIFY(!QFileInfo::exists(path));
}

void TestLabelledFile::failedWriteKeepsTheOldFile()
{
    // A directory where the file should go: nothing is written over it.
    Frame frame = named({ QStringLiteral("a") });
    const QString path = dir->filePath(QStringLiteral("taken"));
    QVERIFY(QDir().mkpath(path));
    QVERIFY(!raisedMessage([&] { frame.saveLabelled(path); }).isNull());
    QVERIFY(QFileInfo(path).isDir());
}

// Makes a main() without an application object. The moc output has to be included because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_APPLESS_MAIN(TestLabelledFile)
#include "tst_labelled_file.moc"
