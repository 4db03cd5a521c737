#include "distance/distance_functions.h"
#include "frame/frame.h"
#include "series/series_model.h"
#include "ui/distance_widget.h"
#include "ui/main_widget.h"
#include "ui/user_prompts.h"
#include "ui_test_support.h"

#include <QtTest>
#include <QtWidgets>

#include <cmath>

// The "Distance Functions" list of the main window: every measure in view at
// the window's start size and at the usual screen sizes, reached with the
// mouse and with the keyboard, and the measure in use current after a switch.

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(CORVANE_TEST_DATA "/") + name;
}

// How a double-click reaches the list: a click and then the double-click
// event, or the whole sequence a window system gives (the second press
// before the double-click event).
enum class DoubleClick { ClickThenDClick, PressReleasePressDClickRelease };

void doubleClickAt(QWidget *viewport, QPoint point, DoubleClick way)
{
    if (way == DoubleClick::ClickThenDClick) {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, point);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
        return;
    }
    sendMouse(viewport, QEvent::MouseButtonPress, Qt::LeftButton, point);
    sendMouse(viewport, QEvent::MouseButtonRelease, Qt::LeftButton, point);
    sendMouse(viewport, QEvent::MouseButtonPress, Qt::LeftButton, point);
    sendMouse(viewport, QEvent::MouseButtonDblClick, Qt::LeftButton, point);
    sendMouse(viewport, QEvent::MouseButtonRelease, Qt::LeftButton, point);
}

// The window sizes the list must fit: none is the size the window starts
// with (its own size hint), then the size the other window tests ask for
// (the window keeps its minimum size when that is larger) and a common
// laptop screen.
void addSizes()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("start size") << QSize();
    QTest::newRow("900x600") << QSize(900, 600);
    QTest::newRow("1280x800") << QSize(1280, 800);
}

} // namespace

Q_DECLARE_METATYPE(DoubleClick)

class TestMeasuresList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void everyRowInView_data();
    void everyRowInView();
    void doubleClickSwitches_data();
    void doubleClickSwitches();
    void returnSwitchesToTheCurrentRow_data();
    void returnSwitchesToTheCurrentRow();
    void failedSwitchLeavesTheMeasureInUseCurrent_data();
    void failedSwitchLeavesTheMeasureInUseCurrent();
    void measureInUsePaintedAsCurrent();

private:
    // Shows a new window at `size` (its start size when invalid) with
    // a.csv, b.csv and c.csv loaded.
    void showWindow(QSize size);
    // Makes `row`'s measure the one in use when it is not, so that switching
    // to `row` changes something.
    void useAnotherMeasureThan(int row);
    // The measure in use is `row`'s: the chart's measure and distances, and
    // the list's bold mark and current row.
    void checkInUse(int row);

    std::unique_ptr<MainWidget> window;
    FakePrompts prompts;
    QListWidget *list = nullptr;
    DistanceWidget *view = nullptr;
};

void TestMeasuresList::initTestCase()
{
    registerDistanceFunctions();
}

void TestMeasuresList::cleanup()
{
    window.reset();
}

void TestMeasuresList::showWindow(QSize size)
{
    prompts = FakePrompts();
    window = std::make_unique<MainWidget>();
    window->setUserPrompts(&prompts);
    if (size.isValid())
        window->resize(size);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    list = window->findChild<QListWidget *>(QStringLiteral("distanceList"));
    view = window->distanceView();
    QVERIFY(list && view);
    window->loadFrameFiles({ fixture("a.csv"), fixture("b.csv"), fixture("c.csv") });
    QCOMPARE(view->shownFrames().size(), size_t(3));
}

void TestMeasuresList::useAnotherMeasureThan(int row)
{
    if (view->distanceFunction() != list->item(row)->text())
        return;
    window->seriesModel()->setMeasure(list->item((row + 1) % list->count())->text());
    view->refreshDistances();
    QVERIFY(view->distanceFunction() != list->item(row)->text());
}

void TestMeasuresList::checkInUse(int row)
{
    const QString name = list->item(row)->text();
    QCOMPARE(view->distanceFunction(), name);
    const DistanceFunction measure = findDistanceFunction(name);
    QVERIFY(measure);
    const std::vector<Frame *> &frames = view->shownFrames();
    QCOMPARE(view->currentDistances().size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const float expected = measure(*view->currentCenterFrame(), *frames[i]);
        const float actual = view->currentDistances()[i];
        QVERIFY((std::isnan(expected) && std::isnan(actual)) || expected == actual);
    }
    QCOMPARE(list->currentItem(), list->item(row));
    QCOMPARE(list->selectedItems(), QList<QListWidgetItem *>({ list->item(row) }));
    for (int other = 0; other < list->count(); ++other)
        QCOMPARE(list->item(other)->font().bold(), other == row);
}

void TestMeasuresList::everyRowInView_data()
{
    addSizes();
}

void TestMeasuresList::everyRowInView()
{
    QFETCH(QSize, size);
    showWindow(size);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(list->count() >= 6);
    const QRect viewport = list->viewport()->rect();
    for (int row = 0; row < list->count(); ++row)
        QVERIFY2(viewport.contains(list->visualItemRect(list->item(row))),
                 qPrintable(list->item(row)->text()));
    // Nothing to scroll, and no name cut at the list's side.
    QCOMPARE(list->verticalScrollBar()->maximum(), 0);
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
}

