#pragma once

#include "view/chart_geometry.h"
#include "view/timeline_geometry.h"
#include "view/timeline_painter.h"

#include <QWidget>

class QPainter;
class SeriesModel;
class UserPrompts;

// The timeline view: frames in load order along x, each frame's distance
// from the centre and its mean distance to all frames along y. It only
// caches what it draws, picks frames and forwards the user's actions to the
// model; the means are asked for at the first paint, so they are computed
// only once the view is shown.
class TimelineWidget : public QWidget
{
    Q_OBJECT

public:
    // Shows `model` (not owned), which must outlive the widget.
    explicit TimelineWidget(SeriesModel *model, QWidget *parent = nullptr);

    // Zoom and shift along x; the default view shows every frame.
    const ChartView &timelineView() const;
    void setTimelineView(const ChartView &view);
    void resetView();

    // The geometry the view is drawn with for its size, values and view.
    TimelineGeometry geometry();
    // The frame nearest to `position` along x, or -1 off the plot.
    int frameAt(QPoint position);
    // The tooltip of the frame at `index`.
    QString frameToolTip(int index);

    // Draws the whole view, as the screen shows it, through `painter`.
    void drawPicture(QPainter &painter);
    qint64 pictureShapes() const;

    // Where the context menu's dialogs and warnings go (not owned); null for
    // the real dialogs.
    void setUserPrompts(UserPrompts *prompts);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    const TimelinePicture &currentPicture();
    void forgetValues();
    void saveImage();
    void copyImage();
    UserPrompts &userPrompts();

    SeriesModel *model;
    ChartView view;
    TimelinePicture picture;
    bool valuesStale = true;
    bool panning = false;
    QPoint panFrom;
    int wheelRemainder = 0;
    UserPrompts *prompts = nullptr;
};
