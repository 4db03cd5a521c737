/*
 * Checks what happens when a saved session is opened in the main window. The tests write small
 * frame files into a temporary folder, then either save a session from one window or build one by
 * hand, open it and compare the series model, the widgets and the recorded prompts with what was
 * expected. Prompt objects take the place of the user's dialogs and record warnings, so a refusal
 * can be checked by its text. Two helpers watch the process itself: one counts file opens through
 * inotify, the other aborts a run that hangs. Sessions that are refused must leave the window's
 * frames and marks as they were, while a cancelled load leaves no frames.
 */
#include "distance/distance_functions.h"
#include "frame/file_access.h"
#include "series/series_model.h"
#include "series/session_file.h"
#include "support/large_frames.h"
#include "support/progress_cancel.h"
#include "ui/corvane_settings.h"
#include "ui/distance_widget.h"
#include "ui/main_widget.h"
#include "ui/matrix_widget.h"
#include "ui/states_panel.h"
#include "ui_test_support.h"
#include "view/chart_geometry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

// A two-concept frame file whose only value off the diagonal is `value`.
QString writeFrameFile(const QString &path, const QByteArray &value)
{
    // Opening a file for writing does not create its folder, and callers pass paths such as
    // "2019/corr.csv" or "data/a.csv".
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Truncating lets a test overwrite a file that a session already describes. A failure ends the
    // run with qFatal, because QVERIFY returns without a value and cannot be used in a function
    // that returns one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    // With value "1" the file is "0,1\n0,0\n", 8 bytes. Another one-character value gives the same
    // size, which the test of changed files relies on.
    file.write("0," + value + "\n0,0\n");
    return path;
}

// Counts the opens of the files in a folder, as the kernel reports them: how
// often a file was opened says how often it was read. Closes are watched too:
// the kernel reports two equal events in a row as one.
class OpenCounter
{
public:
    // Non-blocking, so that the read in opens() returns an error once the queue is drained instead
    // of waiting for the next event.
    explicit OpenCounter(const QString &folder)
        : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // The watch covers the direct entries of the folder, not those of its subfolders. If
        // inotify could not start, watch stays -1 and isValid() reports it.
        if (fd >= 0)
            watch = inotify_add_watch(fd, encodeFileName(folder).constData(),
                                      IN_OPEN | IN_CLOSE_NOWRITE);
    }
    ~OpenCounter()
    {
        // Closing the inotify descriptor also drops its watch.
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would share the descriptor, and both destructors would close it.
    OpenCounter(const OpenCounter &) = delete;
    OpenCounter &operator=(const OpenCounter &) = delete;

    bool isValid() const { return fd >= 0 && watch >= 0; }

    // The opens of each file of the folder (by name) since the counter began.
    std::map<QString, int> opens()
    {
        // Events are read in place through a cast pointer, so the buffer must have the alignment
        // of inotify_event.
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof(buffer));
            // An empty queue gives -1 here, which is the normal end of the loop.
            if (got <= 0)
                break;
            // One read can return several events of different lengths, so the step to the next one
            // is worked out from the event itself.
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // An event on the watched folder itself carries no name (len 0) and is left out of
                // the counts.
                if (event->len > 0 && (event->mask & IN_OPEN))
                    ++counts[QString::fromUtf8(event->name)];
                // len is the size of the name field including its padding, so header plus len
                // lands exactly on the next event.
                at += ssize_t(sizeof(inotify_event)) + ssize_t(event->len);
            }
        }
        // Reading consumes the events, so the totals are kept in the member: a second call returns
        // the earlier counts plus whatever came since.
        return counts;
    }

private:
    int fd;
    int watch = -1;
    std::map<QString, int> counts;
};

