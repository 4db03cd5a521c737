#include "distance/distance_functions.h"
#include "distance/spd_measures.h"
#include "frame/frame.h"
#include "support/fixture_path.h"
#include "ui/compare/compare_widget.h"
#include "ui/distance_widget.h"
#include "ui/frames_list_model.h"
#include "ui/main_widget.h"
#include "ui/user_prompts.h"
#include "ui_test_support.h"
#include "view/chart_geometry.h"

#include <QTabBar>
#include <QTabWidget>
#include <QtTest>
#include <QtWidgets>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>

namespace {

// Events per seed: enough to reach odd states, few enough for a busy CI machine.
constexpr int stormSteps = 4000;
// Invariants are checked after every this many steps as well as at the end.
constexpr int checkEvery = 50;
// Before each step, comparison windows are closed until fewer than this are open.
constexpr int maxCompareWindows = 3;
// The seed CI runs first; others follow in the data table.
constexpr quint32 defaultSeed = 20261216u;

QString examplesDir()
{
    return sourcePath(QStringLiteral("examples"));
}

QString uiFixture(const QString &name)
{
    return QStringLiteral(CORVANE_TEST_DATA "/") + name;
}

std::vector<CompareWidget *> openCompareWindows()
{
    return compareWindows(false);
}

// Qt's own context menus (a scroll bar's) wait in a nested loop for a user
// who would close them; the monkey cannot, so they are not opened.
class NoBuiltInMenus : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return event->type() == QEvent::ContextMenu && qobject_cast<QScrollBar *>(watched);
    }
};

} // namespace

class TestMonkey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void storm_data();
    void storm();

private:
    quint32 random(quint32 bound);
    bool chance(quint32 percent);
    QPoint randomPointIn(const QRect &rect);
    QStringList chooseFiles();

    // Mouse actions, in coordinates of `target`, sent to its top-level window
    // so that Qt picks the receiving widget as for a real mouse.
    void moveTo(QWidget *target, QPoint point);
    void click(QWidget *target, QPoint point, Qt::MouseButton button);
    void doubleClick(QWidget *target, QPoint point, Qt::MouseButton button);
    void drag(QWidget *target, QPoint from, QPoint to, Qt::MouseButton button);

    void randomMouseAction(QWidget *target, const QRect &area);
    void closePopups();
    void actOnChart();
    void switchMeasure();
    void pressButton(const char *name);
    void pressCompare();
    void resizeSomething();
    void checkInvariants();

    NoBuiltInMenus noBuiltInMenus;
    std::mt19937 rng;
    QStringList examples;
    std::unique_ptr<MainWidget> window;
    FakePrompts prompts;
    std::ostringstream diagnostics;
    DistanceWidget *view = nullptr;
    QListWidget *distanceList = nullptr;
    QListView *framesList = nullptr;
    int comparesOpened = 0;
    int badFileChosen = 0;
    // Where the last mouse event happened, in screen coordinates.
    QPoint lastGlobal;
    // How often an exact effect on a node was checked: hover, mark, recentre.
    int nodeChecks[3] = {};
};

void TestMonkey::initTestCase()
{
    registerDistanceFunctions();
    qApp->installEventFilter(&noBuiltInMenus);
    const QDir dir(examplesDir());
    for (const QString &name : dir.entryList({ QStringLiteral("*.csv") }, QDir::Files, QDir::Name))
        examples << dir.filePath(name);
    QVERIFY2(examples.size() >= 3, qPrintable(examplesDir()));
}

void TestMonkey::cleanup()
{
    // Comparison windows delete themselves when closed.
    for (CompareWidget *compare : openCompareWindows())
        compare->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(compareWindows(true).empty());
    window.reset();
}

quint32 TestMonkey::random(quint32 bound)
{
    // The engine's output is fixed by the standard; the distributions are not.
    return quint32(rng() % bound);
}

bool TestMonkey::chance(quint32 percent)
{
    return random(100) < percent;
}

QPoint TestMonkey::randomPointIn(const QRect &rect)
{
    return QPoint(rect.left() + int(random(quint32(std::max(1, rect.width())))),
                  rect.top() + int(random(quint32(std::max(1, rect.height())))));
}

