/*
 * Drives a shown main window with mouse, key and drag events and checks what its lists, chart,
 * tabs and message boxes hold afterwards. Each test scripts the user's answers in a fake prompts
 * object, starts a load, then reads the result from two sides: the frames the chart received, in
 * load order, and the rows of the Frames list, by default in name order. The same object records
 * warnings, summaries and progress, and these add up over the loads of one test. Measures are
 * registered once before the first window; window, prompts and widget pointers are renewed for
 * each test and data row. Comparison windows live apart from the main window and are deleted
 * separately.
 */
#include "distance/distance_functions.h"
#include "frame/frame.h"
#include "frame/series_loader.h"
#include "series/series_model.h"
#include "support/raised_message.h"
#include "support/raw_named_files.h"
#include "ui/compare/compare_widget.h"
#include "ui/compare/diff_registry.h"
#include "ui/compare/diff_widget.h"
#include "ui/distance_widget.h"
#include "ui/main_widget.h"
#include "ui/matrix_widget.h"
#include "ui/timeline_widget.h"
#include "ui/user_prompts.h"
#include "ui_test_support.h"
#include "view/chart_geometry.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>
#include <QtWidgets>

namespace {

// Builds the path only and does not look at the disk, so tests can use it for files that are meant
// to be absent, such as missing.csv.
QString fixture(const QString &name)
{
    // The macro and "/" are adjacent string literals that the compiler joins, which QStringLiteral
    // needs; the name is known only at run time and is appended afterwards.
    return QStringLiteral(CORVANE_TEST_DATA "/") + name;
}

// A point of the distance view where frame `index` is picked.
QPoint pointOfFrame(const DistanceWidget *view, int index)
{
    // The picking image marks each frame with a colour derived from its index, and the centre of
    // that colour is the point returned. The index counts in load order, not in list rows. Callers
    // first wait until the chart needs no redraw, since the image must match the frames now
    // loaded.
    return pickCentre(view->pickingImage(), pickColorForIndex(index));
}

// Double-clicks a list row the way a user does: a click, then the double-click.
void doubleClickRow(QAbstractItemView *list, int row)
{
    // The rectangle is in viewport coordinates, so the events go to the viewport and not to the
    // list itself. The row is the position as sorted and filtered at this moment; a test that
    // reorders the list must work out its row numbers again.
    const QPoint point = rowRect(list, row).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, point);
}

} // namespace

// Qt Test runs the private slots: initTestCase() once, then init() and cleanup() around each test
// and around each row of a test that has a matching _data slot. A test can therefore assume an
// empty, freshly shown window and unused prompts, and needs no tidying of its own at the end.
class TestMainWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowParts();
    void measureListInRegistryOrder();
    void dialogAskedForFrameData();
    void dialogOpensWhereLastLoadWas();
    void loadFrameFilesLoadsLikeTheDialog();
    void remainingWarningsCanBeDismissed_data();
    void remainingWarningsCanBeDismissed();
    void noSecondLoadWhileOneRuns();
    void droppedFilesLoad_data();
    void droppedFilesLoad();
    void droppedFileNamedByInvalidUtf8Loads();
    void cancelEmptiesEverything();
    void failingFileGetsOneWarning_data();
    void failingFileGetsOneWarning();
    void namesAreShownAsWritten_data();
    void namesAreShownAsWritten();
    void incompatibleFrameRejected_data();
    void incompatibleFrameRejected();
    void duplicateNamesListedPerFrame();
    void sameNamesInTwoFoldersListedApart();
    void frameListSortedByName();
    void longNamesFitTheListsWidth();
    void frameListFilteredByName_data();
    void frameListFilteredByName();
    void frameListOrders_data();
    void frameListOrders();
    void marksAndCentreThroughTheArrangedList();
    void doubleClickOnMeasureRecomputes();
    void doubleClickOnFrameNameMakesItTheCentre();
    void selectingANameHighlightsItsNode();
    void marksFollowTheChart();
    void viewsShareTheSeriesThroughTabs();
    void framesWithoutNumbersAreMarkedAndWarnedAbout();
    void minAndMaxButtonsRecentre();
    void searchWithoutThemCentresAmongFiniteFrames();
    void closingBoxNamesEveryFileNotLoaded_data();
    void closingBoxNamesEveryFileNotLoaded();
    void sameNamedFilesKeepTheirFolders();
    void loadReportsProgress();
    void cancelledLoadKeepsFilesReadSoFar();
    void cursorIsRestoredAfterWork();
    void compareOpensWindowOfMarkedFrames();
    void compareWithNothingMarkedOpensEmptyWindow();
    void compareWindowKeepsItsOwnCopies();

private:
    // The two helpers below are not slots, so Qt Test does not run them as tests.
    void clickCompare();
    void load(const QStringList &paths);

    // Reset in cleanup(), not left to the destructor: members are destroyed in reverse order, so
    // prompts would go before the window that uses it.
    std::unique_ptr<MainWidget> window;
    // The window asks this very object, which is why a test can change an answer after the window
    // is shown and see the next load follow it.
    FakePrompts prompts;
    // This pointer and the two below belong to the window. They are looked up again in init() and
    // dangle once cleanup() has run.
    QListWidget *distanceList = nullptr;
    QListView *framesList = nullptr;
    // The frames it hands out through shownFrames() are deleted by the next load, so a test must
    // fetch them again after each load.
    DistanceWidget *view = nullptr;
};

void TestMainWidget::initTestCase()
{
    // Must come before the first window is shown, because the window's measure list is checked
    // against the registered measures, and tests address its rows by number.
    registerDistanceFunctions();
}

void TestMainWidget::init()
{
    // Assigning a new value clears recorded warnings, counters and scripted answers, so nothing
    // carries over from the test before. The object itself stays the same one, and the window
    // shown next is given it.
    prompts = FakePrompts();
    window = showMainWindow(prompts);
    // A failed check in init() makes Qt Test skip the test function, so no test runs with a null
    // window.
    QVERIFY(window);
    distanceList = window->findChild<QListWidget *>(QStringLiteral("distanceList"));
    framesList = window->findChild<QListView *>(QStringLiteral("framesList"));
    view = window->distanceView();
    // Checked once here so that the tests can use the three pointers without testing them again.
    QVERIFY(distanceList && framesList && view);
}

void TestMainWidget::cleanup()
{
    // The main window goes first. Comparison windows are not deleted along with it, so those that
    // a test left open are collected and deleted here; otherwise the next test would count them in
    // compareWindows().
    window.reset();
    for (CompareWidget *compare : compareWindows())
        delete compare;
}

