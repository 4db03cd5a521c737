/*
 * Runs AtomicFile, writeFileAtomically and ResultSet on real folders and checks what is left
 * afterwards: the bytes under the target's name, the names in the folder and the message raised.
 * Most tests first put an earlier file in place, then let a write be committed, dropped or made to
 * fail by a file size limit, a full tmpfs or a bad path. New content may show only after commit;
 * until then, and after a failure, the earlier bytes must be there whole. ResultSet extends this
 * to several files at once and keeps a second writer out through a lock file.
 */
#include "frame/atomic_file.h"
#include "frame/result_set.h"
#include "support/raised_message.h"
#include "support/write_failures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// The marker text keeps a file that cannot be opened apart from an empty one, which a plain empty
// result would not.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// QVERIFY and QCOMPARE return from this helper only: a failure is recorded, but the calling test
// goes on. They also need it to return void.
void writeText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The same size gives the same bytes, so a test can call this again for the expected content. Lost
// or shifted pieces show up, since neighbouring letters differ: 28 bytes are a to z, then a and b.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

// The wording comes from the C library, so the tests compare with its text for the error number
// and not with fixed words.
QString reason(int error)
{
    return QString::fromUtf8(std::strerror(error));
}

} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void writesTheWholeFile_data();
    void writesTheWholeFile();
    void replacedFileKeepsItsPermissions();
    void followsALinkToTheFileItNames();
    void droppedFileLeavesThePathAlone();

    void failedWriteKeepsTheEarlierFile_data();
    void failedWriteKeepsTheEarlierFile();
    void fullFileSystemKeepsTheEarlierFile();
    void folderInTheWayIsRefused();
    void missingFolderIsRefused();

    void resultSetReplacesAllOrNothing();
    void resultSetFailureOnFullDiskChangesNothing();
    void secondWriterIsRefusedWhileTheFirstWrites();
    void folderOfResultsChangesPlacesWithTheNewSet_data();
    void folderOfResultsChangesPlacesWithTheNewSet();

    void messageWithoutOriginKeepsTheText_data();
    void messageWithoutOriginKeepsTheText();

private:
    std::unique_ptr<QTemporaryDir> dir;
};

void TestAtomicFile::init()
{
    // Replacing the pointer destroys the earlier QTemporaryDir, and its folder with it, so a row
    // never sees files another one left.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestAtomicFile::writesTheWholeFile_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<int>("pieces");
    // With no bytes there is no write call at all, and the commit must still replace the earlier
    // text with an empty file.
    QTest::newRow("empty") << qsizetype(0) << 1;
    QTest::newRow("small") << qsizetype(100) << 1;
    QTest::newRow("small pieces") << qsizetype(5000) << 100;
    QTest::newRow("larger than the buffer") << qsizetype(300000) << 1;
    QTest::newRow("pieces across the buffer") << qsizetype(300000) << 7;
}

void TestAtomicFile::writesTheWholeFile()
{
    QFETCH(qsizetype, size);
    QFETCH(int, pieces);
    const QString path = dir->filePath(QStringLiteral("out.csv"));
    writeText(path, "earlier\n");
    const QByteArray bytes = pattern(size);
    {
        AtomicFile file(path);
        // Adding 1 keeps the step above 0 and the number of writes within `pieces`: 300000 in 7
        // gives a step of 42858, so six full writes and a last one of 42852 bytes.
        const qsizetype step = size / pieces + 1;
        for (qsizetype at = 0; at < size; at += step)
            file.write(bytes.constData() + at, qMin(step, size - at));
        // Until the commit the earlier file is there, whole.
        QCOMPARE(readAll(path), QByteArray("earlier\n"));
        file.commit();
    }
    QCOMPARE(readAll(path), bytes);
    // No other name may be left in the folder, so a temporary file that survived the commit would
    // fail here.
    QCOMPARE(namesIn(dir->path()), QStringList { QStringLiteral("out.csv") });
}

void TestAtomicFile::replacedFileKeepsItsPermissions()
{
    const QString path = dir->filePath(QStringLiteral("private.csv"));
    writeText(path, "earlier\n");
    // A plainly created file would get 0644 under the common umask 022, so 0600 shows that the
    // mode is carried over from the file being replaced.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
    writeFileAtomically(path, "new\n");
    struct stat info;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
    // The mask drops the file type bits from st_mode and keeps the permission, set-id and sticky
    // bits.
    QCOMPARE(int(info.st_mode & 07777), 0600);
    QCOMPARE(readAll(path), QByteArray("new\n"));
}

