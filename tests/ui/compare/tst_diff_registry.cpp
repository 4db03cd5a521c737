/*
 * Checks how createDiffWidgets() fills a map with views by name, and how long the prototypes
 * behind those views live. The views belong to the caller, so the tests delete them through
 * deleteViews(), while the prototypes stay until releaseDiffPrototypes() is called or the
 * application object goes. Widget counts from QApplication::allWidgets() make the prototypes
 * visible to the tests. The application object must exist before any widget is made, so init() and
 * cleanup() frame each test with a new one.
 */
#include "ui/compare/diff_registry.h"

#include "app/general_exception.h"
#include "compare_fixtures.h"
#include "support/raised_message.h"
#include "ui/compare/bar_diff.h"
#include "ui/compare/lightness_diff.h"

#include <QApplication>
#include <QPointer>
#include <QtTest>

#include <memory>

using namespace fixtures;

namespace {

// Clearing the map drops the dangling pointers, so a test can fill the same map again.
void deleteViews(std::map<QString, DiffWidget *> &views)
{
    for (const auto &entry : views)
        delete entry.second;
    views.clear();
}

// std::map iterates in key order, so the names come out sorted whatever the order of creation.
QStringList namesOf(const std::map<QString, DiffWidget *> &views)
{
    QStringList names;
    for (const auto &entry : views)
        names << entry.first;
    return names;
}

} // namespace

class TestDiffRegistry : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void viewsForFrameCount_data();
    void viewsForFrameCount();
    void prototypesMadeOnce();
    void incompatibleSecondFrame();
    void shortSecondFrame();
    void prototypesGoWithTheApplication();

private:
    // Each test has an application object of its own, so that one can watch
    // what goes with it.
    std::unique_ptr<QApplication> application;
};

// Qt Test calls this before each test function and each data row. The arguments are static because
// QApplication keeps references to argc and argv for as long as it lives.
void TestDiffRegistry::init()
{
    static int argc = 1;
    static char name[] = "tst_diff_registry";
    static char *argv[] = { name, nullptr };
    application = std::make_unique<QApplication>(argc, argv);
}

// Widgets must not outlive the application object, so the prototypes go first.
void TestDiffRegistry::cleanup()
{
    releaseDiffPrototypes();
    application.reset();
}

void TestDiffRegistry::viewsForFrameCount_data()
{
    QTest::addColumn<int>("frameCount");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("no frames, no views") << 0 << QStringList();
    QTest::newRow("one frame: bars only") << 1 << QStringList { "Bar" };
    QTest::newRow("two frames: both, in key order") << 2 << QStringList { "Bar", "Lightness" };
    QTest::newRow("three frames: both") << 3 << QStringList { "Bar", "Lightness" };
}

void TestDiffRegistry::viewsForFrameCount()
{
    QFETCH(int, frameCount);
    Frame frame = makeFrame("f", 2, { 0.0f, 1.0f, 2.0f, 0.0f });
    // The same frame repeated: only the count matters here, and 0 gives an empty list.
    std::vector<Frame *> frames(size_t(frameCount), &frame);

    std::map<QString, DiffWidget *> views;
    createDiffWidgets(frames, views);
    QTEST(namesOf(views), "names");
    // The count() guard matters: operator[] would insert a null entry for a missing name, which
    // the loop below would then dereference.
    if (views.count("Bar"))
        QVERIFY(dynamic_cast<BarDiff *>(views["Bar"]));
    if (views.count("Lightness"))
        QVERIFY(dynamic_cast<LightnessDiff *>(views["Lightness"]));
    for (const auto &entry : views) {
        // Without a parent nothing else deletes the view, so the caller has to.
        QVERIFY(!entry.second->parent());
        QVERIFY(!entry.second->isVisible());
    }
    deleteViews(views);
}

