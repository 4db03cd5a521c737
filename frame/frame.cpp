#include "frame/frame.h"

#include "app/atomic_file.h"
#include "app/general_exception.h"
#include "frame/file_access.h"
#include "frame/float_field.h"
#include "frame/frame_reader.h"
#include "frame/gzip_text.h"
#include "frame/labelled_text.h"
#include "frame/read_poll.h"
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

// Raises the message for a labelled file's problem; returns when there is none.
void raiseLabelledProblem(const QString &path, const LabelledText &text)
{
    const QByteArray file = path.toUtf8();
    const char *const f = file.constData();
    const int line = text.line;
    switch (text.status) {
    case LabelledText::Ok:
    case LabelledText::Cancelled:
        return;
    case LabelledText::UnterminatedQuote:
        throwGeneralException(moduleName, __LINE__,
                              "File [%s] file line [%d]: field [%d] opens a quote that the file "
                              "does not close",
                              f, line, text.field);
    case LabelledText::TextAfterQuote:
        throwGeneralException(moduleName, __LINE__,
                              "File [%s] file line [%d]: field [%d] has text after its closing "
                              "quote",
                              f, line, text.field);
    case LabelledText::NoDataLines:
        throwGeneralException(moduleName, __LINE__,
                              "File [%s] file line [%d]: the header is followed by no data line", f,
                              line);
    case LabelledText::BadHeaderCount:
        throwGeneralException(moduleName, __LINE__,
                              "File [%s] file line [%d]: the header has [%d] fields; [%d] data "
                              "lines need [%d] names, or a corner and [%d] names",
                              f, line, text.fields, text.count, text.count, text.count);
    case LabelledText::EmptyName:
        throwGeneralException(moduleName, __LINE__,
                              "File [%s] file line [%d]: header field [%d] is an empty name", f,
                              line, text.field);
    case LabelledText::DuplicateName:
        throwGeneralException(moduleName, __LINE__,
                              "File [%s] file line [%d]: header field [%d] repeats the name [%s] "
                              "of field [%d]",
                              f, line, text.field, text.name.toUtf8().constData(), text.otherField);
    case LabelledText::BadFirstLineCount:
        throwGeneralException(moduleName, __LINE__,
                              "File [%s] file line [%d] has [%d] fields; expected [%d] numbers, "
                              "or a row name and [%d] numbers",
                              f, line, text.fields, text.count, text.count);
    case LabelledText::BadLineCount:
        if (text.rowNames) {
            throwGeneralException(moduleName, __LINE__,
                                  "File [%s] file line [%d] has [%d] fields; expected a row name "
                                  "and [%d] numbers, as on the first data line",
                                  f, line, text.fields, text.count);
        }
        throwGeneralException(moduleName, __LINE__,
                              "File [%s] file line [%d] has [%d] fields; expected [%d] numbers, "
                              "as on the first data line",
                              f, line, text.fields, text.count);
    case LabelledText::RowNameMismatch:
        throwGeneralException(moduleName, __LINE__,
                              "File [%s] file line [%d]: row name [%s] differs from column name "
                              "[%s]",
                              f, line, text.name.toUtf8().constData(),
                              text.expected.toUtf8().constData());
    case LabelledText::BadValue:
        throwGeneralException(moduleName, __LINE__,
                              "File [%s] file line [%d]: value [%d] (column [%s]) isn't a valid "
                              "float: [%s]",
                              f, line, text.field, text.expected.toUtf8().constData(),
                              visibleExcerpt(text.name).toUtf8().constData());
    }
}

