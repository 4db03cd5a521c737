#include "frame/frame.h"
#include "frame/gzip_text.h"
#include "frame/load_error.h"
#include "support/fixture_path.h"
#include "support/large_frames.h"
#include "support/raised_message.h"
#include "support/write_failures.h"

#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::vector<float> cellsOf(const Frame &frame)
{
    const int n = frame.conceptCount();
    return std::vector<float>(frame.data(), frame.data() + size_t(n) * size_t(n));
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

} // namespace

class TestFrameFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void loadsValidFiles_data();
    void loadsValidFiles();
    void loadsFixtureWithCrLfAndBlankLines();
    void rejectsInvalidFiles_data();
    void rejectsInvalidFiles();
    void rejectsTrailingCommaFixture();
    void nameIsLastSlashPart_data();
    void nameIsLastSlashPart();
    void missingFileIsReported();
    void directoryIsReported();
    void devicesAndPipesAreNotRead_data();
    void devicesAndPipesAreNotRead();
    void failedLoadKeepsPreviousContent();
    void cancelledLoadKeepsPreviousContent_data();
    void cancelledLoadKeepsPreviousContent();
    void emptyFileGivesEmptyFrame();
    void fileTooLargeForMemoryIsReported();
    void refusedFileMemoryStaysNearItsSize_data();
    void refusedFileMemoryStaysNearItsSize();

    void savesRowsWithoutFinalLineEnd();
    void savesIntoWorkingDirectoryForEmptyDirectory();
    void savesNumbersInShortestSixDigitForm_data();
    void savesNumbersInShortestSixDigitForm();
    void saveIntoMissingDirectoryIsReported();
    void failedSaveIsReportedAndKeepsTheEarlierFile();
    void savedFileReadsBack();

private:
    QString write(const QByteArray &content, const QString &name = QStringLiteral("f.txt"));

    QScopedPointer<QTemporaryDir> dir;
};

void TestFrameFile::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
}

QString TestFrameFile::write(const QByteArray &content, const QString &name)
{
    return writeFixture(*dir, name, content);
}

void TestFrameFile::loadsValidFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("count");
    QTest::addColumn<std::vector<float>>("cells");

    const std::vector<float> three { 0, 1, 2, 1, 0, 3, 2, 3, 0 };
    QTest::newRow("LF") << QByteArray("0,1,2\n1,0,3\n2,3,0\n") << 3 << three;
    QTest::newRow("CR LF") << QByteArray("0,1,2\r\n1,0,3\r\n2,3,0\r\n") << 3 << three;
    QTest::newRow("no final line end") << QByteArray("0,1,2\n1,0,3\n2,3,0") << 3 << three;
    QTest::newRow("blank and white-space lines anywhere")
        << QByteArray("\n \n0,1,2\n\t\n1,0,3\n   \n2,3,0\n\n \t \n") << 3 << three;
    QTest::newRow("diagonal forced to 0")
        << QByteArray("5,1\n1,5\n") << 2 << std::vector<float> { 0, 1, 1, 0 };
    QTest::newRow("white space around numbers")
        << QByteArray("0 , 1.5\n-2e3 , 0\n") << 2 << std::vector<float> { 0, 1.5f, -2000, 0 };
    QTest::newRow("signs, exponents, bare points")
        << QByteArray("0,+.5,1.\n-1E-2,0,7e+1\n3,2.5e0,9\n") << 3
        << std::vector<float> { 0, 0.5f, 1, -0.01f, 0, 70, 3, 2.5f, 0 };
    QTest::newRow("1e38 is in range")
        << QByteArray("0,1e38\n-1e38,0\n") << 2 << std::vector<float> { 0, 1e38f, -1e38f, 0 };
    QTest::newRow("one concept") << QByteArray("42\n") << 1 << std::vector<float> { 0 };
    QTest::newRow("rounded once through double") << QByteArray("0,0.1\n0.30000001192092896,0\n")
                                                 << 2 << std::vector<float> { 0, 0.1f, 0.3f, 0 };
}