void TestAtomicFile::followsALinkToTheFileItNames()
{
    const QString target = dir->filePath(QStringLiteral("target.csv"));
    const QString link = dir->filePath(QStringLiteral("link.csv"));
    writeText(target, "earlier\n");
    QVERIFY(QFile::link(target, link));
    writeFileAtomically(link, "new\n");
    // A rename onto the link's own path would put a regular file in its place and leave the target
    // with the earlier text; the two checks rule out both.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAll(target), QByteArray("new\n"));
}

void TestAtomicFile::droppedFileLeavesThePathAlone()
{
    const QString path = dir->filePath(QStringLiteral("out.csv"));
    writeText(path, "earlier\n");
    {
        AtomicFile file(path);
        file.write(pattern(200000));
        // Finishing is not committing: even with its bytes written out, the file must vanish when
        // it is destroyed, leaving the path as it was.
        file.finish();
    }
    QCOMPARE(readAll(path), QByteArray("earlier\n"));
    QCOMPARE(namesIn(dir->path()), QStringList { QStringLiteral("out.csv") });
}

void TestAtomicFile::failedWriteKeepsTheEarlierFile_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<int>("limit");
    // Bytes under the buffer's size reach the system only when the file is
    // finished: that failure counts as much as one in the middle.
    QTest::newRow("under the buffer") << qsizetype(1000) << 100;
    QTest::newRow("past the buffer") << qsizetype(500000) << 100000;
    // The system may take 4096 bytes and refuse only the last one, so a short write must not pass
    // for a complete one.
    QTest::newRow("one byte too many") << qsizetype(4097) << 4096;
}

void TestAtomicFile::failedWriteKeepsTheEarlierFile()
{
    QFETCH(qsizetype, size);
    QFETCH(int, limit);
    const QString path = dir->filePath(QStringLiteral("out.csv"));
    writeText(path, "earlier\n");
    QString message;
    {
        // The limit lasts only for this block, so the checks below run without it; the message is
        // declared outside to outlive it.
        const FileSizeLimit limited { rlim_t(limit) };
        message = raisedMessage([&] { writeFileAtomically(path, pattern(size)); });
    }
    QCOMPARE(messageText(message, QStringLiteral("atomic_file")),
             QStringLiteral("Unable to write file [%1]: %2").arg(path, reason(EFBIG)));
    QCOMPARE(readAll(path), QByteArray("earlier\n"));
    QCOMPARE(namesIn(dir->path()), QStringList { QStringLiteral("out.csv") });
}

void TestAtomicFile::fullFileSystemKeepsTheEarlierFile()
{
    const SmallFileSystem disk(256 * 1024);
    if (!disk.isMounted())
        QSKIP("Mounting a small tmpfs needs root");
    const QString path = disk.filePath(QStringLiteral("distances.csv"));
    writeText(path, "earlier\n");
    disk.fill();
    // On a full disk even 10 bytes must fail, while 300000 are more than the whole disk of 262144
    // bytes could hold.
    for (const qsizetype size : { qsizetype(10), qsizetype(300000) }) {
        const QString message = raisedMessage([&] { writeFileAtomically(path, pattern(size)); });
        QCOMPARE(messageText(message, QStringLiteral("atomic_file")),
                 QStringLiteral("Unable to write file [%1]: %2").arg(path, reason(ENOSPC)));
        QCOMPARE(readAll(path), QByteArray("earlier\n"));
    }
    // The filler is what disk.fill() left; apart from it only the earlier file may be there, with
    // no remains of the two failed writes.
    QCOMPARE(namesIn(disk.filePath(QString())),
             (QStringList { QStringLiteral("distances.csv"), QStringLiteral("filler") }));
    // Room again: the same write goes through.
    disk.empty();
    writeFileAtomically(path, pattern(1000));
    QCOMPARE(readAll(path), pattern(1000));
}

void TestAtomicFile::folderInTheWayIsRefused()
{
    const QString path = dir->filePath(QStringLiteral("taken"));
    // The inner folder makes the obstacle non-empty, and finding it afterwards shows that the
    // contents were left alone.
    QVERIFY(QDir().mkpath(path + QStringLiteral("/inner")));
    const QString message = raisedMessage([&] { writeFileAtomically(path, "x"); });
    // The refusal comes at opening, hence the wording "open" where the failures above say "write".
    QCOMPARE(messageText(message, QStringLiteral("atomic_file")),
             QStringLiteral("Unable to open file [%1] for writing: %2").arg(path, reason(EISDIR)));
    QVERIFY(QFileInfo::exists(path + QStringLiteral("/inner")));
    QCOMPARE(namesIn(dir->path()), QStringList { QStringLiteral("taken") });
}

