/*
 * Opens the per-user settings and supplies the keys under which the comparison views' colour
 * choices are stored.
 */
#include "ui/corvane_settings.h"

QSettings corvaneSettings()
{
    return QSettings(QSettings::UserScope, QStringLiteral("Corvane"), QStringLiteral("corvane"));
}

QString distinctColoursKey()
{
    return QStringLiteral("compare/distinctColours");
}

QString colourBlindColoursKey()
{
    return QStringLiteral("compare/colourBlindColours");
}
