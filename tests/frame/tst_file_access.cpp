/*
 * Checks how files are opened, told apart and named before a frame is read from them. Each data
 * function lists rows, and its test turns words such as "pipe" or "missing" into real paths inside
 * one temporary folder that all the tests share, so leftovers of an earlier row are removed before
 * a node is made again. Opening must refuse everything but regular files on a real disk, and must
 * do so without waiting. Names travel as QString but must give back the exact bytes of the file
 * system, even where those are not UTF-8.
 */
#include "frame/file_access.h"
#include "frame/frame.h"
#include "support/raw_named_files.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <atomic>
#include <thread>

// The two members are shared by all rows of all tests, since the folder is made once with the
// object and not once per test.
class TestFileAccess : public QObject
{
    Q_OBJECT

private slots:
    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void opensRegularFiles_data();
    void opensRegularFiles();
    void kindsAreToldWithoutOpening_data();
    void kindsAreToldWithoutOpening();
    void namesRoundTrip_data();
    void namesRoundTrip();
    void loadsFileNamedByInvalidUtf8();

private:
    QTemporaryDir dir;
    // Declared after dir because members are initialised in that order and this one takes its path
    // from dir.
    RawNamedFiles files { dir.path() };
};

void TestFileAccess::refusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("path"); // "pipe": a named pipe made by the test
    // Opening a pipe for reading normally waits until a writer comes, so this row is the one that
    // would hang on a plain open.
    QTest::newRow("named pipe without writer") << "pipe";
    QTest::newRow("directory") << "";
    QTest::newRow("null device") << "/dev/null";
    // Reading this device to its end would never finish, so it has to be refused before any read.
    QTest::newRow("endless device") << "/dev/zero";
    QTest::newRow("missing file") << "missing";
    // Regular by their type, size 0, on file systems the kernel makes up;
    // the first one runs on for hundreds of GiB.
    QTest::newRow("endless kernel file") << "/proc/self/pagemap";
    QTest::newRow("short kernel file") << "/proc/self/status";
    QTest::newRow("sysfs file") << "/sys/kernel/mm/transparent_hugepage/enabled";
}

void TestFileAccess::refusesWhatIsNotARegularFile()
{
    QFETCH(QString, path);
    QVERIFY(dir.isValid());
    if (path == QLatin1String("pipe")) {
        path = dir.filePath(QStringLiteral("pipe"));
        // mkfifo fails when the name already exists; removing a name that is not there does no
        // harm.
        QFile::remove(path);
        QCOMPARE(mkfifo(encodeFileName(path).constData(), 0600), 0);
    } else if (path.isEmpty()) {
        path = dir.path();
    } else if (path == QLatin1String("missing")) {
        path = dir.filePath(QStringLiteral("missing.csv"));
    } else if (!QFileInfo::exists(path)) {
        // The kernel's files and devices differ between machines, so a row whose path is absent is
        // skipped and not failed.
        QSKIP("No such device on this machine");
    }

    // On a thread of its own, so that an open that waits fails the test
    // instead of hanging it.
    std::atomic<bool> done { false };
    // Starts as true so that the check at the end passes only if openRegularFile really returned
    // false.
    bool opened = true;
    QFile file;
    // The thread writes opened and file without a lock. This works because the test reads them
    // only after join; until then it looks at nothing but the atomic flag.
    std::thread opener([&] {
        opened = openRegularFile(path, file);
        done = true;
    });
    // Polls the flag for up to five seconds and returns as soon as it is set, so a prompt refusal
    // costs next to no time.
    const bool prompt = QTest::qWaitFor([&] { return done.load(); }, 5000);
    if (!prompt) {
        // Release a reader stuck on the pipe: a writer that comes and goes.
        const int writer = ::open(encodeFileName(path).constData(), O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK this open fails at once if no reader holds the pipe, so the descriptor
        // may be negative and there is nothing to close.
        if (writer >= 0)
            ::close(writer);
    }
    // Must come before the checks below: a failed QVERIFY returns from the function, and
    // destroying a thread that was not joined ends the program.
    opener.join();
    QVERIFY2(prompt, "the open waited");
    QVERIFY(!opened);
    QVERIFY(!file.isOpen());
}

void TestFileAccess::opensRegularFiles_data()
{
    // The name is kept as bytes because some rows are not valid UTF-8 and could not be written as
    // ordinary text.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("ASCII") << QByteArray("plain.csv") << false;
    QTest::newRow("UTF-8") << QByteArray("K\xc3\xb6ln.csv") << false;
    QTest::newRow("byte 0xFF") << QByteArray("frame\xff.csv") << false;
    QTest::newRow("Latin-1 name") << QByteArray("caf\xe9 \xe0.csv") << false;
    QTest::newRow("symbolic link to a regular file") << QByteArray("target.csv") << true;
}

void TestFileAccess::opensRegularFiles()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, throughLink);
    // The name is part of the content, so reading it back shows that this row's file was opened
    // and not another one.
    const QByteArray content = "0,1\n1,0\n" + name;
    QString path = files.write(name, content);
    QVERIFY(!path.isEmpty());
    if (throughLink) {
        const QString link = dir.filePath(QStringLiteral("link.csv"));
        // QFile::link does not replace an existing name.
        QFile::remove(link);
        QVERIFY(QFile::link(path, link));
        path = link;
    }
    QFile file;
    QVERIFY(openRegularFile(path, file));
    QCOMPARE(file.readAll(), content);
    // Read as usual: blocking, and seekable.
    QVERIFY(file.seek(0));
    // Only the first three bytes are asked for, which shows that the seek went back to the start
    // after everything had been read.
    QCOMPARE(file.read(3), QByteArray("0,1"));
}

