#include "ui/compare/bar_diff.h"

#include "app/general_exception.h"
#include "compare_fixtures.h"
#include "frame/frame.h"
#include "support/raised_message.h"
#include "view/compare/bar_geometry.h"
#include "view/compare/diff_grid.h"
#include "view/compare/diff_text.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QtTest>

#include <algorithm>

#include <cfloat>
#include <cmath>
#include <limits>

using namespace fixtures;

namespace {

// Cells of the fixture frames; the third frame has a fourth concept whose
// cells the view must ignore. The largest value, 9.5, is in the third frame.
const std::vector<float> firstCells { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f };
const std::vector<float> secondCells { 8.0f, 7.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f, 0.5f };
const std::vector<float> thirdCells { 2.5f,   0.25f,  9.5f,   100.0f, //
                                      1.0f,   1.0f,   1.0f,   100.0f, //
                                      3.0f,   3.0f,   3.0f,   100.0f, //
                                      100.0f, 100.0f, 100.0f, 100.0f };

// Signed fixture frames: about half of the cells negative, the largest value
// 0.7 and the largest negative -0.4 in the first frame.
const std::vector<float> signedFirst { 0.0f, -0.4f, 0.7f, 0.25f, 0.0f, -0.1f, -0.3f, 0.5f, 0.0f };
const std::vector<float> signedSecond { 0.0f, 0.2f, -0.05f, -0.2f, 0.0f, 0.6f, 0.1f, -0.15f, 0.0f };
const std::vector<float> signedThird {
    0.1f, -0.25f, 0.35f, 0.45f, -0.0f, 0.05f, -0.2f, 0.3f, 0.0f
};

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

// Checks every pixel of a bar colour in `image`, a bar view of the 3 x 3
// `frames` at its size: it lies in the bar column of its frame in some matrix
// cell, above that cell's zero line only when the frame's value there is
// positive, below it only when negative, and no further from the zero line
// than the bar's height. Then checks that each bar's end rows are drawn.
void checkSignedBars(const QImage &image, const std::vector<std::vector<float>> &frames,
                     const std::vector<QRgb> &colors)
{
    const int n = 3;
    const int frameCount = int(frames.size());
    const DiffGrid grid = diffGrid(image.width(), image.height(), 0, n);
    const int barW = grid.cellW / frameCount;
    float maxValue = FLT_MIN;
    float minValue = FLT_MAX;
    for (const std::vector<float> &cells : frames) {
        for (float value : cells) {
            maxValue = std::max(maxValue, value);
            minValue = std::min(minValue, value);
        }
    }
    const BarLayout layout = barLayout(grid.cellH, maxValue, minValue);
    QVERIFY(layout.zeroLine >= 0 && layout.zeroLine <= grid.cellH);

    int seen = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const auto found = std::find(colors.begin(), colors.end(), rgbAt(image, x, y));
            if (found == colors.end())
                continue;
            ++seen;
            const int k = int(found - colors.begin());
            const int row = y / grid.cellH;
            const int column = x / grid.cellW;
            const QString where = QStringLiteral("pixel %1,%2 of frame %3").arg(x).arg(y).arg(k);
            QVERIFY2(row >= 1 && row <= n && column >= 1 && column <= n, qPrintable(where));
            QVERIFY2((x - column * grid.cellW) / barW == k, qPrintable(where));
            const float value = frames[size_t(k)][size_t((row - 1) * n + column - 1)];
            const int barH = barHeight(layout.scale, value);
            const int zeroY = row * grid.cellH + layout.zeroLine;
            if (y < zeroY)
                QVERIFY2(barH > 0 && y >= zeroY - barH, qPrintable(where));
            else
                QVERIFY2(barH < 0 && y < zeroY - barH, qPrintable(where));
        }
    }
    QVERIFY(seen > 0);

    // On their own: the largest negative bar reaches its cell's bottom row, and
    // the largest positive bar reaches within a row of its cell's top edge
    // (checked below the thick line).
    for (int k = 0; k < frameCount; ++k) {
        for (int c = 0; c < n * n; ++c) {
            const float value = frames[size_t(k)][size_t(c)];
            const int cellTop = (c / n + 1) * grid.cellH;
            const int x = (c % n + 1) * grid.cellW + k * barW + barW - 1;
            if (value == minValue && value < 0.0f)
                QVERIFY(rgbAt(image, x, cellTop + grid.cellH - 1) == colors[size_t(k)]);
            if (value == maxValue && value > FLT_MIN)
                QVERIFY(rgbAt(image, x, cellTop + 3) == colors[size_t(k)]);
        }
    }

    // The end rows of every bar, where no grid line covers them.
    for (int i = 0; i < n; ++i) {
        const int cellTop = (i + 1) * grid.cellH;
        const int zeroY = cellTop + layout.zeroLine;
        for (int j = 0; j < n; ++j) {
            for (int k = 0; k < frameCount; ++k) {
                const int barH = barHeight(layout.scale, frames[size_t(k)][size_t(i * n + j)]);
                const int x = (j + 1) * grid.cellW + k * barW + barW - 1;
                const int first = barH > 0 ? zeroY - barH : zeroY;
                const int last = barH > 0 ? zeroY - 1 : zeroY - barH - 1;
                const QString where = QStringLiteral("cell %1,%2 frame %3").arg(i).arg(j).arg(k);
                if (barH == 0)
                    continue;
                QVERIFY2(first >= cellTop && last < cellTop + grid.cellH, qPrintable(where));
                for (const int y : { first, last }) {
                    if (y >= cellTop + 3)
                        QVERIFY2(rgbAt(image, x, y) == colors[size_t(k)], qPrintable(where));
                }
            }
        }
    }
}

} // namespace

