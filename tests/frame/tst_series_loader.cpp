/*
 * Runs `loadSeries` on files written to a temporary directory and checks what comes back: the
 * frames that joined, their paths, the failures with message, explanation and error value, and
 * whether the load was cancelled. The callbacks for progress, failures and file checks record
 * their calls, so the tests can also verify the order of events and the point where a load stops.
 * Expected results often come from loading the same file alone with `Frame::load`, which ties the
 * series loader to the single-file reader. The table-driven tests pair small file contents with
 * the exact words and positions a failure must carry.
 */
#include "frame/frame.h"
#include "frame/gzip_text.h"
#include "frame/series_loader.h"
#include "support/fixture_path.h"
#include "support/large_frames.h"
#include "support/raised_message.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

// The events with each run of equal neighbours kept once: the loader may ask
// the progress again with the same numbers while it waits for a file.
QStringList withoutRepeats(const QStringList &events)
{
    QStringList kept;
    for (const QString &event : events) {
        // Only neighbours are compared: "0/3", "0/3", "1/3" becomes "0/3", "1/3", while an event
        // that comes back later is kept and makes the comparison fail.
        if (kept.isEmpty() || kept.back() != event)
            kept << event;
    }
    return kept;
}

// What a file's check saw, kept by the test: the checks belong to the load.
struct CheckSeen
{
    // Atomic so that the counts hold whichever thread calls the check.
    std::atomic<int> blocks { 0 };
    std::atomic<qint64> bytes { 0 };
    std::atomic<int> finishes { 0 };
};

// A check that counts the bytes it is shown, and refuses the file once it has
// seen more than `refuseAfter` bytes (never when negative), when
// `refuseAtEnd` once the file is read, or when `refuseUnread` before it is
// opened.
class CountingCheck : public SeriesFileCheck
{
public:
    CountingCheck(std::shared_ptr<CheckSeen> seen, qint64 refuseAfter, bool refuseAtEnd,
                  bool refuseUnread = false)
        : seen(std::move(seen))
        , refuseAfter(refuseAfter)
        , refuseAtEnd(refuseAtEnd)
        , refuseUnread(refuseUnread)
    {
    }
    bool refusesUnread() const override { return refuseUnread; }
    // Counts the block before judging it, so the totals include the block that was refused. With
    // `refuseAfter` 0 the first block that holds any bytes already exceeds the limit: the method
    // returns false and `blocks` stays at 1.
    bool bytesRead(QByteArrayView bytes) override
    {
        ++seen->blocks;
        seen->bytes += bytes.size();
        return refuseAfter < 0 || seen->bytes <= refuseAfter;
    }
    bool finished() override
    {
        ++seen->finishes;
        return !refuseAtEnd;
    }
    // The message is built from the count at the time of the call. A test that holds the same
    // `CheckSeen` can therefore rebuild the exact text afterwards.
    SeriesFailure refusal() const override
    {
        SeriesFailure failure;
        failure.message = QStringLiteral("refused after %1 bytes").arg(seen->bytes.load());
        failure.explanation = QStringLiteral("The check refused it.");
        return failure;
    }

private:
    // Shared with the test, so the counts outlive the check when the load destroys it.
    std::shared_ptr<CheckSeen> seen;
    qint64 refuseAfter;
    bool refuseAtEnd;
    bool refuseUnread;
};

} // namespace

// Each slot is a test of its own; where a slot with the same name and `_data` exists, Qt Test runs
// the test once for each row that slot adds.
class TestSeriesLoader : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void loadsInOrderAndSkipsFailures();
    void progressAndFailuresInterleave();
    void cancelKeepsFramesReadSoFar();
    void cancelWhileReadingAFile_data();
    void cancelWhileReadingAFile();
    void progressIsAskedWhileReading_data();
    void progressIsAskedWhileReading();
    void incompatibleFrameIsAFailure();
    void explanationsNameTheLikelyCause_data();
    void explanationsNameTheLikelyCause();
    void explanationsSayWhatAndWhere_data();
    void explanationsSayWhatAndWhere();
    void failureIsOneValue_data();
    void failureIsOneValue();
    void explanationNeedsNoParsing();
    void manyFilesJoinInLoadOrder_data();
    void manyFilesJoinInLoadOrder();
    void cancelAmongManyFiles();
    void repeatedPathsAreReadOnce_data();
    void repeatedPathsAreReadOnce();
    void checkRefusesAFile_data();
    void checkRefusesAFile();

private:
    QString write(const QString &name, const QByteArray &content);
    // Replaced before each test and each data row, so files of the same name from different rows
    // never meet.
    QScopedPointer<QTemporaryDir> dir;
};

void TestSeriesLoader::init()
{
    // Resetting the pointer destroys the previous directory object, which removes its files from
    // disk.
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
}

// Returns the path to hand to the loader. It writes into `dir`, so it can be used only after
// `init` has run.
QString TestSeriesLoader::write(const QString &name, const QByteArray &content)
{
    return writeFixture(*dir, name, content);
}

void TestSeriesLoader::loadsInOrderAndSkipsFailures()
{
    const QString a = write(QStringLiteral("a.csv"), "0,1\n1,0\n");
    const QString bad = write(QStringLiteral("bad.csv"), "0,x\n1,0\n");
    const QString b = write(QStringLiteral("b.csv"), "0,2\n2,0\n");
    const QString missing = dir->filePath(QStringLiteral("missing.csv"));
    // Both kinds of failure, a bad value and a missing file, stand between two good files: the
    // load must go on past each of them and still join `b`.
    const SeriesLoad load = loadSeries({ a, bad, missing, b });
    QVERIFY(!load.cancelled);
    QCOMPARE(load.frames.size(), size_t(2));
    QCOMPARE(load.frames[0]->name(), QStringLiteral("a.csv"));
    QCOMPARE(load.frames[1]->name(), QStringLiteral("b.csv"));
    // Row 0, column 1 of "0,2\n2,0\n": the value shows that the frame holds the data of b.csv and
    // not only its name.
    QCOMPARE(load.frames[1]->cell(0, 1), 2.0f);
    QCOMPARE(load.failures.size(), size_t(2));
    QCOMPARE(load.failures[0].path, bad);
    // The message as raised, with its module and line.
    Frame probe;
    // The file is loaded again on its own, and the two messages must agree in full, origin
    // included.
    QCOMPARE(load.failures[0].message, raisedMessage([&] { probe.load(bad); }));
    QCOMPARE(messageText(load.failures[0].message),
             QStringLiteral("value at line [1] index [2] isn't a valid float"));
    QCOMPARE(load.failures[1].path, missing);
    QCOMPARE(load.failures[1].explanation, QStringLiteral("The file could not be opened: it is "
                                                          "missing, unreadable, or not a regular "
                                                          "file."));
}

