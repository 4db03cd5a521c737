/*
 * Turns mouse, wheel, key and menu events into changes of the view's zoom and shift or of the
 * series model, and leaves drawing and picking to the subclass. Mouse handlers ask pickAt what
 * lies under the pointer and write hover, marks and centre to the model. Wheel, keys and middle
 * drag get a new ChartView from zoomedBy or pannedBy and hand it to setZoomAndPan. Screen, saved
 * file and clipboard all draw through paintPicture. The click handlers share
 * releaseEndsDoubleClick and count on Qt's order of press, release, double-click, release.
 */
#include "ui/series_view.h"

#include "series/series_model.h"
#include "ui/user_prompts.h"
#include "ui/view_image.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

namespace {

// One wheel notch, in eighths of a degree.
const int wheelNotch = 120;

} // namespace

// A null series is replaced by a model parented to this widget, which Qt deletes with it; a model
// passed in is not taken over.
SeriesView::SeriesView(SeriesModel *series, QWidget *parent)
    : QWidget(parent)
    , model(series ? series : new SeriesModel(this))
{
    // Moves must arrive without a button held, for the hover.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Keys reset and zoom the view once it was clicked or scrolled.
    setFocusPolicy(Qt::WheelFocus);
    connect(model, &SeriesModel::framesChanged, this, &SeriesView::resetView);
}

SeriesModel &SeriesView::series() const
{
    return *model;
}

const ChartView &SeriesView::zoomAndPan() const
{
    return view;
}

// Wheel, keys, drag and reset all change the view through here. An equal view returns early, so
// pressing Home in the default view causes neither viewChanged nor a repaint.
void SeriesView::setZoomAndPan(const ChartView &next)
{
    if (next == view)
        return;
    view = next;
    viewChanged();
    update();
}

void SeriesView::resetView()
{
    setZoomAndPan(ChartView());
}

void SeriesView::setUserPrompts(UserPrompts *replacement)
{
    prompts = replacement;
}

UserPrompts &SeriesView::userPrompts()
{
    return prompts ? *prompts : DialogPrompts::shared();
}

void SeriesView::viewChanged()
{
}

void SeriesView::pointerMoved(QPoint)
{
}

void SeriesView::fillContextMenu(QMenu &)
{
}

bool SeriesView::releaseAfterDoubleClickMarks() const
{
    return true;
}

bool SeriesView::doubleClickClearsHover() const
{
    return false;
}

void SeriesView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintPicture(painter, true);
}

void SeriesView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    // Dragging with the middle button shifts the view; nothing is hovered.
    if (panning) {
        // panFrom follows the pointer, so each move pans only by the distance since the last one:
        // a press at x 10 with moves to 13 and 18 shifts by 3, then by 5.
        setZoomAndPan(pannedBy(view, position - panFrom));
        panFrom = position;
        return;
    }
    pointerMoved(position);
    // A background pick carries frame -1, which clears the hover; an outside pick leaves the hover
    // as it was.
    const ViewPick pick = pickAt(position);
    if (pick.inside)
        model->setHovered(pick.frame);
}

void SeriesView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        panning = true;
        panFrom = event->position().toPoint();
        return;
    }
    // A new left press starts an ordinary click, so a flag left by a double-click whose release
    // never arrived cannot swallow this one's release.
    if (event->button() == Qt::LeftButton)
        releaseEndsDoubleClick = false;
    QWidget::mousePressEvent(event);
}

void SeriesView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        panning = false;
        return;
    }
    if (event->button() == Qt::LeftButton && releaseEndsDoubleClick) {
        releaseEndsDoubleClick = false;
        // The double-click has centred, and the new centre starts with no marks.
        if (!releaseAfterDoubleClickMarks())
            return;
    }
    const ViewPick pick = pickAt(event->position().toPoint());
    if (!pick.inside)
        return;
    if (event->button() == Qt::LeftButton && pick.frame >= 0) {
        if (pick.otherFrame >= 0) {
            // A cell marks both of its frames, ready for "Compare".
            model->setMarked(pick.frame, true);
            model->setMarked(pick.otherFrame, true);
        } else {
            model->toggleMarked(pick.frame);
        }
    }
    update();
}

void SeriesView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const ViewPick pick = pickAt(event->position().toPoint());
    if (!pick.inside)
        return;
    if (event->button() == Qt::LeftButton) {
        releaseEndsDoubleClick = true;
        if (pick.background) {
            resetView();
        } else if (pick.frame >= 0) {
            // The new centre starts with no marks.
            model->setCenterIndex(pick.frame);
            if (doubleClickClearsHover())
                model->setHovered(-1);
            // This also removes the mark toggled by the release of the first click, which Qt
            // delivers before the double-click.
            model->clearMarks();
        }
    }
    update();
}

void SeriesView::wheelEvent(QWheelEvent *event)
{
    // Fine-grained wheels add up to whole steps.
    wheelRemainder += event->angleDelta().y();
    // Division truncates toward zero and the rest keeps its sign: three deltas of 50 make 150,
    // giving one step and a remainder of 30, and a following -50 leaves -20 with no step.
    const int steps = wheelRemainder / wheelNotch;
    wheelRemainder -= steps * wheelNotch;
    if (steps != 0)
        setZoomAndPan(zoomedBy(view, steps, event->position().toPoint()));
    // Accepted even without a whole step, so that a scrolling parent does not act on the same
    // turn.
    event->accept();
}

void SeriesView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Home:
    case Qt::Key_0:
        resetView();
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        setZoomAndPan(zoomedBy(view, 1, keyZoomCentre()));
        break;
    case Qt::Key_Minus:
        setZoomAndPan(zoomedBy(view, -1, keyZoomCentre()));
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void SeriesView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Save Image\u2026"), this, [this] { saveImage(); });
    menu.addAction(QStringLiteral("Copy Image"), this, [this] { copyImage(); });
    fillContextMenu(menu);
    menu.exec(event->globalPos());
}

bool SeriesView::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    const QString text = toolTipAt(help->pos());
    if (!text.isEmpty()) {
        QToolTip::showText(help->globalPos(), text, this);
    } else {
        // Without this, a tooltip from an earlier position could stay up over a spot that has
        // none.
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

void SeriesView::saveImage()
{
    askAndSaveImage(this, userPrompts(), pictureName(), pictureShapes(),
                    [this](const QString &path, QString *error, const QString &filter) {
                        return savePicture(widgetCanvas(*this), pictureShapes(), path, error,
                                           filter,
                                           paintedBy([this](QPainter &painter, bool raster) {
                                               paintPicture(painter, raster);
                                           }));
                    });
}

// Renders the picture anew through paintPicture rather than grabbing the widget's pixels.
void SeriesView::copyImage()
{
    QGuiApplication::clipboard()->setImage(
        rasterPicture(widgetCanvas(*this), paintedBy([this](QPainter &painter, bool raster) {
                          paintPicture(painter, raster);
                      })));
}