void TestFileAccess::kindsAreToldWithoutOpening_data()
{
    // "pipe", "socket", "folder", "regular" and "missing" are made by the test.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("words");
    // A regular file has no words of its own; the text is expected to be empty.
    QTest::newRow("regular file") << "regular" << int(FileKind::Regular) << QString();
    QTest::newRow("missing") << "missing" << int(FileKind::Missing)
                             << QStringLiteral("a file that does not exist");
    QTest::newRow("pipe without writer")
        << "pipe" << int(FileKind::Pipe) << QStringLiteral("a pipe");
    QTest::newRow("socket") << "socket" << int(FileKind::Socket) << QStringLiteral("a socket");
    QTest::newRow("folder") << "folder" << int(FileKind::Folder) << QStringLiteral("a folder");
    QTest::newRow("endless device")
        << "/dev/zero" << int(FileKind::CharacterDevice) << QStringLiteral("a character device");
    QTest::newRow("endless kernel file")
        << "/proc/self/pagemap" << int(FileKind::KernelFile)
        << QStringLiteral("a file the kernel makes up (/proc, /sys)");
    QTest::newRow("sysfs file") << "/sys/kernel/mm/transparent_hugepage/enabled"
                                << int(FileKind::KernelFile)
                                << QStringLiteral("a file the kernel makes up (/proc, /sys)");
}

