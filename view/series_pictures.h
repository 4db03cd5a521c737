#pragma once

#include "view/matrix_painter.h"
#include "view/timeline_painter.h"

#include <QString>
#include <QStringList>

class SeriesModel;

// What the series views draw, read from the model: the window's views and
// the report fill their pictures here, so that both show the same.

// The centre, the marks, the hovered frame and the states' colours of the model.
SeriesMarks seriesMarks(const SeriesModel &model);
// The matrix view of the model's kept matrix (computed here on first need).
// Past the bound of kept matrices the values stay null and the picture's
// message tells the user why nothing is drawn.
MatrixPicture matrixPicture(SeriesModel &model);
// The timeline of the model: distances from the centre and every frame's
// mean distance to all frames (computed here on first need), names as shown.
TimelinePicture timelinePicture(SeriesModel &model);

// The tooltip of a matrix cell: both frames' names as written and their
// distance; of a frame on the timeline: its name, both values and whether it
// holds non-numbers. Plain text whatever the names hold. `notes` (each a
// line, as leftOutNote gives them) follow.
QString matrixCellToolTip(const QString &rowName, const QString &columnName, float distance,
                          const QStringList &notes = {});
QString timelineToolTip(const QString &name, bool isCentre, float distance, double mean,
                        bool holdsNonFinite, const QString &note = QString());

// Why the SPD measure of the distances leaves the frame at `index` out, as a
// tooltip line ("Takes no part in the Log-Det Distance (its distances are
// not numbers): REASON", the frame's name first when `named`); empty when
// the frame takes part.
QString leftOutNote(const SeriesModel &model, int index, bool named = false);
