#include "ui/compare/bar_diff.h"

#include "app/general_exception.h"
#include "compare_fixtures.h"
#include "frame/frame.h"
#include "ui/compare/diff_grid.h"

#include <QApplication>
#include <QPainter>
#include <QtTest>

#include <cfloat>
#include <cmath>
#include <limits>

using namespace fixtures;

namespace {

// Cells of the fixture frames; the third frame has a fourth concept whose
// cells the view must ignore. The largest value, 9.5, is in the third frame.
const std::vector<float> firstCells { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f };
const std::vector<float> secondCells { 8.0f, 7.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f, 0.5f };
const std::vector<float> thirdCells { 2.5f, 0.25f, 9.5f, 100.0f, //
                                      1.0f, 1.0f,  1.0f, 100.0f, //
                                      3.0f, 3.0f,  3.0f, 100.0f, //
                                      100.0f, 100.0f, 100.0f, 100.0f };

// Cell (i, j) of frame k of the fixture.
float fixtureValue(int k, int i, int j)
{
    if (k == 0)
        return firstCells[size_t(i * 3 + j)];
    if (k == 1)
        return secondCells[size_t(i * 3 + j)];
    return thirdCells[size_t(i * 4 + j)];
}

// Bar height the documented way: cellH / largest value rounded to float, times
// the value exactly, truncated toward zero.
int documentedBarHeight(int cellH, float maxValue, float value)
{
    const float scale = float(cellH) / maxValue;
    return int(double(scale) * double(value));
}

bool containsColor(const QImage &image, QRgb color)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (rgbAt(image, x, y) == color)
                return true;
        }
    }
    return false;
}

} // namespace

class TestBarDiff : public QObject
{
    Q_OBJECT

private slots:
    void scaleOverflowsFromFourPixels_data();
    void scaleOverflowsFromFourPixels();
    void barHeight_data();
    void barHeight();
    void barRectStandsOnBottomRow();
    void emptyListGivesNoView();
    void barsPerFrame_data();
    void barsPerFrame();
    void gridLines();
    void labelsAreFirstFrameNames();
    void noBarsWithoutValueAboveFltMin_data();
    void noBarsWithoutValueAboveFltMin();
    void tooManyFramesForCellWidth();
    void coloursFixedPerView();
    void laterFrameWithFewerConceptsRaises();
};

void TestBarDiff::scaleOverflowsFromFourPixels_data()
{
    QTest::addColumn<int>("cellH");
    QTest::addColumn<bool>("finite");
    QTest::newRow("3 pixels / FLT_MIN still fits a float") << 3 << true;
    QTest::newRow("4 pixels / FLT_MIN overflows") << 4 << false;
    QTest::newRow("129 pixels / FLT_MIN overflows") << 129 << false;
}

void TestBarDiff::scaleOverflowsFromFourPixels()
{
    QFETCH(int, cellH);
    QTEST(bool(std::isfinite(barScale(cellH, FLT_MIN))), "finite");
}

void TestBarDiff::barHeight_data()
{
    QTest::addColumn<float>("scale");
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("expected");

    // 129 / 2 = 64.5 exactly, so the largest value fills the cell.
    QTest::newRow("largest value fills the cell") << barScale(129, 2.0f) << 2.0f << 129;
    // 129 / 1.7f rounds down, and the product falls just below 129.
    QTest::newRow("largest value one pixel short") << barScale(129, 1.7f) << 1.7f << 128;
    QTest::newRow("half of the largest value") << barScale(129, 2.0f) << 1.0f << 64;
    QTest::newRow("fraction truncated") << 10.0f << 0.55f << 5;
    QTest::newRow("negative truncated toward zero") << 10.0f << -0.55f << -5;
    QTest::newRow("zero") << barScale(129, 2.0f) << 0.0f << 0;
    QTest::newRow("overflowed scale draws nothing") << barScale(129, FLT_MIN) << 0.0f << 0;
    QTest::newRow("overflowed scale, negative value") << barScale(129, FLT_MIN) << -5.0f << 0;
    QTest::newRow("not a number") << 10.0f << std::numeric_limits<float>::quiet_NaN() << 0;
    QTest::newRow("huge negative clamped") << barScale(129, 1.0f) << -FLT_MAX << -barHeightLimit;
    QTest::newRow("negative infinity clamped")
        << 10.0f << -std::numeric_limits<float>::infinity() << -barHeightLimit;
    QTest::newRow("huge positive clamped") << FLT_MAX << 2.0f << barHeightLimit;
}

