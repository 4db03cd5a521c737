#include "distance/distance_functions.h"
#include "series/series_model.h"
#include "ui/matrix_widget.h"
#include "ui/view_image.h"
#include "ui_test_support.h"
#include "view/sequential_colours.h"
#include "view/series_marks.h"

#include <QClipboard>
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

const float notANumber = std::numeric_limits<float>::quiet_NaN();

// Simple Distance of two Series frames is |v1 - v2|: here 0 to 3, and frame
// 4 (index 3) holds a NaN, so its row and column are NaN.
const std::vector<float> fiveValues = { 0.0f, 1.0f, 3.0f, notANumber, 2.0f };

QImage grabbed(QWidget &widget)
{
    QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    return image;
}

// The text a tooltip shows: rich text as the label renders it, else as written.
QString shownText(const QString &tooltip)
{
    if (!Qt::mightBeRichText(tooltip))
        return tooltip;
    QTextDocument document;
    document.setHtml(tooltip);
    return document.toPlainText();
}

QPoint cellPoint(const MatrixWidget &widget, int row, int column)
{
    const QPointF middle = widget.geometry().cellRect(row, column).center();
    return QPoint(int(std::floor(middle.x())), int(std::floor(middle.y())));
}

QPoint columnMarkPoint(const MatrixWidget &widget, int column)
{
    const MatrixGeometry geometry = widget.geometry();
    return QPoint(cellPoint(widget, 0, column).x(), geometry.columnStrip().top() + 1);
}

QPoint rowMarkPoint(const MatrixWidget &widget, int row)
{
    const MatrixGeometry geometry = widget.geometry();
    return QPoint(geometry.rowStrip().left() + 1, cellPoint(widget, row, 0).y());
}

// A model of `values` shown in a 520 x 400 matrix view.
struct Shown
{
    Series series;
    SeriesModel model;
    MatrixWidget widget;
    FakePrompts prompts;

    explicit Shown(const std::vector<float> &values, const QStringList &names = {})
        : series(values, names)
        , widget(&model)
    {
        model.setFrames(series.frames);
        widget.setUserPrompts(&prompts);
        widget.resize(520, 400);
    }
    ~Shown() { model.clearFrames(); }
};

} // namespace

class TestMatrixWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void matrixIsComputedOnlyOnceShown();
    void cellsShowTheirDistance();
    void twoHundredFramesShowTheLargestDistanceOfEachPixel();
    void tooltipNamesBothFramesAndTheDistance_data();
    void tooltipNamesBothFramesAndTheDistance();
    void clickMarksBothFramesOnBothAxes();
    void doubleClickCentresTheRowsFrame_data();
    void doubleClickCentresTheRowsFrame();
    void wheelZoomsAboutThePointerAndMiddleDragPans();
    void groupedOrderMovesRowsAndColumns();
    void copyAndSaveImageShowTheScreen();
};

void TestMatrixWidget::initTestCase()
{
    registerDistanceFunctions();
}

void TestMatrixWidget::matrixIsComputedOnlyOnceShown()
{
    Shown shown(fiveValues);
    QVERIFY(!shown.model.pairDistances().isKept());
    grabbed(shown.widget);
    QVERIFY(shown.model.pairDistances().isKept());
}