void TestFrameFile::loadsValidFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, count);
    QFETCH(std::vector<float>, cells);
    const QString path = write(content);
    Frame frame;
    frame.load(path);
    QCOMPARE(frame.conceptCount(), count);
    QCOMPARE(cellsOf(frame), cells);
    QCOMPARE(frame.name(), QStringLiteral("f.txt"));
    std::vector<QString> concepts;
    frame.concepts(concepts);
    QCOMPARE(int(concepts.size()), count);
    QCOMPARE(concepts.front(), QStringLiteral("A"));
}

void TestFrameFile::loadsFixtureWithCrLfAndBlankLines()
{
    Frame frame;
    frame.load(QStringLiteral(CORVANE_TEST_DATA "/crlf_blank_lines.csv"));
    QCOMPARE(frame.conceptCount(), 3);
    QCOMPARE(cellsOf(frame), (std::vector<float> { 0, 1, 2, 1, 0, 3, 2, 3, 0 }));
    QCOMPARE(frame.conceptName(2), QStringLiteral("C"));
    QCOMPARE(frame.name(), QStringLiteral("crlf_blank_lines.csv"));
}

void TestFrameFile::rejectsInvalidFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    const QString count = QStringLiteral("Line [%1] has invalid concept count");
    const QString value = QStringLiteral("value at line [%1] index [%2] isn't a valid float");
    QTest::newRow("comma at the end adds a field")
        << QByteArray("1,2,3,\n4,5,6\n7,8,9\n") << count.arg(1);
    QTest::newRow("empty field") << QByteArray("0,1,2\n1,,3\n2,3,0\n") << value.arg(2).arg(2);
    QTest::newRow("word") << QByteArray("0,1,2\n1,x,3\n2,3,0\n") << value.arg(2).arg(2);
    QTest::newRow("1e39 is out of range") << QByteArray("0,1e39\n1,0\n") << value.arg(1).arg(2);
    QTest::newRow("-1e39 is out of range") << QByteArray("0,1\n-1e39,0\n") << value.arg(2).arg(1);
    QTest::newRow("too many fields everywhere") << QByteArray("1,2,3\n4,5,6\n") << count.arg(1);
    QTest::newRow("too few fields on a later line")
        << QByteArray("1,2,3\n4,5,6\n7,8\n") << count.arg(3);
    QTest::newRow("blank lines are not counted")
        << QByteArray("\n\n0,1,zz\n1,0,2\n2,1,0\n") << value.arg(1).arg(3);
    QTest::newRow("bad value before bad count")
        << QByteArray("0,?\n1,2,3\n") << value.arg(1).arg(2);
    QTest::newRow("diagonal must still be a number")
        << QByteArray("x,1\n1,0\n") << value.arg(1).arg(1);
    // (A first line of no number at all would make a labelled file: one number here keeps it
    // plain.)
    QTest::newRow("decimal comma is a field separator")
        << QByteArray("0;1,2\n1,0\n") << value.arg(1).arg(1);
    QTest::newRow("lone CR does not end a line") << QByteArray("0,1\r1,0\r") << count.arg(1);
    QTest::newRow("percent in a field") << QByteArray("0,%s\n1,0\n") << value.arg(1).arg(2);
}

void TestFrameFile::rejectsInvalidFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    const QString path = write(content);
    Frame frame;
    QCOMPARE(messageText(raisedMessage([&] { frame.load(path); })), expected);
}

void TestFrameFile::rejectsTrailingCommaFixture()
{
    Frame frame;
    QCOMPARE(messageText(raisedMessage(
                 [&] { frame.load(QStringLiteral(CORVANE_TEST_DATA "/trailing_comma.csv")); })),
             QStringLiteral("Line [1] has invalid concept count"));
}

