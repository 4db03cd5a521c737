#include "ui/compare/diff_widget.h"

#include "compare_fixtures.h"

#include <QTabWidget>
#include <QtTest>

using namespace fixtures;

namespace {

// A view that counts its drawings and fills its cache with a colour that
// changes with every drawing, so a stale cache is visible.
class CountingDiff : public DiffWidget
{
public:
    explicit CountingDiff(QWidget *parent = nullptr)
        : DiffWidget(parent)
    {
    }

    DiffWidget *createDiff(const std::vector<Frame *> &) override { return nullptr; }
    // One rectangle.
    qint64 pictureShapes() const override { return 1; }

    static QRgb colorOfDrawing(int drawing) { return qRgb(10 * drawing, 200, 50); }

    int draws = 0;
    QSize deviceSize;

protected:
    void drawDiff() override
    {
        ++draws;
        deviceSize = QSize(painter.device()->width(), painter.device()->height());
        painter.fillRect(0, 0, width(), height(), QColor::fromRgb(colorOfDrawing(draws)));
    }
};

} // namespace

namespace {

// Shows the view at `size` and waits for its first paint.
bool showAt(QWidget &widget, const QSize &size)
{
    widget.resize(size);
    widget.show();
    return QTest::qWaitForWindowExposed(&widget);
}

} // namespace

// The views are shown: a hidden widget gets a fresh resize event with every
// grab(), which would redraw it by design.
class TestDiffWidget : public QObject
{
    Q_OBJECT

private slots:
    void firstPaintDrawsOnce();
    void repaintAtSameSizeCopiesTheCache();
    void resizeRedrawsOnce_data();
    void resizeRedrawsOnce();
    void switchingTabsDoesNotRedraw();
    void emptyWidgetDrawsNothing();
};

void TestDiffWidget::firstPaintDrawsOnce()
{
    CountingDiff view;
    QVERIFY(showAt(view, QSize(201, 103)));
    QTRY_COMPARE(view.draws, 1);
    // drawDiff painted on a cache of the widget's size.
    QCOMPARE(view.deviceSize, QSize(201, 103));
    const QImage image = view.grab().toImage();
    QCOMPARE(image.size(), QSize(201, 103));
    QCOMPARE(rgbAt(image, 0, 0), CountingDiff::colorOfDrawing(1));
    QCOMPARE(rgbAt(image, 200, 102), CountingDiff::colorOfDrawing(1));
}

void TestDiffWidget::repaintAtSameSizeCopiesTheCache()
{
    CountingDiff view;
    QVERIFY(showAt(view, QSize(150, 90)));
    QTRY_COMPARE(view.draws, 1);

    view.repaint();
    view.update();
    QCoreApplication::processEvents();
    // Hiding and showing again, as when the window is uncovered.
    view.hide();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    const QImage image = view.grab().toImage();
    QCOMPARE(view.draws, 1);
    QCOMPARE(rgbAt(image, 75, 45), CountingDiff::colorOfDrawing(1));
}

void TestDiffWidget::resizeRedrawsOnce_data()
{
    QTest::addColumn<QSize>("first");
    QTest::addColumn<QSize>("second");
    QTest::newRow("wider") << QSize(150, 90) << QSize(300, 90);
    QTest::newRow("shorter") << QSize(150, 90) << QSize(150, 40);
    QTest::newRow("both") << QSize(150, 90) << QSize(703, 517);
}

void TestDiffWidget::resizeRedrawsOnce()
{
    QFETCH(QSize, first);
    QFETCH(QSize, second);
    CountingDiff view;
    QVERIFY(showAt(view, first));
    QTRY_COMPARE(view.draws, 1);

    view.resize(second);
    QTRY_COMPARE(view.draws, 2);
    QCOMPARE(view.deviceSize, second);
    QCoreApplication::processEvents();
    const QImage image = view.grab().toImage();
    QCOMPARE(view.draws, 2);
    QCOMPARE(image.size(), second);
    QCOMPARE(rgbAt(image, second.width() - 1, second.height() - 1),
             CountingDiff::colorOfDrawing(2));
}

void TestDiffWidget::switchingTabsDoesNotRedraw()
{
    QTabWidget tabs;
    auto *one = new CountingDiff;
    auto *two = new CountingDiff;
    tabs.addTab(one, "one");
    tabs.addTab(two, "two");
    QVERIFY(showAt(tabs, QSize(400, 300)));
    QTRY_COMPARE(one->draws, 1);

    tabs.setCurrentIndex(1);
    QTRY_COMPARE(two->draws, 1);
    tabs.setCurrentIndex(0);
    QCoreApplication::processEvents();
    tabs.setCurrentIndex(1);
    QCoreApplication::processEvents();
    tabs.grab();
    QCOMPARE(one->draws, 1);
    QCOMPARE(two->draws, 1);

    // A resize of the window redraws the view painted at the new size, and the
    // other one when it is shown again.
    tabs.resize(500, 350);
    QTRY_COMPARE(two->draws, 2);
    tabs.setCurrentIndex(0);
    QTRY_COMPARE(one->draws, 2);
    QCOMPARE(one->deviceSize, one->size());
}

void TestDiffWidget::emptyWidgetDrawsNothing()
{
    CountingDiff view;
    view.resize(0, 50);
    view.grab();
    QCOMPARE(view.draws, 0);
}

QTEST_MAIN(TestDiffWidget)
#include "tst_diff_widget.moc"
