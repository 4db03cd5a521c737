#pragma once

#include "frame/float_field.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ReadPoll;

// The fast reader's scanning layer: where fields and lines end, and the line
// reader that turns whole lines of a plain frame file into rows of floats.

// The positions of the field separators (',' or another separator byte, and LF) in [begin, end),
// found 64 bytes at a time as bit masks. Each field's end is then known without parsing the field
// first, so the conversions of neighbouring fields do not wait for each other.
class SeparatorScanner
{
public:
    // `limit` is the end of the readable buffer (at or after `end`).
    SeparatorScanner(const char *begin, const char *end, const char *limit, char separator = ',');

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
    std::uint64_t scan(const char *at) const;

    const char *base;
    const char *const end;
    const char *const limit;
    const char separator;
    std::uint64_t bits;
};

// True when [begin, end) holds nothing but blanks (ASCII white space but LF).
bool onlyBlanks(const char *begin, const char *end);

// Text beyond printable ASCII, as QTextStream reads it inside a file: valid
// UTF-8 without NUL decodes to the same characters (a byte-order mark to
// U+FEFF), so one field or line can be decoded alone. Anything else needs the
// stream reader: NeedsReference, or false.

// True when [begin, end) is such text.
bool readableText(const char *begin, const char *end);
// Converts the field [begin, end) by QString::toFloat on its text.
FieldResult convertTextField(const char *begin, const char *end, float &out);
// True when the line [begin, end) is blank (empty once QString::trimmed),
// deciding in bytes where it can; Unicode white space counts.
bool blankText(const char *begin, const char *end);

// The number of non-blank lines in [p, end), as the stream reader counts them.
int countRows(const char *p, const char *end);

// What one row line produced, kept until the row count is known.
struct RowRecord
{
    int fields = 0;
    int firstBadField = 0; // 1-based, 0 when every field converted
};

// Reads the whole lines in [p, end) into `rows` and `cells`; bytes up to
// `limit` may be read. Returns false when the bytes need the reference path.
// When `rows` is still empty, the first row's field count n reserves n * n
// cells, if `reserveLimit` (the byte count of the whole file) could hold that
// many numbers. Fields end at `separator`: a comma, a semicolon or a tab (a
// file read with another separator than the comma holds no comma by then).
// A `poll` is told of every ReadPoll::defaultStep bytes read inside a line
// (a line may be the whole file) and returns false when it cancels; only
// the thread the poll belongs to passes one.
bool readLines(const char *p, const char *end, const char *limit, std::vector<RowRecord> &rows,
               std::vector<float> &cells, size_t reserveLimit, char separator = ',',
               ReadPoll *poll = nullptr);
