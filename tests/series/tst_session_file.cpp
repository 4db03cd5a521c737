/*
 * Checks with Qt Test that a session survives being saved and read back, and that damaged or
 * foreign session text is refused with an exact message. The round trips describe files in a
 * temporary folder, write a session beside them and read it again. The refusals hand JSON text to
 * the parser under an invented path, so their listed files need not exist. Changed files are
 * judged twice, once directly and once through a series load that feeds the same check. The
 * distance measures must be registered before the first session is parsed, because a session
 * naming an unknown measure is refused.
 */
#include "series/session_file.h"

#include "distance/distance_functions.h"
#include "frame/file_access.h"
#include "frame/frame.h"
#include "support/raised_message.h"
#include "support/raw_named_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <memory>

namespace {

// Makes the parent folders first, since opening a file does not create them, and truncates, so a
// shorter rewrite leaves no tail of the old bytes. The file is closed when the function returns,
// so a caller can measure or hash it at once. A failed check in here marks the test as failed but
// returns only to the caller, which carries on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Gives the text of the message raised by parsing, for tables that compare it whole. The path is
// fixed because the messages quote it; expected texts must spell the same path.
QString sessionMessage(const QByteArray &text)
{
    return messageText(raisedMessage(
                           [&] { parseSession(text, QStringLiteral("/data/study/day.corvane")); }),
                       QStringLiteral("session_file"));
}

// Asks Qt's parser for its own wording of the error, so the expected messages follow whatever text
// the installed Qt uses.
QString parseError(const QByteArray &text)
{
    QJsonParseError error;
    QJsonDocument::fromJson(text, &error);
    return error.errorString();
}

} // namespace

// Qt Test runs the private slots in the order declared, after initTestCase. A slot whose name ends
// in _data is not a test itself: it fills the table of rows for the slot with the same name before
// the suffix, which then runs once per row. Renaming one of a pair without the other cuts the test
// off from its rows.
class TestSessionFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTripKeepsEverythingAndNamesFilesRelatively();
    void movedFolderStillFindsItsFiles();
    void changedFilesAreToldApart_data();
    void changedFilesAreToldApart();
    void checkStopsOnceAFileIsLongerThanSaved();
    void irregularFilesDamageTheSession_data();
    void irregularFilesDamageTheSession();
    void refusedSessions_data();
    void refusedSessions();
    void dayOfWorkRoundTrips_data();
    void dayOfWorkRoundTrips();
    void olderSessionLeavesTheLaterChoicesUnset();
    void damagedDayOfWorkFieldsAreRefused_data();
    void damagedDayOfWorkFieldsAreRefused();
    void oversizedFileIsRefusedBeforeReading();
};

// Runs once, before the first test. Without it \"Simple Distance\" and \"Sample Stdev\" would be
// unknown names, and the sessions meant to be read would be refused.
void TestSessionFile::initTestCase()
{
    // Sessions name measures; the program registers its own at start.
    registerDistanceFunctions();
}

