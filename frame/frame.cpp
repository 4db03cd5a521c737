/*
 * Holds a square table of floats with one name per position, shared by rows and columns, and moves
 * it between memory and text files. A load reads the whole file, unpacks gzip data, picks a
 * separator and parses a labelled or a plain table into locals, which replace the frame's contents
 * only once the file has proved valid. A refused file is described by a LoadError and thrown
 * through raiseLoadError, while a cancelled load returns false. Assignment, init, viewCells and
 * load all start their change with clear(), which releases the old cells unless the frame only
 * views them. The cell count and the name list must stay the same length, because name lookups are
 * checked against the cell count alone.
 */
#include "frame/frame.h"

#include "app/general_exception.h"
#include "frame/atomic_file.h"
#include "frame/cell_memory.h"
#include "frame/file_access.h"
#include "frame/float_field.h"
#include "frame/frame_reader.h"
#include "frame/gzip_text.h"
#include "frame/labelled_text.h"
#include "frame/load_error.h"
#include "frame/read_poll.h"
#include "frame/read_watcher.h"
#include "frame/visible_text.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {
const char *const moduleName = "frame";

// The first bytes of a file (of its text, when compressed) kept to show the
// likely cause of a refusal.
constexpr qsizetype headBytes = 4096;

// Raises a LoadFailure carrying `error`, with the message made from it.
[[noreturn]] void raiseLoadError(const LoadError &error)
{
    // Every message below is thrown through this lambda, so the exception carries the structured
    // error as well as its text. The cases need no break because the throwing calls do not come
    // back.
    const auto thrower = [&error](const char *message) { throw LoadFailure(message, error); };
    // The UTF-8 bytes are held in a local because `f` points into them and is used by the messages
    // further down.
    const QByteArray file = error.path.toUtf8();
    const char *const f = file.constData();
    const int line = error.line;
    switch (error.kind) {
    case LoadError::None:
    case LoadError::Incompatible:
        break;
    case LoadError::OpenFailed:
        throwGeneralExceptionThrough(thrower, moduleName, __LINE__, "Failed to open file [%s]", f);
    case LoadError::TooLarge:
        throwGeneralExceptionThrough(thrower, moduleName, __LINE__,
                                     "File [%s] is too large to load", f);
    case LoadError::GzipTooLarge:
        throwGeneralExceptionThrough(thrower, moduleName, __LINE__,
                                     "File [%s] is compressed and holds more than 4 GiB of text",
                                     f);
    case LoadError::GzipCorrupt:
        throwGeneralExceptionThrough(thrower, moduleName, __LINE__,
                                     "File [%s] starts as gzip data but is damaged or cut short",
                                     f);
    case LoadError::PlainFieldCount:
        throwGeneralExceptionThrough(thrower, moduleName, __LINE__,
                                     "Line [%d] has invalid concept count", error.dataLine);
    case LoadError::PlainValue:
        throwGeneralExceptionThrough(thrower, moduleName, __LINE__,
                                     "value at line [%d] index [%d] isn't a valid float",
                                     error.dataLine, error.field);
    case LoadError::UnterminatedQuote:
        throwGeneralExceptionThrough(thrower, moduleName, __LINE__,
                                     "File [%s] file line [%d]: field [%d] opens a quote that the "
                                     "file does not close",
                                     f, line, error.field);
    case LoadError::TextAfterQuote:
        throwGeneralExceptionThrough(thrower, moduleName, __LINE__,
                                     "File [%s] file line [%d]: field [%d] has text after its "
                                     "closing quote",
                                     f, line, error.field);
    case LoadError::NoDataLines:
        throwGeneralExceptionThrough(thrower, moduleName, __LINE__,
                                     "File [%s] file line [%d]: the header is followed by no data "
                                     "line",
                                     f, line);
    case LoadError::HeaderCount:
        throwGeneralExceptionThrough(thrower, moduleName, __LINE__,
                                     "File [%s] file line [%d]: the header has [%d] fields; [%d] "
                                     "data lines need [%d] names, or a corner and [%d] names",
                                     f, line, error.fields, error.count, error.count, error.count);
    case LoadError::EmptyName:
        throwGeneralExceptionThrough(thrower, moduleName, __LINE__,
                                     "File [%s] file line [%d]: header field [%d] is an empty name",
                                     f, line, error.field);
    case LoadError::DuplicateName:
        throwGeneralExceptionThrough(thrower, moduleName, __LINE__,
                                     "File [%s] file line [%d]: header field [%d] repeats the name "
                                     "[%s] of field [%d]",
                                     f, line, error.field, error.name.toUtf8().constData(),
                                     error.otherField);
    case LoadError::FirstLineCount:
        throwGeneralExceptionThrough(thrower, moduleName, __LINE__,
                                     "File [%s] file line [%d] has [%d] fields; expected [%d] "
                                     "numbers, or a row name and [%d] numbers",
                                     f, line, error.fields, error.count, error.count);
    case LoadError::LineCount:
        // The two messages differ because the first data line fixed whether rows start with a
        // name; later lines are measured against that choice.
        if (error.rowNames) {
            throwGeneralExceptionThrough(thrower, moduleName, __LINE__,
                                         "File [%s] file line [%d] has [%d] fields; expected a "
                                         "row name and [%d] numbers, as on the first data line",
                                         f, line, error.fields, error.count);
        }
        throwGeneralExceptionThrough(thrower, moduleName, __LINE__,
                                     "File [%s] file line [%d] has [%d] fields; expected [%d] "
                                     "numbers, as on the first data line",
                                     f, line, error.fields, error.count);
    case LoadError::RowNameMismatch:
        throwGeneralExceptionThrough(thrower, moduleName, __LINE__,
                                     "File [%s] file line [%d]: row name [%s] differs from column "
                                     "name [%s]",
                                     f, line, error.name.toUtf8().constData(),
                                     error.column.toUtf8().constData());
    case LoadError::LabelledValue:
        throwGeneralExceptionThrough(thrower, moduleName, __LINE__,
                                     "File [%s] file line [%d]: value [%d] (column [%s]) isn't a "
                                     "valid float: [%s]",
                                     f, line, error.field, error.column.toUtf8().constData(),
                                     error.text.toUtf8().constData());
    }
    // Reached only for the kinds that break out of the switch, or a value it does not list, so the
    // function still ends in a throw as [[noreturn]] demands.
    throwGeneralExceptionThrough(thrower, moduleName, __LINE__, "File [%s] could not be read", f);
}

