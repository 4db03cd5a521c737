#include "ui/tooltip_text.h"

#include <QTextDocument>

QString plainToolTip(const QString &text)
{
    // The test QToolTip's label applies to tell rich text from plain text.
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}
