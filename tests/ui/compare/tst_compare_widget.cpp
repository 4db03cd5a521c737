/*
 * Drives a real CompareWidget through Qt Test and checks its tabs, legend, frame lists,
 * largest-changes panel, exports and remembered colours. A typical test builds small matrices,
 * hands them to setFrames, shows the window, then compares grabbed pixels, model rows or file
 * contents with values worked out separately. Helpers in unnamed namespaces find the tab widget,
 * grab a tab and sample colours; they rely on the bar view being tab 0 and the lightness view tab
 * 1. The tests share the persistent settings, which are redirected to a temporary folder before
 * the first test and emptied before each one. Tests that reach file dialogs or warnings install a
 * FakePrompts object first, so that answers are preset and warnings can be inspected.
 */
#include "ui/compare/compare_widget.h"

#include "app/general_exception.h"
#include "compare_fixtures.h"
#include "support/raised_message.h"
#include "ui/compare/bar_diff.h"
#include "ui/compare/largest_changes_panel.h"
#include "ui/compare/lightness_diff.h"
#include "ui/ui_test_support.h"
#include "ui/view_image.h"
#include "view/compare/bar_colors.h"
#include "view/compare/diff_grid.h"
#include "view/compare/largest_changes_model.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace fixtures;

namespace {

// Row by row, 3 by 3: index 2 is cell (A, C), index 3 is (B, A). Against cellsB four cells differ,
// giving 1 - 2 = -1, 2 - 1 = 1, 5 - 4 = 1 and 6 - 8 = -2. The largest-changes tests spell out
// these numbers, so editing a value here means reworking their expected rows.
const std::vector<float> cellsA { 0.0f, 1.0f, 2.0f, 3.0f, 0.0f, 5.0f, 6.0f, 7.0f, 0.0f };
const std::vector<float> cellsB { 0.0f, 2.0f, 1.0f, 3.0f, 0.0f, 4.0f, 8.0f, 7.0f, 0.0f };

// Null when the window has no tab widget, which is what incompatibleFramesRaise expects after a
// refused set. Look it up again after each setFrames, because the old tab widget is deleted there.
QTabWidget *tabsOf(QWidget *window)
{
    return window->findChild<QTabWidget *>();
}

QStringList tabNames(QTabWidget *tabs)
{
    QStringList names;
    for (int i = 0; i < tabs->count(); ++i)
        names << tabs->tabText(i);
    return names;
}

// Shows the window at the size the compare action gives it.
bool showWindow(QWidget *window)
{
    // The checks for more than 600 pixels depend on this size: they leave at most 100 for the tab
    // bar, the legend and the margins.
    window->setGeometry(100, 100, 700, 700);
    window->show();
    return QTest::qWaitForWindowExposed(window);
}

// What tab `index` shows once it is the current tab.
QImage tabPicture(QTabWidget *tabs, int index)
{
    // Leaves `index` as the current tab. The events are processed before the grab so that pending
    // layout and resize work is done, and the fixed pixel format lets pictures from different
    // sources be compared with QCOMPARE.
    tabs->setCurrentIndex(index);
    QCoreApplication::processEvents();
    return tabs->widget(index)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Qt Test runs the private slots in the order declared, with initTestCase once at the start and
// init before each test and each data row. A slot ending in _data supplies the rows for the test
// of the same name.
class TestCompareWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void titledTopLevelWindow();
    void tabsForSelection_data();
    void tabsForSelection();
    void nullFramesSkipped();
    void copiesIndependentOfOriginals();
    void incompatibleFramesRaise_data();
    void incompatibleFramesRaise();
    void secondSetFramesReplacesContent();
    void closeDeletesWindow();
    void legendFollowsTheCurrentTab();
    void noLegendWithoutViews();
    void colourChoicesAreRemembered();
    void savedAndCopiedImagesCarryTheLegend_data();
    void savedAndCopiedImagesCarryTheLegend();
    void pickListsChooseTheLightnessPair();
    void incompatiblePickIsRefused();
    void largestChangesFollowThePair();
    void largestChangesExport();
    void failedLargestChangesExportWarns();

private:
    // The user's settings live here, never in the real place.
    QTemporaryDir settingsDir;
};

void TestCompareWidget::initTestCase()
{
    // Both redirections must come before any QSettings object is made, since setPath does not
    // affect existing ones. Without them, the clear() in init would empty the settings of whoever
    // runs the tests.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(settingsDir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
}

// Uses the same organisation and application names as the file checked at the end of
// colourChoicesAreRemembered. A choice left over from an earlier test would change the default
// colours that others expect.
void TestCompareWidget::init()
{
    // Every test starts with no colour choice remembered.
    QSettings(QSettings::UserScope, "Corvane", "corvane").clear();
}

void TestCompareWidget::titledTopLevelWindow()
{
    auto *window = new CompareWidget(nullptr);
    QCOMPARE(window->windowTitle(), QStringLiteral("Frame Compare"));
    QVERIFY(window->isWindow());
    delete window;
}

// Covers the steps at which the window gains parts: nothing at 0, the bar tab at 1, the lightness
// tab at 2, and no further tab at 3.
void TestCompareWidget::tabsForSelection_data()
{
    QTest::addColumn<int>("frameCount");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("nothing marked: no tabs") << 0 << QStringList();
    QTest::newRow("one frame: Bar") << 1 << QStringList { "Bar" };
    QTest::newRow("two frames: Bar, Lightness") << 2 << QStringList { "Bar", "Lightness" };
    QTest::newRow("three frames: Bar, Lightness") << 3 << QStringList { "Bar", "Lightness" };
}

void TestCompareWidget::tabsForSelection()
{
    QFETCH(int, frameCount);
    Frame a = makeFrame("a", 3, cellsA);
    Frame b = makeFrame("b", 3, cellsB);
    // The third entry repeats `a`, so the three-frame row also shows that one frame may be given
    // twice. Resizing keeps the first frameCount pointers: 0 gives an empty selection, 2 gives a
    // and b.
    std::vector<Frame *> selected { &a, &b, &a };
    selected.resize(size_t(frameCount));

    auto *window = new CompareWidget(nullptr);
    window->setFrames(selected);
    QTabWidget *tabs = tabsOf(window);
    QVERIFY(tabs);
    // QTEST compares with the "names" column of the current data row, so the expected list needs
    // no QFETCH.
    QTEST(tabNames(tabs), "names");
    if (frameCount >= 1)
        QVERIFY(dynamic_cast<BarDiff *>(tabs->widget(0)));
    if (frameCount >= 2)
        QVERIFY(dynamic_cast<LightnessDiff *>(tabs->widget(1)));
    // The largest changes with two frames or more; the pair's lists with three or more.
    QCOMPARE(window->findChild<QToolButton *>(QStringLiteral("largestChangesButton")) != nullptr,
             frameCount >= 2);
    QCOMPARE(window->findChild<QComboBox *>(QStringLiteral("firstFrame")) != nullptr,
             frameCount >= 3);
    // The tab widget fills the window.
    QVERIFY(showWindow(window));
    QVERIFY(tabs->isVisible());
    QVERIFY(tabs->width() > 600 && tabs->height() > 600);
    delete window;
}

void TestCompareWidget::nullFramesSkipped()
{
    Frame a = makeFrame("a", 3, cellsA);
    Frame b = makeFrame("b", 3, cellsB);
    auto *window = new CompareWidget(nullptr);
    // Nulls stand before, between and after the frames, so a null that took up a position would
    // shift the pair away from a and b.
    window->setFrames({ nullptr, &a, nullptr, &b, nullptr });
    QTabWidget *tabs = tabsOf(window);
    QCOMPARE(tabNames(tabs), (QStringList { "Bar", "Lightness" }));
    QVERIFY(showWindow(window));

    // The lightness tab compares a with b, as a view made from them directly does.
    const QImage shown = tabPicture(tabs, 1);
    // The prototype serves as a factory; the view it creates belongs to the caller, hence the
    // unique_ptr. It is rendered at the size of the grabbed tab, because pictures of different
    // sizes never compare equal.
    LightnessDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> direct(prototype.createDiff({ &a, &b }));
    QCOMPARE(shown, render(*direct, shown.width(), shown.height()));
    delete window;
}

void TestCompareWidget::copiesIndependentOfOriginals()
{
    // On the heap, so that the frames can be destroyed while the window is still open.
    auto *a = new Frame(makeFrame("a", 3, cellsA));
    auto *b = new Frame(makeFrame("b", 3, cellsB));
    auto *window = new CompareWidget(nullptr);
    window->setFrames({ a, b });
    QTabWidget *tabs = tabsOf(window);
    QVERIFY(showWindow(window));
    const QImage bars = tabPicture(tabs, 0);
    const QImage lightness = tabPicture(tabs, 1);
    QVERIFY(bars.width() > 600 && bars.height() > 600);

    // Change and delete the originals, then make both views draw again from
    // their data by resizing the window there and back.
    a->cell(0, 1) = 50.0f;
    b->cell(2, 0) = -50.0f;
    a->setName("changed");
    delete a;
    delete b;
    window->resize(650, 600);
    QCoreApplication::processEvents();
    // The results are dropped on purpose. Grabbing each tab at the smaller size makes it draw at
    // that size, so the later pictures at 700 by 700 come from a fresh drawing.
    tabPicture(tabs, 0);
    tabPicture(tabs, 1);
    window->resize(700, 700);
    QCoreApplication::processEvents();
    QCOMPARE(tabPicture(tabs, 0), bars);
    QCOMPARE(tabPicture(tabs, 1), lightness);
    delete window;
}

void TestCompareWidget::incompatibleFramesRaise_data()
{
    QTest::addColumn<int>("secondCount");
    // A fragment of the expected message, matched with contains(), so the text around it may vary.
    QTest::addColumn<QByteArray>("message");
    // The lightness view finds the frames incompatible.
    QTest::newRow("second frame larger")
        << 4 << QByteArray("Frames [a] and [b] are not compatible");
    // The bar view reads a cell the second frame lacks.
    QTest::newRow("second frame smaller") << 2 << QByteArray("is out of bounds");
}

void TestCompareWidget::incompatibleFramesRaise()
{
    QFETCH(int, secondCount);
    QFETCH(QByteArray, message);
    Frame a = makeFrame("a", 3, cellsA);
    Frame b =
        makeFrame("b", secondCount, std::vector<float>(size_t(secondCount * secondCount), 1.0f));
    auto *window = new CompareWidget(nullptr);
    // Counted after the window is built, so that whatever its constructor makes is part of the
    // baseline. Views created and then abandoned by the failing setFrames would raise the number.
    const int widgets = QApplication::allWidgets().size();
    const QString raised = raisedMessage([&] { window->setFrames({ &a, &b }); });
    QVERIFY2(raised.contains(QString::fromUtf8(message)), qPrintable(raised));
    // The window is left as it was: no tabs, no views left behind.
    QVERIFY(!tabsOf(window));
    QCOMPARE(QApplication::allWidgets().size(), widgets);
    delete window;
}

void TestCompareWidget::secondSetFramesReplacesContent()
{
    Frame a = makeFrame("a", 3, cellsA);
    Frame b = makeFrame("b", 3, cellsB);
    auto *window = new CompareWidget(nullptr);
    window->setFrames({ &a, &b });
    // QPointer turns null when its object is destroyed. No events run between setFrames and the
    // isNull checks, so the old tabs and views must be gone by the time setFrames returns;
    // deleteLater would not be enough.
    QPointer<QTabWidget> oldTabs = tabsOf(window);
    QPointer<QWidget> oldBar = oldTabs->widget(0);
    QPointer<QWidget> oldLightness = oldTabs->widget(1);

    window->setFrames({ &b });
    QVERIFY(oldTabs.isNull());
    QVERIFY(oldBar.isNull());
    QVERIFY(oldLightness.isNull());
    QCOMPARE(window->findChildren<QTabWidget *>().size(), 1);
    QTabWidget *tabs = tabsOf(window);
    QCOMPARE(tabNames(tabs), QStringList { "Bar" });

    QVERIFY(showWindow(window));
    // The new bar view draws its grid (the thick first line at a quarter of the width).
    const QImage picture = tabPicture(tabs, 0);
    // Three concepts and a heading column make four columns, so the first grid line stands at
    // width / 4, for example x = 175 in a view 700 wide. Five pixels down is still inside the
    // heading row.
    QCOMPARE(rgbAt(picture, picture.width() / 4, 5), grey());
    delete window;
}

void TestCompareWidget::closeDeletesWindow()
{
    Frame a = makeFrame("a", 3, cellsA);
    Frame b = makeFrame("b", 3, cellsB);
    QPointer<CompareWidget> window = new CompareWidget(nullptr);
    window->setFrames({ &a, &b });
    QPointer<QWidget> bar = tabsOf(window)->widget(0);
    QPointer<QWidget> lightness = tabsOf(window)->widget(1);
    QVERIFY(showWindow(window));

    QVERIFY(window->close());
    // Polled, because deletion on close may wait for the event loop. Once the window has gone its
    // child views must be gone too, so they are checked without waiting.
    QTRY_VERIFY(window.isNull());
    QVERIFY(bar.isNull());
    QVERIFY(lightness.isNull());
    // The originals are untouched.
    QCOMPARE(a.cell(0, 1), 1.0f);
    QCOMPARE(b.name(), QStringLiteral("b"));
}

namespace {

// Asks for an exact match, so blended edge pixels of text or swatches do not count; a solid patch
// of the colour does. An empty image gives false.
bool containsColor(const QImage &image, QRgb color)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (rgbAt(image, x, y) == color)
                return true;
        }
    }
    return false;
}

} // namespace

