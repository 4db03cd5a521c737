// The distance chart on a screen of device pixel ratio 2 (run with
// QT_SCALE_FACTOR=2): the visible chart is drawn at the device's resolution,
// the picking image keeps one pixel per widget pixel.
#include "distance/distance_functions.h"
#include "frame/frame.h"
#include "support/test_settings.h"
#include "ui/distance_widget.h"
#include "view/chart_geometry.h"

#include <QtTest>

#include <memory>

class TestDistanceWidgetHiDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void chartAtDeviceResolution();
};

void TestDistanceWidgetHiDpi::initTestCase()
{
    registerDistanceFunctions();
}

void TestDistanceWidgetHiDpi::chartAtDeviceResolution()
{
    std::vector<std::unique_ptr<Frame>> owned;
    std::vector<Frame *> frames;
    for (int i = 0; i < 3; ++i) {
        auto frame = std::make_unique<Frame>();
        frame->init(2);
        frame->cell(0, 0) = 0.0f;
        frame->cell(0, 1) = float(i * i);
        frame->cell(1, 0) = 0.0f;
        frame->cell(1, 1) = 0.0f;
        frame->setName(QStringLiteral("f%1").arg(i + 1));
        frames.push_back(frame.get());
        owned.push_back(std::move(frame));
    }
    DistanceWidget widget;
    widget.resize(400, 300);
    widget.setFrames(frames);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QTRY_VERIFY(!widget.needsRedraw());
    QCOMPARE(widget.devicePixelRatioF(), 2.0);

    const QPixmap &chart = widget.chartImage();
    QCOMPARE(chart.devicePixelRatio(), 2.0);
    QCOMPARE(chart.size(), QSize(800, 600));
    QCOMPARE(widget.pickingImage().size(), QSize(400, 300));

    // The farthest node, at device resolution: its edge along the row
    // through its middle is not made of 2 x 2 blocks, and blends smoothly.
    const QImage image = chart.toImage();
    const QPoint node = widget.drawnPoints()[2];
    QCOMPARE(widget.pickingImage().pixel(node) & 0xffffffu, 3u);
    QCOMPARE(QColor(image.pixel(node * 2)), QColor(100, 255, 100));
    int unevenBlocks = 0;
    int blends = 0;
    for (int y = 2 * (node.y() - 22); y < 2 * (node.y() + 22); y += 2) {
        for (int x = 2 * (node.x() - 22); x < 2 * (node.x() + 22); x += 2) {
            const QRgb corner = image.pixel(x, y);
            if (image.pixel(x + 1, y) != corner || image.pixel(x, y + 1) != corner
                || image.pixel(x + 1, y + 1) != corner)
                ++unevenBlocks;
            const QColor c(corner);
            if (c != QColor(0, 0, 0) && c != QColor(100, 255, 100))
                ++blends;
        }
    }
    QVERIFY2(unevenBlocks > 40, qPrintable(QString::number(unevenBlocks)));
    QVERIFY(blends > 0);

    // Picking works in widget pixels, as at ratio 1.
    QTest::mouseClick(&widget, Qt::LeftButton, {}, node);
    QCOMPARE(widget.selectedFlags(), std::vector<int>({ 0, 0, 1 }));
}

QTEST_MAIN(TestDistanceWidgetHiDpi)
#include "tst_distance_widget_hidpi.moc"
