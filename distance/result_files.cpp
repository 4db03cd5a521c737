/*
 * Turns frames and their distances into result files: a distance list as CSV, a square matrix as
 * labelled text or as .npy, and a cell-by-cell difference of two frames. The forms that take a
 * path open an AtomicFile, call the form that takes the file, and commit last, so an exception on
 * the way skips the commit. Matrix rows are pushed: the writer hands a visitor to a MatrixRows
 * callback, which calls it once per row, so only a batch or a single row is held here.
 * matrixLabels supplies the labels for the text matrix, its size estimate and the names list,
 * which keeps the three in agreement.
 */
#include "distance/result_files.h"

#include "app/general_exception.h"
#include "distance/distance_matrix.h"
#include "frame/atomic_file.h"
#include "frame/frame.h"
#include "frame/labelled_text.h"
#include "frame/piece_sharing.h"
#include "frame/written_names.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
const char *const moduleName = "result_files";
} // namespace

QByteArray csvField(const QString &text)
{
    // The trimmed comparison catches white space at either end, which a reader might otherwise
    // strip. An empty text meets none of the conditions and stays an empty, unquoted field.
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))
                       || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))
                       || text.trimmed() != text;
    if (!quote)
        return text.toUtf8();
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return (QLatin1Char('"') + quoted + QLatin1Char('"')).toUtf8();
}

void writeDistancesCsv(AtomicFile &file, const std::vector<Frame *> &frames,
                       const std::vector<float> &distances, const std::vector<float> &means)
{
    // Checked before anything is written, because the loop below indexes all three lists with the
    // same i.
    if (distances.size() != frames.size() || means.size() != frames.size()) {
        throwGeneralException(moduleName, __LINE__,
                              "[%d] frames need as many distances and means, not [%d] and [%d]",
                              int(frames.size()), int(distances.size()), int(means.size()));
    }
    const std::vector<QString> names = writtenFrameNames(frames);
    QByteArray text("frame,distance,mean_distance\n");
    text.reserve(qsizetype(frames.size()) * 48 + text.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        text += csvField(names[i]);
        text += ',';
        appendShortestFloatText(text, distances[i]);
        text += ',';
        appendShortestFloatText(text, means[i]);
        text += '\n';
    }
    file.write(text);
}

void writeDistancesCsv(const QString &path, const std::vector<Frame *> &frames,
                       const std::vector<float> &distances, const std::vector<float> &means)
{
    AtomicFile file(path);
    writeDistancesCsv(file, frames, distances, means);
    file.commit();
}

std::vector<QString> matrixLabels(const std::vector<Frame *> &frames)
{
    const std::vector<QString> names = writtenFrameNames(frames);
    // Holds the names of all frames before any label is made, so a made-up label cannot take a
    // name that comes later. For "a", "a", "a (2)" the second frame skips "a (2)" and becomes "a
    // (3)", and the third keeps its own name.
    const QSet<QString> taken(names.begin(), names.end());
    QSet<QString> used;
    // The number each repeated name tries next: the ones before it are
    // taken for good, as `used` only grows, and no other name's label
    // ends in its " (k)".
    QHash<QString, int> nextNumber;
    std::vector<QString> labels;
    labels.reserve(frames.size());
    for (const QString &name : names) {
        QString label = name;
        if (used.contains(label)) {
            // k refers to the value stored in the hash, so each increment is remembered for the
            // next repeat of this name. The first repeat starts at 2, as the plain name counts as
            // the first.
            int &k = nextNumber.insert(name, nextNumber.value(name, 2)).value();
            for (;; ++k) {
                const QString candidate =
                    name + QStringLiteral(" (") + QString::number(k) + QLatin1Char(')');
                if (!taken.contains(candidate) && !used.contains(candidate)) {
                    label = candidate;
                    // Steps past the number just given out, so the next repeat does not test it
                    // again.
                    ++k;
                    break;
                }
            }
        }
        used.insert(label);
        labels.push_back(label);
    }
    return labels;
}

