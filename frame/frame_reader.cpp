#include "frame/frame_reader.h"

#include <QBuffer>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>

namespace {

// Classes of the bytes the fast reader understands. Anything else (non-ASCII,
// NUL, other control characters) sends the whole file down the reference path,
// because only then could text decoding or QChar rules differ from plain bytes.
enum ByteClass : unsigned char {
    Other,
    Space,   // the ASCII white space QString::trimmed removes: \t \n \v \f \r and blank
    Digit,
    Plain,   // any other printable ASCII character
};

struct ByteTable
{
    unsigned char cls[256];
    constexpr ByteTable()
        : cls()
    {
        for (int c = 0; c < 256; ++c) {
            if (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ')
                cls[c] = Space;
            else if (c >= '0' && c <= '9')
                cls[c] = Digit;
            else if (c > ' ' && c < 127)
                cls[c] = Plain;
            else
                cls[c] = Other;
        }
    }
};

constexpr ByteTable byteTable;

// Powers of ten a double holds exactly.
constexpr double exactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Powers of ten for whole chunks of digits.
constexpr std::uint64_t powersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                         100000000};

// The run of decimal digits at the start of the 8 bytes at `p` (all readable),
// at most 8: returns its length and puts its value into `value`. Eight bytes
// at once instead of one branch per digit.
inline int takeDigits(const char *p, std::uint64_t &value)
{
    std::uint64_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    // Digits become 0..9; every other byte gets its top bit set in `nonDigit`.
    const std::uint64_t x = bytes ^ 0x3030303030303030ull;
    const std::uint64_t t = (x & 0x7f7f7f7f7f7f7f7full) + 0x7676767676767676ull;
    const std::uint64_t nonDigit = (t | x) & 0x8080808080808080ull;
    const int n = nonDigit ? __builtin_ctzll(nonDigit) / 8 : 8;
    if (n == 0) {
        value = 0;
        return 0;
    }
    // The n digits to the top bytes (zero digits below), then combined in pairs,
    // fours and eights, first byte most significant.
    std::uint64_t d = x << (8 * (8 - n));
    d = d * 10 + (d >> 8);
    d = ((d & 0x000000ff000000ffull) * (100 + (1000000ull << 32))
         + ((d >> 16) & 0x000000ff000000ffull) * (1 + (10000ull << 32)))
        >> 32;
    value = d;
    return n;
}

// What QString::toFloat does with the double it parsed: refuse values beyond
// the float range and values that a float cannot tell from zero.
inline bool narrowToFloat(double d, float &out)
{
    if (std::fabs(d) > double(std::numeric_limits<float>::max()))
        return false;
    const float f = float(d);
    if (d != 0 && f == 0)
        return false;
    out = f;
    return true;
}

// The slow but certain conversion, for any field the fast grammar does not cover.
inline bool convertLikeQt(const char *begin, const char *end, float &out)
{
    bool ok = false;
    const float f = QString::fromLatin1(begin, end - begin).toFloat(&ok);
    out = f;
    return ok;
}

enum FieldResult {
    Converted,
    Refused,
    NeedsReference, // a byte the fast path does not model: read the whole file the slow way
};

// Blanks that may stand around a number inside a line (white space but LF).
inline bool isInlineSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Moves `p` to the end of the field (the next ',' or LF, or `end`), checking
// that every byte on the way is one the fast path models.
inline bool skipToFieldEnd(const char *&p, const char *end)
{
    for (; p < end && *p != ',' && *p != '\n'; ++p) {
        if (byteTable.cls[static_cast<unsigned char>(*p)] == Other)
            return false;
    }
    return true;
}

// Converts the field that starts at `p`, leaving `p` on its terminator (',',
// LF or `end`), with exactly QString::toFloat's value and acceptance. Fields
// outside the plain decimal grammar ("nan", "inf", letters, inner blanks,
// overflow, underflow...) are handed to QString::toFloat itself.
inline FieldResult convertField(const char *&p, const char *end, float &out)
{
    const char *const fieldBegin = p;
    while (p < end && isInlineSpace(*p))
        ++p;

    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char *const numberBegin = p;

    std::uint64_t significand = 0;
    int taken = 0;        // digits in `significand`, leading zeros included: at most 19
    bool dropped = false; // digits that did not fit into `significand`
    bool anyDigit = false;
    bool nonZero = false;
    std::int64_t exponent10 = 0;
    if (end - p >= 8) {
        std::uint64_t chunk = 0;
        const int n = takeDigits(p, chunk);
        significand = chunk;
        taken = n;
        anyDigit = n > 0;
        nonZero = chunk != 0;
        p += n;
    }
    while (p < end && unsigned(*p - '0') < 10u) {
        const unsigned digit = unsigned(*p - '0');
        anyDigit = true;
        nonZero |= digit != 0;
        if (taken < 19) {
            significand = significand * 10 + digit;
            ++taken;
        } else {
            ++exponent10;
            dropped = true;
        }
        ++p;
    }
    if (p < end && *p == '.') {
        ++p;
        if (end - p >= 8 && taken <= 11) {
            std::uint64_t chunk = 0;
            const int n = takeDigits(p, chunk);
            significand = significand * powersOfTen[n] + chunk;
            taken += n;
            exponent10 -= n;
            anyDigit |= n > 0;
            nonZero |= chunk != 0;
            p += n;
        }
        while (p < end && unsigned(*p - '0') < 10u) {
            const unsigned digit = unsigned(*p - '0');
            anyDigit = true;
            nonZero |= digit != 0;
            if (taken < 19) {
                significand = significand * 10 + digit;
                ++taken;
                --exponent10;
            } else {
                dropped = true;
            }
            ++p;
        }
    }
    bool plain = anyDigit;
    if (plain && p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool exponentNegative = false;
        if (p < end && (*p == '+' || *p == '-')) {
            exponentNegative = *p == '-';
            ++p;
        }
        plain = p < end && unsigned(*p - '0') < 10u;
        std::int64_t e = 0;
        while (p < end && unsigned(*p - '0') < 10u) {
            if (e < 1000000000000LL)
                e = e * 10 + (*p - '0');
            ++p;
        }
        exponent10 += exponentNegative ? -e : e;
    }
    const char *const numberEnd = p;
    while (p < end && isInlineSpace(*p))
        ++p;
    if (!plain || (p < end && *p != ',' && *p != '\n')) {
        p = fieldBegin;
        if (!skipToFieldEnd(p, end))
            return NeedsReference;
        return convertLikeQt(fieldBegin, p, out) ? Converted : Refused;
    }

    if (!nonZero) {
        out = negative ? -0.0f : 0.0f;
        return Converted;
    }

    double d;
    if (!dropped && significand <= (std::uint64_t(1) << 53) && exponent10 >= -22
        && exponent10 <= 22) {
        // Both operands exact, so one correctly rounded operation: the same
        // double any correct decimal conversion gives.
        d = double(significand);
        d = exponent10 < 0 ? d / exactPowers[-exponent10] : d * exactPowers[exponent10];
    } else {
        double value = 0;
        const std::from_chars_result r = std::from_chars(numberBegin, numberEnd, value);
        if (r.ec != std::errc() || r.ptr != numberEnd || value == 0 || std::isinf(value))
            return convertLikeQt(fieldBegin, p, out) ? Converted : Refused;
        d = value;
    }
    if (negative)
        d = -d;
    return narrowToFloat(d, out) ? Converted : Refused;
}

// What one row line produced, kept until the row count is known.
struct RowRecord
{
    int fields = 0;
    int firstBadField = 0; // 1-based, 0 when every field converted
};

// The positions of the field separators (',' and LF) in [begin, end), found
// 64 bytes at a time as bit masks. Each field's end is then known without
// parsing the field first, so the conversions of neighbouring fields do not
// wait for each other.
class SeparatorScanner
{
public:
    // `limit` is the end of the readable buffer (at or after `end`).
    SeparatorScanner(const char *begin, const char *end, const char *limit)
        : base(begin)
        , end(end)
        , limit(limit)
        , bits(scan(begin))
    {
    }