void TestBarDiff::barHeight()
{
    QFETCH(float, scale);
    QFETCH(float, value);
    QTEST(::barHeight(scale, value), "expected");
}

void TestBarDiff::barRectStandsOnBottomRow()
{
    const DiffGrid grid = diffGrid(703, 517, 0, 3);
    // Row 1, column 2, third frame of bars 58 wide, 40 high.
    const QRect bar = barRect(grid, 1, 2, 2, 58, 40);
    QCOMPARE(bar.bottom(), 3 * grid.cellH - 1);
    QCOMPARE(bar.height(), 40);
    QCOMPARE(bar.left(), 3 * grid.cellW + 2 * 58);
    QCOMPARE(bar.width(), 58);
}

void TestBarDiff::emptyListGivesNoView()
{
    BarDiff prototype(nullptr);
    QVERIFY(prototype.createDiff({}) == nullptr);
}

void TestBarDiff::barsPerFrame_data()
{
    QTest::addColumn<int>("frameCount");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    for (int frameCount = 1; frameCount <= 3; ++frameCount) {
        QTest::addRow("%d frames, 703 x 517 (remainders 3 and 1)", frameCount)
            << frameCount << 703 << 517;
        QTest::addRow("%d frames, 401 x 302 (remainders 1 and 2)", frameCount)
            << frameCount << 401 << 302;
        QTest::addRow("%d frames, 640 x 480 (no remainder)", frameCount)
            << frameCount << 640 << 480;
    }
}

void TestBarDiff::barsPerFrame()
{
    QFETCH(int, frameCount);
    QFETCH(int, width);
    QFETCH(int, height);

    Frame first = makeFrame("first", 3, firstCells);
    Frame second = makeFrame("second", 3, secondCells);
    Frame third = makeFrame("third", 4, thirdCells);
    std::vector<Frame *> frames { &first, &second, &third };
    frames.resize(size_t(frameCount));

    const unsigned seed = 20261216;
    const std::vector<QRgb> colors = barColorsAfterSeed(seed, frameCount);
    for (QRgb color : colors)
        QVERIFY2(color != white() && color != grey(), "seed gives an ambiguous colour");

    std::srand(seed);
    BarDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff(frames));
    QVERIFY(view);
    const QImage image = render(*view, width, height);
    QCOMPARE(image.size(), QSize(width, height));

    const int n = 3;
    const int cellW = width / (n + 1);
    const int cellH = height / (n + 1);
    const int barW = cellW / frameCount;
    float maxValue = FLT_MIN;
    for (int k = 0; k < frameCount; ++k)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                maxValue = std::max(maxValue, fixtureValue(k, i, j));

    for (int i = 0; i < n; ++i) {
        const int cellTop = (i + 1) * cellH;
        const int bottom = (i + 2) * cellH - 1;
        for (int j = 0; j < n; ++j) {
            const int cellLeft = (j + 1) * cellW;
            for (int k = 0; k < frameCount; ++k) {
                const int barH = documentedBarHeight(cellH, maxValue, fixtureValue(k, i, j));
                const int x = cellLeft + k * barW;
                const int middle = x + barW / 2;
                const QString where = QStringLiteral("cell %1,%2 frame %3").arg(i).arg(j).arg(k);
                if (barH <= 0) {
                    QVERIFY2(rgbAt(image, middle, bottom) == white(), qPrintable(where));
                    continue;
                }
                // Standing on the cell's bottom pixel row, over the bar's whole width
                // (the first columns of the first bar lie under the vertical line).
                const int firstVisible = k > 0 ? x : x + (j == 0 ? 3 : 1);
                const QRgb color = colors[size_t(k)];
                QVERIFY2(rgbAt(image, firstVisible, bottom) == color, qPrintable(where));
                QVERIFY2(rgbAt(image, x + barW - 1, bottom) == color, qPrintable(where));
                // Its top row, and nothing above it, unless a grid line lies there.
                const int top = bottom - barH + 1;
                if (top > cellTop + 2)
                    QVERIFY2(rgbAt(image, middle, top) == colors[size_t(k)], qPrintable(where));
                if (top - 1 > cellTop + 2)
                    QVERIFY2(rgbAt(image, middle, top - 1) == white(), qPrintable(where));
                // Nothing below the cell: the next thin line, or the white remainder.
                if (i < n - 1)
                    QVERIFY2(rgbAt(image, middle, bottom + 1) == grey(), qPrintable(where));
                else if (bottom + 1 < height)
                    QVERIFY2(rgbAt(image, middle, bottom + 1) == white(), qPrintable(where));
            }
            // Pixels left over right of the last bar stay white.
            for (int x = cellLeft + frameCount * barW; x < cellLeft + cellW; ++x)
                QVERIFY2(rgbAt(image, x, bottom) == white(), qPrintable(QString::number(x)));
        }
        // Columns beyond the grid stay white.
        for (int x = (n + 1) * cellW; x < width; ++x)
            QVERIFY(rgbAt(image, x, bottom) == white());
    }
}

