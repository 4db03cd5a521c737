#pragma once

#include "view/chart_geometry.h"

#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>

// Where the distance matrix view puts its cells for one widget size, one
// number of frames and one view (zoom and shift). The matrix fills a square;
// a strip above it and one to its left carry the frames' marks, the colour
// bar stands to its right. Where the widget has room for them (the square
// stays at least smallestLabelledSide), a caption runs along the top and
// bands above the column strip and left of the row strip carry the frames'
// names or numbers. Cells are numbered by display position: row p and
// column p show the frame at position p of the display order.
class MatrixGeometry
{
public:
    // Width of the strips that carry the marks along each axis.
    static constexpr int stripWidth = 14;
    // The space right of the matrix for the colour bar and its labels.
    static constexpr int barSpace = 110;
    // Height of the caption, and depth of the bands of names along the axes.
    static constexpr int captionHeight = 22;
    static constexpr int labelSpace = 64;
    // The smallest square that still leaves room for the caption and the names.
    static constexpr int smallestLabelledSide = 120;

    MatrixGeometry(QSize size, int frameCount, const ChartView &view = ChartView());

    int frameCount() const;
    const ChartView &view() const;
    // The whole widget's size.
    QSize size() const;
    // The square the matrix fills at the default view; the cells are clipped to it.
    QRect plotRect() const;
    // Pixels per cell along each side: the square's side / frameCount, times the zoom.
    double cellSize() const;
    // The corner of cell (0, 0): the square's corner moved by the view's shift.
    QPointF origin() const;
    // The strip above the matrix (columns) and the one left of it (rows).
    QRect columnStrip() const;
    QRect rowStrip() const;
    // The colour bar, right of the matrix, as tall as the square.
    QRect colourBar() const;
    // The box of the colour bar's title, above the bar and clear of its top
    // label; empty where the bar leaves no room above it.
    QRect colourBarTitle() const;
    // Whether the caption and the bands of names have room.
    bool hasLabels() const;
    // The caption's box along the top; empty without room for it.
    QRect captionRect() const;
    // The band above the column strip and the one left of the row strip
    // that carry the frames' names or numbers; empty without room.
    QRect columnLabels() const;
    QRect rowLabels() const;

    // The display position of the row (y) or column (x) at a widget
    // coordinate; -1 outside the square or the matrix.
    int rowAt(double y) const;
    int columnAt(double x) const;
    // The cell of a display row and column, in widget coordinates.
    QRectF cellRect(int row, int column) const;
    // The span along x of column `position` (the same along y for its row,
    // from the square's top instead of its left).
    double columnStart(int position) const;
    double rowStart(int position) const;

    // The display positions a span [from, to) along x (or y) covers, first
    // and last inclusive; false when it covers none.
    bool columnsCovered(double from, double to, int *first, int *last) const;
    bool rowsCovered(double from, double to, int *first, int *last) const;

private:
    QSize whole;
    bool labelled;
    int count;
    ChartView matrixView;
    QRect square;
    double cell;
    QPointF corner;
};

// The view after `steps` zoom steps (positive zooms in) that keep the matrix
// point under `pointer` where it is; zoomed all the way out it is the default
// view. The zoom never goes below 1 (the whole matrix).
ChartView zoomedMatrixView(const ChartView &view, int steps, QPoint pointer, QSize size,
                           int frameCount);
// The view shifted by `delta`, bounded so that the matrix always covers its square.
ChartView pannedMatrixView(const ChartView &view, QPoint delta, QSize size, int frameCount);