// Saves a session with four files and many settings, looks at the raw JSON, then reads it back.
// Looking at the JSON separately matters: a writer and a reader that shared the same mistake would
// still agree with each other.
void TestSessionFile::roundTripKeepsEverythingAndNamesFilesRelatively()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    // The three places cover the cases of a relative path: beside the session file, in a folder
    // below it, and outside its folder, which needs a step up with \"..\".
    writeBytes(root + "/study/week01.csv", "1,2\n3,4\n");
    writeBytes(root + "/study/2020/corr.csv", "0,1\n1,0\n");
    writeBytes(root + "/elsewhere/week02.csv", "5,6\n7,8\n");
    RawNamedFiles rawFiles(root + "/study");
    // The literal is split after \\xe9 because a hex escape takes in every hex digit that follows,
    // and the \"e\" of \"ek\" is one. The byte 0xE9 followed by a plain letter is not valid UTF-8,
    // so this name cannot be stored as ordinary JSON text.
    const QString raw = rawFiles.write("w\xe9"
                                       "ek.csv",
                                       "9,9\n9,9\n");
    QVERIFY(!raw.isEmpty());

    Session session;
    for (const QString &path : { root + "/study/week01.csv", root + "/study/2020/corr.csv",
                                 root + "/elsewhere/week02.csv", raw })
        session.files.push_back(describeSessionFile(path));
    session.measure = QStringLiteral("Sample Stdev");
    // Centre and marks are positions in the list of files, counted from 0, so with four files they
    // must lie between 0 and 3. Positions outside that range are refused on reading.
    session.centre = 2;
    session.marked = { 3, 0 };
    session.zoomLevel = 5;
    session.pan = QPoint(-40, 17);
    session.distinctBarColours = true;
    session.colourBlindLightness = true;

    const QString sessionPath = root + "/study/day.corvane";
    writeSessionFile(sessionPath, session);

    // Paths are written relative to the session's folder, readable by people;
    // the name that is not UTF-8 keeps its bytes.
    QFile written(sessionPath);
    // Read as plain JSON rather than through the session reader, to pin down the stored form
    // itself.
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QJsonObject root0 = QJsonDocument::fromJson(written.readAll()).object();
    const QJsonArray files = root0.value("files").toArray();
    QCOMPARE(files.at(0).toObject().value("path").toString(), QStringLiteral("week01.csv"));
    QCOMPARE(files.at(1).toObject().value("path").toString(), QStringLiteral("2020/corr.csv"));
    QCOMPARE(files.at(2).toObject().value("path").toString(),
             QStringLiteral("../elsewhere/week02.csv"));
    // The raw name is stored under a key of its own, \"path_bytes\", in base64, which carries
    // bytes that no JSON string could hold unchanged.
    QCOMPARE(QByteArray::fromBase64(
                 files.at(3).toObject().value("path_bytes").toString().toLatin1()),
             QByteArray("w\xe9"
                        "ek.csv"));

    // Reading turns the relative paths back into full ones, based on the session's folder, which
    // is why they can be compared directly with the paths described before saving.
    const Session read = readSessionFile(sessionPath);
    // Must come before the loop: a difference in count ends the test here, so the index stays
    // inside both lists.
    QCOMPARE(read.files.size(), session.files.size());
    for (size_t i = 0; i < read.files.size(); ++i) {
        QCOMPARE(read.files[i].path, session.files[i].path);
        QCOMPARE(read.files[i].size, session.files[i].size);
        QCOMPARE(read.files[i].sha256, session.files[i].sha256);
        // An empty string means unchanged. For the fourth file this also shows that the name
        // restored from its bytes still leads to the file on disk.
        QCOMPARE(sessionFileChange(read.files[i]), QString());
    }
    // The digest is compared with one worked out independently from the known content. In memory
    // it is the raw 32 bytes; the 64 hex digits exist only in the JSON.
    QCOMPARE(read.files[3].sha256,
             QCryptographicHash::hash("9,9\n9,9\n", QCryptographicHash::Sha256));
    QCOMPARE(read.measure, session.measure);
    QCOMPARE(read.centre, session.centre);
    QCOMPARE(read.marked, session.marked);
    QCOMPARE(read.zoomLevel, session.zoomLevel);
    QCOMPARE(read.pan, session.pan);
    QCOMPARE(read.distinctBarColours, true);
    QCOMPARE(read.colourBlindLightness, true);
}

// Paths are resolved against the folder the session is read from, not the one it was written in,
// so a folder moved as a whole keeps working.
void TestSessionFile::movedFolderStillFindsItsFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeBytes(dir.path() + "/before/a.csv", "1\n");
    writeBytes(dir.path() + "/before/sub/b.csv", "2\n");
    Session session;
    session.files = { describeSessionFile(dir.path() + "/before/a.csv"),
                      describeSessionFile(dir.path() + "/before/sub/b.csv") };
    session.measure = QStringLiteral("Simple Distance");
    writeSessionFile(dir.path() + "/before/s.corvane", session);

    // After the rename nothing is left under \"before\", so a session that had kept full paths
    // would report both files as missing.
    QVERIFY(QDir(dir.path()).rename("before", "after"));
    const Session read = readSessionFile(dir.path() + "/after/s.corvane");
    QCOMPARE(read.files.at(0).path, dir.path() + "/after/a.csv");
    QCOMPARE(read.files.at(1).path, dir.path() + "/after/sub/b.csv");
    QCOMPARE(sessionFileChange(read.files.at(0)), QString());
    QCOMPARE(sessionFileChange(read.files.at(1)), QString());
}

