/*
 * Divides an area into label and matrix cells, draws the lines and labels, and finds the cell
 * under a point. gridCellAt estimates a cell by division and lets gridCell confirm it, and
 * gridToolTipAt turns the result into a tooltip target. Rows and columns count from the labels at
 * 0, so matrix indexes are one lower. `stretched` must match the way the view draws its cells, or
 * hits near the right and bottom edges will differ from the picture.
 */
#include "view/compare/diff_grid.h"

#include "frame/visible_text.h"
#include "view/compare/diff_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>

DiffGrid diffGrid(int width, int height, int top, int n)
{
    // Truncation leaves a remainder: width 403 with n = 4 gives cellW 80 and 3 spare pixels at the
    // right.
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
    return gridCell(grid, n, true, i + 1, j + 1);
}

QRect gridCell(const DiffGrid &grid, int n, bool stretched, int row, int column)
{
    const int x = column * grid.cellW;
    const int y = grid.top + row * grid.cellH;
    const bool matrix = row > 0 && column > 0;
    // Only matrix cells stretch. In the 403 pixel example the last column starts at 320 and
    // becomes 83 wide, while its label stays 80.
    const int w = stretched && matrix && column == n ? grid.width - x : grid.cellW;
    const int h = stretched && matrix && row == n ? grid.height - y : grid.cellH;
    return QRect(x, y, w, h);
}

GridHit gridCellAt(const DiffGrid &grid, int n, bool stretched, const QPoint &point)
{
    const GridHit none { -1, -1 };
    // Cells shrink to zero when there are more columns or rows than pixels, so this test also
    // protects the divisions below.
    if (grid.cellW <= 0 || grid.cellH <= 0 || point.x() < 0 || point.y() < grid.top
        || point.x() >= grid.width || point.y() >= grid.height)
        return none;
    // The stretched last cells take in the remainder of the divisions.
    const int column = std::min(point.x() / grid.cellW, n);
    const int row = std::min((point.y() - grid.top) / grid.cellH, n);
    // The cap to n can name a cell that does not reach the point. At x = 401 the division gives 5,
    // capped to 4: a stretched matrix cell holds the point, an unstretched cell or a label ends at
    // 399 and gives none.
    if (!gridCell(grid, n, stretched, row, column).contains(point))
        return none;
    return GridHit { row, column };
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
        // The painter keeps its own copy of the pen, so it must be set again after each change of
        // width.
        painter.setPen(pen);
        const int x = (j + 1) * grid.cellW;
        // grid.height is the bottom coordinate of the whole area, not a length counted from `top`.
        painter.drawLine(x, grid.top, x, grid.height);
        const int y = grid.top + (j + 1) * grid.cellH;
        painter.drawLine(0, y, grid.width, y);
    }
}

QString fittedLabel(const QFontMetrics &metrics, const QString &name, int width)
{
    if (metrics.horizontalAdvance(name) <= width)
        return name;
    // The bound at 0 matters for cells narrower than 4 pixels, where the width would turn
    // negative.
    return metrics.elidedText(name, Qt::ElideRight, std::max(0, width - 4));
}

void drawLabels(QPainter &painter, const DiffGrid &grid, const std::vector<QString> &names)
{
    QPen pen;
    pen.setColor(gridGrey());
    // Taken from the painter, so that names are measured in the font they are drawn with.
    const QFontMetrics metrics = painter.fontMetrics();
    const int count = static_cast<int>(names.size());
    for (int c = 1; c <= count; ++c) {
        painter.setPen(pen);
        const QString text =
            fittedLabel(metrics, visibleText(names[static_cast<size_t>(c - 1)]), grid.cellW);
        // Qt cuts a text that does not fit at the rectangle's edges.
        painter.drawText(labelRowCell(grid, c), Qt::AlignCenter, text);
        painter.drawText(labelColumnCell(grid, c), Qt::AlignCenter, text);
    }
}

bool gridToolTipAt(const DiffGrid &grid, const std::vector<QString> &names, bool stretched,
                   const QPoint &point, GridToolTip *out)
{
    const int n = static_cast<int>(names.size());
    const GridHit hit = gridCellAt(grid, n, stretched, point);
    // Returning here leaves `out` untouched, so callers may read it only after true.
    if (hit.row < 0 || (hit.row == 0 && hit.column == 0))
        return false;
    out->hit = hit;
    out->area = gridCell(grid, n, stretched, hit.row, hit.column);
    // Cleared because `out` may hold an earlier label, and an empty text is what marks a matrix
    // cell.
    out->labelText.clear();
    if (hit.row == 0)
        out->labelText = labelToolTip(names[size_t(hit.column - 1)]);
    else if (hit.column == 0)
        out->labelText = labelToolTip(names[size_t(hit.row - 1)]);
    return true;
}
