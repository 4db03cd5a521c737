/*
 * Gathers the cells of several frames into a BarPicture, then draws it and writes its legend and
 * tooltips from that copy without going back to the frames. barPicture leaves `colors` empty, so
 * the caller must add one colour per frame before drawing or asking for texts. drawBars and
 * barToolTip each compute the grid from the size they are given, so both need the same size for a
 * tooltip to match the bar under the pointer.
 */
#include "view/compare/bar_painter.h"

#include "frame/frame.h"
#include "frame/visible_text.h"
#include "view/compare/bar_geometry.h"
#include "view/compare/diff_grid.h"
#include "view/compare/diff_text.h"

#include <QBrush>
#include <QPainter>

BarPicture barPicture(const std::vector<Frame *> &frames)
{
    BarPicture picture;
    picture.frameCount = static_cast<int>(frames.size());
    const int n = frames[0]->conceptCount();
    for (int i = 0; i < n; ++i) {
        picture.values.emplace_back();
        for (int j = 0; j < n; ++j) {
            picture.values[size_t(i)].emplace_back();
            for (int k = 0; k < picture.frameCount; ++k) {
                const float value = frames[size_t(k)]->cell(i, j);
                picture.values[size_t(i)][size_t(j)].push_back(value);
                // Two separate tests, because the first positive value read is both the largest
                // and the smallest so far. A NaN fails both and leaves the range unchanged.
                if (value > picture.maxValue)
                    picture.maxValue = value;
                if (value < picture.minValue)
                    picture.minValue = value;
            }
        }
    }
    for (const Frame *frame : frames)
        picture.frameNames.push_back(frame->name());
    frames[0]->concepts(picture.conceptNames);
    return picture;
}

void drawBars(QPainter &painter, QSize size, const BarPicture &picture)
{
    const int n = static_cast<int>(picture.values.size());
    const DiffGrid grid = diffGrid(size.width(), size.height(), 0, n);
    painter.fillRect(0, 0, grid.width, grid.height, QBrush(Qt::white));

    const BarLayout layout = barLayout(grid.cellH, picture.maxValue, picture.minValue);
    // Whole pixels only: a cell 100 wide with 3 frames gives bars of 33 and leaves one column free
    // at the right. A picture without frames would divide by zero here.
    const int barW = grid.cellW / picture.frameCount;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            for (int k = 0; k < picture.frameCount; ++k) {
                const float value = picture.values[size_t(i)][size_t(j)][size_t(k)];
                const QRect bar = signedBarRect(grid, layout, i, j, k, barW, value);
                painter.fillRect(bar, QBrush(picture.colors[size_t(k)]));
            }
        }
    }

    // Lines and labels come after the bars, since a bar of full cell height starts on the pixel
    // row of a grid line and would paint over it.
    drawGridLines(painter, grid, n);
    drawLabels(painter, grid, picture.conceptNames);
}

QString barLegend(const BarPicture &picture, const QFontMetrics &metrics)
{
    std::vector<ColoredEntry> entries;
    for (int k = 0; k < picture.frameCount; ++k)
        entries.push_back(
            { picture.colors[size_t(k)], legendName(metrics, picture.frameNames[size_t(k)]) });
    const QString scale = barScaleText(picture.maxValue, picture.minValue);
    if (scale.isEmpty())
        return legendText(entries);
    // The legend is rich text while barScaleText returns plain text, hence the escaping.
    return legendText(entries) + QStringLiteral("&nbsp;&nbsp; ") + scale.toHtmlEscaped();
}

QString barLegendToolTip(const BarPicture &picture, const QFontMetrics &metrics)
{
    std::vector<ColoredEntry> entries;
    bool shortened = false;
    for (int k = 0; k < picture.frameCount; ++k) {
        const QString &name = picture.frameNames[size_t(k)];
        // legendName shortens the visibleText form, so the comparison uses that form too. Against
        // the raw name, a mere replacement of control characters would count as shortening.
        shortened = shortened || legendName(metrics, name) != visibleText(name);
        entries.push_back({ picture.colors[size_t(k)], name });
    }
    return shortened ? legendText(entries) : QString();
}

QString barToolTip(const BarPicture &picture, QSize size, const QPoint &pos, QRect *area)
{
    const int n = static_cast<int>(picture.values.size());
    const DiffGrid grid = diffGrid(size.width(), size.height(), 0, n);
    GridToolTip target;
    // Bars are drawn in unstretched cells, so the hit test is unstretched as well, and the pixels
    // left over at the right and bottom have no tooltip. `area` is not written in that case.
    if (!gridToolTipAt(grid, picture.conceptNames, false, pos, &target))
        return QString();
    *area = target.area;
    if (!target.labelText.isEmpty())
        return target.labelText;
    const GridHit hit = target.hit;
    std::vector<CellValue> lines;
    // Label cells have returned above, so row and column are at least 1: grid cell (1, 2) reads
    // values[0][1].
    const std::vector<float> &cell = picture.values[size_t(hit.row - 1)][size_t(hit.column - 1)];
    for (int k = 0; k < picture.frameCount; ++k)
        lines.push_back(
            { picture.colors[size_t(k)], picture.frameNames[size_t(k)], cell[size_t(k)] });
    return cellToolTip(picture.conceptNames[size_t(hit.row - 1)],
                       picture.conceptNames[size_t(hit.column - 1)], lines);
}