void TestMainWidget::clickCompare()
{
    auto *button = window->findChild<QPushButton *>(QStringLiteral("compareButton"));
    // A failing check returns from this helper only. The calling test carries on, though it is
    // already recorded as failed.
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

void TestMainWidget::load(const QStringList &paths)
{
    // Has to be set before the click, because the dialog is asked for and answered while the click
    // is handled. An empty list stands for a cancelled dialog. The load has ended when the click
    // returns, so callers check the results at once.
    prompts.answer = paths;
    auto *button = window->findChild<QPushButton *>(QStringLiteral("loadFramesButton"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

void TestMainWidget::windowParts()
{
    QCOMPARE(window->windowTitle(), QStringLiteral("Corvane"));
    // All push buttons below the window are gathered, whatever their depth, so adding or renaming
    // one anywhere in the window means updating the expected list.
    QStringList buttons;
    for (const QPushButton *button : window->findChildren<QPushButton *>())
        buttons << button->text();
    // findChildren() follows the widget tree. Sorting makes the check independent of where in the
    // layout a button sits.
    buttons.sort();
    QCOMPARE(buttons,
             QStringList({ "Centre on Mean Frame", "Clear States", "Compare", "Export States…",
                           "Export Transitions…", "Find States", "Load Frames", "Load Max Distance",
                           "Load Min Distance", "Open Session…", "Save Session…" }));
    QStringList labels;
    for (const QLabel *label : window->findChildren<QLabel *>())
        labels << label->text();
    labels.sort();
    QCOMPARE(labels, QStringList({ "Distance Functions", "Frames", "No states", "States",
                                   "Transitions (from row to column)" }));
    // The chart is on the first tab, which is the current one in a new window, so it is visible
    // without a click.
    QVERIFY(view->isVisible());
    QVERIFY(rowCount(framesList) == 0);
}

void TestMainWidget::measureListInRegistryOrder()
{
    // Row numbers used elsewhere come from this order: 2 is Euclidean Distance, 8 Population
    // Stdev, 9 Sample Stdev and 10 Simple Distance. A measure added to the list shifts the rows
    // after it, and doubleClickOnMeasureRecomputes() must then change too.
    QCOMPARE(listTexts(distanceList),
             QStringList({ "Affine-Invariant Distance", "Correlation Distance",
                           "Euclidean Distance", "Fisher z Distance", "Largest Difference",
                           "Log-Cholesky Distance", "Log-Det Distance", "Log-Euclidean Distance",
                           "Population Stdev", "Sample Stdev", "Simple Distance" }));
    // The measure in use is the marked one, current and bold, from the start.
    QCOMPARE(distanceList->currentItem(), distanceList->item(10));
    QVERIFY(distanceList->item(10)->font().bold());
    QVERIFY(!distanceList->item(0)->font().bold());
}

void TestMainWidget::dialogAskedForFrameData()
{
    load({ fixture("a.csv") });
    // One click asks exactly once. The caption, folder and filter checked next are those the
    // window passed to that dialog.
    QCOMPARE(prompts.dialogs, 1);
    QCOMPARE(prompts.caption, QStringLiteral("Load Frame Data"));
    QCOMPARE(prompts.directory, QStringLiteral("./"));
    QCOMPARE(prompts.filter, QStringLiteral("Frame files (*.csv *.txt *.tsv *.gz);;All files (*)"));
    QCOMPARE(frameNames(view->shownFrames()), QStringList({ "a.csv" }));
}

void TestMainWidget::dialogOpensWhereLastLoadWas()
{
    const QString data = QFileInfo(fixture("a.csv")).absolutePath();
    const QString other = QFileInfo(fixture("other/a.csv")).absolutePath();
    // If both files lay in one folder, the checks below could not tell which load had set the
    // directory.
    QVERIFY(data != other);

    // Nothing chosen yet: the working directory, also after a cancel.
    load({});
    QCOMPARE(prompts.directory, QStringLiteral("./"));
    load({});
    QCOMPARE(prompts.directory, QStringLiteral("./"));

    // The two files come from different folders, and the first path decides: the next dialog opens
    // in the folder of other/a.csv, not in that of b.csv.
    load({ fixture("other/a.csv"), fixture("b.csv") });
    load({});
    QCOMPARE(prompts.directory, other);
    // A cancel keeps the folder; so does a load whose files all fail.
    load({});
    QCOMPARE(prompts.directory, other);
    // This load contributes no frame at all, yet its folder is remembered, as the dialog after it
    // shows.
    load({ fixture("bad.csv") });
    // The directory is recorded when the dialog opens, before its answer is used. This check
    // therefore still sees the folder of the earlier load; the folder of bad.csv appears only at
    // the next dialog.
    QCOMPARE(prompts.directory, other);
    load({});
    QCOMPARE(prompts.directory, data);

    // Loads without the dialog count as well.
    window->loadFrameFiles({ fixture("other/a.csv") });
    load({});
    QCOMPARE(prompts.directory, other);
    QCOMPARE(prompts.filter, QStringLiteral("Frame files (*.csv *.txt *.tsv *.gz);;All files (*)"));

    // A new window starts in the working directory again.
    FakePrompts fresh;
    // Declared after its prompts so that it is destroyed before them. It lives beside the
    // fixture's window, which has already remembered a folder, and so shows that the folder is
    // kept per window.
    const std::unique_ptr<MainWidget> second = showMainWindow(fresh);
    QVERIFY(second);
    QTest::mouseClick(second->findChild<QPushButton *>(QStringLiteral("loadFramesButton")),
                      Qt::LeftButton);
    QCOMPARE(fresh.directory, QStringLiteral("./"));
}

void TestMainWidget::loadFrameFilesLoadsLikeTheDialog()
{
    // The order c, bad, a is deliberately not alphabetical, so load order and name order give
    // different results, and the failing file sits between two that load.
    window->loadFrameFiles({ fixture("c.csv"), fixture("bad.csv"), fixture("a.csv") });
    QCOMPARE(prompts.dialogs, 0);
    // Checked before the second load below, because that one fails on bad.csv too and adds its own
    // warning to the same list.
    QCOMPARE(prompts.warnings.size(), size_t(1));
    QCOMPARE(prompts.warnings.front().title, QStringLiteral("Warning!!!"));
    QCOMPARE(prompts.warnings.front().text,
             QStringLiteral("Failed to load file: ") + fixture("bad.csv"));
    // The detailed text holds an explanation followed by the raised message. The helpers cut out
    // that message and then its last part, leaving just the reason to compare.
    QCOMPARE(messageText(warnedMessage(prompts.warnings.front().detailedText)),
             QStringLiteral("value at line [1] index [2] isn't a valid float"));
    // A step is the number of files dealt with so far. Three files therefore give four steps, from
    // 0 to 3, and the file that fails counts like the others.
    QCOMPARE(prompts.progressSteps, (std::vector<int> { 0, 1, 2, 3 }));
    QCOMPARE(frameNames(view->shownFrames()), QStringList({ "c.csv", "a.csv" }));
    // The first frame that loads becomes the centre, here c.csv, although the list shows a.csv on
    // top.
    QCOMPARE(view->currentCenterFrame()->name(), QStringLiteral("c.csv"));
    QCOMPARE(listTexts(framesList), QStringList({ "a.csv", "c.csv" }));

    // The same load through the dialog leaves the window in the same state.
    load({ fixture("c.csv"), fixture("bad.csv"), fixture("a.csv") });
    QCOMPARE(frameNames(view->shownFrames()), QStringList({ "c.csv", "a.csv" }));
    QCOMPARE(listTexts(framesList), QStringList({ "a.csv", "c.csv" }));

    // No files: the window is emptied, as after a cancelled dialog.
    window->loadFrameFiles({});
    QVERIFY(view->shownFrames().empty());
    QCOMPARE(view->currentCenterFrame(), nullptr);
    QCOMPARE(rowCount(framesList), 0);
}

void TestMainWidget::remainingWarningsCanBeDismissed_data()
{
    // The zero-based number of the warning at which the remaining ones are dismissed; -1 means
    // that none is. With three failures, dismissing at n leaves n + 1 boxes shown.
    QTest::addColumn<int>("ignoreRestAt");
    QTest::addColumn<int>("boxes");

    QTest::newRow("every warning answered with Ok") << -1 << 3;
    QTest::newRow("dismissed at the first") << 0 << 1;
    QTest::newRow("dismissed at the second") << 1 << 2;
}

void TestMainWidget::remainingWarningsCanBeDismissed()
{
    QFETCH(int, ignoreRestAt);
    QFETCH(int, boxes);

    // Failures at the second, third and last file.
    const QStringList paths({ fixture("a.csv"), fixture("bad.csv"), fixture("missing.csv"),
                              fixture("c.csv"), fixture("three.csv") });
    // These fail for three different reasons: bad.csv holds an unreadable value, missing.csv does
    // not exist, and three.csv has 3 concepts where a.csv, loaded first, has 2.
    const QStringList failing({ paths[1], paths[2], paths[4] });
    prompts.ignoreRestAt = ignoreRestAt;
    load(paths);

    // QCOMPARE wants both sides of one type, hence the cast of the size to int.
    QCOMPARE(int(prompts.warnings.size()), boxes);
    // The third failure is the fifth of five files, so nothing is left to dismiss there; that is
    // why the offer is expected only for i below 2.
    for (int i = 0; i < boxes; ++i) {
        const FakePrompts::Warning &warning = prompts.warnings[size_t(i)];
        QCOMPARE(warning.text, QStringLiteral("Failed to load file: ") + failing[i]);
        // The box offers it only while files remain to be read.
        QCOMPARE(warning.offeredIgnoreRest, i < 2);
    }
    // The silenced failures still fail; the load goes on to its end.
    QCOMPARE(frameNames(view->shownFrames()), QStringList({ "a.csv", "c.csv" }));
    // Five files give steps 0 to 5 in all three data rows: dismissing warnings does not shorten
    // the load.
    QCOMPARE(prompts.progressSteps, (std::vector<int> { 0, 1, 2, 3, 4, 5 }));

    // The next load warns again.
    prompts.warnings.clear();
    // Set back to -1, or the fake would dismiss the first warning of the coming load as well.
    prompts.ignoreRestAt = -1;
    load({ fixture("bad.csv"), fixture("b.csv") });
    // Here bad.csv comes first with b.csv still to be read, so the box appears and offers to
    // dismiss the rest, whatever was chosen in the load before.
    QCOMPARE(prompts.warnings.size(), size_t(1));
    QVERIFY(prompts.warnings.front().offeredIgnoreRest);
    QCOMPARE(frameNames(view->shownFrames()), QStringList({ "b.csv" }));
}

void TestMainWidget::noSecondLoadWhileOneRuns()
{
    // A warning box runs an event loop: a load asked for from there (a drop,
    // a queued command-line load) must not free the frames being read.
    prompts.duringWarning = [this] {
        // Runs while the outer load is in the middle of its files. The call has to return without
        // effect, which the frame names checked after the outer load show: b.csv is not among
        // them.
        window->loadFrameFiles({ fixture("b.csv") });
        QMimeData data;
        data.setUrls({ QUrl::fromLocalFile(fixture("b.csv")) });
        // The same refusal is wanted for a drag: the event carries a local file and offers a copy,
        // which droppedFilesLoad() expects to be accepted when no load is running.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        // Inside the lambda a failed check leaves the lambda only; the outer load still finishes,
        // and the test is marked as failed.
        QVERIFY(!enter.isAccepted());
    };
    // The failure is in the middle so that, when the box opens, one frame has been read and
    // another is still to come.
    load({ fixture("a.csv"), fixture("bad.csv"), fixture("c.csv") });
    // Cleared before any further load, since the callback starts a load itself and would run again
    // at the next warning.
    prompts.duringWarning = nullptr;
    QCOMPARE(prompts.warnings.size(), size_t(1));
    QCOMPARE(frameNames(view->shownFrames()), QStringList({ "a.csv", "c.csv" }));
    QCOMPARE(listTexts(framesList), QStringList({ "a.csv", "c.csv" }));

    // Once it has ended, loads work again.
    window->loadFrameFiles({ fixture("b.csv") });
    QCOMPARE(frameNames(view->shownFrames()), QStringList({ "b.csv" }));
}

void TestMainWidget::droppedFileNamedByInvalidUtf8Loads()
{
    QTemporaryDir dir;
    RawNamedFiles files(dir.path());
    // The bytes \xff and \xe9 do not form valid UTF-8 here. The blank and the percent sign end the
    // two hex escapes, and both must be encoded in a URL as well, the percent sign as %25, so a
    // path decoded once too often or not at all would differ.
    const QByteArray name = "drop\xff \xe9%.csv";
    QVERIFY(!files.write(name, "0,4\n5,0\n").isEmpty());
    // As a file manager sends it: the bytes percent-encoded.
    QMimeData data;
    // The list is written as raw bytes, because building it from a QString would already put the
    // name through a text conversion. Slashes are excluded from the encoding so that the path
    // keeps its separators, and the entry ends in a carriage return and line feed, as the uri-list
    // format asks.
    data.setData(QStringLiteral("text/uri-list"),
                 "file://" + files.rawPath(name).toPercentEncoding("/") + "\r\n");
    const QStringList paths = MainWidget::droppedFiles(&data);
    QCOMPARE(paths.size(), 1);
    // Encoding the path again must give back the exact bytes on disk. That round trip is what
    // allows the name to travel through the program as a QString.
    QCOMPARE(encodeFileName(paths.front()), files.rawPath(name));
    // The dropped path is handed in as the dialog's answer, so this part checks the reading of
    // such a name and not the drop event, which droppedFilesLoad() covers.
    load(paths);
    QCOMPARE(window->distanceView()->shownFrames().size(), size_t(1));
    QCOMPARE(encodeFileName(window->distanceView()->shownFrames().front()->name()), name);
}

void TestMainWidget::droppedFilesLoad_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("possibleActions");
    QTest::addColumn<bool>("accepted");

    // The rows that are refused for their content offer these actions too, so their refusal comes
    // from the data and not from the actions.
    const int copyOrMove = int(Qt::CopyAction | Qt::MoveAction);
    QTest::newRow("local files") << "files" << copyOrMove << true;
    // A source that offers nothing but a link is accepted, so a copy is not required; what matters
    // is that some action other than a move is possible.
    QTest::newRow("local files, link only") << "files" << int(Qt::LinkAction) << true;
    // Accepting a move would let the source delete the user's files.
    QTest::newRow("local files, move only") << "files" << int(Qt::MoveAction) << false;
    QTest::newRow("text") << "text" << copyOrMove << false;
    QTest::newRow("file path as text") << "path text" << copyOrMove << false;
    QTest::newRow("web URL") << "web" << copyOrMove << false;
    // One address that is not a local file refuses the whole drop; the local file beside it is not
    // loaded alone.
    QTest::newRow("local file and web URL") << "mixed" << copyOrMove << false;
    QTest::newRow("no URLs") << "empty urls" << copyOrMove << false;
    QTest::newRow("nothing") << "nothing" << copyOrMove << false;
}

void TestMainWidget::droppedFilesLoad()
{
    QFETCH(QString, kind);
    QFETCH(int, possibleActions);
    QFETCH(bool, accepted);

    const QStringList files({ fixture("c.csv"), fixture("bad.csv"), fixture("a.csv") });
    QList<QUrl> urls;
    for (const QString &file : files)
        urls << QUrl::fromLocalFile(file);
    // The kind "nothing" matches none of the branches below and leaves the data without any
    // format.
    QMimeData data;
    if (kind == QLatin1String("files"))
        data.setUrls(urls);
    else if (kind == QLatin1String("text"))
        data.setText(QStringLiteral("0,1\n1,0\n"));
    else if (kind == QLatin1String("path text"))
        data.setText(files.front());
    else if (kind == QLatin1String("web"))
        data.setUrls({ QUrl(QStringLiteral("https://example.org/a.csv")) });
    else if (kind == QLatin1String("mixed"))
        data.setUrls({ urls.front(), QUrl(QStringLiteral("https://example.org/a.csv")) });
    else if (kind == QLatin1String("empty urls"))
        data.setUrls({});

    // Gives a refused drop something to leave untouched: b.csv must still be shown at the end.
    // This is also the single dialog counted further down.
    load({ fixture("b.csv") });
    const Qt::DropActions actions(possibleActions);
    const QPoint point = window->rect().center();

    // Enter, move and drop are sent in the order of a real drag, and each must give the same
    // answer, because each of the three events is accepted or refused for itself.
    QDragEnterEvent enter(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    QDragMoveEvent move(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &move);
    QCOMPARE(move.isAccepted(), accepted);
    QDropEvent drop(QPointF(point), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    QCOMPARE(drop.isAccepted(), accepted);
    // Being accepted is not enough: the source reads the action to learn what happened to its
    // files. A move would tell it to delete them, and an ignored action would say that nothing was
    // taken.
    if (accepted)
        QVERIFY(drop.dropAction() != Qt::MoveAction && drop.dropAction() != Qt::IgnoreAction);

    // The first check below retries for a while, so the load may still be under way when the drop
    // event returns. The lines after it rely on that wait and compare at once.
    if (accepted) {
        // As if chosen in the dialog: a new series, one warning per failure.
        QTRY_COMPARE(frameNames(view->shownFrames()), QStringList({ "c.csv", "a.csv" }));
        QCOMPARE(listTexts(framesList), QStringList({ "a.csv", "c.csv" }));
        QCOMPARE(prompts.warnings.size(), size_t(1));
        QCOMPARE(prompts.warnings.front().text,
                 QStringLiteral("Failed to load file: ") + fixture("bad.csv"));
        // Still the one dialog from loading b.csv: the drop itself asked for none.
        QCOMPARE(prompts.dialogs, 1);
    } else {
        // Leaves time for a load that the drop might have queued. Without the wait, the unchanged
        // frame list would prove nothing.
        QTest::qWait(50);
        QCOMPARE(frameNames(view->shownFrames()), QStringList({ "b.csv" }));
        QVERIFY(prompts.warnings.empty());
    }
}

void TestMainWidget::cancelEmptiesEverything()
{
    // Two frames are loaded first, so that the cancelled dialog has something to clear.
    load({ fixture("a.csv"), fixture("b.csv") });
    QCOMPARE(rowCount(framesList), 2);
    load({});
    // The cancelled dialog counts as well, which shows that the window was emptied through the
    // dialog and not by a click that did nothing.
    QCOMPARE(prompts.dialogs, 2);
    QCOMPARE(rowCount(framesList), 0);
    QVERIFY(view->shownFrames().empty());
    QCOMPARE(view->currentCenterFrame(), nullptr);
    QVERIFY(prompts.warnings.empty());
}

void TestMainWidget::failingFileGetsOneWarning_data()
{
    // The full path, since both the warning's text and the message for a missing file repeat it.
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("reason");

    QTest::newRow("bad value") << fixture("bad.csv")
                               << QStringLiteral("value at line [1] index [2] isn't a valid float");
    QTest::newRow("missing file") << fixture(
        "missing.csv") << QStringLiteral("Failed to open file [%1]").arg(fixture("missing.csv"));
}

void TestMainWidget::failingFileGetsOneWarning()
{
    QFETCH(QString, failing);
    QFETCH(QString, reason);

    // The failing file stands between two that load, so both the frame read before it and the one
    // read after it must survive the failure.
    load({ fixture("a.csv"), failing, fixture("c.csv") });
    QCOMPARE(prompts.warnings.size(), size_t(1));
    const FakePrompts::Warning &warning = prompts.warnings.front();
    QCOMPARE(warning.title, QStringLiteral("Warning!!!"));
    QCOMPARE(warning.text, QStringLiteral("Failed to load file: ") + failing);
    // Plain words first, then the reader's own message, module and line first.
    QVERIFY2(!warnedExplanation(warning.detailedText).isEmpty(), qPrintable(warning.detailedText));
    const QString raised = warnedMessage(warning.detailedText);
    // Only the start and the end of the message are fixed. What lies between them, such as the
    // source line, may change without breaking the test.
    QVERIFY2(raised.startsWith(QStringLiteral("frame - ")), qPrintable(raised));
    QVERIFY2(raised.endsWith(QStringLiteral(" : ") + reason), qPrintable(raised));

    QCOMPARE(frameNames(view->shownFrames()), QStringList({ "a.csv", "c.csv" }));
    // The failure leaves the centre on the first frame that loaded.
    QCOMPARE(view->currentCenterFrame()->name(), QStringLiteral("a.csv"));
    QCOMPARE(listTexts(framesList), QStringList({ "a.csv", "c.csv" }));
}

void TestMainWidget::namesAreShownAsWritten_data()
{
    // File names as the file system holds them, and as the window shows them.
    QTest::addColumn<QString>("good");
    QTest::addColumn<QString>("goodShown");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("missingShown");

    // Each control character becomes a backslash, an x and two upper-case hex digits. In the
    // missing file's name the bytes 0x01, 0x7F and the line feed 0x0A turn into \x01, \x7F and
    // \x0A, so the line feed cannot break the line. The doubled backslashes are how C++ spells a
    // single one.
    QTest::newRow("terminal escapes") << "a\x1b[31m.csv"
                                      << "a\\x1B[31m.csv"
                                      << "gone\x01\x7f\n.csv"
                                      << "gone\\x01\\x7F\\x0A.csv";
    // Tags and entities have to come through letter for letter, so the stored and the shown forms
    // are equal. The names have no closing tags, because a slash would split the path.
    QTest::newRow("markup") << "<b>a &amp; b.csv"
                            << "<b>a &amp; b.csv"
                            << "<table width=30000><tr><td>x.csv"
                            << "<table width=30000><tr><td>x.csv";
}

void TestMainWidget::namesAreShownAsWritten()
{
    QFETCH(QString, good);
    QFETCH(QString, goodShown);
    QFETCH(QString, missing);
    QFETCH(QString, missingShown);
    QTemporaryDir dir;
    // Only the good file is created, as a copy of a.csv so that it fits with c.csv. The other name
    // stays without a file and supplies the failure.
    QVERIFY(QFile::copy(fixture("a.csv"), dir.filePath(good)));

    load({ fixture("c.csv"), dir.filePath(good), dir.filePath(missing) });
    QCOMPARE(prompts.warnings.size(), size_t(1));
    const FakePrompts::Warning &warning = prompts.warnings.front();
    // The path is joined with the shown form of the name, so the folder part is expected unchanged
    // and only the odd characters differ from what was loaded.
    QCOMPARE(warning.text, QStringLiteral("Failed to load file: ") + dir.filePath(missingShown));
    // The details name the file the same way, and break lines only between
    // the explanation and the message.
    QVERIFY2(warning.detailedText.contains(dir.filePath(missingShown)),
             qPrintable(warning.detailedText));
    QCOMPARE(warning.detailedText.count(QLatin1Char('\n')), 2);

    // The Frames list shows the name as written, and its row still reaches
    // the frame.
    QCOMPARE(listTexts(framesList), QStringList({ goodShown, "c.csv" }));
    // Row 0 in both data rows, as "a" and "<" both sort before "c".
    doubleClickRow(framesList, 0);
    // The frame keeps the raw name; only the text shown in the list and the boxes is escaped. Code
    // that looks up frames by the text of a row would miss this one.
    QCOMPARE(view->currentCenterFrame()->name(), good);
}

void TestMainWidget::incompatibleFrameRejected_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("warnedAbout");
    // Runs parallel to warnedAbout, one entry per expected warning. An empty string means that the
    // reason is not checked, as for bad.csv, which fails for its content and not for its size.
    QTest::addColumn<QStringList>("reasons");

    // The message names the frame that set the size first and the rejected one second.
    QTest::newRow("3 concepts after 2")
        << QStringList({ "a.csv", "three.csv", "c.csv" }) << QStringList({ "a.csv", "c.csv" })
        << QStringList({ "three.csv" })
        << QStringList({ "Frames [a.csv] and [three.csv] are not compatible" });
    // The first frame that loads sets the size, even after a failing file.
    QTest::newRow("first loaded frame decides")
        << QStringList({ "bad.csv", "three.csv", "a.csv", "c.csv" }) << QStringList({ "three.csv" })
        << QStringList({ "bad.csv", "a.csv", "c.csv" })
        << QStringList({ "", "Frames [three.csv] and [a.csv] are not compatible",
                         "Frames [three.csv] and [c.csv] are not compatible" });
}

void TestMainWidget::incompatibleFrameRejected()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, warnedAbout);
    QFETCH(QStringList, reasons);

    QStringList paths;
    for (const QString &file : files)
        paths << fixture(file);
    load(paths);

    // Compared before the loop, which reads one warning per expected file and would otherwise run
    // past the end of a shorter list.
    QCOMPARE(prompts.warnings.size(), size_t(warnedAbout.size()));
    for (int i = 0; i < warnedAbout.size(); ++i) {
        const FakePrompts::Warning &warning = prompts.warnings[size_t(i)];
        QCOMPARE(warning.title, QStringLiteral("Warning!!!"));
        QCOMPARE(warning.text, QStringLiteral("Failed to load file: ") + fixture(warnedAbout[i]));
        if (!reasons[i].isEmpty())
            QCOMPARE(messageText(warnedMessage(warning.detailedText)), reasons[i]);
    }
    QCOMPARE(frameNames(view->shownFrames()), shown);
    // One expected list serves both load order and name order only because its names are
    // alphabetical in both data rows. A new row must keep to that or get a column of its own.
    QCOMPARE(listTexts(framesList), shown);
    // Every frame the view received can be measured against the centre.
    for (const Frame *frame : view->shownFrames())
        QCOMPARE(frame->conceptCount(), view->currentCenterFrame()->conceptCount());
}

void TestMainWidget::duplicateNamesListedPerFrame()
{
    // The same file given twice: two frames that share one name.
    load({ fixture("a.csv"), fixture("b.csv"), fixture("a.csv") });
    QVERIFY(prompts.warnings.empty());
    // With these names the rows map to frames as follows: row 0 is frame 0, row 1 is frame 2 and
    // row 2, b.csv, is frame 1. The checks below all rest on this mapping.
    QCOMPARE(frameNames(view->shownFrames()), QStringList({ "a.csv", "b.csv", "a.csv" }));
    // One row per frame, sorted by name; a repeated name keeps load order.
    QCOMPARE(listTexts(framesList), QStringList({ "a.csv", "a.csv", "b.csv" }));
    // Loading one file twice makes two separate Frame objects, so pointers and not names tell them
    // apart.
    QVERIFY(view->shownFrames()[0] != view->shownFrames()[2]);

    // Each row reaches its own frame: as centre, as mark, as highlight.
    doubleClickRow(framesList, 1);
    QCOMPARE(view->currentCenterFrame(), view->shownFrames()[2]);
    // A double-click does two things at once: the row's frame becomes the centre and is also
    // highlighted on the chart.
    QCOMPARE(view->highlightedFrame(), view->shownFrames()[2]);
    QVERIFY(rowData(framesList, 1, Qt::FontRole).value<QFont>().bold());
    QVERIFY(!rowData(framesList, 0, Qt::FontRole).value<QFont>().bold());
    doubleClickRow(framesList, 0);
    QCOMPARE(view->currentCenterFrame(), view->shownFrames()[0]);
    QVERIFY(!rowData(framesList, 1, Qt::FontRole).value<QFont>().bold());

    // Changes the check state through the model, without having to hit the small check box with
    // the mouse.
    framesList->model()->setData(framesList->model()->index(1, 0), Qt::Checked, Qt::CheckStateRole);
    // The flags follow load order: ticking row 1 sets the third flag, not the second.
    QCOMPARE(view->selectedFlags(), std::vector<int>({ 0, 0, 1 }));
    QCOMPARE(Qt::CheckState(rowData(framesList, 0, Qt::CheckStateRole).toInt()), Qt::Unchecked);
    // A mark made on the chart ticks the row of that very frame (the two
    // copies of a.csv share one spot on the chart, so b.csv is clicked).
    QTRY_VERIFY(!view->needsRedraw());
    QTest::mouseClick(view, Qt::LeftButton, {}, pointOfFrame(view, 1));
    QCOMPARE(view->selectedFlags(), std::vector<int>({ 0, 1, 1 }));
    // Frame 1 is b.csv, and that is row 2 of the sorted list. Row 0, the other a.csv, has to stay
    // without a tick.
    QCOMPARE(Qt::CheckState(rowData(framesList, 2, Qt::CheckStateRole).toInt()), Qt::Checked);
    QCOMPARE(Qt::CheckState(rowData(framesList, 0, Qt::CheckStateRole).toInt()), Qt::Unchecked);
}

void TestMainWidget::sameNamesInTwoFoldersListedApart()
{
    load({ fixture("a.csv"), fixture("other/a.csv"), fixture("b.csv") });
    QVERIFY(prompts.warnings.empty());
    // Each named by its folder too: one row per frame.
    QCOMPARE(frameNames(view->shownFrames()),
             QStringList({ "data/a.csv", "other/a.csv", "b.csv" }));
    // Sorted by the whole shown name, folder included, so b.csv comes before data/a.csv. A name
    // that occurs once keeps its short form.
    QCOMPARE(listTexts(framesList), QStringList({ "b.csv", "data/a.csv", "other/a.csv" }));
    // Both frames with the same file name are in the view: their values differ.
    QCOMPARE(view->shownFrames()[0]->cell(0, 1), 1.0f);
    // The values prove that two different files were read: cell (0, 1) is 1 in data/a.csv and 7 in
    // other/a.csv. Names alone could be right while one file had been read twice.
    QCOMPARE(view->shownFrames()[1]->cell(0, 1), 7.0f);
}

void TestMainWidget::frameListSortedByName()
{
    load({ fixture("c.csv"), fixture("a.csv"), fixture("b.csv") });
    QCOMPARE(frameNames(view->shownFrames()), QStringList({ "c.csv", "a.csv", "b.csv" }));
    // Sorting concerns the list only; the centre is still the first file given.
    QCOMPARE(view->currentCenterFrame()->name(), QStringLiteral("c.csv"));
    QCOMPARE(listTexts(framesList), QStringList({ "a.csv", "b.csv", "c.csv" }));

    // A new load starts again from nothing.
    load({ fixture("b.csv") });
    QCOMPARE(listTexts(framesList), QStringList({ "b.csv" }));
    QCOMPARE(frameNames(view->shownFrames()), QStringList({ "b.csv" }));
}

// Names longer than the list is wide are shortened inside the row (in the
// middle, where names of a series differ), not cut at their end behind a
// horizontal scroll bar.
void TestMainWidget::longNamesFitTheListsWidth()
{
    QTemporaryDir dir;
    QStringList files;
    // The names share a long beginning and differ only in the period near the end, which is the
    // part a cut at the end would hide.
    for (const char *period : { "1970Q1-1974Q4", "1970Q2-1975Q1", "1970Q3-1975Q2" }) {
        const QString path = dir.filePath(
            QStringLiteral("rolling window of sixty monthly returns %1.csv").arg(period));
        // All copies have the content of a.csv, so they are compatible with each other and no
        // warning can get in the way.
        QVERIFY(QFile::copy(fixture("a.csv"), path));
        files << path;
    }
    load(files);
    QVERIFY(prompts.warnings.empty());
    const QFontMetrics metrics = framesList->fontMetrics();
    // A precondition of the test: if the name did fit into the list, the missing scroll bar below
    // would say nothing about shortening.
    QVERIFY(metrics.horizontalAdvance(QFileInfo(files[0]).fileName())
            > framesList->viewport()->width());
    // The list lays its rows out after the load, once events are handled.
    framesList->doItemsLayout();
    QCoreApplication::processEvents();
    // A maximum of 0 means there is nothing to scroll to, which is stricter than the bar merely
    // being hidden.
    QCOMPARE(framesList->horizontalScrollBar()->maximum(), 0);
    QVERIFY(!framesList->horizontalScrollBar()->isVisible());
}

void TestMainWidget::frameListFilteredByName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("nothing") << QString() << QStringList({ "a.csv", "b.csv", "c.csv" });
    QTest::newRow("upper case") << "B" << QStringList({ "b.csv" });
    // Together with the row above, this shows that the text may stand anywhere in the name and
    // that case does not matter: ".CS" finds all three names and "B" finds b.csv.
    QTest::newRow("inside the name") << ".CS" << QStringList({ "a.csv", "b.csv", "c.csv" });
    QTest::newRow("no such name") << "x" << QStringList();
}

void TestMainWidget::frameListFilteredByName()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    load({ fixture("c.csv"), fixture("a.csv"), fixture("b.csv") });
    auto *filter = window->findChild<QLineEdit *>(QStringLiteral("framesFilter"));
    QVERIFY(filter);
    QCOMPARE(filter->placeholderText(), QStringLiteral("Filter frames"));
    // The list follows the typing, without Enter. For the row with an empty text no key is sent,
    // so the full list is compared.
    QTest::keyClicks(filter, typed);
    QCOMPARE(listTexts(framesList), shown);
    // The chart keeps every frame.
    QCOMPARE(int(view->shownFrames().size()), 3);
    // Emptying the box shows them all again.
    filter->selectAll();
    // Backspace on the selected text clears the box the way a user would, so the change passes
    // through the same path as typing.
    QTest::keyClick(filter, Qt::Key_Backspace);
    QCOMPARE(listTexts(framesList), QStringList({ "a.csv", "b.csv", "c.csv" }));
}

