// The chart's painter functions drawn on plain images, without a widget, and
// checked against the colours they must leave at the frames' points; then
// against the window's chart, which must show the very same pixels.

#include "distance/distance_functions.h"
#include "frame/frame.h"
#include "series/series_model.h"
#include "ui/chart_geometry.h"
#include "ui/distance_widget.h"
#include "ui/picture_shapes.h"
#include "ui/view_image.h"
#include "ui_test_support.h"
#include "view/chart_painter.h"

#include <QPainter>
#include <QtTest>

#include <limits>

namespace {

const float infinity = std::numeric_limits<float>::infinity();

// The chart of `series` on a black image of `size`, overlay included.
QImage drawnChart(const SeriesModel &series, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const ChartGeometry geometry = chartGeometryFor(series, size);
    paintChartPicture(painter, series, geometry, chartPoints(series, geometry), size);
    return image;
}

QImage pickingOf(const SeriesModel &series, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(0u);
    QPainter painter(&image);
    paintChartPicking(painter, series, chartPoints(series, chartGeometryFor(series, size)));
    return image;
}

QColor colorAt(const QImage &image, QPoint point)
{
    return QColor(image.pixel(point));
}

} // namespace

class TestChartPainter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pickingCarriesEachFramesIndex();
    void nodesTakeTheirColours();
    void labelledFramesGetARing_data();
    void labelledFramesGetARing();
    void shapesCountTheLabels();
    void bufferedPictureIsTheWindowsPicture();
    void vectorPassIsTheWindowsVectorPass();
    void chartFollowsASharedSeries();
};

void TestChartPainter::initTestCase()
{
    registerDistanceFunctions();
}

void TestChartPainter::pickingCarriesEachFramesIndex()
{
    // An infinite distance puts frame 3 in the tray; the others on the chart.
    const Series frames({ 0.0f, 1.0f, 2.0f, infinity, 3.0f });
    SeriesModel series;
    series.setFrames(frames.frames);
    const QSize size(400, 300);
    const QImage picking = pickingOf(series, size);
    const std::vector<QPoint> points = chartPoints(series, chartGeometryFor(series, size));
    QCOMPARE(points.size(), size_t(5));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(picking.pixel(points[size_t(i)]) & 0xffffffu, unsigned(i + 1));
    // The background carries no frame.
    QCOMPARE(picking.pixel(1, 1), 0u);
}

void TestChartPainter::nodesTakeTheirColours()
{
    const Series frames({ 0.0f, 1.0f, infinity });
    SeriesModel series;
    series.setFrames(frames.frames);
    const QSize size(400, 300);
    const QImage image = drawnChart(series, size);
    const std::vector<QPoint> points = chartPoints(series, chartGeometryFor(series, size));
    QCOMPARE(colorAt(image, points[0]), QColor(255, 100, 100));
    QCOMPARE(colorAt(image, points[1]), QColor(100, 255, 100));
    QCOMPARE(colorAt(image, points[2]), QColor(255, 190, 60));
    // Far from every node and label: the black background.
    QCOMPARE(colorAt(image, QPoint(size.width() / 2, size.height() - 3)), QColor(Qt::black));
}

void TestChartPainter::labelledFramesGetARing_data()
{
    QTest::addColumn<int>("hovered");
    QTest::addColumn<int>("marked");
    QTest::addColumn<int>("highlighted");
    QTest::addColumn<QList<int>>("ringed");

    QTest::newRow("none") << -1 << -1 << -1 << QList<int>();
    QTest::newRow("hovered") << 1 << -1 << -1 << QList<int>({ 1 });
    QTest::newRow("marked") << -1 << 2 << -1 << QList<int>({ 2 });
    QTest::newRow("highlighted") << -1 << -1 << 3 << QList<int>({ 3 });
    QTest::newRow("all three apart") << 1 << 2 << 3 << QList<int>({ 1, 2, 3 });
}

