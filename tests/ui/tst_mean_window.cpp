// "Centre on Mean Frame" in the window: the chart's diamond in the middle and
// its caption, the distances from the mean, saving the mean through the save
// dialog, comparing it, and the min/max search past frames an SPD measure
// leaves out.

#include "distance/batch_distances.h"
#include "distance/distance_functions.h"
#include "distance/mean_frame.h"
#include "distance/spd_frames.h"
#include "distance/spd_measures.h"
#include "frame/frame.h"
#include "series/series_model.h"
#include "ui/compare/compare_widget.h"
#include "ui/distance_widget.h"
#include "ui/main_widget.h"
#include "ui/user_prompts.h"
#include "ui_test_support.h"
#include "view/chart_painter.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// 3 x 3 frames with a zero diagonal, read as correlation frames: the first
// is not symmetric and takes no part in the SPD measures, the others are SPD.
const char *const frameTexts[][2] = {
    { "a_lopsided.csv", "0,0.3,0.1\n0.1,0,0.2\n0.1,0.2,0\n" },
    { "b_good.csv", "0,0.2,0.1\n0.2,0,0.3\n0.1,0.3,0\n" },
    { "c_good.csv", "0,0.5,-0.2\n0.5,0,0.1\n-0.2,0.1,0\n" },
    { "d_good.csv", "0,-0.4,0.3\n-0.4,0,0.6\n0.3,0.6,0\n" },
};

// Comparing bit patterns is stricter than ==: 0.0f and -0.0f differ here, and a distance that is
// off by one rounding step does too. The memcpy reads the float's bytes without breaking the
// aliasing rules.
quint32 bitsOf(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// How many pixels of `image` within `radius` of `at` have exactly `colour`.
int pixelsOf(const QImage &image, QPoint at, int radius, const QColor &colour)
{
    int count = 0;
    // The area searched is a square of side 2 * radius + 1 around `at`, not a disc; a radius of 10
    // covers 21 x 21 = 441 pixels.
    for (int y = at.y() - radius; y <= at.y() + radius; ++y) {
        for (int x = at.x() - radius; x <= at.x() + radius; ++x) {
            // The bounds check comes first so that pixelColor is not asked for a point off the
            // image. QColor::rgb() leaves alpha out, so only red, green and blue have to match.
            if (image.rect().contains(x, y) && image.pixelColor(x, y).rgb() == colour.rgb())
                ++count;
        }
    }
    return count;
}

// A right-click at `point` of a shown widget, through its window as a real
// mouse sends it.
void rightClick(QWidget &widget, QPoint point)
{
    // The window has a handle only once it has been shown, and the handle takes window
    // coordinates, hence the mapTo.
    QTest::mouseClick(widget.window()->windowHandle(), Qt::RightButton, {},
                      widget.mapTo(widget.window(), point));
}

// Sends the tooltip event itself instead of hovering and waiting for Qt's delay. An empty string
// means that no tooltip appeared before the wait ran out.
QString toolTipAt(QWidget &widget, QPoint at)
{
    QHelpEvent help(QEvent::ToolTip, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &help);
    if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }))
        return QString();
    // Read before hiding, since the text belongs to the tooltip on show.
    const QString text = QToolTip::text();
    QToolTip::hideText();
    // The next tooltip is asked for once this one has gone.
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
        qWarning("The tooltip stayed shown");
    return text;
}

} // namespace

// Drives the real main window through its buttons, list and menus, and checks the outcome against
// the series model and direct calls of the distance functions. The frame files are written once
// and shared; the window and the recorded prompts are new for each test.
class TestMeanWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once, but init and cleanup around each test and each data row, so
    // no row sees the centre or measure left by another.
    void initTestCase();
    void init();
    void cleanup();

    void buttonCentresOnTheMeanAndDrawsItsDiamond_data();
    void buttonCentresOnTheMeanAndDrawsItsDiamond();
    void meanFollowsTheMeasureUntilAFrameIsCentred();
    void saveMeanFrameWritesItThroughTheDialog();
    void compareTakesTheMeanFirst();
    void sessionKeepsTheMeanCentre();
    void noFrameTakingPartWarns();
    void searchWithoutThemSkipsFramesTakingNoPart_data();
    void searchWithoutThemSkipsFramesTakingNoPart();

