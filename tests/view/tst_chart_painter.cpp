// The chart's painter functions drawn on plain images, without a widget, and
// checked against the colours they must leave at the frames' points; then
// against the window's chart, which must show the very same pixels.

#include "distance/distance_functions.h"
#include "frame/frame.h"
#include "series/series_model.h"
#include "ui/distance_widget.h"
#include "ui/view_image.h"
#include "ui_test_support.h"
#include "view/chart_geometry.h"
#include "view/chart_painter.h"
#include "view/picture_shapes.h"
#include "view/state_colours.h"
#include "view/state_key.h"

#include <QPainter>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

// Draws a series' chart into off-screen images and reads pixels back to check nodes, rings,
// labels, the caption and the key of states. A test fills a SeriesModel, chartGeometryFor turns it
// into a geometry for a size and view, chartPoints places the nodes, and the painter functions
// draw from both. The test then derives the same geometry again to know where to look, so series,
// size and view must match those used for drawing. Some tests call the layout and text helpers
// directly, and others compare the result with a real DistanceWidget. ChartView is declared as a
// metatype because it is a column type in one of the test tables.
Q_DECLARE_METATYPE(ChartView)

namespace {

// A frame at this distance has no place on the chart's scale and is put in the tray instead.
const float infinity = std::numeric_limits<float>::infinity();

// The chart of `series` on a black image of `size`, overlay included.
QImage drawnChart(const SeriesModel &series, QSize size)
{
    // QImage leaves new pixels uninitialised and nothing is filled here, so the black that the
    // tests look for has to be painted by paintChartPicture itself.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const ChartGeometry geometry = chartGeometryFor(series, size);
    paintChartPicture(painter, series, geometry, chartPoints(series, geometry), size);
    return image;
}

QImage pickingOf(const SeriesModel &series, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    // Picking pixels are numbers, not colours: starting from zero makes a pixel that no node
    // touched read as 0, meaning no frame.
    image.fill(0u);
    QPainter painter(&image);
    paintChartPicking(painter, series, chartPoints(series, chartGeometryFor(series, size)));
    return image;
}

QColor colorAt(const QImage &image, QPoint point)
{
    // QColor built from a QRgb ignores alpha, so comparisons through this helper look at red,
    // green and blue alone.
    return QColor(image.pixel(point));
}

// The chart of `series` under `view`, with or without the distance rings.
QImage drawnChart(const SeriesModel &series, QSize size, const ChartView &view, bool rings)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const ChartGeometry geometry = chartGeometryFor(series, size, view);
    paintChartPicture(painter, series, geometry, chartPoints(series, geometry), size, rings);
    return image;
}

// The brightest of the three pixels around (x, y) in a column: a thin
// antialiased line lands on one or two of them.
int brightestNear(const QImage &image, int x, int y)
{
    int brightest = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        // Rows outside the image are skipped, because QImage::pixel must not be asked for a point
        // beyond its edge.
        if (image.rect().contains(x, y + dy))
            brightest = std::max(brightest, qGray(image.pixel(x, y + dy)));
    }
    return brightest;
}

// The box around every pixel outside `skipped` where two pictures differ
// (empty when equal).
QRect differingBox(const QImage &a, const QImage &b, const QRect &skipped = QRect())
{
    // Starts as a null rectangle; uniting that with a first pixel gives just the pixel, and later
    // ones stretch the box. Pixels at (3, 4) and (10, 6) end as a box from (3, 4) to (10, 6). Both
    // images must have the same size, since the loops run over that of the first.
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y) && !skipped.contains(x, y))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

QSize textSize(const QString &text)
{
    // The huge rectangle keeps the text from being limited by its surroundings. The result matches
    // the painted text only while the painter uses the application's default font, as QFont()
    // does.
    return QFontMetrics(QFont())
        .boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignHCenter, text)
        .size();
}

