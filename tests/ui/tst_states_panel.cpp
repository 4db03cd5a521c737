/*
 * Drives the main window with simulated clicks, keys and drops, and checks that the states found
 * for a series of frames agree in the model, the panel's tables, the chart, the timeline, the
 * matrix and the frames list. A typical test hands values to showSeries, which fills the model and
 * waits for the chart, then lets findThroughControls type k and click the button, and finally
 * reads item data or grabbed pixels. Dialog answers go into the shared prompts before a click, and
 * warnings are read from it afterwards. Expected results come from pairedStates or from calling
 * findStates directly on the model's distances.
 */
#include "distance/distance_functions.h"
#include "distance/distance_matrix.h"
#include "frame/float_text.h"
#include "frame/frame.h"
#include "series/series_model.h"
#include "states/series_states.h"
#include "states/state_files.h"
#include "ui/distance_widget.h"
#include "ui/frames_list_model.h"
#include "ui/item_delegates.h"
#include "ui/main_widget.h"
#include "ui/matrix_widget.h"
#include "ui/states_panel.h"
#include "ui/timeline_widget.h"
#include "ui_test_support.h"
#include "view/chart_painter.h"
#include "view/state_colours.h"

#include <QtTest>
#include <QtWidgets>

namespace {

// Three pairs of frames far apart from each other, the pairs interleaved in
// load order: {f1, f3} near 0, {f2, f4} near 5, {f5, f6} near 10. With k = 3
// each pair is a state, numbered in the load order of the medoids: 1, 2, 1,
// 2, 3, 3.
const std::vector<float> pairedValues = { 0.0f, 5.0f, 0.1f, 5.1f, 10.0f, 10.2f };
// Entry i is the one-based state of frame i, so it has to change together with pairedValues. Frame
// 4 (10.0), for example, is in state 3.
const std::vector<int> pairedStates = { 1, 2, 1, 2, 3, 3 };

// Sets the spin box to `k` the way a user does: select its text and type.
void typeStateCount(QSpinBox *spin, int k)
{
    spin->setFocus();
    // Selecting the old text makes the typed digits replace it; otherwise they would be added
    // beside the old number.
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, QString::number(k));
    // Enter commits the text, so value() holds k whether or not the box tracks the keyboard while
    // typing.
    QTest::keyClick(spin, Qt::Key_Enter);
}

QRgb pixelAt(QWidget *widget, QPoint point)
{
    // The mask drops the alpha byte, so that a pixel compares equal to colourOf whatever alpha the
    // grabbed image carries. The point indexes image pixels, which match widget coordinates at a
    // device pixel ratio of 1.
    return widget->grab().toImage().pixel(point) & 0xFFFFFFu;
}

QRgb colourOf(int state)
{
    return stateColour(state).rgb() & 0xFFFFFFu;
}

// One two-concept frame file per value (the only value off the diagonal),
// named `stem`1.csv, `stem`2.csv, … in `dir`.
QStringList writeFrameFiles(const QTemporaryDir &dir, const QString &stem,
                            const std::vector<float> &values)
{
    QStringList paths;
    // File numbers start at 1 while the index starts at 0, so values[0] goes to `stem`1.csv. The
    // returned paths keep the order of the values, which makes it the load order as well.
    for (size_t i = 0; i < values.size(); ++i) {
        const QString path = dir.filePath(QStringLiteral("%1%2.csv").arg(stem).arg(i + 1));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        // The text is a 2 x 2 matrix with the value in row 0, column 1: 5.1 gives "0,5.1" and then
        // "0,0". QByteArray::number writes six significant digits, so the float 5.1f comes out as
        // 5.1 and not with its rounding error. The file is closed when it goes out of scope at the
        // end of the pass.
        file.write("0," + QByteArray::number(values[i]) + "\n0,0\n");
        paths << path;
    }
    return paths;
}

} // namespace

// Qt Test calls the private slots by itself: initTestCase once, then init and cleanup around each
// test, and around each row of a test that has a _data slot. No window, prompt or series is
// therefore carried from one row to the next.
class TestStatesPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stateCountFollowsTheFrames_data();
    void stateCountFollowsTheFrames();
    void findStatesThroughTheControls();
    void tablesMatchTheStatesLibrary();
    void chartRingsTakeTheStateColours();
    void clearStatesRestoresTheChart();
    void timelineBandAndMatrixAxesTakeTheStateColours();
    void framesListShowsAStateSwatch();
    void matrixGroupsByState();
    void changingTheMeasureClearsTheStates();
    void statesGoWithTheFrames_data();
    void statesGoWithTheFrames();
    void exportsWriteTheLibrarysFiles();
    void tooManyStatesForTheFramesIsAWarning();
    void tablesShowShortestNumbersAndEachStatesColour();
    void medoidNamesLoseWhatTheSeriesShares();
    void framesListShowsTheWholeNameOnHover();