void TestFrameFile::nameIsLastSlashPart_data()
{
    QTest::addColumn<QString>("relative"); // below the temporary directory
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain file") << "week1.txt"
                                << "week1.txt";
    QTest::newRow("backslash is no separator") << "a\\b.csv"
                                               << "a\\b.csv";
    QTest::newRow("percent kept") << "100%.csv"
                                  << "100%.csv";
}

void TestFrameFile::nameIsLastSlashPart()
{
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    const QString path = write("0,1\n1,0\n", relative);
    QVERIFY(!path.isEmpty());
    Frame frame;
    frame.load(path);
    QCOMPARE(frame.name(), expected);

    // A path without "/" is its own name.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir->path()));
    Frame relativeFrame;
    relativeFrame.load(relative);
    QDir::setCurrent(previous);
    QCOMPARE(relativeFrame.name(), expected);
}

void TestFrameFile::missingFileIsReported()
{
    const QString path = dir->filePath(QStringLiteral("missing %d.csv"));
    Frame frame;
    QCOMPARE(messageText(raisedMessage([&] { frame.load(path); })),
             QStringLiteral("Failed to open file [%1]").arg(path));
}

void TestFrameFile::directoryIsReported()
{
    Frame frame;
    QCOMPARE(messageText(raisedMessage([&] { frame.load(dir->path()); })),
             QStringLiteral("Failed to open file [%1]").arg(dir->path()));
    QCOMPARE(frame.conceptCount(), 0);
}

void TestFrameFile::devicesAndPipesAreNotRead_data()
{
    QTest::addColumn<QString>("path"); // empty: a named pipe made by the test
    QTest::newRow("endless device") << "/dev/zero";
    QTest::newRow("named pipe without writer") << "";
}

void TestFrameFile::devicesAndPipesAreNotRead()
{
    QFETCH(QString, path);
    if (path.isEmpty()) {
        path = dir->filePath(QStringLiteral("pipe"));
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    if (!QFileInfo::exists(path))
        QSKIP("No such device on this machine");
    // Neither reads without end nor blocks: both are refused before reading.
    Frame frame;
    QCOMPARE(messageText(raisedMessage([&] { frame.load(path); })),
             QStringLiteral("Failed to open file [%1]").arg(path));
    QCOMPARE(frame.conceptCount(), 0);
}

void TestFrameFile::failedLoadKeepsPreviousContent()
{
    Frame frame;
    frame.load(write("0,1\n2,0\n", QStringLiteral("good.csv")));
    const std::vector<float> before = cellsOf(frame);
    const QStringList bad { write("0,1,2\n1,0\n2,1,0\n", QStringLiteral("count.csv")),
                            write("0,1\nq,0\n", QStringLiteral("value.csv")),
                            dir->filePath(QStringLiteral("absent.csv")) };
    for (const QString &path : bad) {
        QVERIFY(!raisedMessage([&] { frame.load(path); }).isEmpty());
        QCOMPARE(frame.name(), QStringLiteral("good.csv"));
        QCOMPARE(frame.conceptCount(), 2);
        QCOMPARE(frame.conceptName(1), QStringLiteral("B"));
        QCOMPARE(cellsOf(frame), before);
    }
}

void TestFrameFile::cancelledLoadKeepsPreviousContent_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("late"); // at once, or once the reading of the bytes is done
    // Questions past those `late` counts, inside a line the stream reader reads.
    QTest::addColumn<int>("inLine");
    const QByteArray plain = largeFrameText(400, false);
    const QByteArray labelled = largeFrameText(400, true);
    for (const bool late : { false, true }) {
        const QByteArray when = late ? ", late" : ", at once";
        QTest::newRow(("plain" + when).constData()) << plain << late << 0;
        QTest::newRow(("plain, stream reader" + when).constData())
            << "\xef\xbb\xbf\xff" + plain << late << 0;
        QTest::newRow(("labelled" + when).constData()) << labelled << late << 0;
        QTest::newRow(("labelled, stream reader" + when).constData()) << labelled + "\xff\n"
                                                                      << late << 0;
    }
    // One line of 500 KB, read as one piece: its reading asks as it goes.
    const QByteArray oneLine = QByteArray("0.25,").repeated(100000);
    QTest::newRow("plain, one line, late") << oneLine << true << 0;
    // Its text compresses a hundredfold: decompressing asks by the text made.
    QTest::newRow("gzip, one line, late") << gzipText(oneLine) << true << 0;

    // One line of 2 MB that starts with a byte that is not UTF-8: the fast
    // readers leave it to the stream reader at once, which asks about every
    // 64 KiB of the line too. The question halfway through its first pass
    // over the line says no.
    const QByteArray notUtf8 = "\xff" + QByteArray("0.25,").repeated(400000);
    const int halfLine = int(notUtf8.size() / (64 * 1024)) / 2;
    QTest::newRow("plain, one line, stream reader") << notUtf8 << true << halfLine;
    QTest::newRow("labelled, one line, stream reader") << "," + notUtf8 << true << halfLine;
    QTest::newRow("gzip, one line, stream reader") << gzipText(notUtf8) << true << halfLine;
}

