#include "distance/distance_functions.h"
#include "frame/file_access.h"
#include "series/series_model.h"
#include "series/session_file.h"
#include "support/large_frames.h"
#include "support/progress_cancel.h"
#include "ui/corvane_settings.h"
#include "ui/distance_widget.h"
#include "ui/main_widget.h"
#include "ui_test_support.h"
#include "view/chart_geometry.h"

#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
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
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write("0," + value + "\n0,0\n");
    return path;
}

// Counts the opens of the files in a folder, as the kernel reports them: how
// often a file was opened says how often it was read. Closes are watched too:
// the kernel reports two equal events in a row as one.
class OpenCounter
{
public:
    explicit OpenCounter(const QString &folder)
        : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd >= 0)
            watch = inotify_add_watch(fd, encodeFileName(folder).constData(),
                                      IN_OPEN | IN_CLOSE_NOWRITE);
    }
    ~OpenCounter()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OpenCounter(const OpenCounter &) = delete;
    OpenCounter &operator=(const OpenCounter &) = delete;

    bool isValid() const { return fd >= 0 && watch >= 0; }

    // The opens of each file of the folder (by name) since the counter began.
    std::map<QString, int> opens()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof(buffer));
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0 && (event->mask & IN_OPEN))
                    ++counts[QString::fromUtf8(event->name)];
                at += ssize_t(sizeof(inotify_event)) + ssize_t(event->len);
            }
        }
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
    explicit Watchdog(int seconds)
        : thread([this, seconds] {
            std::unique_lock<std::mutex> lock(mutex);
            if (!changed.wait_for(lock, std::chrono::seconds(seconds), [this] { return over; }))
                qFatal("still running after %d seconds: the session's check hangs", seconds);
        })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            over = true;
        }
        changed.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool over = false;
    std::thread thread;
};

// Writes a session of `files` (paths with the size and SHA-256 they have
// now) at `path`.
void writeSession(const QString &path, const QStringList &files)
{
    Session session;
    for (const QString &file : files)
        session.files.push_back(describeSessionFile(file));
    session.measure = QStringLiteral("Simple Distance");
    writeSessionFile(path, session);
}

QStringList namesOf(const SeriesModel &series)
{
    QStringList names;
    for (const Frame *frame : series.frames())
        names << frame->name();
    return names;
}

} // namespace

class TestMainWidgetSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void savedSessionOpensAsItWasLeft();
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
    std::unique_ptr<QTemporaryDir> dir;
};

void TestMainWidgetSession::initTestCase()
{
    // Settings go to a folder of the tests' own, never the user's.
    QStandardPaths::setTestModeEnabled(true);
    registerDistanceFunctions();
}

