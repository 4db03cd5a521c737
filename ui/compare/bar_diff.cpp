/*
 * Keeps one BarPicture from which drawing, legend and tooltips are all made, so they agree on
 * values and colours. Switching the palette replaces only the picture's colours and then asks for
 * a redraw and a new legend. A switch by the user comes in through the action, which alone leads
 * to colorChoiceChanged.
 */
#include "ui/compare/bar_diff.h"

#include "view/compare/bar_colors.h"
#include "view/picture_shapes.h"

#include <QAction>
#include <QMenu>
#include <QSignalBlocker>

#include <cstdlib>
#include <memory>

BarDiff::BarDiff(QWidget *parent)
    : DiffWidget(parent)
    , distinctColors(false)
    , distinctAction(new QAction(QStringLiteral("Distinct Colours"), this))
{
    distinctAction->setCheckable(true);
    distinctAction->setToolTip(
        QStringLiteral("A fixed palette that colour-blind eyes tell apart, in frame order"));
    connect(distinctAction, &QAction::toggled, this, [this](bool on) {
        if (on == distinctColors)
            return;
        setColorChoice(on);
        emit colorChoiceChanged(on);
    });
}

BarDiff::~BarDiff() = default;

DiffWidget *BarDiff::createDiff(const std::vector<Frame *> &frames)
{
    if (frames.empty())
        return nullptr;
    // Owned here until it is complete, so an exception while the picture is built frees it; the
    // caller then takes over the raw pointer.
    std::unique_ptr<BarDiff> view(new BarDiff(nullptr));
    view->picture = barPicture(frames);
    for (size_t k = 0; k < frames.size(); ++k)
        view->randomColors.push_back(QColor(randomBarColor([] { return std::rand(); })));
    view->picture.colors = view->randomColors;
    return view.release();
}

QString BarDiff::legend() const
{
    return barLegend(picture, fontMetrics());
}

QString BarDiff::legendToolTip() const
{
    return barLegendToolTip(picture, fontMetrics());
}

void BarDiff::fillContextMenu(QMenu &menu)
{
    menu.addAction(distinctAction);
}

void BarDiff::setColorChoice(bool on)
{
    // Told by the action when the user changes it, not when this does.
    const QSignalBlocker quiet(distinctAction);
    // Set before the early return so that the menu's tick matches the choice in either case.
    distinctAction->setChecked(on);
    if (on == distinctColors)
        return;
    distinctColors = on;
    // Starting from the kept random colours means that switching the palette off brings back the
    // same ones.
    picture.colors = randomColors;
    if (on) {
        for (int k = 0; k < picture.frameCount; ++k)
            picture.colors[size_t(k)] = QColor(distinctColor(k));
    }
    redraw();
    emit legendChanged();
}

bool BarDiff::colorChoice() const
{
    return distinctColors;
}

qint64 BarDiff::pictureShapes() const
{
    return barShapes(qint64(picture.values.size()), picture.frameCount);
}

QString BarDiff::pictureName() const
{
    return QStringLiteral("bar");
}

void BarDiff::drawDiff()
{
    drawBars(painter, size(), picture);
}

QString BarDiff::toolTipAt(const QPoint &pos, QRect *area) const
{
    return barToolTip(picture, size(), pos, area);
}
