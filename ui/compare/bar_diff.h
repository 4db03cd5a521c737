#pragma once

#include "ui/compare/diff_widget.h"

#include <QColor>
#include <QRect>

#include <vector>

struct DiffGrid;

// Bars of one or more frames side by side: in the cell of row i and column j,
// one bar per frame in frame order and colour, all on one scale that lets the
// largest value of all frames fill a cell's height.
class BarDiff : public DiffWidget
{
public:
    explicit BarDiff(QWidget *parent);
    ~BarDiff() override;

    // A bar view of `frames` (none of them null), or null for an empty list.
    DiffWidget *createDiff(const std::vector<Frame *> &frames) override;

protected:
    void drawDiff() override;

private:
    std::vector<std::vector<std::vector<float>>> values;
    std::vector<QColor> colors;
    Frame *firstFrame;
    float maxValue;
    int frameCount;
};

// Largest bar height either way; keeps a bar's top row within the int range.
constexpr int barHeightLimit = 1 << 30;

// Pixels per unit: cellH / maxValue, rounded to single precision (infinite
// when maxValue is too small for the cell height).
float barScale(int cellH, float maxValue);
// Height of the bar of `value`: the exact product scale x value truncated
// toward zero, clamped to +-barHeightLimit; 0 when the scale overflowed or
// the product is not a number.
int barHeight(float scale, float value);
// Bar of frame k in matrix cell (i, j): it stands on the cell's bottom pixel
// row and lies k bar widths right of the cell's left edge.
QRect barRect(const DiffGrid &grid, int i, int j, int k, int barW, int barH);