void TestSeriesLoader::progressAndFailuresInterleave()
{
    const QString a = write(QStringLiteral("a.csv"), "0,1\n1,0\n");
    const QString bad = write(QStringLiteral("bad.csv"), "0\n");
    const QString b = write(QStringLiteral("b.csv"), "0,2\n2,0\n");
    QStringList events;
    const SeriesLoad load = loadSeries(
        { a, bad, b },
        [&](int done, int total) {
            // `done` counts files dealt with, not frames joined: it reaches 3 of 3 here although
            // one file failed and only two frames exist.
            events << QStringLiteral("%1/%2").arg(done).arg(total);
            return true;
        },
        [&](const SeriesFailure &failure) { events << QFileInfo(failure.path).fileName(); });
    // Each failure is reported before the loader moves on to the next file.
    QCOMPARE(withoutRepeats(events), (QStringList { "0/3", "1/3", "bad.csv", "2/3", "3/3" }));
    QCOMPARE(load.frames.size(), size_t(2));
}

void TestSeriesLoader::cancelKeepsFramesReadSoFar()
{
    const QString a = write(QStringLiteral("a.csv"), "0,1\n1,0\n");
    const QString b = write(QStringLiteral("b.csv"), "0,2\n2,0\n");
    const QString c = write(QStringLiteral("c.csv"), "0,3\n3,0\n");
    std::vector<int> calls;
    const SeriesLoad load = loadSeries({ a, b, c }, [&](int done, int) {
        calls.push_back(done);
        // The call with 2 is the first to return false. By then a.csv and b.csv have joined, and
        // c.csv must not.
        return done < 2;
    });
    QVERIFY(load.cancelled);
    QCOMPARE(load.frames.size(), size_t(2));
    QCOMPARE(load.frames[1]->name(), QStringLiteral("b.csv"));
    // No final call after a cancel.
    QCOMPARE(std::vector<int>(calls.begin(), std::unique(calls.begin(), calls.end())),
             (std::vector<int> { 0, 1, 2 }));
}

void TestSeriesLoader::cancelWhileReadingAFile_data()
{
    // Files of about 4 MB, through each reader: the fast ones, and the
    // stream readers after them (a line that is not UTF-8, a bad value in
    // the last row).
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loads");
    const QByteArray plain = largeFrameText(700, false);
    const QByteArray labelled = largeFrameText(700, true);
    QTest::newRow("plain") << plain << true;
    QTest::newRow("plain, stream reader") << plain + "\xff\n" << false;
    QTest::newRow("labelled") << labelled << true;
    // The byte before the final line end belongs to the last value, so the error shows only when
    // the whole file has been read. The copy is needed because `replace` changes the array in
    // place and `labelled` is const.
    QTest::newRow("labelled, stream reader")
        << QByteArray(labelled).replace(labelled.size() - 2, 1, "x") << false;
}

void TestSeriesLoader::cancelWhileReadingAFile()
{
    QFETCH(QByteArray, content);
    const QString path = write(QStringLiteral("large.csv"), content);
    std::vector<int> calls;
    bool failed = false;
    // Cancelled at the first chance after the one before the file.
    const SeriesLoad load = loadSeries(
        { path },
        [&](int done, int) {
            calls.push_back(done);
            // The size is taken after the push: the first call sees 1 and lets the load go on, the
            // second sees 2 and cancels it.
            return calls.size() < 2;
        },
        [&](const SeriesFailure &) { failed = true; });
    QVERIFY(load.cancelled);
    QVERIFY(load.frames.empty());
    // A cancel in the middle of a file is not a failure of that file, even for the rows whose
    // content would not have loaded.
    QVERIFY(!failed);
    QCOMPARE(calls, (std::vector<int> { 0, 0 })); // the second while the file was read
}

void TestSeriesLoader::progressIsAskedWhileReading_data()
{
    // The same rows serve both tests; the `loads` column is fetched only by the one below.
    cancelWhileReadingAFile_data();
}

void TestSeriesLoader::progressIsAskedWhileReading()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, loads);
    const QString path = write(QStringLiteral("large.csv"), content);
    int during = 0;
    const SeriesLoad load = loadSeries({ path }, [&](int done, int) {
        // The comparison adds 1 or 0. While `done` is 0 the only file is not yet finished, so this
        // counts the call before it and the calls made during the read.
        during += done == 0;
        return true;
    });
    QVERIFY(!load.cancelled);
    QCOMPARE(load.frames.size(), size_t(loads ? 1 : 0));
    // Asked every few tens of KiB, the call before the file aside.
    const int chances = during - 1;
    // Asks for at least one call per 128 KiB on average: a text of 4 MiB needs 32. The limit is
    // looser than the usual spacing, so a change of block size has some room.
    QVERIFY2(chances >= content.size() / (128 * 1024), qPrintable(QString::number(chances)));

    // Polled or not, the same frame or the same message.
    Frame plain;
    const QString message = raisedMessage([&] { plain.load(path); });
    if (loads) {
        QVERIFY(message.isNull());
        const Frame &polled = *load.frames.front();
        QCOMPARE(polled.conceptCount(), plain.conceptCount());
        // A frame's cells lie in one block of n * n floats, so 2 concepts make 4 cells to compare.
        const size_t cells = size_t(plain.conceptCount()) * size_t(plain.conceptCount());
        QVERIFY(std::equal(plain.data(), plain.data() + cells, polled.data()));
    } else {
        QCOMPARE(load.failures.size(), size_t(1));
        // Compared without the origin, since the polled and the unpolled read may raise the error
        // from different places in the code.
        QCOMPARE(messageText(load.failures.front().message), messageText(message));
    }
}

