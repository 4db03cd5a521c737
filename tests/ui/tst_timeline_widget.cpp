/*
 * Checks a TimelineWidget both by the pixels it draws and by what mouse, wheel and key events do
 * to its SeriesModel. Most tests build a Shown, which ties a series, a model and a widget
 * together, then send events and compare the model's state or a grabbed picture with what the
 * values predict. TimelineGeometry, asked anew from the widget, turns frame indices and distances
 * into the positions to click or sample. The distance functions are registered once, before the
 * first test builds a model.
 */
#include "distance/distance_functions.h"
#include "series/series_model.h"
#include "ui/timeline_widget.h"
#include "ui_test_support.h"
#include "view/series_marks.h"

#include <QClipboard>
#include <QHelpEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// NaN compares unequal to everything, itself included, so code here asks std::isfinite rather than
// comparing with this constant.
const float notANumber = std::numeric_limits<float>::quiet_NaN();

// Distances from the first frame |v - 0|: 0, 1, 3, NaN, 2, 0.5.
const std::vector<float> sixValues = { 0.0f, 1.0f, 3.0f, notANumber, 2.0f, 0.5f };

// Works on a widget that was never shown too, since grab() renders it off screen through its paint
// event.
QImage grabbed(QWidget &widget)
{
    QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // QImage::pixel counts device pixels, while the tests index with widget coordinates; the two
    // agree when the screen's ratio is 1. Resetting the ratio changes no pixel.
    image.setDevicePixelRatio(1.0);
    return image;
}

// Gives the pixel that contains the point, where QPointF::toPoint would round to the nearest: x =
// 10.7 gives 10 here, not 11.
QPoint floored(QPointF point)
{
    return QPoint(int(std::floor(point.x())), int(std::floor(point.y())));
}

// Green has to lead both other channels by more than 60, so a pixel of (100, 255, 100) passes
// while white and grey, bright as they may be, do not.
bool isLineGreen(QRgb pixel)
{
    return qGreen(pixel) > 150 && qRed(pixel) < qGreen(pixel) - 60
           && qBlue(pixel) < qGreen(pixel) - 60;
}

// The margin below 255 accepts pixels that antialiasing has blended slightly.
bool isWhite(QRgb pixel)
{
    return qRed(pixel) > 230 && qGreen(pixel) > 230 && qBlue(pixel) > 230;
}

// Whether a white ring surrounds `point`: white pixels left and right of it.
bool ringAround(const QImage &image, QPoint point)
{
    bool left = false;
    bool right = false;
    // A span of distances is tried, so the ring's exact radius and pen width don't matter; white
    // closer than 6 pixels to the point is ignored.
    for (int dx = 6; dx <= 10; ++dx) {
        left = left || isWhite(image.pixel(point - QPoint(dx, 0)));
        right = right || isWhite(image.pixel(point + QPoint(dx, 0)));
    }
    // Both sides are needed, so that something white on one side alone does not pass for a ring.
    return left && right;
}

// A model of `values` shown in a 600 x 400 timeline, on screen.
struct Shown
{
    // Members are built in this order and destroyed in reverse: the widget takes the model's
    // address, so the model must come before it, and the series that owns the frames must outlive
    // both.
    Series series;
    SeriesModel model;
    TimelineWidget widget;
    FakePrompts prompts;

    explicit Shown(const std::vector<float> &values)
        : series(values)
        , widget(&model)
    {
        model.setFrames(series.frames);
        widget.setUserPrompts(&prompts);
        widget.resize(600, 400);
    }
    // The body runs before any member is destroyed, so the model lets go of the frames while the
    // series and the widget still exist.
    ~Shown() { model.clearFrames(); }

    // Takes a zero-based index, so frame 5 of the comments is index 4. A frame without a finite
    // distance, as index 3 of sixValues, is placed at the low end of the y axis. Nothing is
    // cached: after a new centre or a zoom the same index gives a new point.
    QPoint framePoint(int index)
    {
        const TimelineGeometry geometry = widget.geometry();
        const float distance = model.distances()[size_t(index)];
        return floored(geometry.point(index, std::isfinite(distance) ? double(distance)
                                                                     : geometry.yAxis().low));
    }
};

// A name's box drawn alone on black, as the timeline draws its names.
QImage labelAlone(const QFont &font, QSize size, const QRect &box, const QString &text)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it must be filled before painting.
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The wide pen straddles the outline and so widens the white box by about 2.5 pixels on each
    // side; the text is drawn after it, or the fill would cover it.
    painter.setPen(QPen(Qt::white, 5));
    painter.setBrush(Qt::white);
    painter.drawRect(box);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawText(box, Qt::AlignHCenter, text);
    return image;
}

} // namespace