// A label's box as drawn: its white border is 5 pixels wide.
QRect drawnBox(const QRect &box)
{
    // A 5-pixel line centred on the box's edge reaches 2.5 pixels outwards, rounded up here to 3.
    return box.adjusted(-3, -3, 3, 3);
}

// The three ways in which a frame comes to carry a label. The test tables store the value as an
// int and cast it back.
enum class LabelState { Marked, Hovered, Highlighted };

void giveLabel(SeriesModel &series, int index, LabelState state)
{
    switch (state) {
    case LabelState::Marked:
        series.setMarked(index, true);
        break;
    case LabelState::Hovered:
        series.setHovered(index);
        break;
    case LabelState::Highlighted:
        series.setHighlighted(index);
        break;
    }
}

} // namespace

// Qt Test runs the private slots in order of declaration and calls a slot named with _data first
// to fill the table of its namesake, so the two names must stay in step. The class has no members:
// each test builds its own series.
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
    void ringsLieAtTheirDistances_data();
    void ringsLieAtTheirDistances();
    void ringValuesReadBack_data();
    void ringValuesReadBack();
    void labelsClaimPlacesInOrder_data();
    void labelsClaimPlacesInOrder();
    void laterLabelKeepsClearOfTheFirst_data();
    void laterLabelKeepsClearOfTheFirst();
    void noLabelForAFrameOutOfView_data();
    void noLabelForAFrameOutOfView();
    void captionNamesTheMeasure();
    void longCaptionLosesTheNamesMiddle_data();
    void longCaptionLosesTheNamesMiddle();
    void longCaptionStaysInside();
    void chartShowsTheKeyOfItsStates();
    void keyGoesWhereItCoversLeast();
};

void TestChartPainter::initTestCase()
{
    // Runs once before the other slots, so that the distance measures are registered by the time a
    // series works with them or a test chooses one by name.
    registerDistanceFunctions();
}

// The picking image stores a frame's index plus one in the lower 24 bits, which leaves 0 free for
// the background. Frame 3, in the tray, must read as 4.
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
    // The mask drops the alpha byte, which is not part of the number.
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
    // The centre frame, a frame at a finite distance and a frame in the tray each have a fill of
    // their own, read here at the middle of the node.
    QCOMPARE(colorAt(image, points[0]), QColor(255, 100, 100));
    QCOMPARE(colorAt(image, points[1]), QColor(100, 255, 100));
    QCOMPARE(colorAt(image, points[2]), QColor(255, 190, 60));
    // Far from every node and label: the black background.
    QCOMPARE(colorAt(image, QPoint(size.width() / 2, size.height() - 3)), QColor(Qt::black));
}

void TestChartPainter::labelledFramesGetARing_data()
{
    // An index of -1 stands for no frame. The test passes it to the setters all the same, and the
    // rows expect it to ring nothing. Frame 4 is in no row's list, so it is always a node that
    // must stay without a ring.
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
    // Frames 1 to 4 are all at distance 1, away from the middle, so the division by the distance
    // to the middle below is never by zero.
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
        // A vector of length 1 pointing from the middle to the node, that is, along the spoke.
        const QPointF along =
            QPointF(node - middle) / std::hypot(node.x() - middle.x(), node.y() - middle.y());
        // Turns that vector by a right angle and goes half a node's width along it. For a node
        // straight to the right of the middle, along is (1, 0), its turned form (0, 1), and the
        // point read lies on the node's lower edge.
        const QPoint edge = node + (QPointF(-along.y(), along.x()) * (chartNodeSize / 2)).toPoint();
        const bool white = colorAt(image, edge) == QColor(Qt::white);
        QVERIFY2(white == ringed.contains(i), qPrintable(QStringLiteral("frame %1").arg(i)));
    }
}

// The shape count must depend on the number of labelled frames, not on the number of states set on
// them.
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
    // Four states were set, but on frames 1, 2 and 4 only, which makes three labels.
    QCOMPARE(chartPictureShapes(series), chartShapes(5, 3));
}

