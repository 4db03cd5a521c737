#include "ui/states_panel.h"

#include "app/general_exception.h"
#include "frame/atomic_file.h"
#include "frame/float_text.h"
#include "frame/frame.h"
#include "frame/visible_text.h"
#include "series/series_model.h"
#include "states/state_files.h"
#include "ui/busy_cursor.h"
#include "ui/cancellable_pass.h"
#include "ui/item_delegates.h"
#include "ui/user_prompts.h"
#include "view/short_names.h"
#include "view/state_colours.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A read-only cell holding `value`, so that it sorts and reads back as a number.
QTableWidgetItem *numberItem(const QVariant &value)
{
    auto *item = new QTableWidgetItem();
    item->setData(Qt::DisplayRole, value);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// Rows as tall as their text (the style's default is roomier), so that a
// small window still shows every state.
void useCompactRows(QTableWidget *table)
{
    table->verticalHeader()->setMinimumSectionSize(1);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 2);
}

// Makes `table` exactly as tall as its header and rows, with room for a
// horizontal scroll bar, so that it never scrolls up and down.
void fitHeightToRows(QTableWidget *table)
{
    int height = 2 * table->frameWidth() + table->horizontalHeader()->sizeHint().height()
                 + table->horizontalScrollBar()->sizeHint().height();
    for (int row = 0; row < table->rowCount(); ++row)
        height += table->rowHeight(row);
    table->setFixedHeight(height);
}

QIcon stateSwatch(int state)
{
    QPixmap swatch(12, 12);
    swatch.fill(stateColour(state));
    return QIcon(swatch);
}

} // namespace

StatesPanel::StatesPanel(SeriesModel *model, QWidget *parent)
    : QWidget(parent)
    , model(model)
{
    summary = new QLabel();
    // A long summary takes more lines, never more of the window's width.
    summary->setWordWrap(true);
    table = new QTableWidget(0, 5);
    table->setHorizontalHeaderLabels({ QStringLiteral("State"), QStringLiteral("Medoid"),
                                       QStringLiteral("Size"), QStringLiteral("Mean Silhouette"),
                                       QStringLiteral("Mean Dwell") });
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A medoid's name on one line, shortened first by what every name of the
    // series shares, then in its middle; the whole name is its tooltip.
    // Numbers show as the shortest text that reads back to the same float.
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideMiddle);
    table->setItemDelegateForColumn(1, new ShortNameDelegate(table));
    table->setItemDelegateForColumn(3, new ShortestNumberDelegate(table));
    table->setItemDelegateForColumn(4, new ShortestNumberDelegate(table));
    transitions = new QTableWidget(0, 0);
    transitions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    useCompactRows(table);
    useCompactRows(transitions);
    // The transitions take what height the states leave, down to one row.
    transitions->setMinimumHeight(2 * transitions->frameWidth()
                                  + transitions->horizontalHeader()->sizeHint().height()
                                  + transitions->verticalHeader()->defaultSectionSize()
                                  + transitions->horizontalScrollBar()->sizeHint().height());
    groupBox = new QCheckBox(QStringLiteral("Group by State"));
    exportStatesButton = new QPushButton(QStringLiteral("Export States\u2026"));
    exportTransitionsButton = new QPushButton(QStringLiteral("Export Transitions\u2026"));

    auto *exports = new QHBoxLayout();
    exports->addWidget(exportStatesButton);
    exports->addWidget(exportTransitionsButton);
    auto *layout = new QVBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(summary);
    layout->addWidget(table);
    layout->addWidget(new QLabel(QStringLiteral("Transitions (from row to column)")));
    layout->addWidget(transitions, 1);
    layout->addWidget(groupBox);
    layout->addLayout(exports);
    setLayout(layout);

    table->setObjectName(QStringLiteral("statesTable"));
    transitions->setObjectName(QStringLiteral("transitionsTable"));
    groupBox->setObjectName(QStringLiteral("groupByStateBox"));
    exportStatesButton->setObjectName(QStringLiteral("exportStatesButton"));
    exportTransitionsButton->setObjectName(QStringLiteral("exportTransitionsButton"));

    connect(exportStatesButton, &QPushButton::clicked, this, &StatesPanel::exportStates);
    connect(exportTransitionsButton, &QPushButton::clicked, this, &StatesPanel::exportTransitions);
    // The model drops its states with the frames or the measure they were
    // found under, and says so; the tables and the controls go with them.
    connect(model, &SeriesModel::statesChanged, this, [this] {
        if (this->model->stateCount() == 0)
            found = SeriesStates();
        showStates();
    });
    showStates();
}

void StatesPanel::findStates(int k)
{
    try {
        const BusyCursor busy;
        SeriesStates states;
        // Cancelled, the states shown stay as they were.
        if (!runCancellablePass(userPrompts(), this, pairPassText(),
                                [&] { states = ::findStates(model->pairDistances(), k); }))
            return;
        found = std::move(states);
    } catch (const GeneralException &error) {
        warn(QStringLiteral("Could not find %1 states.").arg(k), error);
        return;
    }
    model->setStates(found.state, found.k, found.medoids);
}

