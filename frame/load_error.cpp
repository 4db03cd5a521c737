/*
 * Turns a LoadError record into English sentences for someone whose frame file did not load.
 * LoadFailure carries the record through an exception. explainLoadError then builds the text in
 * two parts: whatAndWhere picks a sentence by the error's kind, and the record's cause, if it has
 * one, follows. likelyCause works without a record: it looks at the first bytes of a file for
 * signs of a wrong format and returns a whole sentence that can follow such a message, or nothing.
 */
#include "frame/load_error.h"

#include "frame/labelled_text.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

LoadFailure::LoadFailure(const char *message, LoadError error)
    : GeneralException(message)
    , value(std::move(error))
{
}

LoadFailure::~LoadFailure() = default;

// The reference lasts only as long as the exception object; copy the record to keep it longer.
const LoadError &LoadFailure::error() const
{
    return value;
}

namespace {

// `words` continues after the colon, so callers start it in lower case and end it with a full
// stop.
QString labelledWords(const QString &words)
{
    return QStringLiteral("The first line holds names, but the file is not a well-formed "
                          "labelled file: ")
           + words;
}

// What was wrong and where, without the cause.
QString whatAndWhere(const LoadError &e)
{
    // Converted up front because the arg() overload that fills several places in one pass takes
    // strings only.
    const QString line = QString::number(e.line);
    const QString count = QString::number(e.count);
    switch (e.kind) {
    // Leaves the switch for the general sentence at the end, so even a record without a problem
    // yields text.
    case LoadError::None:
        break;
    case LoadError::OpenFailed:
        return QStringLiteral("The file could not be opened: it is missing, unreadable, or not a "
                              "regular file.");
    // A negative size means it is not known, and the sentence then leaves it out. The C locale
    // keeps the wording independent of the user's settings: 1536 bytes read "1.50 KiB".
    case LoadError::TooLarge:
        if (e.fileBytes >= 0)
            return QStringLiteral("There is not enough memory to load the file (%1, %2 bytes on "
                                  "disk): free some memory, or load it on a machine with more.")
                .arg(QLocale::c().formattedDataSize(e.fileBytes))
                .arg(e.fileBytes);
        return QStringLiteral("The file is too large to load into memory.");
    case LoadError::GzipTooLarge:
        return QStringLiteral("The file is compressed with gzip and holds more than 4 GiB once "
                              "decompressed; frame files are read whole, up to 4 GiB of text.");
    case LoadError::GzipCorrupt:
        return QStringLiteral("The file starts as gzip data, but the compressed data is damaged, "
                              "cut short, or followed by other bytes: it may not have been copied "
                              "in full.");
    case LoadError::PlainFieldCount:
        return QStringLiteral("Line %1 (counting only non-blank lines) does not have one value "
                              "per line of the file: a file of N non-blank lines needs N values, "
                              "separated by commas, on every line.")
            .arg(e.dataLine);
    case LoadError::PlainValue:
        if (e.dataLine == 1)
            return QStringLiteral("Value %1 on line 1 (counting only non-blank lines) is not a "
                                  "number, or is beyond the single-precision range. The file is "
                                  "read as numbers only; a first line of names is read as names "
                                  "only when its first field is empty or quoted, or none of its "
                                  "fields is a number.")
                .arg(e.field);
        return QStringLiteral("Value %1 on line %2 (counting only non-blank lines) is not a "
                              "number, or is beyond the single-precision range.")
            .arg(e.field)
            .arg(e.dataLine);
    case LoadError::UnterminatedQuote:
        return labelledWords(QStringLiteral("field %1 of line %2 opens a double quote that is "
                                            "never closed.")
                                 .arg(e.field)
                                 .arg(line));
    case LoadError::TextAfterQuote:
        return labelledWords(QStringLiteral("field %1 of line %2 goes on after its closing quote.")
                                 .arg(e.field)
                                 .arg(line));
    case LoadError::NoDataLines:
        return labelledWords(
            QStringLiteral("line %1 holds names, but no line of numbers follows it.").arg(line));
    // arg() replaces every occurrence of a place marker, so one count fills each %3.
    case LoadError::HeaderCount:
        return labelledWords(QStringLiteral("line %1 holds %2 fields, but the %3 lines of numbers "
                                            "below it need %3 names, or an empty corner and %3 "
                                            "names.")
                                 .arg(line, QString::number(e.fields), count));
    case LoadError::EmptyName:
        return labelledWords(QStringLiteral("name %1 on line %2 is empty; every concept needs a "
                                            "name.")
                                 .arg(e.field)
                                 .arg(line));
    case LoadError::DuplicateName:
        // One pass of arg() with every value: a name holding "%2" stays as it is.
        return labelledWords(
            QStringLiteral("the name \"%1\" appears twice on line %2 (fields %3 "
                           "and %4); every concept needs its own name.")
                .arg(e.name, line, QString::number(e.otherField), QString::number(e.field)));
    case LoadError::FirstLineCount:
        return labelledWords(QStringLiteral("line %1 has %2 fields; with %3 concepts every line "
                                            "needs %3 values, or a row name and %3 values.")
                                 .arg(line, QString::number(e.fields), count));
    // Both texts use the same three markers, so one arg() call serves either. With row names and a
    // count of 3, a line needs 4 fields.
    case LoadError::LineCount:
        return labelledWords(
            (e.rowNames ? QStringLiteral("line %1 has %2 fields; like the first line of values, "
                                         "every line needs a row name and %3 values.")
                        : QStringLiteral("line %1 has %2 fields; like the first line of values, "
                                         "every line needs %3 values."))
                .arg(line, QString::number(e.fields), count));
    // The names come from the file and may hold "%3", so they too go in by a single arg() call;
    // chained calls would fill markers inside them.
    case LoadError::RowNameMismatch:
        return labelledWords(QStringLiteral("line %1 is named \"%2\", but the column in the same "
                                            "place is \"%3\"; row names must follow the column "
                                            "names in order.")
                                 .arg(line, e.name, e.column));
    case LoadError::LabelledValue:
        return labelledWords(QStringLiteral("value %1 on line %2 (column \"%3\"), \"%4\", is not "
                                            "a number, or is beyond the single-precision range.")
                                 .arg(QString::number(e.field), line, e.column, e.text));
    case LoadError::Incompatible:
        return QStringLiteral("Its concepts differ from the first frame's (%1; %2); every frame "
                              "of a series needs the same concept names in the same order.")
            .arg(e.expected, e.text);
    }
    // Reached by None and by a kind without a case above.
    return QStringLiteral("The file could not be read as a frame.");
}

} // namespace

