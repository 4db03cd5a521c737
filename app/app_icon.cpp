/*
 * Builds the application id and icon from the one CORVANE_APP_ID macro.
 */
#include "app/app_icon.h"

QString corvaneAppId()
{
    return QStringLiteral(CORVANE_APP_ID);
}

QIcon corvaneIcon()
{
    return QIcon::fromTheme(corvaneAppId(),
                            QIcon(QStringLiteral(":/icons/" CORVANE_APP_ID ".svg")));
}