    // The next separator, or `end` when there is none.
    const char *next()
    {
        while (bits == 0) {
            base += 64;
            if (base >= end)
                return end;
            bits = scan(base);
        }
        const int i = __builtin_ctzll(bits);
        bits &= bits - 1;
        return base + i;
    }

private:
    // Separators among the 64 bytes at `at`, none at or after `end`.
    std::uint64_t scan(const char *at) const
    {
        std::uint64_t mask;
        if (limit - at >= 64) {
            mask = separators(at);
        } else {
            // Near the buffer's end: a copy, so no read goes past it.
            char copy[64] = {};
            std::memcpy(copy, at, size_t(limit - at));
            mask = separators(copy);
        }
        if (end - at < 64)
            mask &= (std::uint64_t(1) << (end - at)) - 1;
        return mask;
    }

    static std::uint64_t separators(const char *at)
    {
#if defined(__SSE2__)
        const __m128i comma = _mm_set1_epi8(',');
        const __m128i lf = _mm_set1_epi8('\n');
        std::uint64_t mask = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 16 * k));
            const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, lf));
            mask |= std::uint64_t(unsigned(_mm_movemask_epi8(hit))) << (16 * k);
        }
        return mask;
#else
        std::uint64_t mask = 0;
        for (int k = 0; k < 64; ++k)
            mask |= std::uint64_t(at[k] == ',' || at[k] == '\n') << k;
        return mask;
