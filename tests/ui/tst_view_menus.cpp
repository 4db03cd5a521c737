/*
 * Drives the right-click menus of the distance chart and the comparison views, and the files and
 * clipboard images they produce, through real widgets and synthetic mouse clicks. A typical test
 * builds a VariedSeries, shows a view whose prompts go to a FakePrompts, puts a MenuAnswer in
 * place, right-clicks, then inspects the recorded dialogs and warnings and the written file.
 * Exported numbers are parsed back and compared bit by bit with freshly computed ones. The tests
 * share one temporary folder, which also holds the settings, so file names and remembered choices
 * can carry over from one test to the next.
 */
#include "distance/batch_distances.h"
#include "distance/distance_functions.h"
#include "frame/frame.h"
#include "series/series_model.h"
#include "support/write_failures.h"
#include "ui/compare/bar_diff.h"
#include "ui/compare/compare_fixtures.h"
#include "ui/compare/compare_widget.h"
#include "ui/compare/largest_changes_panel.h"
#include "ui/compare/lightness_diff.h"
#include "ui/distance_widget.h"
#include "ui/main_widget.h"
#include "ui/states_panel.h"
#include "ui/view_image.h"
#include "ui_test_support.h"
#include "view/picture_shapes.h"

#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The entries must match the menus character for character, the ellipsis included: they select
// what a MenuAnswer chooses and are also compared with the whole list of entries a menu offered.
const QString saveImageText = QStringLiteral("Save Image\u2026");
const QString copyImageText = QStringLiteral("Copy Image");
const QString ringsText = QStringLiteral("Show Distance Rings");
const QString distancesText = QStringLiteral("Export Distances\u2026");
const QString matrixText = QStringLiteral("Export Distance Matrix\u2026");
const QString differenceText = QStringLiteral("Export Difference\u2026");

// Frames of three concepts with varied cells, so that the measures differ.
struct VariedSeries
{
    // Owns the frames; `frames` holds plain pointers to the same objects in the same order. Each
    // frame has its own heap block, so the pointers stay valid when either vector grows, but not
    // after the series is gone. Declare the series before the widgets that show it.
    std::vector<std::unique_ptr<Frame>> owned;
    std::vector<Frame *> frames;

    // The cells follow a fixed formula, so a run can be repeated exactly. The remainder is taken
    // of the whole product: for k = 1 and i = 2 it is 2 * 5 % 7 = 3, which gives 0.3 - 0.3, about
    // 0. The last term shifts each later frame down by a further 0.3.
    explicit VariedSeries(int count)
    {
        for (int k = 0; k < count; ++k) {
            auto frame = std::make_unique<Frame>();
            frame->init(3);
            for (int i = 0; i < 9; ++i)
                frame->data()[i] = 0.1f * float((k + 1) * (i + 3) % 7) - 0.3f * float(k);
            frame->setName(QStringLiteral("frame %1").arg(k + 1));
            // The plain pointer has to be taken before the move in the next line, which leaves
            // `frame` null.
            frames.push_back(frame.get());
            owned.push_back(std::move(frame));
        }
    }
};

