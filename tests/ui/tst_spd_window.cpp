// The window under the SPD measures: the frames they leave out carry the
// Frames list's warning and say why, the window warns once on a switch or a
// load, and the shrinkage box changes the distances, the captions and the
// session.

#include "distance/distance_functions.h"
#include "distance/spd_frames.h"
#include "distance/spd_measures.h"
#include "frame/frame.h"
#include "series/series_model.h"
#include "series/session_file.h"
#include "ui/distance_widget.h"
#include "ui/frames_list_model.h"
#include "ui/main_widget.h"
#include "ui/matrix_widget.h"
#include "ui/timeline_widget.h"
#include "ui/user_prompts.h"
#include "ui_test_support.h"
#include "view/chart_painter.h"
#include "view/matrix_painter.h"
#include "view/series_pictures.h"
#include "view/timeline_painter.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// 3 x 3 frames with a zero diagonal, read as correlation frames: two that
// are SPD, one that is not symmetric and one whose correlations admit no
// SPD matrix (eigenvalues 1 + 0.9 (1, 1, -2)) until it is shrunk by at
// least 4/9 towards the identity.
const char *const frameTexts[][2] = {
    { "a_good.csv", "0,0.2,0.1\n0.2,0,0.3\n0.1,0.3,0\n" },
    { "b_good.csv", "0,0.5,-0.2\n0.5,0,0.1\n-0.2,0.1,0\n" },
    { "c_lopsided.csv", "0,0.3,0.1\n0.1,0,0.2\n0.1,0.2,0\n" },
    { "d_folded.csv", "0,0.9,0.9\n0.9,0,-0.9\n0.9,-0.9,0\n" },
};

// The names must be those in the window's list of measures to the letter, since switchTo() looks
// them up by exact match.
const QStringList spdMeasures = { "Log-Euclidean Distance", "Log-Cholesky Distance",
                                  "Affine-Invariant Distance", "Log-Det Distance",
                                  "Fisher z Distance" };

// The style's own warning icon, fetched from the running style so that the expected picture
// follows the platform.
QIcon warningIcon()
{
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
}

} // namespace

// Drives a real main window. QtTest runs init() and cleanup() around each test and each data row,
// so each gets a new window, empty prompts and no shrinkage, while the folder and its frame files
// last for the whole run. The list and box pointers belong to the window and are no longer valid
// once it is reset; a test that opens a second window has to fetch those it goes on using.
class TestSpdWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void framesLeftOutCarryTheWarningAndTheReason_data();
    void framesLeftOutCarryTheWarningAndTheReason();
    void loadWithAnSpdMeasureWarnsOnce();
    void everyFrameTakingPartWarnsNothing();
    void warningGivesTheFirstFiveReasons();
    void shrinkageChangesTheDistances_data();
    void shrinkageChangesTheDistances();
    void shrinkageBoxSharesTheMeasuresTitleLine();
    void captionsNameTheShrinkage_data();
    void captionsNameTheShrinkage();
    void sessionKeepsTheShrinkage();
    void olderSessionOpensWithoutShrinkage();

private:
    void loadAll();
    void switchTo(const QString &measure);
    int rowOf(const QString &name) const;
    QImage rowPixels(const QString &name) const;
    SeriesModel *series() const { return window->seriesModel(); }

    QTemporaryDir dir;
    // In the order of frameTexts, which the tests index by number: 0 and 1 are the good frames, 2
    // the lopsided one, 3 the folded one.
    QStringList paths;
    std::unique_ptr<MainWidget> window;
    FakePrompts prompts;
    QListWidget *distanceList = nullptr;
    QListView *framesList = nullptr;
    QDoubleSpinBox *shrinkage = nullptr;
};

void TestSpdWindow::initTestCase()
{
    registerDistanceFunctions();
    QVERIFY(dir.isValid());
    for (const auto &[name, text] : frameTexts) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The write is buffered; the file is closed, and its text flushed, when it goes out of
        // scope at the end of the pass.
        file.write(text);
        paths << path;
    }
}

