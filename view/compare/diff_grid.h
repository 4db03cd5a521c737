#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

class QFontMetrics;
class QPainter;

// The table shared by the comparison views: below a strip of `top` pixels, an
// (n+1) by (n+1) grid of cells whose first row and column hold the concept
// labels; matrix row i is grid row i+1 and matrix column j is grid column j+1.
struct DiffGrid
{
    int width;  // widget width W
    int height; // widget height H
    int top;    // first pixel row of the grid
    int cellW;  // W / (n+1), truncated
    int cellH;  // (H - top) / (n+1), truncated
};

// The grid of n concepts in a W x H area whose grid starts at pixel row `top`.
DiffGrid diffGrid(int width, int height, int top, int n);

// Label cell of concept c-1 in the label row (c counts from 1).
QRect labelRowCell(const DiffGrid &grid, int c);
// Label cell of concept c-1 in the label column (c counts from 1).
QRect labelColumnCell(const DiffGrid &grid, int c);
// Matrix cell (i, j) of n; the last column and row stretch to the right and bottom edges.
QRect stretchedMatrixCell(const DiffGrid &grid, int n, int i, int j);

// Grid cell (row, column) of n concepts, counted from the label row and column
// (0). Label cells are cellW x cellH; with `stretched`, the matrix cells of the
// last column and row reach the right and bottom edges, as the lightness view
// draws them. The one geometry that drawing and hit-testing share.
QRect gridCell(const DiffGrid &grid, int n, bool stretched, int row, int column);

// A grid cell by its row and column (0 for the labels); both -1 for none.
struct GridHit
{
    int row;
    int column;
};

// The cell of gridCell that holds `point` (the empty corner cell included), or
// (-1, -1) over the caption, the white remainder or outside the widget.
GridHit gridCellAt(const DiffGrid &grid, int n, bool stretched, const QPoint &point);

// What a tooltip at a point of the grid describes: the cell under it and that
// cell's area. A label cell's tooltip is its concept's full name, in
// `labelText`; a matrix cell leaves `labelText` empty for the view to describe.
struct GridToolTip
{
    GridHit hit;
    QRect area;
    QString labelText;
};

// The tooltip target under `point`, with `names` the concept names; false off
// the cells and over the empty corner, where there is no tooltip.
bool gridToolTipAt(const DiffGrid &grid, const std::vector<QString> &names, bool stretched,
                   const QPoint &point, GridToolTip *out);

// Colour of the grid lines and the labels.
QColor gridGrey();
// Width of the grid line after grid row/column j: thick after the labels.
int gridLineWidth(int j);

// Draws the n lines after the label row/column and between matrix rows/columns.
void drawGridLines(QPainter &painter, const DiffGrid &grid, int n);
// The text drawn for a label `width` pixels wide: the name itself when it fits,
// otherwise the name elided on the right to the width less a 2 pixel margin
// each side, as QFontMetrics::elidedText gives it (empty, or for a single
// letter the letter itself, when not even the ellipsis fits).
QString fittedLabel(const QFontMetrics &metrics, const QString &name, int width);

// Draws the concept names centred in the label row and the label column, each
// as visibleText writes it, fitted to its cell; nothing of a label is drawn
// outside its cell.
void drawLabels(QPainter &painter, const DiffGrid &grid, const std::vector<QString> &names);
