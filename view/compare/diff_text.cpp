#include "view/compare/diff_text.h"

#include "frame/float_text.h"
#include "frame/visible_text.h"

namespace {

// A name as rich text that shows it as visibleText writes it.
QString nameHtml(const QString &name)
{
    return visibleText(name).toHtmlEscaped();
}

} // namespace

QString valueText(float value)
{
    return QString::fromLatin1(shortestFloatText(value));
}

QString colorSwatch(const QColor &color)
{
    // U+25A0 BLACK SQUARE, in the colour.
    return QStringLiteral("<span style=\"color:%1\">&#x25A0;</span>").arg(color.name());
}

QString legendText(const std::vector<ColoredEntry> &entries)
{
    // A swatch stays on the line of its name. Spaces inside names stay
    // plain, so that saved pictures hold the names as they are.
    QStringList parts;
    for (const ColoredEntry &entry : entries)
        parts << colorSwatch(entry.color) + QStringLiteral("&nbsp;") + nameHtml(entry.name);
    return parts.join(QStringLiteral("&nbsp;&nbsp; "));
}

QString legendName(const QFontMetrics &metrics, const QString &name, int width)
{
    return metrics.elidedText(visibleText(name), Qt::ElideMiddle, width);
}

QString cellToolTip(const QString &rowName, const QString &columnName,
                    const std::vector<CellValue> &values)
{
    QString text = QStringLiteral("<b>%1</b> &times; <b>%2</b><table cellspacing=\"0\">")
                       .arg(nameHtml(rowName), nameHtml(columnName));
    // A number's cell never wraps (a narrow tip once showed "0." over
    // "99999845"); names may.
    for (const CellValue &line : values) {
        const QString swatch = line.color.isValid() ? colorSwatch(line.color) : QString();
        text += QStringLiteral("<tr><td>%1</td><td>%2&nbsp;&nbsp;</td>"
                               "<td align=\"right\" style=\"white-space:pre\">%3</td></tr>")
                    .arg(swatch, nameHtml(line.name), valueText(line.value));
    }
    return text + QStringLiteral("</table>");
}

QString labelToolTip(const QString &name)
{
    return QStringLiteral("<b>%1</b>").arg(nameHtml(name));
}