// Comparing bits is stricter than comparing floats: QCOMPARE on floats accepts small differences,
// while here one changed last digit fails, and so does 0 against -0. It shows that a number
// survived the trip through text exactly.
quint32 bitsOf(float value)
{
    // Copying the bytes is the defined way to read a float's representation; a pointer cast would
    // break the aliasing rules.
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The float a text of the shortest form reads back as; NaN when it is none.
float parsedFloat(const QByteArray &text)
{
    // The value starts as NaN, and a failed parse returns NaN, so a malformed field cannot pass
    // for an ordinary number when its bits are compared.
    float value = std::numeric_limits<float>::quiet_NaN();
    const auto result = std::from_chars(text.constData(), text.constData() + text.size(), value);
    // The whole text has to be consumed. For "1.5x" from_chars succeeds with 1.5 but stops at the
    // x, so the pointer check turns it into NaN. Leading spaces or a plus sign are refused by
    // from_chars itself.
    if (result.ec != std::errc() || result.ptr != text.constData() + text.size())
        return std::numeric_limits<float>::quiet_NaN();
    return value;
}

// Reads a file as lines without their endings, whether LF or CR LF. A file that cannot be opened
// gives an empty list, just as an empty file does, so callers compare the line count or the
// content before they index.
QList<QByteArray> fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    // Text that ends in a newline splits into one extra empty piece: "a\nb\n" gives "a", "b" and
    // "". One such piece is dropped, so blank lines before it still count.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

// Brings images from the screen, a file or the clipboard to one form before they are compared.
// QImage equality depends on the format, and RGB32 leaves the alpha channel out of it. With a
// pixel ratio of 1, sizes and positions count image pixels.
QImage pixels(const QImage &image)
{
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    out.setDevicePixelRatio(1.0);
    return out;
}

// A right-click at `point` of a shown top-level widget, through its window as
// a real mouse sends it, answered by `answer`.
void rightClick(QWidget &widget, QPoint point)
{
    // The window handle exists once the top-level widget has been shown, so each test shows its
    // view first. The point is given in the widget's own coordinates and mapped to the window's,
    // which matters for views inside tabs.
    QTest::mouseClick(widget.window()->windowHandle(), Qt::RightButton, {},
                      widget.mapTo(widget.window(), point));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, after initTestCase. A slot whose
// name ends in _data fills the table for the test of the same name, which then runs once for each
// row.
class TestViewMenus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void chartMenuChangesNoMark();
    void chartMenuWithoutFrames();
    void distanceRingsAreRemembered();
    void chartSaveImage_data();
    void chartSaveImage();
    void chartCopyImage();
    void cancelledDialogWritesNothing();
    void exportDistances_data();
    void exportDistances();
    void exportDistanceMatrix();
    void failedExportWarns();
    void failedImageWarns();
    void refusedWriteWarnsAndKeepsTheEarlierFile_data();
    void refusedWriteWarnsAndKeepsTheEarlierFile();
    void largeVectorImageWarns_data();
    void largeVectorImageWarns();
    void viewMenus();
    void exportDifference();
    void mainWindowPromptsReachTheChart();
    void realSaveDialogAddsTheFilterSuffix();
    void dialogsOfferTheUsualNames_data();
    void dialogsOfferTheUsualNames();

private:
    // A shown chart of `series` at 500 x 400, its prompts answered by `prompts`.
    bool showChart(DistanceWidget &chart, VariedSeries &series, FakePrompts &prompts);

    // Lives as long as the test object, so files left by one test are still there in the next.
    // Tests that check for a missing file therefore use a name of their own. The folder is deleted
    // with the object.
    QTemporaryDir dir;
};

void TestViewMenus::initTestCase()
{
    // The tests look measures up by name with findDistanceFunction, so the registration has to
    // come before them.
    registerDistanceFunctions();
    QVERIFY(dir.isValid());
    // The comparison windows remember colour choices: not in the user's settings.
    QStandardPaths::setTestModeEnabled(true);
    // The path affects QSettings objects created afterwards, so it is set before the first widget
    // or test makes one.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       dir.filePath(QStringLiteral("settings")));
}

// Prompts, size and frames are set before the chart is shown, so its first picture is already the
// one under test. Returns false when the window is not exposed or a redraw stays pending until the
// time limit. The chart gets a pointer to `prompts`, which callers declare before the chart so
// that it outlives it.
bool TestViewMenus::showChart(DistanceWidget &chart, VariedSeries &series, FakePrompts &prompts)
{
    chart.setUserPrompts(&prompts);
    chart.resize(500, 400);
    chart.setFrames(series.frames);
    chart.show();
    // Waiting for the pending redraw matters to callers that read the picking image or grab the
    // picture straight away; an exposed window alone may still show an older state.
    return QTest::qWaitForWindowExposed(&chart)
           && QTest::qWaitFor([&] { return !chart.needsRedraw(); });
}

void TestViewMenus::chartMenuChangesNoMark()
{
    VariedSeries series(4);
    FakePrompts prompts;
    DistanceWidget chart;
    QVERIFY(showChart(chart, series, prompts));
    // The ids in the picking image count from 1: id 3 is the frame at index 2, which is why the
    // third flag is the one set below.
    QTest::mouseClick(&chart, Qt::LeftButton, {}, pickCentre(chart.pickingImage(), 3u));
    const std::vector<int> marks = chart.selectedFlags();
    QCOMPARE(marks, std::vector<int>({ 0, 0, 1, 0 }));

    // On a marked node, an unmarked node and the background.
    for (const QPoint point : { pickCentre(chart.pickingImage(), 3u),
                                pickCentre(chart.pickingImage(), 2u), QPoint(5, 390) }) {
        // A new MenuAnswer for each click keeps the recorded menus apart, so exactly one is
        // expected each time. Built without a text, it chooses no entry, and the marks and the
        // centre must then stay as they were.
        const MenuAnswer closer;
        rightClick(chart, point);
        QCOMPARE(int(closer.menus.size()), 1);
        QCOMPARE(closer.menus[0], QStringList({ saveImageText, copyImageText, QString(), ringsText,
                                                QString(), distancesText, matrixText }));
        QCOMPARE(chart.selectedFlags(), marks);
        QCOMPARE(chart.currentCenterFrame(), series.frames[0]);
    }
    QCOMPARE(prompts.saveDialogs, 0);
}

void TestViewMenus::distanceRingsAreRemembered()
{
    // Test programs keep their settings apart from the user's.
    QVERIFY(QStandardPaths::isTestModeEnabled());
    // Removes a choice left by an earlier run or test, so that the first chart starts from the
    // default, without rings.
    QSettings().remove(QStringLiteral("chart/showDistanceRings"));
    VariedSeries series(4);
    FakePrompts prompts;
    // Finds the pixel at the top of the last ring in the list: its distance times the drawn scale
    // is the radius in pixels, subtracted from y because y grows downwards. With a middle of (250,
    // 200) and a radius of 149.6 the result is (250, 50). Without rings it is the middle itself.
    const auto ringTop = [](DistanceWidget &chart) {
        const ChartGeometry geometry = chart.chartGeometry();
        const std::vector<double> rings = geometry.ringDistances();
        const double radius = rings.empty() ? 0.0 : rings.back() * double(geometry.drawnScale());
        return geometry.middle() - QPoint(0, int(std::lround(radius)));
    };
    // The brightest pixel in the column around `point`: a thin ring lands on one or two.
    const auto brightness = [](const QImage &image, QPoint point) {
        // Takes the maximum of three pixels, one above to one below, because rounding the radius
        // can put the point beside the line. The point must lie at least one pixel inside the
        // image.
        int brightest = 0;
        for (int dy = -1; dy <= 1; ++dy)
            brightest = std::max(brightest, qGray(image.pixel(point + QPoint(0, dy))));
        return brightest;
    };

    auto first = std::make_unique<DistanceWidget>();
    QVERIFY(showChart(*first, series, prompts));
    QVERIFY(!first->showsDistanceRings());
    const QImage plain = pixels(first->grab().toImage());
    QVERIFY(!first->chartGeometry().ringDistances().empty());
    // The spot has to be plain black without the rings; otherwise the later test for more than 30
    // could pass on something else drawn there.
    QCOMPARE(brightness(plain, ringTop(*first)), 0);
    {
        // The braces end the life of this MenuAnswer before the next one is made, here and in the
        // tests below.
        const MenuAnswer answer(ringsText);
        rightClick(*first, QPoint(5, 390));
        QCOMPARE(int(answer.menus.size()), 1);
    }
    QVERIFY(first->showsDistanceRings());
    const QImage ringed = pixels(first->grab().toImage());
    QVERIFY(brightness(ringed, ringTop(*first)) > 30);
    // Copied pictures carry the rings too.
    QVERIFY(brightness(pixels(chartPicture(*first)), ringTop(*first)) > 30);
    // The first chart is destroyed before the second is made, so the second can learn of the
    // choice only from what was stored.
    first.reset();

    // A later chart starts with the rings, until its menu turns them off.
    DistanceWidget second;
    QVERIFY(showChart(second, series, prompts));
    QVERIFY(second.showsDistanceRings());
    // Whole pictures can be compared because both charts have the same size, frames and centre.
    QCOMPARE(pixels(second.grab().toImage()), ringed);
    {
        const MenuAnswer answer(ringsText);
        rightClick(second, QPoint(5, 390));
        QCOMPARE(int(answer.menus.size()), 1);
    }
    QVERIFY(!second.showsDistanceRings());
    // Off again, the picture is the one without rings, pixel for pixel.
    QCOMPARE(pixels(second.grab().toImage()), plain);
    // This chart is never shown or given frames: the stored choice has to be in effect from
    // construction on.
    DistanceWidget third;
    QVERIFY(!third.showsDistanceRings());
}

void TestViewMenus::chartMenuWithoutFrames()
{
    FakePrompts prompts;
    // A usable path is set on purpose: if the disabled entry did open a dialog, the export would
    // get an answer, and the checks on the dialog count and on the file would notice.
    prompts.saveAnswer = dir.filePath(QStringLiteral("empty.csv"));
    DistanceWidget chart;
    chart.setUserPrompts(&prompts);
    chart.resize(300, 300);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    // The exports are offered but disabled: choosing one does nothing.
    const MenuAnswer answer(distancesText);
    rightClick(chart, QPoint(150, 150));
    QCOMPARE(int(answer.menus.size()), 1);
    QCOMPARE(prompts.saveDialogs, 0);
    QVERIFY(!QFile::exists(prompts.saveAnswer));
}

// Each row gives the path and filter the dialog returns and the first bytes the file must have. A
// known suffix decides the format, even against the filter: "menu.pdf" with the PNG filter becomes
// a PDF. The filter counts when the name has no suffix, as with "menu-drawing".
void TestViewMenus::chartSaveImage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("png by suffix") << "menu.png"
                                   << "PNG image (*.png)" << QByteArray("\x89PNG");
    QTest::newRow("svg by filter") << "menu-drawing"
                                   << "SVG drawing (*.svg)" << QByteArray("<?xml");
    QTest::newRow("pdf by suffix over filter") << "menu.pdf"
                                               << "PNG image (*.png)" << QByteArray("%PDF-");
}

