/*
 * Shows the cells that differ most between two frames in a sortable table and writes them to a CSV
 * file. compare refills the model and renews the caption and the sort indicator together, so that
 * all three describe the same pair. The export reads its rows from that model, asks for a path
 * first and turns a GeneralException into a warning.
 */
#include "ui/compare/largest_changes_panel.h"

#include "app/general_exception.h"
#include "frame/frame.h"
#include "frame/visible_text.h"
#include "ui/user_prompts.h"
#include "view/compare/largest_changes_model.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

LargestChangesPanel::LargestChangesPanel(QWidget *parent)
    : QWidget(parent)
    , changes(new LargestChangesModel(this))
    , view(new QTableView())
    , exportButton(new QPushButton(QStringLiteral("Export CSV\u2026")))
    , caption(new QLabel())
    , prompts(nullptr)
{
    view->setModel(changes);
    view->setSortingEnabled(true);
    // Unsorted at first: the rows keep their ranking until a header is clicked.
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(exportButton, &QPushButton::clicked, this, [this] { exportCsv(); });

    // The button, caption and table are created without a parent; adding them to layouts that end
    // up in this widget's column makes them its children, which are deleted with it.
    auto *top = new QHBoxLayout();
    // Keeps a frame name that contains markup from being read as rich text.
    caption->setTextFormat(Qt::PlainText);
    top->addWidget(caption);
    top->addStretch(1);
    top->addWidget(exportButton);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(top);
    column->addWidget(view);
}

void LargestChangesPanel::compare(const Frame &first, const Frame &second)
{
    changes->compare(first, second);
    // Both names go in through one arg call, so a "%3" inside the first name is not replaced by
    // the second.
    caption->setText(QStringLiteral("Up to %1 cells of the largest |%2 - %3|, largest first")
                         .arg(largestChangesLimit)
                         .arg(visibleText(first.name()), visibleText(second.name())));
    // Clears a header choice left from the earlier pair, so that the indicator matches the
    // "largest first" of the caption.
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

void LargestChangesPanel::setUserPrompts(UserPrompts *replacement)
{
    prompts = replacement;
}

void LargestChangesPanel::exportCsv()
{
    UserPrompts &ask = prompts ? *prompts : DialogPrompts::shared();
    QString filter = csvFilter();
    const QString path = askSaveFileName(ask, this, QStringLiteral("Export Largest Changes"),
                                         QStringLiteral("largest_changes.csv"),
                                         csvFilter() + QStringLiteral(";;All files (*)"), &filter);
    // An empty path means that no file was chosen, which ends the export without a message.
    if (path.isEmpty())
        return;
    try {
        writeLargestChangesCsv(path, changes->changes(), changes->concepts());
    } catch (const GeneralException &error) {
        ask.warning(this, QStringLiteral("Warning!!!"),
                    QStringLiteral("Could not export the largest changes to \"%1\".")
                        .arg(visibleText(path)),
                    visibleText(QString::fromUtf8(messageWithoutOrigin(error.message()))), false);
    }
}
