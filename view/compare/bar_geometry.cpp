/*
 * Turns cell values into pixel rectangles. barLayout picks one scale and one zero line for the
 * whole view, and signedBarRect applies them to each value, with barHeight doing the truncation
 * and clamping. The layout has to be built from the extremes of the same values, otherwise bars
 * get cut at the cell edges.
 */
#include "view/compare/bar_geometry.h"

#include "view/compare/diff_grid.h"
#include "view/compare/diff_text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

float barScale(int cellH, float maxValue)
{
    return static_cast<float>(cellH) / maxValue;
}

int barHeight(float scale, float value)
{
    // Exact: two 24-bit significands fit in a double's 53 bits.
    const double product = static_cast<double>(scale) * static_cast<double>(value);
    // An infinite scale gives no bar at all, where its product would be clamped to a huge one. An
    // infinite value under a finite positive scale goes on to the clamps below.
    if (!std::isfinite(scale) || std::isnan(product))
        return 0;
    // Clamping comes before the cast because converting a double outside the int range is
    // undefined.
    if (product >= barHeightLimit)
        return barHeightLimit;
    if (product <= -barHeightLimit)
        return -barHeightLimit;
    return static_cast<int>(product);
}

QRect barRect(const DiffGrid &grid, int i, int j, int k, int barW, int barH)
{
    const int x = (j + 1) * grid.cellW + k * barW;
    // Row 0 holds the labels, so matrix row i ends where grid row i + 2 starts. With top 0, cellH
    // 50, i 0 and barH 20, y is 80 and the bar fills rows 80 to 99.
    const int y = grid.top + (i + 2) * grid.cellH - barH;
    return QRect(x, y, barW, barH);
}

BarLayout barLayout(int cellH, float maxValue, float minValue)
{
    if (!(minValue < 0.0f))
        return BarLayout { barScale(cellH, maxValue), cellH };
    const double scale = static_cast<double>(cellH)
                         / (static_cast<double>(maxValue) - static_cast<double>(minValue));
    // Beyond the float range the scale is infinite, and barHeight draws nothing.
    const float rounded = scale > FLT_MAX ? INFINITY : static_cast<float>(scale);
    // For cellH 100 and values from -1 to 3 the scale is 25, so 25 rows lie below a zero line at
    // 75. The cap keeps the zero line from rising above the cell's top edge.
    const int below = std::min(cellH, -barHeight(rounded, minValue));
    return BarLayout { rounded, cellH - below };
}

QRect signedBarRect(const DiffGrid &grid, const BarLayout &layout, int i, int j, int k, int barW,
                    float value)
{
    const int barH = barHeight(layout.scale, value);
    const int below = grid.cellH - layout.zeroLine;
    // barRect stands the bar on the cell's bottom edge, so it is moved up by the rows reserved for
    // negative bars.
    if (barH >= 0)
        return barRect(grid, i, j, k, barW, std::min(barH, layout.zeroLine)).translated(0, -below);
    const int hanging = std::min(-barH, below);
    return QRect((j + 1) * grid.cellW + k * barW, grid.top + (i + 1) * grid.cellH + layout.zeroLine,
                 barW, hanging);
}

QString barScaleText(float maxValue, float minValue)
{
    // maxValue starts at FLT_MIN: no value above it means no positive bar.
    const bool positive = maxValue > FLT_MIN;
    if (!(minValue < 0.0f)) {
        if (!positive)
            return QString();
        return QStringLiteral("Full cell height: %1").arg(valueText(maxValue));
    }
    const QString top = positive ? valueText(maxValue) : QStringLiteral("0");
    return QStringLiteral("Cell height: %1 (bottom) to %2 (top)").arg(valueText(minValue), top);
}
