#include "ui/view_image.h"

#include "app/general_exception.h"
#include "frame/atomic_file.h"
#include "frame/visible_text.h"
#include "ui/compare/diff_widget.h"
#include "ui/distance_widget.h"
#include "ui/user_prompts.h"
#include "view/chart_painter.h"
#include "view/picture_shapes.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QScreen>
#include <QSvgGenerator>

#include <functional>

namespace {

struct FormatName
{
    ImageFormat format;
    const char *suffix;
    const char *filter;
};

const FormatName formatNames[] = {
    { ImageFormat::Png, "png", "PNG image (*.png)" },
    { ImageFormat::Svg, "svg", "SVG drawing (*.svg)" },
    { ImageFormat::Pdf, "pdf", "PDF document (*.pdf)" },
};

// Draws the picture on a device of the widget's size, in the widget's units;
// `raster` tells a pixel device from a vector one.
using PictureDrawer = std::function<void(QPaintDevice *device, bool raster)>;

// Where a picture is drawn: its size in its own units, the pixel ratio of
// its PNG, the resolution its text is measured at in SVG and PDF (as on
// screen), and the SVG's title.
struct PictureCanvas
{
    QSize size;
    qreal ratio;
    int dpi;
    QString title;
};

// The canvas of a widget's picture: the widget's own.
PictureCanvas widgetCanvas(const QWidget &widget)
{
    return { widget.size(), widget.devicePixelRatioF(), widget.logicalDpiY(),
             widget.windowTitle() };
}

// The canvas a window of `size` that is not shown would have: on the
// primary screen, untitled.
PictureCanvas screenCanvas(QSize size)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return { size, 1.0, 72, QString() };
    return { size, screen->devicePixelRatio(), qRound(screen->logicalDotsPerInchY()), QString() };
}

QPixmap rasterPicture(const PictureCanvas &canvas, const PictureDrawer &draw)
{
    const qreal ratio = canvas.ratio;
    QPixmap pixmap(deviceSize(canvas.size, ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::white);
    draw(&pixmap, true);
    return pixmap;
}

QString fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return text;
}

