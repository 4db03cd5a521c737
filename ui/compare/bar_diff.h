#pragma once

#include "ui/compare/diff_widget.h"

#include <QColor>
#include <QString>

#include <vector>

// Bars of one or more frames side by side: in the cell of row i and column j,
// one bar per frame in frame order and colour, all on one scale that lets the
// largest value of all frames fill a cell's height. When some value is
// negative, the zero line rises so that the largest positive and the largest
// negative value both fit in a cell: positive bars stand on it, negative bars
// hang from it. The colours are random (never too close to white to see)
// unless "Distinct Colours" chooses a fixed palette.
class QAction;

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
    std::vector<std::vector<std::vector<float>>> values;
    std::vector<QColor> colors;
    Frame *firstFrame;
    float maxValue;
    int frameCount;
    // The smallest cell value (FLT_MAX to start with): below 0 when bars hang.
    float minValue;
    // The frames' names, in frame order, and the first frame's concept names.
    std::vector<QString> frameNames;
    std::vector<QString> conceptNames;
    // The random colours, kept while the palette is shown.
    std::vector<QColor> randomColors;
    bool distinctColors;
    QAction *distinctAction;
};