void TestFileAccess::kindsAreToldWithoutOpening()
{
    QFETCH(QString, path);
    QFETCH(int, kind);
    QFETCH(QString, words);
    QVERIFY(dir.isValid());
    // Stays empty for every row but "regular", the only one whose size is compared with it.
    QByteArray content;
    int socketFd = -1;
    if (path == QLatin1String("regular")) {
        content = "0,1\n1,0\n";
        path = files.write("sized.csv", content);
    } else if (path == QLatin1String("missing")) {
        path = dir.filePath(QStringLiteral("nothing.csv"));
    } else if (path == QLatin1String("pipe")) {
        path = dir.filePath(QStringLiteral("kind-pipe"));
        QFile::remove(path);
        QCOMPARE(mkfifo(encodeFileName(path).constData(), 0600), 0);
    } else if (path == QLatin1String("socket")) {
        path = dir.filePath(QStringLiteral("kind-socket"));
        QFile::remove(path);
        // Binding the socket to a path is what creates the node in the folder. The descriptor is
        // kept open until the path has been looked at.
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(socketFd >= 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = encodeFileName(path);
        // Strictly smaller, so that at least one zero byte of the zeroed address is left after the
        // name to end it.
        QVERIFY(size_t(name.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    } else if (path == QLatin1String("folder")) {
        path = dir.path();
    } else if (!QFileInfo::exists(path)) {
        QSKIP("No such file on this machine");
    }
    // The value expected to be there still after every kind but a regular file.
    qint64 size = -1;
    // Runs on the test's own thread, with no writer on the pipe: if it opened the path to find the
    // kind, that row would hang here.
    const FileKind found = lookAtFile(path, &size);
    if (socketFd >= 0)
        ::close(socketFd);
    QCOMPARE(int(found), kind);
    QCOMPARE(fileKindWords(found), words);
    // A size only for a regular file, and the file's own.
    QCOMPARE(size, found == FileKind::Regular ? qint64(content.size()) : qint64(-1));
}

void TestFileAccess::namesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text"); // the expected decoding
    // A byte that cannot be decoded becomes the lone low surrogate 0xDC00 plus the byte, for
    // example 0xFF becomes U+DCFF. Valid UTF-8 never yields such a character, so it can be turned
    // back into its byte without doubt.
    const QChar escaped[] = { QChar(0xdcff), QChar(0xdcc3), QChar(0xdc80),
                              QChar(0xdced), QChar(0xdca0), QChar(0xdcc0),
                              QChar(0xdcaf), QChar(0xdcf4), QChar(0xdc90) };
    QTest::newRow("ASCII") << QByteArray("a b.csv") << QStringLiteral("a b.csv");
    QTest::newRow("UTF-8") << QByteArray("K\xc3\xb6ln \xe6\x97\xa5 \xf0\x9f\x98\x80")
                           << QStringLiteral("K\u00f6ln \u65e5 \U0001F600");
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, the "a" would join the last escape.
    QTest::newRow("byte-order mark kept") << QByteArray("\xef\xbb\xbf"
                                                        "a")
                                          << QStringLiteral("\ufeffa");
    QTest::newRow("byte 0xFF") << QByteArray("a\xff") << QStringLiteral("a") + escaped[0];
    QTest::newRow("lead byte at the end")
        << QByteArray("a\xc3") << QStringLiteral("a") + escaped[1];
    QTest::newRow("lone continuation") << QByteArray("\x80") << QString(escaped[2]);
    // These three bytes would spell U+D800, which UTF-8 does not allow, so each byte is escaped by
    // itself.
    QTest::newRow("encoded surrogate")
        << QByteArray("\xed\xa0\x80") << QString(escaped[3]) + escaped[4] + escaped[2];
    // A two-byte spelling of "/". Were it accepted, the name would gain a path separator and lose
    // its own bytes.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QString(escaped[5]) + escaped[6];
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80")
                                   << QString(escaped[7]) + escaped[8] + escaped[2] + escaped[2];
    // The emoji ends in a low surrogate and the escape is one too. Encoding has to take the pair
    // first and only then the single escape.
    QTest::newRow("escape after a pair")
        << QByteArray("\xf0\x9f\x98\x80\xff") << QStringLiteral("\U0001F600") + escaped[0];
}

void TestFileAccess::namesRoundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeFileName(bytes), text);
    // The way back must give the same bytes, or the file could be listed but not opened.
    QCOMPARE(encodeFileName(text), bytes);
}

void TestFileAccess::loadsFileNamedByInvalidUtf8()
{
    const QByteArray name = "week\xff\xfe.csv";
    const QString path = files.write(name, "0,1.5\n2,0\n");
    QVERIFY(!path.isEmpty());
    Frame frame;
    // The path holds escaped bytes, so loading succeeds only if the frame code encodes it with the
    // same rules.
    frame.load(path);
    QCOMPARE(frame.conceptCount(), 2);
    QCOMPARE(frame.cell(1, 0), 2.0f);
    // The name is the file's, and gives its bytes back.
    QCOMPARE(frame.name(), decodeFileName(name));
    QCOMPARE(encodeFileName(frame.name()), name);
}

QTEST_GUILESS_MAIN(TestFileAccess)
#include "tst_file_access.moc"