private:
    void loadAll();
    void switchTo(const QString &measure);
    void clickMean();
    // Fetched from the window at each call, because sessionKeepsTheMeanCentre replaces the window
    // halfway and a kept pointer would dangle.
    SeriesModel *series() const { return window->seriesModel(); }
    DistanceWidget *chart() const { return window->distanceView(); }

    QTemporaryDir dir;
    // In the order of frameTexts, which the tests rely on: index 0 is the lopsided frame, 1 to 3
    // are the SPD ones.
    QStringList paths;
    std::unique_ptr<MainWidget> window;
    FakePrompts prompts;
};

void TestMeanWindow::initTestCase()
{
    registerDistanceFunctions();
    QVERIFY(dir.isValid());
    for (const auto &[name, text] : frameTexts) {
        const QString path = dir.filePath(QLatin1String(name));
        // The file is closed, and so flushed, when it goes out of scope at the end of each round,
        // before a test loads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        paths << path;
    }
}

void TestMeanWindow::init()
{
    // Assigned in place, so the object keeps its address while its recorded warnings and answers
    // start afresh. Done before the window is made, so that whatever it prompts while opening is
    // kept.
    prompts = FakePrompts();
    window = showMainWindow(prompts);
    QVERIFY(window);
}

void TestMeanWindow::cleanup()
{
    // Runs after a failed test as well. The compare windows are looked up once the main window is
    // gone, so those still there are deleted here and the next test counts only its own.
    window.reset();
    for (CompareWidget *compare : compareWindows())
        delete compare;
    // The shrinkage is global to the process, not part of the window; without this the 0.2 set in
    // the session test would carry over into later tests.
    setSpdShrinkage(0.0);
}

void TestMeanWindow::loadAll()
{
    window->loadFrameFiles(paths);
    QCOMPARE(series()->frameCount(), int(paths.size()));
}