QString countWords(int count, const char *what)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(what));
}

// The value for a labelled file's problem, or kind None when there is none.
LoadError labelledError(const QString &path, const LabelledText &text)
{
    LoadError e;
    e.path = path;
    e.line = text.line;
    e.field = text.field;
    e.fields = text.fields;
    e.count = text.count;
    e.otherField = text.otherField;
    e.rowNames = text.rowNames;
    // The line, field and count numbers are copied above for every status; the switch adds the
    // kind, the offending text and the wording of what was expected. The switch has no default.
    switch (text.status) {
    case LabelledText::Ok:
    case LabelledText::Cancelled:
        break;
    case LabelledText::UnterminatedQuote:
        e.kind = LoadError::UnterminatedQuote;
        e.expected = QStringLiteral("a closing double quote");
        break;
    case LabelledText::TextAfterQuote:
        e.kind = LoadError::TextAfterQuote;
        e.expected = QStringLiteral("a separator after the closing quote");
        break;
    case LabelledText::NoDataLines:
        e.kind = LoadError::NoDataLines;
        e.expected = QStringLiteral("lines of numbers after the names");
        break;
    case LabelledText::BadHeaderCount:
        e.kind = LoadError::HeaderCount;
        // One arg() call replaces both %1 markers, so a count of 3 gives "3 names, or an empty
        // corner and 3 names".
        e.expected =
            QStringLiteral("%1, or an empty corner and %1").arg(countWords(text.count, "names"));
        break;
    case LabelledText::EmptyName:
        e.kind = LoadError::EmptyName;
        e.expected = QStringLiteral("a name");
        break;
    case LabelledText::DuplicateName:
        e.kind = LoadError::DuplicateName;
        e.name = text.name;
        e.text = visibleExcerpt(text.name);
        e.expected = QStringLiteral("a name not used before");
        break;
    case LabelledText::BadFirstLineCount:
        e.kind = LoadError::FirstLineCount;
        e.expected =
            QStringLiteral("%1, or a row name and %1").arg(countWords(text.count, "numbers"));
        break;
    case LabelledText::BadLineCount:
        e.kind = LoadError::LineCount;
        e.expected = text.rowNames
                         ? QStringLiteral("a row name and ") + countWords(text.count, "numbers")
                         : countWords(text.count, "numbers");
        break;
    case LabelledText::RowNameMismatch:
        e.kind = LoadError::RowNameMismatch;
        e.name = text.name;
        // For this status `expected` holds the column name that the row name had to match. The
        // full names go into the error for the message, the excerpts into the text meant for
        // display.
        e.column = text.expected;
        e.text = visibleExcerpt(text.name);
        e.expected = QStringLiteral("the row name \"%1\"").arg(visibleExcerpt(text.expected));
        break;
    case LabelledText::BadValue:
        e.kind = LoadError::LabelledValue;
        // A bad value uses the same two fields differently: `expected` is the name of the column
        // and `name` is the text that is not a number.
        e.column = text.expected;
        e.text = visibleExcerpt(text.name);
        e.expected = QStringLiteral("a number");
        break;
    }
    return e;
}

