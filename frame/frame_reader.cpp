#include "frame/frame_reader.h"

#include "frame/line_scanner.h"
#include "frame/piece_sharing.h"

#include <QBuffer>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QThread>

namespace {

// Files at least this large are shared with a helper thread, in pieces of
// about this many bytes.
constexpr qsizetype shareThreshold = 128 * 1024;
constexpr qsizetype defaultPieceBytes = 32 * 1024;

// What reading one piece on the helper thread produced.
struct PieceRows
{
    std::vector<RowRecord> rows;
    std::vector<float> cells;
    bool fast = true;
};

// Reads the file in pieces shared with a pool thread: the caller's pieces
// straight into `rows` and `cells`, the helper's into their own buffers,
// appended after them in file order. Returns false when the bytes need the
// reference path.
bool readShared(const char *begin, const char *end, qsizetype pieceBytes,
                std::vector<RowRecord> &rows, std::vector<float> &cells)
{
    const std::vector<TextPiece> pieces = cutIntoLinePieces(begin, end, pieceBytes);
    std::vector<PieceRows> aside(pieces.size());
    bool fast = true;
    const int firstAside = sharePieces(
        int(pieces.size()),
        [&](int k) {
            const TextPiece &piece = pieces[size_t(k)];
            fast = readLines(piece.begin, piece.end, end, rows, cells, size_t(end - begin));
            return fast;
        },
        [&](int k) {
            const TextPiece &piece = pieces[size_t(k)];
            PieceRows &read = aside[size_t(k)];
            // Every number takes at least one byte and a separator.
            read.cells.reserve(size_t(piece.end - piece.begin) / 2 + 1);
            read.fast = readLines(piece.begin, piece.end, end, read.rows, read.cells,
                                  size_t(piece.end - piece.begin));
        });
    if (!fast)
        return false;
    for (size_t k = size_t(firstAside); k < aside.size(); ++k) {
        const PieceRows &read = aside[k];
        if (!read.fast)
            return false;
        rows.insert(rows.end(), read.rows.begin(), read.rows.end());
        cells.insert(cells.end(), read.cells.begin(), read.cells.end());
    }
    return true;
}

// One pass over the bytes, shared with a second thread when the file is large
// (or `pieceBytes` is given). Returns false when the bytes need the reference path.
bool readFast(const QByteArray &bytes, FrameText &out, qsizetype pieceBytes)
{
    const char *const begin = bytes.constData();
    const char *const end = begin + bytes.size();
    std::vector<RowRecord> rows;
    std::vector<float> &cells = out.cells;

    if (pieceBytes > 0 || (bytes.size() >= shareThreshold && QThread::idealThreadCount() > 1)) {
        if (!readShared(begin, end, pieceBytes > 0 ? pieceBytes : defaultPieceBytes, rows, cells))
            return false;
    } else if (!readLines(begin, end, end, rows, cells, size_t(bytes.size()))) {
        return false;
    }

    // Now that the row count is known, report the first problem in the order
    // the reference checks: lines in order, the field count before the values.
    const int n = int(rows.size());
    out.count = n;
    for (int k = 0; k < n; ++k) {
        const RowRecord &row = rows[size_t(k)];
        if (row.fields != n || row.firstBadField != 0) {
            out.status = row.fields != n ? FrameText::BadFieldCount : FrameText::BadValue;
            out.line = k + 1;
            out.field = row.fields != n ? 0 : row.firstBadField;
            std::vector<float>().swap(cells);
            return true;
        }
    }
    return true;
}

} // namespace

void readFrameTextReference(QIODevice &device, FrameText &out)
{
    out = FrameText();
    QTextStream stream(&device);
    QStringList lines;
    for (QString line = stream.readLine(); !line.isNull(); line = stream.readLine()) {
        if (!line.trimmed().isEmpty())
            lines.append(line);
    }
    const int n = int(lines.size());
    out.count = n;
    for (int k = 0; k < n; ++k) {
        const QStringList fields = lines[k].split(QLatin1Char(','));
        if (fields.size() != n) {
            out.status = FrameText::BadFieldCount;
            out.line = k + 1;
            return;
        }
        for (int j = 0; j < n; ++j) {
            bool ok = false;
            fields[j].toFloat(&ok);
            if (!ok) {
                out.status = FrameText::BadValue;
                out.line = k + 1;
                out.field = j + 1;
                return;
            }
        }
    }
    out.cells.reserve(size_t(n) * size_t(n));
    for (int k = 0; k < n; ++k) {
        const QStringList fields = lines[k].split(QLatin1Char(','));
        for (int j = 0; j < n; ++j)
            out.cells.push_back(fields[j].toFloat());
    }
}

void readFrameText(const QByteArray &bytes, FrameText &out, qsizetype pieceBytes)
{
    out = FrameText();
    if (readFast(bytes, out, pieceBytes))
        return;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    readFrameTextReference(buffer, out);
}
