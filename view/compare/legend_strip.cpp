/*
 * Measures and paints a rich-text legend under a picture. legendHeight and drawLegend share
 * layOut, so the measured height fits the drawn text as long as both get the same text, font and
 * width. A caller of drawLegendBelow must first make its device taller by legendHeight.
 */
#include "view/compare/legend_strip.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QPainter>
#include <QTextDocument>

#include <cmath>

namespace {

// Room around the text, as a label's margin gives it on screen.
constexpr int stripMargin = 4;

void layOut(QTextDocument &document, const QString &html, const QFont &font, int width)
{
    document.setDefaultFont(font);
    // The document's own margin would add to stripMargin and shift the text.
    document.setDocumentMargin(0);
    document.setHtml(html);
    // At least 1, because a negative text width turns wrapping off: a width of 6 would give 6 - 8
    // = -2.
    document.setTextWidth(qMax(1, width - 2 * stripMargin));
}

} // namespace

int legendHeight(const QString &html, const QFont &font, int width)
{
    if (html.isEmpty())
        return 0;
    QTextDocument document;
    layOut(document, html, font, width);
    // Rounded up so the last line is not cut: 30.2 becomes 31, plus 8 is 39.
    return int(std::ceil(document.size().height())) + 2 * stripMargin;
}

void drawLegend(QPainter &painter, const QString &html, const QFont &font, const QRect &strip)
{
    painter.save();
    painter.fillRect(strip, Qt::white);
    QTextDocument document;
    layOut(document, html, font, strip.width());
    painter.translate(strip.left() + stripMargin, strip.top() + stripMargin);
    QAbstractTextDocumentLayout::PaintContext context;
    // The default palette follows the application, whose text colour may be too light for the
    // white strip.
    context.palette.setColor(QPalette::Text, Qt::black);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

void drawLegendBelow(QPainter &painter, const QString &html, const QFont &font, QSize viewSize)
{
    const int width = viewSize.width();
    const int strip = legendHeight(html, font, width);
    if (strip > 0)
        drawLegend(painter, html, font, QRect(0, viewSize.height(), width, strip));
}
