#pragma once

#include <QIcon>
#include <QString>

// The reverse-DNS id that names the desktop entry, the icon and the AppStream
// data, for QGuiApplication::setDesktopFileName.
QString corvaneAppId();

// The program's icon: the installed icon theme's, else the copy built into the
// program.
QIcon corvaneIcon();
