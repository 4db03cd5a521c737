/*
 * Turns a drawing function into a PNG, SVG or PDF, in memory or in a file. The drawer is handed a
 * paint device and knows nothing of the format beyond whether it is raster. Saving goes through
 * encodePicture into a byte array first, and the file is written only once that has succeeded. The
 * format comes from one table of suffixes and filters, which the save dialog's filter text is also
 * built from.
 */
#include "view/picture_encoding.h"

#include "app/general_exception.h"
#include "frame/atomic_file.h"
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
#include <QStringList>
#include <QSvgGenerator>

#include <cmath>

namespace {

struct FormatName
{
    ImageFormat format;
    const char *suffix;
    const char *filter;
};

// The table's order is the order in the dialog. A chosen filter is recognised by comparing its
// whole text with these entries, so both uses have to keep reading the same strings.
const FormatName formatNames[] = {
    { ImageFormat::Png, "png", "PNG image (*.png)" },
    { ImageFormat::Svg, "svg", "SVG drawing (*.svg)" },
    { ImageFormat::Pdf, "pdf", "PDF document (*.pdf)" },
};

// Lets callers pass a null `error` when they don't want the reason.
QString fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return text;
}

// The ratio is set before drawing, so the drawer works in canvas units while the pixmap holds
// device pixels. The white fill is needed because a new pixmap's contents are undefined.
QPixmap rasterPixmap(const PictureCanvas &canvas, const PictureDrawer &draw)
{
    const qreal ratio = canvas.ratio;
    QPixmap pixmap(deviceSize(canvas.size, ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::white);
    draw(&pixmap, true);
    return pixmap;
}

bool writePicture(QIODevice *out, const PictureCanvas &canvas, ImageFormat format,
                  const PictureDrawer &draw)
{
    const QSize size = canvas.size;
    const int dpi = canvas.dpi;
    switch (format) {
    case ImageFormat::Png:
        return rasterPixmap(canvas, draw).toImage().save(out, "PNG");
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
        // One page of the canvas's size: a unit of the canvas is one unit on it.
        const QSizeF points = QSizeF(size) * 72.0 / dpi;
        // The layout must be set before drawing, as a painter begun on the writer starts the first
        // page with it. Zero margins keep the canvas's origin at the page's corner.
        pdf.setPageLayout(QPageLayout(QPageSize(points, QPageSize::Point), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
        draw(&pdf, false);
        return true;
    }
    }
    return false;
}

} // namespace

QString imageFileFilters()
{
    QStringList filters;
    for (const FormatName &name : formatNames)
        filters << QLatin1String(name.filter);
    return filters.join(QStringLiteral(";;"));
}

// The suffix wins over the filter: "plot.svg" saved under the PNG filter becomes an SVG. When the
// result is false, `format` is left unset.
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

QString vectorPictureRefusal(const QString &path, const QString &selectedFilter, qint64 shapes)
{
    ImageFormat format;
    if (!imageFormatFor(path, selectedFilter, &format) || format == ImageFormat::Png)
        return QString();
    return vectorShapesRefusal(shapes);
}

// The painter function is captured by value, so the returned drawer can outlive the argument.
PictureDrawer paintedBy(const PicturePainter &paint)
{
    // The painter ends before the device is read.
    return [paint](QPaintDevice *device, bool raster) {
        QPainter painter(device);
        paint(painter, raster);
    };
}

PictureCanvas screenCanvas(QSize size)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen, plain values stand in: one pixel per unit and 72 dpi.
    if (!screen)
        return { size, 1.0, 72, QString() };
    return { size, screen->devicePixelRatio(), qRound(screen->logicalDotsPerInchY()), QString() };
}

QSize deviceSize(const QSize &size, qreal ratio)
{
    if (ratio == 1.0)
        return size;
    // Rounded up so that the last partial pixel has room: 101 units at a ratio of 1.25 become 127
    // pixels.
    return QSize(static_cast<int>(std::ceil(size.width() * ratio)),
                 static_cast<int>(std::ceil(size.height() * ratio)));
}

QImage rasterPicture(const PictureCanvas &canvas, const PictureDrawer &draw)
{
    if (canvas.size.width() <= 0 || canvas.size.height() <= 0)
        return QImage();
    return rasterPixmap(canvas, draw).toImage();
}

bool encodePicture(const PictureCanvas &canvas, ImageFormat format, const PictureDrawer &draw,
                   QByteArray *data, QString *error)
{
    // Checked before any device is made, so the drawer is never called for an empty canvas.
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

// The checks run from cheap to costly: shape limit, format, drawing, then writing. A failure in an
// earlier step leaves the file at `path` untouched.
bool savePicture(const PictureCanvas &canvas, qint64 shapes, const QString &path, QString *error,
                 const QString &selectedFilter, const PictureDrawer &draw)
{
    const QString refusal = vectorPictureRefusal(path, selectedFilter, shapes);
    if (!refusal.isEmpty()) {
        fail(error, refusal);
        return false;
    }
    ImageFormat format;
    if (!imageFormatFor(path, selectedFilter, &format)) {
        fail(error, QStringLiteral("Unknown image format: the name must end in .png, .svg "
                                   "or .pdf"));
        return false;
    }
    QByteArray data;
    // encodePicture has already put its reason into `error`.
    if (!encodePicture(canvas, format, draw, &data, error))
        return false;
    // Turns the writer's exception into the false and error text that the other failures give;
    // exceptions of unrelated types pass through to the caller.
    try {
        writeFileAtomically(path, data);
    } catch (const GeneralException &e) {
        fail(error, QString::fromUtf8(messageWithoutOrigin(e.message())));
        return false;
    }
    return true;
}
