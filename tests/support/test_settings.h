#pragma once

#include <QStandardPaths>
#include <QtGlobal>

// Every test program that includes this keeps its QSettings in Qt's test
// location, never in the user's own settings.
namespace {
void useTestSettings()
{
    QStandardPaths::setTestModeEnabled(true);
}
} // namespace
Q_CONSTRUCTOR_FUNCTION(useTestSettings)
