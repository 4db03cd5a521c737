#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

// Number conversion for the frame readers: one field's bytes to a float with
// exactly the value and acceptance of QString::toFloat on the same bytes read
// as Latin-1. The fast conversions are inline because the line reader calls
// them once per field.

// What converting one field gave.
enum class FieldResult {
    Converted,
    Refused,
    NeedsReference, // a byte the fast grammar does not model: read the whole file the slow way
};

// Blanks that may stand around a number inside a line (ASCII white space but LF).
inline bool isInlineSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Whether the fast grammar models the byte: printable ASCII and ASCII white
// space. A field with any other byte (non-ASCII, NUL, other control
// characters) is decoded as text instead (see line_scanner.h), because only
// then could text decoding or QChar rules differ from plain bytes.
inline bool isModelledByte(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= ' ' && u < 127) || (u >= '\t' && u <= '\r');
}

// Moves `p` to the end of the field (the next ',' or LF, or `end`); false when
// a byte on the way is not modelled.
inline bool skipToFieldEnd(const char *&p, const char *end)
{
    for (; p < end && *p != ',' && *p != '\n'; ++p) {
        if (!isModelledByte(*p))
            return false;
    }
    return true;
}

// The slow but certain conversion, QString::toFloat itself, for any field
// the fast grammar does not cover.
bool convertLikeQt(const char *begin, const char *end, float &out);

namespace float_field_detail {

// Powers of ten a double holds exactly.
constexpr double exactPowers[] = { 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };

// Powers of ten for whole chunks of digits.
constexpr std::uint64_t powersOfTen[] = { 1,      10,      100,      1000,     10000,
                                          100000, 1000000, 10000000, 100000000 };

// The value of the k digits (0 to 8) at `p`, of which 8 bytes are readable:
// the digits moved to the top bytes (zero digits below), then combined in
// pairs, fours and eights, first byte most significant.
inline std::uint64_t combineDigits(const char *p, int k)
{
    if (k == 0)
        return 0;
    std::uint64_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    std::uint64_t d = (bytes ^ 0x3030303030303030ull) << (8 * (8 - k));
    d = d * 10 + (d >> 8);
    return ((d & 0x000000ff000000ffull) * (100 + (1000000ull << 32))
            + ((d >> 16) & 0x000000ff000000ffull) * (1 + (10000ull << 32)))
           >> 32;
}

// The length of the run of decimal digits at the start of the 8 bytes at `p`
// (all readable), at most 8: eight bytes at once instead of one branch per digit.
inline int countDigits(const char *p)
{
    std::uint64_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    // Digits become 0..9; every other byte gets its top bit set in `nonDigit`.
    const std::uint64_t x = bytes ^ 0x3030303030303030ull;
    const std::uint64_t t = (x & 0x7f7f7f7f7f7f7f7full) + 0x7676767676767676ull;
    const std::uint64_t nonDigit = (t | x) & 0x8080808080808080ull;
    return nonDigit ? __builtin_ctzll(nonDigit) / 8 : 8;
}

// The decimal digits of one number as read so far.
struct Digits
{
    std::uint64_t significand = 0;
    int taken = 0;        // digits in `significand`, leading zeros included: at most 19
    bool dropped = false; // digits that did not fit into `significand`
    bool any = false;
    bool nonZero = false;
    std::int64_t exponent10 = 0;
};

// Reads the run of digits at `p` into `digits`: the integer part, or with
// `Fraction` the part after the point, whose digits lower the exponent.
template <bool Fraction>
inline void takeDigitRun(const char *&p, const char *end, Digits &digits)
{
    if (end - p >= 8 && digits.taken <= 11) {
        const int n = countDigits(p);
        const std::uint64_t chunk = combineDigits(p, n);
        digits.significand = digits.significand * powersOfTen[n] + chunk;
        digits.taken += n;
        if (Fraction)
            digits.exponent10 -= n;
        digits.any |= n > 0;
        digits.nonZero |= chunk != 0;
        p += n;
    }
    while (p < end && unsigned(*p - '0') < 10u) {
        const unsigned digit = unsigned(*p - '0');
        digits.any = true;
        digits.nonZero |= digit != 0;
        if (digits.taken < 19) {
            digits.significand = digits.significand * 10 + digit;
            ++digits.taken;
            if (Fraction)
                --digits.exponent10;
        } else {
            if (!Fraction)
                ++digits.exponent10;
            digits.dropped = true;
        }
        ++p;
    }
}

// What QString::toFloat does with the double it parsed: refuse values beyond
// the float range and values that a float cannot tell from zero.
inline bool narrowToFloat(double d, float &out)
{
    if (std::fabs(d) > double(std::numeric_limits<float>::max()))
        return false;
    const float f = float(d);
    if (d != 0 && f == 0)
        return false;
    out = f;
    return true;
}

} // namespace float_field_detail