private:
    void showSeries(const std::vector<float> &values);
    void findThroughControls(int k);

    // The window is built on this object, and tests change it while the window is open to set the
    // next answer. It is declared before the window so that it is destroyed after it.
    FakePrompts prompts;
    std::unique_ptr<Series> series;
    std::unique_ptr<MainWidget> window;
    // Borrowed from the window, as is the panel below. Both are valid from init until cleanup
    // resets the window, and init fetches them afresh.
    SeriesModel *model = nullptr;
    StatesPanel *panel = nullptr;
};

void TestStatesPanel::initTestCase()
{
    // The measures are registered once per run, before the first init builds a window.
    registerDistanceFunctions();
}

void TestStatesPanel::init()
{
    // A fresh value clears the answers and warnings of the previous test; tests that expect
    // exactly one warning count from zero.
    prompts = FakePrompts();
    window = showMainWindow(prompts);
    QVERIFY(window);
    // A fixed size gives the tests that read pixels the same room to work with each time.
    window->resize(1100, 700);
    model = window->seriesModel();
    panel = window->statesPanel();
    QVERIFY(panel);
}

void TestStatesPanel::cleanup()
{
    // The window goes first, while the series whose frames it shows still exists.
    window.reset();
    series.reset();
}

void TestStatesPanel::showSeries(const std::vector<float> &values)
{
    series = std::make_unique<Series>(values);
    model->setFrames(series->frames);
    // Painting happens in the event loop, so this waits until the chart has caught up with the new
    // frames. A grab or a picking lookup made earlier could see the previous picture.
    QTRY_VERIFY(!window->distanceView()->needsRedraw());
}

void TestStatesPanel::findThroughControls(int k)
{
    typeStateCount(window->stateCountBox(), k);
    // The box refuses numbers outside its range, so this catches a k the current frames do not
    // allow before the button is clicked with another value.
    QCOMPARE(window->stateCountBox()->value(), k);
    QTest::mouseClick(window->findStatesButtonWidget(), Qt::LeftButton);
}

void TestStatesPanel::stateCountFollowsTheFrames_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("largest");
    // The upper end is the number of frames held between 2 and 20: 1 frame gives 2, 7 give 7, 30
    // give 20. The controls are enabled from two frames on.
    QTest::newRow("one frame") << 1 << false << 2;
    QTest::newRow("two frames") << 2 << true << 2;
    QTest::newRow("seven frames") << 7 << true << 7;
    QTest::newRow("twenty frames") << 20 << true << 20;
    QTest::newRow("thirty frames") << 30 << true << 20;
}

void TestStatesPanel::stateCountFollowsTheFrames()
{
    QFETCH(int, frames);
    QFETCH(bool, enabled);
    QFETCH(int, largest);
    std::vector<float> values;
    for (int i = 0; i < frames; ++i)
        values.push_back(float(i));
    showSeries(values);
    QSpinBox *spin = window->stateCountBox();
    QCOMPARE(spin->isEnabled(), enabled);
    QCOMPARE(window->findStatesButtonWidget()->isEnabled(), enabled);
    // The lower end stays 2 even when a single frame leaves the box disabled.
    QCOMPARE(spin->minimum(), 2);
    QCOMPARE(spin->maximum(), largest);
    // Stepping up past the range stops at its end.
    if (enabled) {
        spin->setFocus();
        // From the minimum of 2, largest - 2 presses reach the end, so largest + 3 presses go five
        // too far. With two frames all five presses must leave the value at 2.
        for (int step = 0; step < largest + 3; ++step)
            QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->value(), largest);
    }
}

void TestStatesPanel::findStatesThroughTheControls()
{
    showSeries(pairedValues);
    QVERIFY(!window->clearStatesButtonWidget()->isEnabled());
    findThroughControls(3);
    QCOMPARE(model->stateCount(), 3);
    // Compares the state of each frame in load order, so the numbering of the states is checked
    // along with the grouping.
    QCOMPARE(model->frameStates(), pairedStates);
    QVERIFY(window->clearStatesButtonWidget()->isEnabled());

    QTest::mouseClick(window->clearStatesButtonWidget(), Qt::LeftButton);
    QCOMPARE(model->stateCount(), 0);
    // Clearing empties the vector; it does not leave one zero per frame.
    QVERIFY(model->frameStates().empty());
    QCOMPARE(panel->statesTable()->rowCount(), 0);
    QCOMPARE(panel->transitionsTable()->rowCount(), 0);
    QVERIFY(!window->clearStatesButtonWidget()->isEnabled());
}

