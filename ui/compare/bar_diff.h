#pragma once

#include "ui/compare/diff_widget.h"
#include "view/compare/bar_painter.h"

#include <QColor>
#include <QString>

#include <vector>

class QAction;

// Bars of one or more frames side by side, as drawBars draws them
// (view/compare/bar_painter.h). The colours are random (never too close to
// white to see) unless "Distinct Colours" chooses a fixed palette.

class BarDiff : public DiffWidget
{
public:
    explicit BarDiff(QWidget *parent);
    ~BarDiff() override;

    // A bar view of `frames` (none of them null), or null for an empty list.
    DiffWidget *createDiff(const std::vector<Frame *> &frames) override;

    // Each frame's colour and name, then the values a cell's height spans.
    QString legend() const override;
    QString legendToolTip() const override;
    qint64 pictureShapes() const override;
    QString pictureName() const override;
    // The checkable "Distinct Colours".
    void fillContextMenu(QMenu &menu) override;
    // The palette of distinctColor in frame order instead of the random colours.
    void setColorChoice(bool on) override;
    bool colorChoice() const override;

protected:
    void drawDiff() override;
    QString toolTipAt(const QPoint &pos, QRect *area) const override;

private:
    // What is drawn, in the colours shown now.
    BarPicture picture;
    // The random colours, kept while the palette is shown.
    std::vector<QColor> randomColors;
    bool distinctColors;
    QAction *distinctAction;
};
