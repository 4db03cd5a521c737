#include "fuzz/frame_check.h"

#include "app/general_exception.h"
#include "frame/frame.h"
#include "frame/frame_reader.h"
#include "frame/gzip_text.h"
#include "frame/labelled_text.h"
#include "tests/support/reader_comparison.h"

#include <QFile>
#include <QRegularExpression>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace {

QString expectedMessage(const FrameText &t)
{
    switch (t.status) {
    case FrameText::BadFieldCount:
        return QStringLiteral("Line [%1] has invalid concept count").arg(t.line);
    case FrameText::BadValue:
        return QStringLiteral("value at line [%1] index [%2] isn't a valid float")
            .arg(t.line)
            .arg(t.field);
    case FrameText::Ok:
    case FrameText::Cancelled:
        break;
    }
    return QString();
}

// A small populated frame that a failed load must leave exactly as it is.
void fillWitness(Frame &frame)
{
    frame.init(2);
    const float values[] = { 0.0f, 1.5f, -2.0f, 0.0f };
    std::memcpy(frame.data(), values, sizeof values);
    frame.setName(QStringLiteral("witness"));
}

QString checkWitness(const Frame &frame)
{
    Frame expected;
    fillWitness(expected);
    if (frame.name() != expected.name() || !frame.isCompatible(expected)
        || std::memcmp(frame.data(), expected.data(), 4 * sizeof(float)) != 0)
        return QStringLiteral("a failed load changed the frame");
    return QString();
}

// With `names`, the concepts must carry them; else the generated names.
QString checkLoaded(const Frame &frame, const FrameText &reference, const QString &path,
                    const std::vector<QString> *names = nullptr)
{
    const int n = frame.conceptCount();
    if (n != reference.count)
        return QStringLiteral("loaded %1 concepts, the reference read %2")
            .arg(n)
            .arg(reference.count);
    std::vector<float> expected = reference.cells;
    for (int i = 0; i < n; ++i)
        expected[size_t(i) * size_t(n) + size_t(i)] = 0.0f;
    const std::vector<float> cells =
        n > 0 ? std::vector<float>(frame.data(), frame.data() + size_t(n) * size_t(n))
              : std::vector<float>();
    if (!cellsDifference(cells, expected).isEmpty())
        return QStringLiteral("loaded cells differ from the reference's (diagonal zeroed)");
    QString concept = QStringLiteral("A");
    for (int i = 0; i < n; ++i) {
        if (names)
        concept = (*names)[size_t(i)];
        if (frame.conceptName(i) != concept)
            return QStringLiteral("concept %1 is %2, not %3")
                .arg(i)
                .arg(frame.conceptName(i), concept);
        nextConceptName(concept);
    }
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (frame.name() != name)
        return QStringLiteral("frame name %1, not %2").arg(frame.name(), name);
    return QString();
}

QString describe(const LabelledText &t)
{
    return QStringLiteral("status %1 line %2 field %3 fields %4 other %5 name [%6] expected [%7] "
                          "count %8 names %9 cells %10")
        .arg(int(t.status))
        .arg(t.line)
        .arg(t.field)
        .arg(t.fields)
        .arg(t.otherField)
        .arg(t.name, t.expected)
        .arg(t.count)
        .arg(t.names.size())
        .arg(t.cells.size());
}

// How a name reads back from a labelled file: a CR LF inside a quoted name
// is a line end, and lines are read without it, so it reads as LF. Files are
// written as UTF-8, so text with no UTF-8 form (a lone surrogate, as a file
// with a UTF-16 byte-order mark can give) is written, and reads back, as "?".
QString nameAsReadBack(QString name)
{
    name.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (qsizetype i = 0; i < name.size(); ++i) {
        const bool paired =
            name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate();
        if (paired)
            ++i;
        else if (name[i].isSurrogate())
            name[i] = QLatin1Char('?');
    }
    return name;
}

bool sameCell(float a, float b)
{
    std::uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y || (a != a && b != b);
}