void TestCompareWidget::legendFollowsTheCurrentTab()
{
    Frame a = makeFrame("a.csv", 3, cellsA);
    // Markup in the name shows that the legend escapes it: unescaped, a rich-text label would draw
    // an italic b and lose the tags.
    Frame b = makeFrame("<i>b</i>", 3, cellsB);
    const std::vector<QRgb> colors = barColorsAfterSeed(17, 2);
    // Seeded after the expected colours are worked out and just before the window is built. Any
    // use of std::rand placed between here and setFrames would shift the sequence and change the
    // bar colours.
    std::srand(17);
    auto *window = new CompareWidget(nullptr);
    window->setFrames({ &a, &b });
    QVERIFY(showWindow(window));
    QTabWidget *tabs = tabsOf(window);
    auto *legend = window->findChild<QLabel *>(QStringLiteral("legend"));
    QVERIFY(legend);

    // Under the tabs, across the window; the views keep most of the window.
    QVERIFY(legend->isVisible());
    QVERIFY(legend->geometry().top() >= tabs->geometry().bottom());
    QVERIFY(tabs->height() > 600);

    // The bar tab: a swatch of each frame's colour and the names as written.
    QCOMPARE(legend->text(), static_cast<DiffWidget *>(tabs->widget(0))->legend());
    QVERIFY(legend->text().contains("&lt;i&gt;b&lt;/i&gt;"));
    QImage shown = legend->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (QRgb color : colors)
        QVERIFY(containsColor(shown, color));

    // The lightness tab: green and red, then blue and orange once chosen.
    tabs->setCurrentIndex(1);
    QTRY_VERIFY(legend->text().contains("#00ff00"));
    shown = legend->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(containsColor(shown, qRgb(0, 255, 0)) && containsColor(shown, qRgb(255, 0, 0)));
    QMenu menu;
    // The first entry of the lightness view's menu must stay the colour switch, because the next
    // line triggers it by position. The legend is then checked without waiting, so it has to be
    // updated while the action is being handled.
    static_cast<DiffWidget *>(tabs->widget(1))->fillContextMenu(menu);
    menu.actions().first()->trigger();
    QVERIFY(legend->text().contains("#0072b2"));
    shown = legend->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The same blue as #0072b2 in the text: 0x72 is 114 and 0xb2 is 178. The orange is checked in
    // the picture alone.
    QVERIFY(containsColor(shown, qRgb(0, 114, 178)) && containsColor(shown, qRgb(230, 159, 0)));

    tabs->setCurrentIndex(0);
    QVERIFY(legend->text().contains(QColor(colors[0]).name()));
    delete window;
}