void TestMainWidgetSession::init()
{
    corvaneSettings().clear();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestMainWidgetSession::savedSessionOpensAsItWasLeft()
{
    const QStringList files { writeFrameFile(dir->filePath("2019/corr.csv"), "1"),
                              writeFrameFile(dir->filePath("2020/corr.csv"), "4"),
                              writeFrameFile(dir->filePath("week.csv"), "9") };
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
    QCOMPARE(namesOf(reopened), namesOf(series));
    QCOMPARE(reopened.measure(), QStringLiteral("Sample Stdev"));
    QCOMPARE(reopened.centerIndex(), 2);
    QCOMPARE(reopened.markedIndices(), (std::vector<int> { 0, 1 }));
    QCOMPARE(reopened.distances(), series.distances());
    QCOMPARE(other.distanceView()->chartView(), view);
    QCOMPARE(corvaneSettings().value(distinctColoursKey()).toBool(), true);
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

    writeFrameFile(files[0], "5"); // same size, another value
    QVERIFY(QFile::remove(files[1]));

    FakePrompts otherPrompts;
    MainWidget other;
    other.setUserPrompts(&otherPrompts);
    QVERIFY(other.openSession(sessionPath));
    QCOMPARE(otherPrompts.warnings.size(), size_t(2));
    QCOMPARE(otherPrompts.warnings[0].text, QStringLiteral("Failed to load file: ") + files[0]);
    QVERIFY(otherPrompts.warnings[0].detailedText.contains(
        QStringLiteral("has changed since the session was saved")));
    QCOMPARE(otherPrompts.warnings[1].text, QStringLiteral("Failed to load file: ") + files[1]);
    QVERIFY(otherPrompts.warnings[1].detailedText.contains(QStringLiteral("is missing")));
    QCOMPARE(otherPrompts.summaries.size(), size_t(1));
    QCOMPARE(otherPrompts.summaries[0].text, QStringLiteral("2 of 3 files were not loaded"));

    // c.csv alone is left: still the centre, still marked.
    const SeriesModel &reopened = *other.seriesModel();
    QCOMPARE(namesOf(reopened), QStringList { QStringLiteral("c.csv") });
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
    const std::vector<Frame *> before = window.seriesModel()->frames();

    const QString foreign = dir->filePath("map.corvane");
    QFile file(foreign);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"format": "tiled-map", "layers": []})");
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
    if (listed == QLatin1String("pipe")) {
        irregular = dir->filePath("pipe.csv");
        QCOMPARE(mkfifo(encodeFileName(irregular).constData(), 0600), 0);
    } else if (!QFileInfo::exists(listed)) {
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
    session.files = { describeSessionFile(files[0]), SessionFile() };
    session.files[1].path = irregular;
    session.files[1].size = 0;
    session.files[1].sha256 = QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha256);
    session.measure = QStringLiteral("Simple Distance");
    const QString sessionPath = dir->filePath("edited.corvane");
    writeSessionFile(sessionPath, session);

    bool opened = true;
    {
        const Watchdog watchdog(120);
        opened = window.openSession(sessionPath);
    }
    QVERIFY(!opened);
    QCOMPARE(prompts.warnings.size(), size_t(1));
    QCOMPARE(prompts.warnings[0].text,
             QStringLiteral("Unable to open the session: ") + sessionPath);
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
    window.seriesModel()->setCenterIndex(1);
    const std::vector<Frame *> before = window.seriesModel()->frames();

    const QString empty = dir->filePath("empty.corvane");
    QFile file(empty);
    QVERIFY(file.open(QIODevice::WriteOnly));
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
    session.files = { describeSessionFile(writeFrameFile(dir->filePath("c.csv"), "3")) };
    session.measure = measure;
    const QString sessionPath = dir->filePath("other.corvane");
    writeSessionFile(sessionPath, session);

    QVERIFY(!window.openSession(sessionPath));
    QCOMPARE(prompts.warnings.size(), size_t(1));
    QCOMPARE(prompts.warnings[0].text,
             QStringLiteral("Unable to open the session: ") + sessionPath);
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
    large.close();
    const QString big = large.fileName();
    QStringList listed;
    for (int k = 0; k < 6; ++k)
        listed << big;
    const QString sessionPath = dir->filePath("repeats.corvane");
    writeSession(sessionPath, listed);

    OpenCounter counter(dir->filePath("data"));
    QVERIFY(counter.isValid());
    FakePrompts prompts;
    MainWidget window;
    window.setUserPrompts(&prompts);
    QVERIFY(window.openSession(sessionPath));
    QVERIFY(prompts.warnings.empty());
    QCOMPARE(window.seriesModel()->frameCount(), 6);
    QCOMPARE(counter.opens()[QStringLiteral("large.csv")], 1);
    // The load's progress counted every place.
    QCOMPARE(prompts.progressTotal, 6);
    QCOMPARE(prompts.progressSteps.back(), 6);
}

void TestMainWidgetSession::cancelBeforeTheFirstFileReadsNothing()
{
    const QStringList files { writeFrameFile(dir->filePath("data/a.csv"), "1"),
                              writeFrameFile(dir->filePath("data/b.csv"), "2") };
    FakePrompts prompts;
    MainWidget window;
    window.setUserPrompts(&prompts);
    window.loadFrameFiles(files);
    // One file: no other thread reads ahead of the load.
    const QString sessionPath = dir->filePath("one.corvane");
    writeSession(sessionPath, { files[1] });

    OpenCounter counter(dir->filePath("data"));
    QVERIFY(counter.isValid());
    prompts.cancelAt = 0;
    window.openSession(sessionPath);
    // As a load cancelled before its first file: nothing read, nothing shown.
    QCOMPARE(prompts.progressSteps, std::vector<int> { 0 });
    QVERIFY(counter.opens().empty());
    QVERIFY(window.seriesModel()->frames().empty());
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
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    OpenCounter counter(dir->filePath("data"));
    QVERIFY(counter.isValid());

    // The first chance to handle events comes before the only file; Cancel
    // is pressed at the next one, while the file is read and checked.
    bool clicked = false;
    QTimer::singleShot(0, this, [this, &clicked] {
        QTimer::singleShot(0, this, [&clicked] { clicked = clickProgressCancel(); });
    });
    {
        const Watchdog watchdog(120);
        window.openSession(sessionPath);
    }
    QVERIFY(clicked);
    QVERIFY(window.seriesModel()->frames().empty());
    // One read, the load's: the check is made on it.
    QCOMPARE(counter.opens()[QStringLiteral("large.csv")], 1);
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<QProgressDialog *>(widget) || !widget->isVisible());
}

QTEST_MAIN(TestMainWidgetSession)
#include "tst_main_widget_session.moc"
