/*
 * Tests what SeriesView does for a view built on it, by way of a small strip view that draws each
 * frame as a coloured square. Mouse, wheel, key, menu and tooltip events are sent to the strip.
 * The base class turns them into calls of the strip's overrides, and the tests read the outcome
 * from the shared SeriesModel, from the zoom and pan, or from grabbed pixels. Each test builds its
 * own fixture of series, model, view and prompts, so only program-wide state such as the clipboard
 * and the tooltip could pass from one test to the next. Tests that compare grabbed pixels first
 * wait until the window is exposed.
 */
#include "distance/distance_functions.h"
#include "series/series_model.h"
#include "ui/series_view.h"
#include "ui_test_support.h"

#include <QClipboard>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include <cmath>

namespace {

// The three colours differ from each other and from the white background, so one pixel at the
// middle of a square tells the frame's state. qRgb() gives them full alpha, as pixels read from an
// RGB32 image have.
const QRgb stripColour = qRgb(40, 90, 160);
const QRgb centreColour = qRgb(200, 60, 30);
const QRgb markColour = qRgb(30, 160, 60);

// A fourth view, declared as any view is: the frames as 20 x 20 squares in a
// row from the top-left corner, 20 << zoomLevel / 4 apart and shifted by the
// pan along x; the rest of the widget is background. The centre is drawn
// red, marked frames green.
class StripView : public SeriesView
{
public:
    // The null parent makes the strip a window of its own, owned by the fixture that holds it by
    // value.
    explicit StripView(SeriesModel *model)
        : SeriesView(model, nullptr)
    {
        // qOverload<>() picks the update() that takes no arguments; QWidget has several, and the
        // bare name would be ambiguous.
        connect(model, &SeriesModel::centerChanged, this, qOverload<>(&QWidget::update));
        connect(model, &SeriesModel::marksChanged, this, qOverload<>(&QWidget::update));
    }

    // The integer division makes the spacing move in steps: level 0 gives 20 (the squares touch),
    // level 4 gives 40, level 8 gives 80, and levels 1 to 3 still give 20. A negative level has no
    // meaning for the shift; zoomedBy() keeps it at 0 or above.
    int spacing() const { return 20 << (zoomAndPan().zoomLevel / 4); }
    // The one source of the layout: painting, picking and the tests' click points all go through
    // it, so they agree at every zoom and pan. Unzoomed and unpanned, square 3 covers x 60 to 79
    // and y 0 to 19.
    QRect square(int index) const
    {
        return QRect(zoomAndPan().pan.x() + index * spacing(), 0, 20, 20);
    }

    void paintPicture(QPainter &painter, bool raster) override
    {
        ++paints;
        lastRaster = raster;
        // The background goes first, since the squares are painted over it.
        painter.fillRect(rect(), Qt::white);
        for (int i = 0; i < series().frameCount(); ++i) {
            // The centre is tested before the mark, so a frame that is both is drawn red.
            QRgb colour = stripColour;
            if (i == series().centerIndex())
                colour = centreColour;
            else if (series().isMarked(i))
                colour = markColour;
            painter.fillRect(square(i), QColor(colour));
        }
    }
    // One background rectangle and one square for each frame, the same number of fills that
    // paintPicture() makes.
    qint64 pictureShapes() const override { return 1 + series().frameCount(); }
    QString pictureName() const override { return QStringLiteral("view"); }