// QtTest runs the private slots in the order declared, with initTestCase before them. Each test
// builds its own model and widget, so none depends on what another left behind.
class TestTimelineWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void meansAreComputedOnlyOnceShown();
    void consecutiveFramesJoinedAndNanLeavesAGap();
    void centreDrawnAndMovedByDoubleClick();
    void clickMarksAndUnmarks();
    void hoverRingsTheNearestFrame();
    void tooltipShowsNameAndBothValues();
    void wheelZoomsAlongX();
    void saveImageWritesTheScreen();
    void neighbouringNamesDoNotOverlap();
};

void TestTimelineWidget::initTestCase()
{
    registerDistanceFunctions();
}

// Setting the frames and resizing must leave the means uncomputed; the first grab is what makes
// them known.
void TestTimelineWidget::meansAreComputedOnlyOnceShown()
{
    Shown shown(sixValues);
    QVERIFY(!shown.model.meanKnown(1));
    grabbed(shown.widget);
    QVERIFY(shown.model.meanKnown(1));
}

void TestTimelineWidget::consecutiveFramesJoinedAndNanLeavesAGap()
{
    Shown shown(sixValues);
    const QImage image = grabbed(shown.widget);
    const TimelineGeometry geometry = shown.widget.geometry();
    // Halfway from frame 2 (1) to frame 3 (3), the distance line passes.
    const QPoint middle = floored((geometry.point(1, 1.0) + geometry.point(2, 3.0)) / 2.0);
    bool line = false;
    // The midpoint is floored to a whole pixel, which may land just beside a thin line, so the
    // pixels above and below count too.
    for (int dy = -1; dy <= 1; ++dy)
        line = line || isLineGreen(image.pixel(middle + QPoint(0, dy)));
    QVERIFY(line);
    // Frame 4 holds a NaN: no line from frame 3 to frame 5 across it.
    const QRect plot = geometry.plotRect();
    // Places count in steps from the first frame: 3.0 is the NaN frame itself, 2.5 and 3.5 lie
    // halfway to its neighbours.
    for (double place : { 2.5, 3.0, 3.5 }) {
        const int x = int(geometry.x(0) + place * geometry.step());
        // The full column is searched, so the line's height needn't be known. A line bridging
        // distances 3 and 2 would cross the NaN frame's column at 2.5, for example.
        for (int y = plot.top(); y < plot.top() + plot.height(); ++y)
            QVERIFY2(!isLineGreen(image.pixel(x, y)), qPrintable(QString::number(y)));
    }
}

void TestTimelineWidget::centreDrawnAndMovedByDoubleClick()
{
    Shown shown(sixValues);
    shown.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
    QCOMPARE(grabbed(shown.widget).pixel(shown.framePoint(0) + QPoint(2, -2)),
             centreMarkColour().rgb());
    // Gives the recentring a mark to remove; with none set, the check for empty marks below would
    // prove little.
    shown.model.setMarked(4, true);
    // A double click starts with an ordinary press and release, so the marks checked afterwards
    // must also be free of anything that first click did. The height of 150 is arbitrary, as the x
    // alone picks the frame.
    QTest::mouseDClick(&shown.widget, Qt::LeftButton, {}, QPoint(shown.framePoint(2).x(), 150));
    QCOMPARE(shown.model.centerIndex(), 2);
    QVERIFY(shown.model.markedIndices().empty());
    // Frame 3 is now at distance 0 from the centre, itself.
    QCOMPARE(shown.model.distances()[2], 0.0f);
    // framePoint now gives another height for this frame: its distance fell from 3 to 0 when it
    // became the centre.
    QCOMPARE(grabbed(shown.widget).pixel(shown.framePoint(2) + QPoint(2, -2)),
             centreMarkColour().rgb());
}

void TestTimelineWidget::clickMarksAndUnmarks()
{
    Shown shown(sixValues);
    shown.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
    // The click needs only the frame's x: anywhere in the plot above it.
    const QPoint above(shown.framePoint(4).x(), shown.widget.geometry().plotRect().top() + 5);
    QTest::mouseClick(&shown.widget, Qt::LeftButton, {}, above);
    QCOMPARE(shown.model.markedIndices(), std::vector<int> { 4 });
    // Move away so that the ring comes from the mark, not the hover.
    QTest::mouseMove(&shown.widget, QPoint(shown.framePoint(0).x(), 150));
    QVERIFY(ringAround(grabbed(shown.widget), shown.framePoint(4)));
    // The same spot again: a second click on a marked frame takes its mark off.
    QTest::mouseClick(&shown.widget, Qt::LeftButton, {}, above);
    QVERIFY(shown.model.markedIndices().empty());
    // The click left the pointer over frame 5, and a hover ring there would hide that the mark's
    // ring is gone.
    QTest::mouseMove(&shown.widget, QPoint(shown.framePoint(0).x(), 150));
    QVERIFY(!ringAround(grabbed(shown.widget), shown.framePoint(4)));
}

