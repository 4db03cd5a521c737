#pragma once

#include <QString>
#include <QtGlobal>

// How many shapes the pictures draw, counted from what they show before any
// of it is drawn, and the limit on shapes in vector pictures. SVG and PDF
// keep every shape in the file, and their writers hold much of it in memory
// on the way, so both grow with the shapes, while a PNG's size does not.
// Counts are 64-bit: a frame of 100,000 concepts has 10^10 cells.

// At most this many shapes go into an SVG or PDF picture, so that an SVG
// stays under about 100 MB. Qt 6.4's SVG generator writes about 215 bytes per
// rectangle of the comparison views and about 335 per spoke or circle of the
// chart (a group with fill and stroke around each shape), and the process
// needs about five times the file's size in memory while writing it; the PDF
// writer compresses its pages to about 3 and 26 bytes per shape. At 300,000
// shapes a chart's SVG is about 100 MB, a comparison view's about 65 MB, and
// a PDF a few MB.
constexpr qint64 maxVectorShapes = 300000;

// The chart of `frames` frames with `labels` names beside their circles:
// the background, a spoke and a circle per frame, the centre's caption (box
// and text) and per label a ring, a box and the text.
qint64 chartShapes(qint64 frames, qint64 labels);
// The bar view of `frames` frames of `concepts` concepts: the background, a
// bar per frame and cell, the grid lines and the concept labels.
qint64 barShapes(qint64 concepts, qint64 frames);
// The lightness view of `concepts` concepts: the background, the caption, a
// cell per pair of concepts, the grid lines and the concept labels.
qint64 lightnessShapes(qint64 concepts);

// The distance matrix view of `frames` frames: the background, the matrix
// (one image), a mark and a colour per frame along each axis, the hovered
// cell, the colour bar and its labels.
qint64 matrixShapes(qint64 frames);
// The timeline of `frames` frames with `labels` marked or hovered frames: the
// axes with their ticks and titles, at most a line piece and a colour per
// frame for each line, the centre's dot and caption, the legend, and per
// label a ring, a box and the text.
qint64 timelineShapes(qint64 frames, qint64 labels);

// Why a vector picture of `shapes` shapes is refused, suggesting PNG; empty
// when it is within maxVectorShapes.
QString vectorShapesRefusal(qint64 shapes);