void TestMainWidget::frameListOrders_data()
{
    // Loaded c, a, b; the centre is c. Simple Distance adds the cells'
    // differences: a-b 4, a-c 5, b-c 3, so the means run b (7), c (8), a (9).
    QTest::addColumn<int>("steps");
    // The entry of the order box that the key presses must reach. They start from "Name", the
    // second entry, so -1 leads up to "Load order" and 2 leads down to "Mean distance".
    QTest::addColumn<QString>("order");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("load order") << -1 << "Load order" << QStringList({ "c.csv", "a.csv", "b.csv" });
    QTest::newRow("name") << 0 << "Name" << QStringList({ "a.csv", "b.csv", "c.csv" });
    // Measured from the centre c.csv the distances are c 0, b 3 and a 5, so the centre itself
    // leads the list.
    QTest::newRow("distance") << 1 << "Distance from centre"
                              << QStringList({ "c.csv", "b.csv", "a.csv" });
    QTest::newRow("mean distance")
        << 2 << "Mean distance" << QStringList({ "b.csv", "c.csv", "a.csv" });
}

void TestMainWidget::frameListOrders()
{
    QFETCH(int, steps);
    QFETCH(QString, order);
    QFETCH(QStringList, shown);
    load({ fixture("c.csv"), fixture("a.csv"), fixture("b.csv") });
    auto *box = window->findChild<QComboBox *>(QStringLiteral("framesOrder"));
    QVERIFY(box);
    // The row with 2 steps down relies on this count: the fourth entry is the last one.
    QCOMPARE(box->count(), 4);
    // By name until the user chooses otherwise.
    QCOMPARE(box->currentText(), QStringLiteral("Name"));
    box->setFocus();
    // The sign picks the key and the size the number of presses; with 0 steps no key is sent and
    // the default order is what gets checked.
    for (int i = 0; i < std::abs(steps); ++i)
        QTest::keyClick(box, steps < 0 ? Qt::Key_Up : Qt::Key_Down);
    QCOMPARE(box->currentText(), order);
    QCOMPARE(listTexts(framesList), shown);
    // A filter keeps the order of what it leaves.
    QTest::keyClicks(window->findChild<QLineEdit *>(QStringLiteral("framesFilter")),
                     QStringLiteral("a"));
    // Only a.csv contains an "a", so the same single row remains for each of the four orders.
    QCOMPARE(listTexts(framesList), QStringList({ "a.csv" }));
}