void TestMatrixWidget::cellsShowTheirDistance()
{
    Shown shown(fiveValues);
    const QImage image = grabbed(shown.widget);
    // Worked by hand: |v_row - v_column| on the scale from 0 to 3.
    QCOMPARE(image.pixel(cellPoint(shown.widget, 0, 2)), distanceColour(3.0f, 0.0f, 3.0f));
    QCOMPARE(image.pixel(cellPoint(shown.widget, 2, 0)), sequentialColour(1.0));
    QCOMPARE(image.pixel(cellPoint(shown.widget, 1, 4)), distanceColour(1.0f, 0.0f, 3.0f));
    QCOMPARE(image.pixel(cellPoint(shown.widget, 4, 4)), sequentialColour(0.0));
    // The NaN frame's row and column are grey.
    for (int k = 0; k < 5; ++k) {
        QCOMPARE(image.pixel(cellPoint(shown.widget, 3, k)), nonFiniteCellColour());
        QCOMPARE(image.pixel(cellPoint(shown.widget, k, 3)), nonFiniteCellColour());
    }
    // The centre (the first frame) is marked red on both axes.
    QCOMPARE(image.pixel(columnMarkPoint(shown.widget, 0)), centreMarkColour().rgb());
    QCOMPARE(image.pixel(rowMarkPoint(shown.widget, 0)), centreMarkColour().rgb());
    QCOMPARE(image.pixel(columnMarkPoint(shown.widget, 1)), qRgb(0, 0, 0));
}

void TestMatrixWidget::twoHundredFramesShowTheLargestDistanceOfEachPixel()
{
    // Frame 58 (index 57) lies far from the rest: v = 1000, the others v = i.
    std::vector<float> values;
    for (int i = 0; i < 200; ++i)
        values.push_back(i == 57 ? 1000.0f : float(i));
    Shown shown(values);
    // A widget whose square is 100 pixels: each pixel covers 2 x 2 cells.
    shown.widget.resize(100 + 8 + MatrixGeometry::stripWidth + MatrixGeometry::barSpace,
                        100 + 8 + MatrixGeometry::stripWidth);
    const MatrixGeometry geometry = shown.widget.geometry();
    QCOMPARE(geometry.plotRect().width(), 100);
    const QImage image = grabbed(shown.widget);
    // Pixel row 28 covers rows 56 and 57; pixel column x covers columns 2x and
    // 2x + 1. The largest of the four is row 57's distance to column 2x:
    // 1000 - 2x (1000 - 56 at x = 28, where 57's own cell is 0). The scale
    // runs from 0 to 1000 (frame 57 to frame 0).
    const int y = geometry.plotRect().top() + 28;
    for (int x = 0; x < 100; ++x) {
        const float largest = 1000.0f - float(2 * x);
        const QRgb pixel = image.pixel(geometry.plotRect().left() + x, y);
        if (pixel != distanceColour(largest, 0.0f, 1000.0f))
            QFAIL(qPrintable(QStringLiteral("pixel %1").arg(x)));
    }
    // A mean of the two rows would be about half as far: far darker.
    QVERIFY(distanceColour(1000.0f - 56.0f, 0.0f, 1000.0f)
            != distanceColour((1000.0f - 56.0f + 1.0f) / 2.0f, 0.0f, 1000.0f));
}

void TestMatrixWidget::tooltipNamesBothFramesAndTheDistance_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("tooltip");

    QTest::newRow("plain names") << QStringList { "a.csv", "b.csv", "c.csv", "d.csv", "e.csv" }
                                 << QStringLiteral("Row: e.csv\nColumn: c.csv\nDistance: 1");
    // A name that looks like markup is shown as written.
    QTest::newRow("markup in a name") << QStringList { "a", "b", "c", "d", "<b>e</b>" }
                                      << QStringLiteral("Row: <b>e</b>\nColumn: c\nDistance: 1");
}

void TestMatrixWidget::tooltipNamesBothFramesAndTheDistance()
{
    QFETCH(QStringList, names);
    QFETCH(QString, tooltip);

    Shown shown(fiveValues, names);
    shown.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
    // Row 5 (v = 2) and column 3 (v = 3).
    const QPoint at = cellPoint(shown.widget, 4, 2);
    QHelpEvent help(QEvent::ToolTip, at, shown.widget.mapToGlobal(at));
    QApplication::sendEvent(&shown.widget, &help);
    QTRY_VERIFY(!QToolTip::text().isEmpty());
    QCOMPARE(shownText(QToolTip::text()), tooltip);
    QToolTip::hideText();
}