void TestViewMenus::chartSaveImage()
{
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(QByteArray, start);
    VariedSeries series(3);
    FakePrompts prompts;
    prompts.saveAnswer = dir.filePath(name);
    prompts.saveFilterAnswer = filter;
    DistanceWidget chart;
    QVERIFY(showChart(chart, series, prompts));
    {
        const MenuAnswer answer(saveImageText);
        rightClick(chart, QPoint(5, 390));
        QCOMPARE(int(answer.menus.size()), 1);
    }
    QCOMPARE(prompts.saveDialogs, 1);
    QCOMPARE(prompts.saveCaption, QStringLiteral("Save Image"));
    QCOMPARE(prompts.saveFilters, imageFileFilters());
    QVERIFY(prompts.warnings.empty());
    // The file is read under the exact name the prompt returned. FakePrompts adds no suffix, so
    // the SVG row looks for "menu-drawing" as it stands.
    QFile file(prompts.saveAnswer);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith(start));
    // Only PNG is compared pixel by pixel, as it stores the pixels without loss; for the vector
    // formats the opening bytes settle which writer ran.
    if (start.startsWith("\x89PNG")) {
        QImage saved;
        QVERIFY(saved.load(prompts.saveAnswer));
        QCOMPARE(pixels(saved), pixels(chart.grab().toImage()));
    }
}

void TestViewMenus::chartCopyImage()
{
    VariedSeries series(3);
    FakePrompts prompts;
    DistanceWidget chart;
    QVERIFY(showChart(chart, series, prompts));
    // The highlight is set just before the copy, so the copied picture has to keep up with the
    // chart's present state, as the grab below does.
    chart.setHighlightedFrame(series.frames[1]);
    // Cleared first, so that an image left by another test cannot pass for the copy.
    QGuiApplication::clipboard()->clear();
    const MenuAnswer answer(copyImageText);
    rightClick(chart, QPoint(5, 390));
    QCOMPARE(int(answer.menus.size()), 1);
    const QImage copied = QGuiApplication::clipboard()->image();
    QVERIFY(!copied.isNull());
    QCOMPARE(pixels(copied), pixels(chart.grab().toImage()));
}

void TestViewMenus::cancelledDialogWritesNothing()
{
    VariedSeries series(3);
    FakePrompts prompts; // answers every save dialog with a cancel
    DistanceWidget chart;
    QVERIFY(showChart(chart, series, prompts));
    // The folder already holds files from other tests, so the listing before and after is compared
    // rather than expected to be empty.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    for (const QString &choice : { saveImageText, distancesText, matrixText }) {
        const MenuAnswer answer(choice);
        rightClick(chart, QPoint(5, 390));
    }
    QCOMPARE(prompts.saveDialogs, 3);
    QVERIFY(prompts.warnings.empty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
}