QStringList TestMonkey::chooseFiles()
{
    // Now and then the user cancels.
    if (chance(8))
        return {};
    QStringList pool = examples;
    std::vector<QString> shuffled(pool.begin(), pool.end());
    for (size_t i = shuffled.size(); i > 1; --i)
        std::swap(shuffled[i - 1], shuffled[random(quint32(i))]);
    QStringList chosen;
    const quint32 count = 1 + random(quint32(shuffled.size()));
    for (quint32 i = 0; i < count; ++i)
        chosen << shuffled[i];
    // Files that fail or do not fit, at a random place.
    if (chance(10)) {
        chosen.insert(random(quint32(chosen.size() + 1)), uiFixture(QStringLiteral("bad.csv")));
        ++badFileChosen;
    }
    if (chance(5))
        chosen.insert(random(quint32(chosen.size() + 1)), uiFixture(QStringLiteral("three.csv")));
    return chosen;
}

void TestMonkey::moveTo(QWidget *target, QPoint point)
{
    QWidget *top = target->window();
    QTest::mouseMove(top->windowHandle(), target->mapTo(top, point));
    lastGlobal = target->mapToGlobal(point);
}

void TestMonkey::click(QWidget *target, QPoint point, Qt::MouseButton button)
{
    QWidget *top = target->window();
    lastGlobal = target->mapToGlobal(point);
    QTest::mouseClick(top->windowHandle(), button, {}, target->mapTo(top, point));
}

void TestMonkey::doubleClick(QWidget *target, QPoint point, Qt::MouseButton button)
{
    QWidget *top = target->window();
    lastGlobal = target->mapToGlobal(point);
    QTest::mouseDClick(top->windowHandle(), button, {}, target->mapTo(top, point));
}

void TestMonkey::drag(QWidget *target, QPoint from, QPoint to, Qt::MouseButton button)
{
    QWidget *top = target->window();
    QWindow *handle = top->windowHandle();
    const QRect inside(QPoint(0, 0), top->size());
    QTest::mousePress(handle, button, {}, target->mapTo(top, from));
    const int steps = 1 + int(random(5));
    for (int i = 1; i <= steps; ++i) {
        const QPoint step = from + (to - from) * i / steps;
        // QTest warns about points beyond the window; a real mouse stays on screen.
        const QPoint there = target->mapTo(top, step);
        QTest::mouseMove(handle, QPoint(std::clamp(there.x(), 0, inside.right()),
                                        std::clamp(there.y(), 0, inside.bottom())));
    }
    const QPoint end = target->mapTo(top, to);
    const QPoint last(std::clamp(end.x(), 0, inside.right()),
                      std::clamp(end.y(), 0, inside.bottom()));
    QTest::mouseRelease(handle, button, {}, last);
    lastGlobal = top->mapToGlobal(last);
}

void TestMonkey::randomMouseAction(QWidget *target, const QRect &area)
{
    const QPoint point = randomPointIn(area);
    const Qt::MouseButton button = chance(75) ? Qt::LeftButton : Qt::RightButton;
    const quint32 kind = random(100);
    if (kind < 50)
        moveTo(target, point);
    else if (kind < 70)
        click(target, point, button);
    else if (kind < 85)
        doubleClick(target, point, button);
    else
        drag(target, point, randomPointIn(area), button);
}

void TestMonkey::closePopups()
{
    // A click may have opened a popup (the Frames list's order box): it takes
    // every mouse event until closed, so the monkey closes it as a user would.
    while (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        QCoreApplication::processEvents();
    }
}