void TestAtomicFile::missingFolderIsRefused()
{
    const QString path = dir->filePath(QStringLiteral("missing/out.csv"));
    // The parent folder is not created on demand: its absence is reported as ENOENT.
    const QString message = raisedMessage([&] { writeFileAtomically(path, "x"); });
    QCOMPARE(messageText(message, QStringLiteral("atomic_file")),
             QStringLiteral("Unable to open file [%1] for writing: %2").arg(path, reason(ENOENT)));
}

void TestAtomicFile::resultSetReplacesAllOrNothing()
{
    const QStringList names { QStringLiteral("distances.csv"), QStringLiteral("matrix.csv"),
                              QStringLiteral("report.json") };
    for (const QString &name : names)
        writeText(dir->filePath(name), "earlier " + name.toUtf8());

    // The second file is too large for the limit: none is replaced.
    QString message;
    {
        const FileSizeLimit limited(100000);
        message = raisedMessage([&] {
            // The set lives inside the lambda, so the exception destroys it uncommitted. The first
            // file fits the limit, and must still not replace its earlier version once the second
            // fails.
            ResultSet results(dir->path());
            results.add(names[0]).write(pattern(1000));
            results.add(names[1]).write(pattern(200000));
            results.add(names[2]).write(pattern(10));
            results.commit();
        });
    }
    QVERIFY2(message.contains(reason(EFBIG)), qPrintable(message));
    for (const QString &name : names)
        QCOMPARE(readAll(dir->filePath(name)), "earlier " + name.toUtf8());

    // Within the limit, all are.
    {
        ResultSet results(dir->path());
        // Sizes of 1000, 2000 and 3000 bytes differ, so contents put under the wrong name would be
        // noticed.
        for (int k = 0; k < 3; ++k)
            results.add(names[k]).write(pattern(1000 * (k + 1)));
        results.commit();
    }
    for (int k = 0; k < 3; ++k)
        QCOMPARE(readAll(dir->filePath(names[k])), pattern(1000 * (k + 1)));
    // The lock file stays in the folder after the commit and is therefore expected beside the
    // results.
    QCOMPARE(namesIn(dir->path()),
             (QStringList { QString::fromLatin1(ResultSet::lockFileName) } + names));
}

void TestAtomicFile::resultSetFailureOnFullDiskChangesNothing()
{
    const SmallFileSystem disk(256 * 1024);
    if (!disk.isMounted())
        QSKIP("Mounting a small tmpfs needs root");
    const QString folder = disk.filePath(QString());
    writeText(disk.filePath(QStringLiteral("distances.csv")), "earlier\n");
    {
        // The lock file exists before the disk fills, as after an earlier run.
        ResultSet results(folder);
    }
    disk.fill();
    const QString message = raisedMessage([&] {
        ResultSet results(folder);
        results.add(QStringLiteral("distances.csv")).write(pattern(10));
        results.add(QStringLiteral("report.json")).write(pattern(10));
        results.commit();
    });
    QVERIFY2(message.contains(reason(ENOSPC)), qPrintable(message));
    QCOMPARE(readAll(disk.filePath(QStringLiteral("distances.csv"))), QByteArray("earlier\n"));
    // This name had no earlier file, so after the failure it must not exist at all, not even
    // empty.
    QVERIFY(!QFileInfo::exists(disk.filePath(QStringLiteral("report.json"))));
    QCOMPARE(namesIn(folder),
             (QStringList { QString::fromLatin1(ResultSet::lockFileName),
                            QStringLiteral("distances.csv"), QStringLiteral("filler") }));
}

void TestAtomicFile::folderOfResultsChangesPlacesWithTheNewSet_data()
{
    // A name ending in a slash stands for a folder to create. The second column is the answer
    // expected from exchangesFolders().
    QTest::addColumn<QStringList>("otherFiles");
    QTest::addColumn<bool>("exchanged");
    QTest::newRow("nothing but the earlier set") << QStringList() << true;
    // Anything besides the files named to replace() rules out exchanging the folders, and it must
    // still be there after the commit.
    QTest::newRow("a file of the user's") << QStringList { QStringLiteral("notes.txt") } << false;
    QTest::newRow("a folder of the user's") << QStringList { QStringLiteral("data/") } << false;
}

