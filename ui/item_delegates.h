#pragma once

#include <QStyledItemDelegate>

// Item delegates for the lists and tables that show frames' names and numbers.

// Shows a frame's name shortened to its cell as shortenedName does
// (view/short_names.h): what every name of the series shares goes first,
// then the middle. The model gives the shared beginning and end of the
// names' shown text as SharedPrefixRole and SharedSuffixRole; without them
// the text is shortened in its middle alone. Where the text is shortened,
// its tooltip starts with the whole text.
class ShortNameDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int SharedPrefixRole = Qt::UserRole + 40;
    static constexpr int SharedSuffixRole = Qt::UserRole + 41;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    // The text drawn for `index` in a cell of `option`'s rectangle.
    QString shownText(const QStyleOptionViewItem &option, const QModelIndex &index) const;
};

// Shows a number held as a double or a float as the shortest text that
// reads back to the same float ("0.19", not "0.18999999761581421"); the
// item keeps the number itself, so that it sorts as a number.
class ShortestNumberDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant &value, const QLocale &locale) const override;
};