// Ends the test with a message when it is still running after `seconds`:
// a check that waits or reads for good fails instead of hanging.
class Watchdog
{
public:
    // The wait runs on a thread of its own because the thread under test may be blocked in a
    // system call and unable to notice the time.
    explicit Watchdog(int seconds)
        : thread([this, seconds] {
            std::unique_lock<std::mutex> lock(mutex);
            // The predicate guards against spurious wake-ups, and also against `over` being set
            // before the wait begins. The result is false just when the time has passed with
            // `over` still false, and qFatal then aborts the whole process.
            if (!changed.wait_for(lock, std::chrono::seconds(seconds), [this] { return over; }))
                qFatal("still running after %d seconds: the session's check hangs", seconds);
        })
    {
    }
    ~Watchdog()
    {
        {
            // Setting the flag under the lock keeps it from falling between the thread's test of
            // `over` and its going to sleep. The notification would then be lost and the join
            // would last until the timeout.
            const std::lock_guard<std::mutex> lock(mutex);
            over = true;
        }
        changed.notify_all();
        // The thread uses the members above it, so it must have ended before they are destroyed.
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool over = false;
    // Declared last on purpose: members are initialised in this order, and the thread uses the
    // mutex, the condition and the flag as soon as it starts.
    std::thread thread;
};

// Writes a session of `files` (paths with the size and SHA-256 they have
// now) at `path`.
void writeSession(const QString &path, const QStringList &files)
{
    // The files must exist by now, since their size and hash are taken here. Fields not set here
    // keep the defaults of Session.
    Session session;
    for (const QString &file : files)
        session.files.push_back(describeSessionFile(file));
    // Must be a registered measure, or opening the session is refused, as
    // unknownMeasureChangesNothing() shows.
    session.measure = QStringLiteral("Simple Distance");
    writeSessionFile(path, session);
}

// The names the Frames list shows, top to bottom.
QStringList listedNames(MainWidget &window)
{
    // Reads the model behind the view, so the names come back in the chosen order and without
    // those the filter hides.
    auto *list = window.findChild<QListView *>(QStringLiteral("framesList"));
    QStringList names;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        names << list->model()->index(row, 0).data().toString();
    return names;
}

// The names in the order of the series itself, whatever the order or filter of the Frames list.
QStringList namesOf(const SeriesModel &series)
{
    QStringList names;
    for (const Frame *frame : series.frames())
        names << frame->name();
    return names;
}

} // namespace

// Qt Test runs each private slot as a test, apart from the set-up slots and those ending in _data,
// which supply rows to the test of the same name. The tests share no state but the folder and the
// settings, and init() renews both.
class TestMainWidgetSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void savedSessionOpensAsItWasLeft();
    void dayOfWorkOpensAsItWasLeft_data();
    void dayOfWorkOpensAsItWasLeft();
    void olderSessionLeavesTheWindowsChoices();
    void statesTooManyForWhatLoadedAreAWarning();
    void changedAndMissingFilesAreReportedAndTheRestRestores();
    void unreadableSessionChangesNothing();
    void irregularFileRefusesTheSession_data();
    void irregularFileRefusesTheSession();
    void emptySessionChangesNothing();
    void unknownMeasureChangesNothing_data();
    void unknownMeasureChangesNothing();
    void fileListedSeveralTimesIsReadOnce();
    void cancelBeforeTheFirstFileReadsNothing();
    void cancelReachesAFileBeingChecked();

private:
    // Replaced by init() before each test or data row; replacing it deletes the previous folder
    // with its files.
    std::unique_ptr<QTemporaryDir> dir;
};

void TestMainWidgetSession::initTestCase()
{
    // Settings go to a folder of the tests' own, never the user's.
    QStandardPaths::setTestModeEnabled(true);
    // Sessions and widgets refer to measures by name, so the names must be registered before the
    // first test uses one.
    registerDistanceFunctions();
}