// The labelled writer's promise: what it writes reads back as it was, every
// name and every cell (a NaN as a NaN: its payload is not written).
QString checkWrittenBack(const std::vector<QString> &names, const std::vector<float> &cells)
{
    const size_t n = names.size();
    LabelledText back;
    readLabelledText(labelledFileText(names, cells.data()), back);
    if (back.status != LabelledText::Ok || back.names.size() != n || back.cells.size() != n * n)
        return QStringLiteral("the written file reads back as %1").arg(describe(back));
    for (size_t i = 0; i < n; ++i) {
        if (back.names[i] != nameAsReadBack(names[i]))
            return QStringLiteral("name %1 written as \"%2\" reads back as \"%3\"")
                .arg(i)
                .arg(names[i], back.names[i]);
    }
    for (size_t k = 0; k < n * n; ++k) {
        if (!sameCell(back.cells[k], cells[k]))
            return QStringLiteral("cell %1 does not read back").arg(k);
    }
    return QString();
}

// A loaded frame, written and read back.
QString checkFrameWrittenBack(const Frame &frame)
{
    if (frame.conceptCount() == 0) // a header alone is no frame
        return QString();
    std::vector<QString> names;
    frame.concepts(names);
    const size_t n = names.size();
    const QString failure =
        checkWrittenBack(names, std::vector<float>(frame.data(), frame.data() + n * n));
    return failure.isEmpty() ? QString() : QStringLiteral("written back: ") + failure;
}

// Any text as a concept name beside a plain one, written and read back.
QString checkNameWrittenBack(const QByteArray &bytes)
{
    const QString name = QString::fromUtf8(bytes.left(256));
    const QString plain = QStringLiteral("x");
    // Names must be distinct and not empty once read.
    if (nameAsReadBack(name).isEmpty() || nameAsReadBack(name) == plain)
        return QString();
    const float cells[] = { 0.0f, -1.5f, std::numeric_limits<float>::infinity(), 0.0f };
    const QString failure =
        checkWrittenBack({ name, plain }, std::vector<float>(std::begin(cells), std::end(cells)));
    return failure.isEmpty() ? QString() : QStringLiteral("a name written back: ") + failure;
}

// The labelled file's promises: the fast reader agrees with the reference,
// and load ends in the reference's frame, names included, or in a message
// naming the file and the line, leaving the frame as it was.
QString checkLabelledBytes(const QByteArray &bytes, const QString &path, char separator)
{
    LabelledText reference = referenceLabelledText(bytes, separator);
    LabelledText fast;
    readLabelledText(bytes, fast, nullptr, separator);
    const QString difference = labelledTextDifference(fast, reference);
    if (!difference.isEmpty())
        return QStringLiteral("readLabelledText: %1").arg(difference);
    if (reference.status == LabelledText::Ok
        && (reference.cells.size() != size_t(reference.count) * size_t(reference.count)
            || reference.names.size() != size_t(reference.count)))
        return QStringLiteral("reference read %1 cells and %2 names for %3 concepts")
            .arg(reference.cells.size())
            .arg(reference.names.size())
            .arg(reference.count);
    // A load fills the missing triangle of a triangular file.
    const bool triangular = reference.status == LabelledText::Ok && fillTriangle(reference);

    Frame frame;
    fillWitness(frame);
    try {
        frame.load(path);
    } catch (const GeneralException &e) {
        const QString message = QString::fromUtf8(e.message());
        const QString where =
            QStringLiteral("File [%1] file line [%2]").arg(path).arg(reference.line);
        if (reference.status == LabelledText::Ok || !message.contains(where))
            return QStringLiteral("load raised \"%1\"; reference: %2")
                .arg(message, describe(reference));
        return checkWitness(frame);
    }
    if (reference.status != LabelledText::Ok)
        return QStringLiteral("load succeeded; reference: %1").arg(describe(reference));
    if (frame.wasFilledBySymmetry() != triangular)
        return QStringLiteral("load filled a triangle: %1, expected %2")
            .arg(frame.wasFilledBySymmetry())
            .arg(triangular);
    FrameText asPlain;
    asPlain.count = reference.count;
    asPlain.cells = reference.cells;
    const QString cells = checkLoaded(frame, asPlain, path, &reference.names);
    return cells.isEmpty() ? checkFrameWrittenBack(frame) : cells;
}