void TestChartPainter::labelledFramesGetARing()
{
    QFETCH(int, hovered);
    QFETCH(int, marked);
    QFETCH(int, highlighted);
    QFETCH(QList<int>, ringed);
    const Series frames({ 0.0f, 1.0f, 1.0f, 1.0f, 1.0f });
    SeriesModel series;
    series.setFrames(frames.frames);
    series.setHovered(hovered);
    series.setMarked(marked, true);
    series.setHighlighted(highlighted);
    const QSize size(600, 600);
    const QImage image = drawnChart(series, size);
    const std::vector<QPoint> points = chartPoints(series, chartGeometryFor(series, size));
    for (int i = 1; i < 5; ++i) {
        // The ring lies on the node's edge, outside its fill; look across
        // the spoke, which joins the node toward the middle.
        const QPoint middle = points[0];
        const QPoint node = points[size_t(i)];
        const QPointF along =
            QPointF(node - middle) / std::hypot(node.x() - middle.x(), node.y() - middle.y());
        const QPoint edge = node + (QPointF(-along.y(), along.x()) * (chartNodeSize / 2)).toPoint();
        const bool white = colorAt(image, edge) == QColor(Qt::white);
        QVERIFY2(white == ringed.contains(i), qPrintable(QStringLiteral("frame %1").arg(i)));
    }
}

void TestChartPainter::shapesCountTheLabels()
{
    const Series frames({ 0.0f, 1.0f, 2.0f, 3.0f, 4.0f });
    SeriesModel series;
    series.setFrames(frames.frames);
    QCOMPARE(chartPictureShapes(series), chartShapes(5, 0));
    series.setMarked(2, true);
    series.setMarked(4, true);
    series.setHovered(1);
    // Highlighting a marked frame labels it once.
    series.setHighlighted(2);
    QCOMPARE(chartPictureShapes(series), chartShapes(5, 3));
}

void TestChartPainter::bufferedPictureIsTheWindowsPicture()
{
    const Series frames({ 0.0f, 1.5f, 2.0f, infinity, 0.25f });
    SeriesModel series;
    series.setFrames(frames.frames);
    series.setMarked(2, true);
    series.setCenterIndex(1);
    DistanceWidget chart(&series);
    chart.resize(420, 310);
    const QImage window = chartPicture(chart);

    const qreal ratio = chart.devicePixelRatioF();
    QPixmap picture(chart.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        const ChartGeometry geometry = chartGeometryFor(series, chart.size());
        paintChartPictureBuffered(painter, series, geometry, chartPoints(series, geometry),
                                  chart.size(), ratio);
    }
    QCOMPARE(picture.toImage().convertToFormat(QImage::Format_RGB32),
             window.convertToFormat(QImage::Format_RGB32));
}

void TestChartPainter::vectorPassIsTheWindowsVectorPass()
{
    const Series frames({ 0.0f, 1.5f, 2.0f, infinity });
    SeriesModel series;
    series.setFrames(frames.frames);
    series.setHovered(3);
    DistanceWidget chart(&series);
    chart.resize(300, 280);
    QImage window(chart.size(), QImage::Format_RGB32);
    {
        QPainter painter(&window);
        chart.drawPicture(painter, false);
    }
    QCOMPARE(drawnChart(series, chart.size()), window);
}

void TestChartPainter::chartFollowsASharedSeries()
{
    // Two charts of one series: what one changes, the other shows.
    const Series frames({ 0.0f, 1.0f, 2.0f });
    SeriesModel series;
    DistanceWidget first(&series);
    DistanceWidget second(&series);
    first.resize(300, 300);
    second.resize(300, 300);
    series.setFrames(frames.frames);
    QCOMPARE(second.shownFrames(), frames.frames);
    first.grab();
    second.grab();
    QVERIFY(!second.needsRedraw());

    QTest::mouseClick(&first, Qt::LeftButton, {}, first.drawnPoints()[2]);
    QCOMPARE(second.selectedFlags(), std::vector<int>({ 0, 0, 1 }));
    QTest::mouseDClick(&first, Qt::LeftButton, {}, first.drawnPoints()[1]);
    QCOMPARE(second.currentCenterFrame(), frames.frames[1]);
    // New distances: the other chart must draw its nodes again.
    QVERIFY(second.needsRedraw());
    const QImage image = second.grab().toImage();
    QCOMPARE(colorAt(image, second.drawnPoints()[1]), QColor(255, 100, 100));
    QCOMPARE(second.drawnPoints()[1], QPoint(150, 150));
}

QTEST_MAIN(TestChartPainter)
#include "tst_chart_painter.moc"