void TestMainWidgetSession::init()
{
    // Windows pick up remembered choices from the settings, such as the distance rings, so a value
    // left by one test would change the start of the next.
    corvaneSettings().clear();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestMainWidgetSession::savedSessionOpensAsItWasLeft()
{
    // Two of the files share the name corr.csv in different folders, so the later comparison of
    // names also covers frames that their file name alone does not tell apart.
    const QStringList files { writeFrameFile(dir->filePath("2019/corr.csv"), "1"),
                              writeFrameFile(dir->filePath("2020/corr.csv"), "4"),
                              writeFrameFile(dir->filePath("week.csv"), "9") };
    // Declared before the window, which is handed a pointer to it: locals are destroyed in reverse
    // order, so the prompts outlive the window.
    FakePrompts prompts;
    MainWidget window;
    window.setUserPrompts(&prompts);
    window.resize(900, 600);
    auto *save = window.findChild<QPushButton *>(QStringLiteral("saveSessionButton"));
    QVERIFY(save);
    QVERIFY(!save->isEnabled()); // nothing to save yet
    window.loadFrameFiles(files);
    QVERIFY(save->isEnabled());

    SeriesModel &series = *window.seriesModel();
    window.distanceView()->setDistanceFunction(QStringLiteral("Sample Stdev"));
    window.distanceView()->refreshDistances();
    // The centre of a new series is its first frame, so index 2 cannot be mistaken for a value
    // that was simply not restored.
    series.setCenterIndex(2);
    series.setMarked(0, true);
    series.setMarked(1, true);
    ChartView view;
    view.zoomLevel = 3;
    view.pan = QPoint(12, -5);
    window.distanceView()->setChartView(view);
    corvaneSettings().setValue(distinctColoursKey(), true);

    // Saved through the button; the dialog's name has no suffix yet.
    prompts.saveAnswer = dir->filePath("day");
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(prompts.saveDialogs, 1);
    QVERIFY(prompts.warnings.empty());
    // The dialog answered "day"; the save adds the suffix.
    const QString sessionPath = dir->filePath("day.corvane");
    QVERIFY(QFile::exists(sessionPath));

    // Another window, other remembered colours: opening restores them all.
    corvaneSettings().setValue(distinctColoursKey(), false);
    FakePrompts otherPrompts;
    otherPrompts.answer = QStringList { sessionPath };
    MainWidget other;
    other.setUserPrompts(&otherPrompts);
    other.resize(900, 600);
    QTest::mouseClick(other.findChild<QPushButton *>(QStringLiteral("openSessionButton")),
                      Qt::LeftButton);
    QVERIFY(otherPrompts.warnings.empty());
    QCOMPARE(otherPrompts.filter, QStringLiteral("Corvane sessions (*.corvane);;All files (*)"));
    const SeriesModel &reopened = *other.seriesModel();
    // The first window is still alive, so its model serves directly as the expected state.
    QCOMPARE(namesOf(reopened), namesOf(series));
    QCOMPARE(reopened.measure(), QStringLiteral("Sample Stdev"));
    QCOMPARE(reopened.centerIndex(), 2);
    QCOMPARE(reopened.markedIndices(), (std::vector<int> { 0, 1 }));
    // An exact comparison of floats: the reopened window must arrive at the very same distances,
    // with no tolerance.
    QCOMPARE(reopened.distances(), series.distances());
    QCOMPARE(other.distanceView()->chartView(), view);
    // The setting was switched to false after the save, so true can come from nowhere but the
    // session.
    QCOMPARE(corvaneSettings().value(distinctColoursKey()).toBool(), true);
}

void TestMainWidgetSession::dayOfWorkOpensAsItWasLeft_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<bool>("group");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("rings");

    // Of the names w01.csv to w14.csv, "w1" occurs in the five from w10.csv to w14.csv.
    QTest::newRow("three states, grouped, by distance, filtered, rings")
        << 3 << true << "Distance from centre"
        << "w1" << true;
    QTest::newRow("five states, ungrouped, by mean, no rings") << 5 << false << "Mean distance"
                                                               << "" << false;
    // Grouping is ticked although there are no states to group, which must leave the matrix in its
    // plain order. The filter "0" occurs in ten of the names, w01.csv to w10.csv.
    QTest::newRow("no states, load order, filtered") << 0 << true << "Load order"
                                                     << "0" << true;
}