void TestStatesPanel::tablesMatchTheStatesLibrary()
{
    // Uneven distances, so that silhouettes and dwells differ between states.
    const std::vector<float> values = { 0.0f, 0.3f, 4.0f, 4.5f, 0.2f, 9.0f, 8.1f, 4.2f, 0.9f };
    showSeries(values);
    findThroughControls(3);
    // The expected result is computed from the model's own distances with the same k. This test
    // therefore checks what the window passes in and shows, and takes the clustering itself as
    // given.
    const SeriesStates expected = findStates(model->pairDistances(), 3);
    QCOMPARE(model->frameStates(), expected.state);

    QTableWidget *table = panel->statesTable();
    QCOMPARE(table->rowCount(), 3);
    for (int s = 0; s < 3; ++s) {
        const size_t at = size_t(s);
        // States are numbered from 1 on screen and indexed from 0 in the result, so row 0 shows
        // state 1.
        QCOMPARE(table->item(s, 0)->data(Qt::DisplayRole).toInt(), s + 1);
        // A medoid is stored as a frame index and shown as that frame's name.
        QCOMPARE(table->item(s, 1)->text(), series->frames[size_t(expected.medoids[at])]->name());
        QCOMPARE(table->item(s, 2)->data(Qt::DisplayRole).toInt(), expected.sizes[at]);
        // The numbers are read from the item's data, not from the shown text, which the column's
        // delegate shortens.
        QCOMPARE(table->item(s, 3)->data(Qt::DisplayRole).toDouble(), expected.meanSilhouette[at]);
        QCOMPARE(table->item(s, 4)->data(Qt::DisplayRole).toDouble(), expected.meanDwell[at]);
    }
    QTableWidget *transitions = panel->transitionsTable();
    QCOMPARE(transitions->rowCount(), 3);
    QCOMPARE(transitions->columnCount(), 3);
    // The sum includes the diagonal, where a frame and the next one share a state. Nine frames
    // must give eight transitions in total.
    int total = 0;
    for (int from = 0; from < 3; ++from) {
        for (int to = 0; to < 3; ++to) {
            const int count = transitions->item(from, to)->data(Qt::DisplayRole).toInt();
            // Rows are the state left and columns the state entered; swapping them would go
            // unnoticed only if the counts were symmetric.
            QCOMPARE(count, expected.transitions[size_t(from)][size_t(to)]);
            total += count;
        }
    }
    // Every pair of consecutive frames is one transition.
    QCOMPARE(total, int(values.size()) - 1);
    QCOMPARE(transitions->horizontalHeaderItem(0)->text(), QStringLiteral("state 1"));
}

void TestStatesPanel::chartRingsTakeTheStateColours()
{
    showSeries(pairedValues);
    DistanceWidget *chart = window->distanceView();
    findThroughControls(3);
    QTRY_VERIFY(!chart->needsRedraw());
    // Frames away from the centre (f1), whose nodes stand alone; the ring
    // lies just inside the node's edge, the fill within it.
    for (int frame : { 1, 3, 4, 5 }) {
        // The picking image paints each node in a colour derived from its frame index, so the node
        // is found wherever the layout put it. Index 0 is the centre, and index 2 (f3, at 0.1)
        // lies close to it, which is why the loop leaves both out.
        const QPoint centre = pickCentre(chart->pickingImage(), pickColorForIndex(frame));
        // A null point means the node's colour was not found; the pixel checks below would then
        // read some unrelated spot.
        QVERIFY2(!centre.isNull(), qPrintable(QString::number(frame)));
        // Seventeen pixels to the right of the centre falls on the ring. Frame 4 must show the
        // colour of state 3 there.
        QCOMPARE(pixelAt(chart, centre + QPoint(17, 0)), colourOf(pairedStates[size_t(frame)]));
        // The fill keeps the plain node colour, so the state is carried by the ring alone.
        QCOMPARE(pixelAt(chart, centre), (chartNodeColor().rgb() & 0xFFFFFFu));
    }
}

void TestStatesPanel::clearStatesRestoresTheChart()
{
    showSeries(pairedValues);
    DistanceWidget *chart = window->distanceView();
    // Taken after showSeries has waited for the redraw, so it is the finished chart without
    // states.
    const QImage before = chart->grab().toImage();
    findThroughControls(3);
    QTRY_VERIFY(!chart->needsRedraw());
    // Proves that the states changed the picture at all; without this the final comparison would
    // also pass if no ring were ever drawn.
    QVERIFY(chart->grab().toImage() != before);
    QTest::mouseClick(window->clearStatesButtonWidget(), Qt::LeftButton);
    QTRY_VERIFY(!chart->needsRedraw());
    QCOMPARE(chart->grab().toImage(), before);
}

