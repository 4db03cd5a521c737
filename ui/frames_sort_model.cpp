/*
 * Orders and filters the frame rows on their way from the source model to a view. The base class
 * filters on the display text and calls lessThan to compare rows; in the distance orders lessThan
 * takes its keys from the series through distanceKey. Both methods read currentOrder, so a new
 * order shows only after invalidate().
 */
#include "ui/frames_sort_model.h"

#include "frame/frame.h"
#include "frame/visible_text.h"
#include "series/series_model.h"
#include "ui/frames_list_model.h"

#include <cmath>

QString FramesSortModel::orderName(Order order)
{
    switch (order) {
    case LoadOrder:
        return QStringLiteral("Load order");
    case NameOrder:
        return QStringLiteral("Name");
    case DistanceOrder:
        return QStringLiteral("Distance from centre");
    case MeanDistanceOrder:
        return QStringLiteral("Mean distance");
    }
    return QString();
}

FramesSortModel::FramesSortModel(SeriesModel *series, QAbstractItemModel *source, QObject *parent)
    : QSortFilterProxyModel(parent)
    , series(series)
    , currentOrder(NameOrder)
{
    setSourceModel(source);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    setFilterRole(Qt::DisplayRole);
    // The distances change without the list's rows changing: sort again.
    const auto resort = [this] {
        if (currentOrder == DistanceOrder || currentOrder == MeanDistanceOrder)
            invalidate();
    };
    connect(series, &SeriesModel::distancesChanged, this, resort);
    connect(series, &SeriesModel::centerChanged, this, resort);
    // Without a sort column the proxy would keep the source's order and not call lessThan.
    sort(0);
}

FramesSortModel::Order FramesSortModel::order() const
{
    return currentOrder;
}

void FramesSortModel::setOrder(Order order)
{
    if (order == currentOrder)
        return;
    // Set before invalidate(), whose new sort reads it through lessThan. Another sort(0) would
    // change nothing, as column and direction stay the same.
    currentOrder = order;
    invalidate();
}

QVariant FramesSortModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::ToolTipRole)
        return QSortFilterProxyModel::data(index, role);
    const QString name = QSortFilterProxyModel::data(index, Qt::DisplayRole).toString();
    const QString notes = QSortFilterProxyModel::data(index, role).toString();
    return notes.isEmpty() ? name : name + QLatin1Char('\n') + notes;
}

double FramesSortModel::distanceKey(int frame) const
{
    if (!series->isValidIndex(frame))
        return NAN;
    if (currentOrder == DistanceOrder)
        return double(series->distances()[size_t(frame)]);
    return series->meanDistance(frame);
}

bool FramesSortModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Both indexes belong to the source model, so row() below is a position there, not in the
    // sorted view.
    const int a = left.data(FramesListModel::FrameIndexRole).toInt();
    const int b = right.data(FramesListModel::FrameIndexRole).toInt();
    switch (currentOrder) {
    case LoadOrder:
        return a < b;
    case NameOrder:
        // The list's own order: by name, repeated names in load order.
        return left.row() < right.row();
    case DistanceOrder:
    case MeanDistanceOrder: {
        const double x = distanceKey(a);
        const double y = distanceKey(b);
        // Not-a-number goes last; equal keys keep load order.
        if (std::isnan(x) || std::isnan(y)) {
            // Keys 0.2, nan, 0.1 sort to 0.1, 0.2, nan. A plain < is false against nan both ways,
            // which would tie it with every key and break the ordering.
            if (std::isnan(x) != std::isnan(y))
                return std::isnan(y);
            return a < b;
        }
        return x < y || (x == y && a < b);
    }
    }
    return false;
}