void TestMainWidget::marksAndCentreThroughTheArrangedList()
{
    load({ fixture("c.csv"), fixture("a.csv"), fixture("b.csv") });
    // Although the order box is used first, the chart must have been drawn with the new frames
    // before the clicks below are checked against it.
    QTRY_VERIFY(!view->needsRedraw());
    auto *box = window->findChild<QComboBox *>(QStringLiteral("framesOrder"));
    QVERIFY(box);
    box->setCurrentIndex(box->findText(QStringLiteral("Distance from centre")));
    QCOMPARE(listTexts(framesList), QStringList({ "c.csv", "b.csv", "a.csv" }));
    // In load order: c.csv is 0, a.csv is 1 and b.csv is 2. The rows c, b, a therefore stand for
    // frames 0, 2 and 1, so a mix-up of row and index shows at once. The pointers stay valid as no
    // further load follows.
    const std::vector<Frame *> frames = view->shownFrames();

    // A click on the last row highlights a.csv, the frame loaded second.
    QTest::mouseClick(framesList->viewport(), Qt::LeftButton, {}, rowRect(framesList, 2).center());
    QCOMPARE(view->highlightedFrame(), frames[1]);
    // The space bar checks the current row: a.csv is marked, nothing else.
    QTest::keyClick(framesList, Qt::Key_Space);
    QCOMPARE(view->selectedFlags(), std::vector<int>({ 0, 1, 0 }));
    // Row 2 is a.csv, the same frame whose flag is set second above.
    QCOMPARE(Qt::CheckState(rowData(framesList, 2, Qt::CheckStateRole).toInt()), Qt::Checked);
    // The chart's marks show on the right rows.
    view->setFrameSelected(frames[2], true);
    QCOMPARE(Qt::CheckState(rowData(framesList, 1, Qt::CheckStateRole).toInt()), Qt::Checked);
    QCOMPARE(Qt::CheckState(rowData(framesList, 0, Qt::CheckStateRole).toInt()), Qt::Unchecked);

    // A double-click on b.csv makes it the centre; the list sorts again
    // around it: b 0, c 3, a 4.
    doubleClickRow(framesList, 1);
    QCOMPARE(view->currentCenterFrame(), frames[2]);
    // Row 1 was double-clicked, and the frame has moved to row 0. Row numbers noted before a
    // change of centre no longer hold in this order.
    QCOMPARE(listTexts(framesList), QStringList({ "b.csv", "c.csv", "a.csv" }));
    QVERIFY(rowData(framesList, 0, Qt::FontRole).value<QFont>().bold());

    // With a filter, the remaining row still reaches its own frame.
    QTest::keyClicks(window->findChild<QLineEdit *>(QStringLiteral("framesFilter")),
                     QStringLiteral("c.c"));
    // The text "c.c" is needed because a plain "c" occurs in all three names through their ending.
    QCOMPARE(listTexts(framesList), QStringList({ "c.csv" }));
    doubleClickRow(framesList, 0);
    QCOMPARE(view->currentCenterFrame(), frames[0]);
    // The full name leads the row's tooltip, whatever the list cuts.
    QVERIFY(
        rowData(framesList, 0, Qt::ToolTipRole).toString().startsWith(QStringLiteral("c.csv\n")));
}

