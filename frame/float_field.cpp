/*
 * Joins the fast field grammar to Qt's own parser for a field whose end is already known.
 */
#include "frame/float_field.h"

#include <QString>

bool convertLikeQt(const char *begin, const char *end, float &out)
{
    bool ok = false;
    const float f = QString::fromLatin1(begin, end - begin).toFloat(&ok);
    out = f;
    return ok;
}

float convertFloatField(const char *begin, const char *end, bool *ok)
{
    float value = 0;
    const char *p = begin;
    // Stops at a comma: "1,5" gives 1 with `p` short of `end`, so Qt judges the whole field.
    FieldResult result = convertField(p, end, value);
    // Past `p`: a byte or separator beyond the file grammar.
    if (result == FieldResult::NeedsReference || p != end)
        result = convertLikeQt(begin, end, value) ? FieldResult::Converted : FieldResult::Refused;
    if (ok)
        *ok = result == FieldResult::Converted;
    return result == FieldResult::Converted ? value : 0.0f;
}
