#include "ui/compare/diff_widget.h"

#include <QPixmap>

DiffWidget::DiffWidget(QWidget *parent)
    : QWidget(parent)
    , cache(nullptr)
    , dirty(true)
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
    if (!cache || cache->width() != width() || cache->height() != height())
        recreateCache();
    if (dirty) {
        painter.begin(cache);
        drawDiff();
        painter.end();
        dirty = false;
    }
    painter.begin(this);
    painter.drawPixmap(0, 0, cache->width(), cache->height(), *cache);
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
    cache = new QPixmap(width(), height());
    dirty = true;
}
