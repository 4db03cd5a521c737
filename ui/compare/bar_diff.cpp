#include "ui/compare/bar_diff.h"

#include "frame/frame.h"
#include "ui/compare/diff_grid.h"

#include <QBrush>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <memory>

BarDiff::BarDiff(QWidget *parent)
    : DiffWidget(parent)
    , firstFrame(nullptr)
    , maxValue(FLT_MIN)
    , frameCount(0)
{
}

BarDiff::~BarDiff() = default;

DiffWidget *BarDiff::createDiff(const std::vector<Frame *> &frames)
{
    if (frames.empty())
        return nullptr;
    std::unique_ptr<BarDiff> view(new BarDiff(nullptr));
    view->firstFrame = frames[0];
    view->frameCount = static_cast<int>(frames.size());
    // Not 0: the scale divides by it.
    view->maxValue = FLT_MIN;

    const int n = frames[0]->conceptCount();
    for (int i = 0; i < n; ++i) {
        view->values.emplace_back();
        for (int j = 0; j < n; ++j) {
            view->values[i].emplace_back();
            for (int k = 0; k < view->frameCount; ++k) {
                const float value = frames[k]->cell(i, j);
                view->values[i][j].push_back(value);
                if (value > view->maxValue)
                    view->maxValue = value;
            }
        }
    }

    for (int k = 0; k < view->frameCount; ++k) {
        // Three draws in this order: blue, green, red.
        const int blue = std::rand() % 256;
        const int green = std::rand() % 256;
        const int red = std::rand() % 256;
        view->colors.push_back(QColor(red, green, blue, 255));
    }
    return view.release();
}

void BarDiff::drawDiff()
{
    const int n = static_cast<int>(values.size());
    const DiffGrid grid = diffGrid(width(), height(), 0, n);
    painter.fillRect(0, 0, grid.width, grid.height, QBrush(Qt::white));

    const float scale = barScale(grid.cellH, maxValue);
    const int barW = grid.cellW / frameCount;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            for (int k = 0; k < frameCount; ++k) {
                const int barH = barHeight(scale, values[i][j][k]);
                painter.fillRect(barRect(grid, i, j, k, barW, barH), QBrush(colors[k]));
            }
        }
    }

    drawGridLines(painter, grid, n);
    drawLabels(painter, grid, *firstFrame);
}

float barScale(int cellH, float maxValue)
{
    return static_cast<float>(cellH) / maxValue;
}

int barHeight(float scale, float value)
{
    // Exact: two 24-bit significands fit in a double's 53 bits.
    const double product = static_cast<double>(scale) * static_cast<double>(value);
    if (!std::isfinite(scale) || std::isnan(product))
        return 0;
    if (product >= barHeightLimit)
        return barHeightLimit;
    if (product <= -barHeightLimit)
        return -barHeightLimit;
    return static_cast<int>(product);
}

QRect barRect(const DiffGrid &grid, int i, int j, int k, int barW, int barH)
{
    const int x = (j + 1) * grid.cellW + k * barW;
    const int y = grid.top + (i + 2) * grid.cellH - barH;
    return QRect(x, y, barW, barH);
}
