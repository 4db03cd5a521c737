/*
 * Turns live widgets into images and image files. The picture and save functions pair a canvas
 * (size, pixel ratio, resolution, title) with a drawer that calls back into the widget's own
 * painting code, and hand both to rasterPicture for a QImage or to savePicture for a file. The
 * keyed variants need the taller canvas and the keyed drawer together. askAndSaveImage puts the
 * dialog, the vector size check and the warnings around a save function its caller supplies.
 */
#include "ui/view_image.h"

#include "frame/visible_text.h"
#include "ui/compare/diff_widget.h"
#include "ui/distance_widget.h"
#include "ui/user_prompts.h"

#include <QPainter>
#include <QWidget>

namespace {

// The drawer holds a reference, so the chart must outlive it.
PictureDrawer chartDrawer(DistanceWidget &chart)
{
    return paintedBy(
        [&chart](QPainter &painter, bool raster) { chart.drawPicture(painter, raster); });
}

PictureDrawer diffDrawer(DiffWidget &view)
{
    return [&view](QPaintDevice *device, bool) { view.drawPicture(device); };
}

PictureDrawer keyedDiffDrawer(DiffWidget &view)
{
    return [&view](QPaintDevice *device, bool) { view.drawKeyedPicture(device); };
}

// The view's picture with its legend strip under it.
PictureCanvas keyedCanvas(DiffWidget &view)
{
    PictureCanvas canvas = widgetCanvas(view);
    // A view of 400 by 300 with a strip of 20 pixels gives a canvas of 400 by 320.
    canvas.size = QSize(view.width(), view.height() + view.legendStripHeight(view.width()));
    return canvas;
}

} // namespace

PictureCanvas widgetCanvas(const QWidget &widget)
{
    return { widget.size(), widget.devicePixelRatioF(), widget.logicalDpiY(),
             widget.windowTitle() };
}

QImage chartPicture(DistanceWidget &chart)
{
    return rasterPicture(widgetCanvas(chart), chartDrawer(chart));
}

QImage diffPicture(DiffWidget &view)
{
    return rasterPicture(widgetCanvas(view), diffDrawer(view));
}

QImage keyedDiffPicture(DiffWidget &view)
{
    // Checked on the view, because the strip's height alone could give a view without height a
    // canvas that is not empty.
    if (view.width() <= 0 || view.height() <= 0)
        return QImage();
    return rasterPicture(keyedCanvas(view), keyedDiffDrawer(view));
}

bool saveChartImage(DistanceWidget &chart, const QString &path, QString *error,
                    const QString &selectedFilter)
{
    return savePicture(widgetCanvas(chart), chart.pictureShapes(), path, error, selectedFilter,
                       chartDrawer(chart));
}

bool saveDiffImage(DiffWidget &view, const QString &path, QString *error,
                   const QString &selectedFilter)
{
    return savePicture(widgetCanvas(view), view.pictureShapes(), path, error, selectedFilter,
                       diffDrawer(view));
}

bool saveKeyedDiffImage(DiffWidget &view, const QString &path, QString *error,
                        const QString &selectedFilter)
{
    return savePicture(keyedCanvas(view), view.pictureShapes(), path, error, selectedFilter,
                       keyedDiffDrawer(view));
}

void askAndSaveImage(QWidget *parent, UserPrompts &prompts, const QString &name, qint64 shapes,
                     const PictureSaver &save)
{
    // Empty on the way in, so no filter is asked for first; the one chosen comes back in it.
    QString filter;
    const QString path =
        askSaveFileName(prompts, parent, QStringLiteral("Save Image"),
                        name + QStringLiteral(".png"), imageFileFilters(), &filter);
    if (path.isEmpty())
        return;
    // A picture too large for SVG or PDF: the reason is the message.
    const QString refusal = vectorPictureRefusal(path, filter, shapes);
    if (!refusal.isEmpty()) {
        prompts.warning(parent, QStringLiteral("Warning!!!"), refusal,
                        QStringLiteral("Nothing was written to \"%1\".").arg(visibleText(path)),
                        false);
        return;
    }
    QString error;
    // Reached only with a chosen path that was not refused; the error text becomes the warning's
    // details.
    if (!save(path, &error, filter)) {
        prompts.warning(
            parent, QStringLiteral("Warning!!!"),
            QStringLiteral("Could not save the image to \"%1\".").arg(visibleText(path)),
            visibleText(error), false);
    }
}
