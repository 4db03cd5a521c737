#include "view/short_names.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

const QString ellipsis = QStringLiteral("\u2026");

bool isWordEdge(QChar c)
{
    return !c.isLetterOrNumber();
}

} // namespace

SharedNameParts sharedNameParts(const QStringList &names)
{
    SharedNameParts shared;
    if (names.size() < 2)
        return shared;
    qsizetype shortest = names.front().size();
    qsizetype prefix = names.front().size();
    qsizetype suffix = names.front().size();
    const QString &first = names.front();
    for (const QString &name : names) {
        shortest = std::min(shortest, name.size());
        qsizetype p = 0;
        while (p < prefix && p < name.size() && name[p] == first[p])
            ++p;
        prefix = p;
        qsizetype s = 0;
        while (s < suffix && s < name.size()
               && name[name.size() - 1 - s] == first[first.size() - 1 - s])
            ++s;
        suffix = s;
    }
    // Back to a word's edge: the dropped beginning ends just after an edge
    // character, the dropped end starts with one.
    while (prefix > 0 && !isWordEdge(first[prefix - 1]))
        --prefix;
    while (suffix > 0 && !isWordEdge(first[first.size() - suffix]))
        --suffix;
    // Something of every name stays: the end is given up first, then the beginning.
    if (prefix + suffix >= shortest)
        suffix = 0;
    if (prefix >= shortest)
        prefix = 0;
    shared.prefix = prefix;
    shared.suffix = suffix;
    return shared;
}

QString distinctNamePart(const QString &name, const SharedNameParts &shared)
{
    if (shared.prefix + shared.suffix >= name.size())
        return name;
    const QString core = name.mid(shared.prefix, name.size() - shared.prefix - shared.suffix);
    return shared.prefix > 0 ? ellipsis + core : core;
}

QString shortenedName(const QString &name, const SharedNameParts &shared, int width,
                      const std::function<int(const QString &)> &advance)
{
    if (advance(name) <= width)
        return name;
    const QString distinct = distinctNamePart(name, shared);
    if (advance(distinct) <= width)
        return distinct;
    // The distinct part keeps its beginning and its end, as many characters
    // of them as fit; the widths grow with the characters kept.
    const bool lead = distinct.startsWith(ellipsis) && shared.prefix > 0;
    const QString core = lead ? distinct.mid(1) : distinct;
    const QString front = lead ? ellipsis : QString();
    const auto withKept = [&](qsizetype kept) {
        return front + core.left((kept + 1) / 2) + ellipsis + core.right(kept / 2);
    };
    qsizetype low = 0;
    qsizetype high = core.size() - 1;
    if (advance(withKept(0)) > width)
        return ellipsis;
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (advance(withKept(middle)) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    return withKept(low);
}

QString shortenedName(const QString &name, const SharedNameParts &shared, int width,
                      const QFontMetrics &metrics)
{
    return shortenedName(name, shared, width, [&metrics](const QString &text) {
        return metrics.horizontalAdvance(text);
    });
}
