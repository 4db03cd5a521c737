#include "distance/distance_functions.h"
#include "series/series_model.h"
#include "ui/main_widget.h"
#include "ui/states_panel.h"
#include "ui_test_support.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// 40 frames that drift and come back, so that every k finds states of
// several frames.
std::vector<float> fortyValues()
{
    std::vector<float> values;
    for (int i = 0; i < 40; ++i)
        values.push_back(float(std::sin(i * 0.7) * 3.0 + 0.05 * i));
    return values;
}

// The row's rectangle lies wholly inside the view's viewport.
bool rowInView(const QAbstractItemView *view, const QModelIndex &index)
{
    return view->viewport()->rect().contains(view->visualRect(index));
}

} // namespace

// The window at the size it starts at (800 x 500 before it is maximised) and
// at 1280 x 800: the lists show what they hold without scrolling.
class TestMainWidgetLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void framesListShowsTenRows_data();
    void framesListShowsTenRows();
    void statesTableShowsEveryState_data();
    void statesTableShowsEveryState();
    void longSummaryWrapsInsteadOfWidening();

private:
    // Shows the window at `size` with the series; an invalid size places it
    // as the program does before maximising it (800 x 500, widened to the
    // window's least width). Checks the window took the size.
    void showAt(QSize size, const std::vector<float> &values);
    void showStatesPage();
    // Nothing of the states panel lies over another part or outside the window.
    void checkPanelFits();

    FakePrompts prompts;
    std::unique_ptr<Series> series;
    std::unique_ptr<MainWidget> window;
    QTabWidget *sideTabs = nullptr;
    // The size showAt gave the window.
    QSize startSize;
};

void TestMainWidgetLayout::initTestCase()
{
    registerDistanceFunctions();
}

void TestMainWidgetLayout::init()
{
    prompts = FakePrompts();
    window = showMainWindow(prompts);
    QVERIFY(window);
    sideTabs = window->findChild<QTabWidget *>(QStringLiteral("sideTabs"));
    QVERIFY(sideTabs);
}

void TestMainWidgetLayout::cleanup()
{
    window.reset();
    series.reset();
}

void TestMainWidgetLayout::showAt(QSize size, const std::vector<float> &values)
{
    if (size.isValid())
        window->resize(size);
    else
        window->setGeometry(10, 10, 800, 500);
    series = std::make_unique<Series>(values);
    window->seriesModel()->setFrames(series->frames);
    QApplication::processEvents();
    const QSize expected =
        size.isValid() ? size : QSize(800, 500).expandedTo(window->minimumSizeHint());
    QTRY_COMPARE(window->size(), expected);
    QCOMPARE(window->height(), size.isValid() ? size.height() : 500);
    QCOMPARE(window->seriesModel()->frameCount(), int(values.size()));
    startSize = expected;
}

void TestMainWidgetLayout::showStatesPage()
{
    QTabBar *bar = sideTabs->tabBar();
    int page = -1;
    for (int i = 0; i < sideTabs->count(); ++i) {
        if (sideTabs->tabText(i) == QLatin1String("States"))
            page = i;
    }
    QVERIFY(page >= 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    QTRY_VERIFY(window->statesPanel()->isVisible());
}

void TestMainWidgetLayout::checkPanelFits()
{
    const QList<QWidget *> parts =
        window->statesPanel()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *part : parts) {
        if (!part->isVisible())
            continue;
        const QRect area(part->mapTo(window.get(), QPoint(0, 0)), part->size());
        QVERIFY2(window->rect().contains(area), qPrintable(part->objectName()));
        for (QWidget *other : parts) {
            if (other != part && other->isVisible())
                QVERIFY2(!part->geometry().intersects(other->geometry()),
                         qPrintable(part->objectName() + QLatin1Char('/') + other->objectName()));
        }
    }
}

void TestMainWidgetLayout::framesListShowsTenRows_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("start size") << QSize();
    QTest::newRow("1280 x 800") << QSize(1280, 800);
}