void TestMainWidgetSession::dayOfWorkOpensAsItWasLeft()
{
    QFETCH(int, k);
    QFETCH(bool, group);
    QFETCH(QString, order);
    QFETCH(QString, filter);
    QFETCH(bool, rings);

    // Two clusters and a drift, so that states are more than one frame each.
    QStringList files;
    const char *values[] = { "1",   "1.2", "0.9", "5",   "5.3", "4.8", "9",
                             "9.5", "8.7", "1.1", "5.1", "9.2", "2.5", "7" };
    // The number is padded to two digits: i = 0 gives w01.csv and i = 9 gives w10.csv.
    for (int i = 0; i < 14; ++i)
        files << writeFrameFile(dir->filePath(
                                    QStringLiteral("w%1.csv").arg(i + 1, 2, 10, QLatin1Char('0'))),
                                values[i]);
    FakePrompts prompts;
    MainWidget window;
    window.setUserPrompts(&prompts);
    window.resize(900, 600);
    window.loadFrameFiles(files);
    window.distanceView()->setDistanceFunction(QStringLiteral("Population Stdev"));
    window.distanceView()->refreshDistances();
    // With k = 0 no search runs, so the session is saved from a window without states.
    if (k > 0) {
        window.stateCountBox()->setValue(k);
        QTest::mouseClick(window.findStatesButtonWidget(), Qt::LeftButton);
        QCOMPARE(window.seriesModel()->stateCount(), k);
    }
    window.statesPanel()->groupByStateBox()->setChecked(group);
    auto *orderBox = window.findChild<QComboBox *>(QStringLiteral("framesOrder"));
    // findText gives -1 for an unknown text, which would clear the box. The comparison below then
    // fails at once rather than letting the test go on with no order chosen.
    orderBox->setCurrentIndex(orderBox->findText(order));
    QCOMPARE(orderBox->currentText(), order);
    QTest::keyClicks(window.findChild<QLineEdit *>(QStringLiteral("framesFilter")), filter);
    window.distanceView()->setShowsDistanceRings(rings);
    const QStringList listed = listedNames(window);
    // Makes sure that the filter hides something; otherwise equal lists at the end would say
    // nothing about it.
    QVERIFY(filter.isEmpty() || listed.size() < files.size());
    const std::vector<int> states = window.seriesModel()->frameStates();
    const std::vector<int> matrixOrder = window.matrixView()->displayOrder();
    // An empty display order means the rows and columns are not rearranged. Of the three data
    // rows, just the first (k = 3, grouped) expects a filled one; five states ungrouped and zero
    // states grouped both expect it empty.
    QCOMPARE(matrixOrder.empty(), !(group && k > 0));
    const QString sessionPath = dir->filePath("day.corvane");
    window.saveSession(sessionPath);
    QVERIFY(prompts.warnings.empty());

    // A fresh window whose remembered rings are the other way.
    corvaneSettings().setValue(QStringLiteral("chart/showDistanceRings"), !rings);
    FakePrompts otherPrompts;
    MainWidget other;
    other.setUserPrompts(&otherPrompts);
    other.resize(900, 600);
    // Confirms that the new window starts with the opposite rings, so that the last comparison of
    // this test can succeed through the session alone.
    QCOMPARE(other.distanceView()->showsDistanceRings(), !rings);
    QVERIFY(other.openSession(sessionPath));
    QVERIFY(otherPrompts.warnings.empty());

    QCOMPARE(other.seriesModel()->measure(), QStringLiteral("Population Stdev"));
    QCOMPARE(other.seriesModel()->stateCount(), k);
    // Compares the state of each frame and not just the number of states, so a search that grouped
    // the frames differently would fail here.
    QCOMPARE(other.seriesModel()->frameStates(), states);
    QCOMPARE(other.statesPanel()->statesTable()->rowCount(), k);
    QCOMPARE(other.clearStatesButtonWidget()->isEnabled(), k > 0);
    // Without states the value of the box is left unchecked: the test expects nothing of it.
    if (k > 0)
        QCOMPARE(other.stateCountBox()->value(), k);
    // The grouping is kept with the states it groups; without states the
    // fresh window keeps its own (unchecked) box.
    QCOMPARE(other.statesPanel()->groupByStateBox()->isChecked(), k > 0 && group);
    QCOMPARE(other.matrixView()->displayOrder(), matrixOrder);
    QCOMPARE(other.findChild<QComboBox *>(QStringLiteral("framesOrder"))->currentText(), order);
    QCOMPARE(other.findChild<QLineEdit *>(QStringLiteral("framesFilter"))->text(), filter);
    QCOMPARE(listedNames(other), listed);
    QCOMPARE(other.distanceView()->showsDistanceRings(), rings);
}

void TestMainWidgetSession::olderSessionLeavesTheWindowsChoices()
{
    const QStringList files { writeFrameFile(dir->filePath("a.csv"), "1"),
                              writeFrameFile(dir->filePath("b.csv"), "2"),
                              writeFrameFile(dir->filePath("c.csv"), "7") };
    // As the first sessions were written: nothing of states, the Frames list
    // or the rings.
    Session saved;
    for (const QString &file : files)
        saved.files.push_back(describeSessionFile(file));
    saved.measure = QStringLiteral("Simple Distance");
    // Starts from the text that a present-day save would produce and takes keys out of it, so that
    // the rest of the file stays valid.
    QJsonObject root =
        QJsonDocument::fromJson(sessionText(saved, dir->filePath("old.corvane"))).object();
    root.remove(QStringLiteral("states"));
    root.remove(QStringLiteral("frames_list"));
    // This key needs no removal, because a Session whose rings were not set does not write it. The
    // check guards that assumption.
    QVERIFY(
        !root.value(QStringLiteral("chart")).toObject().contains(QStringLiteral("distance_rings")));
    const QString sessionPath = dir->filePath("old.corvane");
    QFile file(sessionPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(root).toJson());
    file.close();

    FakePrompts prompts;
    MainWidget window;
    window.setUserPrompts(&prompts);
    window.loadFrameFiles(files);
    // The choices are made in the very window that opens the session, since the test is about what
    // survives there.
    window.stateCountBox()->setValue(2);
    QTest::mouseClick(window.findStatesButtonWidget(), Qt::LeftButton);
    QCOMPARE(window.seriesModel()->stateCount(), 2);
    window.statesPanel()->groupByStateBox()->setChecked(true);
    auto *orderBox = window.findChild<QComboBox *>(QStringLiteral("framesOrder"));
    orderBox->setCurrentIndex(orderBox->findText(QStringLiteral("Mean distance")));
    auto *filter = window.findChild<QLineEdit *>(QStringLiteral("framesFilter"));
    QTest::keyClicks(filter, QStringLiteral("b."));
    window.distanceView()->setShowsDistanceRings(true);

    QVERIFY(window.openSession(sessionPath));
    QVERIFY(prompts.warnings.empty());
    // The load drops the states, as loading frames does; the rest stays.
    QCOMPARE(window.seriesModel()->stateCount(), 0);
    QVERIFY(window.statesPanel()->groupByStateBox()->isChecked());
    QCOMPARE(orderBox->currentText(), QStringLiteral("Mean distance"));
    QCOMPARE(filter->text(), QStringLiteral("b."));
    // The kept filter applies to the newly loaded frames as well: of a.csv, b.csv and c.csv, "b."
    // occurs in one.
    QCOMPARE(listedNames(window), QStringList { QStringLiteral("b.csv") });
    QVERIFY(window.distanceView()->showsDistanceRings());
}