// Each row says what becomes of a file saved with the 8 bytes \"1,2\\n3,4\\n\", and the verdict
// expected with and without reading it. An empty verdict means no change was noticed.
void TestSessionFile::changedFilesAreToldApart_data()
{
    QTest::addColumn<QByteArray>("now");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("change");
    // What can be told without reading the file: a size, or that it is gone.
    QTest::addColumn<QString>("changeWithoutReading");
    const QString changed = QStringLiteral("has changed since the session was saved");
    QTest::newRow("unchanged") << QByteArray("1,2\n3,4\n") << false << QString() << QString();
    // Still 8 bytes, so the size agrees and only the digest can tell. The check that does not read
    // therefore reports nothing, and an empty answer from it is no proof that the content is the
    // same.
    QTest::newRow("same size, other digit")
        << QByteArray("1,2\n3,5\n") << false << changed << QString();
    // One line break more makes 9 bytes, and the next row has 7, so both are caught by the size
    // alone.
    QTest::newRow("grown") << QByteArray("1,2\n3,4\n\n") << false << changed << changed;
    QTest::newRow("shrunk") << QByteArray("1,2\n3,4") << false << changed << changed;
    QTest::newRow("removed") << QByteArray() << true << QStringLiteral("is missing")
                             << QStringLiteral("is missing");
}

// Describes the file, changes or removes it, then asks for the verdict in three ways: with
// reading, without reading, and as the failure of a load.
void TestSessionFile::changedFilesAreToldApart()
{
    QFETCH(QByteArray, now);
    QFETCH(bool, removed);
    QFETCH(QString, change);
    QFETCH(QString, changeWithoutReading);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.path() + "/f.csv";
    writeBytes(path, "1,2\n3,4\n");
    const SessionFile saved = describeSessionFile(path);
    if (removed)
        QVERIFY(QFile::remove(path));
    else
        writeBytes(path, now);
    QCOMPARE(sessionFileChange(saved), change);
    QCOMPARE(sessionFileChangeWithoutReading(saved), changeWithoutReading);
    // A removed file has no bytes to feed to the check, so the load below is tried only for files
    // that exist.
    if (removed)
        return;

    // The same verdict on the bytes a load reads, as the load's failure.
    const SeriesLoad load = loadSeries(
        { path }, [](int, int) { return true; }, {}, [&](int) { return sessionFileCheck(saved); });
    // The changed file must yield no frame at all, rather than a frame together with a warning.
    QCOMPARE(load.frames.size(), size_t(change.isEmpty() ? 1 : 0));
    if (!change.isEmpty()) {
        QCOMPARE(load.failures.size(), size_t(1));
        QCOMPARE(load.failures[0].path, path);
        // Both values go in with one call to arg, which fills the markers in a single pass, so a
        // percent sign in the temporary path would not be taken for a marker.
        QCOMPARE(load.failures[0].message, QStringLiteral("The file [%1] %2").arg(path, change));
        QCOMPARE(load.failures[0].explanation,
                 QStringLiteral("The session names this file, but it %1.").arg(change));
    }
}

// Drives the check by hand, in pieces, the way a load hands over what it reads. The check keeps
// count between calls, so each case below needs a fresh one.
void TestSessionFile::checkStopsOnceAFileIsLongerThanSaved()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.path() + "/f.csv";
    writeBytes(path, "1,2\n3,4\n");
    const SessionFile saved = describeSessionFile(path);
    const std::unique_ptr<SeriesFileCheck> check = sessionFileCheck(saved);
    // The saved bytes are accepted as they come; one more refuses the file
    // before the rest of an endless file is read.
    QVERIFY(check->bytesRead(QByteArrayView("1,2\n")));
    // With this piece the count reaches the saved 8 bytes (4 + 4), which is still accepted. The
    // next single byte would be the ninth and is refused at once, without waiting for the end of
    // the file.
    QVERIFY(check->bytesRead(QByteArrayView("3,4\n")));
    QVERIFY(!check->bytesRead(QByteArrayView("5")));

    const std::unique_ptr<SeriesFileCheck> whole = sessionFileCheck(saved);
    QVERIFY(whole->bytesRead(QByteArrayView("1,2\n3,4\n")));
    QVERIFY(whole->finished());
    // Six of the 8 bytes arrive. While reading, more could still follow, so the pieces are
    // accepted; only finished() can tell that the file ended too early.
    const std::unique_ptr<SeriesFileCheck> cut = sessionFileCheck(saved);
    QVERIFY(cut->bytesRead(QByteArrayView("1,2\n3,")));
    QVERIFY(!cut->finished());
}