#endif
    }

    const char *base;
    const char *const end;
    const char *const limit;
    std::uint64_t bits;
};

// The value of the k digits (0 to 8) at `p`, of which 8 bytes are readable.
inline std::uint64_t knownDigits(const char *p, int k)
{
    if (k == 0)
        return 0;
    std::uint64_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    std::uint64_t d = (bytes ^ 0x3030303030303030ull) << (8 * (8 - k));
    d = d * 10 + (d >> 8);
    return ((d & 0x000000ff000000ffull) * (100 + (1000000ull << 32))
            + ((d >> 16) & 0x000000ff000000ffull) * (1 + (10000ull << 32)))
        >> 32;
}

// The most common field, [sign] digits [. digits] with at most 8 digits on
// either side of the point and nothing else, converted from a 16-byte look at
// it: the value convertField gives (same significand and exponent, the same
// one division). Returns false for any other field. At least 24 bytes from
// `begin` must be readable.
inline bool convertSimpleField(const char *begin, const char *end, float &out)
{
#if defined(__SSE2__)
    bool negative = false;
    if (*begin == '-' || *begin == '+') {
        negative = *begin == '-';
        ++begin;
    }
    const std::ptrdiff_t length = end - begin;
    if (length <= 0 || length > 16)
        return false;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(begin));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    const unsigned digits = unsigned(_mm_movemask_epi8(digit));
    const unsigned points = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('.'))));
    const unsigned inside = (1u << length) - 1;
    const unsigned point = points & inside;
    if (((digits | points) & inside) != inside || (point & (point - 1)) != 0)
        return false;
    const int pointAt = point ? __builtin_ctz(point) : int(length);
    const int fractionDigits = point ? int(length) - pointAt - 1 : 0;
    if (pointAt > 8 || fractionDigits > 8 || pointAt + fractionDigits == 0)
        return false;
    // One digit before the point is the usual case (weights, correlations).
    const std::uint64_t whole =
            pointAt == 1 ? std::uint64_t(begin[0] - '0') : knownDigits(begin, pointAt);
    const std::uint64_t significand = whole * powersOfTen[fractionDigits]
            + knownDigits(begin + pointAt + 1, fractionDigits);
    if (significand > (std::uint64_t(1) << 53))
        return false;
    if (significand == 0) {
        out = negative ? -0.0f : 0.0f;
        return true;
    }
    // Between 1e-8 and 1e8: no float overflow or underflow to refuse, and no
    // branch waits for the division, so those of several fields overlap.
    const double d = double(significand) / exactPowers[fractionDigits];
    out = float(negative ? -d : d);
    return true;