void TestMatrixWidget::clickMarksBothFramesOnBothAxes()
{
    Shown shown(fiveValues);
    shown.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
    QTest::mouseClick(&shown.widget, Qt::LeftButton, {}, cellPoint(shown.widget, 4, 1));
    QCOMPARE(shown.model.markedIndices(), (std::vector<int> { 1, 4 }));
    // A second click on the same cell keeps them marked.
    QTest::mouseClick(&shown.widget, Qt::LeftButton, {}, cellPoint(shown.widget, 1, 4));
    QCOMPARE(shown.model.markedIndices(), (std::vector<int> { 1, 4 }));
    const QImage image = grabbed(shown.widget);
    for (int k : { 1, 4 }) {
        QCOMPARE(image.pixel(columnMarkPoint(shown.widget, k)), markedColour().rgb());
        QCOMPARE(image.pixel(rowMarkPoint(shown.widget, k)), markedColour().rgb());
    }
    QCOMPARE(image.pixel(columnMarkPoint(shown.widget, 2)), qRgb(0, 0, 0));
    // A click beside the matrix marks nothing more.
    QTest::mouseClick(&shown.widget, Qt::LeftButton, {},
                      shown.widget.geometry().colourBar().center());
    QCOMPARE(shown.model.markedIndices(), (std::vector<int> { 1, 4 }));
}

void TestMatrixWidget::doubleClickCentresTheRowsFrame_data()
{
    // The events a double-click brings, as QTest sends them to a widget: the
    // double-click event alone, then followed by its release, then the whole
    // press, release, double-click, release of a real double-click.
    QTest::addColumn<bool>("firstClick");
    QTest::addColumn<bool>("release");
    QTest::newRow("double-click event") << false << false;
    QTest::newRow("double-click and release") << false << true;
    QTest::newRow("press, release, double-click, release") << true << true;
}

void TestMatrixWidget::doubleClickCentresTheRowsFrame()
{
    QFETCH(bool, firstClick);
    QFETCH(bool, release);
    Shown shown(fiveValues);
    shown.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
    shown.model.setMarked(1, true);
    const QPoint cell = cellPoint(shown.widget, 2, 4);
    if (firstClick) {
        QTest::mousePress(&shown.widget, Qt::LeftButton, {}, cell);
        QTest::mouseRelease(&shown.widget, Qt::LeftButton, {}, cell);
    }
    QTest::mouseDClick(&shown.widget, Qt::LeftButton, {}, cell);
    if (release)
        QTest::mouseRelease(&shown.widget, Qt::LeftButton, {}, cell);
    QCOMPARE(shown.model.centerIndex(), 2);
    QVERIFY(shown.model.markedIndices().empty());
    const QImage image = grabbed(shown.widget);
    QCOMPARE(image.pixel(rowMarkPoint(shown.widget, 2)), centreMarkColour().rgb());
    QCOMPARE(image.pixel(rowMarkPoint(shown.widget, 0)), qRgb(0, 0, 0));
    for (int k : { 1, 4 }) {
        QCOMPARE(image.pixel(rowMarkPoint(shown.widget, k)), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(columnMarkPoint(shown.widget, k)), qRgb(0, 0, 0));
    }

    // The next click marks again.
    QTest::mouseClick(&shown.widget, Qt::LeftButton, {}, cellPoint(shown.widget, 0, 3));
    QCOMPARE(shown.model.markedIndices(), (std::vector<int> { 0, 3 }));
    QCOMPARE(shown.model.centerIndex(), 2);
}

