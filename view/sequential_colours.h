#pragma once

#include <QColor>
#include <QRgb>

#include <utility>
#include <vector>

// The colour scale of the distance matrix: viridis, a perceptually uniform
// sequential scale that stays readable to the colour-blind and in grey,
// from dark violet (smallest) to yellow (largest).

// The colour at `t` along the scale, 0 (smallest) to 1 (largest); t outside
// is clamped, NaN gives the smallest colour. Linear in RGB between anchors.
QRgb sequentialColour(double t);
// The anchors of the scale as (position, colour) pairs, for a gradient that
// draws the same scale.
std::vector<std::pair<double, QColor>> sequentialAnchors();

// The colour of cells whose distance is not a finite number.
QRgb nonFiniteCellColour();

// The colour of `distance` on a scale from `lowest` to `highest` finite
// distance: the non-finite colour for nan and inf; the smallest colour when
// the scale has no width (every finite distance equal).
QRgb distanceColour(float distance, float lowest, float highest);