// Lists things a session could name that are not regular files, with the words the message must
// use for each.
void TestSessionFile::irregularFilesDamageTheSession_data()
{
    // "pipe", "folder" and "missing" are made by the test in its folder.
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("kind"); // empty: not refused
    QTest::newRow("pipe without writer") << "pipe" << QStringLiteral("a pipe");
    QTest::newRow("folder") << "folder" << QStringLiteral("a folder");
    // A device like this delivers bytes without end, so it has to be recognised by its kind and
    // not by reading it.
    QTest::newRow("endless device") << "/dev/zero" << QStringLiteral("a character device");
    // The kernel presents this one as a regular file of size 0 although reading it yields data, so
    // asking only for the file type would let it through.
    QTest::newRow("endless kernel file")
        << "/proc/self/pagemap" << QStringLiteral("a file the kernel makes up (/proc, /sys)");
    // A missing file does not spoil the session: the rest can still be used, and the load reports
    // the one that is gone.
    QTest::newRow("missing file: left to the load") << "missing" << QString();
}

// Writes a session whose second entry names the irregular file, then expects the read to raise the
// damage message, or nothing when the kind is empty.
void TestSessionFile::irregularFilesDamageTheSession()
{
    QFETCH(QString, listed);
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeBytes(dir.path() + "/a.csv", "0,1\n1,0\n");
    QString path = listed;
    if (listed == QLatin1String("pipe")) {
        path = dir.path() + "/pipe";
        // Opening a pipe for reading waits until somebody opens it for writing, which nobody does
        // here. A reader that opened it before checking its kind would hang the test.
        QCOMPARE(mkfifo(encodeFileName(path).constData(), 0600), 0);
    } else if (listed == QLatin1String("folder")) {
        path = dir.path() + "/folder";
        QVERIFY(QDir().mkpath(path));
    } else if (listed == QLatin1String("missing")) {
        path = dir.path() + "/missing.csv";
    } else if (!QFileInfo::exists(path)) {
        // Only the paths under /dev and /proc get this far; where the system lacks them, the row
        // is skipped instead of failing.
        QSKIP("No such file on this machine");
    }
    const QString sessionPath = dir.path() + "/s.corvane";
    // A saved session names only regular files; this one was edited since.
    Session session;
    // The first entry is good, so the message must point at file 2; messages count files from 1,
    // while positions in the list start at 0.
    session.files = { describeSessionFile(dir.path() + "/a.csv"), SessionFile() };
    session.files[1].path = path;
    session.files[1].size = 0;
    // A well-formed digest that matches the size of 0, so the entry passes the checks on its
    // fields and is refused for its kind alone.
    session.files[1].sha256 = QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha256);
    session.measure = QStringLiteral("Simple Distance");
    writeSessionFile(sessionPath, session);

    const QString raised = raisedMessage([&] { readSessionFile(sessionPath); });
    // An empty message means that nothing was raised.
    if (kind.isEmpty()) {
        QCOMPARE(raised, QString());
        return;
    }
    const QString message = messageText(raised, QStringLiteral("session_file"));
    QCOMPARE(message, QStringLiteral("The session file [%1] is damaged: file 2 of \"files\" [%2] "
                                     "is %3, not a regular file")
                          .arg(sessionPath, path, kind));
}

