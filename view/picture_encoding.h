#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QPaintDevice;
class QPainter;

// Pictures as files: a painter function drawn on a canvas and written as PNG
// (at a pixel ratio), SVG or PDF (shapes and text kept as such). Qt Gui and
// Qt Svg only, no widget: the window's saved and copied images and
// corvane-report both encode their pictures here.

enum class ImageFormat { Png, Svg, Pdf };

// The name filters of a save dialog for images, PNG first, separated by ";;".
QString imageFileFilters();
// The format to write `path` in: its suffix (.png, .svg or .pdf, in any case)
// when it has one of those, else the format `selectedFilter` names. False
// when neither tells.
bool imageFormatFor(const QString &path, const QString &selectedFilter, ImageFormat *format);

// Why a picture of `shapes` shapes cannot be saved to `path` in the format it
// asks for (an SVG or PDF over maxVectorShapes, view/picture_shapes.h); empty
// when it can, and when the format is unknown, which the save reports itself.
QString vectorPictureRefusal(const QString &path, const QString &selectedFilter, qint64 shapes);

// Where a picture is drawn: its size in its own units, the pixel ratio of its
// PNG, the resolution its text is measured at in SVG and PDF (as on screen),
// and the SVG's title.
struct PictureCanvas
{
    QSize size;
    qreal ratio = 1.0;
    int dpi = 72;
    QString title;
};

// The canvas a window of `size` that is not shown would have: on the primary
// screen (needs the application object), untitled.
PictureCanvas screenCanvas(QSize size);

// Draws the picture on `device`, whose size is the canvas's in the canvas's
// units; `raster` tells a pixel device (PNG, a copy) from a vector one (SVG,
// PDF).
using PictureDrawer = std::function<void(QPaintDevice *device, bool raster)>;
// The same through a painter begun on the device: the usual drawer.
using PicturePainter = std::function<void(QPainter &painter, bool raster)>;
PictureDrawer paintedBy(const PicturePainter &paint);

// Size in device pixels of a buffer that shows `size` units at `ratio`.
QSize deviceSize(const QSize &size, qreal ratio);

// The picture on white at the canvas's pixel ratio; a null image for a
// canvas without area.
QImage rasterPicture(const PictureCanvas &canvas, const PictureDrawer &draw);

// The picture's bytes in `format`; false with the reason in `error` (when not
// null) for a canvas without area.
bool encodePicture(const PictureCanvas &canvas, ImageFormat format, const PictureDrawer &draw,
                   QByteArray *data, QString *error);

// Writes the picture to `path` whole or not at all (AtomicFile) in the format
// imageFormatFor(path, selectedFilter) gives; on failure returns false,
// leaves any earlier file as it was and puts the reason into `error` (when
// not null). A picture of more than maxVectorShapes `shapes` is refused in
// SVG and PDF before anything is drawn.
bool savePicture(const PictureCanvas &canvas, qint64 shapes, const QString &path, QString *error,
                 const QString &selectedFilter, const PictureDrawer &draw);
