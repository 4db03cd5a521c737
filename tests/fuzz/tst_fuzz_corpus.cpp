#include "fuzz/frame_check.h"

#include "app/general_exception.h"
#include "frame/frame.h"
#include "support/raised_message.h"

#include <QtTest>

#include <sys/resource.h>

namespace {

#ifndef CORVANE_ADDRESS_SANITIZER
// Peak resident memory of this process so far, in bytes.
qint64 peakResidentBytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}
#endif

} // namespace

// Every file of the fuzzer's corpus (seeds and the regressions it found) is
// run through the same checks as the fuzzer runs, so the plain test run keeps
// every finding fixed.
class TestFuzzCorpus : public QObject
{
    Q_OBJECT

private slots:
    void corpus_data();
    void corpus();
    void hugeRowCount_data();
    void hugeRowCount();

private:
    QTemporaryDir dir;
};

void TestFuzzCorpus::corpus_data()
{
    QTest::addColumn<QString>("file");
    QDirIterator it(QStringLiteral(CORVANE_FUZZ_CORPUS), QDir::Files, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    files.sort();
    QVERIFY2(files.size() >= 10, "the seed corpus is missing");
    const QDir root(QStringLiteral(CORVANE_FUZZ_CORPUS));
    for (const QString &file : files)
        QTest::newRow(qPrintable(root.relativeFilePath(file))) << file;
}

void TestFuzzCorpus::corpus()
{
    QFETCH(QString, file);
    QFile input(file);
    QVERIFY(input.open(QIODevice::ReadOnly));
    const QString failure = checkFrameBytes(input.readAll(), dir.filePath(QStringLiteral("input")));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// Line counts whose square of cells would need gigabytes: a reader that sizes
// anything by rows x rows before the fields are counted runs out of memory
// here. Each must fail fast with the message of its first short line.
void TestFuzzCorpus::hugeRowCount_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    const int lines = 1000000; // 10^12 cells, 4 TB
    QByteArray shortLines;
    shortLines.reserve(2 * lines);
    for (int i = 0; i < lines; ++i)
        shortLines.append("0\n");
    QTest::newRow("a million one-value lines")
        << shortLines << QStringLiteral("Line [1] has invalid concept count");

    // The first row is as long as the row count asks (10^5 values, 40 GB of
    // cells); only the second row shows the file is wrong.
    const int rows = 100000;
    QByteArray longFirstRow;
    longFirstRow.reserve(4 * rows);
    for (int i = 0; i < rows; ++i)
        longFirstRow.append(i + 1 < rows ? "0," : "0\n");
    for (int i = 1; i < rows; ++i)
        longFirstRow.append("0\n");
    QTest::newRow("one full row, then short rows")
        << longFirstRow << QStringLiteral("Line [2] has invalid concept count");
}

void TestFuzzCorpus::hugeRowCount()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    const QString path = dir.filePath(QStringLiteral("huge.csv"));
#ifndef CORVANE_ADDRESS_SANITIZER
    const qint64 before = peakResidentBytes();
#endif
    const QString failure = checkFrameBytes(bytes, path);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    Frame frame;
    const QString raised = raisedMessage([&] { frame.load(path); });
    QVERIFY2(raised.endsWith(QStringLiteral(" : ") + message), qPrintable(raised));

#ifndef CORVANE_ADDRESS_SANITIZER
    // The readers hold the text a few times over (bytes, UTF-16 lines, split
    // fields); nothing near rows x rows cells. AddressSanitizer's quarantine
    // and shadow memory make the number meaningless there.
    const qint64 grown = peakResidentBytes() - before;
    const qint64 bound = 64 * bytes.size() + (64 << 20);
    QVERIFY2(grown <= bound,
             qPrintable(QStringLiteral("peak memory grew by %1 bytes for %2 input bytes")
                            .arg(grown)
                            .arg(bytes.size())));
#endif
}

QTEST_GUILESS_MAIN(TestFuzzCorpus)
#include "tst_fuzz_corpus.moc"
