#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <vector>

class QIODevice;
class ReadPoll;

// What reading a frame file's text yields: the matrix, or where it went wrong.
// Readers report instead of raising, so that Frame::load raises every message
// from one place whichever reader ran.
struct FrameText
{
    enum Status {
        Ok,
        BadFieldCount, // line `line` does not have `count` fields
        BadValue,      // field `field` of line `line` is not a float
        Cancelled,     // the read was cancelled through its poll
    };

    Status status = Ok;
    int line = 0;             // 1-based among the non-blank lines
    int field = 0;            // 1-based
    int count = 0;            // number of non-blank lines
    std::vector<float> cells; // count * count, row-major, as written in the file
    bool byStream = false;    // the QTextStream reader gave this result
};

// The byte between fields that the first non-blank line suggests: a tab
// when it holds tabs and no comma, else ';' when it holds semicolons (its
// commas may then be decimal commas), else ','. A file is read with it only
// when it does not read with commas. Every reader takes the separator; with
// ',' they read as they always did.
char findSeparator(const QByteArray &bytes);

// The byte between fields by the same rule, told from the bytes of the first
// record that stand outside double quotes: a quoted name may hold commas or
// semicolons (R's write.table with sep = "\t" quotes "cpi, core"), and
// holds line ends, with the record going on until the quote closes. A file
// is read with it only when it reads neither with commas nor with what
// findSeparator finds, so every file that reads with those reads as before.
char findSeparatorOutsideQuotes(const QByteArray &bytes);

// False only when the bytes cannot read as a frame with commas between
// fields: the first non-blank line has too few commas for the lines that
// follow it. A quick look that spares a whole read with commas of a file
// written with tabs or semicolons.
bool mayReadWithCommas(const QByteArray &bytes);

// The text QString::toFloat reads for a number field: as it is, or with
// ';' between fields, with a decimal comma read as a point ("-0,25").
QString numberField(QStringView field, char separator);

// numberField(field, separator).toFloat(ok), without copying the field when
// it needs no change.
float numberValue(QStringView field, char separator, bool *ok);

// Reads the text the straightforward way: QTextStream lines, fields split at
// `separator` and QString::toFloat (of numberField). The reference every
// faster reader must match.
// It holds one line at a time, reading the (seekable) device twice from its
// position: once to count the non-blank lines, once to read them. The
// lines are taken from the stream a piece at a time (TextLines), so a line
// is held once, and a `poll` may cancel the read inside a line.
void readFrameTextReference(QIODevice &device, FrameText &out, ReadPoll *poll = nullptr,
                            char separator = ',');

// Reads a whole file's bytes into `out`, with exactly the result of
// readFrameTextReference on the same bytes, in one pass over plain ASCII text.
// Large files are cut into line-aligned pieces shared with a second thread;
// a positive `pieceBytes` sets the piece size and shares whatever the file's
// size (tests read small files in many pieces this way). A `poll` may cancel
// the read between pieces; it is asked on the calling thread only.
void readFrameText(const QByteArray &bytes, FrameText &out, qsizetype pieceBytes = 0,
                   ReadPoll *poll = nullptr, char separator = ',');
