#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class DiffWidget;
class DistanceWidget;
class QPainter;
class QWidget;
class SeriesModel;
class UserPrompts;

// Pictures of the chart and of the comparison views, drawn by the code that
// draws them on screen, at the widget's current size: PNG at the widget's
// device pixel ratio, SVG and PDF with shapes and text kept as such. The
// widget need not be shown.

enum class ImageFormat { Png, Svg, Pdf };

// The name filters of a save dialog for images, PNG first, separated by ";;".
QString imageFileFilters();
// The format to write `path` in: its suffix (.png, .svg or .pdf, in any case)
// when it has one of those, else the format `selectedFilter` names. False
// when neither tells.
bool imageFormatFor(const QString &path, const QString &selectedFilter, ImageFormat *format);

// The picture as the screen shows it, at the device pixel ratio.
QImage chartPicture(DistanceWidget &chart);
QImage diffPicture(DiffWidget &view);
// The view's picture with its legend line under it, as the comparison
// window's "Save Image…" and "Copy Image" give it (DiffWidget::drawKeyedPicture).
QImage keyedDiffPicture(DiffWidget &view);

// The picture's bytes in `format`, for a caller that writes them itself;
// false with the reason in `error` (when not null).
bool chartImageData(DistanceWidget &chart, ImageFormat format, QByteArray *data, QString *error);
bool diffImageData(DiffWidget &view, ImageFormat format, QByteArray *data, QString *error);
// The chart of `series` as a window of `size` that is not shown would draw
// it on the primary screen, drawn without a widget (QGuiApplication is
// still needed for the fonts).
bool seriesChartImageData(const SeriesModel &series, QSize size, ImageFormat format,
                          QByteArray *data, QString *error);
bool keyedDiffImageData(DiffWidget &view, ImageFormat format, QByteArray *data, QString *error);

// Writes the picture to `path` whole or not at all (AtomicFile); on failure returns false,
// leaves any earlier file as it was and puts the reason into `error` (when
// not null). The format follows imageFormatFor(path, selectedFilter). An SVG
// or PDF picture of more than maxVectorShapes shapes (view/picture_shapes.h)
// is refused before anything is drawn, with vectorShapesRefusal's reason.
bool saveChartImage(DistanceWidget &chart, const QString &path, QString *error,
                    const QString &selectedFilter = QString());
bool saveDiffImage(DiffWidget &view, const QString &path, QString *error,
                   const QString &selectedFilter = QString());
bool saveKeyedDiffImage(DiffWidget &view, const QString &path, QString *error,
                        const QString &selectedFilter = QString());

// Saves a picture of `shapes` shapes the way a user of `parent` asks for it:
// a save dialog through `prompts` offering `name` (without suffix; the name
// corvane-report gives the picture) as a PNG in the folder last used, then
// `save` with the chosen path and filter; a failure becomes a warning. A vector format the picture
// is too large for is refused with a warning that says so, before `save` is called. Nothing happens
// when the dialog is cancelled.
using PictureSaver =
    std::function<bool(const QString &path, QString *error, const QString &selectedFilter)>;
void askAndSaveImage(QWidget *parent, UserPrompts &prompts, const QString &name, qint64 shapes,
                     const PictureSaver &save);

// Pictures drawn by a painter function on a canvas of a widget's size (or
// of `size`), for the views that draw through one.
using PicturePainter = std::function<void(QPainter &painter)>;
// The picture as the screen shows `widget`, at its device pixel ratio.
QImage paintedPicture(const QWidget &widget, const PicturePainter &paint);
// The picture's bytes in `format` as a window of `size` that is not shown
// would draw it on the primary screen, without a widget; false with the
// reason in `error` (when not null).
bool paintedImageData(QSize size, ImageFormat format, const PicturePainter &paint, QByteArray *data,
                      QString *error);
// Writes the picture of `widget`'s canvas to `path` whole or not at all, as
// saveChartImage does, refusing an SVG or PDF picture of more than
// maxVectorShapes shapes.
bool savePaintedImage(const QWidget &widget, qint64 shapes, const QString &path, QString *error,
                      const QString &selectedFilter, const PicturePainter &paint);