void TestChartPainter::bufferedPictureIsTheWindowsPicture()
{
    // Together with the mark and the moved centre set below, the infinite distance brings the
    // tray, a label and a centre other than frame 0 into the comparison.
    const Series frames({ 0.0f, 1.5f, 2.0f, infinity, 0.25f });
    SeriesModel series;
    series.setFrames(frames.frames);
    series.setMarked(2, true);
    series.setCenterIndex(1);
    DistanceWidget chart(&series);
    chart.resize(420, 310);
    const QImage window = chartPicture(chart);

    const qreal ratio = chart.devicePixelRatioF();
    // The pixmap is measured in device pixels, while the ratio set on it lets the painter go on
    // working in the widget's logical units.
    QPixmap picture(chart.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    // The chart's background is black, so any spot the buffered painter left out would stay white
    // and show up in the comparison.
    picture.fill(Qt::white);
    {
        // The inner block ends the painter before the pixmap is read.
        QPainter painter(&picture);
        const ChartGeometry geometry = chartGeometryFor(series, chart.size());
        paintChartPictureBuffered(painter, series, geometry, chartPoints(series, geometry),
                                  chart.size(), ratio);
    }
    // Images of different formats do not compare equal in Qt, so both are brought to RGB32 first.
    QCOMPARE(picture.toImage().convertToFormat(QImage::Format_RGB32),
             window.convertToFormat(QImage::Format_RGB32));
}

void TestChartPainter::vectorPassIsTheWindowsVectorPass()
{
    const Series frames({ 0.0f, 1.5f, 2.0f, infinity });
    SeriesModel series;
    series.setFrames(frames.frames);
    // The hovered frame is the one at infinite distance, so the label of a frame in the tray is
    // compared too.
    series.setHovered(3);
    DistanceWidget chart(&series);
    chart.resize(300, 280);
    QImage window(chart.size(), QImage::Format_RGB32);
    {
        QPainter painter(&window);
        chart.drawPicture(painter, false);
    }
    // Both images are RGB32 and of the widget's size, so they can be compared without conversion.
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
    // The frames are set after both charts exist, so the second can know them only through the
    // shared series.
    series.setFrames(frames.frames);
    QCOMPARE(second.shownFrames(), frames.frames);
    // Grabbing paints both charts. With the second one shown to be up to date, a later needsRedraw
    // can only come from what is done to the first.
    first.grab();
    second.grab();
    QVERIFY(!second.needsRedraw());

    QTest::mouseClick(&first, Qt::LeftButton, {}, first.drawnPoints()[2]);
    QCOMPARE(second.selectedFlags(), std::vector<int>({ 0, 0, 1 }));
    // The double click makes frame 1 the centre. The second chart must then show it in the
    // centre's colour at (150, 150), the middle of a 300 by 300 widget.
    QTest::mouseDClick(&first, Qt::LeftButton, {}, first.drawnPoints()[1]);
    QCOMPARE(second.currentCenterFrame(), frames.frames[1]);
    // New distances: the other chart must draw its nodes again.
    QVERIFY(second.needsRedraw());
    // The grab has to come before drawnPoints is read again, since it is what makes the second
    // chart draw with the new distances.
    const QImage image = second.grab().toImage();
    QCOMPARE(colorAt(image, second.drawnPoints()[1]), QColor(255, 100, 100));
    QCOMPARE(second.drawnPoints()[1], QPoint(150, 150));
}

void TestChartPainter::ringsLieAtTheirDistances_data()
{
    QTest::addColumn<ChartView>("view");
    QTest::newRow("unzoomed") << ChartView();
    ChartView zoomed;
    zoomed.zoomLevel = 4;
    QTest::newRow("zoomed") << zoomed;
    // The zoom level of 4 is kept from the row before, so this row tests zoom and shift together.
    zoomed.pan = QPoint(30, -40);
    QTest::newRow("zoomed and shifted") << zoomed;
}

void TestChartPainter::ringsLieAtTheirDistances()
{
    QFETCH(ChartView, view);
    // Frames at distances 1, 2 and 3 from the centre.
    const Series frames({ 0.0f, 1.0f, 2.0f, 3.0f });
    SeriesModel series;
    series.setFrames(frames.frames);
    const QSize size(400, 400);
    const ChartGeometry geometry = chartGeometryFor(series, size, view);
    const std::vector<double> rings = geometry.ringDistances();
    if (view.isDefault()) {
        // The whole chart is in view: one ring per unit up to the farthest frame.
        QCOMPARE(rings, std::vector<double>({ 1.0, 2.0, 3.0 }));
    }
    // Zoomed or not, the view must offer at least three rings without crowding, so no more than
    // five.
    QVERIFY(rings.size() >= 3 && rings.size() <= 5);

    // The two pictures differ in the rings argument alone. The plain one shows that the brightness
    // found at a ring's place comes from the ring.
    const QImage plain = drawnChart(series, size, view, false);
    const QImage ringed = drawnChart(series, size, view, true);
    // Straight above the centre no spoke passes: there the rings cross the
    // column, and only there.
    const QPoint middle = geometry.middle();
    // Pixels per unit of distance, with the zoom taken into account.
    const double scale = double(geometry.drawnScale());
    int seen = 0;
    for (size_t k = 0; k < rings.size(); ++k) {
        // Image rows count downwards, so a ring's highest point is its radius above the middle.
        // With the middle at row 200 and 50 pixels per unit, the ring at distance 2 would cross
        // the column at row 100.
        const int top = int(std::lround(double(middle.y()) - rings[k] * scale));
        // Rings whose top lies above the image, or on its first row, cannot be checked in this
        // column.
        if (top < 1)
            continue;
        ++seen;
        QVERIFY2(brightestNear(ringed, middle.x(), top) > 30, qPrintable(QString::number(k)));
        QCOMPARE(brightestNear(plain, middle.x(), top), 0);
        // Between two rings the background shows: rings, not discs.
        const double inner = k == 0 ? 0.0 : rings[k - 1];
        // The row halfway between this ring and the one before. It is checked from the second ring
        // on, because the space inside the first one holds the centre's node.
        const int between = int(std::lround(double(middle.y()) - (inner + rings[k]) / 2.0 * scale));
        if (k > 0)
            QCOMPARE(qGray(ringed.pixel(middle.x(), between)), 0);
    }
    // Without this the test could pass with every ring skipped.
    QVERIFY(seen >= 2);
}

void TestChartPainter::ringValuesReadBack_data()
{
    // The ranges run from hundred-thousandths to hundreds of thousands, and the last one has ends
    // that are not round in its own step.
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::newRow("units") << 0.0 << 3.0;
    QTest::newRow("tenths") << 0.0 << 0.35;
    QTest::newRow("small") << 0.00002 << 0.00009;
    QTest::newRow("large") << 10000.0 << 470000.0;
    QTest::newRow("awkward") << 0.1 << 1.3;
}

void TestChartPainter::ringValuesReadBack()
{
    QFETCH(double, low);
    QFETCH(double, high);
    const std::vector<double> values = roundRingValues(low, high);
    QVERIFY(!values.empty());
    for (double value : values) {
        const QString text = ringLabelText(value);
        bool ok = false;
        QCOMPARE(text.toDouble(&ok), value);
        QVERIFY(ok);
        // Round values need few digits.
        QVERIFY2(text.size() <= 7, qPrintable(text));
    }
    // The text carries no needless zeros: 20.0 becomes 20, not 20.0.
    QCOMPARE(ringLabelText(2.5), QStringLiteral("2.5"));
    QCOMPARE(ringLabelText(0.3), QStringLiteral("0.3"));
    QCOMPARE(ringLabelText(20.0), QStringLiteral("20"));
}

void TestChartPainter::labelsClaimPlacesInOrder_data()
{
    QTest::addColumn<int>("hovered");
    QTest::addColumn<int>("highlighted");
    QTest::addColumn<QList<int>>("marked");
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("marks in frame order")
        << -1 << -1 << QList<int>({ 4, 1, 3 }) << QList<int>({ 1, 3, 4 });
    // Frame 3 is both hovered and marked. It moves to the front and is not listed a second time
    // among the marks.
    QTest::newRow("hover first") << 3 << -1 << QList<int>({ 1, 3, 4 }) << QList<int>({ 3, 1, 4 });
    QTest::newRow("highlight before marks")
        << -1 << 4 << QList<int>({ 1, 2 }) << QList<int>({ 4, 1, 2 });
    // All the rules at once: hovered 2 comes first, highlighted 0 next, then the marks 4, 2 and 1
    // in frame order without the 2 already listed, giving 2, 0, 1, 4.
    QTest::newRow("hover, highlight, marks")
        << 2 << 0 << QList<int>({ 4, 2, 1 }) << QList<int>({ 2, 0, 1, 4 });
    QTest::newRow("nothing") << -1 << -1 << QList<int>() << QList<int>();
}

void TestChartPainter::labelsClaimPlacesInOrder()
{
    QFETCH(int, hovered);
    QFETCH(int, highlighted);
    QFETCH(QList<int>, marked);
    QFETCH(QList<int>, order);
    const Series frames({ 0.0f, 1.0f, 2.0f, 3.0f, 4.0f });
    SeriesModel series;
    series.setFrames(frames.frames);
    for (int i : marked)
        series.setMarked(i, true);
    series.setHovered(hovered);
    series.setHighlighted(highlighted);
    // The 5 is the number of frames in the series.
    const std::vector<int> got = labelOrder(series, 5);
    QCOMPARE(QList<int>(got.begin(), got.end()), order);
}

void TestChartPainter::laterLabelKeepsClearOfTheFirst_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("firstState");
    QTest::addColumn<int>("second");
    QTest::newRow("two marks") << 1 << int(LabelState::Marked) << 2;
    // Here the first label belongs to the frame with the higher index: hovering goes ahead of a
    // mark whatever the frame order, and so does highlighting in the next row.
    QTest::newRow("hovered, then a mark") << 2 << int(LabelState::Hovered) << 1;
    QTest::newRow("highlighted, then a mark") << 2 << int(LabelState::Highlighted) << 1;
}