void TestCompareWidget::noLegendWithoutViews()
{
    auto *window = new CompareWidget(nullptr);
    window->setFrames({});
    // Shown first, since isVisible() is false for any child of a hidden window and the check below
    // would otherwise prove nothing.
    QVERIFY(showWindow(window));
    auto *legend = window->findChild<QLabel *>(QStringLiteral("legend"));
    QVERIFY(legend && !legend->isVisible());
    delete window;
}

namespace {

// Three frames of three concepts; every cell of `ones` is 1, so that every bar
// fills its cell.
struct ThreeFrames
{
    Frame a = makeFrame("a.csv", 3, cellsA);
    Frame b = makeFrame("b.csv", 3, cellsB);
    // The diagonal differs from that of `a`, so c - a has a clear largest change: 9 - 0 = 9 at (B,
    // B), ahead of 5 at (A, A) and -3 at (C, C).
    Frame c = makeFrame("c.csv", 3, { 5, 1, 2, 3, 9, 4, 6, 7, -3 });
    Frame ones = makeFrame("ones.csv", 3, std::vector<float>(9, 1.0f));
};

// The cast is unchecked and the tab widget is not tested for null, so call it after a setFrames
// that made tab `index`. The view belongs to the window; do not keep the pointer past the next
// setFrames or the window's deletion.
DiffWidget *tab(CompareWidget *window, int index)
{
    return static_cast<DiffWidget *>(tabsOf(window)->widget(index));
}

// The colour in the middle of frame k's bar in matrix cell (i, j) of a bar
// view of `frames` bars drawn as `picture`, where every value is the largest.
QRgb barColorAt(const QImage &picture, int n, int frames, int i, int j, int k)
{
    // Row and column 0 of the grid hold the headings, hence the + 1 on i and j. With cells 175
    // wide and three frames, barW is 175 / 3 = 58, and frame 1 in column 2 is sampled at x = 525 +
    // 58 + 29 = 612.
    const DiffGrid grid = diffGrid(picture.width(), picture.height(), 0, n);
    const int barW = grid.cellW / frames;
    return rgbAt(picture, (j + 1) * grid.cellW + k * barW + barW / 2,
                 (i + 1) * grid.cellH + grid.cellH / 2);
}

// The left-most column of `region` of `image` holding `color`; -1 for none.
int firstColumnOf(const QImage &image, const QRect &region, QRgb color)
{
    // Going column by column makes the first hit the left-most one. QRect's right() and bottom()
    // are the last pixels inside the region, so both loops include them.
    for (int x = region.left(); x <= region.right(); ++x) {
        for (int y = region.top(); y <= region.bottom(); ++y) {
            if (rgbAt(image, x, y) == color)
                return x;
        }
    }
    return -1;
}

// A file that cannot be opened reads as empty, so a missing export shows up as a failed comparison
// with the expected text.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestCompareWidget::colourChoicesAreRemembered()
{
    ThreeFrames f;
    // Equal values make each bar as tall as its cell, which lets barColorAt sample the middle of
    // the cell and be sure to hit a bar.
    const std::vector<Frame *> frames { &f.ones, &f.ones, &f.ones };

    // A first window: the random colours and green and red, then the user
    // chooses the others on both tabs.
    auto *first = new CompareWidget(nullptr);
    first->setFrames(frames);
    QVERIFY(!tab(first, 0)->colorChoice() && !tab(first, 1)->colorChoice());
    QMenu barMenu;
    tab(first, 0)->fillContextMenu(barMenu);
    QCOMPARE(barMenu.actions().first()->text(), QStringLiteral("Distinct Colours"));
    // Triggered as a user would, rather than through setColorChoice, because it is the menu choice
    // that has to be remembered.
    barMenu.actions().first()->trigger();
    QMenu lightnessMenu;
    tab(first, 1)->fillContextMenu(lightnessMenu);
    lightnessMenu.actions().first()->trigger();
    delete first;

    // A later window starts with both choices.
    auto *second = new CompareWidget(nullptr);
    second->setFrames(frames);
    QVERIFY(showWindow(second));
    QVERIFY(tab(second, 0)->colorChoice());
    QVERIFY(tab(second, 1)->colorChoice());
    const QImage bars = tabPicture(tabsOf(second), 0);
    for (int k = 0; k < 3; ++k)
        QCOMPARE(barColorAt(bars, 3, 3, 1, 2, k), distinctColor(k));
    QVERIFY(tab(second, 1)->legend().contains(QStringLiteral("#0072b2")));

    // Turning "Distinct Colours" off again is remembered as well.
    QMenu again;
    tab(second, 0)->fillContextMenu(again);
    again.actions().first()->trigger();
    // Deleted before the third window is made, so that window can learn of the choice from the
    // settings alone. The bar choice is now off and the lightness choice still on, which shows
    // that they are stored separately.
    delete second;
    auto *third = new CompareWidget(nullptr);
    third->setFrames(frames);
    QVERIFY(!tab(third, 0)->colorChoice());
    QVERIFY(tab(third, 1)->colorChoice());
    delete third;
    // Only the temporary settings were written.
    QVERIFY(QFileInfo::exists(settingsDir.filePath("Corvane/corvane.conf")));
}

void TestCompareWidget::savedAndCopiedImagesCarryTheLegend_data()
{
    QTest::addColumn<int>("tabIndex");
    QTest::addColumn<bool>("copy");
    QTest::newRow("Bar, saved") << 0 << false;
    QTest::newRow("Bar, copied") << 0 << true;
    QTest::newRow("Lightness, saved") << 1 << false;
}

void TestCompareWidget::savedAndCopiedImagesCarryTheLegend()
{
    QFETCH(int, tabIndex);
    QFETCH(bool, copy);
    ThreeFrames f;
    FakePrompts prompts;
    QTemporaryDir dir;
    // The answer the save prompt will give. The copy row never loads this file and reads the
    // clipboard instead.
    prompts.saveAnswer = dir.filePath("picture.png");
    auto *window = new CompareWidget(nullptr);
    window->setFrames({ &f.a, &f.b, &f.c });
    window->setUserPrompts(&prompts);
    QVERIFY(showWindow(window));
    DiffWidget *view = tab(window, tabIndex);
    // Fixes the swatch colours, which would otherwise be random on the bar tab. It has to come
    // before the reference grab below, so that view and saved picture use the same colours.
    view->setColorChoice(true);
    tabsOf(window)->setCurrentIndex(tabIndex);
    QTRY_VERIFY(view->isVisible());
    const QImage screen = view->grab().toImage().convertToFormat(QImage::Format_RGB32);

    QImage picture;
    {
        // Must exist before the click and outlive it, since it answers the menu that the click
        // opens; the inner block ends its life straight afterwards.
        const MenuAnswer answer(copy ? QStringLiteral("Copy Image")
                                     : QStringLiteral("Save Image\u2026"));
        // Sent to the native window rather than to the view, because Qt makes the context menu
        // event from a right click only on that route. The position is therefore mapped from the
        // view to the window.
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {},
                          view->mapTo(window, QPoint(60, 60)));
    }
    if (copy)
        picture = QGuiApplication::clipboard()->image();
    else
        QVERIFY(picture.load(prompts.saveAnswer));
    picture = picture.convertToFormat(QImage::Format_RGB32);