void TestStatesPanel::timelineBandAndMatrixAxesTakeTheStateColours()
{
    showSeries(pairedValues);
    findThroughControls(3);
    QTabWidget *tabs = window->viewTabsWidget();

    // Tab 2 holds the timeline and tab 1 the matrix, so reordering the tabs breaks this test.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(2).center());
    TimelineWidget *timeline = window->timelineView();
    // The geometry is read once the view is visible, because a page that has not been shown may
    // not have its final size.
    QTRY_VERIFY(timeline->isVisible());
    const QRect plot = timeline->geometry().plotRect();
    for (int frame = 0; frame < int(pairedStates.size()); ++frame) {
        // The band's last row, below the centre's dot on the axis.
        const QPoint band(qRound(timeline->geometry().x(frame)), plot.top() + plot.height() + 6);
        QCOMPARE(pixelAt(timeline, band), colourOf(pairedStates[size_t(frame)]));
    }

    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    MatrixWidget *matrix = window->matrixView();
    QTRY_VERIFY(matrix->isVisible());
    const MatrixGeometry geometry = matrix->geometry();
    for (int frame = 0; frame < int(pairedStates.size()); ++frame) {
        // The diagonal cell of a frame gives the x of its column and the y of its row, so one
        // lookup serves both axes.
        const QPointF cell = geometry.cellRect(frame, frame).center();
        // Two pixels in from the edge of each strip is where the state's colour is expected.
        const QPoint top(int(cell.x()), geometry.columnStrip().bottom() - 2);
        const QPoint left(geometry.rowStrip().right() - 2, int(cell.y()));
        QCOMPARE(pixelAt(matrix, top), colourOf(pairedStates[size_t(frame)]));
        QCOMPARE(pixelAt(matrix, left), colourOf(pairedStates[size_t(frame)]));
    }
}

void TestStatesPanel::framesListShowsAStateSwatch()
{
    showSeries(pairedValues);
    auto *list = window->findChild<QListView *>(QStringLiteral("framesList"));
    QVERIFY(list);
    findThroughControls(3);
    for (int row = 0; row < rowCount(list); ++row) {
        // Rows need not be in load order, so the frame index comes from the row itself and not
        // from its position.
        const int frame = rowData(list, row, FramesListModel::FrameIndexRole).toInt();
        const QIcon icon = rowData(list, row, Qt::DecorationRole).value<QIcon>();
        QVERIFY(!icon.isNull());
        // A corner of the swatch, clear of the centre's dot.
        const QImage swatch = icon.pixmap(12, 12).toImage();
        QCOMPARE(swatch.pixel(1, 1) & 0xFFFFFFu, colourOf(pairedStates[size_t(frame)]));
        // The tooltip names the state in words too, for example "State 2" for frame 1.
        QVERIFY(rowData(list, row, Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("State %1").arg(pairedStates[size_t(frame)])));
    }
    QTest::mouseClick(window->clearStatesButtonWidget(), Qt::LeftButton);
    // Without states only the centre keeps an icon.
    for (int row = 0; row < rowCount(list); ++row) {
        const int frame = rowData(list, row, FramesListModel::FrameIndexRole).toInt();
        // The comparison works both ways: the centre's row must have an icon and the other rows
        // must not.
        QCOMPARE(rowData(list, row, Qt::DecorationRole).isValid(), frame == model->centerIndex());
    }
}

void TestStatesPanel::matrixGroupsByState()
{
    showSeries(pairedValues);
    QCheckBox *group = panel->groupByStateBox();
    MatrixWidget *matrix = window->matrixView();
    findThroughControls(3);
    // Finding states does not regroup the matrix by itself. An empty display order stands for load
    // order.
    QVERIFY(matrix->displayOrder().empty());
    // A check box reacts to clicks on its indicator and label only, so the click goes near the
    // left edge; the middle of a wide box could miss both.
    QTest::mouseClick(group, Qt::LeftButton, {}, QPoint(5, group->height() / 2));
    QVERIFY(group->isChecked());
    // Frames are sorted by state and keep load order within one. States 1, 2, 1, 2, 3, 3 put
    // frames 0 and 2 first, then 1 and 3, then 4 and 5.
    QCOMPARE(matrix->displayOrder(), std::vector<int>({ 0, 2, 1, 3, 4, 5 }));

    // The axes follow the grouped order: position 1 is f3, of state 1.
    window->viewTabsWidget()->setCurrentIndex(1);
    QTRY_VERIFY(matrix->isVisible());
    const MatrixGeometry geometry = matrix->geometry();
    const QPoint top(int(geometry.cellRect(0, 1).center().x()),
                     geometry.columnStrip().bottom() - 2);
    // In load order this column would be f2, of state 2, so the colour tells the two orders apart.
    QCOMPARE(pixelAt(matrix, top), colourOf(1));

    // Without states the matrix is in load order again.
    QTest::mouseClick(window->clearStatesButtonWidget(), Qt::LeftButton);
    QVERIFY(matrix->displayOrder().empty());
    findThroughControls(3);
    // The box stayed checked while there were no states, so the new ones are grouped without
    // another click.
    QCOMPARE(matrix->displayOrder(), std::vector<int>({ 0, 2, 1, 3, 4, 5 }));
    QTest::mouseClick(group, Qt::LeftButton, {}, QPoint(5, group->height() / 2));
    QVERIFY(matrix->displayOrder().empty());
}

