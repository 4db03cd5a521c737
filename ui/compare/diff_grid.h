#pragma once

#include <QColor>
#include <QRect>

class Frame;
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

// Colour of the grid lines and the labels.
QColor gridGrey();
// Width of the grid line after grid row/column j: thick after the labels.
int gridLineWidth(int j);

// Draws the n lines after the label row/column and between matrix rows/columns.
void drawGridLines(QPainter &painter, const DiffGrid &grid, int n);
// Draws `labels`' concept names centred in the label row and the label column.
void drawLabels(QPainter &painter, const DiffGrid &grid, const Frame &labels);
