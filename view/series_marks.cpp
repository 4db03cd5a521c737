/*
 * Looks up a frame's mark or colour behind a range check, so that -1, or an index past a short or
 * empty vector, gives false or an invalid colour.
 */
#include "view/series_marks.h"

bool SeriesMarks::isMarked(int index) const
{
    return index >= 0 && size_t(index) < marked.size() && marked[size_t(index)] != 0;
}

QColor SeriesMarks::frameColour(int index) const
{
    if (index < 0 || size_t(index) >= frameColours.size())
        return QColor();
    return frameColours[size_t(index)];
}

QColor centreMarkColour()
{
    return QColor(255, 100, 100);
}

QColor markedColour()
{
    return QColor(Qt::white);
}