QString explainLoadError(const LoadError &error)
{
    const QString words = whatAndWhere(error);
    return error.cause.isEmpty() ? words : words + QLatin1Char(' ') + error.cause;
}

QString emptyFieldCause()
{
    return QStringLiteral("Some fields are empty: a file of numbers alone has no missing values; "
                          "write nan there, or start the file with a line of names, where empty "
                          "fields read as missing.");
}

// The tests run from specific to general, and the first match wins. `whole` tells that `head` is
// the entire file, so its last line is not cut short.
QString likelyCause(const QByteArray &head, bool whole)
{
    struct Magic
    {
        const char *bytes;
        const char *name;
    };
    // The xz signature is split in two literals because a hex escape takes in every hex digit
    // after it: "\xfd7" would be one escape. startsWith() stops at a NUL, so a signature listed
    // here cannot contain one.
    static const Magic archives[] = {
        { "PK\x03\x04", "a zip archive" },
        { "\xfd"
          "7zXZ",
          "xz data" },
        { "BZh", "bzip2 data" },
        { "\x28\xb5\x2f\xfd", "zstd data" },
        { "7z\xbc\xaf", "a 7-Zip archive" },
    };
    // A damaged gzip file's message already says what it is.
    if (head.startsWith("\x1f\x8b"))
        return QString();
    for (const Magic &magic : archives) {
        if (head.startsWith(magic.bytes))
            return QStringLiteral("It looks like %1; only gzip files (.gz) are decompressed: "
                                  "unpack it first.")
                .arg(QLatin1String(magic.name));
    }
    // Must come before the binary test: ASCII characters in UTF-16 carry a zero byte each, which
    // would count as binary data.
    if (head.startsWith("\xff\xfe") || head.startsWith("\xfe\xff"))
        return QStringLiteral("It looks like UTF-16 text; save it as UTF-8.");
    int control = 0;
    for (const char c : head) {
        // Where char is signed, bytes from 0x80 up are negative and would pass as control
        // characters, making UTF-8 names look binary.
        const auto u = static_cast<unsigned char>(c);
        control += u < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v';
    }
    // One zero byte is enough; otherwise more than one byte in twenty must be a control character.
    // In 1000 bytes, 50 still pass as text and 51 do not.
    if (head.contains('\0') || control * 20 > head.size())
        return QStringLiteral("It looks like binary data, not text: is it the file you meant?");

    // The first non-blank line, as far as the head holds it.
    QByteArray first;
    for (const QByteArray &line : head.split('\n')) {
        if (!line.trimmed().isEmpty()) {
            first = line;
            break;
        }
    }
    static const QRegularExpression decimalComma(QStringLiteral("\\d,\\d"));
    if (first.contains('\t') && decimalComma.match(QString::fromLatin1(first)).hasMatch())
        return QStringLiteral("Its first line holds tabs and decimal commas; between tabs, "
                              "numbers need a decimal point (decimal commas go with semicolons).");
    if (!first.contains(',') && !first.contains('\t') && !first.contains(';')
        && first.contains('|'))
        return QStringLiteral("Its first line has \"|\" between fields; fields may be "
                              "separated by commas, tabs or semicolons.");
    // numpy.savetxt's default: numbers with spaces between them.
    const QList<QByteArray> words = first.simplified().split(' ');
    // simplified() has reduced runs of blanks to one space, so "1.0  2.5" gives two words and no
    // empty ones. A single word has no spaces between fields and is left out.
    if (words.size() > 1 && !first.contains(',') && !first.contains('\t') && !first.contains(';')
        && std::all_of(words.begin(), words.end(), [](const QByteArray &word) {
               bool number = false;
               QString::fromLatin1(word).toFloat(&number);
               return number;
           }))
        return QStringLiteral("Its first line has spaces between numbers; fields may be "
                              "separated by commas, tabs or semicolons.");
    // Finds a comma with only blanks before it on its line, or with only blanks between it and the
    // next comma or the line's end: ",1", "1,,2" and "1,2," all match. Without the multiline
    // option ^ matches only at the start of the text, hence the \n beside it.
    static const QRegularExpression emptyField(
        QStringLiteral("(^|\\n)[ \\t]*,|,[ \\t]*(,|\\r?$|\\r?\\n)"));
    // A head cut after "1," would seem to end in an empty field although the file goes on with
    // "1,2", so only complete lines are searched. Without any LF, lastIndexOf() gives -1 and
    // nothing is searched.
    const QByteArray lines = whole ? head : head.left(head.lastIndexOf('\n') + 1);
    // In a labelled file an empty corner or an empty number is allowed, so a match there explains
    // nothing.
    if (!isLabelledText(head) && emptyField.match(QString::fromLatin1(lines)).hasMatch())
        return emptyFieldCause();
    return QString();
}