    int paints = 0;
    // Overwritten by every paint, so it tells only of the latest one; a test has to read it before
    // something else paints the view.
    bool lastRaster = false;
    QStringList ownActions;

protected:
    // Positions beyond the widget are sorted out first, so a square that zoom or pan has moved
    // past the edge cannot be picked there. The squares never overlap, the spacing being at least
    // 20, so at most one frame matches.
    ViewPick pickAt(QPoint position) override
    {
        if (!rect().contains(position))
            return ViewPick::outside();
        for (int i = 0; i < series().frameCount(); ++i) {
            if (square(i).contains(position))
                return ViewPick::onFrame(i);
        }
        return ViewPick::onBackground();
    }
    // A step is four levels and so doubles the spacing: two steps from level 0 give level 8 and
    // spacing 80. Zooming out stops at level 0. The point to zoom around is only recorded, and the
    // pan is left alone, which the key test relies on.
    ChartView zoomedBy(const ChartView &view, int steps, QPoint around) override
    {
        lastZoomCentre = around;
        ChartView next = view;
        next.zoomLevel = std::max(0, view.zoomLevel + 4 * steps);
        return next;
    }
    // The vertical part of a drag is dropped, as the strip moves along x only.
    ChartView pannedBy(const ChartView &view, QPoint by) override
    {
        ChartView next = view;
        next.pan += QPoint(by.x(), 0);
        return next;
    }
    // No test sends a wheel event to this point, so finding it in lastZoomCentre shows that the
    // zoom came from a key.
    QPoint keyZoomCentre() override { return QPoint(7, 7); }
    QString toolTipAt(QPoint position) override
    {
        const ViewPick pick = pickAt(position);
        return pick.frame >= 0 ? QStringLiteral("frame %1").arg(pick.frame) : QString();
    }
    void fillContextMenu(QMenu &menu) override
    {
        for (const QString &text : ownActions)
            menu.addAction(text);
    }

public:
    QPoint lastZoomCentre;
};

// Five frames in a shown 300 x 100 strip view.
struct Shown
{
    // The order of the members matters: the view takes the model's address, so the model must be
    // built before it and destroyed after it, and the frames outlive both.
    Series series { { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f } };
    SeriesModel model;
    StripView view { &model };
    FakePrompts prompts;

    Shown()
    {
        model.setFrames(series.frames);
        view.setUserPrompts(&prompts);
        // The five squares take up x 0 to 99 at the default view, which leaves background to their
        // right and below them for the tests to point at.
        view.resize(300, 100);
        view.show();
    }
    // The destructor's body runs before the members go, so the model lets go of the frames while
    // the view and the series still exist.
    ~Shown() { model.clearFrames(); }

    // Depends on the zoom and pan of the moment, so it must be asked again after either changes.
    // At the default view frame 3 gives (69, 9).
    QPoint middleOf(int index) const { return view.square(index).center(); }
};

// Converting to RGB32 puts each picture in one format, so that pixels and whole images can be
// compared directly.
QImage grabbed(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestSeriesView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerDistanceFunctions(); }
    // An image found on the clipboard afterwards can then only have been put there during the
    // running test.
    void init() { QGuiApplication::clipboard()->clear(); }
    void paintsWhatTheViewDeclares();
    void hoverFollowsThePickAndStaysOutside();
    void clickTogglesMarks();
    void doubleClickCentresAndClearsMarks();
    void doubleClickOnTheBackgroundRestoresTheView();
    void wheelZoomsByWholeNotches();
    void keysZoomAboutTheDeclaredCentreAndHomeResets_data();
    void keysZoomAboutTheDeclaredCentreAndHomeResets();
    void middleDragPansAndHoversNothing();
    void newSeriesReturnsToTheDefaultView();
    void contextMenuOffersImagesThenTheViewsOwn();
    void copyImageIsTheScreensPicture();
    void saveImageWritesThePicture();
    void toolTipIsTheViews();
};

void TestSeriesView::paintsWhatTheViewDeclares()
{
    Shown shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
    const QImage image = grabbed(shown.view);
    QVERIFY(shown.view.lastRaster);
    // No test code has chosen a centre, so this also holds the model to frame 0 as the centre of a
    // new series.
    QCOMPARE(image.pixel(shown.middleOf(0)), centreColour);
    QCOMPARE(image.pixel(shown.middleOf(3)), stripColour);
    QCOMPARE(image.pixel(QPoint(150, 60)), qRgb(255, 255, 255));
}