// Where the `dataLine`-th non-blank line of a plain file stands as an editor
// counts lines, and its text or, for a `field` above 0, that field's text,
// trimmed. `line` stays 0 for text the bytes alone do not place (UTF-16).
void locatePlainLine(const QByteArray &bytes, char separator, int dataLine, int field, int &line,
                     QString &text)
{
    // For example, with "1,2\n\n3,x\n", comma, dataLine 2 and field 2, the blank second line
    // raises `number` but not `kept`, so `line` becomes 3. The search for the field then starts
    // after the comma at index 1, finds no further comma, and `text` becomes "x".
    line = 0;
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff"))
        return;
    // The three bytes of a UTF-8 mark are skipped so that they do not become part of the first
    // field's text.
    qsizetype from = bytes.startsWith("\xef\xbb\xbf") ? 3 : 0;
    int number = 0;
    int kept = 0;
    // The bound includes the size itself: text that ends in a line feed gives one last empty line,
    // which is counted in `number` but is blank and so never matches.
    while (from <= bytes.size()) {
        qsizetype lf = bytes.indexOf('\n', from);
        if (lf < 0)
            lf = bytes.size();
        QString content = QString::fromUtf8(bytes.constData() + from, lf - from);
        ++number;
        // The order of the tests matters: `kept` goes up only for a line that is not blank, which
        // keeps it in step with the reader's count of data lines.
        if (!QStringView(content).trimmed().isEmpty() && ++kept == dataLine) {
            line = number;
            // The text is cut from the line in place, trimmed as
            // QString::trimmed does: one line may be most of the file.
            qsizetype begin = 0;
            qsizetype end = content.size();
            if (field > 0) {
                // Each pass moves `begin` just past one more separator, so after field - 1 passes
                // it stands at the wanted field. If the line has too few separators, the function
                // returns with `line` set and `text` as the caller passed it.
                for (int k = 1; k < field; ++k) {
                    begin = content.indexOf(QLatin1Char(separator), begin);
                    if (begin < 0)
                        return;
                    ++begin;
                }
                const qsizetype next = content.indexOf(QLatin1Char(separator), begin);
                if (next >= 0)
                    end = next;
            }
            while (begin < end && content.at(begin).isSpace())
                ++begin;
            while (end > begin && content.at(end - 1).isSpace())
                --end;
            text = std::move(content);
            // The tail is cut before the front because `end` is an index into the whole line;
            // removing the front first would shift it by `begin`.
            text.truncate(end);
            text.remove(0, begin);
            return;
        }
        if (lf >= bytes.size())
            break;
        from = lf + 1;
    }
}