void TestSpdWindow::init()
{
    // Replaced before the window is made, so that the warnings a test counts are its own.
    prompts = FakePrompts();
    window = showMainWindow(prompts);
    QVERIFY(window);
    distanceList = window->findChild<QListWidget *>(QStringLiteral("distanceList"));
    framesList = window->findChild<QListView *>(QStringLiteral("framesList"));
    shrinkage = window->findChild<QDoubleSpinBox *>(QStringLiteral("shrinkageSpin"));
    QVERIFY(distanceList && framesList && shrinkage);
    // The window's accessor and the lookup by object name must lead to the same box, as the tests
    // use both.
    QCOMPARE(window->shrinkageBox(), shrinkage);
}

void TestSpdWindow::cleanup()
{
    window.reset();
    // The measures' shrinkage is the program's: the next test starts from none.
    setSpdShrinkage(0.0);
}

void TestSpdWindow::loadAll()
{
    window->loadFrameFiles(paths);
    // All four files count: the frames that an SPD measure leaves out are still loaded and listed.
    QCOMPARE(series()->frameCount(), int(paths.size()));
}

void TestSpdWindow::switchTo(const QString &measure)
{
    const QList<QListWidgetItem *> found = distanceList->findItems(measure, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    // Making the item current and pressing Return goes the way a user goes, through the list and
    // not through the model. The last check makes sure that the measure was really taken up.
    distanceList->setCurrentItem(found.front());
    QTest::keyClick(distanceList, Qt::Key_Return);
    QCOMPARE(series()->distancesMeasure(), measure);
}

// Finds the row by the shown name, so that the tests need not assume that rows and series indices
// agree. With equal names the first row wins, and an unknown name gives -1.
int TestSpdWindow::rowOf(const QString &name) const
{
    for (int row = 0; row < rowCount(framesList); ++row) {
        if (rowData(framesList, row, FramesListModel::FrameNameRole).toString() == name)
            return row;
    }
    return -1;
}

// Grabs the row as the viewport draws it, so it shows whether an icon is painted and not only
// whether the model offers one.
QImage TestSpdWindow::rowPixels(const QString &name) const
{
    return framesList->viewport()->grab(rowRect(framesList, rowOf(name))).toImage();
}

void TestSpdWindow::framesLeftOutCarryTheWarningAndTheReason_data()
{
    QTest::addColumn<QString>("measure");
    for (const QString &measure : spdMeasures)
        QTest::newRow(qPrintable(measure)) << measure;
}

void TestSpdWindow::framesLeftOutCarryTheWarningAndTheReason()
{
    QFETCH(QString, measure);
    loadAll();
    // The measure a new window starts with leaves no frame out, so loading the two faulty ones
    // tells nothing yet.
    QVERIFY(prompts.warnings.empty());
    // Taken before the switch, as the plain look that the rows are held against under the SPD
    // measure and after the return from it.
    const QImage plainGood = rowPixels(QStringLiteral("b_good.csv"));
    const QImage plainLopsided = rowPixels(QStringLiteral("c_lopsided.csv"));
    const QImage plainFolded = rowPixels(QStringLiteral("d_folded.csv"));

    // Set up after the load, so that it records only what the switch of measure sends.
    QSignalSpy told(framesList->model(), &QAbstractItemModel::dataChanged);
    switchTo(measure);
    // The list is told its icons and tooltips changed, so that it draws them.
    QVERIFY(std::any_of(told.begin(), told.end(), [](const QList<QVariant> &change) {
        // The third argument of dataChanged() is the list of roles that changed.
        return change.at(2).value<QList<int>>().contains(Qt::DecorationRole);
    }));
    const DistanceFunction f = findDistanceFunction(measure);
    const std::vector<Frame *> &frames = series()->frames();
    QStringList reasons;
    for (const Frame *frame : frames) {
        // Empty for a frame that takes part. Otherwise this one text is what the tooltips and the
        // warning are all expected to give.
        const QString reason = spdMeasureFault(f, *frame);
        const int row = rowOf(frame->name());
        const QString tip = rowData(framesList, row, Qt::ToolTipRole).toString();
        const QIcon icon = rowData(framesList, row, Qt::DecorationRole).value<QIcon>();
        // The row belongs to the list and the index to the series, so distances are looked up by
        // the index and never by the row.
        const float distance = series()->distances()[size_t(series()->indexOfFrame(frame))];
        if (reason.isEmpty()) {
            QVERIFY2(!tip.contains(QStringLiteral("no part")), qPrintable(tip));
            QVERIFY(std::isfinite(distance));
            continue;
        }
        reasons << frame->name() + QStringLiteral(": ") + reason;
        // The reason the report gives, in the row's tooltip, with the warning.
        QVERIFY2(tip.contains(QStringLiteral("Takes no part in the ") + measure
                              + QStringLiteral(" (its distances are not numbers): ") + reason),
                 qPrintable(tip));
        QVERIFY(!icon.isNull());
        // QIcon has no comparison of its own, so both icons are rendered at the same size and
        // their pixels compared.
        QCOMPARE(icon.pixmap(16).toImage(), warningIcon().pixmap(16).toImage());
        QVERIFY(std::isnan(distance));
        // The chart's node says it too: its NaN is never silent.
        const QString nodeTip = window->distanceView()->frameToolTip(series()->indexOfFrame(frame));
        // The reason is looked for in its HTML-escaped form here and in the two tooltips below,
        // while the list's tooltip above has it as plain text.
        QVERIFY2(nodeTip.contains(reason.toHtmlEscaped()), qPrintable(nodeTip));
        // So do the timeline's mark and the matrix's cells of its row.
        const int index = series()->indexOfFrame(frame);
        const QString markTip = window->timelineView()->frameToolTip(index);
        QVERIFY2(markTip.contains(reason.toHtmlEscaped()), qPrintable(markTip));
        // Column 0 is a_good.csv, which takes part, so the line in this cell is owed to the frame
        // of the row alone.
        const QString cellTip = window->matrixView()->cellToolTip(index, 0);
        QVERIFY2(cellTip.contains((frame->name() + QStringLiteral(" takes no part in the ")
                                   + measure + QStringLiteral(" (its distances are not numbers): ")
                                   + reason)
                                      .toHtmlEscaped()),
                 qPrintable(cellTip));
    }
    // A cell of two frames that take part has no such line.
    QVERIFY(!window->matrixView()->cellToolTip(0, 1).contains(QStringLiteral("no part")));
    // Both frames at fault, and no other, are left out under every SPD measure.
    QCOMPARE(reasons.size(), 2);
    QCOMPARE(series()->faultyFrameCount(), 2);
    QVERIFY(reasons[0].startsWith(QStringLiteral("c_lopsided.csv: not symmetric")));

    // The icon is drawn on their rows, and only there.
    QCOMPARE(rowPixels(QStringLiteral("b_good.csv")), plainGood);
    QVERIFY(rowPixels(QStringLiteral("c_lopsided.csv")) != plainLopsided);
    QVERIFY(rowPixels(QStringLiteral("d_folded.csv")) != plainFolded);

    // One warning, in the way load problems are told: how many and why.
    QCOMPARE(int(prompts.warnings.size()), 1);
    QCOMPARE(prompts.warnings[0].title, QStringLiteral("Warning!!!"));
    QCOMPARE(prompts.warnings[0].text,
             QStringLiteral("2 of 4 frames take no part in the %1: their distances are not "
                            "numbers.")
                 .arg(measure));
    // The reasons were gathered in series order, so this also fixes the order of the lines in the
    // details.
    QCOMPARE(prompts.warnings[0].detailedText, reasons.join(QLatin1Char('\n')));

    // Moving the centre tells nothing new.
    series()->setCenterIndex(1);
    QCOMPARE(int(prompts.warnings.size()), 1);

    // Back to an element-wise measure: the icons go, nothing is told.
    switchTo(QStringLiteral("Simple Distance"));
    QCOMPARE(int(prompts.warnings.size()), 1);
    for (const Frame *frame : frames) {
        const int row = rowOf(frame->name());
        QVERIFY(!rowData(framesList, row, Qt::ToolTipRole)
                     .toString()
                     .contains(QStringLiteral("no part")));
    }
    QVERIFY(rowData(framesList, rowOf(QStringLiteral("c_lopsided.csv")), Qt::DecorationRole)
                .value<QIcon>()
                .isNull());
    // Pixel for pixel the picture from before the first switch, so no trace of the icon stays
    // behind.
    QCOMPARE(rowPixels(QStringLiteral("c_lopsided.csv")), plainLopsided);
    QCOMPARE(rowPixels(QStringLiteral("d_folded.csv")), plainFolded);
}

void TestSpdWindow::loadWithAnSpdMeasureWarnsOnce()
{
    // Chosen before any frame: nothing to tell yet.
    switchTo(QStringLiteral("Log-Det Distance"));
    QVERIFY(prompts.warnings.empty());
    loadAll();
    QCOMPARE(int(prompts.warnings.size()), 1);
    QVERIFY(prompts.warnings[0].text.startsWith(QStringLiteral("2 of 4 frames take no part")));

    // A load of good frames only says nothing; one bad frame is told as one.
    prompts.warnings.clear();
    // A load replaces the series instead of adding to it, as the count of 2 in the next warning
    // shows.
    window->loadFrameFiles({ paths[0], paths[1] });
    QVERIFY(prompts.warnings.empty());
    window->loadFrameFiles({ paths[0], paths[2] });
    QCOMPARE(int(prompts.warnings.size()), 1);
    // The sentence changes its grammar for a single frame: takes for take, its for their.
    QCOMPARE(prompts.warnings[0].text,
             QStringLiteral("1 of 2 frames takes no part in the Log-Det Distance: its distances "
                            "are not numbers."));
}

void TestSpdWindow::everyFrameTakingPartWarnsNothing()
{
    window->loadFrameFiles({ paths[0], paths[1] });
    for (const QString &measure : spdMeasures)
        switchTo(measure);
    QVERIFY(prompts.warnings.empty());
    QCOMPARE(series()->faultyFrameCount(), 0);
}

void TestSpdWindow::warningGivesTheFirstFiveReasons()
{
    switchTo(QStringLiteral("Log-Euclidean Distance"));
    // The good frame, then the lopsided one seven times.
    QStringList many = { paths[0] };
    // The same file may be loaded more than once, and each time makes a frame of its own, so the
    // series has 1 + 7 = 8 frames.
    for (int i = 0; i < 7; ++i)
        many << paths[2];
    window->loadFrameFiles(many);
    QCOMPARE(int(prompts.warnings.size()), 1);
    QCOMPARE(prompts.warnings[0].text,
             QStringLiteral("7 of 8 frames take no part in the Log-Euclidean Distance: their "
                            "distances are not numbers."));
    const QStringList lines = prompts.warnings[0].detailedText.split(QLatin1Char('\n'));
    // Five reasons and a closing line that counts the rest, 7 - 5 = 2.
    QCOMPARE(lines.size(), 6);
    // Frame 0 is the good one, so frame 1 is the first lopsided copy; the other copies have the
    // same cells and so the same reason.
    const QString reason =
        spdMeasureFault(findDistanceFunction(QStringLiteral("Log-Euclidean Distance")),
                        *series()->frame(1));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(lines[i], QStringLiteral("c_lopsided.csv: ") + reason);
    QCOMPARE(lines[5], QStringLiteral("and 2 more (see the warning icons in the Frames list)"));
}

void TestSpdWindow::shrinkageChangesTheDistances_data()
{
    QTest::addColumn<QString>("measure");
    // Presses of the Up key, each worth 0.05 of shrinkage.
    QTest::addColumn<int>("steps");
    // The folded frame is SPD from α = 4/9 on.
    QTest::addColumn<bool>("foldedTakesPart");

    QTest::newRow("log-Euclidean, 0.1") << "Log-Euclidean Distance" << 2 << false;
    // These two rows lie on either side of the limit. Shrinking by α scales the correlations by 1
    // - α, so the folded frame's smallest eigenvalue is 1 - 1.8 (1 - α): at 0.4 it is 1 - 1.08 =
    // -0.08, at 0.45 it is 1 - 0.99 = 0.01.
    QTest::newRow("log-Cholesky, 0.4") << "Log-Cholesky Distance" << 8 << false;
    QTest::newRow("affine-invariant, 0.45") << "Affine-Invariant Distance" << 9 << true;
    QTest::newRow("log-det, 0.5") << "Log-Det Distance" << 10 << true;
    QTest::newRow("Fisher z, 0.95") << "Fisher z Distance" << 19 << true;
}

void TestSpdWindow::shrinkageChangesTheDistances()
{
    QFETCH(QString, measure);
    QFETCH(int, steps);
    QFETCH(bool, foldedTakesPart);
    QVERIFY(shrinkage->isEnabled());
    QCOMPARE(shrinkage->value(), 0.0);
    QCOMPARE(shrinkage->singleStep(), 0.05);
    loadAll();
    switchTo(measure);
    // A copy, not a reference, because the series' distances are about to change.
    const std::vector<float> unshrunk = series()->distances();

    // Up arrow: one step of 0.05 each.
    shrinkage->setFocus();
    for (int i = 0; i < steps; ++i)
        QTest::keyClick(shrinkage, Qt::Key_Up);
    const double alpha = steps * 0.05;
    // Compared as doubles by QCOMPARE, which allows for rounding, so a product such as 9 * 0.05
    // need not match the box to the last bit.
    QCOMPARE(shrinkage->value(), alpha);
    QCOMPARE(series()->shrinkage(), shrinkage->value());

    const DistanceFunction f = findDistanceFunction(measure);
    const std::vector<Frame *> &frames = series()->frames();
    // The measures read the program-wide shrinkage when they are called directly, so it has to be
    // set for the length of this loop. It is put back to 0 before the window's values are read.
    QVERIFY(setSpdShrinkage(shrinkage->value()));
    std::vector<float> expected;
    // Frame 0 is the centre of a newly loaded series, so these are the distances the chart should
    // show.
    for (const Frame *frame : frames)
        expected.push_back(f(*frames[0], *frame));
    QVERIFY(setSpdShrinkage(0.0));
    const std::vector<float> &shown = window->distanceView()->currentDistances();
    QCOMPARE(shown.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // NaN equals nothing, not even itself, so the two sides must first agree on which entries
        // are numbers; only those are compared by value.
        QCOMPARE(std::isnan(shown[i]), std::isnan(expected[i]));
        if (!std::isnan(expected[i]))
            QCOMPARE(shown[i], expected[i]);
    }
    // The good frame moved: the shrunk frames are nearer each other.
    QVERIFY(shown[1] != unshrunk[1]);
    // Entry 3 is the folded frame: it has a distance only in the rows whose shrinkage makes it
    // SPD.
    QCOMPARE(std::isnan(shown[3]), !foldedTakesPart);

    // The kept matrix follows too.
    QCOMPARE(series()->pairDistance(0, 1), expected[1]);

    // The Frames list follows the shrinkage.
    const int folded = rowOf(QStringLiteral("d_folded.csv"));
    // The icon is absent exactly when the frame takes part, and the tooltip's line goes with it.
    QCOMPARE(rowData(framesList, folded, Qt::DecorationRole).value<QIcon>().isNull(),
             foldedTakesPart);
    QCOMPARE(
        rowData(framesList, folded, Qt::ToolTipRole).toString().contains(QStringLiteral("no part")),
        !foldedTakesPart);
}

void TestSpdWindow::shrinkageBoxSharesTheMeasuresTitleLine()
{
    QLabel *measuresTitle = nullptr;
    // The title is picked out by its text from among all the window's labels.
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (label->text() == QStringLiteral("Distance Functions"))
            measuresTitle = label;
    }
    QVERIFY(measuresTitle);
    QVERIFY(shrinkage->isVisible());
    // The widgets may have different parents, so their corners are mapped to the window before
    // their positions are compared.
    const QRect box(shrinkage->mapTo(window.get(), QPoint()), shrinkage->size());
    const QRect label(measuresTitle->mapTo(window.get(), QPoint()), measuresTitle->size());
    const QRect list(distanceList->mapTo(window.get(), QPoint()), distanceList->size());
    // On the title's line, above the list, not below it.
    QVERIFY(box.bottom() < list.top());
    // The title's middle line has to fall within the height of the box; the two need not be
    // equally tall or aligned at the top.
    QVERIFY(box.top() <= label.center().y() && label.center().y() <= box.bottom());
    QCOMPARE(shrinkage->minimum(), 0.0);
    // At 1 the correlations would all be scaled to 0 and every frame would become the identity,
    // leaving nothing to tell apart.
    QVERIFY(shrinkage->maximum() < 1.0);
}