void TestSeriesView::hoverFollowsThePickAndStaysOutside()
{
    Shown shown;
    sendMouse(&shown.view, QEvent::MouseMove, Qt::NoButton, shown.middleOf(2));
    QCOMPARE(shown.model.hoveredIndex(), 2);
    // Off the strip: the background hovers nothing.
    sendMouse(&shown.view, QEvent::MouseMove, Qt::NoButton, shown.middleOf(3));
    // Frame 3 was hovered just before, so the -1 comes from this move and is not left over.
    sendMouse(&shown.view, QEvent::MouseMove, Qt::NoButton, QPoint(150, 60));
    QCOMPARE(shown.model.hoveredIndex(), -1);
    // Outside the widget (a drag past its edge) the hover stays as it was.
    sendMouse(&shown.view, QEvent::MouseMove, Qt::NoButton, shown.middleOf(1));
    sendMouse(&shown.view, QEvent::MouseMove, Qt::NoButton, QPoint(-5, 10));
    sendMouse(&shown.view, QEvent::MouseMove, Qt::NoButton, QPoint(310, 10));
    QCOMPARE(shown.model.hoveredIndex(), 1);
    // Leaving the widget does not clear the hover either.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&shown.view, &leave);
    QCOMPARE(shown.model.hoveredIndex(), 1);
}

void TestSeriesView::clickTogglesMarks()
{
    Shown shown;
    QTest::mouseClick(&shown.view, Qt::LeftButton, {}, shown.middleOf(2));
    QTest::mouseClick(&shown.view, Qt::LeftButton, {}, shown.middleOf(4));
    QCOMPARE(shown.model.markedIndices(), (std::vector<int> { 2, 4 }));
    QTest::mouseClick(&shown.view, Qt::LeftButton, {}, shown.middleOf(2));
    QCOMPARE(shown.model.markedIndices(), (std::vector<int> { 4 }));
    // Other buttons, the background and outside mark nothing.
    QTest::mouseClick(&shown.view, Qt::RightButton, {}, shown.middleOf(1));
    QTest::mouseClick(&shown.view, Qt::LeftButton, {}, QPoint(150, 60));
    // Only a release is sent, as at the end of a drag that has left the widget.
    QTest::mouseRelease(&shown.view, Qt::LeftButton, {}, QPoint(-3, 5));
    QCOMPARE(shown.model.markedIndices(), (std::vector<int> { 4 }));
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
    QCOMPARE(grabbed(shown.view).pixel(shown.middleOf(4)), markColour);
}

void TestSeriesView::doubleClickCentresAndClearsMarks()
{
    Shown shown;
    // One mark is on the frame to be double-clicked and one on another, so both kinds have to be
    // cleared.
    shown.model.setMarked(1, true);
    shown.model.setMarked(3, true);
    sendMouse(&shown.view, QEvent::MouseMove, Qt::NoButton, shown.middleOf(3));
    QTest::mouseDClick(&shown.view, Qt::LeftButton, {}, shown.middleOf(3));
    QCOMPARE(shown.model.centerIndex(), 3);
    QVERIFY(shown.model.markedIndices().empty());
    // The frames stay where they are: the hover stays too.
    QCOMPARE(shown.model.hoveredIndex(), 3);
    // A right double-click changes nothing.
    QTest::mouseDClick(&shown.view, Qt::RightButton, {}, shown.middleOf(1));
    QCOMPARE(shown.model.centerIndex(), 3);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
    QCOMPARE(grabbed(shown.view).pixel(shown.middleOf(3)), centreColour);
}

void TestSeriesView::doubleClickOnTheBackgroundRestoresTheView()
{
    Shown shown;
    // 240 is two notches of 120, so two steps of four levels.
    sendWheel(&shown.view, QPoint(50, 50), 240);
    QCOMPARE(shown.view.zoomAndPan().zoomLevel, 8);
    // At level 8 frame 3 covers x 240 to 259, so x 250 lies within its column; it is y 80, below
    // the squares' last row at 19, that makes this the background.
    QTest::mouseDClick(&shown.view, Qt::LeftButton, {}, QPoint(250, 80));
    QVERIFY(shown.view.zoomAndPan().isDefault());
    QCOMPARE(shown.model.centerIndex(), 0);
}

