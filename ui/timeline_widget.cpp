/*
 * Shows the series as a timeline, answering SeriesView's calls for drawing, picking, zooming and
 * tooltips. The values to draw are cached in picture behind valuesStale: changes of frames,
 * distances or measure set the flag, and currentPicture recomputes on its next use, while centre,
 * mark, hover and state changes only ask for a repaint. Painting, picking and key zoom build their
 * geometry from that same picture, the widget's size and the current zoom, so a pick matches what
 * is drawn.
 */
#include "ui/timeline_widget.h"

#include "app/general_exception.h"
#include "frame/frame.h"
#include "series/series_model.h"
#include "ui/busy_cursor.h"
#include "view/picture_shapes.h"
#include "view/series_pictures.h"

#include <QPainter>

TimelineWidget::TimelineWidget(SeriesModel *seriesModel, QWidget *parent)
    : SeriesView(seriesModel, parent)
    , model(seriesModel)
{
    // A new series comes in the default view.
    connect(model, &SeriesModel::framesChanged, this, &TimelineWidget::forgetValues);
    connect(model, &SeriesModel::distancesChanged, this, &TimelineWidget::forgetValues);
    connect(model, &SeriesModel::measureChanged, this, &TimelineWidget::forgetValues);
    for (auto signal : { &SeriesModel::centerChanged, &SeriesModel::marksChanged,
                         &SeriesModel::hoverChanged, &SeriesModel::statesChanged })
        connect(model, signal, this, qOverload<>(&QWidget::update));
}

// Only sets the flag, so several signals in a row before the next use cost one recomputation.
void TimelineWidget::forgetValues()
{
    valuesStale = true;
    update();
}

const ChartView &TimelineWidget::timelineView() const
{
    return zoomAndPan();
}

void TimelineWidget::setTimelineView(const ChartView &next)
{
    setZoomAndPan(next);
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
            // The reset above is needed because timelinePicture threw before anything was
            // assigned: picture still held the former values, whose means would otherwise appear
            // beside the new distances.
            picture.distances = model->distances();
        }
        // Cleared after a failure too, so the failing computation is not repeated on every paint
        // and mouse move, only after the next change signal.
        valuesStale = false;
    }
    picture.marks = seriesMarks(*model);
    return picture;
}

TimelineGeometry TimelineWidget::geometry()
{
    return timelineGeometry(size(), currentPicture(), zoomAndPan());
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
                           model->holdsNonFiniteValues(index), leftOutNote(*model, index));
}

void TimelineWidget::drawPicture(QPainter &painter)
{
    const TimelinePicture &shown = currentPicture();
    drawTimeline(painter, timelineGeometry(size(), shown, zoomAndPan()), shown);
}

void TimelineWidget::paintPicture(QPainter &painter, bool)
{
    drawPicture(painter);
}

qint64 TimelineWidget::pictureShapes() const
{
    // Counts one label per frame that is marked or hovered, never two: with frames 2 and 5 marked,
    // hovering 5 gives 2 labels and hovering 3 gives 3.
    qint64 labels = 0;
    for (int i = 0; i < model->frameCount(); ++i)
        labels += model->isMarked(i) || i == model->hoveredIndex() ? 1 : 0;
    return timelineShapes(model->frameCount(), labels);
}

void TimelineWidget::resizeEvent(QResizeEvent *)
{
    setZoomAndPan(pannedTimelineView(zoomAndPan(), QPoint(), size(), model->frameCount()));
    // setZoomAndPan returns early when the view comes out equal, so the repaint for the new size
    // is requested here.
    update();
}

ViewPick TimelineWidget::pickAt(QPoint position)
{
    const int index = frameAt(position);
    return index < 0 ? ViewPick::onBackground() : ViewPick::onFrame(index);
}

ChartView TimelineWidget::zoomedBy(const ChartView &view, int steps, QPoint around)
{
    return zoomedTimelineView(view, steps, around, size(), model->frameCount());
}

ChartView TimelineWidget::pannedBy(const ChartView &view, QPoint by)
{
    return pannedTimelineView(view, by, size(), model->frameCount());
}

QPoint TimelineWidget::keyZoomCentre()
{
    return geometry().plotRect().center();
}

QString TimelineWidget::toolTipAt(QPoint position)
{
    const int index = frameAt(position);
    return index >= 0 ? frameToolTip(index) : QString();
}