void StatesPanel::clearStates()
{
    model->clearStates();
}

const SeriesStates &StatesPanel::states() const
{
    return found;
}

QTableWidget *StatesPanel::statesTable() const
{
    return table;
}

QTableWidget *StatesPanel::transitionsTable() const
{
    return transitions;
}

QCheckBox *StatesPanel::groupByStateBox() const
{
    return groupBox;
}

void StatesPanel::showStates()
{
    const int k = found.k;
    QStringList shownNames;
    for (const Frame *frame : model->frames())
        shownNames << visibleText(frame->name());
    const SharedNameParts shared = sharedNameParts(shownNames);
    table->setSortingEnabled(false);
    table->setRowCount(k);
    for (int s = 0; s < k; ++s) {
        const size_t at = size_t(s);
        auto *state = numberItem(s + 1);
        state->setIcon(stateSwatch(s + 1));
        table->setItem(s, 0, state);
        const Frame *medoid = model->frame(found.medoids[at]);
        auto *name = new QTableWidgetItem(medoid ? visibleText(medoid->name()) : QString());
        name->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        name->setToolTip(name->text());
        name->setData(ShortNameDelegate::SharedPrefixRole, qlonglong(shared.prefix));
        name->setData(ShortNameDelegate::SharedSuffixRole, qlonglong(shared.suffix));
        table->setItem(s, 1, name);
        table->setItem(s, 2, numberItem(found.sizes[at]));
        table->setItem(s, 3, numberItem(found.meanSilhouette[at]));
        table->setItem(s, 4, numberItem(found.meanDwell[at]));
    }
    table->setSortingEnabled(true);
    table->sortByColumn(0, Qt::AscendingOrder);
    fitHeightToRows(table);

    transitions->setRowCount(k);
    transitions->setColumnCount(k);
    // Each state's number beside its colour, along both sides.
    for (int s = 1; s <= k; ++s) {
        const QString label = QStringLiteral("state %1").arg(s);
        transitions->setHorizontalHeaderItem(s - 1, new QTableWidgetItem(stateSwatch(s), label));
        transitions->setVerticalHeaderItem(s - 1, new QTableWidgetItem(stateSwatch(s), label));
    }
    for (int from = 0; from < k; ++from) {
        for (int to = 0; to < k; ++to)
            transitions->setItem(from, to, numberItem(found.transitions[size_t(from)][size_t(to)]));
    }

    if (k == 0) {
        summary->setText(QStringLiteral("No states"));
    } else {
        QString text = QStringLiteral("%1 states, mean silhouette %2")
                           .arg(k)
                           .arg(shortestNumberText(found.meanSilhouetteOverall));
        if (!found.leftOut.empty())
            text += QStringLiteral(", %1 frames left out (not numbers)").arg(found.leftOut.size());
        summary->setText(text);
    }
    // Without states there is nothing to group by or to export; the box
    // keeps its check for the next states found.
    groupBox->setEnabled(k > 0);
    exportStatesButton->setEnabled(k > 0);
    exportTransitionsButton->setEnabled(k > 0);
}

void StatesPanel::exportStates()
{
    if (found.k == 0)
        return;
    const QString path =
        exportFileName(QStringLiteral("Export States"), QStringLiteral("states.csv"));
    if (path.isEmpty())
        return;
    try {
        AtomicFile file(path);
        writeStatesCsv(file, model->frames(), found);
        file.commit();
    } catch (const GeneralException &error) {
        warn(QStringLiteral("Could not export the states to \"%1\".").arg(visibleText(path)),
             error);
    }
}

void StatesPanel::exportTransitions()
{
    if (found.k == 0)
        return;
    const QString path =
        exportFileName(QStringLiteral("Export Transitions"), QStringLiteral("transitions.csv"));
    if (path.isEmpty())
        return;
    try {
        AtomicFile file(path);
        writeTransitionsCsv(file, found);
        file.commit();
    } catch (const GeneralException &error) {
        warn(QStringLiteral("Could not export the transitions to \"%1\".").arg(visibleText(path)),
             error);
    }
}

QString StatesPanel::exportFileName(const QString &caption, const QString &fileName)
{
    QString filter = csvFilter();
    return askSaveFileName(userPrompts(), this, caption, fileName,
                           csvFilter() + QStringLiteral(";;All files (*)"), &filter);
}

void StatesPanel::warn(const QString &text, const GeneralException &error)
{
    userPrompts().warning(this, QStringLiteral("Warning!!!"), text,
                          visibleText(QString::fromUtf8(messageWithoutOrigin(error.message()))),
                          false);
}

void StatesPanel::setUserPrompts(UserPrompts *replacement)
{
    prompts = replacement;
}

UserPrompts &StatesPanel::userPrompts()
{
    return prompts ? *prompts : DialogPrompts::shared();
}