// Each row holds a session text with one thing wrong and the full message expected for it. Keep
// the other fields valid in new rows, otherwise an earlier check may answer first.
void TestSessionFile::refusedSessions_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");

    // A valid entry to build on. The letter \"a\" is a hex digit, so 64 of them pass as a digest.
    const QByteArray file =
        R"({"path":"a.csv","size":4,"sha256":")" + QByteArray(64, 'a') + R"("})";
    // Wraps entries and further fields into a whole session. The comma before the further fields
    // is fixed, so they must not be empty, or the result is no longer JSON.
    auto session = [&](const QByteArray &files, const QByteArray &rest) {
        return R"({"format":"corvane-session","version":1,"files":[)" + files + "]," + rest + "}";
    };
    const QByteArray good = R"("measure":"Simple Distance","centre":0,"marked":[])";
    const QString damaged =
        QStringLiteral("The session file [/data/study/day.corvane] is damaged: ");

    // Qt's parser gives the reason; the message adds where it stopped.
    const QString notJson = QStringLiteral(
        "The file [/data/study/day.corvane] is not a Corvane session: it is not JSON (%1 at byte "
        "%2)");
    // The text breaks off after 10 bytes, and that is the position reported. In the next row the
    // parser stops at 1, where the comma follows the first number.
    QTest::newRow("cut short") << QByteArray("{\"format\":")
                               << notJson.arg(parseError("{\"format\":")).arg(10);
    QTest::newRow("a frame file") << QByteArray("1,2\n3,4\n")
                                  << notJson.arg(parseError("1,2\n3,4\n")).arg(1);
    const QString foreign = QStringLiteral(
        "The file [/data/study/day.corvane] is not a Corvane session: it has no \"format\": "
        "\"corvane-session\"");
    QTest::newRow("another program's JSON") << QByteArray(R"({"format":"tiled-map"})") << foreign;
    // Valid JSON, but a list has no \"format\" to look up, so it gets the same answer as another
    // program's object.
    QTest::newRow("a list") << QByteArray("[1,2]") << foreign;
    // The version is judged before the remaining fields: \"files\" is text here, which would count
    // as damage in version 1, yet the answer must be about the newer version.
    QTest::newRow("newer format")
        << QByteArray(R"({"format":"corvane-session","version":2,"files":"later"})")
        << QStringLiteral("The session file [/data/study/day.corvane] was written by a newer "
                          "Corvane (format version 2); this version reads format version 1");
    QTest::newRow("version as text")
        << QByteArray(R"({"format":"corvane-session","version":"1"})")
        << damaged + QStringLiteral("\"version\" must be a whole number from 1");
    QTest::newRow("files missing") << QByteArray(R"({"format":"corvane-session","version":1})")
                                   << damaged + QStringLiteral("\"files\" must be a list of files");
    QTest::newRow("file without path")
        << session(R"({"size":4,"sha256":")" + QByteArray(64, 'a') + R"("})", good)
        << damaged + QStringLiteral("file 1 of \"files\" needs one \"path\" (text)");
    // Exactly one of \"path\" and \"path_bytes\" may be given. Both would name a file (\"YQ==\" is
    // base64 for \"a\"), and nothing would say which one counts.
    QTest::newRow("file with two paths")
        << session(R"({"path":"a","path_bytes":"YQ==","size":1,"sha256":")" + QByteArray(64, 'a')
                       + R"("})",
                   good)
        << damaged + QStringLiteral("file 1 of \"files\" needs one \"path\" (text)");
    // Qt's base64 decoding skips foreign characters unless told to stop at errors, so this row
    // holds only if the decoding is strict.
    QTest::newRow("path bytes not base64")
        << session(R"({"path_bytes":"%%%","size":1,"sha256":")" + QByteArray(64, 'a') + R"("})",
                   good)
        << damaged + QStringLiteral("file 1 of \"files\" has a \"path_bytes\" that is not base64");
    QTest::newRow("empty path")
        << session(R"({"path":"","size":1,"sha256":")" + QByteArray(64, 'a') + R"("})", good)
        << damaged + QStringLiteral("file 1 of \"files\" has an empty or unusable path");
    QTest::newRow("negative size")
        << session(file + R"(,{"path":"b","size":-1,"sha256":")" + QByteArray(64, 'a') + R"("})",
                   good)
        << damaged + QStringLiteral("file 2 of \"files\" needs a \"size\" in bytes");
    QTest::newRow("short digest")
        << session(R"({"path":"a","size":1,"sha256":"abc"})", good)
        << damaged + QStringLiteral("file 1 of \"files\" needs a \"sha256\" of 64 hex digits");
    QTest::newRow("no file") << session("", good)
                             << damaged + QStringLiteral("\"files\" must name at least one file");
    // Paths are compared after tidying: \"sub/../a.csv\" is \"a.csv\" again. One file cannot have
    // two digests, so the entries contradict each other.
    QTest::newRow("one file, two digests")
        << session(file + R"(,{"path":"sub/../a.csv","size":4,"sha256":")" + QByteArray(64, 'b')
                       + R"("})",
                   good)
        << damaged
               + QStringLiteral(
                   "file 2 of \"files\" is file 1 again, with another \"size\" or \"sha256\"");
    // The first two entries are identical and pass, so naming a file twice is allowed. Only the
    // third, with size 5 instead of 4, is refused, and it is compared with the first.
    QTest::newRow("one file, two sizes")
        << session(file + "," + file + R"(,{"path":"a.csv","size":5,"sha256":")"
                       + QByteArray(64, 'a') + R"("})",
                   good)
        << damaged
               + QStringLiteral(
                   "file 3 of \"files\" is file 1 again, with another \"size\" or \"sha256\"");
    QTest::newRow("no measure") << session(file, R"("centre":0,"marked":[])")
                                << damaged + QStringLiteral("\"measure\" must be a measure's name");
    // Holds the name of each registered measure in alphabetical order. Registering another one
    // changes this message, so its name has to be added here in its place.
    const QString unknownMeasure =
        damaged
        + QStringLiteral("\"measure\" names an unknown measure \"%1\"; the measures are "
                         "\"Affine-Invariant Distance\", \"Correlation Distance\", \"Euclidean "
                         "Distance\", \"Fisher z Distance\", \"Largest Difference\", "
                         "\"Log-Cholesky Distance\", \"Log-Det Distance\", \"Log-Euclidean "
                         "Distance\", \"Population Stdev\", \"Sample Stdev\", \"Simple "
                         "Distance\"");
    QTest::newRow("measure of another program")
        << session(file, R"("measure":"Manhattan","centre":0,"marked":[])")
        << unknownMeasure.arg(QStringLiteral("Manhattan"));
    QTest::newRow("empty measure")
        << session(file, R"("measure":"","centre":0,"marked":[])") << unknownMeasure.arg(QString());
    // Names are matched exactly, as the measure menu shows them.
    QTest::newRow("measure in other case")
        << session(file, R"("measure":"simple distance","centre":0,"marked":[])")
        << unknownMeasure.arg(QStringLiteral("simple distance"));
    // With one file only position 0 exists, so 1 is already outside.
    QTest::newRow("centre past the files")
        << session(file, R"("measure":"Simple Distance","centre":1,"marked":[])")
        << damaged + QStringLiteral("\"centre\" names no file of the session");
    QTest::newRow("centre not whole")
        << session(file, R"("measure":"Simple Distance","centre":0.5,"marked":[])")
        << damaged + QStringLiteral("\"centre\" must be a whole number");
    // A whole number as a double, but far beyond the range of int, where a plain conversion would
    // have no defined result. It has to be caught before converting.
    QTest::newRow("centre beyond int")
        << session(file, R"("measure":"Simple Distance","centre":1e300,"marked":[])")
        << damaged + QStringLiteral("\"centre\" must be a whole number");
    // The first mark is fine and the second is not, so each mark has to be checked, and below zero
    // as well as past the end.
    QTest::newRow("mark past the files")
        << session(file, R"("measure":"Simple Distance","centre":0,"marked":[0,-1])")
        << damaged + QStringLiteral("\"marked\" names no file of the session");
    QTest::newRow("marks not a list")
        << session(file, R"("measure":"Simple Distance","centre":0,"marked":3)")
        << damaged + QStringLiteral("\"marked\" must be a list of file positions");
    QTest::newRow("pan of three") << session(file,
                                             good + R"(,"chart":{"zoom_level":1,"pan":[1,2,3]})")
                                  << damaged + QStringLiteral("\"pan\" must be two whole numbers");
    QTest::newRow("colour choice as text")
        << session(file, good + R"(,"colours":{"distinct_bar_colours":"yes"})")
        << damaged + QStringLiteral("\"distinct_bar_colours\" must be true or false");
}

