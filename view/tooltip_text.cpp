#include "view/tooltip_text.h"

#include <QTextDocument>

QString plainToolTip(const QString &text)
{
    // The test QToolTip's label applies to tell rich text from plain text.
    if (!Qt::mightBeRichText(text))
        return text;
    // Lines break where the text breaks them and nowhere else, as a plain
    // tooltip's do: never inside a number.
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<p style=\"white-space:pre\">") + html + QStringLiteral("</p>");
}
