#pragma once

#include "frame/float_text.h" // shortestFloatText, the number form of every result file

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class AtomicFile;
class DistanceMatrix;
class Frame;

// The files that carry results out of the program. Each is written whole or
// not at all (AtomicFile): a failed write raises a GeneralException that
// names the file and the system's reason, and leaves any earlier file at the
// path as it was. Each writer also comes in a form that writes into an
// AtomicFile the caller commits, so that several files can be replaced
// together (ResultSet). Numbers are written by shortestFloatText.

// A CSV field as RFC 4180 writes it: as it is, or double-quoted with its
// quotes doubled when it holds a comma, a quote or a line end, or has white
// space at either end.
QByteArray csvField(const QString &text);

// CSV with the header "frame,distance,mean_distance" and one row per frame in
// order: the frame's name as written (writtenFrameNames), distances[i] and
// means[i]. The three lists must be of one length.
void writeDistancesCsv(const QString &path, const std::vector<Frame *> &frames,
                       const std::vector<float> &distances, const std::vector<float> &means);
void writeDistancesCsv(AtomicFile &file, const std::vector<Frame *> &frames,
                       const std::vector<float> &distances, const std::vector<float> &means);

// The labels a matrix of `frames` is written with: the frame names as
// written (writtenFrameNames), a name that occurs again being followed by
// " (2)", " (3)", ... so that every label is distinct, as a labelled file
// needs.
std::vector<QString> matrixLabels(const std::vector<Frame *> &frames);

// The N x N matrix of `matrix` (whose input must be `frames`) as a labelled
// frame file whose labels are matrixLabels(frames), row by row, so that a
// matrix past the kept bound is written without being held whole.
void writeDistanceMatrix(const QString &path, const std::vector<Frame *> &frames,
                         DistanceMatrix &matrix);

// About how many bytes writeDistanceMatrix writes for `frames` under the
// measure `f`: the labels as they will be written, and every cell at the
// mean length of a sample of the first frame's distances, measured here.
qint64 estimatedMatrixFileSize(const std::vector<Frame *> &frames,
                               float (*f)(const Frame &, const Frame &));
void writeDistanceMatrix(AtomicFile &file, const std::vector<Frame *> &frames,
                         DistanceMatrix &matrix);

// Hands every row of an N x N matrix to a visitor, in order: visit(i, row),
// row[j] being entry (i, j) (DistanceMatrix::visitRows, or rows put together
// elsewhere).
using MatrixRowVisitor = std::function<void(size_t, const float *)>;
using MatrixRows = std::function<void(const MatrixRowVisitor &)>;

// writeDistanceMatrix's file, from rows given one by one.
void writeDistanceMatrix(AtomicFile &file, const std::vector<Frame *> &frames,
                         const MatrixRows &rows);

// The N x N matrix as numpy's .npy (format 1.0): a header that says
// {'descr': '<f4', 'fortran_order': False, 'shape': (N, N)}, then the floats
// row by row, little-endian, so that numpy.load(path, mmap_mode="r") maps it.
// Every NaN is written as the one quiet NaN 0x7FC00000 (its sign and payload
// are not defined). Written as the rows come, never held whole.
void writeDistanceMatrixNpy(AtomicFile &file, size_t n, const MatrixRows &rows);
// The bytes writeDistanceMatrixNpy writes for n frames.
qint64 npyMatrixFileSize(size_t n);

// The names beside matrix.npy: matrixLabels(frames), one a line.
QByteArray matrixNamesText(const std::vector<Frame *> &frames);

// first minus second, cell by cell in single precision (Frame::difference),
// as a labelled frame file with the frames' concept names. Raises the frames'
// own message when they are not compatible, writing nothing.
void writeDifference(const QString &path, const Frame &first, const Frame &second);
