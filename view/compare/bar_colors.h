#pragma once

#include <QRgb>

#include <functional>
#include <vector>

// The bar view's colour rules, apart from the widget that draws them: the
// random colours with their visibility rule, and the fixed palette.

// WCAG 2 relative luminance of an sRGB colour, 0 (black) to 1 (white).
double relativeLuminance(QRgb color);
// WCAG 2 contrast ratio of two colours, 1 (alike) to 21 (black on white).
double contrastRatio(QRgb first, QRgb second);

// The least contrast against the white background a bar colour must have.
constexpr double minimumBarContrast = 1.5;
// True when a bar of `color` stands out from the white background.
bool visibleOnWhite(QRgb color);

// A random bar colour from `draw` (rand() in the views): three draws, each
// modulo 256, for blue, green and red; a colour too close to white is drawn
// again, three draws at a time, until one is visible. While the colours are
// visible this takes exactly the draws it always took.
QRgb randomBarColor(const std::function<int()> &draw);

// Paul Tol's "bright" qualitative scheme, safe for colour-blind eyes (Tol,
// "Colour Schemes", SRON/EPS/TN/09-002, 2021): blue, cyan, green, yellow,
// red, purple, grey. Every colour passes visibleOnWhite.
const std::vector<QRgb> &distinctPalette();
// Colour of frame k (from 0) under "Distinct Colours": the palette in frame
// order, starting over after its last colour.
QRgb distinctColor(int k);