#else
    Q_UNUSED(begin);
    Q_UNUSED(end);
    Q_UNUSED(out);
    return false;
#endif
}

// True when [begin, end) holds nothing but blanks.
inline bool onlyBlanks(const char *begin, const char *end)
{
    for (; begin < end; ++begin) {
        if (!isInlineSpace(*begin))
            return false;
    }
    return true;
}

// Reads the whole lines in [p, end) into `rows` and `cells`; bytes up to
// `limit` may be read. Returns false when the bytes need the reference path.
// When `rows` is still empty, the first row's field count n reserves n * n
// cells, if `reserveLimit` (the byte count of the whole file) could hold that
// many numbers.
bool readLines(const char *p, const char *const end, const char *const limit,
               std::vector<RowRecord> &rows, std::vector<float> &cells, size_t reserveLimit)
{
    // Lines end at LF. A CR before it, a lone CR and a final CR are all white
    // space to the rules below, so QTextStream's handling of them needs no case.
    SeparatorScanner separators(p, end, limit);
    while (p < end) {
        const char *const lineBegin = p;
        RowRecord row;
        const char *fieldEnd;
        for (;;) {
            fieldEnd = separators.next();
            ++row.fields;
            if (row.firstBadField == 0) {
                float value = 0;
                if (limit - p >= 24 && convertSimpleField(p, fieldEnd, value)) {
                    cells.push_back(value);
                } else {
                    const char *q = p;
                    const FieldResult result = convertField(q, fieldEnd, value);
                    if (result == NeedsReference)
                        return false;
                    if (result == Converted)
                        cells.push_back(value);
                    else
                        row.firstBadField = row.fields;
                }
            } else {
                const char *q = p;
                if (!skipToFieldEnd(q, fieldEnd))
                    return false;
            }
            p = fieldEnd == end ? end : fieldEnd + 1;
            if (fieldEnd == end || *fieldEnd == '\n')
                break;
        }
        if (row.fields == 1 && onlyBlanks(lineBegin, fieldEnd))
            continue; // a blank line
        if (rows.empty()) {
            // The first row tells the likely size of the whole matrix.
            const size_t expected = size_t(row.fields) * size_t(row.fields);
            if (expected <= reserveLimit)
                cells.reserve(expected);
        }
        rows.push_back(row);
    }
    return true;
}

// Files at least this large are shared with a helper thread, in pieces of
// about this many bytes.
constexpr qsizetype shareThreshold = 128 * 1024;
constexpr qsizetype defaultPieceBytes = 32 * 1024;

// A line-aligned piece of the file and what reading it produced.
struct Piece
{
    const char *begin = nullptr;
    const char *end = nullptr;
    std::vector<RowRecord> rows;
    std::vector<float> cells;
    bool fast = true;
};

// The pieces of one file, shared by the calling thread, which takes them from
// the front and reads them straight into the result, and a pool thread, which
// takes them from the back into their own buffers. The caller never waits for
// the helper to start (on busy cores it may start late or never); it only
// waits for the pieces the helper has taken. The helper holds this through a
// shared pointer and touches the file's bytes only inside a piece it took.
struct SharedRead
{
    std::vector<Piece> pieces;
    const char *limit = nullptr; // the end of the file's bytes
    std::mutex mutex;
    std::condition_variable helperIdle;
    int front = 0; // pieces [0, front) belong to the caller
    int back = 0;  // pieces [back, size) belong to the helper
    int helperBusy = 0;
    std::exception_ptr helperError;

