#include "frame/labelled_text.h"

#include "frame/float_field.h"
#include "frame/float_text.h"
#include "frame/frame_reader.h"
#include "frame/read_poll.h"
#include "frame/text_lines.h"
#include "frame/utf8_text.h"

#include <QBuffer>
#include <QByteArray>
#include <QHash>
#include <QStringView>
#include <QTextStream>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

enum class Syntax {
    Ok,
    UnterminatedQuote,
    TextAfterQuote,
};

struct Field
{
    QString text;
    bool quoted = false;
};

// White space around a field, other than the separator itself (a tab).
bool isFieldBlank(QChar c, char separator)
{
    return c.isSpace() && c != QLatin1Char(separator);
}

// Reads the field that starts at index `at` of `line`. `next` becomes the
// index just after the comma that ends it, or -1 when it ends the line. After
// TextAfterQuote, `next` still skips to the following comma. With `keepText`
// false, a quoted field's text is not kept, only its syntax read.
Syntax takeField(const QString &line, qsizetype at, Field &field, qsizetype &next,
                 char separator = ',', bool keepText = true)
{
    const QChar sep = QLatin1Char(separator);
    const qsizetype size = line.size();
    qsizetype i = at;
    while (i < size && isFieldBlank(line.at(i), separator))
        ++i;
    if (i < size && line.at(i) == QLatin1Char('"')) {
        field.quoted = true;
        field.text.clear();
        ++i;
        for (;;) {
            if (i >= size) {
                next = -1;
                return Syntax::UnterminatedQuote;
            }
            const QChar c = line.at(i++);
            if (c != QLatin1Char('"')) {
                if (keepText)
                    field.text += c;
            } else if (i < size && line.at(i) == QLatin1Char('"')) {
                if (keepText)
                    field.text += c;
                ++i;
            } else {
                break;
            }
        }
        while (i < size && isFieldBlank(line.at(i), separator))
            ++i;
        if (i >= size) {
            next = -1;
            return Syntax::Ok;
        }
        if (line.at(i) == sep) {
            next = i + 1;
            return Syntax::Ok;
        }
        const qsizetype comma = line.indexOf(sep, i);
        next = comma < 0 ? -1 : comma + 1;
        return Syntax::TextAfterQuote;
    }
    field.quoted = false;
    const qsizetype comma = line.indexOf(sep, at);
    field.text = line.mid(at, (comma < 0 ? size : comma) - at).trimmed();
    next = comma < 0 ? -1 : comma + 1;
    return Syntax::Ok;
}

// Whether a record goes on past the end of its line: it does while a quoted
// field that may hold line ends is open. Those are every field of the header
// and the first field of a data record (the row name). Fed the record as it
// grows, it reads each character once and stops as takeField and
// splitHeader do, at the first field that goes on after its closing quote.
class RecordScan
{
public:
    explicit RecordScan(bool header, char separator = ',')
        : header(header)
        , separator(separator)
    {
    }

    // True when `record` (what was given before, with more after it) ends
    // inside an open quote.
    bool endsInQuote(const QString &record)
    {
        const qsizetype size = record.size();
        while (!done) {
            if (inQuote) {
                const qsizetype quote = record.indexOf(QLatin1Char('"'), at);
                if (quote < 0) {
                    at = size;
                    return true;
                }
                if (quote + 1 < size && record.at(quote + 1) == QLatin1Char('"')) {
                    at = quote + 2;
                    continue;
                }
                // Closed: the field ends at a comma, or the record with it.
                inQuote = false;
                at = quote + 1;
                while (at < size && isFieldBlank(record.at(at), separator))
                    ++at;
                if (at >= size || record.at(at) != QLatin1Char(separator) || !header)
                    done = true;
                ++at;
                continue;
            }
            qsizetype i = at;
            while (i < size && isFieldBlank(record.at(i), separator))
                ++i;
            if (i < size && record.at(i) == QLatin1Char('"')) {
                inQuote = true;
                at = i + 1;
                continue;
            }
            const qsizetype comma = record.indexOf(QLatin1Char(separator), at);
            if (comma < 0 || !header)
                done = true;
            at = comma + 1;
        }
        return false;
    }

private:
    const bool header;
    const char separator;
    qsizetype at = 0; // where the scan goes on
    bool inQuote = false;
    bool done = false;
};

