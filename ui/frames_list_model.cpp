/*
 * Presents the frames of a series as a flat, checkable Qt list ordered by name. Two index tables,
 * rebuilt together, translate between rows and series indices. Marks, centre, states and faults
 * are not stored here: data() asks the series for them on every call. Edits go the other way, from
 * setData() into the series, whose signals then make the list announce the change. A change of the
 * frames resets the whole model, while other changes only refresh some roles of the existing rows.
 */
#include "ui/frames_list_model.h"

#include "frame/frame.h"
#include "frame/visible_text.h"
#include "series/series_model.h"
#include "ui/item_delegates.h"
#include "view/chart_painter.h"
#include "view/state_colours.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QStyle>

#include <algorithm>
#include <numeric>

namespace {

// A dot in the centre node's colour, beside the centre frame's name.
QIcon makeCentreIcon()
{
    QPixmap dot(12, 12);
    // A new pixmap's contents are undefined, so it is cleared before the dot is drawn; the corners
    // around the dot stay transparent.
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(chartCenterColor());
    painter.drawEllipse(QRectF(1, 1, 10, 10));
    return QIcon(dot);
}

// A square in a state's colour; with the centre's dot on it for the centre.
QIcon makeStateIcon(const QColor &colour, bool centre)
{
    QPixmap swatch(12, 12);
    swatch.fill(Qt::transparent);
    QPainter painter(&swatch);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(QRect(0, 0, 12, 12), colour);
    if (centre) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(chartCenterColor());
        // The dot spans 6 of the 12 pixels, leaving a 3-pixel margin where the state's colour
        // still shows.
        painter.drawEllipse(QRectF(3, 3, 6, 6));
    }
    return QIcon(swatch);
}

} // namespace

FramesListModel::FramesListModel(SeriesModel *series, QObject *parent)
    : QAbstractListModel(parent)
    , series(series)
    , centreIcon(makeCentreIcon())
    , warningIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning))
{
    connect(series, &SeriesModel::framesChanged, this, &FramesListModel::rebuildRows);
    connect(series, &SeriesModel::centerChanged, this, &FramesListModel::refreshMarks);
    connect(series, &SeriesModel::marksChanged, this, &FramesListModel::refreshMarks);
    connect(series, &SeriesModel::statesChanged, this, &FramesListModel::refreshMarks);
    // Which frames an SPD measure leaves out is known with the distances.
    connect(series, &SeriesModel::distancesChanged, this, &FramesListModel::refreshMarks);
    // Palette colours count from 1 and the vectors from 0, so colour n lands at position n - 1;
    // data() relies on this offset.
    for (int colour = 1; colour <= stateColourCount(); ++colour) {
        stateIcons.push_back(makeStateIcon(stateColour(colour), false));
        centreStateIcons.push_back(makeStateIcon(stateColour(colour), true));
    }
    // The signals report only later changes; frames already in the series need this first build.
    rebuildRows();
}

// Derives both tables and the shared name parts from the series inside one model reset, so views
// drop their old indexes and never see the tables half built. For frames named c, a, b, rowFrames
// becomes {1, 2, 0} and its inverse frameRows {2, 0, 1}.
void FramesListModel::rebuildRows()
{
    beginResetModel();
    const std::vector<Frame *> &frames = series->frames();
    rowFrames.resize(frames.size());
    std::iota(rowFrames.begin(), rowFrames.end(), 0);
    // Sorted by name as written; a stable sort keeps repeated names in load order.
    std::stable_sort(rowFrames.begin(), rowFrames.end(), [&frames](int a, int b) {
        return frames[size_t(a)]->name() < frames[size_t(b)]->name();
    });
    frameRows.assign(frames.size(), -1);
    for (size_t row = 0; row < rowFrames.size(); ++row)
        frameRows[size_t(rowFrames[row])] = int(row);
    // Measured on the visible form of the names, the same text the display role returns, so the
    // shared lengths fit what is shown.
    QStringList shown;
    for (const Frame *frame : frames)
        shown << visibleText(frame->name());
    shared = sharedNameParts(shown);
    endResetModel();
}

