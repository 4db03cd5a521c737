/*
 * Fills the picture structs of the series views from the model and writes the tooltip texts that
 * go with them. Both picture functions take the marks first, return early for an empty series, and
 * put every name through visibleText before working out what the names share. The tooltip
 * functions join their lines with newlines and pass the whole text through plainToolTip last; the
 * lines they append can come from leftOutNote.
 */
#include "view/series_pictures.h"

#include "distance/distance_matrix.h"
#include "frame/frame.h"
#include "frame/visible_text.h"
#include "series/series_model.h"
#include "view/state_colours.h"
#include "view/tooltip_text.h"

#include <QStringList>

namespace {

// As the chart's tooltips write distances.
QString distanceText(double value)
{
    // Six significant digits, with an exponent where that is shorter: 1234567 is written as
    // 1.23457e+06.
    return QString::number(value, 'g', 6);
}

} // namespace

SeriesMarks seriesMarks(const SeriesModel &model)
{
    SeriesMarks marks;
    marks.centre = model.centerIndex();
    marks.hovered = model.hoveredIndex();
    for (int flag : model.markedFlags())
        marks.marked.push_back(flag != 0 ? 1 : 0);
    marks.frameColours = frameStateColours(model);
    marks.stateKey = stateKeyOf(model);
    return marks;
}

MatrixPicture matrixPicture(SeriesModel &model)
{
    MatrixPicture picture;
    picture.frameCount = model.frameCount();
    picture.marks = seriesMarks(model);
    if (picture.frameCount == 0)
        return picture;
    // The bound is tested before pairDistances() is reached. The picture returned here has its
    // frame count, marks and message, but no names or measure.
    if (!DistanceMatrix::fitsBound(size_t(picture.frameCount))) {
        picture.message = QStringLiteral("The matrix of %1 frames is too large to keep in memory.")
                              .arg(picture.frameCount);
        return picture;
    }
    picture.measure = model.chosenMeasureCaption();
    QStringList shown;
    for (Frame *frame : model.frames())
        shown << visibleText(frame->name());
    picture.names.assign(shown.begin(), shown.end());
    picture.sharedNames = sharedNameParts(shown);
    // Without values from the model the picture's own stay unset, and the names and marks are
    // still filled.
    if (const CellVector *values = model.pairDistances().values())
        picture.values = values->data();
    picture.findRange();
    return picture;
}

TimelinePicture timelinePicture(SeriesModel &model)
{
    TimelinePicture picture;
    picture.distances = model.distances();
    picture.marks = seriesMarks(model);
    if (model.frameCount() == 0)
        return picture;
    // Narrowed to float, about seven digits, while timelineToolTip takes its mean as a double.
    for (double mean : model.meanDistances())
        picture.means.push_back(float(mean));
    QStringList shown;
    for (Frame *frame : model.frames())
        shown << visibleText(frame->name());
    picture.names.assign(shown.begin(), shown.end());
    picture.sharedNames = sharedNameParts(shown);
    picture.measure = model.distancesMeasureCaption();
    return picture;
}

QString matrixCellToolTip(const QString &rowName, const QString &columnName, float distance,
                          const QStringList &notes)
{
    QString text = QStringLiteral("Row: ") + visibleText(rowName) + QStringLiteral("\nColumn: ")
                   + visibleText(columnName) + QStringLiteral("\nDistance: ")
                   + distanceText(double(distance));
    // Notes are added as they come, unlike the names, so whoever makes them must have made control
    // characters visible already, as leftOutNote does for names and faults.
    for (const QString &note : notes)
        text += QLatin1Char('\n') + note;
    return plainToolTip(text);
}

QString leftOutNote(const SeriesModel &model, int index, bool named)
{
    const QString fault = model.frameFault(index);
    if (fault.isEmpty())
        return QString();
    // Both texts go in with one arg() call: a "%1" or "%2" inside the measure or the fault then
    // stays as text, where chained calls could replace it.
    QString note = QStringLiteral("Takes no part in the %1 (its distances are not numbers): %2")
                       .arg(model.distancesMeasure(), visibleText(fault));
    // mid(1) drops the capital T and a small one follows the name: "a.csv takes no part in the
    // ...". The sentence must therefore go on starting with a T.
    if (named)
        note = visibleText(model.frame(index)->name()) + QStringLiteral(" t") + note.mid(1);
    return note;
}

QString timelineToolTip(const QString &name, bool isCentre, float distance, double mean,
                        bool holdsNonFinite, const QString &note)
{
    QString text = visibleText(name);
    if (isCentre)
        text += QStringLiteral(" (centre)");
    text += QStringLiteral("\nDistance from the centre: ") + distanceText(double(distance));
    text += QStringLiteral("\nMean distance to all frames: ") + distanceText(mean);
    if (holdsNonFinite)
        text += QStringLiteral("\nHolds values that are not numbers (nan or inf)");
    if (!note.isEmpty())
        text += QLatin1Char('\n') + note;
    return plainToolTip(text);
}