// Every field of a header line; false with the problem in `out` on a quote error.
bool splitHeader(const QString &line, int lineNumber, std::vector<Field> &fields, LabelledText &out,
                 char separator)
{
    fields.clear();
    qsizetype at = 0;
    do {
        Field field;
        qsizetype next = -1;
        const Syntax syntax = takeField(line, at, field, next, separator);
        fields.push_back(std::move(field));
        if (syntax != Syntax::Ok) {
            out.status = syntax == Syntax::UnterminatedQuote ? LabelledText::UnterminatedQuote
                                                             : LabelledText::TextAfterQuote;
            out.line = lineNumber;
            out.field = int(fields.size());
            return false;
        }
        at = next;
    } while (at >= 0);
    return true;
}

// The header's field count and the first quote problem, as splitHeader
// finds them, without keeping a string per field: a header of millions of
// names that the file's lines cannot match is refused without them.
bool headerFits(const QString &line, int lineNumber, int count, LabelledText &out, char separator)
{
    int size = 0;
    qsizetype at = 0;
    Field field;
    do {
        qsizetype next = -1;
        // Only a quoted field needs reading; the others end at the next
        // separator.
        qsizetype i = at;
        while (i < line.size() && isFieldBlank(line.at(i), separator))
            ++i;
        Syntax syntax = Syntax::Ok;
        if (i < line.size() && line.at(i) == QLatin1Char('"')) {
            syntax = takeField(line, at, field, next, separator, false);
        } else {
            const qsizetype sep = line.indexOf(QLatin1Char(separator), at);
            next = sep < 0 ? -1 : sep + 1;
        }
        ++size;
        if (syntax != Syntax::Ok) {
            out.status = syntax == Syntax::UnterminatedQuote ? LabelledText::UnterminatedQuote
                                                             : LabelledText::TextAfterQuote;
            out.line = lineNumber;
            out.field = size;
            return false;
        }
        at = next;
    } while (at >= 0);
    // takeNames' first checks, on the count alone.
    out.count = count;
    if (count == 0 || (size != count && size != count + 1)) {
        out.status = count == 0 ? LabelledText::NoDataLines : LabelledText::BadHeaderCount;
        out.line = lineNumber;
        out.fields = size;
        return false;
    }
    return true;
}

// The concept names from the header's fields, for `count` data lines; false
// with the problem in `out`.
bool takeNames(const std::vector<Field> &fields, int count, int lineNumber, LabelledText &out)
{
    const int size = int(fields.size());
    // A line of names alone is no frame: before labelled files existed such a
    // file was refused, and an empty frame would hide the mistake.
    if (count == 0) {
        out.status = LabelledText::NoDataLines;
        out.line = lineNumber;
        out.fields = size;
        return false;
    }
    if (size != count && size != count + 1) {
        out.status = LabelledText::BadHeaderCount;
        out.line = lineNumber;
        out.fields = size;
        return false;
    }
    const int first = size - count; // 1 when the header starts with a corner
    out.names.clear();
    out.names.reserve(size_t(count));
    // Each name and the field that first holds it.
    QHash<QString, int> seen;
    seen.reserve(count);
    for (int j = first; j < size; ++j) {
        const QString &name = fields[size_t(j)].text;
        if (name.isEmpty()) {
            out.status = LabelledText::EmptyName;
            out.line = lineNumber;
            out.field = j + 1;
            out.names.clear();
            return false;
        }
        const auto earlier = seen.constFind(name);
        if (earlier != seen.constEnd()) {
            out.status = LabelledText::DuplicateName;
            out.line = lineNumber;
            out.field = j + 1;
            out.otherField = earlier.value() + 1;
            out.name = name;
            out.names.clear();
            return false;
        }
        seen.insert(name, j);
        out.names.push_back(name);
    }
    return true;
}

