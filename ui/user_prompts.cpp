#include "ui/user_prompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>

namespace {

class SilentProgress : public LoadProgress
{
public:
    bool advance(int) override
    {
        return true;
    }
};

class DialogProgress : public LoadProgress
{
public:
    DialogProgress(QWidget *parent, int fileCount)
        : dialog(QStringLiteral("Loading frame files..."), QStringLiteral("Cancel"), 0, fileCount,
                 parent)
    {
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setMinimumDuration(500);
        dialog.setValue(0);
    }

    bool advance(int done) override
    {
        // A modal progress dialog handles its events here, Cancel included.
        dialog.setValue(done);
        return !dialog.wasCanceled();
    }

private:
    QProgressDialog dialog;
};

} // namespace

LoadProgress::~LoadProgress() = default;

UserPrompts::~UserPrompts() = default;

std::unique_ptr<LoadProgress> UserPrompts::startLoadProgress(QWidget *, int)
{
    return std::make_unique<SilentProgress>();
}

QStringList DialogPrompts::openFileNames(QWidget *parent, const QString &caption,
                                         const QString &directory, const QString &filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, directory, filter);
}

void DialogPrompts::warning(QWidget *parent, const QString &title, const QString &text,
                            const QString &detailedText)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setDetailedText(detailedText);
    box.exec();
}

std::unique_ptr<LoadProgress> DialogPrompts::startLoadProgress(QWidget *parent, int fileCount)
{
    return std::make_unique<DialogProgress>(parent, fileCount);
}