void FramesListModel::refreshMarks()
{
    // Without rows there is no first or last index to report.
    if (rowFrames.empty())
        return;
    // One range covers all rows, since a new centre alters both the old and the new centre's row.
    // The text roles are left out because names change only through a rebuild.
    emit dataChanged(index(0), index(int(rowFrames.size()) - 1),
                     { Qt::CheckStateRole, Qt::FontRole, Qt::DecorationRole, Qt::ToolTipRole });
}

const SharedNameParts &FramesListModel::sharedNames() const
{
    return shared;
}

int FramesListModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent has zero rows.
    return parent.isValid() ? 0 : int(rowFrames.size());
}

int FramesListModel::frameIndexOfRow(int row) const
{
    return row >= 0 && size_t(row) < rowFrames.size() ? rowFrames[size_t(row)] : -1;
}

int FramesListModel::rowOfFrame(int index) const
{
    return index >= 0 && size_t(index) < frameRows.size() ? frameRows[size_t(index)] : -1;
}

QVariant FramesListModel::data(const QModelIndex &index, int role) const
{
    const int frame = frameIndexOfRow(index.row());
    // The rows follow the series only when framesChanged arrives, so a stored index is also
    // checked against the series as it is now.
    if (!index.isValid() || frame < 0 || !series->isValidIndex(frame))
        return QVariant();
    const bool centre = frame == series->centerIndex();
    const bool marked = series->isMarked(frame);
    const bool nonFinite = series->holdsNonFiniteValues(frame);
    const QString fault = series->frameFault(frame);
    const int state = series->frameState(frame);
    switch (role) {
    case Qt::DisplayRole:
        return visibleText(series->frame(frame)->name());
    case FrameNameRole:
        return series->frame(frame)->name();
    case FrameIndexRole:
        return frame;
    case ShortNameDelegate::SharedPrefixRole:
        return qlonglong(shared.prefix);
    case ShortNameDelegate::SharedSuffixRole:
        return qlonglong(shared.suffix);
    case Qt::CheckStateRole:
        return marked ? Qt::Checked : Qt::Unchecked;
    case Qt::FontRole: {
        QFont font;
        font.setBold(centre);
        return font;
    }
    // The first match wins: warning, then state, then centre. A centre frame with a warning
    // therefore shows no dot, but stays bold.
    case Qt::DecorationRole:
        // The warning matters most; a frame in a state shows its colour.
        if (nonFinite || !fault.isEmpty())
            return warningIcon;
        if (state > 0) {
            // States beyond the palette wrap around: with 8 colours, state 9 gives (9 - 1) % 8 =
            // 0, the first colour again.
            const size_t colour = size_t(state - 1) % stateIcons.size();
            return centre ? centreStateIcons[colour] : stateIcons[colour];
        }
        if (centre)
            return centreIcon;
        return QVariant();
    case Qt::ToolTipRole: {
        QStringList notes;
        if (centre)
            notes << QStringLiteral("Centre frame");
        if (marked)
            notes << QStringLiteral("Marked for comparison");
        if (state > 0)
            notes << QStringLiteral("State %1").arg(state);
        if (nonFinite) {
            notes << QStringLiteral("Holds values that are not numbers (nan or inf): its "
                                    "distances are not numbers, so it sits in the column at the "
                                    "chart's right edge");
        }
        if (!fault.isEmpty())
            notes << QStringLiteral("Takes no part in the %1 (its distances are not numbers): %2")
                         .arg(series->distancesMeasure(), visibleText(fault));
        if (series->frame(frame)->wasFilledBySymmetry())
            notes << QStringLiteral("Read from a triangular file: the missing triangle was "
                                    "filled from the other by symmetry");
        // With no notes this is an empty string.
        return notes.join(QLatin1Char('\n'));
    }
    default:
        return QVariant();
    }
}

bool FramesListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int frame = frameIndexOfRow(index.row());
    if (role != Qt::CheckStateRole || frame < 0)
        return false;
    // No dataChanged is emitted here; the row is refreshed through the series' marksChanged
    // signal. Any value other than Qt::Checked unmarks the frame.
    series->setMarked(frame, value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags FramesListModel::flags(const QModelIndex &index) const
{
    // An invalid index has row -1, which maps to no frame and so gets no flags.
    if (frameIndexOfRow(index.row()) < 0)
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
}
