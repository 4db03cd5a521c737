#include "frame/line_scanner.h"

#include "frame/float_field.h"
#include "frame/read_poll.h"
#include "frame/utf8_text.h"

#include <QString>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>

namespace {

std::uint64_t separators(const char *at, char separator)
{
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(separator);
    const __m128i lf = _mm_set1_epi8('\n');
    std::uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 16 * k));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, lf));
        mask |= std::uint64_t(unsigned(_mm_movemask_epi8(hit))) << (16 * k);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (int k = 0; k < 64; ++k)
        mask |= std::uint64_t(at[k] == separator || at[k] == '\n') << k;
    return mask;
#endif
}

} // namespace

SeparatorScanner::SeparatorScanner(const char *begin, const char *end, const char *limit,
                                   char separator)
    : base(begin)
    , end(end)
    , limit(limit)
    , separator(separator)
    , bits(scan(begin))
{
}

std::uint64_t SeparatorScanner::scan(const char *at) const
{
    std::uint64_t mask;
    if (limit - at >= 64) {
        mask = separators(at, separator);
    } else {
        // Near the buffer's end: a copy, so no read goes past it.
        char copy[64] = {};
        std::memcpy(copy, at, size_t(limit - at));
        mask = separators(copy, separator);
    }
    if (end - at < 64)
        mask &= (std::uint64_t(1) << (end - at)) - 1;
    return mask;
}

bool onlyBlanks(const char *begin, const char *end)
{
    for (; begin < end; ++begin) {
        if (!isInlineSpace(*begin))
            return false;
    }
    return true;
}

bool readableText(const char *begin, const char *end)
{
    QString text;
    return !std::memchr(begin, 0, size_t(end - begin)) && appendUtf8(begin, end, text);
}

FieldResult convertTextField(const char *begin, const char *end, float &out)
{
    QString text;
    if (std::memchr(begin, 0, size_t(end - begin)) || !appendUtf8(begin, end, text))
        return FieldResult::NeedsReference;
    bool ok = false;
    const float value = text.toFloat(&ok);
    if (!ok)
        return FieldResult::Refused;
    out = value;
    return FieldResult::Converted;
}

bool blankText(const char *begin, const char *end)
{
    while (begin < end && isInlineSpace(*begin))
        ++begin;
    if (begin == end)
        return true;
    if (static_cast<unsigned char>(*begin) < 0x80)
        return false;
    QString text;
    return appendUtf8(begin, end, text) && QStringView(text).trimmed().isEmpty();
}

int countRows(const char *p, const char *const end)
{
    int rows = 0;
    while (p < end) {
        const void *lf = std::memchr(p, '\n', size_t(end - p));
        const char *const lineEnd = lf ? static_cast<const char *>(lf) : end;
        rows += !blankText(p, lineEnd);
        p = lf ? lineEnd + 1 : end;
    }
    return rows;
}

bool readLines(const char *p, const char *const end, const char *const limit,
               std::vector<RowRecord> &rows, std::vector<float> &cells, size_t reserveLimit,
               char separator, ReadPoll *poll)
{
    // Where the poll was last told of the bytes read.
    const char *told = p;
    // Lines end at LF. A CR before it, a lone CR and a final CR are all white
    // space to the rules below, so QTextStream's handling of them needs no case.
    // UTF-8 never holds the byte of a comma or an LF inside a character, so
    // the separators are found in bytes whatever the text.
    SeparatorScanner separators(p, end, limit, separator);
    while (p < end) {
        const char *const lineBegin = p;
        RowRecord row;
        const char *fieldEnd;
        for (;;) {
            fieldEnd = separators.next();
            ++row.fields;
            if (row.firstBadField == 0) {
                float value = 0;
                if (limit - p >= 24 && convertSimpleField(p, fieldEnd, value)) {
                    cells.push_back(value);
                } else {
                    const char *q = p;
                    FieldResult result = convertField(q, fieldEnd, value);
                    if (result == FieldResult::NeedsReference)
                        result = convertTextField(p, fieldEnd, value);
                    if (result == FieldResult::NeedsReference)
                        return false;
                    if (result == FieldResult::Converted)
                        cells.push_back(value);
                    else
                        row.firstBadField = row.fields;
                }
            } else {
                const char *q = p;
                if (!skipToFieldEnd(q, fieldEnd) && !readableText(p, fieldEnd))
                    return false;
            }
            p = fieldEnd == end ? end : fieldEnd + 1;
            if (poll && p - told >= ReadPoll::defaultStep) {
                if (!poll->advance(p - told))
                    return false;
                told = p;
            }
            if (fieldEnd == end || *fieldEnd == '\n')
                break;
        }
        // A blank line; with tabs between fields, a line of tabs is blank too.
        if ((row.fields == 1 || separator == '\t') && blankText(lineBegin, fieldEnd))
            continue;
        if (rows.empty()) {
            // The first row tells the likely size of the whole matrix.
            const size_t expected = size_t(row.fields) * size_t(row.fields);
            if (expected <= reserveLimit)
                cells.reserve(expected);
        }
        rows.push_back(row);
    }
    return true;
}