void TestStatesPanel::changingTheMeasureClearsTheStates()
{
    showSeries(pairedValues);
    findThroughControls(3);
    QCOMPARE(model->stateCount(), 3);
    auto *measures = window->findChild<QListWidget *>(QStringLiteral("distanceList"));
    QVERIFY(measures && measures->count() > 1);
    int other = 0;
    // Looks for the first measure that is not the current one. The check above for more than one
    // entry is what lets the search end inside the list.
    while (measures->item(other)->text() == model->measure())
        ++other;
    // visualItemRect answers in viewport coordinates, so the clicks are sent to the viewport and
    // not to the list widget.
    const QPoint point = measures->visualItemRect(measures->item(other)).center();
    QTest::mouseClick(measures->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(measures->viewport(), Qt::LeftButton, {}, point);
    QCOMPARE(model->measure(), measures->item(other)->text());
    QCOMPARE(model->stateCount(), 0);
    QCOMPARE(panel->statesTable()->rowCount(), 0);
    // A k of 0 is how the panel's result says that there are no states.
    QCOMPARE(panel->states().k, 0);
    QVERIFY(!window->clearStatesButtonWidget()->isEnabled());
    auto *exportButton = panel->findChild<QPushButton *>(QStringLiteral("exportStatesButton"));
    QVERIFY(exportButton && !exportButton->isEnabled());
}

void TestStatesPanel::statesGoWithTheFrames_data()
{
    // Every way the window replaces its frames, and the frames it shows after.
    QTest::addColumn<QString>("road");
    QTest::addColumn<int>("frames");
    QTest::newRow("Load Frames, another series") << "load" << 4;
    QTest::newRow("Load Frames, the same files again") << "reload" << 6;
    // Cancelling the file dialog still leaves the window without frames: 0 are expected, not the 6
    // shown before.
    QTest::newRow("Load Frames, dialog cancelled") << "dialog cancelled" << 0;
    // Files read before the cancel are kept, so two of the four new frames remain.
    QTest::newRow("Load Frames, cancelled after two files") << "load cancelled" << 2;
    QTest::newRow("Load Frames, cancelled before any file") << "load cancelled at once" << 0;
    QTest::newRow("Load Frames, no file loads") << "all fail" << 0;
    QTest::newRow("Open Session") << "session" << 6;
    QTest::newRow("drop of files") << "drop" << 4;
}

void TestStatesPanel::statesGoWithTheFrames()
{
    QFETCH(QString, road);
    QFETCH(int, frames);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList paired = writeFrameFiles(dir, QStringLiteral("p"), pairedValues);
    const QStringList other = writeFrameFiles(dir, QStringLiteral("q"), { 0.0f, 1.0f, 2.0f, 3.0f });
    auto *load = window->findChild<QPushButton *>(QStringLiteral("loadFramesButton"));
    auto *exportStates = panel->findChild<QPushButton *>(QStringLiteral("exportStatesButton"));
    auto *exportTransitions =
        panel->findChild<QPushButton *>(QStringLiteral("exportTransitionsButton"));
    QVERIFY(load && exportStates && exportTransitions);

    // Each row starts from the same point: six frames loaded, three states found and the matrix
    // grouped. The checks after the replacement thus have something to lose.
    prompts.answer = paired;
    QTest::mouseClick(load, Qt::LeftButton);
    QCOMPARE(model->frameCount(), 6);
    const QString session = dir.filePath(QStringLiteral("paired.corvane"));
    // Saved before any states are found, so reopening it must bring back six frames and no states.
    window->saveSession(session);
    findThroughControls(3);
    QCOMPARE(panel->statesTable()->rowCount(), 3);
    QTest::mouseClick(panel->groupByStateBox(), Qt::LeftButton, {},
                      QPoint(5, panel->groupByStateBox()->height() / 2));
    QVERIFY(!window->matrixView()->displayOrder().empty());
    QVERIFY(exportStates->isEnabled() && window->clearStatesButtonWidget()->isEnabled());

    if (road == QLatin1String("load") || road == QLatin1String("reload")
        || road == QLatin1String("dialog cancelled")) {
        // An empty list of paths plays the part of a cancelled file dialog.
        prompts.answer = road == QLatin1String("load")     ? other
                         : road == QLatin1String("reload") ? paired
                                                           : QStringList();
        QTest::mouseClick(load, Qt::LeftButton);
    } else if (road.startsWith(QLatin1String("load cancelled"))) {
        // The number of files let through before the load is cancelled: 0 for "at once", otherwise
        // 2.
        prompts.cancelAt = road.endsWith(QLatin1String("at once")) ? 0 : 2;
        prompts.answer = other;
        QTest::mouseClick(load, Qt::LeftButton);
    } else if (road == QLatin1String("all fail")) {
        prompts.answer = { dir.filePath(QStringLiteral("missing.csv")) };
        QTest::mouseClick(load, Qt::LeftButton);
        QCOMPARE(prompts.warnings.size(), size_t(1));
    } else if (road == QLatin1String("session")) {
        prompts.answer = { session };
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("openSessionButton")),
                          Qt::LeftButton);
    } else if (road == QLatin1String("drop")) {
        // The events below keep a pointer to this object and do not copy it, so it has to outlive
        // both of them.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &path : other)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        const QPoint point = window->rect().center();
        // A drop is preceded by a drag entering the window, so the enter event is sent first, with
        // the same data and point.
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
        QVERIFY(drop.isAccepted());
    }
    // Loading again and opening the session give six frames both before and after, so on those
    // rows the count proves little and the cleared states below carry the test.
    QTRY_COMPARE(model->frameCount(), frames);

    // Nothing of the old states is left: not in the model, the pane, the
    // matrix or the controls.
    QCOMPARE(model->stateCount(), 0);
    QCOMPARE(panel->states().k, 0);
    QCOMPARE(panel->statesTable()->rowCount(), 0);
    QCOMPARE(panel->transitionsTable()->rowCount(), 0);
    QCOMPARE(panel->transitionsTable()->columnCount(), 0);
    QStringList labels;
    for (const QLabel *label : panel->findChildren<QLabel *>())
        labels << label->text();
    // The label is found by its text among all the panel's labels; on failure the message lists
    // the texts that were there.
    QVERIFY2(labels.contains(QStringLiteral("No states")), qPrintable(labels.join(", ")));
    QVERIFY(!exportStates->isEnabled());
    QVERIFY(!exportTransitions->isEnabled());
    QVERIFY(!panel->groupByStateBox()->isEnabled());
    QVERIFY(window->matrixView()->displayOrder().empty());
    QVERIFY(!window->clearStatesButtonWidget()->isEnabled());
    // Finding needs at least two frames. With 4 new frames the box goes up to 4, with none it
    // rests at 2. The rows stay below the cap of 20, so it plays no part here.
    const bool possible = frames >= 2;
    QCOMPARE(window->findStatesButtonWidget()->isEnabled(), possible);
    QCOMPARE(window->stateCountBox()->isEnabled(), possible);
    QCOMPARE(window->stateCountBox()->maximum(), possible ? frames : 2);
    if (!possible)
        return;

    // States of the new frames are found, grouped and exported for them.
    findThroughControls(2);
    QCOMPARE(model->stateCount(), 2);
    QCOMPARE(panel->states().state.size(), size_t(frames));
    // The box was disabled while there were no states but kept its tick, so grouping comes back
    // with the new states.
    QVERIFY(panel->groupByStateBox()->isEnabled() && panel->groupByStateBox()->isChecked());
    QCOMPARE(window->matrixView()->displayOrder().size(), size_t(frames));
    QVERIFY(exportStates->isEnabled() && window->clearStatesButtonWidget()->isEnabled());
    // The load may already have given warnings, so the export is measured against the count so far
    // and not against zero.
    const size_t warnings = prompts.warnings.size();
    prompts.saveAnswer = dir.filePath(QStringLiteral("states.csv"));
    QTest::mouseClick(exportStates, Qt::LeftButton);
    QCOMPARE(prompts.warnings.size(), warnings);
    QFile written(prompts.saveAnswer);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The file is compared byte for byte with the library's text for the frames now in the model;
    // leftovers of the earlier series would show up as extra or different rows.
    QCOMPARE(written.readAll(), statesCsvText(model->frames(), panel->states()));
}

