#include "ui/user_prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <limits>

namespace {

class SilentProgress : public LoadProgress
{
public:
    bool advance(int) override { return true; }
};

// A window-modal QProgressDialog whose showing this class decides: the
// dialog's own timer would show it over an open warning box, where, being
// window-modal, it blocks the box.
class DialogProgress : public LoadProgress
{
public:
    DialogProgress(QWidget *parent, int fileCount, int delayMs,
                   std::shared_ptr<DialogPrompts::Running> running)
        : dialog(QStringLiteral("Loading frame files..."), QStringLiteral("Cancel"), 0, fileCount,
                 parent)
        , total(fileCount)
        , delay(delayMs)
        , running(std::move(running))
    {
        dialog.setWindowModality(Qt::WindowModal);
        // Never shown by the dialog itself.
        dialog.setMinimumDuration(std::numeric_limits<int>::max());
        dialog.setValue(0);
        // Only a Cancel (button, Escape or closing the box) on the dialog the
        // user sees counts; the dialog is never visible otherwise.
        QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [this] {
            if (shown && pauses == 0)
                cancelled = true;
        });
        clock.start();
    }

    ~DialogProgress() override;

    bool advance(int done) override
    {
        if (cancelled)
            return false;
        // At the last step the dialog resets and hides itself.
        dialog.setValue(done);
        if (done >= total) {
            shown = false;
            return true;
        }
        if (!shown && pauses == 0 && loadTime() >= delay) {
            dialog.show();
            shown = true;
        }
        if (shown) {
            // The dialog handles its events here, Cancel included.
            QCoreApplication::processEvents();
        }
        return !cancelled;
    }

    // Hides the dialog and stops the load's clock while a warning is open.
    void pause()
    {
        if (pauses++ > 0)
            return;
        pauseStart = clock.elapsed();
        if (shown)
            dialog.hide();
    }

    void resume()
    {
        if (pauses == 0 || --pauses > 0)
            return;
        pausedTime += clock.elapsed() - pauseStart;
        if (shown)
            dialog.show();
    }

private:
    // How long the load has taken, without the time spent paused.
    qint64 loadTime() const
    {
        qint64 paused = pausedTime;
        if (pauses > 0)
            paused += clock.elapsed() - pauseStart;
        return clock.elapsed() - paused;
    }

    QProgressDialog dialog;
    int total;
    int delay;
    std::shared_ptr<DialogPrompts::Running> running;
    QElapsedTimer clock;
    qint64 pausedTime = 0;
    qint64 pauseStart = 0;
    int pauses = 0;
    bool shown = false;
    bool cancelled = false;
};

// A pass's window-modal QProgressDialog: a busy bar (the pass gives no count
// of what is done) and Cancel, shown once the pass has taken `delayMs`.
class DialogPassProgress : public PassProgress
{
public:
    DialogPassProgress(QWidget *parent, const QString &text, int delayMs)
        : dialog(text, QStringLiteral("Cancel"), 0, 0, parent)
        , delay(delayMs)
    {
        dialog.setWindowModality(Qt::WindowModal);
        // Shown by keepGoing, never by the dialog's own timer.
        dialog.setMinimumDuration(std::numeric_limits<int>::max());
        QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [this] {
            if (shown)
                cancelled = true;
        });
        clock.start();
    }

    bool keepGoing() override
    {
        if (cancelled)
            return false;
        if (!shown && clock.elapsed() >= delay) {
            dialog.show();
            shown = true;
        }
        if (shown) {
            // The dialog handles its events here, Cancel included; being
            // window-modal, it keeps the window from being used meanwhile.
            dialog.setValue(0);
            QCoreApplication::processEvents();
        }
        return !cancelled;
    }

private:
    QProgressDialog dialog;
    int delay;
    QElapsedTimer clock;
    bool shown = false;
    bool cancelled = false;
};

} // namespace

// The load whose progress is shown now, if any.
struct DialogPrompts::Running
{
    DialogProgress *progress = nullptr;
};

namespace {

DialogProgress::~DialogProgress()
{
    if (running->progress == this)
        running->progress = nullptr;
}

// Pauses the running load's progress for as long as it lives.
class ProgressPause
{
public:
    explicit ProgressPause(DialogProgress *progress)
        : progress(progress)
    {
        if (progress)
            progress->pause();
    }
    ~ProgressPause()
    {
        if (progress)
            progress->resume();
    }
    ProgressPause(const ProgressPause &) = delete;
    ProgressPause &operator=(const ProgressPause &) = delete;

private:
    DialogProgress *progress;
};

} // namespace

LoadProgress::~LoadProgress() = default;

UserPrompts::~UserPrompts() = default;

bool UserPrompts::warningWithAction(QWidget *parent, const QString &title, const QString &text,
                                    const QString &detailedText, const QString &)
{
    warning(parent, title, text, detailedText, false);
    return false;
}

void UserPrompts::notLoadedSummary(QWidget *parent, const QString &text,
                                   const QString &detailedText)
{
    warning(parent, QStringLiteral("Files Not Loaded"), text, detailedText, false);
}

std::unique_ptr<LoadProgress> UserPrompts::startLoadProgress(QWidget *, int)
{
    return std::make_unique<SilentProgress>();
}