void TestMainWidget::doubleClickOnMeasureRecomputes()
{
    load({ fixture("a.csv"), fixture("b.csv"), fixture("c.csv") });
    const std::vector<Frame *> frames = view->shownFrames();
    QCOMPARE(view->distanceFunction(), QStringLiteral("Simple Distance"));

    // Row 8 is Population Stdev; see the order checked in measureListInRegistryOrder().
    doubleClickRow(distanceList, 8);
    QCOMPARE(view->distanceFunction(), QStringLiteral("Population Stdev"));
    // The expected values are computed directly with the measure's own function, the centre as
    // first argument. The centre is frames[0], the first file loaded. The comparison is exact,
    // with no tolerance, because the same function receives the same arguments.
    std::vector<float> expected;
    for (const Frame *frame : frames)
        expected.push_back(populationStdev(*frames[0], *frame));
    QCOMPARE(view->currentDistances(), expected);

    // An added measure is listed and runs like the others.
    doubleClickRow(distanceList, 2);
    QCOMPARE(view->distanceFunction(), QStringLiteral("Euclidean Distance"));
    // Emptied before it is filled again; otherwise the three old values would stay in front and
    // the sizes would differ.
    expected.clear();
    for (const Frame *frame : frames)
        expected.push_back(euclideanDistance(*frames[0], *frame));
    QCOMPARE(view->currentDistances(), expected);

    // Going back to the first measure shows that choosing one replaces the distances again and is
    // not a one-way change.
    doubleClickRow(distanceList, 10);
    QCOMPARE(view->distanceFunction(), QStringLiteral("Simple Distance"));
    expected.clear();
    for (const Frame *frame : frames)
        expected.push_back(simpleDistance(*frames[0], *frame));
    QCOMPARE(view->currentDistances(), expected);

    QCOMPARE(distanceList->currentItem(), distanceList->item(10));

    // A single click changes nothing: the mark stays on the measure in use.
    QTest::mouseClick(distanceList->viewport(), Qt::LeftButton, {},
                      distanceList->visualItemRect(distanceList->item(9)).center());
    QCOMPARE(view->distanceFunction(), QStringLiteral("Simple Distance"));
    QCOMPARE(distanceList->currentItem(), distanceList->item(10));
    // Current item and selection are separate in Qt, so both are checked: neither may move to the
    // clicked row 9.
    QCOMPARE(distanceList->selectedItems(), QList<QListWidgetItem *>({ distanceList->item(10) }));
    QVERIFY(distanceList->item(10)->font().bold());
    QVERIFY(!distanceList->item(9)->font().bold());

    // Only the double-click moves the mark, and the bold font has to leave the old row as it
    // reaches the new one.
    doubleClickRow(distanceList, 8);
    QCOMPARE(distanceList->currentItem(), distanceList->item(8));
    QVERIFY(distanceList->item(8)->font().bold());
    QVERIFY(!distanceList->item(10)->font().bold());
}