class TestBarDiff : public QObject
{
    Q_OBJECT

private slots:
    void signedBars_data();
    void signedBars();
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
    void cellToolTips_data();
    void cellToolTips();
    void noToolTipOffTheCells();
    void legendNamesEveryFrame();
    void legendGivesBothEndsOfSignedValues();
    void legendShortensLongNamesInTheMiddle_data();
    void legendShortensLongNamesInTheMiddle();
    void distinctColoursInFrameOrder();
};

void TestBarDiff::signedBars_data()
{
    QTest::addColumn<std::vector<std::vector<float>>>("frames");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    const std::vector<std::vector<float>> all { signedFirst, signedSecond, signedThird };
    for (const QSize size : { QSize(701, 613), QSize(703, 517), QSize(401, 302) }) {
        for (int count = 1; count <= 3; ++count) {
            QTest::addRow("%d signed frames, %d x %d", count, size.width(), size.height())
                << std::vector<std::vector<float>>(all.begin(), all.begin() + count) << size.width()
                << size.height();
        }
        QTest::addRow("all negative, %d x %d", size.width(), size.height())
            << std::vector<std::vector<float>> { { -0.5f, -1.7f, -0.25f, -1.0f, -0.01f, -1.7f,
                                                   -0.75f, -1.25f, -1.5f } }
            << size.width() << size.height();
        QTest::addRow("largest exactly FLT_MIN, %d x %d", size.width(), size.height())
            << std::vector<std::vector<float>> { { FLT_MIN, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                   0.0f, 0.0f } }
            << size.width() << size.height();
    }
}

void TestBarDiff::signedBars()
{
    QFETCH(std::vector<std::vector<float>>, frames);
    QFETCH(int, width);
    QFETCH(int, height);

    std::vector<Frame> owned;
    for (size_t k = 0; k < frames.size(); ++k)
        owned.push_back(makeFrame(QStringLiteral("f%1").arg(k), 3, frames[k]));
    std::vector<Frame *> pointers;
    for (Frame &frame : owned)
        pointers.push_back(&frame);

    const unsigned seed = 20261216;
    const std::vector<QRgb> colors = barColorsAfterSeed(seed, int(frames.size()));
    for (QRgb color : colors)
        QVERIFY2(color != white() && color != grey(), "seed gives an ambiguous colour");
    std::srand(seed);
    BarDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff(pointers));
    const QImage image = render(*view, width, height);
    checkSignedBars(image, frames, colors);
    // Grid and labels are drawn over the bars as before.
    QCOMPARE(rgbAt(image, 2 * (width / 4), 5), grey());
    QVERIFY(hasInk(image, QRect(width / 4, 0, width / 4, height / 4).adjusted(3, 3, -3, -3)));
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
    QTest::newRow("negative zeros") << std::vector<float>(9, -0.0f);
    // Values from -1e-40 to FLT_MIN: 129 pixels for them overflow the scale.
    QTest::newRow("tiny negatives")
        << std::vector<float> { FLT_MIN, 0.0f, -1e-40f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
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
    const QString message = raisedMessage([&] { prototype.createDiff({ &first, &small }); });
    QVERIFY2(message.contains(QStringLiteral("is out of bounds")), qPrintable(message));
    // The half-built view is gone.
    QCOMPARE(QApplication::allWidgets().size(), widgets);
}