// Converts the field that starts at `p`, leaving `p` on its terminator (',',
// LF or `end`). Fields outside the plain decimal grammar ("nan", "inf",
// letters, inner blanks, overflow, underflow...) are handed to QString::toFloat
// itself.
inline FieldResult convertField(const char *&p, const char *end, float &out)
{
    using namespace float_field_detail;
    const char *const fieldBegin = p;
    while (p < end && isInlineSpace(*p))
        ++p;

    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char *const numberBegin = p;

    Digits digits;
    takeDigitRun<false>(p, end, digits);
    if (p < end && *p == '.') {
        ++p;
        takeDigitRun<true>(p, end, digits);
    }
    bool plain = digits.any;
    if (plain && p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool exponentNegative = false;
        if (p < end && (*p == '+' || *p == '-')) {
            exponentNegative = *p == '-';
            ++p;
        }
        plain = p < end && unsigned(*p - '0') < 10u;
        std::int64_t e = 0;
        while (p < end && unsigned(*p - '0') < 10u) {
            if (e < 1000000000000LL)
                e = e * 10 + (*p - '0');
            ++p;
        }
        digits.exponent10 += exponentNegative ? -e : e;
    }
    const char *const numberEnd = p;
    while (p < end && isInlineSpace(*p))
        ++p;
    if (!plain || (p < end && *p != ',' && *p != '\n')) {
        p = fieldBegin;
        if (!skipToFieldEnd(p, end))
            return FieldResult::NeedsReference;
        return convertLikeQt(fieldBegin, p, out) ? FieldResult::Converted : FieldResult::Refused;
    }

    if (!digits.nonZero) {
        out = negative ? -0.0f : 0.0f;
        return FieldResult::Converted;
    }

    double d;
    const std::int64_t exponent10 = digits.exponent10;
    if (!digits.dropped && digits.significand <= (std::uint64_t(1) << 53) && exponent10 >= -22
        && exponent10 <= 22) {
        // Both operands exact, so one correctly rounded operation: the same
        // double any correct decimal conversion gives.
        d = double(digits.significand);
        d = exponent10 < 0 ? d / exactPowers[-exponent10] : d * exactPowers[exponent10];
    } else {
        double value = 0;
        const std::from_chars_result r = std::from_chars(numberBegin, numberEnd, value);
        if (r.ec != std::errc() || r.ptr != numberEnd || value == 0 || std::isinf(value))
            return convertLikeQt(fieldBegin, p, out) ? FieldResult::Converted
                                                     : FieldResult::Refused;
        d = value;
    }
    if (negative)
        d = -d;
    return narrowToFloat(d, out) ? FieldResult::Converted : FieldResult::Refused;
}

// The most common field, [sign] digits [. digits] with at most 8 digits on
// either side of the point and nothing else, converted from a 16-byte look at
// it: the value convertField gives (same significand and exponent, the same
// one division). Returns false for any other field. At least 24 bytes from
// `begin` must be readable.
inline bool convertSimpleField(const char *begin, const char *end, float &out)
{
#if defined(__SSE2__)
    using namespace float_field_detail;
    bool negative = false;
    if (*begin == '-' || *begin == '+') {
        negative = *begin == '-';
        ++begin;
    }
    const std::ptrdiff_t length = end - begin;
    if (length <= 0 || length > 16)
        return false;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(begin));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    const unsigned digits = unsigned(_mm_movemask_epi8(digit));
    const unsigned points = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('.'))));
    const unsigned inside = (1u << length) - 1;
    const unsigned point = points & inside;
    if (((digits | points) & inside) != inside || (point & (point - 1)) != 0)
        return false;
    const int pointAt = point ? __builtin_ctz(point) : int(length);
    const int fractionDigits = point ? int(length) - pointAt - 1 : 0;
    if (pointAt > 8 || fractionDigits > 8 || pointAt + fractionDigits == 0)
        return false;
    // One digit before the point is the usual case (weights, correlations).
    const std::uint64_t whole =
        pointAt == 1 ? std::uint64_t(begin[0] - '0') : combineDigits(begin, pointAt);
    const std::uint64_t significand =
        whole * powersOfTen[fractionDigits] + combineDigits(begin + pointAt + 1, fractionDigits);
    if (significand > (std::uint64_t(1) << 53))
        return false;
    if (significand == 0) {
        out = negative ? -0.0f : 0.0f;
        return true;
    }
    // Between 1e-8 and 1e8: no float overflow or underflow to refuse, and no
    // branch waits for the division, so those of several fields overlap.
    const double d = double(significand) / exactPowers[fractionDigits];
    out = float(negative ? -d : d);
    return true;
#else
    (void)begin;
    (void)end;
    (void)out;
    return false;
#endif
}

// Converts the bytes [begin, end) as one whole field, with exactly the value
// and success flag of QString::toFloat; 0 when the conversion fails.
float convertFloatField(const char *begin, const char *end, bool *ok);