bool writePicture(QIODevice *out, const PictureCanvas &canvas, ImageFormat format,
                  const PictureDrawer &draw)
{
    const QSize size = canvas.size;
    const int dpi = canvas.dpi;
    switch (format) {
    case ImageFormat::Png:
        return rasterPicture(canvas, draw).toImage().save(out, "PNG");
    case ImageFormat::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(out);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        // Text is measured as on screen, so that it fits its boxes alike.
        svg.setResolution(dpi);
        svg.setTitle(canvas.title);
        svg.setDescription(QStringLiteral("Drawn by Corvane"));
        draw(&svg, false);
        return true;
    }
    case ImageFormat::Pdf: {
        QPdfWriter pdf(out);
        pdf.setCreator(QStringLiteral("Corvane"));
        pdf.setResolution(dpi);
        // One page of the widget's size: a widget pixel is one unit on it.
        const QSizeF points = QSizeF(size) * 72.0 / dpi;
        pdf.setPageLayout(QPageLayout(QPageSize(points, QPageSize::Point), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
        draw(&pdf, false);
        return true;
    }
    }
    return false;
}

// The picture's bytes in `format`; false with the reason in `error`.
bool encodePicture(const PictureCanvas &canvas, ImageFormat format, const PictureDrawer &draw,
                   QByteArray *data, QString *error)
{
    if (canvas.size.width() <= 0 || canvas.size.height() <= 0) {
        fail(error, QStringLiteral("The view has no area to draw"));
        return false;
    }
    QBuffer buffer(data);
    buffer.open(QIODevice::WriteOnly);
    if (!writePicture(&buffer, canvas, format, draw)) {
        fail(error, QStringLiteral("The image could not be drawn"));
        return false;
    }
    return true;
}

bool savePicture(const PictureCanvas &canvas, const QString &path, QString *error,
                 const QString &selectedFilter, const PictureDrawer &draw)
{
    ImageFormat format;
    if (!imageFormatFor(path, selectedFilter, &format)) {
        fail(error, QStringLiteral("Unknown image format: the name must end in .png, .svg "
                                   "or .pdf"));
        return false;
    }
    QByteArray data;
    if (!encodePicture(canvas, format, draw, &data, error))
        return false;
    try {
        writeFileAtomically(path, data);
    } catch (const GeneralException &e) {
        fail(error, QString::fromUtf8(messageWithoutOrigin(e.message())));
        return false;
    }
    return true;
}

// Why a picture of `shapes` shapes cannot be saved to `path` in the format
// it asks for; empty when it can (or when the format is unknown, which the
// save reports itself). Told before anything is drawn.
QString vectorRefusal(const QString &path, const QString &selectedFilter, qint64 shapes)
{
    ImageFormat format;
    if (!imageFormatFor(path, selectedFilter, &format) || format == ImageFormat::Png)
        return QString();
    return vectorShapesRefusal(shapes);
}

bool refused(const QString &refusal, QString *error)
{
    if (refusal.isEmpty())
        return false;
    fail(error, refusal);
    return true;
}

PictureDrawer chartDrawer(DistanceWidget &chart)
{
    return [&chart](QPaintDevice *device, bool raster) {
        QPainter painter(device);
        chart.drawPicture(painter, raster);
    };
}

// The chart of a series drawn by the painter functions alone, as the window
// would draw it on `canvas`.
PictureDrawer seriesChartDrawer(const SeriesModel &series, const PictureCanvas &canvas)
{
    return [&series, canvas](QPaintDevice *device, bool raster) {
        const ChartGeometry geometry = chartGeometryFor(series, canvas.size);
        const std::vector<QPoint> points = chartPoints(series, geometry);
        QPainter painter(device);
        if (raster)
            paintChartPictureBuffered(painter, series, geometry, points, canvas.size, canvas.ratio);
        else
            paintChartPicture(painter, series, geometry, points, canvas.size);
    };
}

PictureDrawer diffDrawer(DiffWidget &view)
{
    return [&view](QPaintDevice *device, bool) { view.drawPicture(device); };
}

PictureDrawer painterDrawer(const PicturePainter &paint)
{
    return [paint](QPaintDevice *device, bool) {
        QPainter painter(device);
        paint(painter);
    };
}

PictureDrawer keyedDiffDrawer(DiffWidget &view)
{
    return [&view](QPaintDevice *device, bool) { view.drawKeyedPicture(device); };
}

// The view's picture with its legend strip under it.
PictureCanvas keyedCanvas(DiffWidget &view)
{
    PictureCanvas canvas = widgetCanvas(view);
    canvas.size = QSize(view.width(), view.height() + view.legendStripHeight(view.width()));
    return canvas;
}

} // namespace

QString imageFileFilters()
{
    QStringList filters;
    for (const FormatName &name : formatNames)
        filters << QLatin1String(name.filter);
    return filters.join(QStringLiteral(";;"));
}

bool imageFormatFor(const QString &path, const QString &selectedFilter, ImageFormat *format)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const FormatName &name : formatNames) {
        if (suffix == QLatin1String(name.suffix)) {
            *format = name.format;
            return true;
        }
    }
    for (const FormatName &name : formatNames) {
        if (selectedFilter == QLatin1String(name.filter)) {
            *format = name.format;
            return true;
        }
    }
    return false;
}

QImage chartPicture(DistanceWidget &chart)
{
    if (chart.width() <= 0 || chart.height() <= 0)
        return QImage();
    return rasterPicture(widgetCanvas(chart), chartDrawer(chart)).toImage();
}

QImage diffPicture(DiffWidget &view)
{
    if (view.width() <= 0 || view.height() <= 0)
        return QImage();
    return rasterPicture(widgetCanvas(view), diffDrawer(view)).toImage();
}