// The centre is an index into the five frames, so 4 is the last one.
void TestViewMenus::exportDistances_data()
{
    QTest::addColumn<QString>("measure");
    QTest::addColumn<int>("centre");
    QTest::newRow("simple, first centre") << "Simple Distance" << 0;
    QTest::newRow("population stdev, third centre") << "Population Stdev" << 2;
    QTest::newRow("sample stdev, last centre") << "Sample Stdev" << 4;
}

void TestViewMenus::exportDistances()
{
    QFETCH(QString, measure);
    QFETCH(int, centre);
    VariedSeries series(5);
    FakePrompts prompts;
    // The centre is part of the file name, so each row writes a file of its own, such as
    // "distances 2.csv", and cannot read the result of another.
    prompts.saveAnswer = dir.filePath(QStringLiteral("distances %1.csv").arg(centre));
    DistanceWidget chart;
    QVERIFY(showChart(chart, series, prompts));
    chart.setDistanceFunction(measure);
    // The distances are refreshed after the measure is changed and before the export, so that the
    // file and currentDistances() both follow the new measure.
    chart.refreshDistances();
    chart.setCenterFrame(series.frames[size_t(centre)]);
    {
        const MenuAnswer answer(distancesText);
        rightClick(chart, QPoint(5, 390));
    }
    QCOMPARE(prompts.saveCaption, QStringLiteral("Export Distances"));
    QCOMPARE(prompts.saveOfferedFilter, csvFilter());
    QVERIFY(prompts.warnings.empty());

    const QList<QByteArray> lines = fileLines(prompts.saveAnswer);
    // A header and one line for each of the five frames. The count is checked first because the
    // loop below indexes the lines directly.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0], QByteArray("frame,distance,mean_distance"));
    const DistanceFunction f = findDistanceFunction(measure);
    for (size_t i = 0; i < series.frames.size(); ++i) {
        const QList<QByteArray> fields = lines[int(i) + 1].split(',');
        QCOMPARE(fields.size(), 3);
        QCOMPARE(QString::fromUtf8(fields[0]), series.frames[i]->name());
        // The chart's own float, and the measure applied anew.
        const float distance = parsedFloat(fields[1]);
        QCOMPARE(bitsOf(distance), bitsOf(chart.currentDistances()[i]));
        // The centre is the first argument and the frame of the line the second. Keep that order:
        // a measure need not give identical bits when its arguments are swapped.
        QCOMPARE(bitsOf(distance), bitsOf(f(*series.frames[size_t(centre)], *series.frames[i])));
        // The mean of the literal loop over all frames, rounded to float.
        const float mean = parsedFloat(fields[2]);
        QCOMPARE(bitsOf(mean), bitsOf(float(meanDistanceOf(f, series.frames, i))));
    }
}

void TestViewMenus::exportDistanceMatrix()
{
    VariedSeries series(4);
    FakePrompts prompts;
    prompts.saveAnswer = dir.filePath(QStringLiteral("matrix.csv"));
    DistanceWidget chart;
    QVERIFY(showChart(chart, series, prompts));
    chart.setDistanceFunction(QStringLiteral("Population Stdev"));
    chart.refreshDistances();
    {
        const MenuAnswer answer(matrixText);
        rightClick(chart, QPoint(5, 390));
    }
    QCOMPARE(prompts.saveCaption, QStringLiteral("Export Distance Matrix"));
    QVERIFY(prompts.warnings.empty());

    // Corvane loads it back as a frame labelled by the frame names.
    Frame loaded;
    // Reading the file with Frame::load covers both sides: the layout has to be one the loader
    // accepts, and each number has to come back as the same float. Row i holds the distances from
    // frame i, column j those to frame j.
    loaded.load(prompts.saveAnswer);
    QCOMPARE(loaded.conceptCount(), 4);
    const DistanceFunction f = findDistanceFunction(QStringLiteral("Population Stdev"));
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(loaded.conceptName(i), series.frames[size_t(i)]->name());
        for (int j = 0; j < 4; ++j) {
            QCOMPARE(bitsOf(loaded.cell(i, j)),
                     bitsOf(f(*series.frames[size_t(i)], *series.frames[size_t(j)])));
        }
    }
}