qint64 estimatedMatrixFileSize(const std::vector<Frame *> &frames,
                               float (*f)(const Frame &, const Frame &))
{
    const size_t n = frames.size();
    if (n == 0)
        return 0;
    qint64 labelBytes = 0;
    for (const QString &label : matrixLabels(frames))
        labelBytes += labelledField(label).toUtf8().size();
    // The distances of the first frame to up to 64 frames spread over the
    // series stand for all.
    const size_t samples = std::min<size_t>(n - 1, 64);
    qint64 sampledBytes = 0;
    char text[shortestFloatTextMax];
    for (size_t k = 1; k <= samples; ++k) {
        // Spreads the samples evenly and ends on the last frame. With 201 frames there are 64
        // samples, the first at j = 3 and the last at j = 200; with 65 frames or fewer, j equals k
        // and every other frame is measured. j never reaches 0, so the first frame is not compared
        // with itself.
        const size_t j = k * (n - 1) / samples;
        sampledBytes += writeShortestFloatText(text, f(*frames[0], *frames[j])) - text;
    }
    // A single frame has no other to sample, so its one cell counts as one byte. In the sum below,
    // 2n + 1 covers the header's n commas and the n + 1 line ends. Three frames with 4-byte labels
    // and 5-byte cells give 24 + 7 + 54 = 85 bytes.
    const double cellBytes = samples > 0 ? double(sampledBytes) / double(samples) : 1.0;
    // The header and each row: the labels, a comma and a value per cell, a
    // line end.
    return 2 * labelBytes + qint64(2 * n + 1) + qint64(double(n) * double(n) * (cellBytes + 1.0));
}

void writeDistanceMatrix(AtomicFile &file, const std::vector<Frame *> &frames,
                         DistanceMatrix &matrix)
{
    if (matrix.frameCount() != frames.size()) {
        throwGeneralException(moduleName, __LINE__,
                              "The matrix of [%d] frames cannot label [%d] frames",
                              int(matrix.frameCount()), int(frames.size()));
    }
    writeDistanceMatrix(file, frames,
                        [&matrix](const MatrixRowVisitor &visit) { matrix.visitRows(visit); });
}

void writeDistanceMatrix(AtomicFile &file, const std::vector<Frame *> &frames,
                         const MatrixRows &rows)
{
    const std::vector<QString> labels = matrixLabels(frames);
    std::vector<QByteArray> fields;
    fields.reserve(labels.size());
    QByteArray header;
    for (const QString &label : labels) {
        fields.push_back(labelledField(label).toUtf8());
        header += ',';
        header += fields.back();
    }
    header += '\n';

    file.write(header);
    const size_t n = frames.size();
    // The rows' text is most of the work: rows are gathered a batch at a
    // time, their lines made on two threads, and written in order.
    const size_t batchRows = 64;
    // Slot k of the batch holds the floats that become lines[k]. The buffers are reused from batch
    // to batch, so memory grows with n times at most 64 rows, not with n squared.
    std::vector<float> batch(std::min(n, batchRows) * n);
    std::vector<size_t> batchIndex;
    std::vector<QByteArray> lines(std::min(n, batchRows));
    // Touches only lines[k] and otherwise just reads shared data, which is what lets different k
    // run at the same time.
    const auto makeLine = [&](int k) {
        QByteArray &line = lines[size_t(k)];
        const float *row = batch.data() + size_t(k) * n;
        const QByteArray &label = fields[batchIndex[size_t(k)]];
        // Sized for the longest possible text of each number, so the loop can write through a bare
        // pointer without checks; the resize at the end cuts the line to what was used.
        line.resize(label.size() + qsizetype(n) * (1 + shortestFloatTextMax) + 1);
        char *out = std::copy(label.begin(), label.end(), line.data());
        for (size_t j = 0; j < n; ++j) {
            *out++ = ',';
            out = writeShortestFloatText(out, row[j]);
        }
        *out++ = '\n';
        line.resize(out - line.constData());
    };
    const auto writeBatch = [&] {
        sharePieces(
            int(batchIndex.size()),
            [&](int k) {
                makeLine(k);
                return true;
            },
            makeLine);
        for (size_t k = 0; k < batchIndex.size(); ++k)
            file.write(lines[k]);
        batchIndex.clear();
    };
    rows([&](size_t i, const float *row) {
        // The row is copied because its text is made only when the batch is full, after this call
        // has returned and the caller may have reused its memory.
        std::copy(row, row + n, batch.data() + batchIndex.size() * n);
        batchIndex.push_back(i);
        if (batchIndex.size() == batchRows)
            writeBatch();
    });
    // Writes the rows left over when n is not a multiple of 64: 150 rows make two full batches and
    // one of 22.
    if (!batchIndex.empty())
        writeBatch();
}