QImage keyedDiffPicture(DiffWidget &view)
{
    if (view.width() <= 0 || view.height() <= 0)
        return QImage();
    return rasterPicture(keyedCanvas(view), keyedDiffDrawer(view)).toImage();
}

bool chartImageData(DistanceWidget &chart, ImageFormat format, QByteArray *data, QString *error)
{
    return encodePicture(widgetCanvas(chart), format, chartDrawer(chart), data, error);
}

bool seriesChartImageData(const SeriesModel &series, QSize size, ImageFormat format,
                          QByteArray *data, QString *error)
{
    const PictureCanvas canvas = screenCanvas(size);
    return encodePicture(canvas, format, seriesChartDrawer(series, canvas), data, error);
}

bool diffImageData(DiffWidget &view, ImageFormat format, QByteArray *data, QString *error)
{
    return encodePicture(widgetCanvas(view), format, diffDrawer(view), data, error);
}

bool keyedDiffImageData(DiffWidget &view, ImageFormat format, QByteArray *data, QString *error)
{
    return encodePicture(keyedCanvas(view), format, keyedDiffDrawer(view), data, error);
}

bool saveChartImage(DistanceWidget &chart, const QString &path, QString *error,
                    const QString &selectedFilter)
{
    if (refused(vectorRefusal(path, selectedFilter, chart.pictureShapes()), error))
        return false;
    return savePicture(widgetCanvas(chart), path, error, selectedFilter, chartDrawer(chart));
}

bool saveDiffImage(DiffWidget &view, const QString &path, QString *error,
                   const QString &selectedFilter)
{
    if (refused(vectorRefusal(path, selectedFilter, view.pictureShapes()), error))
        return false;
    return savePicture(widgetCanvas(view), path, error, selectedFilter, diffDrawer(view));
}

bool saveKeyedDiffImage(DiffWidget &view, const QString &path, QString *error,
                        const QString &selectedFilter)
{
    if (refused(vectorRefusal(path, selectedFilter, view.pictureShapes()), error))
        return false;
    return savePicture(keyedCanvas(view), path, error, selectedFilter, keyedDiffDrawer(view));
}

void askAndSaveImage(QWidget *parent, UserPrompts &prompts, const QString &name, qint64 shapes,
                     const PictureSaver &save)
{
    QString filter;
    const QString path =
        askSaveFileName(prompts, parent, QStringLiteral("Save Image"),
                        name + QStringLiteral(".png"), imageFileFilters(), &filter);
    if (path.isEmpty())
        return;
    // A picture too large for SVG or PDF: the reason is the message.
    const QString refusal = vectorRefusal(path, filter, shapes);
    if (!refusal.isEmpty()) {
        prompts.warning(parent, QStringLiteral("Warning!!!"), refusal,
                        QStringLiteral("Nothing was written to \"%1\".").arg(visibleText(path)),
                        false);
        return;
    }
    QString error;
    if (!save(path, &error, filter)) {
        prompts.warning(
            parent, QStringLiteral("Warning!!!"),
            QStringLiteral("Could not save the image to \"%1\".").arg(visibleText(path)),
            visibleText(error), false);
    }
}

QImage paintedPicture(const QWidget &widget, const PicturePainter &paint)
{
    if (widget.width() <= 0 || widget.height() <= 0)
        return QImage();
    return rasterPicture(widgetCanvas(widget), painterDrawer(paint)).toImage();
}

bool paintedImageData(QSize size, ImageFormat format, const PicturePainter &paint, QByteArray *data,
                      QString *error)
{
    return encodePicture(screenCanvas(size), format, painterDrawer(paint), data, error);
}

bool savePaintedImage(const QWidget &widget, qint64 shapes, const QString &path, QString *error,
                      const QString &selectedFilter, const PicturePainter &paint)
{
    if (refused(vectorRefusal(path, selectedFilter, shapes), error))
        return false;
    return savePicture(widgetCanvas(widget), path, error, selectedFilter, painterDrawer(paint));
}