void TestMonkey::actOnChart()
{
    closePopups();
    // A drag that ends on the view tabs may have brought another view to the
    // front; the monkey returns to the chart's tab as a user would.
    if (!view->isVisible()) {
        QTabWidget *tabs = window->viewTabsWidget();
        QTabBar *bar = tabs->tabBar();
        click(bar, bar->tabRect(tabs->indexOf(view)).center(), Qt::LeftButton);
        QCOMPARE(tabs->currentWidget(), static_cast<QWidget *>(view));
    }
    const std::vector<Frame *> frames = view->shownFrames();
    const size_t n = frames.size();
    QPoint point = randomPointIn(view->rect());
    // Aim at a node half of the time: random points mostly hit the background.
    if (n > 0 && chance(50)) {
        // The geometry the chart draws with, for its current size, distances and view.
        const std::vector<QPoint> points =
            view->chartGeometry().framePoints(view->currentDistances(), view->centerIndex());
        point = points[random(quint32(n))] + QPoint(int(random(21)) - 10, int(random(21)) - 10);
    }
    point.setX(std::clamp(point.x(), 0, view->width() - 1));
    point.setY(std::clamp(point.y(), 0, view->height() - 1));

    // With the picking image up to date, the effect of a plain action is known.
    const bool fresh = !view->needsRedraw() && view->pickingImage().rect().contains(point);
    const unsigned int pick = fresh ? view->pickingImage().pixel(point) & 0xffffffu : 0u;
    const bool onNode = fresh && pick >= 1 && pick <= n;
    const int index = int(pick) - 1;
    const std::vector<int> selectedBefore = view->selectedFlags();
    Frame *centreBefore = view->currentCenterFrame();

    const quint32 kind = random(100);
    if (kind < 40) {
        // Qt drops a move to where the mouse already is, as a real mouse sends none.
        const bool moves = view->mapToGlobal(point) != lastGlobal;
        moveTo(view, point);
        if (fresh && moves) {
            const std::vector<int> &hovered = view->hoveredFlags();
            const int count = int(std::count(hovered.begin(), hovered.end(), 1));
            QCOMPARE(count, onNode ? 1 : 0);
            if (onNode) {
                QCOMPARE(hovered[size_t(index)], 1);
                ++nodeChecks[0];
            }
        }
    } else if (kind < 65) {
        const Qt::MouseButton button = chance(70) ? Qt::LeftButton : Qt::RightButton;
        click(view, point, button);
        std::vector<int> expected = selectedBefore;
        if (onNode && button == Qt::LeftButton)
            expected[size_t(index)] = 1 - expected[size_t(index)];
        if (fresh)
            QCOMPARE(view->selectedFlags(), expected);
        nodeChecks[1] += onNode && button == Qt::LeftButton;
    } else if (kind < 85) {
        const Qt::MouseButton button = chance(70) ? Qt::LeftButton : Qt::RightButton;
        doubleClick(view, point, button);
        if (onNode && button == Qt::LeftButton) {
            // The new centre clears every mark; the release after the double
            // click still picks the old layout and marks the node once more.
            QCOMPARE(view->currentCenterFrame(), frames[size_t(index)]);
            std::vector<int> expected(n, 0);
            expected[size_t(index)] = 1;
            QCOMPARE(view->selectedFlags(), expected);
            QCOMPARE(view->hoveredFlags(), std::vector<int>(n, 0));
            ++nodeChecks[2];
        } else if (fresh) {
            QCOMPARE(view->currentCenterFrame(), centreBefore);
            if (button == Qt::RightButton)
                QCOMPARE(view->selectedFlags(), selectedBefore);
        }
    } else {
        drag(view, point, randomPointIn(view->rect().adjusted(-30, -30, 30, 30)),
             chance(70) ? Qt::LeftButton : Qt::RightButton);
    }
}