void TestChartPainter::laterLabelKeepsClearOfTheFirst()
{
    QFETCH(int, first);
    QFETCH(int, firstState);
    QFETCH(int, second);
    // Frames 1 and 2 equal the centre: all three share the middle.
    const Series frames({ 0.0f, 0.0f, 0.0f, 5.0f }, { "centre", "twin one", "twin two", "far" });
    SeriesModel series;
    series.setFrames(frames.frames);
    const QSize size(400, 400);
    const ChartGeometry geometry = chartGeometryFor(series, size);
    const QPoint middle = geometry.middle();
    // Both nodes must really share the middle, or the two labels would not compete for the same
    // place and the test would prove nothing.
    QCOMPARE(chartPoints(series, geometry)[size_t(first)], middle);
    QCOMPARE(chartPoints(series, geometry)[size_t(second)], middle);

    giveLabel(series, first, LabelState(firstState));
    // Drawn with the first label only, then again with both: whatever differs between the two
    // pictures is what the second label added.
    const QImage one = drawnChart(series, size);
    series.setMarked(second, true);
    const QImage both = drawnChart(series, size);

    // The first frame's name keeps its usual place beside the node; the
    // second's is drawn, and touches neither it nor the caption.
    const QRect firstBox =
        drawnBox(geometry.labelRect(middle, textSize(frames.frames[size_t(first)]->name())));
    const QRect caption = drawnBox(geometry.captionRect(
        textSize(chartCaptionText(QStringLiteral("centre"), series.distancesMeasure()))));
    // The node's ring, drawn once more, brightens its own antialiased edge.
    const QRect ring(middle - QPoint(24, 24), QSize(49, 49));
    const QRect added = differingBox(one, both, ring);
    // An empty box intersects nothing, so the two checks that follow would pass even if the second
    // label had been left out.
    QVERIFY(!added.isEmpty());
    QVERIFY(!added.intersects(firstBox));
    QVERIFY(!added.intersects(caption));
    const QSize secondText = textSize(frames.frames[size_t(second)]->name());
    // The changed area must be at least as large as the name's text, which rules out a label that
    // is cut off.
    QVERIFY(added.width() >= secondText.width() && added.height() >= secondText.height());
    QVERIFY(QRect(QPoint(0, 0), size).contains(added));
}

