#include "ui/user_prompts.h"

#include <QFileDialog>
#include <QMessageBox>

UserPrompts::~UserPrompts() = default;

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