void TestSeriesLoader::incompatibleFrameIsAFailure()
{
    const QString a = write(QStringLiteral("a.csv"), ",x,y\nx,0,1\ny,1,0\n");
    const QString plain = write(QStringLiteral("plain.csv"), "0,1\n1,0\n");
    const QString three = write(QStringLiteral("three.csv"), "x,y,z\n0,1,2\n1,0,2\n2,1,0\n");
    const QString b = write(QStringLiteral("b.csv"), "x,y\n0,5\n5,0\n");
    // The first frame that loads sets the concepts for the series. Frame `b` must join after two
    // refused files, and its header without a corner must give the same names as the header of
    // `a`, which has an empty one.
    const SeriesLoad load = loadSeries({ a, plain, three, b });
    QCOMPARE(load.frames.size(), size_t(2));
    QCOMPARE(load.frames[1]->name(), QStringLiteral("b.csv"));
    QCOMPARE(load.failures.size(), size_t(2));
    // The message is Frame::checkCompatible's own.
    Frame plainFrame;
    plainFrame.load(plain);
    // The first frame is the one asked, as its name comes first in the message.
    QCOMPARE(load.failures[0].message,
             raisedMessage([&] { load.frames[0]->checkCompatible(plainFrame); }));
    QCOMPARE(messageText(load.failures[0].message),
             QStringLiteral("Frames [a.csv] and [plain.csv] are not compatible"));
    // A file of numbers alone still has concept names: plain.csv gets A and B. It has as many
    // concepts as a.csv, so here the names alone make it incompatible.
    QCOMPARE(load.failures[0].explanation,
             QStringLiteral("Its concepts differ from the first frame's (a.csv: 2 concepts (x, "
                            "y); plain.csv: 2 concepts (A, B)); every frame of a series needs "
                            "the same concept names in the same order."));
    QVERIFY(
        load.failures[1].explanation.contains(QStringLiteral("three.csv: 3 concepts (x, y, z)")));
    QCOMPARE(load.failures[0].error.kind, LoadError::Incompatible);
    QCOMPARE(load.failures[0].error.path, plain);
}

void TestSeriesLoader::explanationsSayWhatAndWhere_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("explanation");
    // The opening words shared by failures in files read as labelled. The rows for plain files and
    // for damaged gzip data don't use it.
    const QString labelled = QStringLiteral("The first line holds names, but the file is not a "
                                            "well-formed labelled file: ");
    QTest::newRow("plain count") << QByteArray("0,1\n1,0\n1,0\n")
                                 << QStringLiteral("Line 1 (counting only non-blank lines) does "
                                                   "not have one value per line of the file: a "
                                                   "file of N non-blank lines needs N values, "
                                                   "separated by commas, on every line.");
    // The blank line is skipped in the count: "1,zz" is the third line of the file but the second
    // non-blank one.
    QTest::newRow("plain value") << QByteArray("0,1\n\n1,zz\n")
                                 << QStringLiteral("Value 2 on line 2 (counting only non-blank "
                                                   "lines) is not a number, or is beyond the "
                                                   "single-precision range.");
    QTest::newRow("plain value on the first line")
        << QByteArray("0,x\n1,0\n")
        << QStringLiteral("Value 2 on line 1 (counting only non-blank lines) is not a number, "
                          "or is beyond the single-precision range. The file is read as numbers "
                          "only; a first line of names is read as names only when its first "
                          "field is empty or quoted, or none of its fields is a number.");
    // Two lines of numbers mean two concepts, so the header may have 2 fields, or 3 with the empty
    // corner; this one has 4.
    QTest::newRow("header count") << QByteArray(",a,b,c\na,0,1\nb,1,0\n")
                                  << labelled
                                         + QStringLiteral("line 1 holds 4 fields, but the 2 "
                                                          "lines of numbers below it need 2 "
                                                          "names, or an empty corner and 2 "
                                                          "names.");
    QTest::newRow("names only") << QByteArray("x,y\n")
                                << labelled
                                       + QStringLiteral("line 1 holds names, but no line of "
                                                        "numbers follows it.");
    // The first field holds a name, so there is no corner and the empty field counts as name 2.
    QTest::newRow("empty name") << QByteArray("a,,c\n0,1,1\n1,0,1\n1,1,0\n")
                                << labelled
                                       + QStringLiteral("name 2 on line 1 is empty; every "
                                                        "concept needs a name.");
    // Field numbers include the empty corner, which puts the two names at 2 and 3 and not at 1 and
    // 2.
    QTest::newRow("duplicate") << QByteArray(",a,a\na,0,1\na,1,0\n")
                               << labelled
                                      + QStringLiteral("the name \"a\" appears twice on line "
                                                       "1 (fields 2 and 3); every concept "
                                                       "needs its own name.");
    // `QString::arg` replaces markers such as %1 wherever they stand. If the text were filled in
    // by one `arg` call after another, a name inserted early would itself be replaced by a later
    // value.
    QTest::newRow("duplicate name that looks like a placeholder")
        << QByteArray(",%1,%3,%1\n%1,0,1,1\n%3,1,0,1\n%1,1,1,0\n")
        << labelled
               + QStringLiteral("the name \"%1\" appears twice on line 1 (fields 2 and "
                                "4); every concept needs its own name.");
    QTest::newRow("open quote") << QByteArray(",\"a\na,0\n")
                                << labelled
                                       + QStringLiteral("field 2 of line 1 opens a double "
                                                        "quote that is never closed.");
    QTest::newRow("after quote") << QByteArray(",\"a\"b\na,0\n")
                                 << labelled
                                        + QStringLiteral("field 2 of line 1 goes on after "
                                                         "its closing quote.");
    // The first line of values decides whether rows are named: 2 fields mean they are not, 3 mean
    // they are. With 5 neither fits, so the explanation has to offer both forms.
    QTest::newRow("first line count") << QByteArray(",a,b\na,0,1,2,3\nb,1,0\n")
                                      << labelled
                                             + QStringLiteral("line 2 has 5 fields; with 2 "
                                                              "concepts every line needs 2 "
                                                              "values, or a row name and 2 "
                                                              "values.");
    // "a,0,1" has settled that rows have names. The bare "1,0" then fails, although two values
    // would be enough in a file without row names.
    QTest::newRow("line count, row names") << QByteArray(",a,b\na,0,1\n1,0\n")
                                           << labelled
                                                  + QStringLiteral("line 3 has 2 fields; "
                                                                   "like the first line of "
                                                                   "values, every line "
                                                                   "needs a row name and 2 "
                                                                   "values.");
    // Here "0,1" has settled that rows have no names, so only 2 values are asked for and no row
    // name is mentioned.
    QTest::newRow("line count") << QByteArray("a,b\n0,1\n1,0,5\n")
                                << labelled
                                       + QStringLiteral("line 3 has 3 fields; like the first "
                                                        "line of values, every line needs 2 "
                                                        "values.");
    // Row names are compared by place: both names exist in the header, but the first row must be
    // "a".
    QTest::newRow("row name") << QByteArray(",a,b\nb,0,1\na,1,0\n")
                              << labelled
                                     + QStringLiteral("line 2 is named \"b\", but the column "
                                                      "in the same place is \"a\"; row names "
                                                      "must follow the column names in "
                                                      "order.");
    // A gzip file has a header of at least 10 bytes and a trailer of 8, so 12 bytes keep the
    // signature that marks it as gzip but cannot be whole.
    QTest::newRow("gzip cut short")
        << gzipText("0,1\n1,0\n").left(12)
        << QStringLiteral("The file starts as gzip data, but the compressed data is damaged, cut "
                          "short, or followed by other bytes: it may not have been copied in "
                          "full.");
    QTest::newRow("labelled value") << QByteArray("\n,a,b\na,0,1\nb,-,0\n")
                                    << labelled
                                           + QStringLiteral("value 1 on line 4 (column "
                                                            "\"a\"), \"-\", is not a number, or is "
                                                            "beyond the single-precision "
                                                            "range.");
}

