/*
 * Presents the difference of two frames as a coloured grid and exports it to a file. compare
 * computes a LightnessPicture, and the legend, drawing, shape count and tooltips read that one
 * value, so they agree. The two frame pointers are kept for the export, which goes back to the
 * frames themselves. The colour choice lives in the picture and is mirrored by a checkable action.
 */
#include "ui/compare/lightness_diff.h"

#include "app/general_exception.h"
#include "distance/result_files.h"
#include "frame/frame.h"
#include "frame/visible_text.h"
#include "ui/user_prompts.h"
#include "view/picture_shapes.h"

#include <QAction>
#include <QMenu>
#include <QSignalBlocker>

#include <memory>

LightnessDiff::LightnessDiff(QWidget *parent)
    : DiffWidget(parent)
    , first(nullptr)
    , second(nullptr)
    , titleHeight(-1)
    , colorBlindAction(new QAction(QStringLiteral("Colour-Blind Safe Colours"), this))
    , exportAction(new QAction(QStringLiteral("Export Difference\u2026"), this))
{
    connect(exportAction, &QAction::triggered, this, [this] { exportDifference(); });
    colorBlindAction->setCheckable(true);
    colorBlindAction->setToolTip(QStringLiteral("Blue and orange instead of green and red"));
    connect(colorBlindAction, &QAction::toggled, this, [this](bool on) {
        // Nothing is announced when the picture already has this choice.
        if (on == picture.colorBlindPair)
            return;
        setColorChoice(on);
        emit colorChoiceChanged(on);
    });
}

LightnessDiff::~LightnessDiff() = default;

DiffWidget *LightnessDiff::createDiff(const std::vector<Frame *> &frames)
{
    if (frames.size() < 2)
        return nullptr;
    // compare raises for incompatible frames; the unique_ptr then deletes the half-made view, and
    // release hands a finished one to the caller.
    std::unique_ptr<LightnessDiff> view(new LightnessDiff(nullptr));
    view->compare(*frames[0], *frames[1]);
    return view.release();
}

void LightnessDiff::compare(const Frame &a, const Frame &b)
{
    // Computed before any member changes, so an exception here leaves the earlier pair, picture
    // and legend in place.
    LightnessPicture next = lightnessPicture(a, b);
    // The colour pair is the view's setting and not part of the frames' data; without this line a
    // new pair of frames would lose it.
    next.colorBlindPair = picture.colorBlindPair;
    picture = std::move(next);
    first = &a;
    second = &b;
    redraw();
    emit legendChanged();
}

QString LightnessDiff::legend() const
{
    return lightnessLegend(picture);
}

qint64 LightnessDiff::pictureShapes() const
{
    // No difference exists before the first compare, which counts as 0 concepts.
    return lightnessShapes(picture.difference ? picture.difference->conceptCount() : 0);
}

QString LightnessDiff::pictureName() const
{
    return QStringLiteral("lightness");
}

void LightnessDiff::fillContextMenu(QMenu &menu)
{
    // The actions belong to the view, not to the menu, so the check mark outlasts the menu, which
    // is made anew for each click.
    menu.addAction(colorBlindAction);
    menu.addAction(exportAction);
}

void LightnessDiff::exportDifference()
{
    if (!first || !second)
        return;
    QString filter = csvFilter();
    const QString path = askSaveFileName(userPrompts(), this, QStringLiteral("Export Difference"),
                                         QStringLiteral("difference.csv"),
                                         csvFilter() + QStringLiteral(";;All files (*)"), &filter);
    if (path.isEmpty())
        return;
    try {
        writeDifference(path, *first, *second);
    } catch (const GeneralException &error) {
        userPrompts().warning(
            this, QStringLiteral("Warning!!!"),
            QStringLiteral("Could not export the difference to \"%1\".").arg(visibleText(path)),
            visibleText(QString::fromUtf8(messageWithoutOrigin(error.message()))), false);
    }
}

void LightnessDiff::setColorChoice(bool on)
{
    // Told by the action when the user changes it, not when this does.
    const QSignalBlocker quiet(colorBlindAction);
    // Set before the early return, so the check mark agrees with the picture even when the colours
    // need no change.
    colorBlindAction->setChecked(on);
    if (on == picture.colorBlindPair)
        return;
    picture.colorBlindPair = on;
    redraw();
    emit legendChanged();
}

bool LightnessDiff::colorChoice() const
{
    return picture.colorBlindPair;
}

void LightnessDiff::drawDiff()
{
    // The caption height is known only after drawing; toolTipAt needs it to match a position to
    // the grid below the caption.
    titleHeight = drawLightness(painter, size(), picture);
}

QString LightnessDiff::toolTipAt(const QPoint &pos, QRect *area) const
{
    // Still -1 when nothing has been drawn, so there is no grid on screen to describe.
    if (titleHeight < 0)
        return QString();
    return lightnessToolTip(picture, size(), titleHeight, pos, area);
}