void TestSpdWindow::captionsNameTheShrinkage_data()
{
    QTest::addColumn<QString>("measure");
    QTest::addColumn<double>("alpha");
    QTest::addColumn<QString>("caption");

    QTest::newRow("SPD, shrunk") << "Log-Euclidean Distance" << 0.1
                                 << "Log-Euclidean Distance, shrinkage 0.1";
    QTest::newRow("Fisher z, shrunk")
        << "Fisher z Distance" << 0.35 << "Fisher z Distance, shrinkage 0.35";
    QTest::newRow("SPD, unshrunk") << "Log-Det Distance" << 0.0 << "Log-Det Distance";
    // An element-wise measure does not use the shrinkage, so its caption must not name it even
    // when the box is set.
    QTest::newRow("element-wise, shrinkage set") << "Simple Distance" << 0.25 << "Simple Distance";
}

void TestSpdWindow::captionsNameTheShrinkage()
{
    QFETCH(QString, measure);
    QFETCH(double, alpha);
    QFETCH(QString, caption);
    window->loadFrameFiles({ paths[0], paths[1] });
    switchTo(measure);
    DistanceWidget *chart = window->distanceView();
    // Taken after the switch of measure and before the shrinkage, so that a difference later on
    // comes from the shrinkage alone.
    const QImage before = chart->grab().toImage();

    shrinkage->setValue(alpha);
    // The model, the matrix picture and the timeline picture must give the same caption, and the
    // chart's own line puts the centre's name before it.
    QCOMPARE(series()->distancesMeasureCaption(), caption);
    QCOMPARE(matrixPicture(*series()).measure, caption);
    QCOMPARE(timelinePicture(*series()).measure, caption);
    QCOMPARE(chartCaptionText(QStringLiteral("a_good.csv"), series()->distancesMeasureCaption()),
             QStringLiteral("Centre: a_good.csv \u00B7 ") + caption);

    // The chart's caption is drawn anew only when it says more; without
    // shrinkage in it, the chart of an element-wise measure stays as it was.
    const QImage after = chart->grab().toImage();
    if (caption == measure && measure == QStringLiteral("Simple Distance"))
        QCOMPARE(after, before);
    if (caption != measure) {
        const QFontMetrics metrics = chart->fontMetrics();
        const QRect box = chartCaptionRect(metrics, *series(), chart->size());
        // Without this a caption with no room of its own would make the comparison below say
        // nothing about the text.
        QVERIFY(box.width() > 0);
        QVERIFY(after.copy(box) != before.copy(box));
    }
}