void TestMainWidgetLayout::framesListShowsTenRows()
{
    QFETCH(QSize, size);
    showAt(size, fortyValues());
    auto *list = window->findChild<QListView *>(QStringLiteral("framesList"));
    QVERIFY(list);
    QTRY_VERIFY(list->isVisible());
    QCOMPARE(list->model()->rowCount(), 40);
    // The first ten rows, whole, without scrolling.
    QCOMPARE(list->verticalScrollBar()->value(), 0);
    for (int row = 0; row < 10; ++row)
        QVERIFY2(rowInView(list, list->model()->index(row, 0)), qPrintable(QString::number(row)));
    QVERIFY(list->viewport()->height() >= 10 * list->sizeHintForRow(0));
    // The measures stay in view above them.
    auto *measures = window->findChild<QListWidget *>(QStringLiteral("distanceList"));
    QVERIFY(measures->isVisible());
    QCOMPARE(measures->verticalScrollBar()->maximum(), 0);
}

void TestMainWidgetLayout::statesTableShowsEveryState_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("k");
    for (int k : { 3, 12 }) {
        QTest::addRow("start size, k = %d", k) << QSize() << k;
        QTest::addRow("1280 x 800, k = %d", k) << QSize(1280, 800) << k;
    }
}

void TestMainWidgetLayout::statesTableShowsEveryState()
{
    QFETCH(QSize, size);
    QFETCH(int, k);
    showAt(size, fortyValues());
    window->stateCountBox()->setValue(k);
    QTest::mouseClick(window->findStatesButtonWidget(), Qt::LeftButton);
    QCOMPARE(window->seriesModel()->stateCount(), k);
    showStatesPage();

    QTableWidget *table = window->statesPanel()->statesTable();
    QCOMPARE(table->rowCount(), k);
    // Every state's row whole in view, nothing to scroll up or down, and the
    // window kept its size.
    QTRY_COMPARE(table->verticalScrollBar()->maximum(), 0);
    for (int row = 0; row < k; ++row)
        QVERIFY2(rowInView(table, table->model()->index(row, 0)), qPrintable(QString::number(row)));
    QCOMPARE(window->size(), startSize);
    checkPanelFits();
}

void TestMainWidgetLayout::longSummaryWrapsInsteadOfWidening()
{
    // Frames holding a NaN take no part: the summary says how many were left out.
    std::vector<float> values = fortyValues();
    for (int i = 0; i < 40; i += 7)
        values[size_t(i)] = std::numeric_limits<float>::quiet_NaN();
    showAt(QSize(), values);
    showStatesPage();
    QWidget *leftPane = sideTabs->parentWidget();
    const int leftWidth = leftPane->width();
    const int minimumWidth = window->minimumSizeHint().width();

    window->stateCountBox()->setValue(12);
    QTest::mouseClick(window->findStatesButtonWidget(), Qt::LeftButton);
    QCOMPARE(window->seriesModel()->stateCount(), 12);
    QLabel *summary = nullptr;
    for (QLabel *label : window->statesPanel()->findChildren<QLabel *>()) {
        if (label->text().contains(QStringLiteral("left out")))
            summary = label;
    }
    QVERIFY(summary);
    // Longer than the pane is wide: it takes more lines.
    QVERIFY(summary->fontMetrics().horizontalAdvance(summary->text()) > summary->width());
    QApplication::processEvents();
    QTRY_VERIFY(summary->height() >= 2 * summary->fontMetrics().height());
    QCOMPARE(leftPane->width(), leftWidth);
    QCOMPARE(window->minimumSizeHint().width(), minimumWidth);
    QCOMPARE(window->size(), startSize);
    QTableWidget *table = window->statesPanel()->statesTable();
    QCOMPARE(table->verticalScrollBar()->maximum(), 0);
    checkPanelFits();
}

QTEST_MAIN(TestMainWidgetLayout)
#include "tst_main_widget_layout.moc"