void TestSessionFile::refusedSessions()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    QCOMPARE(sessionMessage(text), message);
}

// The four rows use each of the four accepted orders once, and cover k from 0, meaning no states,
// to 20, the largest allowed.
void TestSessionFile::dayOfWorkRoundTrips_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<bool>("group");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("rings");
    QTest::addColumn<double>("shrinkage");

    QTest::newRow("no states, load order") << 0 << false << "load"
                                           << "" << false << 0.0;
    QTest::newRow("three states grouped") << 3 << true << "name"
                                          << "week" << true << 0.1;
    // Quotes and a letter outside ASCII in the filter check that the text is escaped and encoded
    // properly in the JSON.
    QTest::newRow("largest k, by distance")
        << 20 << false << "distance" << QStringLiteral("2020/\"q\" \u00e9") << true << 0.95;
    // A filter of two spaces must come back as it was, not trimmed.
    QTest::newRow("by mean distance") << 2 << true << "mean_distance"
                                      << "  " << false << 0.35;
}

void TestSessionFile::dayOfWorkRoundTrips()
{
    QFETCH(int, k);
    QFETCH(bool, group);
    QFETCH(QString, order);
    QFETCH(QString, filter);
    QFETCH(bool, rings);
    QFETCH(double, shrinkage);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Session session;
    // Twenty files are needed because k may not exceed the number of files, and one row uses 20.
    for (int i = 0; i < 20; ++i) {
        const QString path = dir.filePath(QStringLiteral("f%1.csv").arg(i));
        writeBytes(path, QByteArray::number(i) + ",0\n0,0\n");
        session.files.push_back(describeSessionFile(path));
    }
    session.measure = QStringLiteral("Simple Distance");
    session.stateCount = k;
    session.groupByState = group;
    session.framesOrder = order;
    session.framesFilter = filter;
    session.distanceRings = rings;
    session.shrinkage = shrinkage;
    const QString sessionPath = dir.filePath(QStringLiteral("day.corvane"));
    writeSessionFile(sessionPath, session);

    const Session read = readSessionFile(sessionPath);
    QCOMPARE(read.stateCount, k);
    // Compared as an optional that holds a value, so a choice saved as false must come back as
    // false; coming back unset fails the test.
    QCOMPARE(read.groupByState, std::optional<bool>(group));
    QCOMPARE(read.framesOrder, std::optional<QString>(order));
    QCOMPARE(read.framesFilter, std::optional<QString>(filter));
    QCOMPARE(read.distanceRings, std::optional<bool>(rings));
    QCOMPARE(read.shrinkage, shrinkage);
}