void TestMainWidgetSession::statesTooManyForWhatLoadedAreAWarning()
{
    const QStringList files { writeFrameFile(dir->filePath("a.csv"), "1"),
                              writeFrameFile(dir->filePath("b.csv"), "2"),
                              writeFrameFile(dir->filePath("c.csv"), "7"),
                              writeFrameFile(dir->filePath("d.csv"), "8") };
    FakePrompts prompts;
    MainWidget window;
    window.setUserPrompts(&prompts);
    window.loadFrameFiles(files);
    // As many states as frames, the most that four frames can hold; losing one file then makes the
    // saved number impossible.
    window.stateCountBox()->setValue(4);
    QTest::mouseClick(window.findStatesButtonWidget(), Qt::LeftButton);
    QCOMPARE(window.seriesModel()->stateCount(), 4);
    const QString sessionPath = dir->filePath("s.corvane");
    window.saveSession(sessionPath);
    // Removed after the save, so the session still lists it.
    QVERIFY(QFile::remove(files[3]));

    // Three frames cannot hold four states: the search says so after the
    // file's own warning, and the rest of the session opens.
    FakePrompts otherPrompts;
    MainWidget other;
    other.setUserPrompts(&otherPrompts);
    // A file that fails to load or states that cannot be found do not count as a refusal: the call
    // still returns true.
    QVERIFY(other.openSession(sessionPath));
    QCOMPARE(other.seriesModel()->frameCount(), 3);
    QCOMPARE(other.seriesModel()->stateCount(), 0);
    // QCOMPARE needs both sides to have the same type, hence the size_t. The warnings are then
    // compared by position, which fixes their order too.
    QCOMPARE(otherPrompts.warnings.size(), size_t(2));
    QCOMPARE(otherPrompts.warnings[0].text, QStringLiteral("Failed to load file: ") + files[3]);
    QCOMPARE(otherPrompts.warnings[1].text, QStringLiteral("Could not find 4 states."));
}

void TestMainWidgetSession::changedAndMissingFilesAreReportedAndTheRestRestores()
{
    const QStringList files { writeFrameFile(dir->filePath("a.csv"), "1"),
                              writeFrameFile(dir->filePath("b.csv"), "2"),
                              writeFrameFile(dir->filePath("c.csv"), "3") };
    FakePrompts prompts;
    MainWidget window;
    window.setUserPrompts(&prompts);
    window.loadFrameFiles(files);
    window.seriesModel()->setCenterIndex(2);
    window.seriesModel()->setMarked(0, true);
    window.seriesModel()->setMarked(2, true);
    const QString sessionPath = dir->filePath("s.corvane");
    window.saveSession(sessionPath);

    // Done after the save, so the session still holds the hash of the old content.
    writeFrameFile(files[0], "5"); // same size, another value
    QVERIFY(QFile::remove(files[1]));

    FakePrompts otherPrompts;
    MainWidget other;
    other.setUserPrompts(&otherPrompts);
    QVERIFY(other.openSession(sessionPath));
    QCOMPARE(otherPrompts.warnings.size(), size_t(2));
    QCOMPARE(otherPrompts.warnings[0].text, QStringLiteral("Failed to load file: ") + files[0]);
    // Old and new content are both 8 bytes long, so a comparison of sizes would let the file pass;
    // the recorded SHA-256 tells them apart.
    QVERIFY(otherPrompts.warnings[0].detailedText.contains(
        QStringLiteral("has changed since the session was saved")));
    QCOMPARE(otherPrompts.warnings[1].text, QStringLiteral("Failed to load file: ") + files[1]);
    QVERIFY(otherPrompts.warnings[1].detailedText.contains(QStringLiteral("is missing")));
    // Besides one warning for each failed file there is a single summary for the whole load.
    QCOMPARE(otherPrompts.summaries.size(), size_t(1));
    QCOMPARE(otherPrompts.summaries[0].text, QStringLiteral("2 of 3 files were not loaded"));

    // c.csv alone is left: still the centre, still marked.
    const SeriesModel &reopened = *other.seriesModel();
    QCOMPARE(namesOf(reopened), QStringList { QStringLiteral("c.csv") });
    // In the saved session c.csv had index 2. With a.csv and b.csv gone it has index 0, so the
    // saved centre 2 becomes 0, and of the saved marks 0 and 2 the first goes with a.csv while the
    // second becomes 0.
    QCOMPARE(reopened.centerIndex(), 0);
    QCOMPARE(reopened.markedIndices(), std::vector<int> { 0 });
}

