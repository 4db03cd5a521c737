#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QMessageBox;
class QWidget;

// Progress of a load of several files. It may stay invisible for short loads.
class LoadProgress
{
public:
    virtual ~LoadProgress();
    // Reports that `done` files have been read; false once the user cancelled.
    virtual bool advance(int done) = 0;
};

// Progress of a long pass over the pairs of frames (a centre search, the
// matrix, the states). It may stay invisible for short passes.
class PassProgress
{
public:
    virtual ~PassProgress();
    // Asked about every 20 ms while the pass measures; false once the user
    // cancelled.
    virtual bool keepGoing() = 0;
};

// The modal questions the main window asks the user. Tests put their own
// answers in place of the real dialogs.
class UserPrompts
{
public:
    virtual ~UserPrompts();

    // The files the user picked (several allowed); empty when cancelled.
    // `filter` holds the name filters, separated by ";;".
    virtual QStringList openFileNames(QWidget *parent, const QString &caption,
                                      const QString &directory, const QString &filter) = 0;
    // A warning box with an Ok button and `detailedText` as its details. When
    // `offerIgnoreRest` is set, the box also lets the user dismiss the
    // warnings still to come; the result is false when the user did so.
    virtual bool warning(QWidget *parent, const QString &title, const QString &text,
                         const QString &detailedText, bool offerIgnoreRest) = 0;
    // A warning box with Ok and a button `actionText` offering a way past
    // the problem; true when the user pressed that button. By default the
    // plain warning, and false.
    virtual bool warningWithAction(QWidget *parent, const QString &title, const QString &text,
                                   const QString &detailedText, const QString &actionText);
    // The box that closes a load some files of which did not load: `text`
    // says how many, `detailedText` names each file and why. By default a
    // warning titled "Files Not Loaded".
    virtual void notLoadedSummary(QWidget *parent, const QString &text,
                                  const QString &detailedText);
    // Starts the progress of reading `fileCount` files. By default nothing is
    // shown and the load is never cancelled.
    virtual std::unique_ptr<LoadProgress> startLoadProgress(QWidget *parent, int fileCount);
    // Starts the progress of a pass over the pairs, `text` saying what it
    // measures. By default nothing is shown and the pass is never cancelled.
    virtual std::unique_ptr<PassProgress> startPassProgress(QWidget *parent, const QString &text);
    // The name to save a file under; empty when cancelled (always, by
    // default). `filters` holds the name filters, separated by ";;";
    // `selectedFilter` comes in as the one to offer first and goes out as the
    // one the user chose.
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &directory,
                                 const QString &filters, QString *selectedFilter);
};

// The real dialogs: QFileDialog, QMessageBox and QProgressDialog.
class DialogPrompts : public UserPrompts
{
public:
    // The progress dialog appears once a load has taken `progressDelayMs`
    // milliseconds, not counting the time its warning boxes were open; that
    // of a pass over the pairs once the pass has taken as long.
    explicit DialogPrompts(int progressDelayMs = 500);
    ~DialogPrompts() override;

    QStringList openFileNames(QWidget *parent, const QString &caption, const QString &directory,
                              const QString &filter) override;
    // While the box is open, the progress of the running load is hidden and
    // its clock stopped, so that the box always stays the one to answer.
    bool warning(QWidget *parent, const QString &title, const QString &text,
                 const QString &detailedText, bool offerIgnoreRest) override;
    bool warningWithAction(QWidget *parent, const QString &title, const QString &text,
                           const QString &detailedText, const QString &actionText) override;
    // A window-modal progress dialog with Cancel.
    std::unique_ptr<LoadProgress> startLoadProgress(QWidget *parent, int fileCount) override;
    // A window-modal progress dialog with a busy bar and Cancel, shown once
    // the pass has taken `progressDelayMs`.
    std::unique_ptr<PassProgress> startPassProgress(QWidget *parent, const QString &text) override;
    // A save dialog that asks before replacing a file and, for a name
    // without a suffix, adds the chosen filter's first one.
    QString saveFileName(QWidget *parent, const QString &caption, const QString &directory,
                         const QString &filters, QString *selectedFilter) override;

    // The real dialogs for windows that were given no prompts of their own.
    static DialogPrompts &shared();

    // The box warning() shows, not yet shown: `text` and `detailedText` are
    // shown as plain text, whatever they hold, with Ok as the answer to Return
    // and Escape and, when `offerIgnoreRest`, the button of ignoreRestText().
    static std::unique_ptr<QMessageBox> warningBox(QWidget *parent, const QString &title,
                                                   const QString &text, const QString &detailedText,
                                                   bool offerIgnoreRest);

    // The box warningWithAction() shows, not yet shown: warningBox()'s box
    // with a button of `actionText` in the action role; Return and Escape
    // still answer Ok.
    static std::unique_ptr<QMessageBox> actionWarningBox(QWidget *parent, const QString &title,
                                                         const QString &text,
                                                         const QString &detailedText,
                                                         const QString &actionText);

    // The text of the box's button that dismisses the remaining warnings.
    static QString ignoreRestText();

    struct Running;

private:
    int progressDelay;
    // Shared with the progress it started, so that either may go first.
    std::shared_ptr<Running> running;
};

// The save dialog's filter for CSV files.
QString csvFilter();

// The save dialog of an export or a saved picture: asks `prompts` for a name,
// offering `fileName` (the name corvane-report gives the same file, say
// "states.csv") in the folder last used. The folder of the name chosen is
// remembered for the next one. Empty when cancelled.
QString askSaveFileName(UserPrompts &prompts, QWidget *parent, const QString &caption,
                        const QString &fileName, const QString &filters, QString *selectedFilter);

// The folder last used by the program's file dialogs, for as long as it runs:
// the working directory until a file is chosen, loaded or saved, and again
// once that folder is gone.
QString lastUsedFolder();
// Remembers the folder of `path`, a file just chosen, loaded or saved.
void useFolderOf(const QString &path);
