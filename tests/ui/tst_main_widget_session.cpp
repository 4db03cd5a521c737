#include "distance/distance_functions.h"
#include "series/series_model.h"
#include "ui/corvane_settings.h"
#include "ui/distance_widget.h"
#include "ui/main_widget.h"
#include "ui_test_support.h"
#include "view/chart_geometry.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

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

QTEST_MAIN(TestMainWidgetSession)
#include "tst_main_widget_session.moc"