void TestStatesPanel::exportsWriteTheLibrarysFiles()
{
    showSeries(pairedValues);
    findThroughControls(3);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const SeriesStates expected = findStates(model->pairDistances(), 3);

    prompts.saveAnswer = dir.filePath(QStringLiteral("states.csv"));
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("exportStatesButton")),
                      Qt::LeftButton);
    QCOMPARE(prompts.saveCaption, QStringLiteral("Export States"));
    QFile states(prompts.saveAnswer);
    QVERIFY(states.open(QIODevice::ReadOnly));
    const QByteArray statesText = states.readAll();
    QCOMPARE(statesText, statesCsvText(series->frames, expected));
    // Pins the header and the first row independently of statesCsvText, which produced the
    // expected text above.
    QVERIFY(statesText.startsWith("frame,state,silhouette\nf1,1,"));

    prompts.saveAnswer = dir.filePath(QStringLiteral("transitions.csv"));
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("exportTransitionsButton")),
                      Qt::LeftButton);
    QCOMPARE(prompts.saveCaption, QStringLiteral("Export Transitions"));
    QFile transitions(prompts.saveAnswer);
    QVERIFY(transitions.open(QIODevice::ReadOnly));
    QCOMPARE(transitions.readAll(), transitionsCsvText(expected));

    // A file that cannot be written is a warning, and nothing is left behind.
    prompts.saveAnswer = dir.filePath(QStringLiteral("missing/states.csv"));
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("exportStatesButton")),
                      Qt::LeftButton);
    QCOMPARE(prompts.warnings.size(), size_t(1));
    QVERIFY(prompts.warnings[0].text.startsWith(QStringLiteral("Could not export the states")));
    QVERIFY(!QFileInfo::exists(prompts.saveAnswer));
}