void TestMainWidgetSession::unreadableSessionChangesNothing()
{
    const QStringList files { writeFrameFile(dir->filePath("a.csv"), "1"),
                              writeFrameFile(dir->filePath("b.csv"), "2") };
    FakePrompts prompts;
    MainWidget window;
    window.setUserPrompts(&prompts);
    window.loadFrameFiles(files);
    window.seriesModel()->setMarked(1, true);
    // Keeps the pointers, not the names: comparing them later shows that the same Frame objects
    // are still there, not frames loaded again.
    const std::vector<Frame *> before = window.seriesModel()->frames();

    const QString foreign = dir->filePath("map.corvane");
    QFile file(foreign);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Well-formed JSON with another "format", so the refusal comes from the format check and not
    // from the parser.
    file.write(R"({"format": "tiled-map", "layers": []})");
    // QFile buffers its writes, so the file must be closed before the window reads it.
    file.close();

    QVERIFY(!window.openSession(foreign));
    QCOMPARE(prompts.warnings.size(), size_t(1));
    QCOMPARE(prompts.warnings[0].text, QStringLiteral("Unable to open the session: ") + foreign);
    QCOMPARE(prompts.warnings[0].detailedText,
             QStringLiteral("The file [%1] is not a Corvane session: it has no \"format\": "
                            "\"corvane-session\"")
                 .arg(foreign));
    QCOMPARE(window.seriesModel()->frames(), before);
    QCOMPARE(window.seriesModel()->markedIndices(), std::vector<int> { 1 });
}

void TestMainWidgetSession::irregularFileRefusesTheSession_data()
{
    QTest::addColumn<QString>("listed"); // "pipe": a named pipe made by the test
    QTest::addColumn<QString>("kind");
    QTest::newRow("pipe without writer") << "pipe" << QStringLiteral("a pipe");
    QTest::newRow("endless device") << "/dev/zero" << QStringLiteral("a character device");
    // Regular by its type and of size 0, but hundreds of GiB to read.
    QTest::newRow("endless kernel file")
        << "/proc/self/pagemap" << QStringLiteral("a file the kernel makes up (/proc, /sys)");
}

void TestMainWidgetSession::irregularFileRefusesTheSession()
{
    QFETCH(QString, listed);
    QFETCH(QString, kind);
    QString irregular = listed;
    // The data function runs before init() has made the folder for this row, so the row carries a
    // placeholder and the path is built here.
    if (listed == QLatin1String("pipe")) {
        irregular = dir->filePath("pipe.csv");
        // Opening a pipe for reading blocks until a writer opens it, and none does here. The
        // session must therefore be refused without a plain open of this file.
        QCOMPARE(mkfifo(encodeFileName(irregular).constData(), 0600), 0);
    } else if (!QFileInfo::exists(listed)) {
        // Skips this data row and leaves the others to run.
        QSKIP("No such file on this machine");
    }
    const QStringList files { writeFrameFile(dir->filePath("a.csv"), "1"),
                              writeFrameFile(dir->filePath("b.csv"), "2") };
    FakePrompts prompts;
    MainWidget window;
    window.setUserPrompts(&prompts);
    window.loadFrameFiles(files);
    window.seriesModel()->setMarked(1, true);
    const std::vector<Frame *> before = window.seriesModel()->frames();

    // The session as an edit left it: the file as empty as its size says.
    Session session;
    // The first entry is sound, so the refusal is down to the second, whose fields are filled in
    // by hand.
    session.files = { describeSessionFile(files[0]), SessionFile() };
    session.files[1].path = irregular;
    session.files[1].size = 0;
    // The hash of no bytes agrees with the size of 0, so a check that trusted the reported size
    // would find nothing wrong.
    session.files[1].sha256 = QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha256);
    session.measure = QStringLiteral("Simple Distance");
    const QString sessionPath = dir->filePath("edited.corvane");
    writeSessionFile(sessionPath, session);

    bool opened = true;
    {
        // The inner scope ends the watch as soon as the call returns, and the result is checked
        // outside it.
        const Watchdog watchdog(120);
        opened = window.openSession(sessionPath);
    }
    QVERIFY(!opened);
    QCOMPARE(prompts.warnings.size(), size_t(1));
    QCOMPARE(prompts.warnings[0].text,
             QStringLiteral("Unable to open the session: ") + sessionPath);
    // The message counts from 1, so files[1] is "file 2". Passing the three values in one arg()
    // call replaces them in a single pass, so a percent sign in a path is not taken for a place
    // marker.
    QCOMPARE(prompts.warnings[0].detailedText,
             QStringLiteral("The session file [%1] is damaged: file 2 of \"files\" [%2] is %3, "
                            "not a regular file")
                 .arg(sessionPath, irregular, kind));
    QCOMPARE(window.seriesModel()->frames(), before);
    QCOMPARE(window.seriesModel()->markedIndices(), std::vector<int> { 1 });
}