// The text of the bytes [begin, end) as QTextStream gives it inside a file.
// Bytes that are not UTF-8 are replaced by QString::fromUtf8 as the stream
// replaces them, but it drops a byte-order mark at the start of what it
// decodes; past the file's start the stream keeps each one as U+FEFF, which
// is not blank.
QString decodedLine(const char *begin, const char *end)
{
    QString text;
    if (appendUtf8(begin, end, text))
        return text;
    text.clear();
    static const char bom[] = "\xef\xbb\xbf";
    for (; end - begin >= 3 && std::memcmp(begin, bom, 3) == 0; begin += 3)
        text += QChar(0xfeff);
    return text + QString::fromUtf8(begin, end - begin);
}

// True when [begin, end) is empty after QString::trimmed, deciding in bytes
// where it can.
bool blankBytes(const char *begin, const char *end)
{
    const char *p = begin;
    while (p < end && isInlineSpace(*p))
        ++p;
    if (p == end)
        return true;
    if (static_cast<unsigned char>(*p) < 0x80)
        return false;
    return decodedLine(begin, end).trimmed().isEmpty();
}

// Where the first field of the line [begin, end) ends: at its comma, or `end`.
// Returns false when only the reference can say (a quote not closed, text after
// the closing quote, or white space the bytes alone do not decide).
bool firstFieldEnd(const char *begin, const char *end, const char *&fieldEnd, bool &quoted,
                   char separator)
{
    const void *c = std::memchr(begin, separator, size_t(end - begin));
    const char *comma = c ? static_cast<const char *>(c) : end;
    const void *q = std::memchr(begin, '"', size_t(comma - begin));
    quoted = q && blankBytes(begin, static_cast<const char *>(q));
    if (!quoted) {
        fieldEnd = comma;
        return true;
    }
    const char *p = static_cast<const char *>(q) + 1;
    for (;;) {
        const void *close = std::memchr(p, '"', size_t(end - p));
        if (!close)
            return false;
        p = static_cast<const char *>(close) + 1;
        if (p < end && *p == '"')
            ++p;
        else
            break;
    }
    while (p < end && isInlineSpace(*p) && *p != separator)
        ++p;
    if (p < end && *p != separator)
        return false;
    fieldEnd = p;
    return true;
}

// The non-blank lines of [p, end) one at a time, as the fast reader scans them.
class LineWalk
{
public:
    LineWalk(const char *p, const char *end)
        : p(p)
        , end(end)
    {
    }
    // The next non-blank line, without its LF; false at the end.
    bool next(const char *&lineBegin, const char *&lineEnd)
    {
        while (p < end) {
            const void *lf = std::memchr(p, '\n', size_t(end - p));
            lineBegin = p;
            lineEnd = lf ? static_cast<const char *>(lf) : end;
            p = lf ? lineEnd + 1 : end;
            if (!blankBytes(lineBegin, lineEnd))
                return true;
        }
        return false;
    }

private:
    const char *p;
    const char *const end;
};