    // The view as the screen shows it, and a legend strip under it.
    QCOMPARE(picture.width(), screen.width());
    QVERIFY2(picture.height() > screen.height() + 8, qPrintable(QString::number(picture.height())));
    QCOMPARE(picture.copy(0, 0, screen.width(), screen.height()), screen);
    // Starts at the first row below the view: with a view 600 high and a picture 630 high it
    // covers rows 600 to 629.
    const QRect strip(0, screen.height(), picture.width(), picture.height() - screen.height());
    QVERIFY(hasInk(picture, strip));
    if (tabIndex == 0) {
        // A swatch of each frame's palette colour, left to right in frame order.
        int last = -1;
        for (int k = 0; k < 3; ++k) {
            const int x = firstColumnOf(picture, strip, distinctColor(k));
            QVERIFY2(x > last, qPrintable(QStringLiteral("frame %1 at %2").arg(k).arg(x)));
            last = x;
        }
    } else {
        // The blue and orange swatches.
        const int larger = firstColumnOf(picture, strip, qRgb(0, 114, 178));
        const int smaller = firstColumnOf(picture, strip, qRgb(230, 159, 0));
        QVERIFY(larger >= 0 && smaller > larger);
    }
    QVERIFY(prompts.warnings.empty());
    delete window;
}