void TestSpdWindow::sessionKeepsTheShrinkage()
{
    loadAll();
    switchTo(QStringLiteral("Log-Cholesky Distance"));
    shrinkage->setValue(0.25);
    // A copy, since the window that holds the original is destroyed before the comparison.
    const std::vector<float> distances = series()->distances();
    const QString path = dir.filePath(QStringLiteral("shrunk.corvane"));
    window->saveSession(path);
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(saved.readAll()).object().value("shrinkage").toDouble(), 0.25);

    // A fresh window, as a new run of the program.
    window.reset();
    // The shrinkage is the program's and outlives the window. Without this reset the reopened
    // session could show 0.25 without having restored it.
    setSpdShrinkage(0.0);
    prompts = FakePrompts();
    window = showMainWindow(prompts);
    QVERIFY(window);
    // The earlier pointers went with the first window, so the box and the list are fetched again
    // from the new one.
    shrinkage = window->shrinkageBox();
    distanceList = window->findChild<QListWidget *>(QStringLiteral("distanceList"));
    // No frames are loaded into the new window by hand; the session file has to bring them back
    // along with the measure and the shrinkage.
    QVERIFY(window->openSession(path));
    QCOMPARE(shrinkage->value(), 0.25);
    QCOMPARE(series()->shrinkage(), 0.25);
    QCOMPARE(series()->distancesMeasure(), QStringLiteral("Log-Cholesky Distance"));
    const std::vector<float> &reopened = series()->distances();
    QCOMPARE(reopened.size(), distances.size());
    // NaN never equals NaN, so it is mapped to -1 on both sides. A distance is not negative, so -1
    // cannot be mistaken for a real one.
    for (size_t i = 0; i < distances.size(); ++i)
        QCOMPARE(std::isnan(reopened[i]) ? -1.0f : reopened[i],
                 std::isnan(distances[i]) ? -1.0f : distances[i]);
    // The frames it leaves out are told once, as on a load.
    QCOMPARE(int(prompts.warnings.size()), 1);
    // The warning names the measure by its caption, with the shrinkage, and not by the bare name.
    QVERIFY(prompts.warnings[0].text.contains(QStringLiteral("Log-Cholesky Distance, shrinkage "
                                                             "0.25")));
}