void TestViewMenus::failedExportWarns()
{
    VariedSeries series(3);
    FakePrompts prompts;
    // A folder under a plain file cannot be written to.
    const QString plain = dir.filePath(QStringLiteral("plain.txt"));
    {
        // The block closes the file, and so writes its content to disk, before the exports try to
        // use its path as a folder.
        QFile file(plain);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    prompts.saveAnswer = plain + QStringLiteral("/distances.csv");
    DistanceWidget chart;
    QVERIFY(showChart(chart, series, prompts));
    for (const QString &choice : { distancesText, matrixText }) {
        const MenuAnswer answer(choice);
        rightClick(chart, QPoint(5, 390));
    }
    // One warning for each choice, in the order of the loop: index 0 belongs to the distances and
    // index 1 to the matrix.
    QCOMPARE(int(prompts.warnings.size()), 2);
    QCOMPARE(prompts.warnings[0].title, QStringLiteral("Warning!!!"));
    QCOMPARE(prompts.warnings[0].text,
             QStringLiteral("Could not export the distances to \"%1\".").arg(prompts.saveAnswer));
    QVERIFY(prompts.warnings[0].detailedText.contains(prompts.saveAnswer));
    QCOMPARE(
        prompts.warnings[1].text,
        QStringLiteral("Could not export the distance matrix to \"%1\".").arg(prompts.saveAnswer));
    QCOMPARE(fileLines(plain), QList<QByteArray>({ "kept" }));
}

void TestViewMenus::failedImageWarns()
{
    VariedSeries series(3);
    FakePrompts prompts;
    // A folder stands where the file would go.
    prompts.saveAnswer = dir.filePath(QStringLiteral("folder.png"));
    // An existing folder of that name makes the write fail whatever rights the user running the
    // tests has.
    QVERIFY(QDir().mkpath(prompts.saveAnswer));
    DistanceWidget chart;
    QVERIFY(showChart(chart, series, prompts));
    {
        const MenuAnswer answer(saveImageText);
        rightClick(chart, QPoint(5, 390));
    }
    QCOMPARE(int(prompts.warnings.size()), 1);
    QCOMPARE(prompts.warnings[0].text,
             QStringLiteral("Could not save the image to \"%1\".").arg(prompts.saveAnswer));
    QVERIFY(!prompts.warnings[0].detailedText.isEmpty());
    QVERIFY(QFileInfo(prompts.saveAnswer).isDir());
}

// Covers each image format and each CSV export with the same refusal. `onLightness` selects the
// view that is clicked, the lightness comparison or the chart, and the %1 in the warning is filled
// in with the path by the test.
void TestViewMenus::refusedWriteWarnsAndKeepsTheEarlierFile_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("onLightness");
    QTest::addColumn<QString>("warning");
    QTest::newRow("chart png") << saveImageText << "chart.png" << false
                               << "Could not save the image to \"%1\".";
    QTest::newRow("chart svg") << saveImageText << "chart.svg" << false
                               << "Could not save the image to \"%1\".";
    QTest::newRow("chart pdf") << saveImageText << "chart.pdf" << false
                               << "Could not save the image to \"%1\".";
    QTest::newRow("distances") << distancesText << "distances.csv" << false
                               << "Could not export the distances to \"%1\".";
    QTest::newRow("matrix") << matrixText << "matrix.csv" << false
                            << "Could not export the distance matrix to \"%1\".";
    QTest::newRow("lightness png")
        << saveImageText << "lightness.png" << true << "Could not save the image to \"%1\".";
    QTest::newRow("difference") << differenceText << "difference.csv" << true
                                << "Could not export the difference to \"%1\".";
}

void TestViewMenus::refusedWriteWarnsAndKeepsTheEarlierFile()
{
    QFETCH(QString, choice);
    QFETCH(QString, fileName);
    QFETCH(bool, onLightness);
    QFETCH(QString, warning);
    VariedSeries series(3);
    FakePrompts prompts;
    prompts.saveAnswer = dir.filePath(fileName);
    {
        QFile file(prompts.saveAnswer);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Eight bytes, which fit under the limit of 20 set below. The exports need more: the
        // header line of the distances alone, "frame,distance,mean_distance", has 28.
        file.write("earlier\n");
    }
    DistanceWidget chart;
    std::unique_ptr<DiffWidget> lightness;
    QWidget *view = &chart;
    if (onLightness) {
        // The prototype serves only to create the view and is gone at the end of this block. The
        // view itself belongs to `lightness` and lives on to the end of the test.
        LightnessDiff prototype(nullptr);
        lightness.reset(prototype.createDiff({ series.frames[0], series.frames[1] }));
        lightness->setUserPrompts(&prompts);
        lightness->resize(400, 400);
        lightness->show();
        QVERIFY(QTest::qWaitForWindowExposed(lightness.get()));
        view = lightness.get();
    } else {
        QVERIFY(showChart(chart, series, prompts));
    }
    {
        // The system takes no more than 20 bytes of any file.
        const FileSizeLimit limited(20);
        const MenuAnswer answer(choice);
        // The point lies inside both views, the chart of 500 x 400 and the lightness view of 400 x
        // 400.
        rightClick(*view, QPoint(5, 390));
    }
    QCOMPARE(int(prompts.warnings.size()), 1);
    QCOMPARE(prompts.warnings[0].text, warning.arg(prompts.saveAnswer));
    // EFBIG is the system's error for a file grown past its limit. Expecting its text shows that
    // the cause of the failure reaches the details, not merely the fact of it.
    QCOMPARE(prompts.warnings[0].detailedText,
             QStringLiteral("Unable to write file [%1]: %2")
                 .arg(prompts.saveAnswer, QString::fromUtf8(std::strerror(EFBIG))));
    QCOMPARE(fileLines(prompts.saveAnswer), QList<QByteArray>({ "earlier" }));
    // No temporary file may stay behind in the folder either.
    QCOMPARE(namesIn(dir.path()).filter(QStringLiteral(".tmp")), QStringList());
}

// Vector files are refused above a number of shapes, whether the suffix or the filter asks for
// them, while PNG is still written. The names differ from row to row because the test checks
// whether the file exists in the shared folder.
void TestViewMenus::largeVectorImageWarns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("written");
    QTest::newRow("svg") << "large.svg" << QString() << false;
    QTest::newRow("pdf by its filter") << "large"
                                       << "PDF document (*.pdf)" << false;
    QTest::newRow("png") << "large.png" << QString() << true;
}

void TestViewMenus::largeVectorImageWarns()
{
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(bool, written);
    // The fewest concepts whose bars of two frames pass the limit.
    int n = 1;
    // The size is computed from the limit, so the test stays just past it if maxVectorShapes
    // changes. It relies on barShapes growing with the number of concepts; otherwise the loop
    // would not end.
    while (barShapes(n, 2) <= maxVectorShapes)
        ++n;
    Frame a;
    a.init(n);
    a.setName(QStringLiteral("a"));
    // A copy of the same size under another name: only the number of bars matters here, not their
    // values.
    Frame b(a);
    b.setName(QStringLiteral("b"));
    BarDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &a, &b }));
    FakePrompts prompts;
    prompts.saveAnswer = dir.filePath(name);
    prompts.saveFilterAnswer = filter;
    view->setUserPrompts(&prompts);
    view->resize(300, 300);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    {
        const MenuAnswer answer(saveImageText);
        rightClick(*view, QPoint(150, 150));
    }
    QCOMPARE(QFileInfo::exists(prompts.saveAnswer), written);
    if (written) {
        QVERIFY(prompts.warnings.empty());
        return;
    }
    // The reason is the message; the details name the file.
    QCOMPARE(int(prompts.warnings.size()), 1);
    // The same count that ended the loop goes into the expected text, so the message has to report
    // the shapes of this very picture.
    QCOMPARE(prompts.warnings[0].text, vectorShapesRefusal(barShapes(n, 2)));
    QVERIFY(prompts.warnings[0].text.endsWith(QStringLiteral("save it as PNG instead.")));
    QVERIFY(prompts.warnings[0].detailedText.contains(prompts.saveAnswer));
}