void TestMainWidgetSession::emptySessionChangesNothing()
{
    const QStringList files { writeFrameFile(dir->filePath("a.csv"), "1"),
                              writeFrameFile(dir->filePath("b.csv"), "2") };
    FakePrompts prompts;
    MainWidget window;
    window.setUserPrompts(&prompts);
    window.loadFrameFiles(files);
    // The file below says centre 0, so a session that was applied in part would show in the final
    // check.
    window.seriesModel()->setCenterIndex(1);
    const std::vector<Frame *> before = window.seriesModel()->frames();

    const QString empty = dir->filePath("empty.corvane");
    QFile file(empty);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Everything but the empty "files" list is in order, which ties the refusal to that list.
    file.write(R"({"format": "corvane-session", "version": 1, "files": [],
                   "measure": "Simple Distance", "centre": 0, "marked": []})");
    file.close();

    QVERIFY(!window.openSession(empty));
    QCOMPARE(prompts.warnings.size(), size_t(1));
    QCOMPARE(prompts.warnings[0].text, QStringLiteral("Unable to open the session: ") + empty);
    QCOMPARE(prompts.warnings[0].detailedText,
             QStringLiteral("The session file [%1] is damaged: \"files\" must name at least one "
                            "file")
                 .arg(empty));
    QCOMPARE(window.seriesModel()->frames(), before);
    QCOMPARE(window.seriesModel()->centerIndex(), 1);
}

void TestMainWidgetSession::unknownMeasureChangesNothing_data()
{
    QTest::addColumn<QString>("measure");
    QTest::newRow("another program's measure") << QStringLiteral("Manhattan");
    // The message then shows an empty pair of quotes where the name would stand.
    QTest::newRow("no name") << QString();
}

void TestMainWidgetSession::unknownMeasureChangesNothing()
{
    QFETCH(QString, measure);
    const QStringList files { writeFrameFile(dir->filePath("a.csv"), "1"),
                              writeFrameFile(dir->filePath("b.csv"), "2") };
    FakePrompts prompts;
    MainWidget window;
    window.setUserPrompts(&prompts);
    window.loadFrameFiles(files);
    window.distanceView()->setDistanceFunction(QStringLiteral("Sample Stdev"));
    window.distanceView()->refreshDistances();
    window.seriesModel()->setMarked(1, true);
    const std::vector<Frame *> before = window.seriesModel()->frames();
    const std::vector<float> distances = window.seriesModel()->distances();

    // Files of their own that read well: only the measure is wrong.
    Session session;
    // c.csv is not among the window's frames, so loading it before the measure was checked would
    // show up in frames().
    session.files = { describeSessionFile(writeFrameFile(dir->filePath("c.csv"), "3")) };
    session.measure = measure;
    const QString sessionPath = dir->filePath("other.corvane");
    writeSessionFile(sessionPath, session);

    QVERIFY(!window.openSession(sessionPath));
    QCOMPARE(prompts.warnings.size(), size_t(1));
    QCOMPARE(prompts.warnings[0].text,
             QStringLiteral("Unable to open the session: ") + sessionPath);
    // Just the start is compared, because the message goes on to list the registered measures. The
    // full text is printed on failure.
    QVERIFY2(prompts.warnings[0].detailedText.startsWith(
                 QStringLiteral("The session file [%1] is damaged: \"measure\" names an unknown "
                                "measure \"%2\"; the measures are ")
                     .arg(sessionPath, measure)),
             qPrintable(prompts.warnings[0].detailedText));
    QCOMPARE(window.seriesModel()->frames(), before);
    QCOMPARE(window.seriesModel()->measure(), QStringLiteral("Sample Stdev"));
    QCOMPARE(window.seriesModel()->distances(), distances);
    QCOMPARE(window.seriesModel()->markedIndices(), std::vector<int> { 1 });
}