void TestStatesPanel::tooManyStatesForTheFramesIsAWarning()
{
    // Two of the three frames hold a NaN and take no part: one frame cannot
    // make two states.
    series = std::make_unique<Series>(std::vector<float> { 0.0f, 1.0f, 2.0f });
    series->frames[1]->cell(0, 0) = std::numeric_limits<float>::quiet_NaN();
    series->frames[2]->cell(0, 0) = std::numeric_limits<float>::quiet_NaN();
    // The model is filled directly because showSeries would build its own series; the NaN cells
    // must be in place before the model receives the frames.
    model->setFrames(series->frames);
    // The box's range goes by the number of frames, and three frames allow 2. The request
    // therefore gets past the controls and fails only in the search for states.
    findThroughControls(2);
    QCOMPARE(prompts.warnings.size(), size_t(1));
    QCOMPARE(prompts.warnings[0].text, QStringLiteral("Could not find 2 states."));
    QCOMPARE(model->stateCount(), 0);
    QCOMPARE(panel->statesTable()->rowCount(), 0);
}

void TestStatesPanel::tablesShowShortestNumbersAndEachStatesColour()
{
    const std::vector<float> values = { 0.0f, 0.3f, 4.0f, 4.5f, 0.2f, 9.0f, 8.1f, 4.2f, 0.9f };
    showSeries(values);
    findThroughControls(3);
    const SeriesStates &found = panel->states();
    QCOMPARE(found.k, 3);
    QTableWidget *table = panel->statesTable();
    for (int s = 0; s < 3; ++s) {
        for (int column : { 3, 4 }) {
            // Column 3 holds the mean silhouette and column 4 the mean dwell. The delegate is
            // asked for its text directly, because the item's own data keeps the full number.
            const QModelIndex index = table->model()->index(s, column);
            auto *numbers = qobject_cast<QStyledItemDelegate *>(table->itemDelegateForIndex(index));
            QVERIFY(numbers);
            const QString shown = numbers->displayText(index.data(), QLocale());
            const double value =
                column == 3 ? found.meanSilhouette[size_t(s)] : found.meanDwell[size_t(s)];
            // As short as reads back to the same float, and not the double's digits.
            QCOMPARE(shown, shortestNumberText(value));
            QCOMPARE(shown.toFloat(), float(value));
            // Nine significant digits are enough for a float to read back exactly, so a value like
            // -0.123456789 just fits in twelve characters, while the seventeen digits a double can
            // need do not.
            QVERIFY2(shown.size() <= 12, qPrintable(shown));
        }
    }
    // The transitions' headers carry each state's number beside its colour.
    QTableWidget *transitions = panel->transitionsTable();
    const QImage header = transitions->horizontalHeader()->grab().toImage();
    for (int s = 0; s < 3; ++s) {
        QCOMPARE(transitions->horizontalHeaderItem(s)->text(),
                 QStringLiteral("state %1").arg(s + 1));
        const int left = transitions->horizontalHeader()->sectionViewportPosition(s);
        const int width = transitions->horizontalHeader()->sectionSize(s);
        // One matching pixel anywhere in the section is enough, so the test does not depend on
        // where the swatch sits. The bounds keep the scan inside the grabbed image when a section
        // runs past its edge.
        bool swatch = false;
        for (int y = 0; y < header.height() && !swatch; ++y)
            for (int x = std::max(0, left); x < std::min(header.width(), left + width); ++x)
                swatch = swatch || (header.pixel(x, y) & 0xFFFFFFu) == colourOf(s + 1);
        QVERIFY2(swatch, qPrintable(QString::number(s + 1)));
    }
}