void TestCompareWidget::pickListsChooseTheLightnessPair()
{
    ThreeFrames f;
    auto *window = new CompareWidget(nullptr);
    window->setFrames({ &f.a, &f.b, &f.c });
    QVERIFY(showWindow(window));
    auto *firstList = window->findChild<QComboBox *>(QStringLiteral("firstFrame"));
    auto *secondList = window->findChild<QComboBox *>(QStringLiteral("secondFrame"));
    QVERIFY(firstList && secondList);
    QCOMPARE(firstList->count(), 3);
    QCOMPARE(firstList->itemText(2), QStringLiteral("c.csv"));
    // The first two marked by default; shown only with the "Lightness" tab.
    QCOMPARE(firstList->currentIndex(), 0);
    QCOMPARE(secondList->currentIndex(), 1);
    QVERIFY(!firstList->isVisible());
    QTabWidget *tabs = tabsOf(window);
    tabs->setCurrentIndex(1);
    QTRY_VERIFY(firstList->isVisible() && secondList->isVisible());
    // Above the view.
    QVERIFY(firstList->mapTo(window, QPoint(0, firstList->height())).y()
            <= tabs->mapTo(window, QPoint(0, 0)).y());

    // c minus a, chosen with the keyboard as a user would.
    secondList->setFocus();
    QTest::keyClick(secondList, Qt::Key_Home);
    firstList->setFocus();
    QTest::keyClick(firstList, Qt::Key_End);
    QCOMPARE(firstList->currentIndex(), 2);
    QCOMPARE(secondList->currentIndex(), 0);
    auto *shown = static_cast<LightnessDiff *>(tab(window, 1));
    QCOMPARE(shown->firstFrame()->name(), QStringLiteral("c.csv"));
    QCOMPARE(shown->secondFrame()->name(), QStringLiteral("a.csv"));
    QCoreApplication::processEvents();
    const QImage picture = tabPicture(tabs, 1);
    LightnessDiff prototype(nullptr);
    // The order matters: the first frame is the one subtracted from, so { c, a } draws c - a.
    // Swapping them would exchange the two colours.
    std::unique_ptr<DiffWidget> direct(prototype.createDiff({ &f.c, &f.a }));
    QCOMPARE(picture, render(*direct, picture.width(), picture.height()));
    auto *legend = window->findChild<QLabel *>(QStringLiteral("legend"));
    QCOMPARE(legend->text(), direct->legend());
    delete window;
}