void TestSeriesLoader::explanationsNameTheLikelyCause_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("cause"); // empty: none is named
    QTest::newRow("zip") << QByteArray("PK\x03\x04\x14\x00\x00\x00")
                         << QStringLiteral("It looks like a zip archive; only gzip files (.gz) "
                                           "are decompressed: unpack it first.");
    // The literal is split because a hex escape takes in every hex digit that follows it: the 7
    // would become part of \xfd.
    QTest::newRow("xz") << QByteArray("\xfd"
                                      "7zXZ\x00\x00")
                        << QStringLiteral("It looks like xz data; only gzip files (.gz) are "
                                          "decompressed: unpack it first.");
    // The size is given because the literal holds zero bytes, where the array would otherwise end:
    // 2 bytes of byte order mark and 3 characters of 2 bytes make 8.
    QTest::newRow("UTF-16") << QByteArray("\xff\xfe"
                                          "x\x00,\x00"
                                          "y\x00",
                                          8)
                            << QStringLiteral("It looks like UTF-16 text; save it as UTF-8.");
    QTest::newRow("binary") << QByteArray("\x01\x02\x03\x04 abc\x05\x06\n")
                            << QStringLiteral("It looks like binary data, not text: is it the "
                                              "file you meant?");
    // The tab separates the fields, so "0,5" can only be a number with a decimal comma, which is
    // accepted between semicolons but not between tabs.
    QTest::newRow("tabs with decimal commas")
        << QByteArray("0\t0,5\n0,5\t0\n")
        << QStringLiteral("Its first line holds tabs and decimal commas; between tabs, numbers "
                          "need a decimal point (decimal commas go with semicolons).");
    QTest::newRow("bars between fields")
        << QByteArray("0|1\n1|0\n")
        << QStringLiteral("Its first line has \"|\" between fields; fields may be separated by "
                          "commas, tabs or semicolons.");
    QTest::newRow("spaces between fields, as numpy.savetxt writes by default")
        << QByteArray("0.000000000000000000e+00 1.500000000000000000e+00\n"
                      "1.500000000000000000e+00 0.000000000000000000e+00\n")
        << QStringLiteral("Its first line has spaces between numbers; fields may be separated by "
                          "commas, tabs or semicolons.");
    // The advice speaks of spaces between numbers, and "x" is not a number, so it must not be
    // given here.
    QTest::newRow("spaces beside a word name nothing") << QByteArray("0 x\n1 0\n") << QString();
    // The cause is read from the text inside a gzip file.
    QTest::newRow("bars between fields, compressed")
        << gzipText("0|1\n1|0\n")
        << QStringLiteral("Its first line has \"|\" between fields; fields may be separated by "
                          "commas, tabs or semicolons.");
    QTest::newRow("empty field in numbers alone")
        << QByteArray("0,1,2\n1,,3\n2,3,0\n")
        << QStringLiteral("Some fields are empty: a file of numbers alone has no missing values; "
                          "write nan there, or start the file with a line of names, where empty "
                          "fields read as missing.");
    // Past the first bytes: the reader itself saw the empty field.
    QTest::newRow("empty field far into the file")
        << QByteArray("0") + QByteArray(5000, ' ') + ",1\n1,\n"
        << QStringLiteral("Some fields are empty: a file of numbers alone has no missing values; "
                          "write nan there, or start the file with a line of names, where empty "
                          "fields read as missing.");
    // An empty name in the header is a failure of its own. The advice to write nan belongs to
    // values and would mislead here.
    QTest::newRow("empty name is no empty value") << QByteArray("a,,c\n0,1,1\n") << QString();
    QTest::newRow("a plain bad value names nothing") << QByteArray("0,x\n1,0\n") << QString();
}

