#include "view/matrix_geometry.h"
#include "view/matrix_pooling.h"
#include "view/sequential_colours.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

// A widget whose matrix square is `side` pixels.
QSize widgetForSquare(int side)
{
    return QSize(side + 8 + MatrixGeometry::stripWidth + MatrixGeometry::barSpace,
                 side + 8 + MatrixGeometry::stripWidth);
}

// The colour a pixel must show for the pooled value `value` (NaN: grey).
QRgb expectedColour(float value, float lowest, float highest)
{
    return distanceColour(value, lowest, highest);
}

// A symmetric 4 x 4 matrix worked by hand into 2 x 2 pixels.
const std::vector<float> handMatrix = {
    0, 1, 5, 2, //
    1, 0, 3, 9, //
    5, 3, 0, 4, //
    2, 9, 4, 0, //
};

} // namespace

class TestMatrixPooling : public QObject
{
    Q_OBJECT

private slots:
    void finiteRanges();
    void pixelShowsTheLargestCoveredDistance_data();
    void pixelShowsTheLargestCoveredDistance();
    void twoHundredFramesKeepTheirLargestPair();
    void twoHundredFramesShowANanFrameAsAGreyLine();
    void displayOrderPermutesRowsAndColumns();
    void deviceRatioTwoShowsEveryCell();
};

void TestMatrixPooling::finiteRanges()
{
    const std::vector<float> mixed = { 1.0f, notANumber, -2.0f, infinity, 3.0f, -infinity };
    float lowest = 7.0f;
    float highest = 7.0f;
    QVERIFY(finiteRange(mixed.data(), mixed.size(), &lowest, &highest));
    QCOMPARE(lowest, -2.0f);
    QCOMPARE(highest, 3.0f);
    const std::vector<float> none = { notANumber, infinity };
    lowest = highest = 7.0f;
    QVERIFY(!finiteRange(none.data(), none.size(), &lowest, &highest));
    QCOMPARE(lowest, 7.0f);
}

void TestMatrixPooling::pixelShowsTheLargestCoveredDistance_data()
{
    QTest::addColumn<int>("replacedCell");
    QTest::addColumn<float>("replacement");
    // The four pixels' values, top-left, top-right, bottom-left, bottom-right.
    QTest::addColumn<QVector<float>>("pixels");

    // Pixel (x, y) covers rows 2y..2y+1 and columns 2x..2x+1.
    QTest::newRow("finite matrix") << -1 << 0.0f << QVector<float> { 1, 9, 9, 4 };
    QTest::newRow("NaN cell (2, 3) makes its pixel grey")
        << 2 * 4 + 3 << notANumber << QVector<float> { 1, 9, 9, notANumber };
    QTest::newRow("infinity on the diagonal makes its pixel grey")
        << 0 << infinity << QVector<float> { notANumber, 9, 9, 4 };
    QTest::newRow("a smaller cell changes nothing") << 1 << 0.5f << QVector<float> { 1, 9, 9, 4 };
    QTest::newRow("a larger cell shows") << 4 + 1 << 7.0f << QVector<float> { 7, 9, 9, 4 };
}

void TestMatrixPooling::pixelShowsTheLargestCoveredDistance()
{
    QFETCH(int, replacedCell);
    QFETCH(float, replacement);
    QFETCH(QVector<float>, pixels);

    std::vector<float> values = handMatrix;
    if (replacedCell >= 0)
        values[size_t(replacedCell)] = replacement;
    float lowest = 0.0f;
    float highest = 0.0f;
    QVERIFY(finiteRange(values.data(), values.size(), &lowest, &highest));
    const MatrixGeometry geometry(widgetForSquare(2), 4);
    const QImage image = pooledMatrixImage(values.data(), {}, geometry, lowest, highest);
    QCOMPARE(image.size(), QSize(2, 2));
    for (int i = 0; i < 4; ++i) {
        const int x = i % 2;
        const int y = i / 2;
        QCOMPARE(image.pixel(x, y), expectedColour(pixels[i], lowest, highest));
    }
}

