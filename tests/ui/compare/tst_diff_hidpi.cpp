// Runs with QT_SCALE_FACTOR=2 (see CMakeLists.txt): the views' pictures are
// drawn at the device pixel ratio, not scaled up from widget pixels.
#include "compare_fixtures.h"
#include "ui/compare/bar_diff.h"
#include "ui/compare/lightness_diff.h"
#include "view/compare/diff_grid.h"

#include <QtTest>

using namespace fixtures;

namespace {

// True when some 2 x 2 block of device pixels, aligned on the widget's pixels,
// holds two colours: a picture scaled up from widget pixels has none.
bool hasFinerDetail(const QImage &image, const QRect &deviceArea)
{
    for (int y = deviceArea.top() & ~1; y + 1 <= deviceArea.bottom(); y += 2) {
        for (int x = deviceArea.left() & ~1; x + 1 <= deviceArea.right(); x += 2) {
            const QRgb c = image.pixel(x, y);
            if (image.pixel(x + 1, y) != c || image.pixel(x, y + 1) != c
                || image.pixel(x + 1, y + 1) != c)
                return true;
        }
    }
    return false;
}

} // namespace

class TestDiffHiDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drawnAtTheDeviceRatio_data();
    void drawnAtTheDeviceRatio();
};

void TestDiffHiDpi::initTestCase()
{
    QWidget probe;
    QCOMPARE(probe.devicePixelRatio(), 2.0);
}

void TestDiffHiDpi::drawnAtTheDeviceRatio_data()
{
    QTest::addColumn<bool>("lightness");
    QTest::newRow("bar") << false;
    QTest::newRow("lightness") << true;
}

void TestDiffHiDpi::drawnAtTheDeviceRatio()
{
    QFETCH(bool, lightness);
    Frame a = makeFrame("alpha", 3, { 0.0f, 1.0f, 2.0f, 3.0f, 0.0f, 5.0f, 6.0f, 7.0f, 0.0f });
    Frame b = makeFrame("beta", 3, { 0.0f, 2.0f, 1.0f, 3.0f, 0.0f, 4.0f, 8.0f, 7.0f, 0.0f });
    BarDiff bars(nullptr);
    LightnessDiff differences(nullptr);
    DiffWidget &prototype = lightness ? static_cast<DiffWidget &>(differences) : bars;
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &a, &b }));
    view->resize(401, 302);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));

    const QPixmap grabbed = view->grab();
    QCOMPARE(grabbed.devicePixelRatio(), 2.0);
    const QImage image = grabbed.toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), QSize(802, 604));

    // The labels' text is drawn at device pixels: finer than 2 x 2 blocks.
    const int cellW = 401 / 4;
    QRect label(2 * cellW + 6, 6, 2 * cellW - 12, 2 * (302 / 4) - 12);
    if (lightness)
        label.moveTop(image.height() / 8);
    QVERIFY(hasInk(image, label));
    QVERIFY(hasFinerDetail(image, label));

    // The one-pixel grid line between the first two matrix columns is one
    // widget pixel wide: two device pixels next to its place.
    const int x = 2 * 2 * cellW;
    const int y = image.height() - 4;
    int greys = 0;
    for (int d = -3; d <= 3; ++d)
        greys += rgbAt(image, x + d, y) == grey() ? 1 : 0;
    QCOMPARE(greys, 2);
    QVERIFY(rgbAt(image, x - 1, y) == grey() || rgbAt(image, x, y) == grey());
}

QTEST_MAIN(TestDiffHiDpi)
#include "tst_diff_hidpi.moc"
