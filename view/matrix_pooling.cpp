/*
 * Turns the distance matrix into an image by reducing the cells under each device pixel to one
 * value and colouring it. The geometry is first asked which display positions each pixel column
 * and row covers; those spans are then combined pixel by pixel through pooledDistance. finiteRange
 * stands apart from this and supplies the ends of the colour scale, which the caller passes in.
 */
#include "view/matrix_pooling.h"

#include "view/matrix_geometry.h"
#include "view/sequential_colours.h"

#include <cmath>
#include <limits>

namespace {

int frameAt(const std::vector<int> &order, int position)
{
    return order.empty() ? position : order[size_t(position)];
}

// The covered positions of every device pixel along one axis: -1 for none.
struct Spans
{
    std::vector<int> first;
    std::vector<int> last;
};

// Pixel p covers the widget units from start + p / ratio to start + (p + 1) / ratio. With a start
// of 40 and a ratio of 2, pixel 3 covers 41.5 to 42. Working out both axes beforehand saves asking
// the geometry again for each pixel of the image.
template <typename Covered>
Spans spansAlong(int pixels, double start, qreal ratio, Covered covered)
{
    Spans spans;
    spans.first.assign(size_t(pixels), -1);
    spans.last.assign(size_t(pixels), -1);
    for (int p = 0; p < pixels; ++p) {
        int first = 0;
        int last = 0;
        if (covered(start + p / ratio, start + (p + 1) / ratio, &first, &last)) {
            spans.first[size_t(p)] = first;
            spans.last[size_t(p)] = last;
        }
    }
    return spans;
}

} // namespace

bool finiteRange(const float *values, size_t count, float *lowest, float *highest)
{
    bool found = false;
    float low = 0.0f;
    float high = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        const float v = values[i];
        if (!std::isfinite(v))
            continue;
        // The first finite value sets both ends; without the `found` test, the initial zeros would
        // count as data.
        if (!found || v < low)
            low = v;
        if (!found || v > high)
            high = v;
        found = true;
    }
    if (found) {
        *lowest = low;
        *highest = high;
    }
    return found;
}

// Rows and columns both go through `order`, so the matrix is permuted alike on both axes. The
// first non-finite entry ends the search, as no later value can change the result.
float pooledDistance(const float *values, int frameCount, const std::vector<int> &order,
                     int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    // Starting below any finite value lets negative entries win too; an empty span would return
    // this start value.
    float largest = -std::numeric_limits<float>::infinity();
    for (int r = firstRow; r <= lastRow; ++r) {
        const float *row = values + size_t(frameAt(order, r)) * size_t(frameCount);
        for (int c = firstColumn; c <= lastColumn; ++c) {
            const float v = row[frameAt(order, c)];
            if (!std::isfinite(v))
                return std::numeric_limits<float>::quiet_NaN();
            if (v > largest)
                largest = v;
        }
    }
    return largest;
}

QImage pooledMatrixImage(const float *values, const std::vector<int> &order,
                         const MatrixGeometry &geometry, float lowest, float highest, qreal ratio)
{
    const QRect square = geometry.plotRect();
    // Rounded up so that a fractional last pixel is kept: 301 units at a ratio of 1.5 give 452
    // pixels, not 451.
    const int width = int(std::ceil(square.width() * ratio));
    const int height = int(std::ceil(square.height() * ratio));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage's pixels are uninitialised, so the fill must come before the early return and
    // the skipped pixels below.
    image.fill(Qt::transparent);
    const int n = geometry.frameCount();
    if (values == nullptr || n == 0 || image.isNull())
        return image;

    const Spans columns =
        spansAlong(width, square.left(), ratio, [&](double a, double b, int *f, int *l) {
            return geometry.columnsCovered(a, b, f, l);
        });
    const Spans rows =
        spansAlong(height, square.top(), ratio, [&](double a, double b, int *f, int *l) {
            return geometry.rowsCovered(a, b, f, l);
        });
    for (int y = 0; y < height; ++y) {
        if (rows.first[size_t(y)] < 0)
            continue;
        // This format stores one 32-bit QRgb per pixel, which is what permits the cast.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (columns.first[size_t(x)] < 0)
                continue;
            const float shown =
                pooledDistance(values, n, order, rows.first[size_t(y)], rows.last[size_t(y)],
                               columns.first[size_t(x)], columns.last[size_t(x)]);
            line[x] = distanceColour(shown, lowest, highest);
        }
    }
    return image;
}