// The fast reader proper: true when it read the file, false when only the
// reference can (any problem, or text it does not model). `bytes` may be
// changed; `saved` then holds what to put back.
bool readFast(QByteArray &bytes, LabelledText &out,
              std::vector<std::pair<qsizetype, QByteArray>> &saved, ReadPoll *poll, char separator)
{
    const qsizetype size = bytes.size();
    const char *const begin = bytes.constData();
    const char *const end = begin + size;
    // Byte-order marks other than UTF-8's change the decoding.
    if (size > 0
        && (static_cast<unsigned char>(begin[0]) == 0xff
            || static_cast<unsigned char>(begin[0]) == 0xfe || begin[0] == 0))
        return false;
    const char *start = begin;
    if (size >= 3 && std::memcmp(begin, "\xef\xbb\xbf", 3) == 0)
        start += 3;

    // First the header and the count of data lines; nothing is kept per line.
    qsizetype headerBegin = -1, headerEnd = -1;
    int headerLine = 0;
    int count = 0;
    int number = 0;
    for (const char *p = start; p < end;) {
        const void *lf = std::memchr(p, '\n', size_t(end - p));
        const char *lineEnd = lf ? static_cast<const char *>(lf) : end;
        if (!keepReading(poll, lineEnd + 1 - p)) {
            out.status = LabelledText::Cancelled;
            return true;
        }
        ++number;
        if (!blankBytes(p, lineEnd)) {
            if (headerBegin < 0) {
                headerBegin = p - begin;
                headerEnd = lineEnd - begin;
                headerLine = number;
            } else {
                ++count;
            }
        }
        p = lf ? lineEnd + 1 : end;
    }
    if (headerBegin < 0)
        return false;
    // A header that cannot have as many fields as the data lines need is the
    // reference's to refuse: it is not decoded and read here first, out of
    // reach of the poll, when it is a line of gigabytes. It has at most one
    // field more than it has separators, exactly that without quotes (the
    // separator's byte never stands inside a character).
    {
        const char *const header = begin + headerBegin;
        const qsizetype length = headerEnd - headerBegin;
        const qsizetype most = std::count(header, header + length, separator) + 1;
        const bool quotes = std::memchr(header, '"', size_t(length)) != nullptr;
        if (count == 0 || most < count || (!quotes && most > qsizetype(count) + 1))
            return false;
    }

    std::vector<Field> fields;
    {
        const QString header = decodedLine(begin + headerBegin, begin + headerEnd);
        if (!headerFits(header, headerLine, count, out, separator)
            || !splitHeader(header, headerLine, fields, out, separator))
            return false;
    }
    if (!takeNames(fields, count, headerLine, out))
        return false;
    if (count == 0)
        return true;

    // The first data line tells whether rows are named.
    const char *fieldEnd = nullptr;
    bool quoted = false;
    const char *lineBegin = nullptr;
    const char *lineEnd = nullptr;
    {
        LineWalk lines(begin + headerEnd, end);
        if (!lines.next(lineBegin, lineEnd)
            || !firstFieldEnd(lineBegin, lineEnd, fieldEnd, quoted, separator))
            return false;
        qsizetype fieldCount = 1;
        for (const char *p = fieldEnd; p < lineEnd; ++p)
            fieldCount += *p == separator;
        if (fieldCount != count && fieldCount != count + 1)
            return false;
        out.rowNames = fieldCount == count + 1;
    }

    // Check every first field, and note the row names' bytes, which become
    // blanks below so that the plain reader sees only numbers.
    std::vector<std::pair<qsizetype, qsizetype>> blanked;
    blanked.reserve(out.rowNames ? size_t(count) + 1 : 1);
    blanked.emplace_back(0, headerEnd);
    LineWalk lines(begin + headerEnd, end);
    for (int k = 0; k < count; ++k) {
        if (!lines.next(lineBegin, lineEnd)
            || !firstFieldEnd(lineBegin, lineEnd, fieldEnd, quoted, separator))
            return false;
        if (!out.rowNames) {
            if (quoted)
                return false;
            continue;
        }
        if (fieldEnd == lineEnd)
            return false;
        Field field;
        qsizetype next = -1;
        if (takeField(decodedLine(lineBegin, fieldEnd), 0, field, next, separator) != Syntax::Ok
            || field.text != out.names[size_t(k)])
            return false;
        // The numbers must keep the line from looking blank.
        bool visible = false;
        for (const char *p = fieldEnd + 1; p < lineEnd && !visible; ++p)
            visible = static_cast<unsigned char>(*p) < 0x80 && !isInlineSpace(*p);
        if (!visible)
            return false;
        blanked.emplace_back(lineBegin - begin, fieldEnd + 1 - begin);
    }

    // With decimal commas between semicolons, the numbers are read from one
    // copy with points in their place, and the bytes stay as they are; else
    // in place.
    const bool decimalCommas = separator == ';' && bytes.contains(',');
    QByteArray points;
    if (decimalCommas) {
        points = QByteArray(size, Qt::Uninitialized);
        std::replace_copy(begin, end, points.data(), ',', '.');
    } else {
        saved.reserve(blanked.size());
    }
    QByteArray &numbersText = decimalCommas ? points : bytes;
    char *const writable = numbersText.data(); // the caller moved the bytes in: no copy
    for (const auto &range : blanked) {
        if (!decimalCommas)
            saved.emplace_back(range.first,
                               QByteArray(writable + range.first, range.second - range.first));
        std::memset(writable + range.first, ' ', size_t(range.second - range.first));
    }
    FrameText numbers;
    readFrameText(numbersText, numbers, 0, poll, separator);
    if (numbers.status == FrameText::Cancelled) {
        out = LabelledText();
        out.status = LabelledText::Cancelled;
        return true;
    }
    if (numbers.status != FrameText::Ok || numbers.count != count)
        return false;
    out.cells.swap(numbers.cells);
    out.byStream = numbers.byStream;
    return true;
}

} // namespace