// Reads the whole file into `bytes`, asking the poll between blocks; false
// when it cancelled the read.
bool readWholeFile(QFile &file, QByteArray &bytes, ReadPoll *poll)
{
    if (!poll) {
        bytes = file.readAll();
        return true;
    }
    const qint64 block = ReadPoll::defaultStep;
    bytes.resize(qMax<qint64>(file.size(), 0));
    qint64 have = 0;
    for (;;) {
        if (have == bytes.size()) // the file is longer than it said
            bytes.resize(have + block);
        const qint64 got = file.read(bytes.data() + have, qMin(block, bytes.size() - have));
        if (got <= 0)
            break;
        have += got;
        if (!poll->advance(got))
            return false;
    }
    bytes.resize(have);
    return true;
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
    if (this == &other)
        return *this;
    clear();
    const size_t cellCount = size_t(other.count) * size_t(other.count);
    if (cellCount > 0) {
        cells = new float[cellCount];
        std::copy(other.cells, other.cells + cellCount, cells);
    }
    count = other.count;
    frameName = other.frameName;
    filledBySymmetry = other.filledBySymmetry;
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
    delete[] cells;
    cells = nullptr;
    count = 0;
    conceptNames.clear();
    frameName = QLatin1String("");
    filledBySymmetry = false;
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
    return cells[size_t(row) * size_t(count) + size_t(column)];
}

float &Frame::cell(int row, int column)
{
    checkIndices(row, column);
    return cells[size_t(row) * size_t(count) + size_t(column)];
}

int Frame::findConcept(const QString &concept) const
{
    for (size_t i = 0; i < conceptNames.size(); ++i) {
        if (conceptNames[i] == concept)
            return int(i);
    }
    throwGeneralException(moduleName, __LINE__, "Failed to find concept [%s]",
                          concept.toUtf8().constData());
}

