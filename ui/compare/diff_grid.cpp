/*
 * Divides an area into a label row, a label column and n by n matrix cells, and draws the lines
 * and names of that table. diffGrid fixes one truncated cell size, and the cell and line functions
 * derive their positions from it, so lines and cells meet.
 */
#include "ui/compare/diff_grid.h"

#include "frame/frame.h"

#include <QPainter>
#include <QPen>

DiffGrid diffGrid(int width, int height, int top, int n)
{
    // Width 103 with n = 3 gives cells of 103 / 4 = 25 pixels; the 3 left over go to the last
    // matrix column in stretchedMatrixCell.
    return DiffGrid { width, height, top, width / (n + 1), (height - top) / (n + 1) };
}

QRect labelRowCell(const DiffGrid &grid, int c)
{
    return QRect(c * grid.cellW, grid.top, grid.cellW, grid.cellH);
}

QRect labelColumnCell(const DiffGrid &grid, int c)
{
    return QRect(0, grid.top + c * grid.cellH, grid.cellW, grid.cellH);
}

QRect stretchedMatrixCell(const DiffGrid &grid, int n, int i, int j)
{
    const int x = (j + 1) * grid.cellW;
    const int y = grid.top + (i + 1) * grid.cellH;
    // For width 103 and n = 3, column 2 starts at 75 and is 28 pixels wide instead of 25.
    const int w = j == n - 1 ? grid.width - x : grid.cellW;
    const int h = i == n - 1 ? grid.height - y : grid.cellH;
    return QRect(x, y, w, h);
}

QColor gridGrey()
{
    return QColor(100, 100, 100, 255);
}

int gridLineWidth(int j)
{
    return j == 0 ? 5 : 1;
}

void drawGridLines(QPainter &painter, const DiffGrid &grid, int n)
{
    QPen pen;
    pen.setColor(gridGrey());
    for (int j = 0; j < n; ++j) {
        pen.setWidth(gridLineWidth(j));
        painter.setPen(pen);
        const int x = (j + 1) * grid.cellW;
        painter.drawLine(x, grid.top, x, grid.height);
        const int y = grid.top + (j + 1) * grid.cellH;
        painter.drawLine(0, y, grid.width, y);
    }
}

void drawLabels(QPainter &painter, const DiffGrid &grid, const Frame &labels)
{
    QPen pen;
    pen.setColor(gridGrey());
    // Starts at 1 because cell 0 is the corner where the label row and column meet.
    for (int c = 1; c <= labels.conceptCount(); ++c) {
        painter.setPen(pen);
        painter.drawText(labelRowCell(grid, c), Qt::AlignCenter, labels.conceptName(c - 1));
        painter.drawText(labelColumnCell(grid, c), Qt::AlignCenter, labels.conceptName(c - 1));
    }
}