void TestCompareWidget::incompatiblePickIsRefused()
{
    ThreeFrames f;
    // Four concepts against three. As the third frame it does not stop setFrames, because the
    // lightness tab starts with a and b; the mismatch appears once it is picked.
    Frame wide = makeFrame("wide.csv", 4, std::vector<float>(16, 2.0f));
    FakePrompts prompts;
    auto *window = new CompareWidget(nullptr);
    window->setFrames({ &f.a, &f.b, &wide });
    window->setUserPrompts(&prompts);
    QVERIFY(showWindow(window));
    auto *secondList = window->findChild<QComboBox *>(QStringLiteral("secondFrame"));
    secondList->setCurrentIndex(2);
    QCOMPARE(int(prompts.warnings.size()), 1);
    QVERIFY(prompts.warnings[0].detailedText.contains(QStringLiteral("not compatible")));
    // The earlier pair stays, in the picture and in the list.
    QCOMPARE(secondList->currentIndex(), 1);
    auto *shown = static_cast<LightnessDiff *>(tab(window, 1));
    QCOMPARE(shown->secondFrame()->name(), QStringLiteral("b.csv"));
    // The arguments are positions in the list given to setFrames: 2 is the wide frame and is
    // refused, while 1 and 0 are b and a. Called after the warning count is checked, so that these
    // calls cannot affect it.
    QVERIFY(!window->comparePair(0, 2));
    QVERIFY(window->comparePair(1, 0));
    delete window;
}

