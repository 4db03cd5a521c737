#include "frame/frame_reader.h"

#include "frame/line_scanner.h"
#include "frame/piece_sharing.h"
#include "frame/read_poll.h"
#include "frame/text_lines.h"
#include "frame/utf8_text.h"

#include <QBuffer>
#include <QString>
#include <QStringView>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

// Where the first non-blank line starts, or the end.
const char *firstTextLine(const QByteArray &bytes)
{
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    while (p < end) {
        const void *lf = std::memchr(p, '\n', size_t(end - p));
        const char *const lineEnd = lf ? static_cast<const char *>(lf) : end;
        if (!blankText(p, lineEnd))
            return p;
        p = lf ? lineEnd + 1 : end;
    }
    return end;
}

// The separator a line holding these bytes suggests: a tab when it holds tabs
// and no comma, else a semicolon when it holds semicolons (its commas may then
// be decimal commas), else a comma.
char separatorBetween(bool comma, bool tab, bool semicolon)
{
    if (!comma && tab)
        return '\t';
    return semicolon ? ';' : ',';
}

// Files at least this large are shared with a helper thread, in pieces of
// about this many bytes.
constexpr qsizetype shareThreshold = 128 * 1024;
constexpr qsizetype defaultPieceBytes = 32 * 1024;

// What reading one piece on the helper thread produced.
struct PieceRows
{
    std::vector<RowRecord> rows;
    std::vector<float> cells;
    int counted = 0; // rows only counted, once the first line was known to fail
    bool fast = true;
};

// True once more lines were read than the first line has fields: the row
// count is at least that, so the first line fails its count whatever
// follows, and the rest of the file only needs its lines counted. A refused
// file then takes no memory for its cells.
bool firstLineFails(const std::vector<RowRecord> &rows)
{
    return !rows.empty() && rows.size() > size_t(rows.front().fields);
}

// Reads the file in pieces shared with a pool thread: the caller's pieces
// straight into `rows` and `cells`, the helper's into their own buffers,
// appended after them in file order. Once the first line is known to fail,
// later pieces add to `counted` instead. Returns false when the bytes need the
// reference path.
bool readShared(const char *begin, const char *end, qsizetype pieceBytes,
                std::vector<RowRecord> &rows, std::vector<float> &cells, int &counted,
                ReadPoll *poll, char separator)
{
    const std::vector<TextPiece> pieces = cutIntoLinePieces(begin, end, pieceBytes);
    std::vector<PieceRows> aside(pieces.size());
    std::atomic<bool> failing { false };
    bool fast = true;
    const int firstAside = sharePieces(
        int(pieces.size()),
        [&](int k) {
            const TextPiece &piece = pieces[size_t(k)];
            if (!keepReading(poll, piece.end - piece.begin))
                return false;
            if (failing) {
                counted += countRows(piece.begin, piece.end);
                return true;
            }
            fast = readLines(piece.begin, piece.end, end, rows, cells, size_t(end - begin),
                             separator, poll);
            if (fast && firstLineFails(rows)) {
                failing = true;
                std::vector<float>().swap(cells);
            }
            return fast;
        },
        [&](int k) {
            const TextPiece &piece = pieces[size_t(k)];
            PieceRows &read = aside[size_t(k)];
            if (failing) {
                read.counted = countRows(piece.begin, piece.end);
                return;
            }
            // Every number takes at least one byte and a separator.
            read.cells.reserve(size_t(piece.end - piece.begin) / 2 + 1);
            read.fast = readLines(piece.begin, piece.end, end, read.rows, read.cells,
                                  size_t(piece.end - piece.begin), separator);
        });
    if (!fast || (poll && poll->isCancelled()))
        return false;
    for (size_t k = size_t(firstAside); k < aside.size(); ++k) {
        PieceRows &read = aside[k];
        if (!read.fast)
            return false;
        if (failing) {
            counted += read.counted + int(read.rows.size());
            continue;
        }
        rows.insert(rows.end(), read.rows.begin(), read.rows.end());
        cells.insert(cells.end(), read.cells.begin(), read.cells.end());
        read = PieceRows();
    }
    return true;
}

