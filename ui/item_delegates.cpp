/*
 * Draws item text shortened to its cell, with a tooltip for what was cut, and formats
 * floating-point numbers. Painting and the tooltip both go through shownText, so the tooltip
 * judges the same text that is drawn.
 */
#include "ui/item_delegates.h"

#include "frame/float_text.h"
#include "view/short_names.h"
#include "view/tooltip_text.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>
#include <QWidget>

namespace {

QStyle *styleOf(const QStyleOptionViewItem &option)
{
    // An option without a widget falls back to the application's style.
    return option.widget ? option.widget->style() : QApplication::style();
}

} // namespace

QString ShortNameDelegate::shownText(const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    QStyleOptionViewItem item = option;
    // Must come before the text rectangle is asked for: the style works it out from the item's
    // icon, check box and font.
    initStyleOption(&item, index);
    // A list's rows may reach past its right edge (as wide as the widest
    // name); only what the view shows counts.
    if (const auto *view = qobject_cast<const QAbstractItemView *>(item.widget))
        item.rect &= view->viewport()->rect();
    QStyle *style = styleOf(item);
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
    // The style keeps this margin on either side of an item's text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, item.widget) + 1;
    SharedNameParts shared;
    // A model without these roles gives an invalid value, which reads as 0: nothing shared.
    shared.prefix = index.data(SharedPrefixRole).toLongLong();
    shared.suffix = index.data(SharedSuffixRole).toLongLong();
    // The margin comes off both sides: a 120 pixel rectangle with margin 3 leaves 114 for the
    // text.
    return shortenedName(item.text, shared, text.width() - 2 * margin, item.fontMetrics);
}

void ShortNameDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // Replaced after initStyleOption, which sets the full text. The style then draws the item
    // directly, because the base paint would initialise the option again and lose the short text.
    item.text = shownText(option, index);
    styleOf(item)->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
}

bool ShortNameDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                  const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event && event->type() == QEvent::ToolTip && index.isValid()) {
        const QString whole = index.data(Qt::DisplayRole).toString();
        // Text that fits is left to the base class, which shows the model's own tooltip.
        if (shownText(option, index) != whole) {
            QString tip = whole;
            const QString notes = index.data(Qt::ToolTipRole).toString();
            if (!notes.isEmpty() && notes != whole)
                tip += QLatin1Char('\n') + notes;
            QToolTip::showText(event->globalPos(), plainToolTip(tip), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QString ShortestNumberDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    const int type = value.metaType().id();
    // Other types, integers and strings among them, keep the base class's locale-aware text.
    if (type == QMetaType::Double || type == QMetaType::Float)
        return shortestNumberText(value.toDouble());
    return QStyledItemDelegate::displayText(value, locale);
}