void TestBarDiff::cellToolTips_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("701 x 613") << QSize(701, 613);
    QTest::newRow("703 x 517") << QSize(703, 517);
}

void TestBarDiff::cellToolTips()
{
    QFETCH(QSize, size);
    Frame first = makeFrame("first.csv", 3, signedFirst);
    Frame second = makeFrame("<b>second</b>", 3, signedSecond);
    Frame third = makeFrame("third & last", 3, signedThird);
    const std::vector<QRgb> colors = barColorsAfterSeed(5, 3);
    std::srand(5);
    BarDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &first, &second, &third }));
    view->resize(size);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));

    const DiffGrid grid = diffGrid(size.width(), size.height(), 0, 3);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            std::vector<CellValue> lines;
            int k = 0;
            for (const Frame *frame : { &first, &second, &third })
                lines.push_back({ QColor(colors[size_t(k++)]), frame->name(), frame->cell(i, j) });
            const QString expected = cellToolTip(first.conceptName(i), first.conceptName(j), lines);
            // The first and the last pixel of the cell, and its middle.
            const int left = (j + 1) * grid.cellW;
            const int top = (i + 1) * grid.cellH;
            for (const QPoint point :
                 { QPoint(left, top), QPoint(left + grid.cellW / 2, top + grid.cellH / 2),
                   QPoint(left + grid.cellW - 1, top + grid.cellH - 1) }) {
                const QString tip = hoverToolTip(*view, point);
                QCOMPARE(tip, expected);
            }
        }
    }
    // What the tooltip says: names escaped, values as they read back, colours.
    const QString tip = hoverToolTip(*view, QPoint(2 * grid.cellW + 5, grid.cellH + 5));
    QVERIFY(tip.contains("<b>A</b>") && tip.contains("<b>B</b>"));
    QVERIFY(tip.contains("&lt;b&gt;second&lt;/b&gt;") && !tip.contains("<b>second</b>"));
    QVERIFY(tip.contains("third &amp; last"));
    for (const char *value : { ">-0.4<", ">0.2<", ">-0.25<" })
        QVERIFY2(tip.contains(value), value);
    for (QRgb color : colors)
        QVERIFY(tip.contains(QColor(color).name()));

    // Label cells give the concept's full name.
    QCOMPARE(hoverToolTip(*view, QPoint(3 * grid.cellW + 3, 3)), labelToolTip("C"));
    QCOMPARE(hoverToolTip(*view, QPoint(3, 2 * grid.cellH + 3)), labelToolTip("B"));
}

void TestBarDiff::noToolTipOffTheCells()
{
    Frame first = makeFrame("first", 3, firstCells);
    BarDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &first }));
    view->resize(703, 517);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // The corner cell, the white column right of the grid (703 = 4 x 175 + 3)
    // and the row under it (517 = 4 x 129 + 1).
    for (const QPoint point : { QPoint(10, 10), QPoint(701, 300), QPoint(300, 516) }) {
        QVERIFY(!hoverToolTip(*view, QPoint(300, 300)).isEmpty());
        QVERIFY2(hoverToolTip(*view, point).isEmpty(),
                 qPrintable(QStringLiteral("%1,%2").arg(point.x()).arg(point.y())));
    }
}

void TestBarDiff::legendNamesEveryFrame()
{
    Frame first = makeFrame("first.csv", 3, firstCells);
    Frame second = makeFrame("<i>second</i>", 3, secondCells);
    const std::vector<QRgb> colors = barColorsAfterSeed(9, 2);
    std::srand(9);
    BarDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &first, &second }));
    // The frames, then the value that fills a cell: the largest, 8.
    QCOMPARE(view->legend(), legendText({ { QColor(colors[0]), "first.csv" },
                                          { QColor(colors[1]), "<i>second</i>" } })
                                 + "&nbsp;&nbsp; Full cell height: 8");
    QVERIFY(view->legend().contains("&lt;i&gt;second&lt;/i&gt;"));
}

void TestBarDiff::legendGivesBothEndsOfSignedValues()
{
    Frame first = makeFrame("first.csv", 2, { 1.5f, -0.25f, 3, 0 });
    Frame second = makeFrame("second.csv", 2, { 2, 0, -7, 0.5f });
    BarDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &first, &second }));
    QVERIFY(view->legend().endsWith("&nbsp;&nbsp; Cell height: -7 (bottom) to 3 (top)"));
}

