#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

class QIODevice;
class ReadPoll;

// Labelled frame files: a header line of concept names, then one data line per
// concept, each optionally led by its row name:
//
//     ,realgdp,unemp
//     realgdp,1,-0.4
//     unemp,-0.4,1
//
// Names may be double-quoted as in RFC 4180: a quoted name may hold commas,
// line ends (read as LF, also where the file has CR LF) and blank lines, and
// "" stands for one quote; white space around a field is trimmed. A line with
// such a name goes on over the next lines until the quote closes: one record.
// The numbers follow the plain file rules. The same rules hold with a tab or
// a semicolon between fields (see findSeparator); with a semicolon, a number
// may have a decimal comma. Line numbers here count every line
// of the file, blank ones included, as an editor shows them; a record is
// reported at the line where it starts.

// What reading a labelled file's text yields: names and matrix, or the first
// problem. Readers report instead of raising, like the plain readers.
struct LabelledText
{
    enum Status {
        Ok,
        UnterminatedQuote, // field `field` of line `line` opens a quote the file does not close
        TextAfterQuote,    // field `field` of line `line` goes on after its closing quote
        NoDataLines,       // the header on line `line` has no line of numbers after it
        BadHeaderCount, // the header has `fields` fields; `count` data lines need count or count +
                        // 1
        EmptyName,      // header field `field` is empty
        DuplicateName,  // header field `field` repeats `name`, first held by field `otherField`
        BadFirstLineCount, // the first data line has `fields` fields: neither count nor count + 1
        BadLineCount,      // a later data line has `fields` fields, unlike the first
        RowNameMismatch,   // the row name `name` differs from the column name `expected`
        BadValue,  // number `field` (1-based among the numbers, so the column) isn't a float
        Cancelled, // the read was cancelled through its poll
    };

    Status status = Ok;
    int line = 0;               // 1-based, counting every line of the file
    int field = 0;              // 1-based
    int fields = 0;             // the field count found, for the count problems
    int otherField = 0;         // the first field holding a repeated name
    QString name;               // the name involved (duplicate, row name) or the bad value's text
    QString expected;           // the name expected (row name mismatch, the bad value's column)
    bool rowNames = false;      // the data lines start with row names
    int count = 0;              // number of data lines: the concept count
    std::vector<QString> names; // the concept names, in order
    std::vector<float> cells;   // count * count, row-major, as written in the file
    std::vector<char> missing;  // empty, or count * count: 1 where a value was missing
    bool byStream = false;      // a QTextStream reader read the names or the numbers
};

// True when a numeric field of a labelled file stands for a missing value:
// empty once trimmed (as pandas writes it) or NA (as R writes it). It reads as
// a quiet NaN.
bool isMissingValue(QStringView field);

// A triangular file: when the missing values fill exactly one whole triangle
// (every cell above the diagonal and none below, or the reverse; the diagonal
// does not count), fills that triangle from the other by symmetry and returns
// true. Otherwise changes nothing and returns false.
bool fillTriangle(LabelledText &text);

// True when the file's first non-blank line (as QTextStream reads it) makes it
// a labelled file: its first field is empty or double-quoted, or none of its
// fields is a number. Everything else is a plain file, read as ever.
bool isLabelledText(const QByteArray &bytes, char separator = ',');

// True when the bytes certainly do not read with commas between fields:
// their first non-blank line makes a plain file whose first field is no
// number (as "0;0,5" is). A quick look that spares a whole read with commas
// of a file written with semicolons and decimal commas.
bool refusedAsPlainWithCommas(const QByteArray &bytes);

// Reads a labelled file the straightforward way: QTextStream lines, one field
// at a time, QString::toFloat. The reference the fast reader must match. It
// holds one record at a time, reading the (seekable) device twice from its
// position: once to count the records, once to read them. The lines are
// taken from the stream a piece at a time (TextLines), so a record is held
// once, and a `poll` may cancel the read inside a line.
void readLabelledTextReference(QIODevice &device, LabelledText &out, ReadPoll *poll = nullptr,
                               char separator = ',');

// Reads a labelled file's bytes with exactly the result of the reference: the
// header and row names here, the numbers by the plain reader's fast path,
// which reads them in place once the names are blanked out (moving the file's
// bytes in saves a copy of them), or with decimal commas between semicolons
// from one copy with points in their place. A `poll` may cancel the read; it is asked
// on the calling thread only.
void readLabelledText(QByteArray bytes, LabelledText &out, ReadPoll *poll = nullptr,
                      char separator = ',');

// How a labelled file writes `name`: as it is, or double-quoted (with quotes
// doubled) when it holds a comma, a quote or a line end, has white space at
// either end, or would read as a number.
QString labelledField(const QString &name);

// The labelled file of `names.size()` concepts with `cells` (row-major): a
// header of an empty corner and the names, then each row's name and cells in
// the shortest text that reads back to the same float.
QByteArray labelledFileText(const std::vector<QString> &names, const float *cells);
