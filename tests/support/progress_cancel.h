#pragma once

// Answers a real progress dialog the way a user does.

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

// Clicks Cancel on the visible progress dialog; false when there is none.
inline bool clickProgressCancel()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *progress = qobject_cast<QProgressDialog *>(widget);
        if (!progress || !progress->isVisible())
            continue;
        for (QPushButton *button : progress->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("Cancel")) {
                QTest::mouseClick(button, Qt::LeftButton);
                return true;
            }
        }
    }
    return false;
}