void TestFrameFile::cancelledLoadKeepsPreviousContent()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, late);
    QFETCH(int, inLine);
    const QString path = write(content, QStringLiteral("large.csv"));
    // The poll that says no, from 1; late, one asked by a reader.
    const int cancelAt = (late ? int(content.size() / (64 * 1024)) + 3 : 1) + inLine;
    Frame frame;
    frame.load(write("0,1\n2,0\n", QStringLiteral("small.csv")));
    int polls = 0;
    bool loaded = true;
    // A load that is not cancelled refuses these files.
    const QString refusal =
        raisedMessage([&] { loaded = frame.load(path, [&] { return ++polls < cancelAt; }); });
    QVERIFY2(refusal.isEmpty(),
             qPrintable(QStringLiteral("%1 questions asked, then: %2").arg(polls).arg(refusal)));
    QVERIFY(!loaded);
    QCOMPARE(polls, cancelAt); // never asked again after a no
    QCOMPARE(frame.name(), QStringLiteral("small.csv"));
    QCOMPARE(cellsOf(frame), (std::vector<float> { 0, 1, 2, 0 }));
}

void TestFrameFile::emptyFileGivesEmptyFrame()
{
    for (const QByteArray &content : { QByteArray(), QByteArray("\n \r\n\t\n") }) {
        Frame frame;
        frame.load(write(content, QStringLiteral("empty.csv")));
        QCOMPARE(frame.conceptCount(), 0);
        QCOMPARE(frame.name(), QStringLiteral("empty.csv"));
        QVERIFY(frame.data() == nullptr);
    }
}