void TestMeasuresList::doubleClickSwitches_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<DoubleClick>("way");
    QTest::addColumn<int>("row");
    const std::vector<std::pair<const char *, QSize>> sizes = { { "start size", QSize() },
                                                                { "1280x800", QSize(1280, 800) } };
    const std::vector<std::pair<const char *, DoubleClick>> ways = {
        { "click, double-click", DoubleClick::ClickThenDClick },
        { "press, release, press, double-click, release",
          DoubleClick::PressReleasePressDClickRelease }
    };
    std::vector<QString> names;
    listDistanceFunctions(names);
    for (const auto &[sizeName, size] : sizes)
        for (const auto &[wayName, way] : ways)
            for (int row = 0; row < int(names.size()); ++row)
                QTest::addRow("%s, %s, %s", sizeName, wayName, qPrintable(names[size_t(row)]))
                    << size << way << row;
}

void TestMeasuresList::doubleClickSwitches()
{
    QFETCH(QSize, size);
    QFETCH(DoubleClick, way);
    QFETCH(int, row);
    showWindow(size);
    if (QTest::currentTestFailed())
        return;
    useAnotherMeasureThan(row);
    // The user brings the row into view (nothing to do when every row
    // shows) and double-clicks it.
    QListWidgetItem *item = list->item(row);
    list->scrollToItem(item);
    doubleClickAt(list->viewport(), list->visualItemRect(item).center(), way);
    checkInUse(row);
}

void TestMeasuresList::returnSwitchesToTheCurrentRow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("row");
    std::vector<QString> names;
    listDistanceFunctions(names);
    for (int row = 0; row < int(names.size()); ++row) {
        const QByteArray name = names[size_t(row)].toUtf8();
        QTest::addRow("start size, Return, %s", name.constData())
            << QSize() << int(Qt::Key_Return) << row;
        QTest::addRow("1280x800, Return, %s", name.constData())
            << QSize(1280, 800) << int(Qt::Key_Return) << row;
        QTest::addRow("1280x800, Enter, %s", name.constData())
            << QSize(1280, 800) << int(Qt::Key_Enter) << row;
    }
}

void TestMeasuresList::returnSwitchesToTheCurrentRow()
{
    QFETCH(QSize, size);
    QFETCH(int, key);
    QFETCH(int, row);
    showWindow(size);
    if (QTest::currentTestFailed())
        return;
    useAnotherMeasureThan(row);
    list->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTRY_VERIFY(list->hasFocus());
    // The arrow keys walk from the measure in use to the row; the measure in
    // use does not change on the way.
    const QString before = view->distanceFunction();
    while (list->currentRow() != row) {
        const int from = list->currentRow();
        QTest::keyClick(list, from < row ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(list->currentRow(), from < row ? from + 1 : from - 1);
        QCOMPARE(view->distanceFunction(), before);
    }
    QTest::keyClick(list, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    checkInUse(row);
}

void TestMeasuresList::failedSwitchLeavesTheMeasureInUseCurrent_data()
{
    QTest::addColumn<bool>("keyboard");
    QTest::newRow("double-click") << false;
    QTest::newRow("Return") << true;
}

void TestMeasuresList::failedSwitchLeavesTheMeasureInUseCurrent()
{
    // A row whose name no measure is registered under: the switch to it is
    // refused (the measure stays) and the current row goes back to the
    // measure in use.
    QFETCH(bool, keyboard);
    showWindow(QSize(1280, 800));
    if (QTest::currentTestFailed())
        return;
    const int inUse = list->currentRow();
    QCOMPARE(list->item(inUse)->text(), view->distanceFunction());
    const int gone = inUse == 0 ? 1 : 0;
    list->item(gone)->setText(QStringLiteral("Measure Not Registered"));
    QVERIFY(!findDistanceFunction(list->item(gone)->text()));

    if (keyboard) {
        list->setFocus();
        list->setCurrentRow(gone);
        QTest::keyClick(list, Qt::Key_Return);
    } else {
        doubleClickAt(list->viewport(), list->visualItemRect(list->item(gone)).center(),
                      DoubleClick::PressReleasePressDClickRelease);
    }
    checkInUse(inUse);
}

void TestMeasuresList::measureInUsePaintedAsCurrent()
{
    // On screen the measure in use is the highlighted row, also after a
    // single click on another row and after a switch.
    showWindow(QSize());
    if (QTest::currentTestFailed())
        return;
    const auto highlighted = [this] {
        QImage image = list->viewport()->grab().toImage();
        std::vector<int> rows;
        const QColor highlight =
            list->palette().color(list->isActiveWindow() ? QPalette::Active : QPalette::Inactive,
                                  QPalette::Highlight);
        for (int row = 0; row < list->count(); ++row) {
            const QRect rect = list->visualItemRect(list->item(row));
            // The row's left margin, before its name.
            const QPoint probe(rect.left() + 1, rect.center().y());
            // The style may shade a focused selection a little.
            const QColor seen = image.pixelColor(probe * image.devicePixelRatio());
            if (std::abs(seen.red() - highlight.red()) <= 8
                && std::abs(seen.green() - highlight.green()) <= 8
                && std::abs(seen.blue() - highlight.blue()) <= 8)
                rows.push_back(row);
        }
        return rows;
    };
    QCOMPARE(highlighted(), std::vector<int>({ list->currentRow() }));
    QCOMPARE(list->item(list->currentRow())->text(), view->distanceFunction());

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    QCOMPARE(highlighted(), std::vector<int>({ list->currentRow() }));
    QCOMPARE(list->item(list->currentRow())->text(), view->distanceFunction());

    doubleClickAt(list->viewport(), list->visualItemRect(list->item(0)).center(),
                  DoubleClick::PressReleasePressDClickRelease);
    QCOMPARE(view->distanceFunction(), list->item(0)->text());
    QCOMPARE(highlighted(), std::vector<int>({ 0 }));
}

QTEST_MAIN(TestMeasuresList)
#include "tst_measures_list.moc"
