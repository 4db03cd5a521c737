#pragma once

#include "view/series_marks.h"

#include <QImage>
#include <QString>

#include <vector>

class MatrixGeometry;
class QPainter;
class QSize;
struct ChartView;

// What the distance matrix view draws.
struct MatrixPicture
{
    // frameCount x frameCount distances, row-major (not owned); null draws
    // an empty view.
    const float *values = nullptr;
    int frameCount = 0;
    // Display position -> frame index; empty for load order.
    std::vector<int> order;
    // The colour scale's ends: the smallest and largest finite distance;
    // hasRange is false when no distance is finite.
    float lowest = 0.0f;
    float highest = 0.0f;
    bool hasRange = false;
    SeriesMarks marks;
    // The cell under the pointer (display positions), outlined; -1 for none.
    int hoveredRow = -1;
    int hoveredColumn = -1;
    // Shown in place of the matrix when there are frames but no values.
    QString message;

    // Sets lowest, highest and hasRange from the values.
    void findRange();
    // The frame index shown at display position `position`.
    int frameAt(int position) const;
};

// The colour bar's labels: the smallest and largest finite distance at its
// ends and nice values between them, each with its y in widget units.
struct BarLabel
{
    double value;
    double y;
    QString text;
};
std::vector<BarLabel> colourBarLabels(const MatrixGeometry &geometry, float lowest, float highest,
                                      int textHeight);

// Draws the whole view through `painter`: the background, the matrix as
// `pooled` holds it (pooledMatrixImage for this geometry), the marks along
// both axes, the hovered cell and the labelled colour bar.
void drawMatrix(QPainter &painter, const MatrixGeometry &geometry, const MatrixPicture &picture,
                const QImage &pooled);
// The same without a prepared image: pools the values for `geometry` itself.
void drawMatrix(QPainter &painter, const MatrixGeometry &geometry, const MatrixPicture &picture);