    // The next piece from the front, or -1 when none is left.
    int takeFront()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return front < back ? front++ : -1;
    }
    // Ends the sharing: the helper takes nothing more. Returns once no piece
    // it took is still being read.
    void finish()
    {
        std::unique_lock<std::mutex> lock(mutex);
        back = front;
        helperIdle.wait(lock, [this] { return helperBusy == 0; });
    }
    // The helper's loop: pieces from the back until the two ends meet.
    void help()
    {
        for (;;) {
            int k;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (front >= back || helperError)
                    return;
                k = --back;
                ++helperBusy;
            }
            Piece &piece = pieces[size_t(k)];
            std::exception_ptr error;
            try {
                // Every number takes at least one byte and a separator.
                piece.cells.reserve(size_t(piece.end - piece.begin) / 2 + 1);
                piece.fast = readLines(piece.begin, piece.end, limit, piece.rows,
                                       piece.cells, size_t(piece.end - piece.begin));
            } catch (...) {
                error = std::current_exception(); // raised again on the caller's thread
            }
            const std::lock_guard<std::mutex> lock(mutex);
            if (error && !helperError)
                helperError = error;
            if (--helperBusy == 0)
                helperIdle.notify_all();
        }
    }
};

// Cuts [begin, end) into pieces of about `pieceBytes`, each starting at a line start.
void cutIntoPieces(const char *begin, const char *end, qsizetype pieceBytes,
                   std::vector<Piece> &pieces)
{
    const char *p = begin;
    while (p < end) {
        const char *cut = end;
        if (end - p > pieceBytes) {
            const void *lf = std::memchr(p + pieceBytes - 1, '\n', size_t(end - (p + pieceBytes - 1)));
            cut = lf ? static_cast<const char *>(lf) + 1 : end;
        }
        Piece piece;
        piece.begin = p;
        piece.end = cut;
        pieces.push_back(std::move(piece));
        p = cut;
    }
}

// Reads the pieces of the file, sharing them with a pool thread. Returns false
// when the bytes need the reference path.
bool readShared(const char *begin, const char *end, qsizetype pieceBytes,
                std::vector<RowRecord> &rows, std::vector<float> &cells)
{
    const std::shared_ptr<SharedRead> shared = std::make_shared<SharedRead>();
    {
        // Published under the lock the helper takes first.
        const std::lock_guard<std::mutex> lock(shared->mutex);
        cutIntoPieces(begin, end, pieceBytes, shared->pieces);
        shared->limit = end;
        shared->back = int(shared->pieces.size());
    }
    QThreadPool *const pool = QThreadPool::globalInstance();
    if (shared->pieces.size() > 1 && pool)
        pool->start([shared] { shared->help(); });

    bool fast = true;
    try {
        for (int k = shared->takeFront(); k >= 0 && fast; k = shared->takeFront()) {
            const Piece &piece = shared->pieces[size_t(k)];
            fast = readLines(piece.begin, piece.end, end, rows, cells, size_t(end - begin));
        }
    } catch (...) {
        shared->finish();
        throw;
    }
    shared->finish();
    if (shared->helperError)
        std::rethrow_exception(shared->helperError);
    if (!fast)
        return false;
    // The helper's pieces follow the caller's, in file order.
    for (size_t k = size_t(shared->front); k < shared->pieces.size(); ++k) {
        const Piece &piece = shared->pieces[k];
        if (!piece.fast)
            return false;
        rows.insert(rows.end(), piece.rows.begin(), piece.rows.end());
        cells.insert(cells.end(), piece.cells.begin(), piece.cells.end());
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

    if (pieceBytes > 0
        || (bytes.size() >= shareThreshold && QThread::idealThreadCount() > 1)) {
        if (!readShared(begin, end, pieceBytes > 0 ? pieceBytes : defaultPieceBytes, rows,
                        cells))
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

void readFrameText(const QByteArray &bytes, FrameText &out)
{
    readFrameTextInPieces(bytes, out, 0);
}

void readFrameTextInPieces(const QByteArray &bytes, FrameText &out, qsizetype pieceBytes)
{
    out = FrameText();
    if (readFast(bytes, out, pieceBytes))
        return;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    readFrameTextReference(buffer, out);
}

float convertFloatField(const char *begin, const char *end, bool *ok)
{
    float value = 0;
    const char *p = begin;
    FieldResult result = convertField(p, end, value);
    if (result == NeedsReference || p != end) // a byte or separator beyond the file grammar
        result = convertLikeQt(begin, end, value) ? Converted : Refused;
    if (ok)
        *ok = result == Converted;
    return result == Converted ? value : 0.0f;
}
