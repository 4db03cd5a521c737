#pragma once

#include <QRect>
#include <QString>

struct DiffGrid;

// The bar view's scale and bar rectangles, apart from the widget that draws
// them: one rule for the drawing, the tooltips and the tests.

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

// The bars' common scale and the zero line of every cell.
struct BarLayout
{
    float scale;  // pixels per unit, as barHeight takes it
    int zeroLine; // rows from a cell's top edge down to its zero line
};

// Layout of values from minValue to maxValue in cells cellH pixels high. With
// no negative value it is the plain one: barScale(cellH, maxValue), the zero
// line at the cell's bottom edge. Otherwise scale = cellH / (maxValue -
// minValue) (in double, rounded to single precision, infinite beyond its
// range) and the zero line lies barHeight(scale, -minValue) rows above the
// bottom edge, so the largest negative bar reaches the bottom pixel row.
BarLayout barLayout(int cellH, float maxValue, float minValue);

// Bar of frame k of `value` in matrix cell (i, j): standing on the zero line
// when the value is not negative (barRect when the zero line is the bottom
// edge), hanging from it otherwise; cut at the cell's top and bottom edges.
QRect signedBarRect(const DiffGrid &grid, const BarLayout &layout, int i, int j, int k, int barW,
                    float value);

// The legend's words for the values a cell's height spans, numbers as
// valueText writes them: "Full cell height: 9" when no value is negative,
// "Cell height: -2 (bottom) to 9 (top)" when some are (0 at the top when none
// is positive); empty when no value is drawn (none above FLT_MIN, none below 0).
QString barScaleText(float maxValue, float minValue);
