#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The modal questions the main window asks the user. Tests put their own
// answers in place of the real dialogs.
class UserPrompts
{
public:
    virtual ~UserPrompts();

    // The files the user picked (several allowed); empty when cancelled.
    virtual QStringList openFileNames(QWidget *parent, const QString &caption,
                                      const QString &directory, const QString &filter) = 0;
    // A warning box with an Ok button and the reason as its detailed text.
    virtual void warning(QWidget *parent, const QString &title, const QString &text,
                         const QString &detailedText) = 0;
};

// The real dialogs: QFileDialog and QMessageBox.
class DialogPrompts : public UserPrompts
{
public:
    QStringList openFileNames(QWidget *parent, const QString &caption, const QString &directory,
                              const QString &filter) override;
    void warning(QWidget *parent, const QString &title, const QString &text,
                 const QString &detailedText) override;
};
