#pragma once

#include <QImage>

#include <cstddef>
#include <vector>

class MatrixGeometry;

// How the distance matrix is reduced to the pixels of its square. A pixel
// that covers several cells (a series larger than the view) shows the
// LARGEST distance among them, so that a single far pair is never averaged
// away. A pixel covering any cell whose distance is not a finite number (nan
// or inf) is grey, whatever finite cells it also covers: a frame holding
// non-numbers stays visible at every zoom.

// The smallest and largest finite entry of values[0..count); false (and
// both left alone) when none is finite.
bool finiteRange(const float *values, size_t count, float *lowest, float *highest);

// The entry shown for the cells of display rows [firstRow, lastRow] and
// columns [firstColumn, lastColumn] of the frameCount x frameCount row-major
// matrix `values`: NaN when any of them is not finite, else the largest.
// `order` maps display positions to frame indices (empty: load order).
float pooledDistance(const float *values, int frameCount, const std::vector<int> &order,
                     int firstRow, int lastRow, int firstColumn, int lastColumn);

// The square of `geometry` as shown: an image of plotRect's size times
// `ratio` (device pixels per widget pixel, tagged on the image), each pixel
// coloured by distanceColour of its pooled distance on the scale from
// `lowest` to `highest`; pixels beyond the matrix are transparent.
QImage pooledMatrixImage(const float *values, const std::vector<int> &order,
                         const MatrixGeometry &geometry, float lowest, float highest,
                         qreal ratio = 1.0);