void TestFrameFile::fileTooLargeForMemoryIsReported()
{
#ifdef CORVANE_ADDRESS_SANITIZER
    QSKIP("The address sanitizer reserves more address space than the limit allows");
#else
    // 2000 rows of 2000 fields: 8 MB of text, 16 MB of cells. With the address
    // space capped a little above what the text needs, the cells do not fit.
    const int n = 2000;
    QByteArray row;
    for (int c = 0; c < n; ++c)
        row += c + 1 < n ? "1," : "1\n";
    QByteArray content;
    content.reserve(row.size() * n);
    for (int r = 0; r < n; ++r)
        content += row;
    const QString path = write(content, QStringLiteral("huge.csv"));
    content = QByteArray();

    Frame frame;
    frame.load(write("0,1\n1,0\n", QStringLiteral("small.csv")));

    QFile status(QStringLiteral("/proc/self/status"));
    QVERIFY(status.open(QIODevice::ReadOnly));
    const QByteArray vm = status.readAll();
    const qsizetype at = vm.indexOf("VmSize:");
    QVERIFY(at >= 0);
    const qint64 usedKb =
        vm.mid(at + 7, vm.indexOf('\n', at) - at - 7).trimmed().split(' ').first().toLongLong();
    QVERIFY(usedKb > 0);

    rlimit previous;
    QCOMPARE(getrlimit(RLIMIT_AS, &previous), 0);
    rlimit capped = previous;
    capped.rlim_cur = rlim_t(usedKb + 12 * 1024) * 1024;
    QCOMPARE(setrlimit(RLIMIT_AS, &capped), 0);
    LoadError error;
    const QString message = raisedMessage([&] {
        try {
            frame.load(path);
        } catch (const LoadFailure &failure) {
            error = failure.error();
            throw;
        }
    });
    QCOMPARE(setrlimit(RLIMIT_AS, &previous), 0);

    QCOMPARE(messageText(message), QStringLiteral("File [%1] is too large to load").arg(path));
    // Its first 4096 bytes end inside the second line, just after a comma:
    // no empty field, and no cause but the memory it needs, with its size.
    QCOMPARE(error.kind, LoadError::TooLarge);
    QCOMPARE(error.cause, QString());
    QCOMPARE(error.fileBytes, qint64(QFileInfo(path).size()));
    QVERIFY2(explainLoadError(error).contains(QString::number(QFileInfo(path).size())),
             qPrintable(explainLoadError(error)));
    QCOMPARE(frame.name(), QStringLiteral("small.csv"));
    QCOMPARE(frame.conceptCount(), 2);
#endif
}

void TestFrameFile::refusedFileMemoryStaysNearItsSize_data()
{
    QTest::addColumn<QByteArray>("content");
    // The limit on a compressed file's text (0: as loads have it), and the
    // size the bound is four times of (-1: the file's).
    QTest::addColumn<qint64>("gzipLimit");
    QTest::addColumn<qint64>("boundOf");
    // About 8 MB each; a byte that is not UTF-8 at the end sends a file to
    // the stream reader after the fast reader has read it all.
    const int lines = 2 << 20;
    QByteArray labelled = ",a\n";
    QByteArray plain;
    labelled.reserve(4 * lines + 8);
    plain.reserve(4 * lines + 8);
    for (int i = 0; i < lines; ++i) {
        labelled += "a,0\n";
        plain += "0,1\n";
    }
    const qint64 asLoaded = 0;
    const qint64 fileSize = -1;
    QTest::newRow("labelled, short lines") << labelled << asLoaded << fileSize;
    QTest::newRow("labelled, short lines, stream reader") << labelled + "\xff\n"
                                                          << asLoaded << fileSize;
    QTest::newRow("plain, short lines") << plain << asLoaded << fileSize;
    QTest::newRow("plain, short lines, stream reader") << plain + "\xff\n" << asLoaded << fileSize;

    // A square file whose last value is bad: every line is read first.
    const int n = 1400;
    QByteArray square = ",";
    for (int c = 0; c < n; ++c)
        square += "c" + QByteArray::number(c) + (c + 1 < n ? "," : "\n");
    for (int r = 0; r < n; ++r) {
        square += "c" + QByteArray::number(r);
        for (int c = 0; c < n; ++c)
            square += "," + QByteArray::number((r * 7 + c * 13) % 1000) + ".25";
        square += '\n';
    }
    square[square.size() - 2] = 'x';
    QTest::newRow("labelled square, bad last value") << square << asLoaded << fileSize;
    QTest::newRow("labelled square, bad last value, stream reader") << square + "\xff\n"
                                                                    << asLoaded << fileSize;

    // The whole file one line: the first line decides whether the file is
    // labelled, and only its start is looked at for that.
    const QByteArray numbers = QByteArray("0.25,").repeated(13 << 20);
    QTest::newRow("plain, one line of 65 MB") << numbers << asLoaded << fileSize;
    QTest::newRow("labelled, one line of names")
        << QByteArray("a,").repeated(4 << 20) << asLoaded << fileSize;
    const QByteArray compressed = gzipText(numbers);
    QTest::newRow("gzip, one line of 65 MB") << compressed << asLoaded << qint64(numbers.size());
    // The same line with a byte that is not UTF-8, which sends it to the
    // stream readers: they take the line a piece at a time and hold it once.
    const QByteArray notUtf8 = numbers + "\xff";
    QTest::newRow("plain, one line of 65 MB, stream reader") << notUtf8 << asLoaded << fileSize;
    // Ended by CR LF: the refused line is placed for the message without a
    // trimmed copy of it.
    QTest::newRow("plain, one line of 65 MB ending in CR LF, stream reader")
        << notUtf8 + "\r\n"
        << asLoaded << fileSize;
    // A control character to show escaped: the message's excerpt is made
    // from the start of the line alone.
    QTest::newRow("plain, one line of 65 MB with a control character, stream reader")
        << "\x01" + notUtf8 << asLoaded << fileSize;
    QTest::newRow("labelled, one line of 65 MB, stream reader")
        << "," + notUtf8 << asLoaded << fileSize;
    QTest::newRow("gzip, one line of 65 MB, stream reader")
        << gzipText(notUtf8) << asLoaded << qint64(notUtf8.size());
    // A quote that the file never closes: the header's fields are counted
    // without keeping the text of a quoted one.
    QTest::newRow("labelled, one line of 65 MB in an open quote, stream reader")
        << '"' + notUtf8 << asLoaded << fileSize;
    // Text that compresses a thousandfold, past a lowered limit: refused
    // before much of it is kept, so within the bound of the file itself.
    QTest::newRow("gzip, text past the limit")
        << gzipText(QByteArray(96 << 20, '0')) << qint64(48 << 20) << fileSize;
}

