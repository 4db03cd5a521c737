#pragma once

#include "ui/compare/diff_widget.h"
#include "view/compare/lightness_painter.h"

#include <QColor>
#include <QString>

#include <vector>

class QAction;

// The difference of two frames, first minus second, as drawLightness draws it
// (view/compare/lightness_painter.h). Its context menu offers blue and orange
// instead of green and red, a pair that colour-blind eyes tell apart.
class LightnessDiff : public DiffWidget
{
public:
    explicit LightnessDiff(QWidget *parent);
    ~LightnessDiff() override;

    // A lightness view of frames[0] - frames[1], or null for fewer than two
    // frames; raises when the two are not compatible.
    DiffWidget *createDiff(const std::vector<Frame *> &frames) override;

    // Shows first minus second from now on (both owned by the caller and
    // outliving the view): the grid, caption, legend and tooltips follow.
    // Raises when the two are not compatible, leaving the view as it was.
    void compare(const Frame &first, const Frame &second);
    // The frames compared now; null before compare().
    const Frame *firstFrame() const { return first; }
    const Frame *secondFrame() const { return second; }

    // Which colour means which frame is larger, and the difference either way
    // from which the colour is full.
    QString legend() const override;
    // The blue and orange pair instead of green and red.
    void setColorChoice(bool on) override;
    bool colorChoice() const override;
    qint64 pictureShapes() const override;
    QString pictureName() const override;
    // The checkable "Colour-Blind Safe Colours" action, then "Export
    // Difference…", which writes first minus second as a labelled file.
    void fillContextMenu(QMenu &menu) override;

protected:
    void drawDiff() override;
    QString toolTipAt(const QPoint &pos, QRect *area) const override;

private:
    void exportDifference();

    // What is drawn, in the colours shown now.
    LightnessPicture picture;
    // The compared frames, owned by the caller and outliving the view.
    const Frame *first;
    const Frame *second;
    // Height of the caption strip at the last drawing; -1 before it.
    int titleHeight;
    QAction *colorBlindAction;
    QAction *exportAction;
};