void TestTimelineWidget::hoverRingsTheNearestFrame()
{
    Shown shown(sixValues);
    shown.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
    const TimelineGeometry geometry = shown.widget.geometry();
    // A little right of frame 5, nearer to it than to frame 6.
    const int x = int(geometry.x(4) + geometry.step() * 0.3);
    QTest::mouseMove(&shown.widget, QPoint(x, geometry.plotRect().center().y()));
    QCOMPARE(shown.model.hoveredIndex(), 4);
    // No frame is marked in this test, so the ring can come only from hovering.
    QVERIFY(ringAround(grabbed(shown.widget), shown.framePoint(4)));
    // Off the plot, nothing is hovered.
    QTest::mouseMove(&shown.widget, QPoint(5, 5));
    // The model reports -1 when no frame is hovered.
    QCOMPARE(shown.model.hoveredIndex(), -1);
}

void TestTimelineWidget::tooltipShowsNameAndBothValues()
{
    // Distances from f1: 0, 1, 3, 2; f2's mean distance to all frames
    // (itself included): (1 + 0 + 2 + 1) / 4 = 1.
    Shown shown({ 0.0f, 1.0f, 3.0f, 2.0f });
    shown.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
    const QPoint at(shown.framePoint(1).x(), 150);
    // The help event is sent directly instead of waiting for the delay after which Qt would send
    // it to a resting pointer.
    QHelpEvent help(QEvent::ToolTip, at, shown.widget.mapToGlobal(at));
    QApplication::sendEvent(&shown.widget, &help);
    // Retries while events are processed, since the tooltip need not be up as soon as sendEvent
    // returns.
    QTRY_COMPARE(QToolTip::text(),
                 QStringLiteral("f2\nDistance from the centre: 1\nMean distance to all frames: 1"));
    QToolTip::hideText();
    // Index 0 is the centre, which the first line says. Its mean is (0 + 1 + 3 + 2) / 4 = 1.5.
    QCOMPARE(shown.widget.frameToolTip(0),
             QStringLiteral("f1 (centre)\nDistance from the centre: 0\n"
                            "Mean distance to all frames: 1.5"));
}

void TestTimelineWidget::wheelZoomsAlongX()
{
    std::vector<float> values;
    for (int i = 0; i < 200; ++i)
        values.push_back(float(i % 9));
    Shown shown(values);
    shown.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
    const QPoint pointer(shown.framePoint(120).x(), 200);
    // Taken before the wheel event, because geometry() follows the current zoom.
    const double step = shown.widget.geometry().step();
    // A wheel notch is 120 units of angle delta, so this is eight notches in one event; they must
    // give zoom level 8 and four times the step.
    QWheelEvent wheel(pointer, shown.widget.mapToGlobal(pointer), QPoint(), QPoint(0, 8 * 120),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&shown.widget, &wheel);
    QCOMPARE(shown.widget.timelineView().zoomLevel, 8);
    QCOMPARE(shown.widget.geometry().step(), 4.0 * step);
    // Zooming keeps the frame under the pointer in place: index 120 was there before and must
    // still be.
    QCOMPARE(shown.widget.frameAt(pointer), 120);
    QTest::keyClick(&shown.widget, Qt::Key_Home);
    QVERIFY(shown.widget.timelineView().isDefault());
}

