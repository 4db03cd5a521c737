/*
 * Writes out the characters that cannot be shown, one UTF-16 unit at a time. visibleText escapes a
 * whole text, and visibleExcerpt calls it on small parts to find where a long one can be cut.
 */
#include "frame/visible_text.h"

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool needsEscape(const QString &text, qsizetype i)
{
    return isControl(text.at(i).unicode()) || isLoneSurrogate(text, i);
}

QString hexEscape(char16_t c)
{
    // Two digits hold every control, the highest being 0x9F. toUpper applies to the digits only,
    // so the "x" or "u" before them stays lower case.
    const bool control = isControl(c);
    return (control ? QStringLiteral("\\x") : QStringLiteral("\\u"))
           + QStringLiteral("%1").arg(uint(c), control ? 2 : 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

bool isLoneSurrogate(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate())
        return i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !text.at(i - 1).isHighSurrogate();
    return false;
}

QString visibleText(const QString &text)
{
    qsizetype first = 0;
    while (first < text.size() && !needsEscape(text, first))
        ++first;
    if (first == text.size())
        return text;
    QString shown = text.left(first);
    for (qsizetype i = first; i < text.size(); ++i) {
        if (needsEscape(text, i))
            shown += hexEscape(text.at(i).unicode());
        else
            shown += text.at(i);
    }
    return shown;
}

QString visibleExcerpt(const QString &text, int limit)
{
    // Shown whole it is no shorter than it is: a longer text is cut, and
    // only its start is ever looked at.
    if (text.size() <= limit) {
        const QString shown = visibleText(text);
        if (shown.size() <= limit)
            return shown;
    }
    // Cut before the escape or the pair of surrogates the limit falls in.
    QString cut;
    // A pair goes to visibleText in one part, because either half alone would look lone and be
    // escaped.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype take =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                ? 2
                : 1;
        const QString piece = visibleText(text.mid(i, take));
        // One place is kept for the ellipsis. With limit 5, "ab", ESC, "cd" keeps "ab": the
        // escape's four characters would make 6, more than 4.
        if (cut.size() + piece.size() > limit - 1)
            break;
        cut += piece;
        i += take - 1;
    }
    return cut + QChar(0x2026);
}