void TestChartPainter::noLabelForAFrameOutOfView_data()
{
    QTest::addColumn<int>("zoomLevel");
    QTest::addColumn<bool>("inView");
    QTest::newRow("in view") << 0 << true;
    QTest::newRow("zoomed out of view") << 12 << false;
}

void TestChartPainter::noLabelForAFrameOutOfView()
{
    QFETCH(int, zoomLevel);
    QFETCH(bool, inView);
    const Series frames({ 0.0f, 1.0f, 2.0f });
    SeriesModel series;
    series.setFrames(frames.frames);
    const QSize size(400, 300);
    ChartView view;
    view.zoomLevel = zoomLevel;
    const ChartGeometry geometry = chartGeometryFor(series, size, view);
    // The node with its ring lies wholly inside, or wholly outside.
    const QRect ringed(chartPoints(series, geometry)[2] - QPoint(25, 25), QSize(50, 50));
    // Contained and intersecting must both equal inView. A node lying across the edge would fail
    // one of the two, so a change of geometry cannot turn this into a half-visible case unnoticed.
    QCOMPARE(QRect(QPoint(0, 0), size).contains(ringed), inView);
    QCOMPARE(QRect(QPoint(0, 0), size).intersects(ringed), inView);

    // The rings are left out of both pictures, and only the mark changes between them.
    const QImage unmarked = drawnChart(series, size, view, false);
    series.setMarked(2, true);
    const QImage marked = drawnChart(series, size, view, false);
    // Out of view, neither the ring nor the name shows anywhere.
    QCOMPARE(marked == unmarked, !inView);
}

