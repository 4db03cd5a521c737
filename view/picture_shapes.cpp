#include "view/picture_shapes.h"

namespace {

// A grid line and a label per concept, along each side.
qint64 gridShapes(qint64 concepts)
{
    return 4 * concepts;
}

} // namespace

qint64 chartShapes(qint64 frames, qint64 labels)
{
    return 1 + 2 * frames + 2 + 3 * labels;
}

qint64 barShapes(qint64 concepts, qint64 frames)
{
    return 1 + concepts * concepts * frames + gridShapes(concepts);
}

qint64 lightnessShapes(qint64 concepts)
{
    return 2 + concepts * concepts + gridShapes(concepts);
}

qint64 matrixShapes(qint64 frames)
{
    return 2 + 4 * frames + 1 + 1 + 2 * 16;
}

qint64 timelineShapes(qint64 frames, qint64 labels)
{
    // About 20 ticks along each axis, each a line, a grid line and a label.
    return 1 + 4 + 3 * 40 + 3 * frames + 3 + 4 + 3 * labels;
}

QString vectorShapesRefusal(qint64 shapes)
{
    if (shapes <= maxVectorShapes)
        return QString();
    return QStringLiteral("The picture has too many shapes for a vector image (%1, at most %2); "
                          "save it as PNG instead.")
        .arg(shapes)
        .arg(maxVectorShapes);
}