void TestAtomicFile::folderOfResultsChangesPlacesWithTheNewSet()
{
    QFETCH(QStringList, otherFiles);
    QFETCH(bool, exchanged);
    const QString folder = dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    // A mode other than the common 0755 shows whether the folder found after the commit has kept
    // the permissions of the earlier one.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0750) == 0);
    const QStringList earlier { QStringLiteral("report.json"), QStringLiteral("matrix.csv"),
                                QStringLiteral("states.csv") };
    for (const QString &name : earlier)
        writeText(QDir(folder).filePath(name), "earlier " + name.toUtf8());
    for (const QString &other : otherFiles) {
        if (other.endsWith(QLatin1Char('/')))
            QVERIFY(QDir(folder).mkdir(other.chopped(1)));
        else
            writeText(QDir(folder).filePath(other), "mine");
    }

    {
        ResultSet results(folder);
        // Names the files of the earlier set. states.csv is not added again below, so the commit
        // must remove it: the expected names leave it out.
        results.replace(earlier);
        results.add(QStringLiteral("matrix.csv")).write("new matrix");
        results.add(QStringLiteral("report.json")).write("new report");
        QCOMPARE(results.exchangesFolders(), exchanged);
        // Nothing shows before the commit.
        QCOMPARE(readAll(QDir(folder).filePath(QStringLiteral("report.json"))),
                 QByteArray("earlier report.json"));
        results.commit();
        QCOMPARE(results.outcome(), ResultSet::Outcome::Committed);
    }
    QStringList expected { QString::fromLatin1(ResultSet::lockFileName),
                           QStringLiteral("matrix.csv"), QStringLiteral("report.json") };
    for (const QString &other : otherFiles)
        expected << (other.endsWith(QLatin1Char('/')) ? other.chopped(1) : other);
    // Both lists are sorted, so the order in which the names are listed plays no part.
    expected.sort();
    QStringList names = namesIn(folder);
    names.sort();
    QCOMPARE(names, expected);
    QCOMPARE(readAll(QDir(folder).filePath(QStringLiteral("matrix.csv"))),
             QByteArray("new matrix"));
    QCOMPARE(readAll(QDir(folder).filePath(QStringLiteral("report.json"))),
             QByteArray("new report"));
    // The folder keeps its permissions, and nothing is left beside it.
    struct stat status;
    QVERIFY(::stat(QFile::encodeName(folder).constData(), &status) == 0);
    QCOMPARE(int(status.st_mode & 07777), 0750);
    QCOMPARE(namesIn(dir->path()), QStringList { QStringLiteral("out") });
}

void TestAtomicFile::secondWriterIsRefusedWhileTheFirstWrites()
{
    writeText(dir->filePath(QStringLiteral("report.json")), "earlier\n");
    {
        // Holds the folder's lock until the end of the block. Both writers are in one process, so
        // the lock has to conflict within a process too; traditional fcntl record locks belong to
        // the process and would let the second one in.
        ResultSet first(dir->path());
        first.add(QStringLiteral("report.json")).write("first\n");
        const QString message = raisedMessage([&] {
            ResultSet second(dir->path());
            second.add(QStringLiteral("report.json")).write("second\n");
            second.commit();
        });
        QCOMPARE(messageText(message, QStringLiteral("result_set")),
                 QStringLiteral("Another corvane-report is writing into the folder [%1]")
                     .arg(dir->path()));
        // The first set must still commit after the refusal, so the second attempt may neither
        // release its lock nor disturb its pending file.
        first.commit();
    }
    QCOMPARE(readAll(dir->filePath(QStringLiteral("report.json"))), QByteArray("first\n"));
    // Once the first is done, the folder is free again.
    ResultSet third(dir->path());
    third.add(QStringLiteral("report.json")).write("third\n");
    third.commit();
    QCOMPARE(readAll(dir->filePath(QStringLiteral("report.json"))), QByteArray("third\n"));
}

void TestAtomicFile::messageWithoutOriginKeepsTheText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    // The origin has the shape "module - line : "; here "result_files - 17 : " is cut and the rest
    // is kept.
    QTest::newRow("raised") << "result_files - 17 : Unable to write file [a]: x"
                            << "Unable to write file [a]: x";
    // Only the origin at the front goes; the similar " - 3 : " within the text stays.
    QTest::newRow("text with the same shape inside") << "frame - 2 : value [a - 3 : b]"
                                                     << "value [a - 3 : b]";
    // Without a line number, or without a module name in the next row, the front is not an origin
    // and the message comes back whole.
    QTest::newRow("no line") << "frame -  : text"
                             << "frame -  : text";
    QTest::newRow("no module") << " - 3 : text"
                               << " - 3 : text";
    QTest::newRow("plain") << "Unable to write"
                           << "Unable to write";
    QTest::newRow("empty") << ""
                           << "";
}

void TestAtomicFile::messageWithoutOriginKeepsTheText()
{
    QFETCH(QString, message);
    QFETCH(QString, text);
    // Keeps the UTF-8 bytes alive while they are read through a bare pointer.
    const QByteArray bytes = message.toUtf8();
    QCOMPARE(QString::fromUtf8(messageWithoutOrigin(bytes.constData())), text);
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomic_file.moc"