void TestViewMenus::viewMenus()
{
    VariedSeries series(2);
    FakePrompts prompts;
    // Made with new and no parent. Closing it schedules its deletion, which the last lines of the
    // test carry out while `prompts` and `series` still exist.
    auto *window = new CompareWidget(nullptr);
    window->setFrames(series.frames);
    window->setUserPrompts(&prompts);
    window->resize(600, 600);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *tabs = window->findChild<QTabWidget *>();
    QVERIFY(tabs);
    QCOMPARE(tabTexts(window), QStringList({ "Bar", "Lightness" }));

    // Bar: the images and its colours. Its picture is saved as the screen
    // shows it, with the legend line under it.
    auto *bar = static_cast<DiffWidget *>(tabs->widget(0));
    prompts.saveAnswer = dir.filePath(QStringLiteral("bar.png"));
    {
        const MenuAnswer answer(saveImageText);
        rightClick(*bar, QPoint(100, 100));
        QCOMPARE(int(answer.menus.size()), 1);
        QCOMPARE(answer.menus[0], QStringList({ saveImageText, copyImageText, QString(),
                                                QStringLiteral("Distinct Colours") }));
    }
    QImage saved;
    QVERIFY(saved.load(prompts.saveAnswer));
    const QImage barScreen = pixels(bar->grab().toImage());
    // The saved picture is taller than the screen because of the legend, so only its upper part,
    // the size of the grab, is compared with the screen. The next check covers the whole of it,
    // legend included.
    QCOMPARE(pixels(saved).copy(QRect(QPoint(0, 0), barScreen.size())), barScreen);
    QCOMPARE(pixels(saved), pixels(keyedDiffPicture(*bar)));

    // Lightness: also its colours and the difference.
    tabs->setCurrentIndex(1);
    auto *lightness = static_cast<DiffWidget *>(tabs->widget(1));
    // A page that is not current is hidden. The click and the grab need it shown, so the test
    // waits for the switch to take effect.
    QVERIFY(QTest::qWaitFor([&] { return lightness->isVisible(); }));
    QGuiApplication::clipboard()->clear();
    {
        const MenuAnswer answer(copyImageText);
        rightClick(*lightness, QPoint(100, 100));
        QCOMPARE(int(answer.menus.size()), 1);
        QCOMPARE(answer.menus[0],
                 QStringList({ saveImageText, copyImageText, QString(),
                               QStringLiteral("Colour-Blind Safe Colours"), differenceText }));
    }
    const QImage copied = pixels(QGuiApplication::clipboard()->image());
    const QImage lightnessScreen = pixels(lightness->grab().toImage());
    QCOMPARE(copied.copy(QRect(QPoint(0, 0), lightnessScreen.size())), lightnessScreen);
    // The strip under the picture must be exactly as high as the legend needs at this width, so
    // neither a missing legend nor spare space passes.
    QCOMPARE(copied.height(),
             lightnessScreen.height() + lightness->legendStripHeight(lightness->width()));
    QVERIFY(prompts.warnings.empty());
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestViewMenus::exportDifference()
{
    // The values reach the edges of float: the fourth pair differs by 8e-8, the second by exactly
    // 0, and the last by about 3e38, still below the largest float of about 3.4e38. A fixed number
    // of decimals would lose the small ones.
    Frame a = fixtures::makeFrame("alpha", 3, { 1.5f, 2.25f, -3, 4e-8f, 5, 6, 7, 8, 1e30f });
    Frame b = fixtures::makeFrame("beta", 3, { 0.1f, 2.25f, 3, -4e-8f, 0.3f, 6, 7, -8, -3e38f });
    LightnessDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &a, &b }));
    FakePrompts prompts;
    prompts.saveAnswer = dir.filePath(QStringLiteral("difference.csv"));
    view->setUserPrompts(&prompts);
    view->resize(400, 400);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    {
        const MenuAnswer answer(differenceText);
        rightClick(*view, QPoint(200, 200));
    }
    QCOMPARE(prompts.saveCaption, QStringLiteral("Export Difference"));
    QVERIFY(prompts.warnings.empty());
    // The file holds every cell, the diagonal too, in the shortest form.
    const QList<QByteArray> lines = fileLines(prompts.saveAnswer);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QByteArray(",A,B,C"));
    for (int i = 0; i < 3; ++i) {
        const QList<QByteArray> fields = lines[i + 1].split(',');
        QCOMPARE(fields.size(), 4);
        QCOMPARE(QString::fromUtf8(fields[0]), a.conceptName(i));
        for (int j = 0; j < 3; ++j) {
            // The order is first frame minus second. The difference is held as a float, as in the
            // file, so the bits can be compared.
            const float expected = a.cell(i, j) - b.cell(i, j);
            // Field 0 is the name of the row, hence j + 1.
            QCOMPARE(bitsOf(parsedFloat(fields[j + 1])), bitsOf(expected));
        }
    }
    // Corvane loads it as a labelled frame (whose diagonal reads as 0).
    Frame loaded;
    loaded.load(prompts.saveAnswer);
    QCOMPARE(loaded.conceptCount(), 3);
    // A cell off the diagonal is chosen, since the loader does not keep the diagonal.
    QCOMPARE(bitsOf(loaded.cell(1, 0)), bitsOf(a.cell(1, 0) - b.cell(1, 0)));

    // A failed write warns and leaves the earlier file.
    const QByteArray earlier = fileLines(prompts.saveAnswer).join('\n');
    // The earlier export is a plain file, so a path below it cannot be created. The same file then
    // serves to show that nothing was overwritten.
    prompts.saveAnswer = dir.filePath(QStringLiteral("difference.csv/inside.csv"));
    {
        const MenuAnswer answer(differenceText);
        rightClick(*view, QPoint(200, 200));
    }
    QCOMPARE(int(prompts.warnings.size()), 1);
    QCOMPARE(prompts.warnings[0].text,
             QStringLiteral("Could not export the difference to \"%1\".").arg(prompts.saveAnswer));
    QCOMPARE(fileLines(dir.filePath(QStringLiteral("difference.csv"))).join('\n'), earlier);
}