const float &Frame::cell(const QString &rowConcept, const QString &columnConcept) const
{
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

bool Frame::isCompatible(const Frame &other) const
{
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
    const size_t cellCount = size_t(n) * size_t(n);
    cells = cellCount > 0 ? new float[cellCount] : nullptr;
    count = n;
    conceptNames.reserve(size_t(n));
    QString concept = QStringLiteral("A");
    for (int i = 0; i < n; ++i) {
        conceptNames.push_back(concept);
        nextConceptName(concept);
    }
}

void Frame::load(const QString &path)
{
    load(path, std::function<bool()>());
}

bool Frame::load(const QString &path, const std::function<bool()> &keepGoing)
{
    QFile file;
    // Only regular files: a device would be read without end and a pipe with
    // no writer would block the window for good.
    if (!openRegularFile(path, file)) {
        throwGeneralException(moduleName, __LINE__, "Failed to open file [%s]",
                              path.toUtf8().constData());
    }

    ReadPoll poll(keepGoing);
    ReadPoll *const polled = keepGoing ? &poll : nullptr;
    FrameText text;
    LabelledText labelled;
    bool isLabelled = false;
    float *newCells = nullptr;
    std::vector<QString> newConcepts;
    bool compressed = false;
    bool symmetric = false;
    try {
        // One read of the whole file. A memory map measured several times
        // slower here, and a file truncated by another program while mapped
        // would end the process.
        QByteArray bytes;
        if (!readWholeFile(file, bytes, polled))
            return false;
        if (isGzipData(bytes)) {
            QByteArray inside;
            const GzipStatus unpacked = gunzipText(bytes, inside, gzipTextLimit, polled);
            if (unpacked == GzipStatus::Cancelled)
                return false;
            if (unpacked == GzipStatus::TooLarge) {
                throwGeneralException(moduleName, __LINE__,
                                      "File [%s] is compressed and holds more than 4 GiB of text",
                                      path.toUtf8().constData());
            }
            if (unpacked == GzipStatus::Corrupt) {
                throwGeneralException(moduleName, __LINE__,
                                      "File [%s] starts as gzip data but is damaged or cut short",
                                      path.toUtf8().constData());
            }
            bytes.swap(inside);
            compressed = true;
        }
        // Reads `input` with `separator` between fields; false when cancelled.
        const auto readAs = [&](QByteArray input, char separator) {
            text = FrameText();
            labelled = LabelledText();
            isLabelled = isLabelledText(input, separator);
            if (isLabelled) {
                readLabelledText(std::move(input), labelled, polled, separator);
                return labelled.status != LabelledText::Cancelled;
            }
            readFrameText(input, text, 0, polled, separator);
            return text.status != FrameText::Cancelled;
        };
        const char separator = findSeparator(bytes);
        if (separator == ',') {
            if (!readAs(std::move(bytes), ','))
                return false;
        } else {
            // A file that reads with commas between fields reads as it always
            // has, whatever its first line holds. The other separator's
            // problem is reported only when the file has its shape and a
            // value is wrong; else the file is refused as a comma file
            // always was.
            const auto shaped = [&] {
                return isLabelled
                           ? labelled.status == LabelledText::Ok
                                 || labelled.status == LabelledText::BadValue
                           : text.status == FrameText::Ok || text.status == FrameText::BadValue;
            };
            if (!mayReadWithCommas(bytes)) {
                if (!readAs(bytes, separator))
                    return false;
                if (!shaped() && !readAs(std::move(bytes), ','))
                    return false;
            } else {
                if (!readAs(bytes, ','))
                    return false;
                const bool read =
                    isLabelled ? labelled.status == LabelledText::Ok : text.status == FrameText::Ok;
                if (!read) {
                    const FrameText commaText = text;
                    const LabelledText commaLabelled = labelled;
                    const bool commaIsLabelled = isLabelled;
                    if (!readAs(std::move(bytes), separator))
                        return false;
                    if (!shaped()) {
                        text = commaText;
                        labelled = commaLabelled;
                        isLabelled = commaIsLabelled;
                    }
                }
            }
        }
        if (isLabelled) {
            if (labelled.status == LabelledText::Ok) {
                symmetric = fillTriangle(labelled);
                text.count = labelled.count;
                text.cells.swap(labelled.cells);
                newConcepts.swap(labelled.names);
            }
        }
        if (text.status == FrameText::Ok && (!isLabelled || labelled.status == LabelledText::Ok)) {
            const size_t cellCount = size_t(text.count) * size_t(text.count);
            newCells = cellCount > 0 ? new float[cellCount] : nullptr;
            std::copy(text.cells.begin(), text.cells.end(), newCells);
            newConcepts.reserve(size_t(text.count));
        }
    } catch (const std::bad_alloc &) {
        delete[] newCells;
        throwGeneralException(moduleName, __LINE__, "File [%s] is too large to load",
                              path.toUtf8().constData());
    }
    file.close();

    if (isLabelled)
        raiseLabelledProblem(path, labelled);
    if (text.status == FrameText::BadFieldCount) {
        throwGeneralException(moduleName, __LINE__, "Line [%d] has invalid concept count",
                              text.line);
    }
    if (text.status == FrameText::BadValue) {
        throwGeneralException(moduleName, __LINE__,
                              "value at line [%d] index [%d] isn't a valid float", text.line,
                              text.field);
    }

    // The whole file is valid: only now does the frame change.
    clear();
    count = text.count;
    cells = newCells;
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
    if (compressed && frameName.endsWith(QLatin1String(".gz")))
        frameName.chop(3);
    for (int i = 0; i < count; ++i)
        cells[size_t(i) * size_t(count) + size_t(i)] = 0.0f;
    return true;
}

void Frame::save(const QString &directory) const
{
    const QString path = directory.isEmpty() ? QStringLiteral("./") + frameName
                                             : directory + QLatin1Char('/') + frameName;
    QByteArray text;
    {
        QTextStream stream(&text, QIODevice::WriteOnly);
        for (int r = 0; r < count; ++r) {
            for (int c = 0; c < count; ++c) {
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
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        if (name[i] != QLatin1Char('Z')) {
            name[i] = QChar(name[i].unicode() + 1);
            return;
        }
        name[i] = QLatin1Char('A');
    }
    if (!name.isEmpty())
        name.prepend(QLatin1Char('A'));
}
