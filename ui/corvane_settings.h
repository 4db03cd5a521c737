#pragma once

#include <QSettings>
#include <QString>

// The settings Corvane remembers between runs, in the platform's usual place
// (~/.config/Corvane/corvane.conf on Linux). Tests point Qt at a folder of
// their own (QStandardPaths::setTestMode) before touching them.
QSettings corvaneSettings();

// Whether the "Bar" view draws the "Distinct Colours" palette.
QString distinctColoursKey();
// Whether the "Lightness" view draws its colour-blind safe colours.
QString colourBlindColoursKey();
