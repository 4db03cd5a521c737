#pragma once

#include "ui/series_view.h"
#include "view/chart_geometry.h"
#include "view/timeline_geometry.h"
#include "view/timeline_painter.h"

class QPainter;
class SeriesModel;

// The timeline view: frames in load order along x, each frame's distance
// from the centre and its mean distance to all frames along y. It only
// caches what it draws, picks frames and forwards the user's actions to the
// model; the means are asked for at the first paint, so they are computed
// only once the view is shown. Zoom, pan, the context menu and the mouse's
// hover, marks and centre are a series view's (ui/series_view.h): the
// nearest frame along x is picked.
class TimelineWidget : public SeriesView
{
    Q_OBJECT

public:
    // Shows `model` (not owned), which must outlive the widget.
    explicit TimelineWidget(SeriesModel *model, QWidget *parent = nullptr);

    // Zoom and shift along x; the default view shows every frame.
    const ChartView &timelineView() const;
    void setTimelineView(const ChartView &view);

    // The geometry the view is drawn with for its size, values and view.
    TimelineGeometry geometry();
    // The frame nearest to `position` along x, or -1 off the plot.
    int frameAt(QPoint position);
    // The tooltip of the frame at `index`.
    QString frameToolTip(int index);

    // Draws the whole view, as the screen shows it, through `painter`.
    void drawPicture(QPainter &painter);
    void paintPicture(QPainter &painter, bool raster) override;
    qint64 pictureShapes() const override;
    QString pictureName() const override { return QStringLiteral("timeline"); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The nearest frame along x; off the plot, the background.
    ViewPick pickAt(QPoint position) override;
    ChartView zoomedBy(const ChartView &view, int steps, QPoint around) override;
    ChartView pannedBy(const ChartView &view, QPoint by) override;
    // The middle of the plot.
    QPoint keyZoomCentre() override;
    QString toolTipAt(QPoint position) override;

private:
    const TimelinePicture &currentPicture();
    void forgetValues();

    SeriesModel *model;
    TimelinePicture picture;
    bool valuesStale = true;
};