void TestChartPainter::captionNamesTheMeasure()
{
    QCOMPARE(chartCaptionText(QStringLiteral("week07.csv"), QStringLiteral("Simple Distance")),
             QStringLiteral("Centre: week07.csv \u00B7 Simple Distance"));
    // The caption drawn is as wide as that text, measure included.
    const Series frames({ 0.0f, 1.0f }, { "week07.csv", "week08.csv" });
    SeriesModel series;
    series.setFrames(frames.frames);
    series.setMeasure(QStringLiteral("Euclidean Distance"));
    // Called after setMeasure, so that the distances are worked out anew with the chosen measure
    // before the chart is drawn.
    series.refreshDistances();
    const QSize size(500, 300);
    const QImage image = drawnChart(series, size);
    const ChartGeometry geometry = chartGeometryFor(series, size);
    const QRect box = geometry.captionRect(
        textSize(QStringLiteral("Centre: week07.csv \u00B7 Euclidean Distance")));
    // These two pixels pin the caption's right end: a narrower box would leave the first one
    // black, and a wider one would turn the second one white. The 8 pixels clear the white border,
    // which reaches 3 beyond the box.
    QCOMPARE(colorAt(image, QPoint(box.right() - 1, box.top() + 1)), QColor(Qt::white));
    QCOMPARE(colorAt(image, QPoint(box.right() + 8, box.center().y())), QColor(Qt::black));
}