void TestMonkey::switchMeasure()
{
    closePopups();
    // A click on the left pane's tabs may have brought the States page to the
    // front; the monkey returns to the measures' page as a user would.
    if (!distanceList->isVisible()) {
        auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("sideTabs"));
        QVERIFY(tabs);
        QTabBar *bar = tabs->tabBar();
        click(bar, bar->tabRect(0).center(), Qt::LeftButton);
        QVERIFY(distanceList->isVisible());
    }
    const int row = int(random(quint32(distanceList->count())));
    QListWidgetItem *item = distanceList->item(row);
    distanceList->scrollToItem(item);
    const QRect rect = distanceList->visualItemRect(item);
    if (!distanceList->viewport()->rect().intersects(rect))
        return; // the list is squeezed too small to show the row
    const QPoint point = rect.intersected(distanceList->viewport()->rect()).center();
    // A user's double-click: a click first, then the double-click.
    click(distanceList->viewport(), point, Qt::LeftButton);
    // A press can scroll a list too short for its rows (the pressed row comes
    // into view): the double-click takes the row now under the pointer, as a
    // user's would, and when its own press scrolls the list again, which row
    // its events reach is the list's affair and nothing is checked.
    item = distanceList->itemAt(point);
    if (!item)
        return;
    const QRect before = distanceList->visualItemRect(item);
    doubleClick(distanceList->viewport(), point, Qt::LeftButton);
    if (distanceList->visualItemRect(item) != before)
        return;

    QCOMPARE(view->distanceFunction(), item->text());
    const DistanceFunction measure = findDistanceFunction(item->text());
    QVERIFY(measure);
    const std::vector<Frame *> &frames = view->shownFrames();
    QCOMPARE(view->currentDistances().size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const float expected = measure(*view->currentCenterFrame(), *frames[i]);
        const float actual = view->currentDistances()[i];
        QVERIFY((std::isnan(expected) && std::isnan(actual)) || expected == actual);
    }
}

void TestMonkey::pressButton(const char *name)
{
    auto *button = window->findChild<QPushButton *>(QLatin1String(name));
    QVERIFY(button);
    if (!button->visibleRegion().isEmpty())
        click(button, button->visibleRegion().boundingRect().center(), Qt::LeftButton);
}

void TestMonkey::pressCompare()
{
    closePopups();
    const std::vector<CompareWidget *> before = openCompareWindows();
    std::vector<Frame *> marked;
    view->selectedFrames(marked);

    auto *button = window->findChild<QPushButton *>(QStringLiteral("compareButton"));
    QVERIFY(button);
    QVERIFY(!button->visibleRegion().isEmpty());
    click(button, button->visibleRegion().boundingRect().center(), Qt::LeftButton);

    const std::vector<CompareWidget *> after = openCompareWindows();
    QCOMPARE(after.size(), before.size() + 1);
    CompareWidget *opened = nullptr;
    for (CompareWidget *compare : after) {
        if (std::find(before.begin(), before.end(), compare) == before.end())
            opened = compare;
    }
    QVERIFY(opened);
    ++comparesOpened;
    QCOMPARE(opened->windowTitle(), QStringLiteral("Frame Compare"));
    QStringList expected;
    if (!marked.empty())
        expected << QStringLiteral("Bar");
    if (marked.size() >= 2)
        expected << QStringLiteral("Lightness");
    QCOMPARE(tabTexts(opened), expected);
}

void TestMonkey::resizeSomething()
{
    const std::vector<CompareWidget *> compares = openCompareWindows();
    QWidget *target = window.get();
    if (!compares.empty() && chance(30))
        target = compares[random(quint32(compares.size()))];
    // Now and then absurdly small; layouts keep their minimum.
    const QSize size = chance(10) ? QSize(1 + int(random(60)), 1 + int(random(60)))
                                  : QSize(200 + int(random(1200)), 150 + int(random(750)));
    target->resize(size);
    QCoreApplication::processEvents();
}