// `where` names the view or panel, `choice` what is clicked there, and `name` the file name to be
// offered. For "states" the choice is the object name of a button, for "changes" it is unused, and
// otherwise it is a menu entry.
void TestViewMenus::dialogsOfferTheUsualNames_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("name");

    QTest::newRow("chart picture") << "chart" << saveImageText << "chart.png";
    QTest::newRow("distances") << "chart" << distancesText << "distances.csv";
    QTest::newRow("distance matrix") << "chart" << matrixText << "matrix.csv";
    QTest::newRow("matrix picture") << "matrix" << saveImageText << "matrix.png";
    QTest::newRow("timeline picture") << "timeline" << saveImageText << "timeline.png";
    QTest::newRow("states") << "states"
                            << "exportStatesButton"
                            << "states.csv";
    QTest::newRow("transitions") << "states"
                                 << "exportTransitionsButton"
                                 << "transitions.csv";
    QTest::newRow("bar picture") << "bar" << saveImageText << "bar.png";
    QTest::newRow("lightness picture") << "lightness" << saveImageText << "lightness.png";
    QTest::newRow("difference") << "lightness" << differenceText << "difference.csv";
    QTest::newRow("largest changes") << "changes" << QString() << "largest_changes.csv";
}

void TestViewMenus::dialogsOfferTheUsualNames()
{
    QFETCH(QString, where);
    QFETCH(QString, choice);
    QFETCH(QString, name);

    // Frames loaded from a folder of their own: the first export is offered there.
    QTemporaryDir framesDir;
    QVERIFY(framesDir.isValid());
    VariedSeries series(6);
    QStringList paths;
    for (Frame *frame : series.frames) {
        // Each frame is saved under its own name in the folder, so the paths to load are put
        // together from folder and name.
        frame->save(framesDir.path());
        paths << framesDir.filePath(frame->name());
    }
    FakePrompts prompts;
    std::unique_ptr<MainWidget> window = showMainWindow(prompts);
    QVERIFY(window);
    window->loadFrameFiles(paths);
    QCOMPARE(window->seriesModel()->frameCount(), 6);
    // The count has to be set before the click that starts the search. The states panel has
    // something to export only once the states are found, hence the check on the count.
    window->stateCountBox()->setValue(2);
    window->findStatesButtonWidget()->click();
    QCOMPARE(window->seriesModel()->stateCount(), 2);

    // A comparison window goes when it is closed.
    CompareWidget *compare = nullptr;
    if (where == QLatin1String("bar") || where == QLatin1String("lightness")
        || where == QLatin1String("changes")) {
        compare = new CompareWidget(nullptr);
        compare->setFrames({ series.frames[0], series.frames[1] });
        compare->setUserPrompts(&prompts);
        compare->resize(600, 600);
        compare->show();
        QVERIFY(QTest::qWaitForWindowExposed(compare));
    }
    // Asks for the file the row is about, as a user would.
    const auto ask = [&] {
        if (where == QLatin1String("states")) {
            QTest::mouseClick(window->statesPanel()->findChild<QPushButton *>(choice),
                              Qt::LeftButton);
        } else if (where == QLatin1String("changes")) {
            auto *panel =
                compare->findChild<LargestChangesPanel *>(QStringLiteral("largestChanges"));
            QVERIFY(panel);
            // The panel stays open after the first call, so the tool button is clicked only while
            // it is hidden; later calls go straight to the export button.
            if (!panel->isVisible())
                QTest::mouseClick(compare->findChild<QToolButton *>(
                                      QStringLiteral("largestChangesButton")),
                                  Qt::LeftButton);
            auto *exportButton = panel->findChild<QPushButton *>();
            QVERIFY(exportButton);
            QTest::mouseClick(exportButton, Qt::LeftButton);
        } else {
            QWidget *view = nullptr;
            if (compare) {
                auto *tabs = compare->findChild<QTabWidget *>();
                tabs->setCurrentIndex(where == QLatin1String("bar") ? 0 : 1);
                view = tabs->currentWidget();
            } else {
                QTabWidget *tabs = window->viewTabsWidget();
                // Tab 0 is the chart and 1 the matrix; the remaining value of `where` that gets
                // here, "timeline", takes tab 2.
                tabs->setCurrentIndex(where == QLatin1String("chart")    ? 0
                                      : where == QLatin1String("matrix") ? 1
                                                                         : 2);
                view = tabs->currentWidget();
            }
            QVERIFY(QTest::qWaitFor([&] { return view->isVisible(); }));
            const MenuAnswer answer(choice);
            rightClick(*view, QPoint(10, 10));
            QCOMPARE(int(answer.menus.size()), 1);
        }
    };

    // Cancelled: offered beside the frames, and nothing is remembered.
    prompts.saveAnswer.clear();
    ask();
    QCOMPARE(prompts.saveDialogs, 1);
    // Despite its name, saveDirectory is compared with the whole path offered, folder and file
    // name together.
    QCOMPARE(prompts.saveDirectory, QDir(framesDir.path()).filePath(name));

    // Saved elsewhere under another name: the next dialog offers the usual
    // name again, in that folder.
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    // Keeps the suffix of the usual name, so that the format stays the same: "states.csv" becomes
    // "mine.csv", "bar.png" becomes "mine.png".
    prompts.saveAnswer =
        QDir(elsewhere.path()).filePath(QStringLiteral("mine.") + QFileInfo(name).suffix());
    ask();
    QCOMPARE(prompts.saveDialogs, 2);
    QVERIFY(QFileInfo::exists(prompts.saveAnswer));
    // Back to cancelling. This and the last dialog show what is offered without writing a file or
    // changing the remembered folder.
    prompts.saveAnswer.clear();
    ask();
    QCOMPARE(prompts.saveDialogs, 3);
    QCOMPARE(prompts.saveDirectory, QDir(elsewhere.path()).filePath(name));

    // That folder removed: the working directory is offered instead.
    QVERIFY(elsewhere.remove());
    ask();
    QCOMPARE(prompts.saveDialogs, 4);
    QCOMPARE(prompts.saveDirectory, QDir(QDir::currentPath()).filePath(name));
    QVERIFY(prompts.warnings.empty());
    // The window holds a pointer to `prompts`, so it is deleted here, before that object goes out
    // of scope.
    if (compare) {
        compare->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The prompts are handed to the main window alone. If the chart did not get them from there, the
// dialog count would stay at 0.
void TestViewMenus::mainWindowPromptsReachTheChart()
{
    FakePrompts prompts;
    std::unique_ptr<MainWidget> window = showMainWindow(prompts);
    QVERIFY(window);
    VariedSeries series(3);
    QStringList paths;
    for (Frame *frame : series.frames) {
        frame->save(dir.path());
        paths << dir.filePath(frame->name());
    }
    window->loadFrameFiles(paths);
    DistanceWidget *chart = window->distanceView();
    QCOMPARE(int(chart->shownFrames().size()), 3);
    prompts.saveAnswer = dir.filePath(QStringLiteral("from main.csv"));
    {
        const MenuAnswer answer(distancesText);
        rightClick(*chart, QPoint(5, 5));
        QCOMPARE(int(answer.menus.size()), 1);
    }
    QCOMPARE(prompts.saveDialogs, 1);
    // A header and one line for each of the three frames.
    QCOMPARE(fileLines(prompts.saveAnswer).size(), 4);
}

// Uses the real file dialog in place of FakePrompts, so the setup of showChart, which takes a
// FakePrompts, is repeated here. The dialog blocks the code that opened it, and a timer plays the
// user from within its event loop.
void TestViewMenus::realSaveDialogAddsTheFilterSuffix()
{
    VariedSeries series(3);
    DialogPrompts dialogs;
    DistanceWidget chart;
    chart.setUserPrompts(&dialogs);
    chart.resize(500, 400);
    chart.setFrames(series.frames);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));

    // The user picks the SVG type, types a name without suffix and saves.
    const QString typed = dir.filePath(QStringLiteral("typed"));
    bool answered = false;
    // Starts with the value the test does not expect, so the check below fails unless the dialog
    // was really seen.
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QString offeredName;
    // Declared after the variables its slot captures by reference, so it is destroyed before them
    // and cannot fire into dead ones.
    QTimer dialogAnswer;
    QObject::connect(&dialogAnswer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // The timer also ticks before the dialog is up; such a tick does nothing and the next one
        // tries again.
        if (!dialog)
            return;
        // This is the name box inside Qt's own dialog. A platform dialog has no such child, in
        // which case the branch below closes it.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // Still open after the name was given: give up, the checks below then fail.
        if (answered || !name) {
            dialog->reject();
            return;
        }
        // Set before the name is confirmed, so that a later tick that still finds the dialog open
        // rejects it rather than typing again, and the test ends instead of hanging.
        answered = true;
        mode = dialog->acceptMode();
        offeredName = name->text();
        dialog->selectNameFilter(QStringLiteral("SVG drawing (*.svg)"));
        // Selecting the filter from code does not send this signal, so it is emitted by hand for
        // whatever listens to a user's pick.
        emit dialog->filterSelected(QStringLiteral("SVG drawing (*.svg)"));
        // Typed into the file name box and confirmed with Return, as a user
        // does (selectFile leaves the box alone once it has the focus).
        name->setText(typed);
        QTest::keyClick(name, Qt::Key_Return);
    });
    dialogAnswer.start(20);
    {
        const MenuAnswer answer(saveImageText);
        rightClick(chart, QPoint(5, 390));
    }
    QTRY_VERIFY(answered);
    QCOMPARE(mode, QFileDialog::AcceptSave);
    // The dialog came up with the chart's usual name in its name box.
    QCOMPARE(offeredName, QStringLiteral("chart.png"));
    // The bare name must not exist: the file has to be at "typed.svg", with the suffix taken from
    // the chosen filter.
    QVERIFY(!QFile::exists(typed));
    // A file that cannot be opened gives empty bytes, so the checks below fail instead of reading
    // from a closed file.
    const QByteArray svg = [&] {
        QFile file(typed + QStringLiteral(".svg"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(svg.contains("<svg"));
    QVERIFY(svg.contains("Centre: frame 1"));
}

// Supplies main() with an application object, which the widgets need. The class with Q_OBJECT is
// defined in this source file, so its generated moc code has to be included after it.
QTEST_MAIN(TestViewMenus)
#include "tst_view_menus.moc"
