/*
 * Rewrites the help text up to its first " [options]"; without that marker the text stays
 * unchanged.
 */
#include "app/usage_text.h"

#include <QCommandLineParser>

QString usageText(const QCommandLineParser &parser, const QString &program)
{
    QString text = parser.helpText();
    const qsizetype nameEnd = text.indexOf(QStringLiteral(" [options]"));
    if (nameEnd >= 0)
        text.replace(0, nameEnd, QStringLiteral("Usage: ") + program);
    return text;
}
