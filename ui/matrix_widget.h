#pragma once

#include "view/chart_geometry.h"
#include "view/matrix_geometry.h"
#include "view/matrix_painter.h"

#include <QImage>
#include <QWidget>

#include <vector>

class QPainter;
class SeriesModel;
class UserPrompts;

// The distance matrix view: every pair of frames of the model under its
// measure, frames in display order (load order unless grouped) along both
// axes. It only caches the drawn matrix, picks cells and forwards the user's
// actions to the model; the matrix is asked for at the first paint, so it is
// computed only once the view is shown.
class MatrixWidget : public QWidget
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
    void resetView();

    // The geometry the view is drawn with for its size and view.
    MatrixGeometry geometry() const;
    // The frames of the row and column under `position`; false off the matrix.
    bool cellAt(QPoint position, int *rowFrame, int *columnFrame) const;
    // The tooltip of the cell of frames `rowFrame` and `columnFrame`.
    QString cellToolTip(int rowFrame, int columnFrame);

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
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    // The picture with its matrix, range and pooled image brought up to date.
    const MatrixPicture &currentPicture();
    void forgetMatrix();
    void saveImage();
    void copyImage();
    UserPrompts &userPrompts();

    SeriesModel *model;
    ChartView view;
    std::vector<int> order;
    // The matrix as last read from the model, and its pixels for the view
    // and pixel ratio they were pooled for.
    MatrixPicture picture;
    bool matrixStale = true;
    QImage pooled;
    bool pooledStale = true;
    int hoveredRow = -1;
    int hoveredColumn = -1;
    bool panning = false;
    // A double-click was pressed: its release marks nothing.
    bool releaseEndsDoubleClick = false;
    QPoint panFrom;
    int wheelRemainder = 0;
    UserPrompts *prompts = nullptr;
};
