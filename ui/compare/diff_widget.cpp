/*
 * Keeps a comparison picture in a pixmap and redraws it only when it is stale, while the same
 * drawDiff also serves saved and copied images. Subclasses supply drawDiff and override the
 * legend, tooltip and menu hooks, whose defaults here show nothing. The member painter is shared
 * by screen, cache and image drawing, so each use must end before the next begins.
 */
#include "ui/compare/diff_widget.h"

#include "ui/user_prompts.h"
#include "ui/view_image.h"
#include "view/compare/legend_strip.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QPixmap>
#include <QToolTip>

DiffWidget::DiffWidget(QWidget *parent)
    : QWidget(parent)
    , cache(nullptr)
    , dirty(true)
    , prompts(nullptr)
{
}

DiffWidget::~DiffWidget()
{
    delete cache;
}

void DiffWidget::paintEvent(QPaintEvent *)
{
    // A widget without area has nothing to show, and a null pixmap cannot be painted on.
    if (width() <= 0 || height() <= 0)
        return;
    const qreal ratio = devicePixelRatio();
    // The pixel ratio can change without a resize, as when the window moves to another screen, so
    // it is compared as well as the size.
    if (!cache || cache->size() != deviceSize(size(), ratio) || cache->devicePixelRatio() != ratio)
        recreateCache();
    if (dirty) {
        painter.begin(cache);
        drawDiff();
        // Painting on the cache has to end before the same painter begins on the widget and reads
        // the cache.
        painter.end();
        dirty = false;
    }
    painter.begin(this);
    painter.drawPixmap(0, 0, width(), height(), *cache);
    painter.end();
}

void DiffWidget::resizeEvent(QResizeEvent *)
{
    recreateCache();
    update();
}

void DiffWidget::recreateCache()
{
    delete cache;
    // Drawn at the screen's density; one pixel per widget pixel at ratio 1.
    const qreal ratio = devicePixelRatio();
    cache = new QPixmap(deviceSize(size(), ratio));
    cache->setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, so it must be drawn before it is shown.
    dirty = true;
}

void DiffWidget::drawPicture(QPaintDevice *device)
{
    // If the device cannot be painted on, drawDiff is skipped, since it relies on an active
    // painter.
    if (painter.begin(device)) {
        drawDiff();
        painter.end();
    }
}

QString DiffWidget::legend() const
{
    return QString();
}

QString DiffWidget::legendToolTip() const
{
    return QString();
}

void DiffWidget::fillContextMenu(QMenu &)
{
}

void DiffWidget::setColorChoice(bool)
{
}

bool DiffWidget::colorChoice() const
{
    return false;
}

int DiffWidget::legendStripHeight(int width) const
{
    return legendHeight(legend(), font(), width);
}

void DiffWidget::drawKeyedPicture(QPaintDevice *device)
{
    if (!painter.begin(device))
        return;
    drawDiff();
    // Uses the painter while it is still active on the device; the widget's size tells where the
    // picture ends and the strip starts.
    drawLegendBelow(painter, legend(), font(), size());
    painter.end();
}

QString DiffWidget::toolTipAt(const QPoint &, QRect *) const
{
    return QString();
}

void DiffWidget::redraw()
{
    dirty = true;
    update();
}

bool DiffWidget::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        QRect area;
        const QString text = toolTipAt(help->pos(), &area);
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this, area);
        }
        return true;
    }
    return QWidget::event(event);
}

void DiffWidget::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Save Image\u2026"), this, [this] { saveImage(); });
    menu.addAction(QStringLiteral("Copy Image"), this,
                   [this] { QGuiApplication::clipboard()->setImage(keyedDiffPicture(*this)); });
    // The view fills a menu of its own, so the separator appears only when it adds something.
    // addActions does not take ownership: actions created in this menu die with it, so it has to
    // live until exec returns.
    QMenu own;
    fillContextMenu(own);
    if (!own.isEmpty()) {
        menu.addSeparator();
        menu.addActions(own.actions());
    }
    menu.exec(event->globalPos());
}

void DiffWidget::setUserPrompts(UserPrompts *replacement)
{
    prompts = replacement;
}

UserPrompts &DiffWidget::userPrompts()
{
    return prompts ? *prompts : DialogPrompts::shared();
}

QString DiffWidget::pictureName() const
{
    return QStringLiteral("comparison");
}

void DiffWidget::saveImage()
{
    askAndSaveImage(this, userPrompts(), pictureName(), pictureShapes(),
                    [this](const QString &path, QString *error, const QString &filter) {
                        return saveKeyedDiffImage(*this, path, error, filter);
                    });
}
