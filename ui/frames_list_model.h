#pragma once

#include "view/short_names.h"

#include <QAbstractListModel>
#include <QIcon>

#include <vector>

class SeriesModel;

// The Frames list of the main window over a series: one row per frame, also
// when names repeat, sorted by name (frames of one name in load order). A
// row reaches its frame by index (FrameIndexRole), never by name. The check
// box is the frame's mark; the centre is bold with the centre's dot, frames
// holding values that are not numbers, and frames an SPD measure leaves out
// (SeriesModel::frameFault), carry a warning icon, and the tooltip says
// which of these apply (and why a frame is left out). While the series has states, a swatch in its
// state's colour stands beside each frame in a state. A row also gives what
// every shown name shares (ShortNameDelegate's roles), so that a name too
// long for the list loses that first.
class FramesListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // The frame's name as written (the row's text shows it with visibleText).
    static constexpr int FrameNameRole = Qt::UserRole;
    // The frame's index in the series, an int.
    static constexpr int FrameIndexRole = Qt::UserRole + 1;

    // A list of `series` (not owned; it must outlive the list).
    explicit FramesListModel(SeriesModel *series, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Checking a row marks its frame; unchecking unmarks it.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // What the shown names of every frame share.
    const SharedNameParts &sharedNames() const;

    // The frame index of `row`, or -1 outside the list.
    int frameIndexOfRow(int row) const;
    // The row of the frame at `index`, or -1.
    int rowOfFrame(int index) const;

private:
    void rebuildRows();
    void refreshMarks();

    SeriesModel *series;
    // Frame index by row, and row by frame index.
    std::vector<int> rowFrames;
    std::vector<int> frameRows;
    SharedNameParts shared;
    QIcon centreIcon;
    QIcon warningIcon;
    // A swatch per colour of the states' palette, plain and with the centre's dot.
    std::vector<QIcon> stateIcons;
    std::vector<QIcon> centreStateIcons;
};
