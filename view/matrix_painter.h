#pragma once

#include "view/series_marks.h"
#include "view/short_names.h"

#include <QImage>
#include <QString>

#include <vector>

class MatrixGeometry;
class QFontMetrics;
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
    // The frames' names as shown (control characters made visible), by
    // frame index, and what they all share; the measure of the distances.
    // The caption names the measure and the centre; the names go along the
    // axes where the cells are tall enough for a line of text.
    std::vector<QString> names;
    SharedNameParts sharedNames;
    QString measure; // as SeriesModel::measureCaption names it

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

// The title written over the colour bar.
QString colourBarTitleText();
// The caption: "Centre: NAME · MEASURE", the measure alone without a centre.
QString matrixCaptionText(const MatrixPicture &picture);
// Where the key of the states' colours goes: right of the colour bar's
// labels where there is room, else over the matrix's bottom-left corner
// (below the diagonal, whose cells show again above it).
StateKeyLayout matrixStateKeyLayout(const QFontMetrics &metrics, const MatrixGeometry &geometry,
                                    const MatrixPicture &picture);
// Every how many display positions an axis is labelled so that labels
// `spacing` apart keep clear of each other: 1, 2, 5, 10, 20, 50, ...
// Names go along an axis where the step for a line of text is 1, the
// frames' numbers (from 1, in load order) elsewhere.
int matrixLabelStep(double cellSize, int spacing);

// Draws the whole view through `painter`: the background, the matrix as
// `pooled` holds it (pooledMatrixImage for this geometry), the marks along
// both axes, the hovered cell and the labelled colour bar with its title;
// where the geometry has room, the caption and the frames' names (or
// numbers) along both axes; with states, their key.
void drawMatrix(QPainter &painter, const MatrixGeometry &geometry, const MatrixPicture &picture,
                const QImage &pooled);
// The same without a prepared image: pools the values for `geometry` itself.
void drawMatrix(QPainter &painter, const MatrixGeometry &geometry, const MatrixPicture &picture);