PassProgress::~PassProgress() = default;

namespace {

class SilentPassProgress : public PassProgress
{
public:
    bool keepGoing() override { return true; }
};

} // namespace

std::unique_ptr<PassProgress> UserPrompts::startPassProgress(QWidget *, const QString &)
{
    return std::make_unique<SilentPassProgress>();
}

QString UserPrompts::saveFileName(QWidget *, const QString &, const QString &, const QString &,
                                  QString *)
{
    return QString();
}

DialogPrompts::DialogPrompts(int progressDelayMs)
    : progressDelay(progressDelayMs)
    , running(std::make_shared<Running>())
{
}

DialogPrompts::~DialogPrompts() = default;

DialogPrompts &DialogPrompts::shared()
{
    static DialogPrompts prompts;
    return prompts;
}

QString DialogPrompts::ignoreRestText()
{
    return QStringLiteral("Ignore Remaining Warnings");
}

QStringList DialogPrompts::openFileNames(QWidget *parent, const QString &caption,
                                         const QString &directory, const QString &filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, directory, filter);
}

bool DialogPrompts::warning(QWidget *parent, const QString &title, const QString &text,
                            const QString &detailedText, bool offerIgnoreRest)
{
    const ProgressPause pause(running->progress);
    const std::unique_ptr<QMessageBox> box =
        warningBox(parent, title, text, detailedText, offerIgnoreRest);
    box->exec();
    // The box's only other button is the one that silences the rest.
    QAbstractButton *clicked = box->clickedButton();
    return !clicked || clicked == box->button(QMessageBox::Ok);
}

bool DialogPrompts::warningWithAction(QWidget *parent, const QString &title, const QString &text,
                                      const QString &detailedText, const QString &actionText)
{
    const ProgressPause pause(running->progress);
    const std::unique_ptr<QMessageBox> box =
        actionWarningBox(parent, title, text, detailedText, actionText);
    box->exec();
    return box->clickedButton() && box->buttonRole(box->clickedButton()) == QMessageBox::ActionRole;
}

std::unique_ptr<QMessageBox> DialogPrompts::actionWarningBox(QWidget *parent, const QString &title,
                                                             const QString &text,
                                                             const QString &detailedText,
                                                             const QString &actionText)
{
    std::unique_ptr<QMessageBox> box = warningBox(parent, title, text, detailedText, false);
    box->addButton(actionText, QMessageBox::ActionRole);
    return box;
}

std::unique_ptr<QMessageBox> DialogPrompts::warningBox(QWidget *parent, const QString &title,
                                                       const QString &text,
                                                       const QString &detailedText,
                                                       bool offerIgnoreRest)
{
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    // Paths and names may look like markup; the details are always plain.
    box->setTextFormat(Qt::PlainText);
    box->setDetailedText(detailedText);
    if (offerIgnoreRest)
        box->addButton(ignoreRestText(), QMessageBox::AcceptRole);
    // Return and Escape answer Ok, never the button that silences the rest.
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    return box;
}

std::unique_ptr<PassProgress> DialogPrompts::startPassProgress(QWidget *parent, const QString &text)
{
    return std::make_unique<DialogPassProgress>(parent, text, progressDelay);
}

std::unique_ptr<LoadProgress> DialogPrompts::startLoadProgress(QWidget *parent, int fileCount)
{
    auto progress = std::make_unique<DialogProgress>(parent, fileCount, progressDelay, running);
    running->progress = progress.get();
    return progress;
}

namespace {

// The first suffix a name filter such as "PNG image (*.png)" names, or empty.
QString filterSuffix(const QString &filter)
{
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
    const QString inside =
        open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
    const QStringList patterns = inside.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &pattern : patterns) {
        if (pattern.startsWith(QLatin1String("*.")) && pattern.size() > 2
            && pattern.indexOf(QLatin1Char('*'), 1) < 0)
            return pattern.mid(2);
    }
    return QString();
}

} // namespace

QString DialogPrompts::saveFileName(QWidget *parent, const QString &caption,
                                    const QString &directory, const QString &filters,
                                    QString *selectedFilter)
{
    const ProgressPause pause(running->progress);
    QFileDialog dialog(parent, caption, directory, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const auto useFilter = [&dialog](const QString &filter) {
        dialog.setDefaultSuffix(filterSuffix(filter));
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, useFilter);
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    useFilter(dialog.selectedNameFilter());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().constFirst();
}

QString csvFilter()
{
    return QStringLiteral("CSV files (*.csv)");
}

namespace {

QString &rememberedFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString lastUsedFolder()
{
    // A folder removed since is no place to offer.
    const QString &folder = rememberedFolder();
    return folder.isEmpty() || !QFileInfo(folder).isDir() ? QDir::currentPath() : folder;
}

void useFolderOf(const QString &path)
{
    if (!path.isEmpty())
        rememberedFolder() = QFileInfo(path).absolutePath();
}

QString askSaveFileName(UserPrompts &prompts, QWidget *parent, const QString &caption,
                        const QString &fileName, const QString &filters, QString *selectedFilter)
{
    const QString path =
        prompts.saveFileName(parent, caption, QDir(lastUsedFolder()).filePath(fileName), filters,
                             selectedFilter);
    useFolderOf(path);
    return path;
}
