#pragma once

#include <QRect>
#include <QSize>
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

// Draws the strip for `html` under a picture of `viewSize`, on a device
// viewSize.width() wide and legendHeight(html, font, viewSize.width()) taller
// than the picture; nothing for an empty legend.
void drawLegendBelow(QPainter &painter, const QString &html, const QFont &font, QSize viewSize);
