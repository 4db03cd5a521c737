#pragma once

#include "view/chart_geometry.h"

#include <QPoint>
#include <QString>
#include <QWidget>

class QMenu;
class QPainter;
class SeriesModel;
class UserPrompts;

// What lies under a point of a series view, as the mouse reads it.
struct ViewPick
{
    // Off everything the view picks from: the pointer changes nothing there.
    bool inside = false;
    // On the view but on no frame: a double-click there restores the view.
    bool background = false;
    // The frame under the point (a matrix cell's row frame); -1 for none, on
    // the background or where a pick names no frame any more.
    int frame = -1;
    // A matrix cell's column frame, -1 elsewhere: a click on a cell marks
    // both of its frames instead of toggling one.
    int otherFrame = -1;

    static ViewPick outside() { return ViewPick(); }
    static ViewPick onBackground() { return { true, true, -1, -1 }; }
    static ViewPick onFrame(int frame, int otherFrame = -1)
    {
        return { true, false, frame, otherFrame };
    }
};

// A view of a series model (the chart, the matrix, the timeline): what every
// such view does the same way lives here, and a view declares what it draws
// (paintPicture, pictureShapes), how it picks (pickAt), how it zooms and
// pans (zoomedBy, pannedBy) and its tooltips.
//
// - Paints: paintPicture through a painter on the widget.
// - Context menu: "Save Image…" (PNG, SVG, PDF through the user prompts) and
//   "Copy Image" of the picture as the screen shows it, then the view's own
//   actions (fillContextMenu).
// - Wheel: zooms about the pointer, a step per whole notch (fine-grained
//   wheels add up); +, = and - zoom about keyZoomCentre(); Home and 0 return
//   to the default view, as a left double-click on the background does.
// - Middle-button drag: pans; the pan hovers and marks nothing.
// - Mouse: a move hovers the picked frame (none on the background); a left
//   release on a frame toggles its mark (on a matrix cell, marks both
//   frames); a left double-click on a frame makes it the centre and clears
//   the marks. Every release and double-click inside requests a repaint. The
//   hover stays while the pointer is outside the widget (no move arrives).
class SeriesView : public QWidget
{
    Q_OBJECT

public:
    // The series the view shows.
    SeriesModel &series() const;

    // Zoom and shift; the default view shows the whole picture.
    const ChartView &zoomAndPan() const;
    void setZoomAndPan(const ChartView &view);
    void resetView();

    // Draws the whole view as the screen shows it through `painter`, whose
    // device is width() by height() in its own units: the screen's pixels
    // when `raster`, else drawn for a vector target (shapes and text kept).
    virtual void paintPicture(QPainter &painter, bool raster) = 0;
    // How many shapes the picture draws (view/picture_shapes.h), known before
    // anything is drawn.
    virtual qint64 pictureShapes() const = 0;
    // The name "Save Image…" offers for the picture, without its suffix: the
    // name corvane-report gives the same picture.
    virtual QString pictureName() const = 0;

    // Where the context menu's save dialogs and warnings go (not owned); null
    // for the real dialogs.
    void setUserPrompts(UserPrompts *prompts);

protected:
    // Shows `model` (not owned), which must outlive the view; null for a
    // model of the view's own. A new series returns to the default view.
    SeriesView(SeriesModel *model, QWidget *parent);

    // What lies under `position`.
    virtual ViewPick pickAt(QPoint position) = 0;
    // `view` zoomed by `steps` notches (in for positive) about `around`.
    virtual ChartView zoomedBy(const ChartView &view, int steps, QPoint around) = 0;
    // `view` shifted by a drag of `by`.
    virtual ChartView pannedBy(const ChartView &view, QPoint by) = 0;
    // The point the keys zoom about.
    virtual QPoint keyZoomCentre() = 0;
    // The tooltip over `position`; empty for none.
    virtual QString toolTipAt(QPoint position) = 0;

    // Called when the zoom or shift changed, before the repaint is requested.
    virtual void viewChanged();
    // Called on every move that is not a pan, before the picked frame is
    // hovered.
    virtual void pointerMoved(QPoint position);
    // Adds the view's own actions after "Save Image…" and "Copy Image".
    virtual void fillContextMenu(QMenu &menu);
    // Whether the left release Qt delivers after a double-click is handled
    // like any other release (true), or only lets go.
    virtual bool releaseAfterDoubleClickMarks() const;
    // Whether a new centre from a double-click also clears the hover (the
    // frames move under the pointer).
    virtual bool doubleClickClearsHover() const;

    // The user prompts the view asks: its own, else the real dialogs.
    UserPrompts &userPrompts();

    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    void saveImage();
    void copyImage();

    SeriesModel *model;
    ChartView view;
    bool panning = false;
    QPoint panFrom;
    int wheelRemainder = 0;
    // A left double-click was pressed: the release that ends it may only let go.
    bool releaseEndsDoubleClick = false;
    UserPrompts *prompts = nullptr;
};