// Reads the whole file into `bytes`, asking the poll between blocks and
// showing each block to the watcher; false when either stopped the read.
bool readWholeFile(QFile &file, QByteArray &bytes, ReadPoll *poll, ReadWatcher *watcher)
{
    // With nobody to ask or to show blocks to, the file is read in a single call and the read
    // cannot be stopped.
    if (!poll && !watcher) {
        bytes = file.readAll();
        return true;
    }
    const qint64 block = ReadPoll::defaultStep;
    // One byte more than the file's size, so the read that finds the end
    // needs no room of its own: growing the array would copy the whole file.
    bytes.resize(qMax<qint64>(file.size(), 0) + 1);
    qint64 have = 0;
    for (;;) {
        if (have == bytes.size()) // the file is longer than it said
            bytes.resize(have + block);
        const qint64 got = file.read(bytes.data() + have, qMin(block, bytes.size() - have));
        if (got <= 0)
            break;
        // The watcher sees only the bytes that just arrived. The view points into `bytes`, and a
        // later resize may move that array, so the view must not be kept beyond the call.
        if (watcher && !watcher->bytesRead(QByteArrayView(bytes.constData() + have, got)))
            return false;
        have += got;
        if (!keepReading(poll, got))
            return false;
    }
    // Drops the spare byte and whatever else was not filled. The watcher is told of the end only
    // after a complete read, and its answer can still turn the load down.
    bytes.resize(have);
    return !watcher || watcher->finished();
}

} // namespace

Frame::Frame()
    : cells(nullptr)
    , count(0)
{
}

Frame::Frame(const Frame &other)
    : Frame()
{
    *this = other;
}

Frame &Frame::operator=(const Frame &other)
{
    // Without this test clear() would empty the source before it is copied.
    if (this == &other)
        return *this;
    clear();
    // The multiplication is done in size_t because an int overflows from a count of 46341 on: its
    // square is 2147488281, above the largest 32-bit int.
    const size_t cellCount = size_t(other.count) * size_t(other.count);
    if (cellCount > 0) {
        // The copy gets cells of its own even when `other` only views its cells, since clear() has
        // reset cellsViewed. `count` is set after this step, so if the allocation throws, the
        // frame is left empty and not with a count that has no cells behind it.
        cells = allocateCells(cellCount);
        std::copy(other.cells, other.cells + cellCount, cells);
    }
    count = other.count;
    frameName = other.frameName;
    filledBySymmetry = other.filledBySymmetry;
    diagonalRead = other.diagonalRead;
    conceptNames.reserve(other.conceptNames.size());
    for (const QString &concept : other.conceptNames)
        conceptNames.push_back(concept);
    return *this;
}

Frame::~Frame()
{
    clear();
}

void Frame::clear()
{
    // Viewed cells belong to whoever passed them to viewCells, so only the pointer is dropped. The
    // flag is reset right after, because the next cells this frame holds may be its own.
    if (!cellsViewed)
        releaseCells(cells);
    cellsViewed = false;
    cells = nullptr;
    count = 0;
    conceptNames.clear();
    frameName = QLatin1String("");
    filledBySymmetry = false;
    diagonalRead.clear();
}

int Frame::conceptCount() const
{
    return count;
}

const QString &Frame::name() const
{
    return frameName;
}

void Frame::setName(const QString &name)
{
    frameName = name;
}

float *Frame::data()
{
    return cells;
}

const float *Frame::data() const
{
    return cells;
}

void Frame::checkIndices(int row, int column) const
{
    // Negative indices are refused with the same messages: no access outside
    // the array is ever made.
    if (row < 0 || row >= count)
        throwGeneralException(moduleName, __LINE__, "index [%d] is out of bounds", row);
    if (column < 0 || column >= count)
        throwGeneralException(moduleName, __LINE__, "indes [%d] is out of bounds", column);
}

const float &Frame::cell(int row, int column) const
{
    checkIndices(row, column);
    // Cells lie row by row: with a count of 4, row 1 and column 2 give index 1 * 4 + 2 = 6. The
    // casts come before the product so that large frames do not overflow an int.
    return cells[size_t(row) * size_t(count) + size_t(column)];
}

float &Frame::cell(int row, int column)
{
    checkIndices(row, column);
    return cells[size_t(row) * size_t(count) + size_t(column)];
}

int Frame::findConcept(const QString &concept) const
{
    // A linear search that gives the first match when a name occurs twice. An unknown name ends in
    // the exception below, so callers never get an index that needs checking.
    for (size_t i = 0; i < conceptNames.size(); ++i) {
        if (conceptNames[i] == concept)
            return int(i);
    }
    throwGeneralException(moduleName, __LINE__, "Failed to find concept [%s]",
                          concept.toUtf8().constData());
}

const float &Frame::cell(const QString &rowConcept, const QString &columnConcept) const
{
    // Each access by name scans the list twice; a loop over many cells is cheaper with indices
    // found once.
    const int row = findConcept(rowConcept);
    const int column = findConcept(columnConcept);
    return cell(row, column);
}