void TestSpdWindow::olderSessionOpensWithoutShrinkage()
{
    loadAll();
    switchTo(QStringLiteral("Affine-Invariant Distance"));
    const std::vector<float> unshrunk = series()->distances();
    const QString path = dir.filePath(QStringLiteral("old.corvane"));
    window->saveSession(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    // Makes sure that a saved session has the key, so that removing it below really changes the
    // file.
    QVERIFY(root.contains(QStringLiteral("shrinkage")));
    root.remove(QStringLiteral("shrinkage"));
    // Truncated, because the new text is shorter and the end of the old one would otherwise stay
    // behind it and spoil the JSON.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(root).toJson());
    file.close();

    // Moved away from 0 first, so that opening the session has to bring it back. A missing key
    // means no shrinkage, not the value that happens to be set.
    shrinkage->setValue(0.3);
    QVERIFY(series()->distances() != unshrunk);
    QVERIFY(window->openSession(path));
    QCOMPARE(shrinkage->value(), 0.0);
    QCOMPARE(series()->shrinkage(), 0.0);
    const std::vector<float> &reopened = series()->distances();
    // The whole series is compared with the unshrunk distances, so the measure itself has to be
    // back at 0 and not just the number in the box.
    for (size_t i = 0; i < unshrunk.size(); ++i)
        QCOMPARE(std::isnan(reopened[i]) ? -1.0f : reopened[i],
                 std::isnan(unshrunk[i]) ? -1.0f : unshrunk[i]);
}

QTEST_MAIN(TestSpdWindow)
#include "tst_spd_window.moc"