void TestTimelineWidget::saveImageWritesTheScreen()
{
    Shown shown(sixValues);
    shown.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
    // The pointer is parked off the plot, where the right click will also land, so no hover ring
    // makes the grab differ from the saved picture.
    QTest::mouseMove(&shown.widget, QPoint(5, 5));
    const QImage screen = grabbed(shown.widget);
    QTemporaryDir dir;
    shown.prompts.saveAnswer = dir.filePath(QStringLiteral("timeline.png"));
    {
        // Has to exist before the click, so that it is there to answer the menu the click opens.
        MenuAnswer answer(QStringLiteral("Save Image\u2026"));
        // The click goes to the window, not the widget: Qt derives the context menu event from a
        // right click at window level, while a click sent straight to a widget brings only mouse
        // events.
        QTest::mouseClick(shown.widget.window()->windowHandle(), Qt::RightButton, {}, QPoint(5, 5));
        QTRY_COMPARE(answer.menus.size(), size_t(1));
        QCOMPARE(answer.menus[0], (QStringList { "Save Image\u2026", "Copy Image" }));
    }
    QImage saved(shown.prompts.saveAnswer);
    // PNG is lossless, so the pictures must match exactly; the format is converted first because
    // images of different formats don't compare equal.
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), screen);
    QVERIFY(shown.prompts.warnings.empty());
    // An SVG of the same view is written too.
    shown.prompts.saveAnswer = dir.filePath(QStringLiteral("timeline.svg"));
    {
        MenuAnswer answer(QStringLiteral("Save Image\u2026"));
        QTest::mouseClick(shown.widget.window()->windowHandle(), Qt::RightButton, {}, QPoint(5, 5));
        QTRY_COMPARE(answer.menus.size(), size_t(1));
    }
    QFile svg(shown.prompts.saveAnswer);
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QVERIFY(svg.readAll().contains("<svg"));
}

void TestTimelineWidget::neighbouringNamesDoNotOverlap()
{
    // Three marked neighbours with long names, close in value: beside their
    // rings their names would lie over each other.
    std::vector<float> values;
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        // Indices 19 to 21 get 1.00, 1.05 and 1.10; the others cycle through 0 to 3. The first
        // value is 0, so distances from the centre equal the values.
        values.push_back(i >= 19 && i <= 21 ? 1.0f + 0.05f * float(i - 19) : float(i % 4));
        names << QStringLiteral("rolling window 1980Q%1").arg(i + 1);
    }
    names[0] = QStringLiteral("rolling window centre");
    Series series(values, names);
    SeriesModel model;
    model.setFrames(series.frames);
    TimelineWidget widget(&model);
    widget.resize(600, 400);
    for (int i : { 19, 20, 21 })
        model.setMarked(i, true);
    const QImage image = grabbed(widget);

    const TimelineGeometry geometry = widget.geometry();
    const QFontMetrics metrics(widget.font());
    // Measures text in a rectangle far larger than any name needs, and keeps the size alone.
    const auto textSize = [&](const QString &text) {
        return metrics.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignHCenter, text).size();
    };
    // The caption names the measure after the centre, as the chart's does.
    const QString captionText = QStringLiteral("Centre: ") + names[0] + QStringLiteral(" \u00B7 ")
                                + model.distancesMeasure();
    const QRect caption = geometry.captionRect(textSize(captionText));
    std::vector<QPoint> marks;
    std::vector<QSize> sizes;
    for (int i : { 19, 20, 21 }) {
        marks.push_back(geometry.point(i, double(model.distances()[size_t(i)])).toPoint());
        sizes.push_back(textSize(names[i]));
    }
    // The boxes are worked out again from the geometry, not read from the widget, so a name drawn
    // elsewhere than calculated shows up as differing pixels.
    std::vector<QRect> boxes = geometry.placedLabels(marks, sizes, caption);
    std::vector<QString> texts { names[19], names[20], names[21] };
    // The caption joins the names for the same check; boxes and texts must stay in the same order,
    // as the loop pairs them by index.
    boxes.push_back(caption);
    texts.push_back(captionText);
    // Each name and the caption shows whole, as if drawn alone: nothing else
    // lies over any of them.
    for (size_t k = 0; k < boxes.size(); ++k) {
        // An empty box would leave the pixel loop next to nothing to compare, and it could pass
        // unnoticed.
        QVERIFY2(!boxes[k].isEmpty(), qPrintable(texts[k]));
        const QImage alone = labelAlone(widget.font(), image.size(), boxes[k], texts[k]);
        // The box and the inner part of its border, whose bevelled corners
        // blend with what lies beneath.
        const QRect whole = boxes[k].adjusted(-1, -1, 1, 1);
        int differing = 0;
        for (int y = whole.top(); y <= whole.bottom(); ++y)
            for (int x = whole.left(); x <= whole.right(); ++x)
                differing += image.pixel(x, y) != alone.pixel(x, y);
        QVERIFY2(differing == 0,
                 qPrintable(texts[k] + QStringLiteral(": %1 pixels differ").arg(differing)));
    }
    // Done by hand, as no Shown does it here: the frames belong to the series, which is still
    // alive at this point.
    model.clearFrames();
}

// Supplies main() with the QApplication that widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestTimelineWidget)
#include "tst_timeline_widget.moc"