void TestBarDiff::gridLines()
{
    Frame first = makeFrame("first", 3, firstCells);
    BarDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &first }));
    const int width = 703;
    const int height = 517;
    const QImage image = render(*view, width, height);
    const int cellW = width / 4;
    const int cellH = height / 4;

    // Along the top of the label row and the left of the label column, away from texts.
    const int labelRowY = 5;
    const int labelColumnX = 5;
    // The first lines are 5 pixels wide around their coordinate.
    for (int d = -2; d <= 2; ++d) {
        QCOMPARE(rgbAt(image, cellW + d, labelRowY), grey());
        QCOMPARE(rgbAt(image, labelColumnX, cellH + d), grey());
    }
    QCOMPARE(rgbAt(image, cellW - 3, labelRowY), white());
    QCOMPARE(rgbAt(image, cellW + 3, labelRowY), white());
    QCOMPARE(rgbAt(image, labelColumnX, cellH - 3), white());
    QCOMPARE(rgbAt(image, labelColumnX, cellH + 3), white());
    // The others are one pixel wide.
    for (int c = 2; c <= 3; ++c) {
        QCOMPARE(rgbAt(image, c * cellW, labelRowY), grey());
        QCOMPARE(rgbAt(image, c * cellW - 1, labelRowY), white());
        QCOMPARE(rgbAt(image, c * cellW + 1, labelRowY), white());
        QCOMPARE(rgbAt(image, labelColumnX, c * cellH), grey());
        QCOMPARE(rgbAt(image, labelColumnX, c * cellH - 1), white());
        QCOMPARE(rgbAt(image, labelColumnX, c * cellH + 1), white());
    }
    // No line after the last row or column.
    QCOMPARE(rgbAt(image, 4 * cellW, labelRowY), white());
    QCOMPARE(rgbAt(image, labelColumnX, 4 * cellH), white());
    // The lines cross the whole widget.
    QCOMPARE(rgbAt(image, 2 * cellW, height - 1), grey());
    QCOMPARE(rgbAt(image, width - 1, 2 * cellH), grey());
}

