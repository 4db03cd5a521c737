#include "ui/timeline_widget.h"

#include "app/general_exception.h"
#include "frame/frame.h"
#include "series/series_model.h"
#include "ui/busy_cursor.h"
#include "ui/user_prompts.h"
#include "ui/view_image.h"
#include "view/picture_shapes.h"
#include "view/series_pictures.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

namespace {

// One wheel notch, in eighths of a degree.
const int wheelNotch = 120;

} // namespace

TimelineWidget::TimelineWidget(SeriesModel *seriesModel, QWidget *parent)
    : QWidget(parent)
    , model(seriesModel)
{
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::WheelFocus);
    connect(model, &SeriesModel::framesChanged, this, [this] {
        view = ChartView();
        forgetValues();
    });
    connect(model, &SeriesModel::distancesChanged, this, &TimelineWidget::forgetValues);
    connect(model, &SeriesModel::measureChanged, this, &TimelineWidget::forgetValues);
    for (auto signal : { &SeriesModel::centerChanged, &SeriesModel::marksChanged,
                         &SeriesModel::hoverChanged, &SeriesModel::statesChanged })
        connect(model, signal, this, qOverload<>(&QWidget::update));
}

void TimelineWidget::forgetValues()
{
    valuesStale = true;
    update();
}

const ChartView &TimelineWidget::timelineView() const
{
    return view;
}

void TimelineWidget::setTimelineView(const ChartView &next)
{
    if (next == view)
        return;
    view = next;
    update();
}

void TimelineWidget::resetView()
{
    setTimelineView(ChartView());
}

const TimelinePicture &TimelineWidget::currentPicture()
{
    if (valuesStale) {
        const BusyCursor busy;
        try {
            picture = timelinePicture(*model);
        } catch (const GeneralException &) {
            // Frames a measure cannot compare have no means: the distances alone.
            picture = TimelinePicture();
            picture.distances = model->distances();
        }
        valuesStale = false;
    }
    picture.marks = seriesMarks(*model);
    return picture;
}

TimelineGeometry TimelineWidget::geometry()
{
    return timelineGeometry(size(), currentPicture(), view);
}

int TimelineWidget::frameAt(QPoint position)
{
    return geometry().nearestFrame(position);
}

QString TimelineWidget::frameToolTip(int index)
{
    // The mean as the chart's tooltip shows it: the double the search compares.
    return timelineToolTip(model->frame(index)->name(), index == model->centerIndex(),
                           model->distances()[size_t(index)], model->meanDistance(index),
                           model->holdsNonFiniteValues(index));
}

void TimelineWidget::drawPicture(QPainter &painter)
{
    const TimelinePicture &shown = currentPicture();
    drawTimeline(painter, timelineGeometry(size(), shown, view), shown);
}

qint64 TimelineWidget::pictureShapes() const
{
    qint64 labels = 0;
    for (int i = 0; i < model->frameCount(); ++i)
        labels += model->isMarked(i) || i == model->hoveredIndex() ? 1 : 0;
    return timelineShapes(model->frameCount(), labels);
}

void TimelineWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawPicture(painter);
}

void TimelineWidget::resizeEvent(QResizeEvent *)
{
    view = pannedTimelineView(view, QPoint(), size(), model->frameCount());
    update();
}

void TimelineWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    if (panning) {
        setTimelineView(pannedTimelineView(view, position - panFrom, size(), model->frameCount()));
        panFrom = position;
        return;
    }
    model->setHovered(frameAt(position));
}

void TimelineWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        panning = true;
        panFrom = event->position().toPoint();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TimelineWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        panning = false;
        return;
    }
    const int index = frameAt(event->position().toPoint());
    // As on the chart, a click marks a frame or unmarks it.
    if (event->button() == Qt::LeftButton && index >= 0)
        model->toggleMarked(index);
}

void TimelineWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = frameAt(event->position().toPoint());
    if (index < 0) {
        resetView();
        return;
    }
    // As on the chart: the new centre starts with no marks.
    model->setCenterIndex(index);
    model->clearMarks();
}

void TimelineWidget::wheelEvent(QWheelEvent *event)
{
    wheelRemainder += event->angleDelta().y();
    const int steps = wheelRemainder / wheelNotch;
    wheelRemainder -= steps * wheelNotch;
    if (steps != 0)
        setTimelineView(zoomedTimelineView(view, steps, event->position().toPoint(), size(),
                                           model->frameCount()));
    event->accept();
}

void TimelineWidget::keyPressEvent(QKeyEvent *event)
{
    const QPoint middle = geometry().plotRect().center();
    switch (event->key()) {
    case Qt::Key_Home:
    case Qt::Key_0:
        resetView();
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        setTimelineView(zoomedTimelineView(view, 1, middle, size(), model->frameCount()));
        break;
    case Qt::Key_Minus:
        setTimelineView(zoomedTimelineView(view, -1, middle, size(), model->frameCount()));
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TimelineWidget::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Save Image\u2026"), this, [this] { saveImage(); });
    menu.addAction(QStringLiteral("Copy Image"), this, [this] { copyImage(); });
    menu.exec(event->globalPos());
}

bool TimelineWidget::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    const int index = frameAt(help->pos());
    if (index >= 0) {
        QToolTip::showText(help->globalPos(), frameToolTip(index), this);
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

void TimelineWidget::setUserPrompts(UserPrompts *replacement)
{
    prompts = replacement;
}

UserPrompts &TimelineWidget::userPrompts()
{
    return prompts ? *prompts : DialogPrompts::shared();
}

void TimelineWidget::saveImage()
{
    const PicturePainter paint = [this](QPainter &painter) { drawPicture(painter); };
    askAndSaveImage(this, userPrompts(), QStringLiteral("timeline"), pictureShapes(),
                    [this, paint](const QString &path, QString *error, const QString &filter) {
                        return savePaintedImage(*this, pictureShapes(), path, error, filter, paint);
                    });
}

void TimelineWidget::copyImage()
{
    QGuiApplication::clipboard()->setImage(
        paintedPicture(*this, [this](QPainter &painter) { drawPicture(painter); }));
}