void TestMainWidget::doubleClickOnFrameNameMakesItTheCentre()
{
    load({ fixture("c.csv"), fixture("a.csv"), fixture("b.csv") });
    QCOMPARE(listTexts(framesList), QStringList({ "a.csv", "b.csv", "c.csv" }));
    // The centre, c.csv, is bold with the centre's dot; the others are plain.
    QVERIFY(rowData(framesList, 2, Qt::FontRole).value<QFont>().bold());
    QVERIFY(!rowData(framesList, 2, Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(!rowData(framesList, 0, Qt::FontRole).value<QFont>().bold());
    QVERIFY(rowData(framesList, 0, Qt::DecorationRole).value<QIcon>().isNull());

    // Row 1 is b.csv, which was loaded last.
    doubleClickRow(framesList, 1);
    QCOMPARE(view->currentCenterFrame()->name(), QStringLiteral("b.csv"));
    // Each distance is expected from the new centre, including the centre's own to itself, in load
    // order.
    std::vector<float> expected;
    for (const Frame *frame : view->shownFrames())
        expected.push_back(simpleDistance(*view->currentCenterFrame(), *frame));
    QCOMPARE(view->currentDistances(), expected);
    QVERIFY(rowData(framesList, 1, Qt::FontRole).value<QFont>().bold());
    // The old centre must lose both its bold font and its icon, or two rows would appear to be the
    // centre.
    QVERIFY(!rowData(framesList, 2, Qt::FontRole).value<QFont>().bold());
    QVERIFY(rowData(framesList, 2, Qt::DecorationRole).value<QIcon>().isNull());
}

void TestMainWidget::selectingANameHighlightsItsNode()
{
    load({ fixture("a.csv"), fixture("b.csv"), fixture("c.csv") });
    QTRY_VERIFY(!view->needsRedraw());
    const QPoint node = pointOfFrame(view, 2);
    // A point 20 pixels to the right of the node's centre, where the ring is drawn. The offset
    // depends on the size of the node on the chart.
    const QPoint edge = node + QPoint(20, 0);
    // The pixel must not be white beforehand, or the check after the click would pass without any
    // ring.
    QVERIFY(QColor(view->grab().toImage().pixel(edge)) != QColor(Qt::white));

    QTest::mouseClick(framesList->viewport(), Qt::LeftButton, {}, rowRect(framesList, 2).center());
    QCOMPARE(view->highlightedFrame(), view->shownFrames()[2]);
    // Drawn like a hovered frame: a white ring on the node's edge.
    QCOMPARE(QColor(view->grab().toImage().pixel(edge)), QColor(Qt::white));
    // The highlight is a state of its own: it looks like hovering but sets neither the hover flags
    // nor the marks used for comparing.
    QCOMPARE(view->hoveredFlags(), std::vector<int>({ 0, 0, 0 }));
    QCOMPARE(view->selectedFlags(), std::vector<int>({ 0, 0, 0 }));
}

void TestMainWidget::marksFollowTheChart()
{
    // Given in alphabetical order, so that row and frame index agree throughout this test.
    load({ fixture("a.csv"), fixture("b.csv"), fixture("c.csv") });
    QTRY_VERIFY(!view->needsRedraw());
    for (int row = 0; row < 3; ++row)
        QCOMPARE(Qt::CheckState(rowData(framesList, row, Qt::CheckStateRole).toInt()),
                 Qt::Unchecked);

    // Marking a node on the chart ticks its name...
    QTest::mouseClick(view, Qt::LeftButton, {}, pointOfFrame(view, 1));
    QCOMPARE(view->selectedFlags(), std::vector<int>({ 0, 1, 0 }));
    QCOMPARE(Qt::CheckState(rowData(framesList, 1, Qt::CheckStateRole).toInt()), Qt::Checked);
    QVERIFY(rowData(framesList, 1, Qt::ToolTipRole)
                .toString()
                .contains(QStringLiteral("Marked for comparison")));

    // ...and ticking a name marks its node.
    framesList->model()->setData(framesList->model()->index(2, 0), Qt::Checked, Qt::CheckStateRole);
    // The mark made on the chart is kept while the list adds its own: both work on one set of
    // flags.
    QCOMPARE(view->selectedFlags(), std::vector<int>({ 0, 1, 1 }));
    framesList->model()->setData(framesList->model()->index(1, 0), Qt::Unchecked,
                                 Qt::CheckStateRole);
    QCOMPARE(view->selectedFlags(), std::vector<int>({ 0, 0, 1 }));

    // A double-click on a node clears the marks, in the list too.
    QTest::mouseDClick(view, Qt::LeftButton, {}, pointOfFrame(view, 1));
    // The double-clicked node was not the marked one: b.csv becomes the centre, while the mark
    // that disappears is that of c.csv.
    QCOMPARE(view->currentCenterFrame()->name(), QStringLiteral("b.csv"));
    QCOMPARE(Qt::CheckState(rowData(framesList, 2, Qt::CheckStateRole).toInt()), Qt::Unchecked);
    QVERIFY(rowData(framesList, 1, Qt::FontRole).value<QFont>().bold());
}

void TestMainWidget::viewsShareTheSeriesThroughTabs()
{
    QTabWidget *tabs = window->viewTabsWidget();
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Chart"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Matrix"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Timeline"));
    // The cast gives both sides the same pointer type, which QCOMPARE requires.
    QCOMPARE(tabs->currentWidget(), static_cast<QWidget *>(view));

    load({ fixture("a.csv"), fixture("b.csv"), fixture("c.csv") });
    QTRY_VERIFY(!view->needsRedraw());
    // The matrix is computed once its view is shown, not before.
    QVERIFY(!view->series().pairDistances().isKept());
    MatrixWidget *matrix = window->matrixView();
    // Clicks the tab itself, so the matrix becomes visible the way it does for a user; that is
    // what starts the computation.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    QCOMPARE(tabs->currentWidget(), static_cast<QWidget *>(matrix));
    // Retried, because the distances need not be ready when the click returns.
    QTRY_VERIFY(view->series().pairDistances().isKept());

    // A cell marks both of its frames, in the Frames list too.
    const QPointF cell = matrix->geometry().cellRect(2, 1).center();
    // The cell belongs to frames 2 and 1, so the second and third flags are set and the first
    // stays 0.
    QTest::mouseClick(matrix, Qt::LeftButton, {}, cell.toPoint());
    QCOMPARE(view->selectedFlags(), std::vector<int>({ 0, 1, 1 }));
    QCOMPARE(Qt::CheckState(rowData(framesList, 1, Qt::CheckStateRole).toInt()), Qt::Checked);
    QCOMPARE(Qt::CheckState(rowData(framesList, 2, Qt::CheckStateRole).toInt()), Qt::Checked);

    // A double-click on the timeline centres the chart on that frame.
    TimelineWidget *timeline = window->timelineView();
    // The timeline is brought to the front before its geometry is read, since the click position
    // depends on its laid-out size.
    tabs->setCurrentIndex(2);
    // The horizontal place of the third frame. The vertical one is simply the middle of the plot,
    // so the click need not hit the drawn line.
    const int x = int(timeline->geometry().x(2));
    QTest::mouseDClick(timeline, Qt::LeftButton, {},
                       QPoint(x, timeline->geometry().plotRect().center().y()));
    QCOMPARE(view->currentCenterFrame()->name(), QStringLiteral("c.csv"));
    QVERIFY(rowData(framesList, 2, Qt::FontRole).value<QFont>().bold());
}

void TestMainWidget::framesWithoutNumbersAreMarkedAndWarnedAbout()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bad = dir.filePath(QStringLiteral("hole.csv"));
    {
        // The extra scope closes the file on leaving it, so its content is written out before the
        // load reads it.
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Two rows of two cells, with the NaN in cell (0, 1). The size matches the other fixtures,
        // so the frame is accepted.
        file.write("0,nan\n2,0\n");
    }
    load({ fixture("a.csv"), bad, fixture("b.csv") });
    QCOMPARE(listTexts(framesList), QStringList({ "a.csv", "b.csv", "hole.csv" }));
    QVERIFY(
        rowData(framesList, 2, Qt::ToolTipRole).toString().contains(QStringLiteral("not numbers")));
    // The centre is a.csv, so this icon is not the centre's dot but a mark for the NaN.
    QVERIFY(!rowData(framesList, 2, Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(!rowData(framesList, 1, Qt::ToolTipRole)
                 .toString()
                 .contains(QStringLiteral("not numbers")));
    // A NaN in a cell is no load failure: the frame joins the series and only the list points it
    // out.
    QVERIFY(prompts.warnings.empty());

    // Every mean is NaN: the search says so and names the frame at fault.
    for (const char *button : { "loadMinButton", "loadMaxButton" }) {
        // Cleared for each button, so that the count of 1 belongs to that button's search alone.
        prompts.warnings.clear();
        QTest::mouseClick(window->findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
        QCOMPARE(int(prompts.warnings.size()), 1);
        QCOMPARE(prompts.warnings[0].title, QStringLiteral("Warning!!!"));
        QVERIFY(prompts.warnings[0].text.startsWith(QStringLiteral("No frame has a finite mean")));
        // The list of frames at fault ends the text with nothing after hole.csv, so no other frame
        // may be named behind it.
        QVERIFY2(prompts.warnings[0].detailedText.endsWith(QStringLiteral(": hole.csv")),
                 qPrintable(prompts.warnings[0].detailedText));
        // The search's own choice stands: no mean wins, so the first frame.
        QCOMPARE(view->currentCenterFrame()->name(), QStringLiteral("a.csv"));
    }

    // A search that finds a finite mean says nothing.
    load({ fixture("a.csv"), fixture("b.csv") });
    // Makes sure that the check below concerns only the search that follows.
    prompts.warnings.clear();
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("loadMinButton")),
                      Qt::LeftButton);
    QVERIFY(prompts.warnings.empty());
}

void TestMainWidget::searchWithoutThemCentresAmongFiniteFrames()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString hole = dir.filePath(QStringLiteral("hole.csv"));
    {
        QFile file(hole);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0,nan\n2,0\n");
    }
    // The frame at fault comes first, so the plain search's fallback (the
    // first frame) is none of the finite search's answers.
    load({ hole, fixture("c.csv"), fixture("b.csv"), fixture("a.csv") });
    // In this first search the offered action is not taken, so the centre stays with the fallback,
    // hole.csv.
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("loadMinButton")),
                      Qt::LeftButton);
    QCOMPARE(int(prompts.warnings.size()), 1);
    // The label of the extra button offered in the box; from here on takeAction answers it with
    // yes.
    QCOMPARE(prompts.warnings[0].action, QStringLiteral("Search Without Them"));
    QCOMPARE(view->currentCenterFrame()->name(), QStringLiteral("hole.csv"));

    // Over a, b and c alone the means are a 9/3, b 7/3 and c 8/3 (see
    // minAndMaxButtonsRecentre).
    prompts.takeAction = true;
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("loadMinButton")),
                      Qt::LeftButton);
    // The smallest of the three means is 7/3, so b.csv wins; the next search picks a.csv with 9/3.
    QCOMPARE(view->currentCenterFrame()->name(), QStringLiteral("b.csv"));
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("loadMaxButton")),
                      Qt::LeftButton);
    QCOMPARE(view->currentCenterFrame()->name(), QStringLiteral("a.csv"));
    // The warning comes back at every search, even when its offer was accepted before: one for the
    // declined search and one each for the two that followed.
    QCOMPARE(int(prompts.warnings.size()), 3);
}