void TestDiffRegistry::prototypesMadeOnce()
{
    Frame frame = makeFrame("f", 2, { 0.0f, 1.0f, 2.0f, 0.0f });
    // Taken before the first call, so the prototypes are not part of the base.
    const int base = QApplication::allWidgets().size();

    std::map<QString, DiffWidget *> views;
    createDiffWidgets({ &frame, &frame }, views);
    deleteViews(views);
    // Two prototypes remain: "Bar" and "Lightness".
    QCOMPARE(QApplication::allWidgets().size(), base + 2);

    createDiffWidgets({ &frame, &frame }, views);
    QCOMPARE(views.size(), size_t(2));
    // The two prototypes plus two new views; a second set of prototypes would give base + 6.
    QCOMPARE(QApplication::allWidgets().size(), base + 4);
    deleteViews(views);
    QCOMPARE(QApplication::allWidgets().size(), base + 2);

    // Released on request, and made again if asked once more.
    releaseDiffPrototypes();
    QCOMPARE(QApplication::allWidgets().size(), base);
    createDiffWidgets({ &frame }, views);
    QCOMPARE(namesOf(views), QStringList { "Bar" });
    deleteViews(views);
    // One frame yields only the bar view, yet both prototypes are made again.
    QCOMPARE(QApplication::allWidgets().size(), base + 2);
}

void TestDiffRegistry::incompatibleSecondFrame()
{
    Frame x = makeFrame("x", 2, { 0.0f, 1.0f, 2.0f, 0.0f });
    Frame y = makeFrame("y", 3, std::vector<float>(9, 1.0f));
    std::map<QString, DiffWidget *> views;
    const QString message = raisedMessage([&] { createDiffWidgets({ &x, &y }, views); });
    QVERIFY2(message.endsWith(QStringLiteral("Frames [x] and [y] are not compatible")),
             qPrintable(message));
    // The bar view, made first, stays with the caller.
    QCOMPARE(namesOf(views), QStringList { "Bar" });
    deleteViews(views);
}

void TestDiffRegistry::shortSecondFrame()
{
    Frame x = makeFrame("x", 3, std::vector<float>(9, 1.0f));
    // Here the second frame is the smaller one, 2 against 3, the reverse of the test above.
    Frame y = makeFrame("y", 2, { 0.0f, 1.0f, 2.0f, 0.0f });
    std::map<QString, DiffWidget *> views;
    const QString message = raisedMessage([&] { createDiffWidgets({ &x, &y }, views); });
    QVERIFY2(message.contains(QStringLiteral("is out of bounds")), qPrintable(message));
    // The bar view failed first; the lightness view was not asked.
    QVERIFY(views.empty());
}

void TestDiffRegistry::prototypesGoWithTheApplication()
{
    Frame frame = makeFrame("f", 2, { 0.0f, 1.0f, 2.0f, 0.0f });
    std::map<QString, DiffWidget *> views;
    createDiffWidgets({ &frame, &frame }, views);
    deleteViews(views);
    // A QPointer turns null when its object is destroyed, so it can be checked after the
    // application is gone.
    QList<QPointer<QWidget>> prototypes;
    // The views are already deleted, so the DiffWidgets still found are the prototypes.
    for (QWidget *widget : QApplication::allWidgets()) {
        if (dynamic_cast<DiffWidget *>(widget))
            prototypes << widget;
    }
    QCOMPARE(prototypes.size(), 2);

    // releaseDiffPrototypes() is deliberately not called: the end of the application alone must
    // destroy them.
    application.reset();
    for (const QPointer<QWidget> &prototype : prototypes)
        QVERIFY(prototype.isNull());

    // A new application object gets new prototypes.
    init();
    createDiffWidgets({ &frame }, views);
    QCOMPARE(namesOf(views), QStringList { "Bar" });
    deleteViews(views);
}

// QTEST_MAIN would create an application object itself, and only one may exist at a time.
QTEST_APPLESS_MAIN(TestDiffRegistry)
#include "tst_diff_registry.moc"