bool isMissingValue(QStringView field)
{
    const QStringView text = field.trimmed();
    return text.isEmpty() || text == QLatin1String("NA");
}

bool fillTriangle(LabelledText &text)
{
    const size_t n = size_t(text.count);
    if (n < 2 || text.missing.size() != n * n)
        return false;
    bool upper = true, lower = true;
    for (size_t r = 0; r < n; ++r) {
        for (size_t c = 0; c < n; ++c) {
            if (r == c)
                continue;
            const bool gone = text.missing[r * n + c] != 0;
            // Upper missing: every cell above the diagonal, none below.
            upper = upper && gone == (c > r);
            lower = lower && gone == (c < r);
        }
    }
    if (!upper && !lower)
        return false;
    for (size_t r = 0; r < n; ++r) {
        for (size_t c = 0; c < n; ++c) {
            if (r != c && text.missing[r * n + c])
                text.cells[r * n + c] = text.cells[c * n + r];
        }
    }
    return true;
}

namespace {

// How much of a file's first non-blank line is looked at to tell a labelled
// file from a plain one: its first fields decide for every file that loads,
// and a line of gigabytes is never decoded whole.
constexpr qsizetype sniffBytes = 1 << 20;

// The file's first non-blank line as QTextStream reads it; false when there
// is none. A line longer than sniffBytes is cut there, and `cut` says so.
bool firstTextLine(const QByteArray &bytes, QString &line, bool &cut)
{
    // The common file is plain ASCII up to the end of its first non-blank
    // line, which the stream would read byte for byte: only an LF ends a
    // line, and one CR before it is dropped. Anything else (a byte-order
    // mark, other bytes, no LF at all) is left to the stream itself.
    cut = false;
    const char *const begin = bytes.constData();
    const char *const end = begin + bytes.size();
    const char *lineStart = begin;
    // Where the first line that is not blank in bytes starts (the latest
    // line start when the scan stops before one): the stream reads no
    // further than sniffBytes past it.
    const char *firstText = nullptr;
    for (const char *p = begin; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\n') {
            if (firstText) {
                const char *lineEnd = p;
                if (lineEnd > lineStart && lineEnd[-1] == '\r')
                    --lineEnd;
                line = QString::fromLatin1(lineStart, lineEnd - lineStart);
                return true;
            }
            lineStart = p + 1;
            continue;
        }
        if ((c < 0x20 || c >= 0x7f) && (c < '\t' || c > '\r'))
            break;
        if (!firstText && !isInlineSpace(*p))
            firstText = lineStart;
        if (firstText && p - firstText >= sniffBytes)
            break;
    }
    if (!firstText)
        firstText = lineStart;
    const qsizetype readable = qMin<qsizetype>(bytes.size(), firstText - begin + sniffBytes);
    QBuffer buffer;
    buffer.setData(readable < bytes.size() ? bytes.left(readable) : bytes);
    buffer.open(QIODevice::ReadOnly);
    QTextStream stream(&buffer);
    do {
        line = stream.readLine();
        if (line.isNull())
            return false;
    } while (line.trimmed().isEmpty());
    // The line went on past what was read.
    cut = readable < bytes.size() && stream.atEnd() && bytes[readable - 1] != '\n';
    return true;
}

