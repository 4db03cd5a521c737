/*
 * Serves a ranked list of cell changes to a Qt table view. compare replaces the rows, the concept
 * names and both frame names within one model reset; data and headerData answer from these copies,
 * and sort reorders the rows in place. The rows hold only indices into the concept names, so both
 * must come from the same compare call.
 */
#include "view/compare/largest_changes_model.h"

#include "frame/frame.h"
#include "frame/visible_text.h"
#include "view/compare/diff_text.h"

#include <algorithm>
#include <cmath>

namespace {

// The order matters: data and sort treat FirstColumn and later as numbers, and ColumnCount must
// stay last to equal the number of columns.
enum Column { RowColumn, ColumnColumn, FirstColumn, SecondColumn, DifferenceColumn, ColumnCount };

// Meant for the three number columns; a name column passed here would yield the difference.
float numberIn(const CellChange &change, int column)
{
    switch (column) {
    case FirstColumn:
        return change.first;
    case SecondColumn:
        return change.second;
    default:
        return change.difference;
    }
}

// Numbers in `order`, a NaN after every number either way.
bool numberBefore(float a, float b, Qt::SortOrder order)
{
    // Tested before `order` is looked at, which keeps NaN last in both directions. Two NaNs give
    // false either way round and so count as equal.
    if (std::isnan(a) || std::isnan(b))
        return !std::isnan(a) && std::isnan(b);
    return order == Qt::AscendingOrder ? a < b : a > b;
}

} // namespace

LargestChangesModel::LargestChangesModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void LargestChangesModel::compare(const Frame &first, const Frame &second)
{
    // The number of rows can change with the frames, so views have to drop the indexes they hold.
    beginResetModel();
    // The rows start in ranking order; an earlier sort by column is not applied again here.
    rows = largestChanges(first, second, largestChangesLimit);
    conceptNames.clear();
    first.concepts(conceptNames);
    firstName = first.name();
    secondName = second.name();
    endResetModel();
    // Two of the titles are the frames' names, so they change with the comparison.
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

int LargestChangesModel::rowCount(const QModelIndex &parent) const
{
    // Cells have no children: for a flat table Qt expects 0 under a valid parent.
    return parent.isValid() ? 0 : int(rows.size());
}

int LargestChangesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LargestChangesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows.size()))
        return QVariant();
    const CellChange &change = rows[size_t(index.row())];
    const int column = index.column();
    if (role == Qt::TextAlignmentRole && column >= FirstColumn)
        return QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    if (column == RowColumn)
        return visibleText(conceptNames[size_t(change.row)]);
    if (column == ColumnColumn)
        return visibleText(conceptNames[size_t(change.column)]);
    return valueText(numberIn(change, column));
}

QVariant LargestChangesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Counts the position shown, from 1, so after a sort it is no longer the cell's rank.
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case RowColumn:
        return QStringLiteral("Row");
    case ColumnColumn:
        return QStringLiteral("Column");
    case FirstColumn:
        return visibleText(firstName);
    case SecondColumn:
        return visibleText(secondName);
    case DifferenceColumn:
        return QStringLiteral("Difference");
    default:
        return QVariant();
    }
}

void LargestChangesModel::sort(int column, Qt::SortOrder order)
{
    // Equal keys keep the ranking, whatever order the rows were in before.
    const auto byKey = [&](const CellChange &a, const CellChange &b) {
        // Column -1 matches neither branch, which leaves the ranking alone to decide.
        if (column == RowColumn || column == ColumnColumn) {
            const bool byRow = column == RowColumn;
            const QString &x = conceptNames[size_t(byRow ? a.row : a.column)];
            const QString &y = conceptNames[size_t(byRow ? b.row : b.column)];
            // QString compares by character code, so "Z" comes before "a".
            if (x != y)
                return order == Qt::AscendingOrder ? x < y : y < x;
        } else if (column >= FirstColumn && column < ColumnCount) {
            const float x = numberIn(a, column);
            const float y = numberIn(b, column);
            // Neither number before the other means equal keys, such as 0 and -0 or two NaNs;
            // these fall through to the ranking.
            if (numberBefore(x, y, order) || numberBefore(y, x, order))
                return numberBefore(x, y, order);
        }
        return changeRanksBefore(a, b);
    };
    beginResetModel();
    std::sort(rows.begin(), rows.end(), byKey);
    endResetModel();
}