float &Frame::cell(const QString &rowConcept, const QString &columnConcept)
{
    const int row = findConcept(rowConcept);
    const int column = findConcept(columnConcept);
    return cell(row, column);
}

const QString &Frame::conceptName(int index) const
{
    // The index is checked against `count`, not against the list's length, which is why every
    // method that sets one must set the other to match.
    if (index < 0 || index >= count)
        throwGeneralException(moduleName, __LINE__, "index [%d] is out of bounds", index);
    return conceptNames[size_t(index)];
}

void Frame::concepts(std::vector<QString> &out) const
{
    out.clear();
    out.insert(out.end(), conceptNames.begin(), conceptNames.end());
}

bool Frame::wasFilledBySymmetry() const
{
    return filledBySymmetry;
}

const std::vector<float> &Frame::fileDiagonal() const
{
    // Filled only by load, or copied from another frame by assignment; after init, viewCells or
    // clear it is empty, so its length need not equal conceptCount().
    return diagonalRead;
}

bool Frame::isCompatible(const Frame &other) const
{
    // Order counts as well as content: frames named A, B and B, A are not compatible, since cells
    // are matched by index and not by name.
    if (count != other.count)
        return false;
    // Position by position, without copying the lists.
    if (conceptNames.size() != other.conceptNames.size())
        return false;
    for (size_t i = 0; i < conceptNames.size(); ++i) {
        if (conceptNames[i] != other.conceptNames[i])
            return false;
    }
    return true;
}

void Frame::checkCompatible(const Frame &other) const
{
    if (!isCompatible(other)) {
        throwGeneralException(moduleName, __LINE__, "Frames [%s] and [%s] are not compatible",
                              frameName.toUtf8().constData(), other.frameName.toUtf8().constData());
    }
}

void Frame::difference(const Frame &a, const Frame &b, Frame &out)
{
    // The check comes first so that `out` is untouched when the frames do not match. Copying `a`
    // then gives `out` its size, names and frame name. `out` may be `a` itself, but it must not be
    // `b`, whose cells the copy would replace before they are subtracted.
    a.checkCompatible(b);
    out = a;
    const int n = a.conceptCount();
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            out.cell(i, j) = a.cell(i, j) - b.cell(i, j);
    }
}

void Frame::init(int n)
{
    clear();
    if (n < 0)
        n = 0;
    // A negative size has become 0 by now, so the conversion to size_t cannot turn it into a huge
    // number.
    const size_t cellCount = size_t(n) * size_t(n);
    cells = allocateCells(cellCount);
    count = n;
    conceptNames.reserve(size_t(n));
    // The names count up from "A": a size of 3 gives A, B, C, and a size of 28 ends in Z, AA, AB.
    // No cell values are set here.
    QString concept = QStringLiteral("A");
    for (int i = 0; i < n; ++i) {
        conceptNames.push_back(concept);
        nextConceptName(concept);
    }
}

void Frame::viewCells(const float *viewed, const std::vector<QString> &concepts)
{
    clear();
    // Read only: nothing that writes cells is called on a viewing frame.
    cells = const_cast<float *>(viewed);
    // From here on clear() leaves these cells alone. The caller must keep them alive while the
    // frame views them, and there must be as many as the square of the number of names, because
    // `count` is taken from the list.
    cellsViewed = true;
    count = int(concepts.size());
    conceptNames = concepts;
}

void Frame::load(const QString &path)
{
    // The empty function means that nothing is polled, so this load either succeeds or throws.
    load(path, std::function<bool()>());
}