// A line cut short loses its last field, which may go on: the fields left are
// whole. With none left, the line is the empty text.
QString wholeFields(const QString &line, bool cut, char separator)
{
    if (!cut)
        return line;
    return line.left(qMax<qsizetype>(line.lastIndexOf(QLatin1Char(separator)), 0));
}

// Whether a file whose first non-blank line is `line` is labelled.
bool isLabelledLine(const QString &line, char separator)
{
    Field field;
    qsizetype next = -1;
    Syntax syntax = takeField(line, 0, field, next, separator);
    if (field.quoted || field.text.isEmpty())
        return true;
    for (;;) {
        if (syntax == Syntax::Ok && !field.quoted) {
            bool number = false;
            numberField(field.text, separator).toFloat(&number);
            if (number)
                return false;
        }
        if (next < 0)
            return true;
        syntax = takeField(line, next, field, next, separator);
    }
}

} // namespace

bool isLabelledText(const QByteArray &bytes, char separator)
{
    QString line;
    bool cut = false;
    return firstTextLine(bytes, line, cut)
           && isLabelledLine(wholeFields(line, cut, separator), separator);
}

bool refusedAsPlainWithCommas(const QByteArray &bytes)
{
    QString line;
    bool cut = false;
    if (!firstTextLine(bytes, line, cut))
        return false;
    line = wholeFields(line, cut, ',');
    if (isLabelledLine(line, ','))
        return false;
    // The plain reader's first field, as it converts it.
    const qsizetype comma = line.indexOf(QLatin1Char(','));
    bool number = false;
    line.left(comma < 0 ? line.size() : comma).toFloat(&number);
    return !number;
}