// A session without the later fields must still be read. The choices stay unset instead of turning
// into false or empty text, so a caller can tell \"not saved\" from \"saved as off\".
void TestSessionFile::olderSessionLeavesTheLaterChoicesUnset()
{
    // As the first sessions were written: no states, no Frames list, no rings.
    const QByteArray text =
        R"({"format":"corvane-session","version":1,"files":[{"path":"a.csv","size":4,"sha256":")"
        + QByteArray(64, 'a')
        + R"("}],"measure":"Simple Distance","centre":0,"marked":[],)"
          R"("chart":{"zoom_level":2,"pan":[3,4]},"colours":{"distinct_bar_colours":true}})";
    const Session read = parseSession(text, QStringLiteral("/data/study/day.corvane"));
    QCOMPARE(read.zoomLevel, 2);
    QCOMPARE(read.pan, QPoint(3, 4));
    QCOMPARE(read.distinctBarColours, true);
    QCOMPARE(read.stateCount, 0);
    QVERIFY(!read.groupByState);
    QVERIFY(!read.framesOrder);
    QVERIFY(!read.framesFilter);
    QVERIFY(!read.distanceRings);
    // Measured before there was a shrinkage: none.
    QCOMPARE(read.shrinkage, 0.0);

    // Empty objects of the later fields change nothing either.
    QByteArray withEmpty = text;
    // Takes off the last closing brace, which belongs to the outermost object, so that more fields
    // can be added before closing it again.
    withEmpty.chop(1);
    withEmpty += R"(,"states":{},"frames_list":{}})";
    const Session empty = parseSession(withEmpty, QStringLiteral("/data/study/day.corvane"));
    QCOMPARE(empty.stateCount, 0);
    QVERIFY(!empty.groupByState);
    QVERIFY(!empty.framesOrder);
    QVERIFY(!empty.framesFilter);
}

