/*
 * Builds, places and draws the key of a series' states. stateKeyOf reads the entries from the
 * model, StateKeyLayout works out every size once in its constructor, and drawStateKey paints each
 * entry into the boxes the layout gives. The layout keeps the shortened names but not the key, so
 * drawing needs the same key the layout was made from, and a painter whose font matches the
 * layout's metrics.
 */
#include "view/state_key.h"

#include "frame/frame.h"
#include "frame/visible_text.h"
#include "series/series_model.h"
#include "view/state_colours.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include <algorithm>

namespace {

const int padding = 6;
const int gap = 12;
// The widest a medoid's name is written before it is shortened.
const int widestName = 160;
const QColor textColour(200, 200, 200);
const QColor borderColour(110, 110, 110);

} // namespace

StateKey stateKeyOf(const SeriesModel &series)
{
    StateKey key;
    if (series.stateCount() <= 0)
        return key;
    QStringList shown;
    for (const Frame *frame : series.frames())
        shown << visibleText(frame->name());
    key.shared = sharedNameParts(shown);
    for (int state = 1; state <= series.stateCount(); ++state) {
        const int medoid = series.stateMedoid(state);
        // A negative medoid leaves the name empty; otherwise it must be a valid index in the order
        // of frames(), which shown follows.
        key.entries.push_back(
            { state, stateColour(state), medoid >= 0 ? shown[medoid] : QString() });
    }
    return key;
}

StateKeyLayout::StateKeyLayout(const QFontMetrics &metrics, const StateKey &key, const QRect &area,
                               Qt::Corner corner)
{
    const int count = int(key.entries.size());
    // The box stays empty and rows stays 0 here. drawStateKey stops at the empty box, before
    // entryOrigin would divide by rows; other callers must check box() likewise.
    if (count == 0 || area.isEmpty())
        return;
    rowHeight = metrics.height() + 2;
    swatchSide = std::max(8, metrics.height() - 4);
    // stateKeyOf numbers the entries upwards from 1, so the last number has the most digits.
    numberWidth = metrics.horizontalAdvance(QString::number(key.entries.back().state));
    int longest = 0;
    for (const StateKeyEntry &entry : key.entries)
        longest = std::max(longest, metrics.horizontalAdvance(entry.name));
    // At least one row is kept, even in an area too low for it, and the box may then reach past
    // the area. With rows 20 high, an area 80 high holds (80 - 12) / 20 = 3 rows, and 7 entries
    // need (7 + 3 - 1) / 3 = 3 columns.
    rows = std::clamp((area.height() - 2 * padding) / rowHeight, 1, count);
    const int columns = (count + rows - 1) / rows;
    // The 4 and the 6 are the spaces after the swatch and after the number. number() and name()
    // repeat them, so they must change together.
    const int fixed = swatchSide + 4 + numberWidth + 6;
    // The names share what the area leaves once swatches and numbers are placed.
    const int room = (area.width() - 2 * padding - (columns - 1) * gap) / columns - fixed;
    // room is negative when the swatches and numbers alone overfill the area, so it is raised to 0
    // first.
    nameWidth = std::clamp(std::min(longest, widestName), 0, std::max(0, room));
    // A name cut to a few characters tells nothing: then none is written.
    if (nameWidth < longest && nameWidth < metrics.horizontalAdvance(QStringLiteral("\u2026")) * 3)
        nameWidth = 0;
    entryWidth = fixed + nameWidth;
    const QSize size(2 * padding + columns * entryWidth + (columns - 1) * gap,
                     2 * padding + rows * rowHeight);
    // left() + width() is used because QRect's right() lies one pixel short of it.
    const int left = (corner == Qt::TopLeftCorner || corner == Qt::BottomLeftCorner)
                         ? area.left()
                         : area.left() + area.width() - size.width();
    const int top = (corner == Qt::TopLeftCorner || corner == Qt::TopRightCorner)
                        ? area.top()
                        : area.top() + area.height() - size.height();
    whole = QRect(QPoint(left, top), size);
    for (const StateKeyEntry &entry : key.entries)
        names.push_back(nameWidth > 0 ? shortenedName(entry.name, key.shared, nameWidth, metrics)
                                      : QString());
}

QRect StateKeyLayout::box() const
{
    return whole;
}

QPoint StateKeyLayout::entryOrigin(int index) const
{
    // With 3 rows, entry 4 has 4 / 3 = 1 and 4 % 3 = 1: the second column, second row.
    return whole.topLeft()
           + QPoint(padding + (index / rows) * (entryWidth + gap),
                    padding + (index % rows) * rowHeight);
}

QRect StateKeyLayout::swatch(int index) const
{
    const QPoint at = entryOrigin(index);
    return QRect(at.x(), at.y() + (rowHeight - swatchSide) / 2, swatchSide, swatchSide);
}

QRect StateKeyLayout::number(int index) const
{
    const QPoint at = entryOrigin(index);
    return QRect(at.x() + swatchSide + 4, at.y(), numberWidth, rowHeight);
}

QRect StateKeyLayout::name(int index) const
{
    const QPoint at = entryOrigin(index);
    return QRect(at.x() + swatchSide + 4 + numberWidth + 6, at.y(), nameWidth, rowHeight);
}

QString StateKeyLayout::nameText(int index) const
{
    return index >= 0 && size_t(index) < names.size() ? names[size_t(index)] : QString();
}

void drawStateKey(QPainter &painter, const StateKey &key, const StateKeyLayout &layout)
{
    if (layout.box().isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(borderColour, 1));
    painter.setBrush(Qt::black);
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so it is shrunk
    // by one to stay inside the box.
    painter.drawRect(layout.box().adjusted(0, 0, -1, -1));
    for (int i = 0; i < int(key.entries.size()); ++i) {
        painter.fillRect(layout.swatch(i), key.entries[size_t(i)].colour);
        painter.setPen(textColour);
        painter.drawText(layout.number(i), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(key.entries[size_t(i)].state));
        if (!layout.nameText(i).isEmpty())
            painter.drawText(layout.name(i), Qt::AlignLeft | Qt::AlignVCenter, layout.nameText(i));
    }
    painter.restore();
}

qint64 stateKeyShapes(int states)
{
    // One for the box, then swatch, number and name per state: 5 states give 16. Names that are
    // left out are counted too, so this is an upper bound.
    return 1 + 3 * qint64(std::max(0, states));
}