void TestSeriesLoader::explanationsNameTheLikelyCause()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, cause);
    const QString path = write(QStringLiteral("f.csv"), content);
    const SeriesLoad load = loadSeries({ path });
    QCOMPARE(load.failures.size(), size_t(1));
    // The cause is part of the value; the words before it come from the rest.
    const LoadError &error = load.failures[0].error;
    QCOMPARE(error.cause, cause);
    // Works on a copy, so that the words made without the cause can be compared with the full
    // explanation.
    LoadError withoutCause = error;
    withoutCause.cause.clear();
    const QString plain = explainLoadError(withoutCause);
    QVERIFY(!plain.isEmpty());
    QCOMPARE(load.failures[0].explanation,
             cause.isEmpty() ? plain : plain + QLatin1Char(' ') + cause);
}

void TestSeriesLoader::explanationsSayWhatAndWhere()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, explanation);
    // Brackets and format directives in the path must not confuse the words.
    const QString path = write(QStringLiteral("odd [name] %s.csv"), content);
    const SeriesLoad load = loadSeries({ path });
    QCOMPARE(load.failures.size(), size_t(1));
    QCOMPARE(load.failures[0].explanation, explanation);
    // The explanation can be made again from the error value alone, and must match the one the
    // load handed over.
    QCOMPARE(explainLoadError(load.failures[0].error), explanation);
}

void TestSeriesLoader::failureIsOneValue_data()
{
    QTest::addColumn<QString>("fileName"); // empty: the file is not written
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("kind");
    // The two line numbers differ once blank lines come into play. The kinds for plain files fill
    // both, the labelled ones leave `dataLine` at 0, and a 0 in `field` means that no single field
    // is to blame.
    QTest::addColumn<int>("line");     // as an editor counts
    QTest::addColumn<int>("dataLine"); // among the non-blank lines
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("message"); // as raised, after its origin; {path} for the path
    const QString csv = QStringLiteral("f.csv");
    // With no file there is no text to point into, so every position is 0 and the message carries
    // only the path.
    QTest::newRow("missing") << QString() << QByteArray() << int(LoadError::OpenFailed) << 0 << 0
                             << 0 << QString() << QStringLiteral("a readable regular file")
                             << QStringLiteral("Failed to open file [{path}]");
    // "1,0" is the third line as an editor counts and the second non-blank one. The whole line is
    // at fault, so `text` holds the line and `field` is 0.
    QTest::newRow("plain count after a blank line")
        << csv << QByteArray("0,1,2\n\n1,0\n2,3,0\n") << int(LoadError::PlainFieldCount) << 3 << 2
        << 0 << QStringLiteral("1,0") << QStringLiteral("3 fields, one per non-blank line")
        << QStringLiteral("Line [2] has invalid concept count");
    QTest::newRow("plain value with a control byte")
        << csv << QByteArray("\r\n0,1\r\n\r\n \t\r\n1, z\x01z \r\n") << int(LoadError::PlainValue)
        << 5 << 2 << 2 << QStringLiteral("z\\x01z") << QStringLiteral("a number")
        << QStringLiteral("value at line [2] index [2] isn't a valid float");
    // The 60 letters become 39 and an ellipsis, 40 characters in all, which is the limit checked
    // for every row.
    QTest::newRow("plain value, long text cut to 40")
        << csv << QByteArray("0,1\n1,") + QByteArray(60, 'q') + "\n"
        << int(LoadError::PlainValue) << 2 << 2 << 2
        << QString(39, QLatin1Char('q')) + QChar(0x2026) << QStringLiteral("a number")
        << QStringLiteral("value at line [2] index [2] isn't a valid float");
    // With semicolons between fields the comma is a decimal sign: "0,5" is one field that reads as
    // a number, and "q" is field 2.
    QTest::newRow("semicolons, decimal commas")
        << csv << QByteArray("0;0,5\n0,5;q\n") << int(LoadError::PlainValue) << 2 << 2 << 2
        << QStringLiteral("q") << QStringLiteral("a number")
        << QStringLiteral("value at line [2] index [2] isn't a valid float");
    // Positions refer to the decompressed text: "1,x" is its third line and its second non-blank
    // one.
    QTest::newRow("gzip, a bad value inside")
        << QStringLiteral("f.csv.gz") << gzipText("0,1\n\n1,x\n") << int(LoadError::PlainValue) << 3
        << 2 << 2 << QStringLiteral("x") << QStringLiteral("a number")
        << QStringLiteral("value at line [2] index [2] isn't a valid float");
    // The damage is found in the compressed data, so there is no line or field to report.
    QTest::newRow("gzip cut short")
        << QStringLiteral("f.csv.gz") << gzipText("0,1\n1,0\n").left(12)
        << int(LoadError::GzipCorrupt) << 0 << 0 << 0 << QString()
        << QStringLiteral("whole gzip data")
        << QStringLiteral("File [{path}] starts as gzip data but is damaged or cut short");
    // `field` counts the values after the row name, just as the message does: "-" is value 1 in
    // column "a".
    QTest::newRow("labelled value")
        << csv << QByteArray("\n,a,b\na,0,1\nb,-,0\n") << int(LoadError::LabelledValue) << 4 << 0
        << 1 << QStringLiteral("-") << QStringLiteral("a number")
        << QStringLiteral("File [{path}] file line [4]: value [1] "
                          "(column [a]) isn't a valid float: [-]");
    // `text` is the name found and `expected` the one wanted. The row name is not a numbered
    // value, so `field` stays 0.
    QTest::newRow("row name") << csv << QByteArray(",a,b\nb,0,1\na,1,0\n")
                              << int(LoadError::RowNameMismatch) << 2 << 0 << 0
                              << QStringLiteral("b") << QStringLiteral("the row name \"a\"")
                              << QStringLiteral("File [{path}] file line [2]: row name [b] "
                                                "differs from column name [a]");
    // `field` points at the repeat in field 3; the first use, in field 2, is named only in the
    // message.
    QTest::newRow("duplicate name")
        << csv << QByteArray(",a,a\na,0,1\na,1,0\n") << int(LoadError::DuplicateName) << 1 << 0 << 3
        << QStringLiteral("a") << QStringLiteral("a name not used before")
        << QStringLiteral("File [{path}] file line [1]: header field [3] repeats the name [a] of "
                          "field [2]");
    QTest::newRow("open quote") << csv << QByteArray("\n,\"a\na,0\n")
                                << int(LoadError::UnterminatedQuote) << 2 << 0 << 2 << QString()
                                << QStringLiteral("a closing double quote")
                                << QStringLiteral("File [{path}] file line [2]: field [2] opens a "
                                                  "quote that the file does not close");
    QTest::newRow("header count")
        << csv << QByteArray(",a,b,c\na,0,1\nb,1,0\n") << int(LoadError::HeaderCount) << 1 << 0 << 0
        << QString() << QStringLiteral("2 names, or an empty corner and 2 names")
        << QStringLiteral("File [{path}] file line [1]: the header has [4] fields; [2] data lines "
                          "need [2] names, or a corner and [2] names");
    QTest::newRow("line count, row names")
        << csv << QByteArray(",a,b\na,0,1\n\n1,0\n") << int(LoadError::LineCount) << 4 << 0 << 0
        << QString() << QStringLiteral("a row name and 2 numbers")
        << QStringLiteral("File [{path}] file line [4] has [2] fields; expected a row name and "
                          "[2] numbers, as on the first data line");
}