void TestStatesPanel::medoidNamesLoseWhatTheSeriesShares()
{
    showSeries(pairedValues);
    // The frames are renamed before states are found, so the table is filled with the new names.
    for (size_t i = 0; i < series->frames.size(); ++i)
        series->frames[i]->setName(
            QStringLiteral("rolling window 19%1Q2-19%2Q1.csv").arg(70 + i).arg(75 + i));
    findThroughControls(3);
    QTableWidget *table = panel->statesTable();
    QCOMPARE(table->rowCount(), 3);
    const QModelIndex index = table->model()->index(0, 1);
    auto *names = qobject_cast<ShortNameDelegate *>(table->itemDelegateForIndex(index));
    QVERIFY(names);
    QStyleOptionViewItem option;
    // Takes the font from the real viewport, so the widths measured below are those the table
    // would use.
    option.initFrom(table->viewport());
    option.widget = table;
    const QString whole = index.data().toString();
    QVERIFY(whole.startsWith(QStringLiteral("rolling window ")));
    // Narrower than the whole name: the shared beginning and end go first.
    option.rect = QRect(0, 0, option.fontMetrics.horizontalAdvance(whole) - 10, 20);
    const QString shown = names->shownText(option, index);
    // "rolling window " is 15 characters and ".csv" is 4, hence size - 19. "rolling window
    // 1970Q2-1975Q1.csv" has 32, leaving 13: "1970Q2-1975Q1" after the ellipsis. The names also
    // share "197" and "Q1", but the cut must not split the dates.
    QCOMPARE(shown, QStringLiteral("\u2026") + whole.mid(15, whole.size() - 19));
    // Wide enough, the whole name; the tooltip always has it.
    option.rect = QRect(0, 0, option.fontMetrics.horizontalAdvance(whole) + 40, 20);
    QCOMPARE(names->shownText(option, index), whole);
    QCOMPARE(index.data(Qt::ToolTipRole).toString(), whole);
}

void TestStatesPanel::framesListShowsTheWholeNameOnHover()
{
    showSeries(pairedValues);
    QStringList names;
    for (size_t i = 0; i < series->frames.size(); ++i) {
        names << QStringLiteral("a long rolling window of the quarterly series of the national "
                                "accounts 19%1Q2-19%2Q1.csv")
                     .arg(70 + i)
                     .arg(75 + i);
        series->frames[i]->setName(names.back());
    }
    // The frames are set again after the renaming, so that the list starts from the long names.
    model->setFrames(series->frames);
    auto *list = window->findChild<QListView *>(QStringLiteral("framesList"));
    QVERIFY(list);
    auto *delegate = qobject_cast<ShortNameDelegate *>(list->itemDelegate());
    QVERIFY(delegate);
    const QModelIndex index = list->model()->index(0, 0);
    const QString whole = index.data().toString();
    // Row 0 need not be the first frame loaded, so its name is looked up among all the names.
    QVERIFY(names.contains(whole));
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.widget = list;
    option.rect = list->visualRect(index);
    // The case depends on the name being too wide for the list; a wider list or shorter names
    // would leave nothing to cut.
    QVERIFY(list->viewport()->width() < option.fontMetrics.horizontalAdvance(whole));
    const QString shown = delegate->shownText(option, index);
    QVERIFY2(shown.startsWith(QStringLiteral("\u2026")), qPrintable(shown));
    QVERIFY2(!shown.contains(QStringLiteral("rolling")), qPrintable(shown));
    // Item views answer tooltip requests on their viewport, so the event goes there, with the
    // position in both viewport and screen coordinates.
    QHelpEvent help(QEvent::ToolTip, option.rect.center(),
                    list->viewport()->mapToGlobal(option.rect.center()));
    QApplication::sendEvent(list->viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    // Checks the beginning only, which leaves room for further text after the name.
    QVERIFY2(QToolTip::text().startsWith(whole), qPrintable(QToolTip::text()));
    // The tooltip belongs to the application and not to this window, so it is hidden explicitly.
    QToolTip::hideText();
}

// Supplies main with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestStatesPanel)
#include "tst_states_panel.moc"
