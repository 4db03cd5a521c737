#include "frame/frame_reader.h"

#include <QBuffer>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>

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

// One pass over the bytes. Returns false when the bytes need the reference path.
// Reads the whole lines in [p, end) into `rows` and `cells`. Returns false when
// the bytes need the reference path.
bool readLines(const char *p, const char *const end, std::vector<RowRecord> &rows,
               std::vector<float> &cells)
{
    const size_t byteCount = size_t(end - p);

    // Lines end at LF. A CR before it, a lone CR and a final CR are all white
    // space to the rules below, so QTextStream's handling of them needs no case.
    while (p < end) {
        while (p < end && isInlineSpace(*p))
            ++p;
        if (p == end)
            break;
        if (*p == '\n') { // a blank line
            ++p;
            continue;
        }
        RowRecord row;
        for (;;) {
            ++row.fields;
            if (row.firstBadField == 0) {
                float value = 0;
                const FieldResult result = convertField(p, end, value);
                if (result == NeedsReference)
                    return false;
                if (result == Converted)
                    cells.push_back(value);
                else
                    row.firstBadField = row.fields;
            } else if (!skipToFieldEnd(p, end)) {
                return false;
            }
            if (p == end || *p == '\n')
                break;
            ++p; // the comma
        }
        if (p < end)
            ++p; // the LF
        if (rows.empty()) {
            // The first row tells the likely size of the whole matrix.
            const size_t expected = size_t(row.fields) * size_t(row.fields);
            if (expected <= byteCount)
                cells.reserve(expected);
        }
        rows.push_back(row);
    }
    return true;
}

// Files at least this large are read in two halves on two threads.
constexpr qsizetype splitThreshold = 256 * 1024;

// One pass over the bytes. Returns false when the bytes need the reference path.
bool readFast(const QByteArray &bytes, FrameText &out)
{
    const char *const begin = bytes.constData();
    const char *const end = begin + bytes.size();
    std::vector<RowRecord> rows;
    std::vector<float> &cells = out.cells;

    // A large file: the second half, from the first line start after the
    // middle, on a second thread; the halves are joined in file order.
    const char *middle = end;
    if (bytes.size() >= splitThreshold && std::thread::hardware_concurrency() > 1) {
        const char *half = begin + bytes.size() / 2;
        const void *lf = std::memchr(half, '\n', size_t(end - half));
        middle = lf ? static_cast<const char *>(lf) + 1 : end;
    }
    if (middle < end) {
        std::vector<RowRecord> laterRows;
        std::vector<float> laterCells;
        bool laterFast = true;
        std::exception_ptr laterError;
        std::thread later;
        try {
            later = std::thread([&] {
                try {
                    laterFast = readLines(middle, end, laterRows, laterCells);
                } catch (...) {
                    laterError = std::current_exception(); // raised again on this thread
                }
            });
        } catch (const std::system_error &) {
            middle = end; // no thread to be had: one pass on this one
        }
        if (later.joinable()) {
            bool fast = false;
            try {
                fast = readLines(begin, middle, rows, cells);
            } catch (...) {
                later.join();
                throw;
            }
            later.join();
            if (laterError)
                std::rethrow_exception(laterError);
            if (!fast || !laterFast)
                return false;
            rows.insert(rows.end(), laterRows.begin(), laterRows.end());
            cells.insert(cells.end(), laterCells.begin(), laterCells.end());
        }
    }
    if (middle == end && !readLines(begin, end, rows, cells))
        return false;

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
    out = FrameText();
    if (readFast(bytes, out))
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