void TestFrameFile::refusedFileMemoryStaysNearItsSize()
{
#ifdef CORVANE_ADDRESS_SANITIZER
    QSKIP("The address sanitizer's shadow memory and quarantine decide the peak");
#else
    QFETCH(QByteArray, content);
    QFETCH(qint64, gzipLimit);
    QFETCH(qint64, boundOf);
    const QString path = write(content, QStringLiteral("refused.csv"));
    QVERIFY(!path.isEmpty());
    // In a process of its own, so that nothing this test did before sets
    // the peak.
    QStringList arguments { path };
    if (gzipLimit > 0)
        arguments << QString::number(gzipLimit);
    QProcess helper;
    helper.start(QStringLiteral(PEAK_LOAD_HELPER), arguments);
    QVERIFY(helper.waitForFinished(120000));
    QCOMPARE(helper.exitCode(), 0);
    const QList<QByteArray> words = helper.readAllStandardOutput().trimmed().split(' ');
    QCOMPARE(words.size(), 2);
    QCOMPARE(words[0], QByteArray("refused"));
    const qint64 grown = words[1].toLongLong();
    // The bytes of the file, the cells read before the file failed, a line
    // of text; never a string per line.
    const qint64 bound = 4 * (boundOf < 0 ? qint64(content.size()) : boundOf) + (32 << 20);
    QVERIFY2(grown <= bound, qPrintable(QStringLiteral("peak memory grew by %1 bytes for %2 bytes")
                                            .arg(grown)
                                            .arg(content.size())));
#endif
}

void TestFrameFile::savesRowsWithoutFinalLineEnd()
{
    Frame frame;
    frame.init(2);
    frame.setName(QStringLiteral("f"));
    const float cells[] = { 0, 1.5f, 2, 0 };
    std::copy(cells, cells + 4, frame.data());
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("out")));
    frame.save(dir->filePath(QStringLiteral("out")));
    QCOMPARE(readAll(dir->filePath(QStringLiteral("out/f"))), QByteArray("0,1.5\n2,0"));
}