// Returns false only when the poll or the watcher stopped the load, and throws when the file is
// refused. In both cases the frame keeps its former contents, because all results stay in locals
// until every check has passed.
bool Frame::load(const QString &path, const std::function<bool()> &keepGoing, ReadWatcher *watcher)
{
    QFile file;
    // Only regular files: a device would be read without end and a pipe with
    // no writer would block the window for good.
    LoadError failure;
    failure.path = path;
    if (!openRegularFile(path, file)) {
        failure.kind = LoadError::OpenFailed;
        failure.expected = QStringLiteral("a readable regular file");
        raiseLoadError(failure);
    }

    ReadPoll poll(keepGoing);
    // A null poll tells the helpers that nobody can cancel; readWholeFile then takes its
    // single-call path if there is no watcher either.
    ReadPoll *const polled = keepGoing ? &poll : nullptr;
    FrameText text;
    LabelledText labelled;
    bool isLabelled = false;
    float *newCells = nullptr;
    std::vector<QString> newConcepts;
    bool compressed = false;
    bool symmetric = false;
    // What a refused file's first bytes suggest; the bytes of a plain file
    // that was refused, to place its problem.
    QByteArray head;
    bool headIsWhole = true;
    QByteArray plainBytes;
    char plainSeparator = ',';
    try {
        // One read of the whole file. A memory map measured several times
        // slower here, and a file truncated by another program while mapped
        // would end the process.
        QByteArray bytes;
        if (!readWholeFile(file, bytes, polled, watcher))
            return false;
        // Taken now because `bytes` is handed over to a reader later and may be gone when a
        // refusal has to be explained.
        head = bytes.left(headBytes);
        headIsWhole = head.size() == bytes.size();
        if (isGzipData(bytes)) {
            QByteArray inside;
            const GzipStatus unpacked = gunzipText(bytes, inside, gzipLoadLimit(), polled);
            if (unpacked == GzipStatus::Cancelled)
                return false;
            if (unpacked == GzipStatus::TooLarge) {
                failure.kind = LoadError::GzipTooLarge;
                failure.expected = QStringLiteral("at most 4 GiB of text inside");
                raiseLoadError(failure);
            }
            if (unpacked == GzipStatus::Corrupt) {
                failure.kind = LoadError::GzipCorrupt;
                failure.expected = QStringLiteral("whole gzip data");
                raiseLoadError(failure);
            }
            // The text takes the place of the compressed bytes, which end up in `inside` and are
            // released at the end of this block, before the parsing asks for memory of its own.
            bytes.swap(inside);
            compressed = true;
            // Past the compression, the text shows the cause.
            head = bytes.left(headBytes);
            headIsWhole = head.size() == bytes.size();
        }
        // Reads `input` with `separator` between fields; false when cancelled.
        const auto readAs = [&](QByteArray input, char separator) {
            // Both results are reset because several separators may be tried in turn. The labelled
            // path never sets text.status, yet the final check reads it, so a refusal left over
            // from an earlier plain reading would reject a good labelled file.
            text = FrameText();
            labelled = LabelledText();
            plainBytes = QByteArray();
            isLabelled = isLabelledText(input, separator);
            if (isLabelled) {
                readLabelledText(std::move(input), labelled, polled, separator);
                return labelled.status != LabelledText::Cancelled;
            }
            readFrameText(input, text, 0, polled, separator);
            // Kept only while refused: a frame that reads needs them no more.
            plainBytes = text.status == FrameText::Ok ? QByteArray() : input;
            plainSeparator = separator;
            return text.status != FrameText::Cancelled;
        };
        // The other separators to try, in turn, once the file does not read
        // with commas: the one its first line suggests, then the one the
        // bytes outside quotes of its first record suggest.
        std::vector<char> others;
        // At most two candidates result. Commas are left out since they are handled on their own,
        // and a separator that both searches find is tried once: semicolon twice gives one entry,
        // comma and tab give just the tab.
        for (const char found : { findSeparator(bytes), findSeparatorOutsideQuotes(bytes) }) {
            if (found != ',' && std::find(others.begin(), others.end(), found) == others.end())
                others.push_back(found);
        }
        if (others.empty()) {
            if (!readAs(std::move(bytes), ','))
                return false;
        } else {
            // A file that reads with commas between fields reads as it always
            // has, whatever its first line holds. Another separator's
            // problem is reported only when the file has its shape and a
            // value is wrong; else the file is refused as a comma file
            // always was.
            const auto shaped = [&] {
                // A wrong value still counts as the right shape, because the fields and lines add
                // up. Such a file is then reported with the bad value under this separator, which
                // says more than a field count taken with commas.
                return isLabelled
                           ? labelled.status == LabelledText::Ok
                                 || labelled.status == LabelledText::BadValue
                           : text.status == FrameText::Ok || text.status == FrameText::BadValue;
            };
            // Reads with each other separator until the file has its shape;
            // with `takeBytes`, the last read takes the bytes. False when
            // cancelled.
            bool hasShape = false;
            const auto readOthers = [&](bool takeBytes) {
                for (size_t k = 0; k < others.size() && !hasShape; ++k) {
                    // Only the very last attempt may take the bytes. The caller passes false when
                    // a reading with commas can still follow, as that one needs them.
                    const bool last = takeBytes && k + 1 == others.size();
                    if (!readAs(last ? std::move(bytes) : bytes, others[k]))
                        return false;
                    hasShape = shaped();
                }
                return true;
            };
            // Where a quick look shows the reading with commas fails, it is
            // made only when needed, after the others.
            if (!mayReadWithCommas(bytes) || refusedAsPlainWithCommas(bytes)) {
                if (!readOthers(false))
                    return false;
                // The reading with commas comes last here, so it can take the bytes, and its
                // result is the one reported. If another separator had the shape, this step is
                // skipped and that result stands.
                if (!hasShape && !readAs(std::move(bytes), ','))
                    return false;
            } else {
                if (!readAs(bytes, ','))
                    return false;
                const bool read =
                    isLabelled ? labelled.status == LabelledText::Ok : text.status == FrameText::Ok;
                if (!read) {
                    // Each further reading overwrites the shared results, so the outcome with
                    // commas is set aside. It is put back below if no other separator fits,
                    // together with its bytes and separator, which locatePlainLine needs to find
                    // the faulty line.
                    const FrameText commaText = text;
                    const LabelledText commaLabelled = labelled;
                    const bool commaIsLabelled = isLabelled;
                    const QByteArray commaBytes = plainBytes;
                    if (!readOthers(true))
                        return false;
                    if (!hasShape) {
                        plainSeparator = ',';
                        plainBytes = commaBytes;
                        text = commaText;
                        labelled = commaLabelled;
                        isLabelled = commaIsLabelled;
                    }
                }
            }
        }
        if (isLabelled) {
            if (labelled.status == LabelledText::Ok) {
                // The triangle is filled while the cells are still in `labelled`. After the swaps
                // below, `text` holds the cells of either kind of file and the rest of the load
                // needs only one path.
                symmetric = fillTriangle(labelled);
                text.count = labelled.count;
                text.cells.swap(labelled.cells);
                newConcepts.swap(labelled.names);
            }
        }
        if (text.status == FrameText::Ok && (!isLabelled || labelled.status == LabelledText::Ok)) {
            const size_t cellCount = size_t(text.count) * size_t(text.count);
            // The allocation comes after the last point where the load can be cancelled, so no
            // return of false has cells to release. Room for the names is reserved inside the try
            // as well, so that running out of memory there is still reported as a file that is too
            // large.
            newCells = allocateCells(cellCount);
            std::copy(text.cells.begin(), text.cells.end(), newCells);
            newConcepts.reserve(size_t(text.count));
        }
    } catch (const std::bad_alloc &) {
        // The cells are not yet the frame's, so clear() would never release them; this is the one
        // place that must do it.
        releaseCells(newCells);
        failure.kind = LoadError::TooLarge;
        failure.expected = QStringLiteral("a file that fits in memory");
        // The size on disk, so for a gzip file it is that of the compressed data.
        failure.fileBytes = file.size();
        // What the first bytes show may explain a file that is not what it
        // seems; empty fields never take memory.
        failure.cause = likelyCause(head, headIsWhole);
        if (failure.cause == emptyFieldCause())
            failure.cause.clear();
        raiseLoadError(failure);
    }
    file.close();

    if (isLabelled && labelled.status != LabelledText::Ok) {
        LoadError error = labelledError(path, labelled);
        error.cause = likelyCause(head, headIsWhole);
        raiseLoadError(error);
    }
    if (text.status == FrameText::BadFieldCount || text.status == FrameText::BadValue) {
        const bool value = text.status == FrameText::BadValue;
        failure.kind = value ? LoadError::PlainValue : LoadError::PlainFieldCount;
        failure.dataLine = text.line;
        // Field 0 makes locatePlainLine give the whole line, which suits a wrong number of fields;
        // a wrong value asks for its own field only.
        failure.field = value ? text.field : 0;
        failure.count = text.count;
        QString found;
        // text.line counts non-blank lines, while failure.line is the line as an editor shows it;
        // the two differ as soon as a blank line stands above the problem.
        locatePlainLine(plainBytes, plainSeparator, text.line, failure.field, failure.line, found);
        failure.text = visibleExcerpt(found);
        failure.expected =
            value ? QStringLiteral("a number")
                  : QStringLiteral("%1 fields, one per non-blank line").arg(text.count);
        failure.cause = likelyCause(head, headIsWhole);
        // The reader saw the empty field itself, wherever it stands.
        if (failure.cause.isEmpty() && value && failure.line > 0 && found.isEmpty())
            failure.cause = emptyFieldCause();
        raiseLoadError(failure);
    }

    // The whole file is valid: only now does the frame change.
    clear();
    count = text.count;
    // The frame now owns the new cells, and a later clear() releases them.
    cells = newCells;
    // A plain file has no names of its own, so it gets the same generated ones as init.
    if (!isLabelled) {
        QString concept = QStringLiteral("A");
        for (int i = 0; i < count; ++i) {
            newConcepts.push_back(concept);
            nextConceptName(concept);
        }
    }
    conceptNames.swap(newConcepts);
    filledBySymmetry = symmetric;
    frameName = path.split(QLatin1Char('/')).last();
    // The ending goes only when the content really was gzip data: a compressed "b.csv.gz" is named
    // "b.csv", while plain text in a file called "b.csv.gz" keeps its full name. save() builds its
    // path from this name and writes uncompressed text.
    if (compressed && frameName.endsWith(QLatin1String(".gz")))
        frameName.chop(3);
    diagonalRead.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        float &diagonal = cells[size_t(i) * size_t(count) + size_t(i)];
        // The diagonal is kept aside before it is zeroed. For a count of 2 the diagonal cells are
        // at indices 0 and 3, so cells 1, 0.5, 0.5, 1 become 0, 0.5, 0.5, 0 and fileDiagonal()
        // gives 1, 1.
        diagonalRead[size_t(i)] = diagonal;
        diagonal = 0.0f;
    }
    return true;
}