void TestChartPainter::longCaptionLosesTheNamesMiddle_data()
{
    QTest::addColumn<int>("width");
    // What fits depends on the system's font, so the test measures the full caption instead of
    // relying on the row's name.
    QTest::newRow("wide") << 2000;
    QTest::newRow("narrow") << 260;
    QTest::newRow("very narrow") << 190;
}

void TestChartPainter::longCaptionLosesTheNamesMiddle()
{
    QFETCH(int, width);
    const QString name = QStringLiteral("rolling window 1970Q2-1975Q1.csv");
    const QString measure = QStringLiteral("Simple Distance");
    const QFontMetrics metrics { QFont() };
    const QString full = chartCaptionText(name, measure);
    const QString caption = elidedChartCaption(metrics, name, measure, width);
    QVERIFY(metrics.horizontalAdvance(caption) <= width);
    // A caption that fits must be left exactly as it is, and there is then no ellipsis to examine.
    if (metrics.horizontalAdvance(full) <= width) {
        QCOMPARE(caption, full);
        return;
    }
    // The measure stays whole; the name keeps its beginning and its end.
    const QString ellipsis = QStringLiteral("\u2026");
    QVERIFY2(caption.startsWith(QStringLiteral("Centre: r")), qPrintable(caption));
    QVERIFY2(caption.endsWith(QStringLiteral(" \u00B7 Simple Distance")), qPrintable(caption));
    QCOMPARE(caption.count(ellipsis), 1);
    // Cuts out the shortened name: 8 characters of "Centre: " in front and 18 of the separator
    // with "Simple Distance" behind, 3 and 15. Another measure would need another number.
    const QString shown = caption.mid(8, caption.size() - 8 - 18);
    // The single ellipsis splits the name into the part kept from its beginning and the part kept
    // from its end.
    const QString head = shown.section(ellipsis, 0, 0);
    const QString tail = shown.section(ellipsis, 1, 1);
    QVERIFY(name.startsWith(head));
    QVERIFY2(!tail.isEmpty() && name.endsWith(tail), qPrintable(shown));
}

void TestChartPainter::longCaptionStaysInside()
{
    const Series frames({ 0.0f, 1.0f },
                        { "rolling window 1970Q2-1975Q1 of a very long series.csv", "other" });
    SeriesModel series;
    series.setFrames(frames.frames);
    const QSize size(260, 300);
    const QImage image = drawnChart(series, size);
    // The caption's white box ends before the right edge.
    const int y = drawnBox(chartGeometryFor(series, size).captionRect(textSize("C"))).center().y();
    // The row runs through the middle of a one-line caption. White at its left end shows that the
    // caption is there at all, without which the black pixels on the right would mean nothing.
    QCOMPARE(colorAt(image, QPoint(2, y)), QColor(Qt::white));
    for (int x = size.width() - 3; x < size.width(); ++x)
        QCOMPARE(colorAt(image, QPoint(x, y)), QColor(Qt::black));
}