void TestMatrixPooling::twoHundredFramesKeepTheirLargestPair()
{
    // 200 frames in a 100-pixel square: every pixel covers 2 x 2 cells.
    // d(i, j) = |i - j| and one far pair (57, 141) at 1000.
    const int n = 200;
    std::vector<float> values(size_t(n * n));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            values[size_t(i * n + j)] = float(std::abs(i - j));
    }
    values[size_t(57 * n + 141)] = values[size_t(141 * n + 57)] = 1000.0f;
    const MatrixGeometry geometry(widgetForSquare(100), n);
    const QImage image = pooledMatrixImage(values.data(), {}, geometry, 0.0f, 1000.0f);
    QCOMPARE(image.size(), QSize(100, 100));
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            // Rows 2y, 2y+1 and columns 2x, 2x+1: the largest |i - j| is at a
            // corner, 2|x - y| + 1 off the diagonal and 1 on it.
            float largest = x == y ? 1.0f : float(2 * std::abs(x - y) + 1);
            if ((y == 57 / 2 && x == 141 / 2) || (y == 141 / 2 && x == 57 / 2))
                largest = 1000.0f;
            if (image.pixel(x, y) != expectedColour(largest, 0.0f, 1000.0f))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2)").arg(x).arg(y)));
        }
    }
    QCOMPARE(image.pixel(70, 28), sequentialColour(1.0));
}

void TestMatrixPooling::twoHundredFramesShowANanFrameAsAGreyLine()
{
    // Frame 101 holds non-numbers: its row and column are NaN. Pixel 50
    // covers frames 100 and 101 and is grey along its whole row and column.
    const int n = 200;
    std::vector<float> values(size_t(n * n), 1.0f);
    for (int i = 0; i < n; ++i) {
        values[size_t(i * n + i)] = 0.0f;
        values[size_t(101 * n + i)] = notANumber;
        values[size_t(i * n + 101)] = notANumber;
    }
    const MatrixGeometry geometry(widgetForSquare(100), n);
    const QImage image = pooledMatrixImage(values.data(), {}, geometry, 0.0f, 1.0f);
    for (int k = 0; k < 100; ++k) {
        QCOMPARE(image.pixel(k, 50), nonFiniteCellColour());
        QCOMPARE(image.pixel(50, k), nonFiniteCellColour());
    }
    // Elsewhere each pixel holds an off-diagonal 1 (its largest).
    QCOMPARE(image.pixel(10, 10), sequentialColour(1.0));
    QCOMPARE(image.pixel(49, 51), sequentialColour(1.0));
}

void TestMatrixPooling::displayOrderPermutesRowsAndColumns()
{
    // Three frames, one pixel per cell; display order 2, 0, 1.
    const std::vector<float> values = { 0, 1, 2, //
                                        1, 0, 3, //
                                        2, 3, 0 };
    const MatrixGeometry geometry(widgetForSquare(3), 3);
    const std::vector<int> order = { 2, 0, 1 };
    const QImage image = pooledMatrixImage(values.data(), order, geometry, 0.0f, 3.0f);
    // Row 0 shows frame 2: d(2, 2) = 0, d(2, 0) = 2, d(2, 1) = 3.
    QCOMPARE(image.pixel(0, 0), expectedColour(0, 0, 3));
    QCOMPARE(image.pixel(1, 0), expectedColour(2, 0, 3));
    QCOMPARE(image.pixel(2, 0), expectedColour(3, 0, 3));
    // Row 2 shows frame 1: d(1, 2) = 3, d(1, 0) = 1.
    QCOMPARE(image.pixel(0, 2), expectedColour(3, 0, 3));
    QCOMPARE(image.pixel(1, 2), expectedColour(1, 0, 3));
    QCOMPARE(pooledDistance(values.data(), 3, order, 0, 0, 1, 2), 3.0f);
}

void TestMatrixPooling::deviceRatioTwoShowsEveryCell()
{
    // Four frames in a 2-pixel square at two device pixels per pixel: one
    // device pixel per cell, nothing pooled.
    const MatrixGeometry geometry(widgetForSquare(2), 4);
    const QImage image = pooledMatrixImage(handMatrix.data(), {}, geometry, 0.0f, 9.0f, 2.0);
    QCOMPARE(image.size(), QSize(4, 4));
    QCOMPARE(image.devicePixelRatio(), 2.0);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            QCOMPARE(image.pixel(column, row),
                     expectedColour(handMatrix[size_t(row * 4 + column)], 0, 9));
    }
}

QTEST_APPLESS_MAIN(TestMatrixPooling)
#include "tst_matrix_pooling.moc"