void TestSeriesView::wheelZoomsByWholeNotches()
{
    Shown shown;
    // Half a notch of 120 does not zoom yet, but it is kept: the second half completes the notch
    // and gives one step, level 4.
    sendWheel(&shown.view, QPoint(30, 40), 60);
    QCOMPARE(shown.view.zoomAndPan().zoomLevel, 0);
    sendWheel(&shown.view, QPoint(30, 40), 60);
    QCOMPARE(shown.view.zoomAndPan().zoomLevel, 4);
    QCOMPARE(shown.view.lastZoomCentre, QPoint(30, 40));
    // Zoomed in, frame 1 is 40 pixels from frame 0, and is picked there.
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
    QCOMPARE(grabbed(shown.view).pixel(QPoint(50, 10)), stripColour);
    // Before the zoom x 50 lay in frame 2 (40 to 59). The mark on frame 1 shows that the pick uses
    // the zoomed layout.
    QTest::mouseClick(&shown.view, Qt::LeftButton, {}, QPoint(50, 10));
    QCOMPARE(shown.model.markedIndices(), (std::vector<int> { 1 }));
}

void TestSeriesView::keysZoomAboutTheDeclaredCentreAndHomeResets_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("zoomLevel");

    // The levels are those reached from 4, where one wheel notch puts the view before the key: 4 +
    // 4 = 8 and 4 - 4 = 0.
    QTest::newRow("+") << int(Qt::Key_Plus) << 8;
    QTest::newRow("=") << int(Qt::Key_Equal) << 8;
    QTest::newRow("-") << int(Qt::Key_Minus) << 0;
    QTest::newRow("Home") << int(Qt::Key_Home) << 0;
    QTest::newRow("0") << int(Qt::Key_0) << 0;
}

void TestSeriesView::keysZoomAboutTheDeclaredCentreAndHomeResets()
{
    QFETCH(int, key);
    QFETCH(int, zoomLevel);
    Shown shown;
    // Zoom and pan are both moved off their defaults first, so that a reset has to undo both.
    sendWheel(&shown.view, QPoint(30, 40), 120);
    QTest::mousePress(&shown.view, Qt::MiddleButton, {}, QPoint(100, 50));
    sendMouse(&shown.view, QEvent::MouseMove, Qt::MiddleButton, QPoint(130, 50));
    QTest::mouseRelease(&shown.view, Qt::MiddleButton, {}, QPoint(130, 50));
    QTest::keyClick(&shown.view, Qt::Key(key));
    QCOMPARE(shown.view.zoomAndPan().zoomLevel, zoomLevel);
    if (key == Qt::Key_Home || key == Qt::Key_0) {
        QVERIFY(shown.view.zoomAndPan().isDefault());
    } else {
        QCOMPARE(shown.view.lastZoomCentre, QPoint(7, 7));
        // Minus ends at level 0 as Home does, but keeps the pan of 130 - 100 = 30; only the reset
        // keys clear it.
        QCOMPARE(shown.view.zoomAndPan().pan, QPoint(30, 0));
    }
}

void TestSeriesView::middleDragPansAndHoversNothing()
{
    Shown shown;
    sendMouse(&shown.view, QEvent::MouseMove, Qt::NoButton, shown.middleOf(4));
    QCOMPARE(shown.model.hoveredIndex(), 4);
    // The drag ends over frame 3 (at x 70..89 once shifted by 10): nothing
    // is hovered there.
    const QPoint end(70, 10);
    QTest::mousePress(&shown.view, Qt::MiddleButton, {}, QPoint(60, 50));
    sendMouse(&shown.view, QEvent::MouseMove, Qt::MiddleButton, QPoint(80, 50));
    sendMouse(&shown.view, QEvent::MouseMove, Qt::MiddleButton, end);
    QTest::mouseRelease(&shown.view, Qt::MiddleButton, {}, end);
    // The moves add up: 20 to the right, then 10 back. The 40 pixels upwards are dropped by
    // pannedBy().
    QCOMPARE(shown.view.zoomAndPan().pan, QPoint(10, 0));
    QCOMPARE(shown.view.square(3).left(), 70);
    QCOMPARE(shown.model.hoveredIndex(), 4);
    QVERIFY(shown.model.markedIndices().empty());
    // Moves without the middle button hover again, where the frames are now.
    sendMouse(&shown.view, QEvent::MouseMove, Qt::NoButton, shown.middleOf(2));
    QCOMPARE(shown.model.hoveredIndex(), 2);
}

