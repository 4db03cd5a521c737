#pragma once

#include <QRect>
#include <QString>

class QFont;
class QPainter;

// The legend line of a comparison view as saved and copied images carry it:
// a white strip under the picture with the legend's rich text, laid out as
// the window's legend line lays it out (wrapped to the width).

// Height of the strip for `html` in `font` across `width` pixels; 0 for an
// empty legend.
int legendHeight(const QString &html, const QFont &font, int width);

// Draws the strip into `strip`: white, then the legend's text.
void drawLegend(QPainter &painter, const QString &html, const QFont &font, const QRect &strip);