void TestMainWidget::closingBoxNamesEveryFileNotLoaded_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("ignoreRestAt");
    // The closing box has a condition of its own, which the rows below spell out: it appears after
    // two or more failures, or when warnings were dismissed.
    QTest::addColumn<QString>("summary"); // empty: no closing box
    QTest::newRow("one failure, seen in its own box")
        << QStringList { "a.csv", "bad.csv", "b.csv" } << -1 << QString();
    // Two failures bring the box even though each had its own warning. The total counts all files
    // given, not only those that loaded.
    QTest::newRow("two failures") << QStringList { "a.csv", "bad.csv", "b.csv", "missing.csv" }
                                  << -1 << QStringLiteral("2 of 4 files were not loaded");
    // A single failure is enough here, because after dismissing the user can no longer know
    // whether others followed.
    QTest::newRow("rest ignored after one failure")
        << QStringList { "bad.csv", "a.csv" } << 0
        << QStringLiteral("1 of 2 files were not loaded");
    // Only bad.csv was seen. The missing file and three.csv, whose 3 concepts do not match the 2
    // of a.csv, failed without a box and are counted all the same.
    QTest::newRow("rest ignored, later failures unseen")
        << QStringList { "bad.csv", "a.csv", "missing.csv", "three.csv" } << 0
        << QStringLiteral("3 of 4 files were not loaded");
    QTest::newRow("all loaded") << QStringList { "a.csv", "b.csv" } << -1 << QString();
}

void TestMainWidget::closingBoxNamesEveryFileNotLoaded()
{
    QFETCH(QStringList, files);
    QFETCH(int, ignoreRestAt);
    QFETCH(QString, summary);
    prompts.ignoreRestAt = ignoreRestAt;
    QStringList paths;
    for (const QString &file : files)
        paths << fixture(file);
    load(paths);
    // Nothing more to compare in these rows: with no box there is no text to search.
    if (summary.isEmpty()) {
        QVERIFY(prompts.summaries.empty());
        return;
    }
    QCOMPARE(int(prompts.summaries.size()), 1);
    QCOMPARE(prompts.summaries[0].text, summary);
    // Every file not loaded, with its reason, and no file that loaded.
    const SeriesLoad expected = loadSeries(paths);
    const QString details = prompts.summaries[0].detailedText;
    for (const SeriesFailure &failure : expected.failures)
        QVERIFY2(details.contains(failure.path + QStringLiteral(": ") + failure.explanation),
                 qPrintable(details));
    // The name is searched between a slash and a colon, the form in which an entry begins. A
    // loaded frame merely mentioned inside another file's reason is thus not taken for an entry.
    for (const std::unique_ptr<Frame> &frame : expected.frames)
        QVERIFY2(!details.contains(QLatin1Char('/') + frame->name() + QLatin1Char(':')),
                 qPrintable(details));
}