namespace {

QByteArray npyHeader(size_t n)
{
    QByteArray dictionary = "{'descr': '<f4', 'fortran_order': False, 'shape': ("
                            + QByteArray::number(qulonglong(n)) + ", "
                            + QByteArray::number(qulonglong(n)) + "), }";
    // Magic, version 1.0, the header's length, then the header padded with
    // spaces and ended by a line end so that the data start on a multiple of 64.
    const qsizetype lead = 10;
    // Rounds up to a multiple of 64, the 1 being the closing line end. For n = 1000 the dictionary
    // has 65 bytes, so 10 + 65 + 1 = 76 becomes 128, with 52 spaces of padding.
    const qsizetype total = (lead + dictionary.size() + 1 + 63) / 64 * 64;
    dictionary += QByteArray(total - lead - dictionary.size() - 1, ' ');
    dictionary += '\n';
    // The explicit length is needed because the version ends in a zero byte, at which a plain C
    // string would stop.
    QByteArray header("\x93NUMPY\x01\x00", 8);
    const quint16 length = quint16(dictionary.size());
    // The format stores this length low byte first, and it counts the padding and the line end but
    // not the 10 bytes before them.
    header += char(length & 0xff);
    header += char(length >> 8);
    return header + dictionary;
}

} // namespace

qint64 npyMatrixFileSize(size_t n)
{
    // Measures the header the writer really produces, so the two cannot drift apart. For n = 1000
    // this is 128 + 4,000,000 bytes.
    return npyHeader(n).size() + qint64(n) * qint64(n) * qint64(sizeof(float));
}

void writeDistanceMatrixNpy(AtomicFile &file, size_t n, const MatrixRows &rows)
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "matrix.npy is written as the floats lie");
    file.write(npyHeader(n));
    std::vector<float> line(n);
    size_t expected = 0;
    rows([&](size_t i, const float *row) {
        // The file carries no labels, so a row is known only by its position, and one out of order
        // would be read as another frame's.
        if (i != expected)
            throwGeneralException(moduleName, __LINE__, "Row [%d] of the matrix came out of order",
                                  int(i));
        ++expected;
        for (size_t j = 0; j < n; ++j)
            line[j] = std::isnan(row[j]) ? std::numeric_limits<float>::quiet_NaN() : row[j];
        file.write(reinterpret_cast<const char *>(line.data()), qsizetype(n * sizeof(float)));
    });
    // Too few rows would leave the data shorter than the shape in the header. Surplus rows that
    // continue the numbering pass the order check and are caught here, before the caller commits.
    if (expected != n)
        throwGeneralException(moduleName, __LINE__, "The matrix gave [%d] of its [%d] rows",
                              int(expected), int(n));
}

QByteArray matrixNamesText(const std::vector<Frame *> &frames)
{
    QByteArray text;
    // Line k names row and column k of the .npy matrix, so both must be made from the same frames
    // in the same order.
    for (const QString &label : matrixLabels(frames)) {
        text += label.toUtf8();
        text += '\n';
    }
    return text;
}

void writeDistanceMatrix(const QString &path, const std::vector<Frame *> &frames,
                         DistanceMatrix &matrix)
{
    AtomicFile file(path);
    writeDistanceMatrix(file, frames, matrix);
    file.commit();
}

void writeDifference(const QString &path, const Frame &first, const Frame &second)
{
    Frame difference;
    Frame::difference(first, second, difference);
    difference.saveLabelled(path);
}