void TestMeanWindow::switchTo(const QString &measure)
{
    auto *list = window->findChild<QListWidget *>(QStringLiteral("distanceList"));
    QVERIFY(list);
    // Exactly one match is required before front() is used, so a renamed or doubled measure stops
    // here.
    const QList<QListWidgetItem *> found = list->findItems(measure, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    // Making the row current does not by itself switch the measure; the Return key does, and the
    // last check confirms that the series took it.
    list->setCurrentItem(found.front());
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(series()->distancesMeasure(), measure);
}

void TestMeanWindow::clickMean()
{
    auto *button = window->findChild<QPushButton *>(QStringLiteral("meanButton"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Centre on Mean Frame"));
    QTest::mouseClick(button, Qt::LeftButton);
}

void TestMeanWindow::buttonCentresOnTheMeanAndDrawsItsDiamond_data()
{
    QTest::addColumn<QString>("measure");
    QTest::addColumn<int>("used");
    // `used` is how many of the four frames go into the mean: all of them under the Simple
    // Distance, three under the SPD measures, which leave the lopsided one out.
    QTest::newRow("Simple") << QStringLiteral("Simple Distance") << 4;
    QTest::newRow("Log-Euclidean") << QStringLiteral("Log-Euclidean Distance") << 3;
    QTest::newRow("Affine-Invariant") << QStringLiteral("Affine-Invariant Distance") << 3;
    QTest::newRow("Log-Det") << QStringLiteral("Log-Det Distance") << 3;
}

void TestMeanWindow::buttonCentresOnTheMeanAndDrawsItsDiamond()
{
    QFETCH(QString, measure);
    QFETCH(int, used);
    loadAll();
    switchTo(measure);
    const QPoint middle = chart()->chartGeometry().middle();
    const QImage before = chart()->grab().toImage();
    // None of the mean's colour may be there beforehand, or the pixel count further down would
    // include more than the diamond.
    QCOMPARE(pixelsOf(before, middle, chartNodeSize / 2, chartMeanColor()), 0);
    QCOMPARE(before.pixelColor(middle).rgb(), chartCenterColor().rgb());

    clickMean();
    QVERIFY(series()->centredOnMean());
    // With the mean in the middle no loaded frame is the centre, which the index shows as -1.
    QCOMPARE(series()->centerIndex(), -1);
    const DistanceFunction f = findDistanceFunction(measure);
    // Worked out again from the same frames by a direct call, so the window's mean is checked
    // against a result that did not pass through the button.
    const MeanFrame expected = meanFrame(series()->frames(), f, 0.0);
    QCOMPARE(int(expected.used.size()), used);
    const MeanFrame *mean = series()->meanCentre();
    QVERIFY(mean);
    QCOMPARE(mean->frame.name(), QStringLiteral("mean of %1 frames").arg(used));
    // Every frame's distance is the measure's, from the mean.
    for (int i = 0; i < series()->frameCount(); ++i) {
        const float d = series()->distances()[size_t(i)];
        // Under an SPD measure the lopsided frame's distance is nan. Two nans may differ in their
        // bits, so they are accepted as a pair apart from the bit comparison.
        const float want = f(expected.frame, *series()->frame(i));
        QVERIFY(bitsOf(d) == bitsOf(want) || (std::isnan(d) && std::isnan(want)));
    }

    // A diamond of the mean's colour in the middle, where the centre's
    // round node was: about half the area of its bounding square, where a
    // node would fill some 80 % of it.
    const QImage after = chart()->grab().toImage();
    QCOMPARE(after.pixelColor(middle).rgb(), chartMeanColor().rgb());
    const int diamond = pixelsOf(after, middle, chartNodeSize / 2, chartMeanColor());
    // The same square that pixelsOf searched when chartNodeSize is even. For a size of 20 it has
    // 21 * 21 = 441 pixels, and the diamond must have more than 132 and fewer than 264; a full
    // disc, at about 78 %, would be too many.
    const int square = (chartNodeSize + 1) * (chartNodeSize + 1);
    QVERIFY2(diamond > square * 3 / 10 && diamond < square * 6 / 10,
             qPrintable(QStringLiteral("%1 of %2 pixels").arg(diamond).arg(square)));
    // On the diagonal a diamond ends where the two offsets add up to its half-width, so only one
    // reaching 24 pixels or more from the middle would colour this point.
    QCOMPARE(after.pixelColor(middle + QPoint(12, 12)).rgb() == chartMeanColor().rgb(), false);
    // The caption names the mean; its tooltip gives it whole, the diamond's
    // how the mean was made, as the button's does.
    QVERIFY(before.copy(0, 0, after.width(), 30) != after.copy(0, 0, after.width(), 30));
    // The point lies in the caption's strip, the top 30 rows compared above. For the Log-Det row
    // the text is "Centre: mean of 3 frames · Log-Det Distance".
    QCOMPARE(toolTipAt(*chart(), QPoint(10, 10)),
             QStringLiteral("Centre: mean of %1 frames \u00B7 %2").arg(used).arg(measure));
    const QString description = meanDescription(*mean, measure);
    QCOMPARE(toolTipAt(*chart(), middle), description);
    QCOMPARE(window->findChild<QPushButton *>(QStringLiteral("meanButton"))->toolTip(),
             description);
    // Both tooltips were compared with meanDescription's own result, which says nothing about its
    // wording; these checks look at the content itself.
    if (measure == QLatin1String("Affine-Invariant Distance"))
        QVERIFY(description.contains(
            QStringLiteral("converged after %1 iterations").arg(mean->iterations)));
    if (measure == QLatin1String("Log-Det Distance"))
        QVERIFY(description.contains(QStringLiteral("arithmetic mean")));
}

void TestMeanWindow::meanFollowsTheMeasureUntilAFrameIsCentred()
{
    loadAll();
    clickMean();
    QCOMPARE(series()->meanCentre()->frame.name(), QStringLiteral("mean of 4 frames"));
    prompts.warnings.clear();
    // The switch happens while the mean is the centre, so the mean has to be made anew for the new
    // measure: the lopsided frame drops out and 4 frames become 3.
    switchTo(QStringLiteral("Log-Euclidean Distance"));
    QVERIFY(series()->centredOnMean());
    const MeanFrame *mean = series()->meanCentre();
    QCOMPARE(mean->kind, MeanKind::LogEuclidean);
    QCOMPARE(mean->frame.name(), QStringLiteral("mean of 3 frames"));
    // Frame 1 is b_good.csv, which takes part, so its distance is a number and not nan.
    QCOMPARE(series()->distances()[1], logEuclideanDistance(mean->frame, *series()->frame(1)));

    // A frame made the centre ends it.
    series()->setCenterIndex(2);
    QVERIFY(!series()->centredOnMean());
    QCOMPARE(series()->centerIndex(), 2);
    QCOMPARE(chart()->grab().toImage().pixelColor(chart()->chartGeometry().middle()).rgb(),
             chartCenterColor().rgb());
}

void TestMeanWindow::saveMeanFrameWritesItThroughTheDialog()
{
    loadAll();
    switchTo(QStringLiteral("Log-Cholesky Distance"));
    // Cleared after the switch, so that the check for no warnings at the end covers only the
    // menus, the button and the saving.
    prompts.warnings.clear();
    const QPoint background(5, chart()->height() - 10);
    {
        // Not offered while a frame is the centre.
        const MenuAnswer closer;
        // `closer` must exist before the click, since it records the menu that the click opens.
        // Its scope ends before the second menu is asked for.
        rightClick(*chart(), background);
        QCOMPARE(int(closer.menus.size()), 1);
        QVERIFY(!closer.menus[0].contains(QStringLiteral("Save Mean Frame\u2026")));
    }
    clickMean();
    prompts.saveAnswer = dir.filePath(QStringLiteral("saved/the mean.csv"));
    // Writing a file does not create its folder, so the folder has to be there before the dialog's
    // answer is used.
    QDir().mkpath(dir.filePath(QStringLiteral("saved")));
    {
        const MenuAnswer answer(QStringLiteral("Save Mean Frame\u2026"));
        rightClick(*chart(), background);
    }
    QCOMPARE(prompts.saveDialogs, 1);
    QCOMPARE(prompts.saveCaption, QStringLiteral("Save Mean Frame"));
    // The name proposed to the dialog is mean.csv, while the answer is another path, so the load
    // below shows that the chosen path was the one written.
    QVERIFY2(prompts.saveDirectory.endsWith(QStringLiteral("/mean.csv")),
             qPrintable(prompts.saveDirectory));
    QVERIFY(prompts.warnings.empty());

    // The file loads back as the mean (the reader sets the diagonal to 0),
    // and the measure reads the same matrix from it.
    Frame loaded;
    loaded.load(prompts.saveAnswer);
    const Frame &mean = series()->meanCentre()->frame;
    QVERIFY(loaded.isCompatible(mean));
    for (int i = 0; i < 3; ++i) {
        // Bit for bit, so the text in the file must carry enough digits to give back the same
        // float; nine significant digits always do.
        for (int j = 0; j < 3; ++j)
            QCOMPARE(bitsOf(loaded.cell(i, j)), bitsOf(i == j ? 0.0f : mean.cell(i, j)));
    }
}

void TestMeanWindow::compareTakesTheMeanFirst()
{
    loadAll();
    // Frames 2 and 3 are c_good.csv and d_good.csv; with the mean in front, the compare window's
    // lists hold three entries.
    chart()->setFrameSelected(series()->frame(2), true);
    chart()->setFrameSelected(series()->frame(3), true);
    clickMean();
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("compareButton")),
                      Qt::LeftButton);
    QCOMPARE(compareWindows().size(), size_t(1));
    // The mean, then the marked frames; "Lightness" shows the mean minus the
    // first of them.
    auto *first = compareWindows().front()->findChild<QComboBox *>(QStringLiteral("firstFrame"));
    auto *second = compareWindows().front()->findChild<QComboBox *>(QStringLiteral("secondFrame"));
    QVERIFY(first && second);
    QCOMPARE(first->count(), 3);
    QVERIFY(first->itemData(0, Qt::ToolTipRole)
                .toString()
                .contains(QStringLiteral("mean of 4 frames")));
    QVERIFY(first->itemData(1, Qt::ToolTipRole).toString().contains(QStringLiteral("c_good.csv")));
    // The pair shown at the start is entry 0 against entry 1, the mean against c_good.csv.
    QCOMPARE(first->currentIndex(), 0);
    QCOMPARE(second->currentIndex(), 1);
}

void TestMeanWindow::sessionKeepsTheMeanCentre()
{
    loadAll();
    switchTo(QStringLiteral("Affine-Invariant Distance"));
    // A shrinkage other than the default makes the saved distances depend on it, so the session
    // has to bring back more than the centre.
    window->findChild<QDoubleSpinBox *>(QStringLiteral("shrinkageSpin"))->setValue(0.2);
    const QString plain = dir.filePath(QStringLiteral("plain.corvane"));
    // Saved before the mean is centred, so the two sessions differ in their centre while measure,
    // shrinkage and frames are the same.
    window->saveSession(plain);
    clickMean();
    // A copy, because the window and its series are destroyed before the comparison.
    const std::vector<float> distances = series()->distances();
    const QString path = dir.filePath(QStringLiteral("mean.corvane"));
    window->saveSession(path);
    const auto rootOf = [](const QString &file) {
        QFile saved(file);
        return saved.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(saved.readAll()).object()
                                               : QJsonObject();
    };
    QCOMPARE(rootOf(path).value(QStringLiteral("centre_on_mean")).toBool(false), true);
    QVERIFY(!rootOf(plain).contains(QStringLiteral("centre_on_mean")));

    // A fresh window, as a new run of the program.
    window.reset();
    // Puts the global value back to its default, so the 0.2 needed for equal distances can come
    // only from the session file.
    setSpdShrinkage(0.0);
    prompts = FakePrompts();
    window = showMainWindow(prompts);
    QVERIFY(window);
    QVERIFY(window->openSession(path));
    QVERIFY(series()->centredOnMean());
    QCOMPARE(series()->meanCentre()->kind, MeanKind::Karcher);
    QCOMPARE(series()->distances().size(), distances.size());
    for (size_t i = 0; i < distances.size(); ++i)
        QVERIFY(bitsOf(series()->distances()[i]) == bitsOf(distances[i])
                || (std::isnan(distances[i]) && std::isnan(series()->distances()[i])));
    // A session without it opens with a frame as the centre, as before.
    QVERIFY(window->openSession(plain));
    QVERIFY(!series()->centredOnMean());
    QCOMPARE(series()->centerIndex(), 0);
}

void TestMeanWindow::noFrameTakingPartWarns()
{
    // With the lopsided frame alone, an SPD measure has nothing to take the mean of.
    window->loadFrameFiles({ paths[0] });
    switchTo(QStringLiteral("Log-Euclidean Distance"));
    // The single warning counted below must come from the button, not from the loading or the
    // switch.
    prompts.warnings.clear();
    clickMean();
    QVERIFY(!series()->centredOnMean());
    // The refused request leaves the earlier centre, frame 0, in place.
    QCOMPARE(series()->centerIndex(), 0);
    QCOMPARE(prompts.warnings.size(), size_t(1));
    QCOMPARE(prompts.warnings[0].text,
             QStringLiteral("No frame takes part in the mean under the Log-Euclidean Distance, "
                            "so there is no mean frame to centre on."));
    QVERIFY(prompts.warnings[0].detailedText.startsWith(QStringLiteral("a_lopsided.csv: not "
                                                                       "symmetric")));
}

void TestMeanWindow::searchWithoutThemSkipsFramesTakingNoPart_data()
{
    QTest::addColumn<bool>("largest");
    QTest::newRow("min") << false;
    QTest::newRow("max") << true;
}

void TestMeanWindow::searchWithoutThemSkipsFramesTakingNoPart()
{
    // Under an SPD measure the lopsided frame's distances are all nan, so no
    // mean is finite; "Search Without Them" searches the three that take
    // part, as the search does over them alone.
    QFETCH(bool, largest);
    loadAll();
    switchTo(QStringLiteral("Log-Euclidean Distance"));
    prompts.warnings.clear();
    // Set before the click, because the prompt is answered while the click is being handled; the
    // answer takes the warning's action.
    prompts.takeAction = true;
    QTest::mouseClick(window->findChild<QPushButton *>(largest ? QStringLiteral("loadMaxButton")
                                                               : QStringLiteral("loadMinButton")),
                      Qt::LeftButton);
    QCOMPARE(prompts.warnings.size(), size_t(1));
    QCOMPARE(prompts.warnings[0].action, QStringLiteral("Search Without Them"));
    QVERIFY2(prompts.warnings[0].detailedText.contains(QStringLiteral("a_lopsided.csv")),
             qPrintable(prompts.warnings[0].detailedText));
    // Leaves out index 0, the lopsided frame, and keeps the other three in their order.
    const std::vector<Frame *> good(series()->frames().begin() + 1, series()->frames().end());
    std::vector<double> means;
    meanDistances(logEuclideanDistance, good, means);
    // The pick is an index into `good`, one lower than in the series: if d_good.csv is picked, 2
    // becomes 3.
    const int expected = 1 + pickMeanDistanceCentre(means, largest);
    QCOMPARE(series()->centerIndex(), expected);
}

// Supplies main() with a QApplication, which the widgets need. The moc include after it is there
// because a class with Q_OBJECT is defined in this .cpp.
QTEST_MAIN(TestMeanWindow)
#include "tst_mean_window.moc"