void TestSeriesLoader::failureIsOneValue()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(int, kind);
    QFETCH(int, line);
    QFETCH(int, dataLine);
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(QString, message);
    // For an empty file name only the path is made and nothing is written, so opening the file
    // must fail.
    const QString path =
        fileName.isEmpty() ? dir->filePath(QStringLiteral("gone.csv")) : write(fileName, content);
    const SeriesLoad load = loadSeries({ path });
    QCOMPARE(load.failures.size(), size_t(1));
    const SeriesFailure &failure = load.failures[0];
    const LoadError &error = failure.error;
    QCOMPARE(int(error.kind), kind);
    QCOMPARE(error.path, path);
    QCOMPARE(error.line, line);
    QCOMPARE(error.dataLine, dataLine);
    QCOMPARE(error.field, field);
    QCOMPARE(error.text, text);
    QVERIFY(error.text.size() <= 40);
    QCOMPARE(error.expected, expected);

    // The message as Frame::load raises it, word for word, and the value
    // the exception carries is the failure's.
    QCOMPARE(messageText(failure.message),
             QString(message).replace(QStringLiteral("{path}"), path));
    Frame probe;
    try {
        probe.load(path);
        // Reached only if `load` raised nothing; `QFAIL` ends the test there.
        QFAIL("the file loaded");
    } catch (const LoadFailure &e) {
        QCOMPARE(QString::fromUtf8(e.message()), failure.message);
        QCOMPARE(int(e.error().kind), kind);
        QCOMPARE(e.error().text, text);
    }
    // The explanation is made from the value alone: the same value under
    // another path explains the same.
    QCOMPARE(failure.explanation, explainLoadError(error));
    LoadError elsewhere = error;
    // The path imitates the words of a message. An explanation that searched the message for
    // numbers would pick up the 9s from here.
    elsewhere.path = QStringLiteral("/elsewhere/value at line [9] index [9].csv");
    QCOMPARE(explainLoadError(elsewhere), failure.explanation);
}

void TestSeriesLoader::explanationNeedsNoParsing()
{
    // Names that repeat the message's own words: a reader of the message
    // could not tell where one name ends; the value knows.
    const QString path = write(QStringLiteral("file line [3]: field [1].csv"),
                               ",\"a] differs from column name [z\",c\nb,0,1\nc,1,0\n");
    const SeriesLoad load = loadSeries({ path });
    QCOMPARE(load.failures.size(), size_t(1));
    QCOMPARE(messageText(load.failures[0].message),
             QStringLiteral("File [%1] file line [2]: row name [b] differs from column name [a] "
                            "differs from column name [z]")
                 .arg(path));
    QCOMPARE(load.failures[0].explanation,
             QStringLiteral("The first line holds names, but the file is not a well-formed "
                            "labelled file: line 2 is named \"b\", but the column in the same "
                            "place is \"a] differs from column name [z\"; row names must follow "
                            "the column names in order."));
}

void TestSeriesLoader::manyFilesJoinInLoadOrder_data()
{
    // Small files are read several at a time; what joins the series, and
    // every failure, must be what reading them one by one in order gives.
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("bad");          // a value that is not a number
    QTest::addColumn<QList<int>>("incompatible"); // three concepts instead of two
    QTest::addColumn<QList<int>>("large");        // big enough to be read in pieces
    QTest::addColumn<bool>("withProgress");
    QTest::newRow("all good") << 60 << QList<int>() << QList<int>() << QList<int>() << false;
    // File 0 is bad, so file 1 becomes the one that the others are compared with. Files 7 and 8
    // fail side by side, and file 59 is the last to be read.
    QTest::newRow("failures spread")
        << 60 << QList<int> { 0, 7, 8, 59 } << QList<int> { 3, 30 } << QList<int>() << false;
    // Two large files are neighbours, and the third comes straight after an incompatible small
    // one, so both ways of reading take turns.
    QTest::newRow("large files among small, with progress")
        << 24 << QList<int> { 5 } << QList<int> { 11 } << QList<int> { 1, 2, 12 } << true;
}