void TestFrameFile::savesIntoWorkingDirectoryForEmptyDirectory()
{
    Frame frame;
    frame.init(1);
    frame.setName(QStringLiteral("single"));
    frame.cell(0, 0) = 3.0f;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir->path()));
    frame.save(QString());
    QDir::setCurrent(previous);
    QCOMPARE(readAll(dir->filePath(QStringLiteral("single"))), QByteArray("3"));

    Frame empty;
    empty.setName(QStringLiteral("none"));
    empty.save(dir->path());
    QCOMPARE(readAll(dir->filePath(QStringLiteral("none"))), QByteArray());
}

void TestFrameFile::savesNumbersInShortestSixDigitForm_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("rounded to six digits, exponent form")
        << 1234567.0f << QByteArray("1.23457e+06");
    QTest::newRow("exponent -4 stays plain") << 0.0001f << QByteArray("0.0001");
    QTest::newRow("exponent -5 switches") << 0.00001f << QByteArray("1e-05");
    QTest::newRow("exponent 5 stays plain") << 123456.0f << QByteArray("123456");
    QTest::newRow("trailing zeros dropped") << 2.5f << QByteArray("2.5");
    QTest::newRow("negative") << -1.5e-7f << QByteArray("-1.5e-07");
    QTest::newRow("large") << 3e38f << QByteArray("3e+38");
}

void TestFrameFile::savesNumbersInShortestSixDigitForm()
{
    QFETCH(float, value);
    QFETCH(QByteArray, text);
    Frame frame;
    frame.init(2);
    frame.setName(QStringLiteral("n"));
    std::fill(frame.data(), frame.data() + 4, value);
    frame.save(dir->path());
    QCOMPARE(readAll(dir->filePath(QStringLiteral("n"))),
             text + ',' + text + '\n' + text + ',' + text);
}

void TestFrameFile::saveIntoMissingDirectoryIsReported()
{
    Frame frame;
    frame.init(1);
    frame.setName(QStringLiteral("f"));
    const QString directory = dir->filePath(QStringLiteral("out"));
    QCOMPARE(messageText(raisedMessage([&] { frame.save(directory); })),
             QStringLiteral("Unable to open file [%1/f] for writing").arg(directory));
}

void TestFrameFile::failedSaveIsReportedAndKeepsTheEarlierFile()
{
    // The system takes 10 bytes of the file and no more: that is a failure,
    // and the frame saved before stays whole.
    Frame frame;
    frame.init(3);
    frame.setName(QStringLiteral("f"));
    std::fill(frame.data(), frame.data() + 9, 0.125f);
    frame.save(dir->path());
    const QString path = dir->filePath(QStringLiteral("f"));
    const QByteArray earlier = readAll(path);
    std::fill(frame.data(), frame.data() + 9, 2.5f);
    QString message;
    {
        const FileSizeLimit limited(10);
        message = raisedMessage([&] { frame.save(dir->path()); });
    }
    QCOMPARE(messageText(message, QStringLiteral("atomic_file")),
             QStringLiteral("Unable to write file [%1]: %2")
                 .arg(path, QString::fromUtf8(std::strerror(EFBIG))));
    QCOMPARE(readAll(path), earlier);
}

void TestFrameFile::savedFileReadsBack()
{
    Frame frame;
    frame.init(3);
    frame.setName(QStringLiteral("round.csv"));
    const float cells[] = { 9, 1.0f / 3.0f, -2e-9f, 1234567.0f, 7, 0.0001f, 65504.25f, -0.5f, 8 };
    std::copy(cells, cells + 9, frame.data());
    frame.save(dir->path());

    Frame back;
    back.load(dir->filePath(QStringLiteral("round.csv")));
    QCOMPARE(back.conceptCount(), 3);
    QCOMPARE(back.name(), QStringLiteral("round.csv"));
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const float written = frame.cell(r, c);
            // Six significant digits, as the text stream writes them.
            const float expected = r == c ? 0.0f : QString::number(written, 'g', 6).toFloat();
            QCOMPARE(back.cell(r, c), expected);
        }
    }
}

QTEST_APPLESS_MAIN(TestFrameFile)
#include "tst_frame_file.moc"