void TestMatrixWidget::wheelZoomsAboutThePointerAndMiddleDragPans()
{
    std::vector<float> values;
    for (int i = 0; i < 40; ++i)
        values.push_back(float(i % 7));
    Shown shown(values);
    shown.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
    const QPoint pointer = cellPoint(shown.widget, 30, 10);
    int rowBefore = -1;
    int columnBefore = -1;
    QVERIFY(shown.widget.cellAt(pointer, &rowBefore, &columnBefore));
    QWheelEvent wheel(pointer, shown.widget.mapToGlobal(pointer), QPoint(), QPoint(0, 4 * 120),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&shown.widget, &wheel);
    QCOMPARE(shown.widget.matrixView().zoomLevel, 4);
    int row = -1;
    int column = -1;
    QVERIFY(shown.widget.cellAt(pointer, &row, &column));
    QCOMPARE(row, rowBefore);
    QCOMPARE(column, columnBefore);
    // The cell under the pointer is twice as large on screen now.
    QCOMPARE(shown.widget.geometry().cellSize(),
             2.0 * MatrixGeometry(shown.widget.size(), 40).cellSize());

    const QPoint panBefore = shown.widget.matrixView().pan;
    QTest::mousePress(&shown.widget, Qt::MiddleButton, {}, pointer);
    QMouseEvent drag(QEvent::MouseMove, QPointF(pointer + QPoint(20, 10)),
                     shown.widget.mapToGlobal(QPointF(pointer + QPoint(20, 10))), Qt::NoButton,
                     Qt::MiddleButton, {});
    QApplication::sendEvent(&shown.widget, &drag);
    QTest::mouseRelease(&shown.widget, Qt::MiddleButton, {}, pointer + QPoint(20, 10));
    QCOMPARE(shown.widget.matrixView().pan - panBefore, QPoint(20, 10));
    // A double-click beside the matrix returns to the whole matrix.
    QTest::mouseDClick(&shown.widget, Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(shown.widget.matrixView().isDefault());
}

void TestMatrixWidget::groupedOrderMovesRowsAndColumns()
{
    Shown shown(fiveValues);
    shown.widget.setDisplayOrder({ 4, 2, 0, 1, 3 });
    const QImage image = grabbed(shown.widget);
    // Display row 1 is frame 3 (v = 3), column 2 is frame 1 (v = 0).
    QCOMPARE(image.pixel(cellPoint(shown.widget, 1, 2)), sequentialColour(1.0));
    // The centre (frame 1) is marked at display position 2.
    QCOMPARE(image.pixel(columnMarkPoint(shown.widget, 2)), centreMarkColour().rgb());
    int row = -1;
    int column = -1;
    QVERIFY(shown.widget.cellAt(cellPoint(shown.widget, 0, 4), &row, &column));
    QCOMPARE(row, 4);
    QCOMPARE(column, 3);
    // Not a permutation: ignored.
    shown.widget.setDisplayOrder({ 0, 0, 1, 2, 3 });
    QCOMPARE(shown.widget.displayOrder(), (std::vector<int> { 4, 2, 0, 1, 3 }));
}

void TestMatrixWidget::copyAndSaveImageShowTheScreen()
{
    Shown shown(fiveValues);
    shown.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
    const QImage screen = grabbed(shown.widget);
    {
        MenuAnswer answer(QStringLiteral("Copy Image"));
        QTest::mouseClick(shown.widget.window()->windowHandle(), Qt::RightButton, {},
                          QPoint(100, 100));
        QTRY_COMPARE(answer.menus.size(), size_t(1));
        QCOMPARE(answer.menus[0], (QStringList { "Save Image\u2026", "Copy Image" }));
    }
    QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    copied.setDevicePixelRatio(1.0);
    QCOMPARE(copied, screen);

    QTemporaryDir dir;
    shown.prompts.saveAnswer = dir.filePath(QStringLiteral("matrix.png"));
    {
        MenuAnswer answer(QStringLiteral("Save Image\u2026"));
        QTest::mouseClick(shown.widget.window()->windowHandle(), Qt::RightButton, {},
                          QPoint(100, 100));
        QTRY_COMPARE(answer.menus.size(), size_t(1));
    }
    QCOMPARE(shown.prompts.saveDialogs, 1);
    QImage saved(shown.prompts.saveAnswer);
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), screen);
    QVERIFY(shown.prompts.warnings.empty());
}

QTEST_MAIN(TestMatrixWidget)
#include "tst_matrix_widget.moc"