void TestMainWidget::sameNamedFilesKeepTheirFolders()
{
    // Three folders that each hold a corr.csv, so the file name alone could not tell the frames
    // apart.
    const QString series = QStringLiteral(CORVANE_SOURCE_DIR "/tests/data/files/series/");
    load({ series + QStringLiteral("2019/corr.csv"), series + QStringLiteral("2020/corr.csv"),
           series + QStringLiteral("2021/corr.csv") });
    // One row per frame, each reachable by its own name.
    QCOMPARE(listTexts(framesList),
             QStringList({ "2019/corr.csv", "2020/corr.csv", "2021/corr.csv" }));
    QCOMPARE(frameNames(view->shownFrames()),
             QStringList({ "2019/corr.csv", "2020/corr.csv", "2021/corr.csv" }));
    // The chart's tooltip and a comparison window's frame choice name them
    // the same way.
    QVERIFY(view->frameToolTip(1).startsWith(QStringLiteral("2020/corr.csv\n")));
    // All three are marked, so that the comparison window offers each of them as a choice.
    for (Frame *frame : view->shownFrames())
        view->setFrameSelected(frame, true);
    clickCompare();
    QCOMPARE(compareWindows().size(), size_t(1));
    auto *choice = compareWindows().front()->findChild<QComboBox *>(QStringLiteral("firstFrame"));
    QVERIFY(choice);
    QStringList choices;
    for (int k = 0; k < choice->count(); ++k)
        choices << choice->itemText(k);
    // The comparison window has to carry over the names with their folders; with the plain file
    // name the box would list corr.csv three times.
    QCOMPARE(choices, QStringList({ "2019/corr.csv", "2020/corr.csv", "2021/corr.csv" }));
}

void TestMainWidget::minAndMaxButtonsRecentre()
{
    // Cells (0, 1) are 1, 3 and 5, cells (1, 0) 2, 0 and 1, so the Simple
    // Distances are a-b 4, a-c 5, b-c 3 and the means a 9/3, b 7/3, c 8/3.
    load({ fixture("a.csv"), fixture("b.csv"), fixture("c.csv") });
    // For example a-b is |1 - 3| + |2 - 0| = 4. Each mean divides by 3, the frame's zero distance
    // to itself included. The smallest mean is 7/3, hence b.csv, and the largest 9/3, hence a.csv.
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("loadMinButton")),
                      Qt::LeftButton);
    QCOMPARE(view->currentCenterFrame()->name(), QStringLiteral("b.csv"));
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("loadMaxButton")),
                      Qt::LeftButton);
    QCOMPARE(view->currentCenterFrame()->name(), QStringLiteral("a.csv"));
}

void TestMainWidget::loadReportsProgress()
{
    load({ fixture("a.csv"), fixture("bad.csv"), fixture("c.csv") });
    // The total counts the files chosen, including the one that fails.
    QCOMPARE(prompts.progressTotal, 3);
    QCOMPARE(prompts.progressSteps, (std::vector<int> { 0, 1, 2, 3 }));
    QCOMPARE(prompts.warnings.size(), size_t(1));
}

void TestMainWidget::cancelledLoadKeepsFilesReadSoFar()
{
    // Cancels when step 2 is reported, that is, with two files read and the third not yet begun.
    prompts.cancelAt = 2;
    load({ fixture("c.csv"), fixture("a.csv"), fixture("b.csv") });
    // The steps end at 2: after the cancel no further progress is reported.
    QCOMPARE(prompts.progressSteps, (std::vector<int> { 0, 1, 2 }));
    // As if only the first two files had been chosen.
    QCOMPARE(frameNames(view->shownFrames()), QStringList({ "c.csv", "a.csv" }));
    QCOMPARE(listTexts(framesList), QStringList({ "a.csv", "c.csv" }));
    QCOMPARE(view->currentCenterFrame()->name(), QStringLiteral("c.csv"));
    // A cancel is the user's own choice, so the unread file is not reported as a failure.
    QVERIFY(prompts.warnings.empty());

    // Cancelled before the first file: nothing is loaded.
    prompts.cancelAt = 0;
    load({ fixture("a.csv"), fixture("b.csv") });
    // The two frames kept by the load before are gone as well: even a load cancelled at once
    // replaces the series.
    QVERIFY(view->shownFrames().empty());
    QCOMPARE(rowCount(framesList), 0);
}

void TestMainWidget::cursorIsRestoredAfterWork()
{
    load({ fixture("a.csv"), fixture("bad.csv"), fixture("c.csv") });
    // The warning box is not shown under the busy cursor, and none remains.
    QVERIFY(!prompts.cursorBusyAtWarning);
    // Override cursors form a stack, so a null result means that each one set during the load was
    // also taken back, including around the warning.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("loadMaxButton")),
                      Qt::LeftButton);
    // The same holds for the search for the largest mean, which runs without any load.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestMainWidget::compareOpensWindowOfMarkedFrames()
{
    load({ fixture("a.csv"), fixture("b.csv"), fixture("c.csv") });
    // The picking image used for the clicks below is only useful once the chart has been drawn.
    QTRY_VERIFY(!view->needsRedraw());
    // Mark c, then b, with the left button, as a user does.
    for (const int index : { 2, 1 }) {
        const QPoint point = pointOfFrame(view, index);
        // Guards against clicking a point that was not found, in which case the click would mark
        // nothing.
        QVERIFY(point.x() >= 0);
        QTest::mouseClick(view, Qt::LeftButton, {}, point);
    }
    // The flags do not tell in which order the nodes were marked, c first or b first.
    QCOMPARE(view->selectedFlags(), (std::vector<int> { 0, 1, 1 }));

    // Two clicks must give two separate windows with the same content; opening one does not use up
    // the marks.
    clickCompare();
    clickCompare();
    const std::vector<CompareWidget *> windows = compareWindows();
    QCOMPARE(windows.size(), size_t(2));
    for (CompareWidget *compare : windows) {
        QVERIFY(compare->isVisible());
        QVERIFY(compare->isWindow());
        QCOMPARE(compare->windowTitle(), QStringLiteral("Frame Compare"));
        QCOMPARE(compare->geometry(), QRect(100, 100, 700, 700));
        QCOMPARE(tabTexts(compare), QStringList({ "Bar", "Lightness" }));
    }
    // The frames go in list order: the lightness tab compares b with c, as
    // a lightness view made straight from those two files draws it.
    auto *tabs = windows.front()->findChild<QTabWidget *>();
    // The tab is made current before the picture is taken, so that its page is shown and has its
    // final size.
    tabs->setCurrentIndex(1);
    QWidget *shown = tabs->widget(1);
    // Both frames are declared ahead of the reference view built from them, so they outlive it:
    // locals are destroyed in reverse order.
    Frame b;
    b.load(fixture("b.csv"));
    Frame c;
    c.load(fixture("c.csv"));
    std::map<QString, DiffWidget *> views;
    createDiffWidgets({ &b, &c }, views);
    std::unique_ptr<DiffWidget> reference(views.at(QStringLiteral("Lightness")));
    // The call creates one view per tab and leaves them to the caller. The lightness view is held
    // by the unique_ptr; this unused one has to be deleted by hand.
    delete views.at(QStringLiteral("Bar"));
    // Pictures can match pixel by pixel only when both views have the same size.
    reference->resize(shown->size());
    // Both pictures are brought to one format without alpha, so the comparison concerns colours
    // and not how each image stores them.
    QCOMPARE(shown->grab().toImage().convertToFormat(QImage::Format_RGB32),
             reference->grab().toImage().convertToFormat(QImage::Format_RGB32));
    QCOMPARE(view->selectedFlags(), (std::vector<int> { 0, 1, 1 }));

    // Closing a comparison window deletes it.
    QPointer<CompareWidget> first = windows.front();
    first->close();
    QTRY_VERIFY(first.isNull());
    // The second window must outlive the first, as it shares nothing with it that closing could
    // take away.
    QCOMPARE(compareWindows().size(), size_t(1));
}

void TestMainWidget::compareWithNothingMarkedOpensEmptyWindow()
{
    load({ fixture("a.csv"), fixture("b.csv") });
    clickCompare();
    const std::vector<CompareWidget *> windows = compareWindows();
    QCOMPARE(windows.size(), size_t(1));
    QVERIFY(windows.front()->isVisible());
    // An empty choice still opens a window, but one without tabs, so code that reads the current
    // tab must expect none.
    QVERIFY(tabTexts(windows.front()).isEmpty());
}

void TestMainWidget::compareWindowKeepsItsOwnCopies()
{
    load({ fixture("a.csv") });
    QTRY_VERIFY(!view->needsRedraw());
    QTest::mouseClick(view, Qt::LeftButton, {}, pointOfFrame(view, 0));
    clickCompare();
    QCOMPARE(compareWindows().size(), size_t(1));
    CompareWidget *compare = compareWindows().front();
    // One frame is not enough for the lightness tab, which compares two, so only the bar view is
    // there.
    QCOMPARE(tabTexts(compare), QStringList({ "Bar" }));
    // Taken while the original frames still exist, as the state to compare with after they have
    // been replaced.
    const QImage before = compare->grab().toImage();

    // Reloading deletes the main window's frames; the comparison is unchanged.
    load({ fixture("b.csv"), fixture("c.csv") });
    // Grabbing paints the window again. Had it kept pointers to the main window's frames, that
    // painting would now read deleted objects.
    QCOMPARE(compare->grab().toImage(), before);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestMainWidget)
#include "tst_main_widget.moc"