void TestMainWidgetSession::fileListedSeveralTimesIsReadOnce()
{
    // Large enough to be read in many pieces; listed six times between two others.
    QDir().mkpath(dir->filePath("data"));
    QFile large(dir->filePath("data/large.csv"));
    QVERIFY(large.open(QIODevice::WriteOnly));
    large.write(largeFrameText(300, false));
    // Closed before the session is written, because writeSession() takes the size and hash from
    // the disk.
    large.close();
    const QString big = large.fileName();
    QStringList listed;
    // The session holds this one path six times.
    for (int k = 0; k < 6; ++k)
        listed << big;
    const QString sessionPath = dir->filePath("repeats.corvane");
    writeSession(sessionPath, listed);

    // Started after the file was written and described, so those opens are not counted. The
    // session file lies outside the watched folder.
    OpenCounter counter(dir->filePath("data"));
    QVERIFY(counter.isValid());
    FakePrompts prompts;
    MainWidget window;
    window.setUserPrompts(&prompts);
    QVERIFY(window.openSession(sessionPath));
    QVERIFY(prompts.warnings.empty());
    QCOMPARE(window.seriesModel()->frameCount(), 6);
    // Six frames came from one open. A file that was not opened at all would read 0 here, as the
    // map creates a missing entry.
    QCOMPARE(counter.opens()[QStringLiteral("large.csv")], 1);
    // The load's progress counted every place.
    QCOMPARE(prompts.progressTotal, 6);
    // Sharing one read must not shorten the progress: it still ends at 6 of 6.
    QCOMPARE(prompts.progressSteps.back(), 6);
}

void TestMainWidgetSession::cancelBeforeTheFirstFileReadsNothing()
{
    const QStringList files { writeFrameFile(dir->filePath("data/a.csv"), "1"),
                              writeFrameFile(dir->filePath("data/b.csv"), "2") };
    FakePrompts prompts;
    MainWidget window;
    window.setUserPrompts(&prompts);
    // Gives the window frames to lose: the cancelled load must end with none, unlike a refused
    // session, which keeps them.
    window.loadFrameFiles(files);
    // One file: no other thread reads ahead of the load.
    const QString sessionPath = dir->filePath("one.corvane");
    writeSession(sessionPath, { files[1] });

    OpenCounter counter(dir->filePath("data"));
    QVERIFY(counter.isValid());
    // Cancels at progress step 0, before the load has finished any file.
    prompts.cancelAt = 0;
    window.openSession(sessionPath);
    // As a load cancelled before its first file: nothing read, nothing shown.
    QCOMPARE(prompts.progressSteps, std::vector<int> { 0 });
    QVERIFY(counter.opens().empty());
    QVERIFY(window.seriesModel()->frames().empty());
    // Cancelling is the user's choice and not a failure, so neither a warning nor a summary is
    // due.
    QVERIFY(prompts.warnings.empty());
    QVERIFY(prompts.summaries.empty());
}

void TestMainWidgetSession::cancelReachesAFileBeingChecked()
{
    QDir().mkpath(dir->filePath("data"));
    QFile large(dir->filePath("data/large.csv"));
    QVERIFY(large.open(QIODevice::WriteOnly));
    large.write(largeFrameText(300, false));
    large.close();
    const QString sessionPath = dir->filePath("large.corvane");
    writeSession(sessionPath, { large.fileName() });

    // The real progress dialog, shown from the start, over a shown window.
    DialogPrompts dialogs(0);
    MainWidget window;
    window.setUserPrompts(&dialogs);
    window.resize(900, 600);
    window.show();
    // Waits for the window before the counter starts and the timers are set, so that showing it
    // does not use up the event handling they count on.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    OpenCounter counter(dir->filePath("data"));
    QVERIFY(counter.isValid());

    // The first chance to handle events comes before the only file; Cancel
    // is pressed at the next one, while the file is read and checked.
    bool clicked = false;
    // Set before the call, because openSession() does not return until the load is over and the
    // timers can fire just when it handles events. The first timer does no more than start the
    // second, which puts the click one round of event handling later.
    QTimer::singleShot(0, this, [this, &clicked] {
        QTimer::singleShot(0, this, [&clicked] { clicked = clickProgressCancel(); });
    });
    {
        const Watchdog watchdog(120);
        window.openSession(sessionPath);
    }
    // If the load had handled events fewer than two times, the click would not have happened and
    // the checks below would prove nothing about cancelling.
    QVERIFY(clicked);
    QVERIFY(window.seriesModel()->frames().empty());
    // One read, the load's: the check is made on it.
    QCOMPARE(counter.opens()[QStringLiteral("large.csv")], 1);
    // The progress dialog is a top-level window of its own; after the cancel none may be left on
    // screen.
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<QProgressDialog *>(widget) || !widget->isVisible());
}

QTEST_MAIN(TestMainWidgetSession)
#include "tst_main_widget_session.moc"
