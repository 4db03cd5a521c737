#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

// Progress of a load of several files. It may stay invisible for short loads.
class LoadProgress
{
public:
    virtual ~LoadProgress();
    // Reports that `done` files have been read; false once the user cancelled.
    virtual bool advance(int done) = 0;
};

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
    // Starts the progress of reading `fileCount` files. By default nothing is
    // shown and the load is never cancelled.
    virtual std::unique_ptr<LoadProgress> startLoadProgress(QWidget *parent, int fileCount);
};

// The real dialogs: QFileDialog and QMessageBox.
class DialogPrompts : public UserPrompts
{
public:
    QStringList openFileNames(QWidget *parent, const QString &caption, const QString &directory,
                              const QString &filter) override;
    void warning(QWidget *parent, const QString &title, const QString &text,
                 const QString &detailedText) override;
    // A progress dialog with Cancel that appears once a load takes longer
    // than half a second.
    std::unique_ptr<LoadProgress> startLoadProgress(QWidget *parent, int fileCount) override;
};