void TestMonkey::checkInvariants()
{
    QCoreApplication::processEvents();
    const std::vector<Frame *> &frames = view->shownFrames();
    const size_t n = frames.size();
    QCOMPARE(view->hoveredFlags().size(), n);
    QCOMPARE(view->selectedFlags().size(), n);
    QCOMPARE(view->currentDistances().size(), n);
    for (size_t i = 0; i < n; ++i) {
        const unsigned int color = unsigned(i + 1);
        QCOMPARE(view->frameForColor(color), frames[i]);
        QCOMPARE(view->colorForFrame(frames[i]), color);
    }
    QCOMPARE(view->frameForColor(0u), nullptr);
    QCOMPARE(view->frameForColor(unsigned(n + 1)), nullptr);

    int hoveredCount = 0;
    for (int flag : view->hoveredFlags()) {
        QVERIFY(flag == 0 || flag == 1);
        hoveredCount += flag;
    }
    QVERIFY(hoveredCount <= 1);
    for (int flag : view->selectedFlags())
        QVERIFY(flag == 0 || flag == 1);

    Frame *centre = view->currentCenterFrame();
    QCOMPARE(centre == nullptr, n == 0);
    if (centre)
        QVERIFY(std::find(frames.begin(), frames.end(), centre) != frames.end());

    // The frame list shows every loaded frame, repeated names included,
    // sorted by name, and each row reaches its own frame.
    QStringList names;
    for (const Frame *frame : frames) {
        QCOMPARE(frame->conceptCount(), centre->conceptCount());
        names << frame->name();
    }
    names.sort();
    QStringList listed;
    std::set<int> reached;
    for (int i = 0; i < rowCount(framesList); ++i) {
        listed << rowData(framesList, i, FramesListModel::FrameNameRole).toString();
        const int index = rowData(framesList, i, FramesListModel::FrameIndexRole).toInt();
        QCOMPARE(frames[size_t(index)]->name(), listed.back());
        reached.insert(index);
    }
    QCOMPARE(listed, names);
    QCOMPARE(reached.size(), frames.size());

    QVERIFY(window->isVisible());
    // A closed comparison window is gone, not merely hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(compareWindows(true).size(), openCompareWindows().size());
}

void TestMonkey::storm_data()
{
    QTest::addColumn<quint32>("seed");

    const QByteArray replay = qgetenv("CORVANE_MONKEY_SEED");
    if (!replay.isEmpty()) {
        bool ok = false;
        const quint32 seed = replay.trimmed().toUInt(&ok);
        if (!ok)
            qFatal("CORVANE_MONKEY_SEED must be an unsigned number, not \"%s\"",
                   replay.constData());
        QTest::newRow("replay") << seed;
        return;
    }
    QTest::newRow("default") << defaultSeed;
    QTest::newRow("seed 1") << 1u;
    QTest::newRow("seed 2") << 4057218u;
    QTest::newRow("seed 3") << 2718281828u;
}