void TestSeriesView::newSeriesReturnsToTheDefaultView()
{
    Shown shown;
    sendWheel(&shown.view, QPoint(30, 40), 120);
    QVERIFY(!shown.view.zoomAndPan().isDefault());
    // The shorter list points to frames the fixture still owns; only the model's series changes.
    shown.model.setFrames(
        std::vector<Frame *>(shown.series.frames.begin(), shown.series.frames.begin() + 3));
    QVERIFY(shown.view.zoomAndPan().isDefault());
}

void TestSeriesView::contextMenuOffersImagesThenTheViewsOwn()
{
    Shown shown;
    shown.view.ownActions = { QStringLiteral("Own Action") };
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
    // Has to exist before the event is sent, so that it is in place when the menu opens; it keeps
    // the entries of the menus it met.
    const MenuAnswer closer;
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                            shown.view.mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(&shown.view, &event);
    QCOMPARE(closer.menus.size(), size_t(1));
    QCOMPARE(closer.menus[0],
             (QStringList { QStringLiteral("Save Image\u2026"), QStringLiteral("Copy Image"),
                            QStringLiteral("Own Action") }));
}

void TestSeriesView::copyImageIsTheScreensPicture()
{
    Shown shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
    shown.model.setMarked(2, true);
    {
        const MenuAnswer copy(QStringLiteral("Copy Image"));
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                shown.view.mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(&shown.view, &event);
    }
    QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    QVERIFY(shown.view.lastRaster);
    // The copy is made in device pixels: a 300 x 100 view on a screen of ratio 2 gives 600 x 200.
    QCOMPARE(copied.size(), shown.view.size() * shown.view.devicePixelRatio());
    QImage screen = grabbed(shown.view);
    // With both ratios set to 1, the comparison rests on the pixels alone.
    copied.setDevicePixelRatio(1.0);
    screen.setDevicePixelRatio(1.0);
    QCOMPARE(copied, screen);
    QCOMPARE(copied.pixel(shown.middleOf(2)), markColour);
}

void TestSeriesView::saveImageWritesThePicture()
{
    Shown shown;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The SVG has to come last, because lastRaster is read after the loop and tells only of the
    // latest paint.
    for (const char *name : { "strip.png", "strip.svg" }) {
        shown.prompts.saveAnswer = folder.filePath(QString::fromLatin1(name));
        const MenuAnswer save(QStringLiteral("Save Image\u2026"));
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                shown.view.mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(&shown.view, &event);
        QVERIFY(QFile::exists(shown.prompts.saveAnswer));
    }
    // The dialog's caption lacks the ellipsis that the menu entry carries.
    QCOMPARE(shown.prompts.saveCaption, QStringLiteral("Save Image"));
    // The SVG was drawn for a vector device.
    QVERIFY(!shown.view.lastRaster);
    QImage png;
    QVERIFY(png.load(folder.filePath(QStringLiteral("strip.png"))));
    QCOMPARE(png.pixel(shown.middleOf(0)), centreColour);
    QVERIFY(shown.prompts.warnings.empty());
}

void TestSeriesView::toolTipIsTheViews()
{
    Shown shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
    QHelpEvent help(QEvent::ToolTip, shown.middleOf(3), shown.view.mapToGlobal(shown.middleOf(3)));
    QApplication::sendEvent(&shown.view, &help);
    // Polled, because Qt shows and hides tooltips with the help of timers and the state may not
    // have changed when sendEvent() returns.
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("frame 3"));
    QHelpEvent none(QEvent::ToolTip, QPoint(150, 60), shown.view.mapToGlobal(QPoint(150, 60)));
    QApplication::sendEvent(&shown.view, &none);
    QTRY_VERIFY(!QToolTip::isVisible());
}

QTEST_MAIN(TestSeriesView)
#include "tst_series_view.moc"