void TestBarDiff::legendShortensLongNamesInTheMiddle_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shortened");
    QTest::newRow("short") << "week07.csv" << false;
    QTest::newRow("long, telling end") << QString("rolling window of sixty monthly returns, "
                                                  "all sectors, 1970Q2-1975Q1.csv")
                                       << true;
    QTest::newRow("long, no spaces") << QString(90, QChar('x')) + "END.csv" << true;
}

// A long name keeps its start and its end around an ellipsis, never wider
// than the legend's name width; the legend's tooltip has every name whole.
void TestBarDiff::legendShortensLongNamesInTheMiddle()
{
    QFETCH(QString, name);
    QFETCH(bool, shortened);
    Frame first = makeFrame(name, 3, firstCells);
    Frame second = makeFrame("second.csv", 3, secondCells);
    BarDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &first, &second }));
    // A swatch is kept beside its name by a non-breaking space.
    const QString legend = view->legend().replace("&nbsp;", " ");
    QVERIFY(legend.contains("second.csv"));
    QCOMPARE(legend.contains(name), !shortened);
    QCOMPARE(view->legendToolTip().replace("&nbsp;", " ").contains(name), shortened);
    if (!shortened)
        return;
    const QString drawn = legendName(view->fontMetrics(), name);
    QVERIFY(legend.contains(drawn.toHtmlEscaped()));
    QVERIFY(drawn.contains(QChar(0x2026)));
    QVERIFY(name.startsWith(drawn.section(QChar(0x2026), 0, 0)));
    QVERIFY(name.endsWith(drawn.section(QChar(0x2026), 1)));
    QVERIFY(drawn.section(QChar(0x2026), 1).endsWith(".csv"));
    QVERIFY(view->fontMetrics().horizontalAdvance(drawn) <= legendNameWidth);
}

void TestBarDiff::distinctColoursInFrameOrder()
{
    Frame first = makeFrame("first", 3, firstCells);
    Frame second = makeFrame("second", 3, secondCells);
    Frame third = makeFrame("third", 4, thirdCells);
    const std::vector<QRgb> random = barColorsAfterSeed(5, 3);
    std::srand(5);
    BarDiff prototype(nullptr);
    std::unique_ptr<DiffWidget> view(prototype.createDiff({ &first, &second, &third }));
    QVERIFY(!view->colorChoice());
    QMenu menu;
    view->fillContextMenu(menu);
    QCOMPARE(menu.actions().size(), 1);
    QAction *distinct = menu.actions().first();
    QCOMPARE(distinct->text(), QStringLiteral("Distinct Colours"));
    QVERIFY(distinct->isCheckable() && !distinct->isChecked());

    QSignalSpy chosen(view.get(), &DiffWidget::colorChoiceChanged);
    QSignalSpy legend(view.get(), &DiffWidget::legendChanged);
    distinct->trigger();
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen[0][0].toBool(), true);
    QCOMPARE(legend.size(), 1);
    // Second row, third column: 5, 3 and 1 high; bar k in frame k's palette colour.
    QImage image = render(*view, 640, 480);
    const DiffGrid grid = diffGrid(640, 480, 0, 3);
    const int barW = grid.cellW / 3;
    const QRgb palette[] = { qRgb(0x44, 0x77, 0xAA), qRgb(0x66, 0xCC, 0xEE),
                             qRgb(0x22, 0x88, 0x33) };
    const int bottom = grid.top + 3 * grid.cellH - 2;
    for (int k = 0; k < 3; ++k)
        QCOMPARE(rgbAt(image, 3 * grid.cellW + k * barW + barW / 2, bottom), palette[k]);
    QVERIFY(view->legend().contains("#4477aa") && view->legend().contains("#228833"));

    // Off again: the view's own random colours come back.
    distinct->trigger();
    QCOMPARE(chosen.size(), 2);
    QVERIFY(!view->colorChoice());
    // Set by the program, not the user: the action follows, nothing is told.
    view->setColorChoice(true);
    QVERIFY(distinct->isChecked());
    QCOMPARE(chosen.size(), 2);
    QCOMPARE(legend.size(), 3);
    view->setColorChoice(false);
    image = render(*view, 640, 481);
    QCOMPARE(rgbAt(image, 3 * grid.cellW + barW / 2, bottom), random[0]);
}

QTEST_MAIN(TestBarDiff)
#include "tst_bar_diff.moc"
