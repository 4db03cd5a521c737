#pragma once

#include "ui/series_view.h"
#include "view/chart_geometry.h"
#include "view/matrix_geometry.h"
#include "view/matrix_painter.h"

#include <QImage>

#include <vector>

class QPainter;
class SeriesModel;

// The distance matrix view: every pair of frames of the model under its
// measure, frames in display order (load order unless grouped) along both
// axes. It only caches the drawn matrix, picks cells and forwards the user's
// actions to the model; the matrix is asked for at the first paint, so it is
// computed only once the view is shown. Zoom, pan, the context menu and the
// mouse's hover, marks and centre are a series view's (ui/series_view.h): a
// cell picks its row's frame, and a click on it marks both of its frames.
class MatrixWidget : public SeriesView
{
    Q_OBJECT

public:
    // Shows `model` (not owned), which must outlive the widget.
    explicit MatrixWidget(SeriesModel *model, QWidget *parent = nullptr);

    // Display position -> frame index, grouping the frames (by state, say);
    // empty (the default) for load order. A list that is not a permutation of
    // the frames is ignored.
    void setDisplayOrder(const std::vector<int> &order);
    const std::vector<int> &displayOrder() const;

    // Zoom and shift; the default view shows the whole matrix.
    const ChartView &matrixView() const;
    void setMatrixView(const ChartView &view);

    // The geometry the view is drawn with for its size and view.
    MatrixGeometry geometry() const;
    // The frames of the row and column under `position`; false off the matrix.
    bool cellAt(QPoint position, int *rowFrame, int *columnFrame) const;
    // The tooltip of the cell of frames `rowFrame` and `columnFrame`.
    QString cellToolTip(int rowFrame, int columnFrame);

    // Draws the whole view, as the screen shows it, through `painter`.
    void drawPicture(QPainter &painter);
    void paintPicture(QPainter &painter, bool raster) override;
    qint64 pictureShapes() const override;
    QString pictureName() const override { return QStringLiteral("matrix"); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The pointer leaves: the hovered cell goes, the hovered frame stays.
    void leaveEvent(QEvent *event) override;
    // The cell under the point (its row and column frames); beside the
    // matrix, the background.
    ViewPick pickAt(QPoint position) override;
    ChartView zoomedBy(const ChartView &view, int steps, QPoint around) override;
    ChartView pannedBy(const ChartView &view, QPoint by) override;
    // The middle of the plot.
    QPoint keyZoomCentre() override;
    QString toolTipAt(QPoint position) override;
    void viewChanged() override;
    // The hovered cell follows the pointer.
    void pointerMoved(QPoint position) override;
    // The release that ends a double-click only lets go.
    bool releaseAfterDoubleClickMarks() const override;

private:
    // The picture with its matrix, range and pooled image brought up to date.
    const MatrixPicture &currentPicture();
    void forgetMatrix();

    SeriesModel *model;
    std::vector<int> order;
    // The matrix as last read from the model, and its pixels for the view
    // and pixel ratio they were pooled for.
    MatrixPicture picture;
    bool matrixStale = true;
    QImage pooled;
    bool pooledStale = true;
    int hoveredRow = -1;
    int hoveredColumn = -1;
};