void TestBarDiff::labelsAreFirstFrameNames()
{
    Frame first = makeFrame("first", 3, firstCells);
    Frame third = makeFrame("third", 4, thirdCells);
    BarDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &first, &third }));
    const int width = 703;
    const int height = 517;
    const QImage image = render(*view, width, height);
    const int cellW = width / 4;
    const int cellH = height / 4;

    // Each label cell shows its name as grey text centred in the cell; compare
    // inside the cell, clear of the lines around it.
    const QRect inner(3, 3, cellW - 6, cellH - 6);
    for (int c = 1; c <= 3; ++c) {
        QPixmap expected(cellW, cellH);
        expected.fill(Qt::white);
        {
            QPainter painter(&expected);
            painter.setPen(QColor(100, 100, 100));
            painter.drawText(QRect(0, 0, cellW, cellH), Qt::AlignCenter, first.conceptName(c - 1));
        }
        const QImage reference = expected.toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(hasInk(reference, inner));
        QCOMPARE(image.copy(QRect(c * cellW, 0, cellW, cellH).adjusted(3, 3, -3, -3)),
                 reference.copy(inner));
        QCOMPARE(image.copy(QRect(0, c * cellH, cellW, cellH).adjusted(3, 3, -3, -3)),
                 reference.copy(inner));
    }
    // The corner cell stays empty.
    QVERIFY(!hasInk(image, QRect(0, 0, cellW, cellH).adjusted(0, 0, -3, -3)));
}

void TestBarDiff::noBarsWithoutValueAboveFltMin_data()
{
    QTest::addColumn<std::vector<float>>("cells");
    QTest::newRow("all zero") << std::vector<float>(9, 0.0f);
    QTest::newRow("all negative") << std::vector<float>(9, -2.0f);
    QTest::newRow("largest exactly FLT_MIN")
        << std::vector<float> { FLT_MIN, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
}

void TestBarDiff::noBarsWithoutValueAboveFltMin()
{
    QFETCH(std::vector<float>, cells);
    Frame frame = makeFrame("flat", 3, cells);
    const std::vector<QRgb> colors = barColorsAfterSeed(7, 1);
    std::srand(7);
    BarDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &frame }));
    const QImage image = render(*view, 703, 517);
    QVERIFY(!containsColor(image, colors[0]));
    // The grid is still there.
    QCOMPARE(rgbAt(image, 2 * (703 / 4), 5), grey());
}

void TestBarDiff::tooManyFramesForCellWidth()
{
    // 19 pixels wide: cells 4 pixels wide, so 5 frames get bars 0 pixels wide.
    Frame first = makeFrame("first", 3, firstCells);
    std::vector<Frame *> frames(5, &first);
    const std::vector<QRgb> colors = barColorsAfterSeed(11, 5);
    std::srand(11);
    BarDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff(frames));
    const QImage image = render(*view, 19, 400);
    for (QRgb color : colors)
        QVERIFY(!containsColor(image, color));
    QCOMPARE(rgbAt(image, 8, 300), grey());
}

void TestBarDiff::coloursFixedPerView()
{
    Frame first = makeFrame("first", 3, firstCells);
    const std::vector<QRgb> colors = barColorsAfterSeed(3, 2);
    std::srand(3);
    BarDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &first }));
    std::unique_ptr<DiffWidget> other(prototype.createDiff({ &first }));

    // Cell (2, 2) holds the largest value: its bar fills the cell above the bottom row.
    for (const QSize size : { QSize(703, 517), QSize(401, 302) }) {
        const QImage image = render(*view, size.width(), size.height());
        const int bottom = 4 * (size.height() / 4) - 1;
        QCOMPARE(rgbAt(image, size.width() * 7 / 8, bottom), colors[0]);
    }
    // A later view draws the next colours.
    const QImage image = render(*other, 703, 517);
    QCOMPARE(rgbAt(image, 703 * 7 / 8, 515), colors[1]);
}

void TestBarDiff::laterFrameWithFewerConceptsRaises()
{
    Frame first = makeFrame("first", 3, firstCells);
    Frame small = makeFrame("small", 2, { 1.0f, 2.0f, 3.0f, 4.0f });
    BarDiff prototype(nullptr);
    const int widgets = QApplication::allWidgets().size();
    try {
        prototype.createDiff({ &first, &small });
        QFAIL("no exception");
    } catch (GeneralException &error) {
        QVERIFY2(QByteArray(error.message()).contains("is out of bounds"), error.message());
    }
    // The half-built view is gone.
    QCOMPARE(QApplication::allWidgets().size(), widgets);
}

QTEST_MAIN(TestBarDiff)
#include "tst_bar_diff.moc"