QString checkPlainBytes(const QByteArray &bytes, const QString &path, char separator)
{
    const FrameText reference = referenceFrameText(bytes, separator);
    FrameText fast;
    readFrameText(bytes, fast, 0, nullptr, separator);
    const QString difference = frameTextDifference(fast, reference);
    if (!difference.isEmpty())
        return QStringLiteral("readFrameText: %1").arg(difference);
    if (reference.status == FrameText::Ok
        && reference.cells.size() != size_t(reference.count) * size_t(reference.count))
        return QStringLiteral("reference read %1 cells for %2 concepts")
            .arg(reference.cells.size())
            .arg(reference.count);

    Frame frame;
    fillWitness(frame);
    try {
        frame.load(path);
    } catch (const GeneralException &e) {
        static const QRegularExpression prefix(QStringLiteral("^frame - \\d+ : "));
        const QString message = QString::fromUtf8(e.message());
        const QRegularExpressionMatch match = prefix.match(message);
        const QString text = match.hasMatch() ? message.mid(match.capturedLength()) : message;
        if (reference.status == FrameText::Ok || text != expectedMessage(reference))
            return QStringLiteral("load raised \"%1\"; expected \"%2\"")
                .arg(message, expectedMessage(reference));
        return checkWitness(frame);
    }
    if (reference.status != FrameText::Ok)
        return QStringLiteral("load succeeded; expected \"%1\"").arg(expectedMessage(reference));
    const QString loaded = checkLoaded(frame, reference, path);
    return loaded.isEmpty() ? checkFrameWrittenBack(frame) : loaded;
}

// Whether the file reads without a problem with `separator` between fields
// or, with `orBadValue`, has its shape and only a value is wrong.
bool readsWith(const QByteArray &bytes, char separator, bool orBadValue = false)
{
    if (isLabelledText(bytes, separator)) {
        const LabelledText::Status status = referenceLabelledText(bytes, separator).status;
        return status == LabelledText::Ok || (orBadValue && status == LabelledText::BadValue);
    }
    const FrameText::Status status = referenceFrameText(bytes, separator).status;
    return status == FrameText::Ok || (orBadValue && status == FrameText::BadValue);
}

} // namespace

QString checkFrameBytes(const QByteArray &bytes, const QString &path)
{
    // Whatever the file holds may also be a name to write.
    const QString written = checkNameWrittenBack(bytes);
    if (!written.isEmpty())
        return written;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(bytes) != bytes.size())
            return QStringLiteral("cannot write %1").arg(path);
    }
    if (isGzipData(bytes)) {
        // Compressed: the text inside is held to the same promises; damaged
        // data is refused and leaves the frame as it was.
        QByteArray text;
        if (gunzipText(bytes, text, 1 << 24) != GzipStatus::Ok) {
            Frame frame;
            fillWitness(frame);
            try {
                frame.load(path);
            } catch (const GeneralException &) {
                return checkWitness(frame);
            }
            return QStringLiteral("load read damaged gzip data");
        }
        return QString();
    }
    // The separator the first line suggests, else the one its first record
    // holds outside quotes: the first of them with which the file has its
    // shape, used once the file does not read with commas (which keep their
    // old reading).
    char separator = ',';
    if (!readsWith(bytes, ',')) {
        for (const char found : { findSeparator(bytes), findSeparatorOutsideQuotes(bytes) }) {
            if (found != ',' && readsWith(bytes, found, true)) {
                separator = found;
                break;
            }
        }
    }
    if (isLabelledText(bytes, separator))
        return checkLabelledBytes(bytes, path, separator);
    return checkPlainBytes(bytes, path, separator);
}