// Same scheme as the refused sessions, for the fields that older sessions lack: being optional
// does not make them lenient once they are present.
void TestSessionFile::damagedDayOfWorkFieldsAreRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");

    // A session of `count` files and `rest` after the usual fields.
    auto session = [](int count, const QByteArray &rest) {
        QByteArray files;
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                files += ',';
            // Numbered names (f0.csv, f1.csv and so on) keep the entries distinct, so sharing one
            // digest and size raises no complaint about repeated files.
            files += R"({"path":"f)" + QByteArray::number(i) + R"(.csv","size":4,"sha256":")"
                     + QByteArray(64, 'a') + R"("})";
        }
        return R"({"format":"corvane-session","version":1,"files":[)" + files
               + R"(],"measure":"Simple Distance","centre":0,"marked":[],)" + rest + "}";
    };
    const QString damaged =
        QStringLiteral("The session file [/data/study/day.corvane] is damaged: ");
    // The upper limit is the smaller of the number of files and 20: three files give 3,
    // twenty-five files give 20.
    const QString kOf =
        damaged
        + QStringLiteral("\"k\" of \"states\" must be 0 (no states) or a whole number "
                         "from 2 to %1");

    QTest::newRow("states not an object")
        << session(3, R"("states":3)") << damaged + QStringLiteral("\"states\" must be an object");
    QTest::newRow("k of one") << session(3, R"("states":{"k":1})") << kOf.arg(3);
    QTest::newRow("k below zero") << session(3, R"("states":{"k":-2})") << kOf.arg(3);
    QTest::newRow("k past the files") << session(3, R"("states":{"k":4})") << kOf.arg(3);
    QTest::newRow("k past the largest") << session(25, R"("states":{"k":21})") << kOf.arg(20);
    QTest::newRow("k not whole") << session(3, R"("states":{"k":2.5})") << kOf.arg(3);
    QTest::newRow("k as text") << session(3, R"("states":{"k":"3"})") << kOf.arg(3);
    // With one file the range from 2 to 1 would be empty, so this case has a message of its own
    // that allows only 0.
    QTest::newRow("k for one file")
        << session(1, R"("states":{"k":2})")
        << damaged
               + QStringLiteral("\"k\" of \"states\" must be 0 (no states) for a session of one "
                                "file");
    // The k of 2 is valid for three files, which leaves the grouping as the only fault.
    QTest::newRow("group as text")
        << session(3, R"("states":{"k":2,"group_by_state":"yes"})")
        << damaged + QStringLiteral("\"group_by_state\" must be true or false");
    QTest::newRow("frames list not an object")
        << session(3, R"("frames_list":["name"])")
        << damaged + QStringLiteral("\"frames_list\" must be an object");
    const QString order = damaged
                          + QStringLiteral("\"order\" of \"frames_list\" must be one of \"load\", "
                                           "\"name\", \"distance\", \"mean_distance\"");
    QTest::newRow("unknown order") << session(3, R"("frames_list":{"order":"size"})") << order;
    QTest::newRow("order in other case")
        << session(3, R"("frames_list":{"order":"Name"})") << order;
    QTest::newRow("order as number") << session(3, R"("frames_list":{"order":1})") << order;
    QTest::newRow("filter not text")
        << session(3, R"("frames_list":{"filter":true})")
        << damaged + QStringLiteral("\"filter\" of \"frames_list\" must be text");
    QTest::newRow("rings as number")
        << session(3, R"("chart":{"zoom_level":0,"pan":[0,0],"distance_rings":1})")
        << damaged + QStringLiteral("\"distance_rings\" must be true or false");
    // Zero is allowed and 1 is not, so 0.95 passes in the round trip while exactly 1 is refused
    // here.
    const QString shrinkage =
        damaged + QStringLiteral("\"shrinkage\" must be a number from 0 to below 1");
    QTest::newRow("shrinkage of one") << session(3, R"("shrinkage":1)") << shrinkage;
    QTest::newRow("shrinkage above one") << session(3, R"("shrinkage":1e300)") << shrinkage;
    QTest::newRow("shrinkage below zero") << session(3, R"("shrinkage":-0.05)") << shrinkage;
    QTest::newRow("shrinkage as text") << session(3, R"("shrinkage":"0.1")") << shrinkage;
    // A null is not the same as a field left out: without the field the shrinkage is 0, but a null
    // that is present is refused.
    QTest::newRow("shrinkage as null") << session(3, R"("shrinkage":null)") << shrinkage;
}

void TestSessionFile::damagedDayOfWorkFieldsAreRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    QCOMPARE(sessionMessage(text), message);
}

// The file is one byte over the limit. Its content is no JSON either, so getting the message about
// size shows that the size is looked at before parsing. The \"16 MiB\" is written out below and
// has to follow if the limit changes.
void TestSessionFile::oversizedFileIsRefusedBeforeReading()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.path() + "/huge.corvane";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(maxSessionFileSize + 1)); // sparse: nothing is written
    file.close();
    QCOMPARE(messageText(raisedMessage([&] { readSessionFile(path); }),
                         QStringLiteral("session_file")),
             QStringLiteral("The file [%1] is not a Corvane session: it is larger than 16 MiB")
                 .arg(path));
}

// Starts the tests with a core application only, so no display is needed. The include after it
// brings in the code that moc generates for the class, which is declared in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestSessionFile)
#include "tst_session_file.moc"