void readLabelledTextReference(QIODevice &device, LabelledText &out, ReadPoll *poll, char separator)
{
    const QChar sep = QLatin1Char(separator);
    out = LabelledText();
    out.byStream = true;
    const qint64 start = device.pos();
    const auto cancel = [&out] {
        out = LabelledText();
        out.status = LabelledText::Cancelled;
        out.byStream = true;
    };

    // The records one at a time: each starts on a non-blank line and takes
    // the lines after it (blank ones too) while a quoted name is open,
    // joined with LF. `number` is the line where the record starts. Lines
    // go straight into the record, which is all that is held.
    QString record;
    int number = 0;
    int read = 0; // lines read so far
    const auto nextRecord = [&](TextLines &lines, bool header) {
        do {
            if (!lines.readLine(record))
                return false;
            ++read;
        } while (QStringView(record).trimmed().isEmpty());
        number = read;
        RecordScan scan(header, separator);
        while (scan.endsInQuote(record)) {
            const qsizetype joined = record.size();
            record += QLatin1Char('\n');
            if (!lines.appendLine(record)) {
                record.truncate(joined);
                return !lines.cancelled();
            }
            ++read;
        }
        return true;
    };

    // First the count of records: the header and the data records.
    int records = 0;
    {
        TextLines lines(device, poll);
        while (nextRecord(lines, records == 0))
            ++records;
    }
    if (poll && poll->isCancelled())
        return cancel();
    if (records == 0 || !device.seek(start))
        return;
    const int count = records - 1;

    TextLines lines(device, poll);
    read = 0;
    // The records were counted, so only a cancel ends them early.
    if (!nextRecord(lines, true))
        return cancel();
    {
        std::vector<Field> fields;
        if (!headerFits(record, number, count, out, separator)
            || !splitHeader(record, number, fields, out, separator))
            return;
        if (!takeNames(fields, count, number, out))
            return;
    }

    for (int k = 0; k < count; ++k) {
        if (!nextRecord(lines, false))
            return cancel();
        Field first;
        qsizetype next = -1;
        const Syntax syntax = takeField(record, 0, first, next, separator);
        if (syntax != Syntax::Ok) {
            out.status = syntax == Syntax::UnterminatedQuote ? LabelledText::UnterminatedQuote
                                                             : LabelledText::TextAfterQuote;
            out.line = number;
            out.field = 1;
            std::vector<float>().swap(out.cells);
            return;
        }
        // After the first field the record is split at every comma: numbers
        // are never quoted, so a quote there only makes a bad number.
        const int fieldCount = next < 0 ? 1 : 2 + int(QStringView(record).mid(next).count(sep));
        if (k == 0)
            out.rowNames = fieldCount == count + 1;
        if (fieldCount != (out.rowNames ? count + 1 : count)) {
            out.status = k == 0 ? LabelledText::BadFirstLineCount : LabelledText::BadLineCount;
            out.line = number;
            out.fields = fieldCount;
            std::vector<float>().swap(out.cells);
            return;
        }
        if (out.rowNames && first.text != out.names[size_t(k)]) {
            out.status = LabelledText::RowNameMismatch;
            out.line = number;
            out.name = first.text;
            out.expected = out.names[size_t(k)];
            std::vector<float>().swap(out.cells);
            return;
        }
        // Without row names the numbers start with the first field as
        // written, up to its comma.
        qsizetype from = out.rowNames ? next : 0;
        for (int j = 0; j < count; ++j) {
            qsizetype comma = record.indexOf(sep, from);
            if (comma < 0)
                comma = record.size();
            bool ok = false;
            const QStringView field = QStringView(record).mid(from, comma - from);
            // A quoted first field is a name where a number belongs.
            float value =
                j == 0 && !out.rowNames && first.quoted ? 0.0f : numberValue(field, separator, &ok);
            const bool quotedName = j == 0 && !out.rowNames && first.quoted;
            if (!ok && !quotedName && isMissingValue(field)) {
                // Where pandas and R write a missing value.
                if (out.missing.empty())
                    out.missing.assign(size_t(count) * size_t(count), 0);
                out.missing[out.cells.size()] = 1;
                value = qQNaN();
                ok = true;
            }
            if (!ok) {
                out.status = LabelledText::BadValue;
                out.line = number;
                out.field = j + 1;
                out.expected = out.names[size_t(j)];
                out.name = quotedName ? QLatin1Char('"') + first.text + QLatin1Char('"')
                                      : field.trimmed().toString();
                std::vector<float>().swap(out.cells);
                std::vector<char>().swap(out.missing);
                return;
            }
            out.cells.push_back(value);
            from = comma + 1;
        }
    }
}

void readLabelledText(QByteArray bytes, LabelledText &out, ReadPoll *poll, char separator)
{
    out = LabelledText();
    std::vector<std::pair<qsizetype, QByteArray>> saved;
    if (readFast(bytes, out, saved, poll, separator))
        return;
    for (const auto &range : saved)
        std::memcpy(bytes.data() + range.first, range.second.constData(),
                    size_t(range.second.size()));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    readLabelledTextReference(buffer, out, poll, separator);
}

QString labelledField(const QString &name)
{
    bool number = false;
    name.toFloat(&number);
    if (!number && name.trimmed() == name && !name.contains(QLatin1Char(','))
        && !name.contains(QLatin1Char('"')) && !name.contains(QLatin1Char('\n'))
        && !name.contains(QLatin1Char('\r')) && !name.isEmpty())
        return name;
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray labelledFileText(const std::vector<QString> &names, const float *cells)
{
    const size_t count = names.size();
    QByteArray text;
    text.reserve(qsizetype(count * count * 10 + 64));
    std::vector<QByteArray> fields;
    fields.reserve(count);
    for (const QString &name : names) {
        fields.push_back(labelledField(name).toUtf8());
        text += ',';
        text += fields.back();
    }
    text += '\n';
    for (size_t r = 0; r < count; ++r) {
        text += fields[r];
        for (size_t c = 0; c < count; ++c) {
            text += ',';
            appendShortestFloatText(text, cells[r * count + c]);
        }
        text += '\n';
    }
    return text;
}