void Frame::save(const QString &directory) const
{
    const QString path = directory.isEmpty() ? QStringLiteral("./") + frameName
                                             : directory + QLatin1Char('/') + frameName;
    QByteArray text;
    {
        // The inner block ends the stream's life before `text` is used, which flushes what the
        // stream still buffers; otherwise the file could miss its end.
        QTextStream stream(&text, QIODevice::WriteOnly);
        for (int r = 0; r < count; ++r) {
            for (int c = 0; c < count; ++c) {
                // The stream's default of six significant digits applies, so 0.1234567 is written
                // as 0.123457. Names are not written, and there is no line feed after the last
                // row.
                stream << cells[size_t(r) * size_t(count) + size_t(c)];
                if (c + 1 < count)
                    stream << ',';
                else if (r + 1 < count)
                    stream << '\n';
            }
        }
    }
    // Written whole or not at all, and every write checked: a frame that
    // did not reach the disk is a failure, not a saved frame.
    std::unique_ptr<AtomicFile> file;
    // Only opening the file is inside the try, to give that failure a message with the path.
    // Exceptions from write and commit pass through unchanged.
    try {
        file = std::make_unique<AtomicFile>(path);
    } catch (const GeneralException &) {
        throwGeneralException(moduleName, __LINE__, "Unable to open file [%s] for writing",
                              path.toUtf8().constData());
    }
    file->write(text);
    file->commit();
}

void Frame::saveLabelled(const QString &filePath) const
{
    // The path is used as given; unlike save(), the frame's own name plays no part.
    writeFileAtomically(filePath, labelledFrameText(*this));
}

QByteArray labelledFrameText(const Frame &frame)
{
    std::vector<QString> names;
    frame.concepts(names);
    return labelledFileText(names, frame.data());
}

void nextConceptName(QString &name)
{
    // Counts like an odometer from the last letter: a Z turns to A and carries to the left, any
    // other letter goes up by one and ends the loop. "AB" becomes "AC" and "AZ" becomes "BA".
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        if (name[i] != QLatin1Char('Z')) {
            name[i] = QChar(name[i].unicode() + 1);
            return;
        }
        name[i] = QLatin1Char('A');
    }
    // Reached when every letter was a Z, so the name grows by one: "ZZ" has become "AA" and is now
    // "AAA". An empty name stays empty.
    if (!name.isEmpty())
        name.prepend(QLatin1Char('A'));
}