void TestSeriesLoader::manyFilesJoinInLoadOrder()
{
    QFETCH(int, count);
    QFETCH(QList<int>, bad);
    QFETCH(QList<int>, incompatible);
    QFETCH(QList<int>, large);
    QFETCH(bool, withProgress);
    QStringList paths;
    for (int k = 0; k < count; ++k) {
        QByteArray text;
        if (large.contains(k))
            text = largeFrameText(300, false);
        else if (incompatible.contains(k))
            text = "0,1,2\n1,0,2\n2,1,0\n";
        else
            text = "0," + QByteArray::number(k) + "\n" + QByteArray::number(k * 0.5) + ",0\n";
        // Turns the leading "0" into "x". The next field is still a number, so the line is not
        // taken for names and the file fails on its first value.
        if (bad.contains(k))
            text.replace(0, 1, "x");
        paths << write(QStringLiteral("f%1.csv").arg(k, 3, 10, QLatin1Char('0')), text);
    }
    // What reading them one by one gives.
    std::vector<std::unique_ptr<Frame>> expected;
    QStringList expectedFailures;
    for (const QString &path : paths) {
        std::unique_ptr<Frame> frame(new Frame());
        QString message = raisedMessage([&] { frame->load(path); });
        if (message.isNull() && !expected.empty())
            message = raisedMessage([&] { expected.front()->checkCompatible(*frame); });
        if (message.isNull())
            expected.push_back(std::move(frame));
        else
            expectedFailures << path + QStringLiteral(": ") + message;
    }
    // Large files hold other concepts, so they fail to join too.
    QCOMPARE(expectedFailures.size(), qsizetype(bad.size() + incompatible.size() + large.size()));

    QStringList events;
    const SeriesProgress progress = [&](int done, int total) {
        events << QStringLiteral("%1/%2").arg(done).arg(total);
        return true;
    };
    const SeriesLoad load =
        loadSeries(paths, withProgress ? progress : SeriesProgress(),
                   [&](const SeriesFailure &failure) { events << failure.path; });
    QVERIFY(!load.cancelled);
    QCOMPARE(load.frames.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        QCOMPARE(load.frames[k]->name(), expected[k]->name());
        const int n = expected[k]->conceptCount();
        QCOMPARE(load.frames[k]->conceptCount(), n);
        // Compares the bits, so even a 0 that came back as -0 would show, which a comparison of
        // float values would let through.
        QVERIFY(std::memcmp(load.frames[k]->data(), expected[k]->data(),
                            sizeof(float) * size_t(n) * size_t(n))
                == 0);
    }
    QStringList failures;
    for (const SeriesFailure &failure : load.failures)
        failures << failure.path + QStringLiteral(": ") + failure.message;
    QCOMPARE(failures, expectedFailures);

    // Failures are handed over in load order, each between the progress of
    // its own file and the next one's.
    QStringList expectedEvents;
    size_t failed = 0;
    // Runs up to and including `count` for the closing "24/24"; the test `k < count` keeps
    // `paths[k]` in range on that last turn. A failure of file 1 is expected after "1/24" and
    // before "2/24".
    for (int k = 0; k <= count; ++k) {
        if (withProgress)
            expectedEvents << QStringLiteral("%1/%2").arg(k).arg(count);
        if (k < count && failed < load.failures.size() && load.failures[failed].path == paths[k])
            expectedEvents << load.failures[failed++].path;
    }
    QCOMPARE(withoutRepeats(events), expectedEvents);
}

void TestSeriesLoader::cancelAmongManyFiles()
{
    // Other threads may have read files beyond the one the load stops at;
    // none of them joins, and the load returns with every thread done.
    QStringList paths;
    for (int k = 0; k < 80; ++k)
        paths << write(QStringLiteral("f%1.csv").arg(k, 2, 10, QLatin1Char('0')),
                       "0,1\n" + QByteArray::number(k) + ",0\n");
    int highest = -1;
    const SeriesLoad load = loadSeries(paths, [&](int done, int) {
        highest = qMax(highest, done);
        // False for the first time at 37, when files 0 to 36 have joined: that makes 37 frames.
        return done < 37;
    });
    QVERIFY(load.cancelled);
    QCOMPARE(highest, 37);
    QCOMPARE(load.frames.size(), size_t(37));
    // Each file has its own number in row 1, column 0, so this shows which files joined, and in
    // which order, not only how many.
    for (int k = 0; k < 37; ++k)
        QCOMPARE(load.frames[size_t(k)]->cell(1, 0), float(k));
    QCOMPARE(load.paths, paths.mid(0, 37));
}

void TestSeriesLoader::repeatedPathsAreReadOnce_data()
{
    QTest::addColumn<bool>("withProgress");
    QTest::newRow("without progress") << false;
    QTest::newRow("with progress") << true;
}

