#pragma once

#include "view/picture_encoding.h"

#include <QImage>
#include <QString>

#include <functional>

class DiffWidget;
class DistanceWidget;
class QWidget;
class UserPrompts;

// Pictures of the window's views, drawn by the code that draws them on
// screen, at the widget's current size: PNG at the widget's device pixel
// ratio, SVG and PDF with shapes and text kept as such (the encoding is
// view/picture_encoding.h's). The widget need not be shown.

// The canvas of a widget's picture: its size, pixel ratio, resolution and
// window title.
PictureCanvas widgetCanvas(const QWidget &widget);

// The picture as the screen shows it, at the device pixel ratio.
QImage chartPicture(DistanceWidget &chart);
QImage diffPicture(DiffWidget &view);
// The view's picture with its legend line under it, as the comparison
// window's "Save Image…" and "Copy Image" give it (DiffWidget::drawKeyedPicture).
QImage keyedDiffPicture(DiffWidget &view);

// Writes the picture to `path` as savePicture does (whole or not at all, the
// format from the name or the filter, an SVG or PDF of more than
// maxVectorShapes shapes refused before anything is drawn).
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