// Reads the pieces in order on the calling thread alone, asking the poll
// before each; like readShared, only counts lines once the first one is known
// to fail. Returns false when the bytes need the reference path or the poll
// cancelled the read.
bool readInPieces(const char *begin, const char *end, std::vector<RowRecord> &rows,
                  std::vector<float> &cells, int &counted, ReadPoll *poll, char separator)
{
    bool failing = false;
    for (const TextPiece &piece : cutIntoLinePieces(begin, end, defaultPieceBytes)) {
        if (!keepReading(poll, piece.end - piece.begin))
            return false;
        if (failing) {
            counted += countRows(piece.begin, piece.end);
            continue;
        }
        if (!readLines(piece.begin, piece.end, end, rows, cells, size_t(end - begin), separator,
                       poll))
            return false;
        if (firstLineFails(rows)) {
            failing = true;
            std::vector<float>().swap(cells);
        }
    }
    return true;
}

// One pass over the bytes, shared with a second thread when the file is large
// (or `pieceBytes` is given). Returns false when the bytes need the reference
// path; a cancelled read returns true with the status Cancelled.
bool readFast(const QByteArray &bytes, FrameText &out, qsizetype pieceBytes, ReadPoll *poll,
              char separator)
{
    const char *begin = bytes.constData();
    const char *const end = begin + bytes.size();
    // QTextStream skips a UTF-8 byte-order mark at the start (only there).
    if (bytes.startsWith("\xef\xbb\xbf"))
        begin += 3;
    std::vector<RowRecord> rows;
    std::vector<float> &cells = out.cells;

    bool fast;
    int counted = 0; // rows after the first line was known to fail
    if (pieceBytes > 0 || (bytes.size() >= shareThreshold && QThread::idealThreadCount() > 1))
        fast = readShared(begin, end, pieceBytes > 0 ? pieceBytes : defaultPieceBytes, rows, cells,
                          counted, poll, separator);
    else if (bytes.size() >= shareThreshold)
        fast = readInPieces(begin, end, rows, cells, counted, poll, separator);
    else
        fast = readLines(begin, end, end, rows, cells, size_t(bytes.size()), separator);
    if (poll && poll->isCancelled()) {
        out = FrameText();
        out.status = FrameText::Cancelled;
        return true;
    }
    if (!fast)
        return false;

    if (firstLineFails(rows)) {
        out.status = FrameText::BadFieldCount;
        out.line = 1;
        out.count = int(rows.size()) + counted;
        std::vector<float>().swap(cells);
        return true;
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

void readFrameTextReference(QIODevice &device, FrameText &out, ReadPoll *poll, char separator)
{
    const QChar sep = QLatin1Char(separator);
    out = FrameText();
    out.byStream = true;
    const qint64 start = device.pos();
    const auto cancel = [&out] {
        out = FrameText();
        out.status = FrameText::Cancelled;
        out.byStream = true;
    };
    // First the count of non-blank lines, which every line must match.
    int n = 0;
    QString line;
    {
        TextLines lines(device, poll);
        while (lines.readLine(line)) {
            if (!QStringView(line).trimmed().isEmpty())
                ++n;
        }
        if (lines.cancelled())
            return cancel();
    }
    out.count = n;
    if (n == 0 || !device.seek(start))
        return;

    TextLines lines(device, poll);
    int k = 0;
    while (lines.readLine(line)) {
        if (QStringView(line).trimmed().isEmpty())
            continue;
        ++k;
        if (line.count(sep) + 1 != n) {
            out.status = FrameText::BadFieldCount;
            out.line = k;
            std::vector<float>().swap(out.cells);
            return;
        }
        qsizetype from = 0;
        for (int j = 0; j < n; ++j) {
            qsizetype comma = line.indexOf(sep, from);
            if (comma < 0)
                comma = line.size();
            bool ok = false;
            const float value =
                numberValue(QStringView(line).mid(from, comma - from), separator, &ok);
            if (!ok) {
                out.status = FrameText::BadValue;
                out.line = k;
                out.field = j + 1;
                std::vector<float>().swap(out.cells);
                return;
            }
            out.cells.push_back(value);
            from = comma + 1;
        }
    }
    if (lines.cancelled())
        return cancel();
}

void readFrameText(const QByteArray &bytes, FrameText &out, qsizetype pieceBytes, ReadPoll *poll,
                   char separator)
{
    out = FrameText();
    const bool hasComma = separator != ',' && bytes.contains(',');
    if (separator == ';' && hasComma) {
        // Every field is a number: its decimal comma reads as a point.
        QByteArray points = bytes;
        points.replace(',', '.');
        if (readFast(points, out, pieceBytes, poll, separator))
            return;
    } else if (!hasComma && readFast(bytes, out, pieceBytes, poll, separator)) {
        // (A comma left in a tab-separated file ends a number in the fast
        // grammar: only the reference reads it as QString::toFloat does.)
        return;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    readFrameTextReference(buffer, out, poll, separator);
}

char findSeparator(const QByteArray &bytes)
{
    const char *const end = bytes.constData() + bytes.size();
    const char *const p = firstTextLine(bytes);
    if (p == end)
        return ',';
    const void *lf = std::memchr(p, '\n', size_t(end - p));
    const QByteArrayView line(p, lf ? static_cast<const char *>(lf) : end);
    return separatorBetween(line.contains(','), line.contains('\t'), line.contains(';'));
}

char findSeparatorOutsideQuotes(const QByteArray &bytes)
{
    const char *const end = bytes.constData() + bytes.size();
    bool comma = false, tab = false, semicolon = false;
    for (const char *p = firstTextLine(bytes); p < end && *p != '\n'; ++p) {
        if (*p == '"') {
            // Skip to the closing quote; "" inside closes and opens again.
            const void *close = std::memchr(p + 1, '"', size_t(end - p - 1));
            if (!close)
                break;
            p = static_cast<const char *>(close);
            continue;
        }
        comma = comma || *p == ',';
        tab = tab || *p == '\t';
        semicolon = semicolon || *p == ';';
    }
    return separatorBetween(comma, tab, semicolon);
}

bool mayReadWithCommas(const QByteArray &bytes)
{
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    // Text the byte scan below does not model: UTF-16 and NUL, and quotes,
    // which let one record take several lines.
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff") || bytes.contains('\0')
        || bytes.contains('"'))
        return true;
    if (bytes.startsWith("\xef\xbb\xbf"))
        p += 3;
    // Nor bytes that are not UTF-8, which the stream decodes its own way (it
    // drops a sequence cut short by the end of the file, for one).
    for (const char *q = p; q < end;) {
        // Eight ASCII bytes at a time: most files hold nothing else.
        if (end - q >= 8) {
            std::uint64_t eight;
            std::memcpy(&eight, q, sizeof eight);
            if ((eight & 0x8080808080808080ull) == 0) {
                q += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(*q) < 0x80)
            ++q;
        else if (nextUtf8CodePoint(q, end) < 0)
            return true;
    }
    // Every line must have as many fields as there are lines (a plain file)
    // or lines below it (a header): the first line's commas bound its fields.
    qsizetype fields = 0;
    const char *const start = p;
    while (p < end) {
        const void *lf = std::memchr(p, '\n', size_t(end - p));
        const char *const lineEnd = lf ? static_cast<const char *>(lf) : end;
        if (!blankText(p, lineEnd)) {
            fields = 1 + std::count(p, lineEnd, ',');
            break;
        }
        p = lf ? lineEnd + 1 : end;
    }
    return fields >= qsizetype(countRows(start, end)) - 1;
}

float numberValue(QStringView field, char separator, bool *ok)
{
    // A field with no comma to change is read where it stands: one field may
    // be most of a file.
    if (separator != ';' || !field.contains(QLatin1Char(',')))
        return field.toFloat(ok);
    return numberField(field, separator).toFloat(ok);
}

QString numberField(QStringView field, char separator)
{
    QString text = field.toString();
    if (separator == ';')
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text;
}