void TestSeriesLoader::repeatedPathsAreReadOnce()
{
    QFETCH(bool, withProgress);
    // Two files read in many blocks and one that fails, each given more than
    // once.
    const QString large = write(QStringLiteral("large.csv"), largeFrameText(300, false));
    // Differs from `large` in one byte, so the two paths have contents that can be told apart;
    // cell (0, 1) is checked for 97.5 below.
    const QString other =
        write(QStringLiteral("other.csv"), largeFrameText(300, false).replace(4, 1, "9"));
    const QString bad = write(QStringLiteral("bad.csv"), "0,x\n1,0\n");
    // `large` is at places 0, 2 and 4, `other` at 1 and 5, `bad` at 3 and 6.
    const QStringList paths { large, other, large, bad, large, other, bad };

    std::map<int, std::shared_ptr<CheckSeen>> seen;
    std::vector<int> steps;
    QStringList failed;
    const SeriesLoad load = loadSeries(
        paths,
        withProgress ? SeriesProgress([&](int done, int) {
            steps.push_back(done);
            return true;
        })
                     : SeriesProgress(),
        [&](const SeriesFailure &failure) { failed << failure.path; },
        [&](int index) {
            seen[index] = std::make_shared<CheckSeen>();
            // A limit of -1 and no refusal at the end: this check only counts.
            return std::make_unique<CountingCheck>(seen[index], -1, false);
        });
    QVERIFY(!load.cancelled);

    // A check for the first place of each path, and each file's bytes seen once.
    QCOMPARE(seen.size(), size_t(3));
    // The first places of the three paths. `bad` is among them: its check is shown the whole file
    // and is finished once, although its value cannot be read.
    for (const int first : { 0, 1, 3 }) {
        QVERIFY(seen.count(first));
        QCOMPARE(seen[first]->bytes.load(), QFileInfo(paths[first]).size());
        QCOMPARE(seen[first]->finishes.load(), 1);
    }
    // More than one block shows that the byte total above was added up over several calls.
    QVERIFY(seen[0]->blocks > 1);

    // The series is what reading every place gives: copies of the frames, and
    // the failure again at each place of the failing file.
    QCOMPARE(load.paths, (QStringList { large, other, large, large, other }));
    QCOMPARE(load.frames.size(), size_t(5));
    for (size_t k = 0; k < load.frames.size(); ++k) {
        Frame alone;
        alone.load(load.paths[qsizetype(k)]);
        const int n = alone.conceptCount();
        QCOMPARE(load.frames[k]->conceptCount(), n);
        QVERIFY(
            std::memcmp(load.frames[k]->data(), alone.data(), sizeof(float) * size_t(n) * size_t(n))
            == 0);
    }
    QCOMPARE(load.frames[1]->cell(0, 1), 97.5f);
    // Both are frames of `large`, yet each entry must own a frame of its own.
    QVERIFY(load.frames[0].get() != load.frames[2].get());
    // The failure callback runs for both places, although the file was read once.
    QCOMPARE(failed, (QStringList { bad, bad }));
    QCOMPARE(load.failures.size(), size_t(2));
    QCOMPARE(load.failures[1].message, load.failures[0].message);
    QCOMPARE(load.failures[1].explanation, load.failures[0].explanation);
    if (withProgress) {
        const std::vector<int> distinct(steps.begin(), std::unique(steps.begin(), steps.end()));
        // Repeated places count like any others, so the progress runs to 7 and not to 3.
        QCOMPARE(distinct, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
    }
}

void TestSeriesLoader::checkRefusesAFile_data()
{
    QTest::addColumn<qint64>("refuseAfter");
    QTest::addColumn<bool>("refuseAtEnd");
    QTest::addColumn<bool>("refuseUnread");
    QTest::newRow("before it is opened") << qint64(-1) << false << true;
    // Any byte is more than 0, so the first block is already refused; a limit of -1 in the other
    // rows switches this test off.
    QTest::newRow("at the first block") << qint64(0) << false << false;
    QTest::newRow("once read") << qint64(-1) << true << false;
}

void TestSeriesLoader::checkRefusesAFile()
{
    QFETCH(qint64, refuseAfter);
    QFETCH(bool, refuseAtEnd);
    QFETCH(bool, refuseUnread);
    const QString a = write(QStringLiteral("a.csv"), "0,1\n1,0\n");
    // Large, and not a frame at all: the refusal, not the parse, speaks.
    QByteArray text = largeFrameText(300, false);
    text.replace(0, 1, "x");
    const QString refused = write(QStringLiteral("refused.csv"), text);
    const QString b = write(QStringLiteral("b.csv"), "0,2\n2,0\n");

    std::map<int, std::shared_ptr<CheckSeen>> seen;
    QStringList failed;
    const SeriesLoad load = loadSeries(
        { a, refused, b }, [](int, int) { return true; },
        [&](const SeriesFailure &failure) { failed << failure.path; },
        [&](int index) -> std::unique_ptr<SeriesFileCheck> {
            seen[index] = std::make_shared<CheckSeen>();
            // Index 1 is the place of `refused` in the list; the files on either side get checks
            // that refuse nothing.
            if (index != 1)
                return std::make_unique<CountingCheck>(seen[index], -1, false);
            return std::make_unique<CountingCheck>(seen[index], refuseAfter, refuseAtEnd,
                                                   refuseUnread);
        });
    QVERIFY(!load.cancelled);
    // A refusal ends only the file it concerns: `b` comes after it and still joins.
    QCOMPARE(load.paths, (QStringList { a, b }));
    QCOMPARE(failed, QStringList { refused });
    QCOMPARE(load.failures.size(), size_t(1));
    const SeriesFailure &failure = load.failures.front();
    QCOMPARE(failure.path, refused);
    // The number depends on where the check refused: 0 for a file never opened, the size of the
    // first block, or the size of the whole file.
    QCOMPARE(failure.message, QStringLiteral("refused after %1 bytes").arg(seen[1]->bytes.load()));
    QCOMPARE(failure.explanation, QStringLiteral("The check refused it."));
    if (refuseUnread) {
        QCOMPARE(seen[1]->blocks.load(), 0);
        QCOMPARE(seen[1]->finishes.load(), 0);
    } else if (refuseAfter >= 0) {
        // The read stopped at the block the check refused.
        QCOMPARE(seen[1]->blocks.load(), 1);
        // The file has to be larger than one block, or stopping at the first would look the same
        // as reading it all.
        QVERIFY(seen[1]->bytes < text.size());
        QCOMPARE(seen[1]->finishes.load(), 0);
    } else {
        // `finished` is asked only after the check has seen every byte, so a refusal there comes
        // with the full count.
        QCOMPARE(seen[1]->bytes.load(), qint64(text.size()));
        QCOMPARE(seen[1]->finishes.load(), 1);
    }
}

QTEST_GUILESS_MAIN(TestSeriesLoader)
#include "tst_series_loader.moc"
