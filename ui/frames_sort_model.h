#pragma once

#include <QSortFilterProxyModel>
#include <QString>

class SeriesModel;

// The Frames list as the user arranges it: the rows of a FramesListModel
// whose names contain the filter text (ignoring case), in the chosen order.
// Every row keeps its frame index (FramesListModel::FrameIndexRole), so the
// list's marks, highlight and centre reach the right frame through it. The
// tooltip starts with the frame's full name, however the list cuts it.
class FramesSortModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    // The orders offered; the names are the sort box's texts.
    enum Order { LoadOrder, NameOrder, DistanceOrder, MeanDistanceOrder };
    static QString orderName(Order order);

    // Sorts and filters the rows of `source`, a FramesListModel over `series`
    // (neither owned).
    FramesSortModel(SeriesModel *series, QAbstractItemModel *source, QObject *parent = nullptr);

    Order order() const;
    void setOrder(Order order);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    // The key a row sorts by in the distance orders; not-a-number sorts last.
    double distanceKey(int frame) const;

    SeriesModel *series;
    Order currentOrder;
};