void TestMonkey::storm()
{
    QFETCH(quint32, seed);
    qInfo("monkey seed %u (replay with CORVANE_MONKEY_SEED=%u)", seed, seed);
    rng.seed(seed);
    diagnostics.str(std::string());
    comparesOpened = 0;
    badFileChosen = 0;
    std::fill(std::begin(nodeChecks), std::end(nodeChecks), 0);

    prompts = FakePrompts();
    prompts.chooser = [this] { return chooseFiles(); };
    window = std::make_unique<MainWidget>();
    window->setUserPrompts(&prompts);
    window->resize(900, 600);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    view = window->distanceView();
    distanceList = window->findChild<QListWidget *>(QStringLiteral("distanceList"));
    framesList = window->findChild<QListView *>(QStringLiteral("framesList"));
    QVERIFY(view && distanceList && framesList);
    view->setDiagnosticStream(diagnostics);
    // The chart's and the views' context menus open on right presses; the
    // user closes each one with Escape.
    const MenuAnswer menuCloser;

    // Start from the whole series.
    prompts.chooser = [this] { return examples; };
    pressButton("loadFramesButton");
    QCOMPARE(int(view->shownFrames().size()), int(examples.size()));
    prompts.chooser = [this] { return chooseFiles(); };

    for (int step = 1; step <= stormSteps; ++step) {
        // Stray clicks open comparison windows too; the user closes some.
        for (std::vector<CompareWidget *> open = openCompareWindows();
             int(open.size()) >= maxCompareWindows; open = openCompareWindows()) {
            open.front()->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        const quint32 roll = random(1000);
        const std::vector<CompareWidget *> compares = openCompareWindows();
        if (roll < 550) {
            actOnChart();
        } else if (roll < 640) {
            randomMouseAction(framesList->viewport(), framesList->viewport()->rect());
        } else if (roll < 700) {
            randomMouseAction(distanceList->viewport(), distanceList->viewport()->rect());
        } else if (roll < 760) {
            pressButton(chance(50) ? "loadMinButton" : "loadMaxButton");
        } else if (roll < 800) {
            randomMouseAction(window.get(), window->rect());
        } else if (roll < 880) {
            if (compares.empty())
                pressCompare();
            else {
                QWidget *compare = compares[random(quint32(compares.size()))];
                randomMouseAction(compare, compare->rect());
            }
        } else if (roll < 910) {
            switchMeasure();
        } else if (roll < 930) {
            pressCompare();
        } else if (roll < 950) {
            pressButton("loadFramesButton");
        } else if (roll < 990) {
            resizeSomething();
        } else if (!compares.empty()) {
            compares[random(quint32(compares.size()))]->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (QTest::currentTestFailed()) {
            qInfo("failed at step %d of seed %u", step, seed);
            return;
        }
        if (step % checkEvery == 0 || step == stormSteps) {
            checkInvariants();
            if (QTest::currentTestFailed()) {
                qInfo("invariant broken by step %d of seed %u", step, seed);
                return;
            }
        }
    }

    // Every warning names a chosen file that fails or does not fit the first
    // frame, and the file with a bad value is warned about every time. A
    // stray click on "Open Session…" is answered with frame files too, which
    // are no session.
    const QString prefix = QStringLiteral("Failed to load file: ");
    const QString sessionPrefix = QStringLiteral("Unable to open the session: ");
    int badWarnings = 0;
    for (const FakePrompts::Warning &warning : prompts.warnings) {
        const QString &text = warning.text;
        // A measure between SPD frames gives nan for every frame that is not
        // one (most example frames), so a search under it may find no
        // finite mean; no other measure may.
        if (text.startsWith(QLatin1String("No frame has a finite mean distance"))) {
            const QRegularExpression measure(
                QStringLiteral("^The measure \"(.*)\" gives no finite distance"));
            const QRegularExpressionMatch named = measure.match(warning.detailedText);
            QVERIFY2(named.hasMatch() && isSpdMeasure(findDistanceFunction(named.captured(1))),
                     qPrintable(text + QLatin1Char(' ') + warning.detailedText));
            continue;
        }
        // Switching to an SPD measure, or loading under one, tells once how
        // many frames it leaves out.
        const QRegularExpression leftOut(QStringLiteral(
            "^(\\d+) of (\\d+) frames takes? no part in the (.*?)(, shrinkage [0-9.]+)?: "));
        if (const QRegularExpressionMatch told = leftOut.match(text); told.hasMatch()) {
            QVERIFY2(isSpdMeasure(findDistanceFunction(told.captured(3)))
                         && told.captured(1).toInt() >= 1
                         && told.captured(1).toInt() <= told.captured(2).toInt(),
                     qPrintable(text));
            continue;
        }
        if (text.startsWith(sessionPrefix)) {
            const QString path = text.mid(sessionPrefix.size());
            QVERIFY2(examples.contains(path) || path == uiFixture(QStringLiteral("bad.csv"))
                         || path == uiFixture(QStringLiteral("three.csv")),
                     qPrintable(text));
            continue;
        }
        QVERIFY2(text.startsWith(prefix), qPrintable(text));
        const QString path = text.mid(prefix.size());
        QVERIFY2(path == uiFixture(QStringLiteral("bad.csv"))
                     || path == uiFixture(QStringLiteral("three.csv")) || examples.contains(path),
                 qPrintable(text));
        badWarnings += path == uiFixture(QStringLiteral("bad.csv"));
    }
    QCOMPARE(badWarnings, badFileChosen);
    // Stale picks are allowed, but only in their documented form.
    const QStringList lines =
        QString::fromStdString(diagnostics.str()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QRegularExpression stale(QStringLiteral("^Failed to find color: \\d+$"));
    for (const QString &line : lines)
        QVERIFY2(stale.match(line).hasMatch(), qPrintable(line));
    qInfo("seed %u: %d file dialogs, %d warnings, %d comparison windows, %d stale picks; "
          "node checks: %d hovers, %d marks, %d recentres",
          seed, prompts.dialogs, int(prompts.warnings.size()), comparesOpened, int(lines.size()),
          nodeChecks[0], nodeChecks[1], nodeChecks[2]);
}

QTEST_MAIN(TestMonkey)
#include "tst_monkey.moc"