void TestCompareWidget::largestChangesFollowThePair()
{
    ThreeFrames f;
    auto *window = new CompareWidget(nullptr);
    window->setFrames({ &f.a, &f.b, &f.c });
    QVERIFY(showWindow(window));
    auto *button = window->findChild<QToolButton *>(QStringLiteral("largestChangesButton"));
    auto *panel = window->findChild<LargestChangesPanel *>(QStringLiteral("largestChanges"));
    QVERIFY(button && panel);
    QCOMPARE(button->text(), QStringLiteral("Largest Changes"));
    // Hidden until asked for, so that the views keep the window.
    QVERIFY(!panel->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(panel->isVisible());

    // Turns each row into "row,column,first,second,difference" as displayed, so an expected row
    // can be written as one string.
    const auto rowsOf = [](const LargestChangesModel &model) {
        QStringList rows;
        for (int r = 0; r < model.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model.columnCount(); ++c)
                cells << model.data(model.index(r, c)).toString();
            rows << cells.join(',');
        }
        return rows;
    };
    // a - b, worked by hand: -2 at (C, A), then the three cells of |1|, then zeros.
    QCOMPARE(rowsOf(*panel->model()).mid(0, 4),
             QStringList({ "C,A,6,8,-2", "A,B,1,2,-1", "A,C,2,1,1", "B,C,5,4,1" }));
    QCOMPARE(panel->model()->rowCount(), 9);
    QCOMPARE(panel->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("a.csv"));

    // Clicking a header sorts by it.
    QHeaderView *header = panel->table()->horizontalHeader();
    // Header clicks are handled by the viewport. Section 4 is the difference column, and 5 pixels
    // in keeps the click off the border used for resizing.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(4) + 5, header->height() / 2));
    QCOMPARE(rowsOf(*panel->model()).first(), QStringLiteral("C,A,6,8,-2"));

    // The pair the "Lightness" tab subtracts: c - a.
    QVERIFY(window->comparePair(2, 0));
    QCOMPARE(panel->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("c.csv"));
    QCOMPARE(panel->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("a.csv"));
    QCOMPARE(rowsOf(*panel->model()).first(), QStringLiteral("B,B,9,0,9"));
    delete window;
}

