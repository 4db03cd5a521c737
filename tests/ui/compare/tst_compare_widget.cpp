#include "ui/compare/compare_widget.h"

#include "app/general_exception.h"
#include "compare_fixtures.h"
#include "support/raised_message.h"
#include "ui/compare/bar_diff.h"
#include "ui/compare/lightness_diff.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QtTest>

using namespace fixtures;

namespace {

const std::vector<float> cellsA { 0.0f, 1.0f, 2.0f, 3.0f, 0.0f, 5.0f, 6.0f, 7.0f, 0.0f };
const std::vector<float> cellsB { 0.0f, 2.0f, 1.0f, 3.0f, 0.0f, 4.0f, 8.0f, 7.0f, 0.0f };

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
    window->setGeometry(100, 100, 700, 700);
    window->show();
    return QTest::qWaitForWindowExposed(window);
}

// What tab `index` shows once it is the current tab.
QImage tabPicture(QTabWidget *tabs, int index)
{
    tabs->setCurrentIndex(index);
    QCoreApplication::processEvents();
    return tabs->widget(index)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestCompareWidget : public QObject
{
    Q_OBJECT

private slots:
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
};

void TestCompareWidget::titledTopLevelWindow()
{
    auto *window = new CompareWidget(nullptr);
    QCOMPARE(window->windowTitle(), QStringLiteral("Frame Compare"));
    QVERIFY(window->isWindow());
    delete window;
}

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
    std::vector<Frame *> selected { &a, &b, &a };
    selected.resize(size_t(frameCount));

    auto *window = new CompareWidget(nullptr);
    window->setFrames(selected);
    QTabWidget *tabs = tabsOf(window);
    QVERIFY(tabs);
    QTEST(tabNames(tabs), "names");
    if (frameCount >= 1)
        QVERIFY(dynamic_cast<BarDiff *>(tabs->widget(0)));
    if (frameCount >= 2)
        QVERIFY(dynamic_cast<LightnessDiff *>(tabs->widget(1)));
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
    window->setFrames({ nullptr, &a, nullptr, &b, nullptr });
    QTabWidget *tabs = tabsOf(window);
    QCOMPARE(tabNames(tabs), (QStringList { "Bar", "Lightness" }));
    QVERIFY(showWindow(window));

    // The lightness tab compares a with b, as a view made from them directly does.
    const QImage shown = tabPicture(tabs, 1);
    LightnessDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> direct(prototype.createDiff({ &a, &b }));
    QCOMPARE(shown, render(*direct, shown.width(), shown.height()));
    delete window;
}

void TestCompareWidget::copiesIndependentOfOriginals()
{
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
    QTRY_VERIFY(window.isNull());
    QVERIFY(bar.isNull());
    QVERIFY(lightness.isNull());
    // The originals are untouched.
    QCOMPARE(a.cell(0, 1), 1.0f);
    QCOMPARE(b.name(), QStringLiteral("b"));
}

namespace {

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
    Frame b = makeFrame("<i>b</i>", 3, cellsB);
    const std::vector<QRgb> colors = barColorsAfterSeed(17, 2);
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
    static_cast<DiffWidget *>(tabs->widget(1))->fillContextMenu(menu);
    menu.actions().first()->trigger();
    QVERIFY(legend->text().contains("#0072b2"));
    shown = legend->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(containsColor(shown, qRgb(0, 114, 178)) && containsColor(shown, qRgb(230, 159, 0)));

    tabs->setCurrentIndex(0);
    QVERIFY(legend->text().contains(QColor(colors[0]).name()));
    delete window;
}

void TestCompareWidget::noLegendWithoutViews()
{
    auto *window = new CompareWidget(nullptr);
    window->setFrames({});
    QVERIFY(showWindow(window));
    auto *legend = window->findChild<QLabel *>(QStringLiteral("legend"));
    QVERIFY(legend && !legend->isVisible());
    delete window;
}

QTEST_MAIN(TestCompareWidget)
#include "tst_compare_widget.moc"
