#pragma once

#include "app/general_exception.h"

#include <QByteArray>
#include <QString>

// What went wrong when a frame file did not load: one value that both the
// raised message and the plain-words explanation are made from.
struct LoadError
{
    enum Kind {
        None,
        OpenFailed,      // the file could not be opened as a regular file
        TooLarge,        // the file does not fit in memory
        GzipTooLarge,    // compressed, and more than 4 GiB of text inside
        GzipCorrupt,     // starts as gzip data but is damaged or cut short
        PlainFieldCount, // a line of a plain file has not one field per line
        PlainValue,      // a field of a plain file is not a float
        UnterminatedQuote,
        TextAfterQuote,
        NoDataLines,     // a header with no line of numbers after it
        HeaderCount,     // the header's field count fits no data line count
        EmptyName,       // a header name is empty
        DuplicateName,   // a header name repeats an earlier one
        FirstLineCount,  // the first data line has the wrong field count
        LineCount,       // a later data line differs from the first
        RowNameMismatch, // a row name is not the column name in its place
        LabelledValue,   // a number of a labelled file is not a float
        Incompatible,    // the frame loaded but its concepts differ from the first frame's
    };

    Kind kind = None;
    QString path;          // the file as given
    int line = 0;          // 1-based as an editor counts (blank lines too); 0 when not known
    int dataLine = 0;      // 1-based among the non-blank lines, as plain files are counted
    int field = 0;         // 1-based; 0 when no one field is at fault
    QString text;          // the offending text as shown: at most 40 characters, controls as \xNN
    QString expected;      // what was expected there, in words
    QString cause;         // the likely cause, when one can be seen; else empty
    int fields = 0;        // the field count found (count problems)
    int count = 0;         // the concept count the file's lines call for
    int otherField = 0;    // the field that first held a repeated name
    bool rowNames = false; // the data lines start with row names
    QString name;          // the name involved, whole (repeated name, row name)
    QString column;        // the column's name, whole (row name mismatch, bad value)
    qint64 fileBytes = -1; // the file's size on disk, for TooLarge; -1 when not known
};

// A failed load: a GeneralException whose message was made from its LoadError.
class LoadFailure : public GeneralException
{
public:
    LoadFailure(const char *message, LoadError error);
    ~LoadFailure() override;

    const LoadError &error() const;

private:
    LoadError value;
};

// Plain words for a failed load, made from its value alone: what was wrong
// and where, then the likely cause when there is one.
QString explainLoadError(const LoadError &error);

// The likely cause a refused file's first bytes show, in plain words, or the
// empty string: another compression than gzip, UTF-16, binary data, tabs
// with decimal commas, "|" or spaces between fields, or empty fields in a
// file of numbers alone. `whole` is false when the file goes on past `head`:
// its last line may then be cut anywhere, and a separator it ends on is no
// empty field.
QString likelyCause(const QByteArray &head, bool whole = true);

// The cause an empty field of a file of numbers alone has.
QString emptyFieldCause();