void TestChartPainter::chartShowsTheKeyOfItsStates()
{
    const Series frames({ 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f });
    // The names are set before the series receives the frames, and the key takes its entries'
    // names from them.
    for (int i = 0; i < 6; ++i)
        frames.frames[size_t(i)]->setName(QStringLiteral("window %1.csv").arg(i));
    SeriesModel series;
    series.setFrames(frames.frames);
    const QSize size(600, 400);
    QImage scratch(4, 4, QImage::Format_RGB32);
    // Metrics taken from a painter on an image match those used when the chart is drawn on one, so
    // the layout worked out here has the same places as the picture.
    const QFontMetrics metrics = QPainter(&scratch).fontMetrics();
    // Without states there is no key.
    QVERIFY(stateKeyOf(series).isEmpty());
    QVERIFY(chartStateKeyLayout(metrics, stateKeyOf(series), size).box().isEmpty());

    // One state per frame, counted from 1, then the number of states, then the medoid frame of
    // each state. State 1 has frame 3 as its medoid, which is itself in state 1, so the first
    // entry reads "window 3.csv".
    series.setStates({ 1, 2, 3, 1, 2, 3 }, 3, { 3, 1, 5 });
    const StateKey key = stateKeyOf(series);
    QCOMPARE(int(key.entries.size()), 3);
    QCOMPARE(key.entries[0].name, QStringLiteral("window 3.csv"));
    QCOMPARE(key.entries[2].name, QStringLiteral("window 5.csv"));
    const StateKeyLayout layout = chartStateKeyLayout(metrics, key, size);
    // In the bottom-left corner.
    QVERIFY(layout.box().left() < 20 && layout.box().bottom() > size.height() - 20);
    const QImage image = drawnChart(series, size);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(colorAt(image, layout.swatch(i).center()), stateColour(i + 1));
        // The medoid's name, as far as the whole name is wide.
        const QRect name = layout.name(i);
        QVERIFY(layout.nameText(i).startsWith(QStringLiteral("window")));
        // Counts pixels clearly brighter than the background. More than ten show that text was
        // drawn, without depending on the shapes of the letters.
        int lit = 0;
        for (int y = name.top(); y <= name.bottom(); ++y)
            for (int x = name.left(); x <= name.right(); ++x)
                lit += qGray(image.pixel(x, y)) > 60;
        QVERIFY2(lit > 10, qPrintable(layout.nameText(i)));
    }
}

void TestChartPainter::keyGoesWhereItCoversLeast()
{
    const Series frames({ 0.0f, 1.0f, 2.0f, 3.0f });
    SeriesModel series;
    series.setFrames(frames.frames);
    series.setStates({ 1, 2, 1, 2 }, 2, { 0, 1 });
    const StateKey key = stateKeyOf(series);
    const QSize size(600, 400);
    QImage scratch(4, 4, QImage::Format_RGB32);
    const QFontMetrics metrics = QPainter(&scratch).fontMetrics();
    // The square a node covers around its point, used to tell whether the key lies over it.
    const auto nodeAt = [](QPoint point) {
        return QRect(point - QPoint(chartNodeSize / 2, chartNodeSize / 2),
                     QSize(chartNodeSize, chartNodeSize));
    };
    // Nothing in the way: the bottom-left corner.
    const QRect bottomLeft = chartStateKeyLayout(metrics, key, size).box();
    QVERIFY(bottomLeft.left() < 20 && bottomLeft.bottom() > size.height() - 20);
    // A node there moves the key off it.
    const QPoint node = bottomLeft.center();
    const QRect moved = chartStateKeyLayout(metrics, key, size, { node }).box();
    // The key must move, not vanish: an empty box would pass the intersection check as well.
    QVERIFY(!moved.isEmpty());
    QVERIFY(!moved.intersects(nodeAt(node)));
    // Nodes in both bottom corners and the top-right one, the caption in the
    // top-left: the key covers one node rather than the caption.
    const QRect caption(8, 8, 200, 20);
    const std::vector<QPoint> corners = { node, QPoint(size.width() - 30, size.height() - 30),
                                          QPoint(size.width() - 30, 30) };
    const QRect placed = chartStateKeyLayout(metrics, key, size, corners, caption).box();
    QVERIFY(!placed.intersects(caption));
    // With all four corners taken, covering one node is the least the key can do. An empty box
    // would count 0, so the 1 also proves that the key was placed.
    int covered = 0;
    for (const QPoint &point : corners)
        covered += placed.intersects(nodeAt(point));
    QCOMPARE(covered, 1);
}

// Provides main with the application object, which has to exist before fonts and widgets are used.
// The moc file is included below because the class with Q_OBJECT is defined in a source file, not
// in a header.
QTEST_MAIN(TestChartPainter)
#include "tst_chart_painter.moc"
