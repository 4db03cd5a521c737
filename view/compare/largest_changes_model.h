#pragma once

#include "view/compare/largest_changes.h"

#include <QAbstractTableModel>

#include <vector>

// The "Largest Changes" table: one row per cell of largestChanges, with the
// columns "Row", "Column", the first frame's name, the second frame's name
// and "Difference". Names are shown as visibleText writes them, numbers as
// valueText writes them. Sorting by a column orders by its text (names) or
// its value (numbers, NaN last either way); column -1 restores the ranking.
class LargestChangesModel : public QAbstractTableModel
{
public:
    explicit LargestChangesModel(QObject *parent = nullptr);

    // Lists the largest changes of first minus second (compatible frames).
    void compare(const Frame &first, const Frame &second);

    // The rows in the order shown.
    const std::vector<CellChange> &changes() const { return rows; }
    // The first frame's concept names, which the rows' indices name.
    const std::vector<QString> &concepts() const { return conceptNames; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    std::vector<CellChange> rows;
    std::vector<QString> conceptNames;
    QString firstName;
    QString secondName;
};