void TestCompareWidget::largestChangesExport()
{
    ThreeFrames f;
    FakePrompts prompts;
    QTemporaryDir dir;
    prompts.saveAnswer = dir.filePath("changes.csv");
    auto *window = new CompareWidget(nullptr);
    window->setFrames({ &f.a, &f.b });
    window->setUserPrompts(&prompts);
    QVERIFY(showWindow(window));
    QTest::mouseClick(window->findChild<QToolButton *>(QStringLiteral("largestChangesButton")),
                      Qt::LeftButton);
    auto *panel = window->findChild<LargestChangesPanel *>(QStringLiteral("largestChanges"));
    // The rows in the order shown: by difference, largest first.
    panel->table()->sortByColumn(4, Qt::DescendingOrder);
    QPushButton *exportButton = panel->findChild<QPushButton *>();
    QCOMPARE(exportButton->text(), QStringLiteral("Export CSV\u2026"));
    QTest::mouseClick(exportButton, Qt::LeftButton);
    QCOMPARE(prompts.saveCaption, QStringLiteral("Export Largest Changes"));
    QVERIFY(prompts.saveFilters.startsWith(csvFilter()));
    QVERIFY(prompts.warnings.empty());
    QCOMPARE(readAll(prompts.saveAnswer), QByteArray("row,column,first,second,difference\n"
                                                     "A,C,2,1,1\n"
                                                     "B,C,5,4,1\n"
                                                     "A,A,0,0,0\n"
                                                     "B,A,3,3,0\n"
                                                     "B,B,0,0,0\n"
                                                     "C,B,7,7,0\n"
                                                     "C,C,0,0,0\n"
                                                     "A,B,1,2,-1\n"
                                                     "C,A,6,8,-2\n"));
    // Cancelled: nothing is written.
    QFile::remove(prompts.saveAnswer);
    // Kept because an empty saveAnswer is how the fake prompt reports a cancelled dialog. The file
    // from the first export is removed beforehand, so one found here could only come from the
    // cancelled export.
    const QString answered = prompts.saveAnswer;
    prompts.saveAnswer.clear();
    QTest::mouseClick(exportButton, Qt::LeftButton);
    QVERIFY(!QFileInfo::exists(answered));
    delete window;
}

void TestCompareWidget::failedLargestChangesExportWarns()
{
    ThreeFrames f;
    FakePrompts prompts;
    QTemporaryDir dir;
    // A file where a folder should be: the write fails.
    QFile blocker(dir.filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    prompts.saveAnswer = dir.filePath("file/changes.csv");
    auto *window = new CompareWidget(nullptr);
    window->setFrames({ &f.a, &f.b });
    window->setUserPrompts(&prompts);
    auto *panel = window->findChild<LargestChangesPanel *>(QStringLiteral("largestChanges"));
    // Called directly, so the window need not be shown or the panel opened.
    panel->exportCsv();
    QCOMPARE(int(prompts.warnings.size()), 1);
    QCOMPARE(
        prompts.warnings[0].text,
        QStringLiteral("Could not export the largest changes to \"%1\".").arg(prompts.saveAnswer));
    // Checked just for being present, as the reason for a failed write can be worded differently
    // from system to system.
    QVERIFY(!prompts.warnings[0].detailedText.isEmpty());
    delete window;
}

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCompareWidget)
#include "tst_compare_widget.moc"
