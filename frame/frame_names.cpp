#include "frame/frame_names.h"

#include <QHash>

#include <algorithm>

#include <vector>

namespace {

// The last `k` parts of `parts` joined by '/', or all of them.
QString trailingPart(const QStringList &parts, qsizetype k)
{
    return parts.mid(qMax<qsizetype>(0, parts.size() - k)).join(QLatin1Char('/'));
}

} // namespace

QStringList distinctFrameNames(const QStringList &paths, const QStringList &names)
{
    QHash<QString, QList<qsizetype>> byName;
    for (qsizetype i = 0; i < names.size(); ++i)
        byName[names[i]].append(i);

    QStringList result = names;
    for (const QList<qsizetype> &group : qAsConst(byName)) {
        if (group.size() < 2)
            continue;
        // Each path's parts, its last one being the frame's name (which may
        // have lost a ".gz").
        std::vector<QStringList> parts;
        for (const qsizetype i : group) {
            QStringList split = paths[i].split(QLatin1Char('/'));
            split.last() = names[i];
            parts.push_back(split);
        }
        for (size_t a = 0; a < parts.size(); ++a) {
            const QStringList &mine = parts[a];
            // The same path given twice is one file: nothing tells those
            // apart, so only other paths count.
            const auto other = [&](size_t b) { return b != a && parts[b] != mine; };
            bool anyOther = false;
            for (size_t b = 0; b < parts.size(); ++b)
                anyOther = anyOther || other(b);
            if (!anyOther)
                continue;
            QString chosen = mine.join(QLatin1Char('/'));
            for (qsizetype k = 2; k <= mine.size(); ++k) {
                const QString candidate = trailingPart(mine, k);
                bool shared = false;
                for (size_t b = 0; b < parts.size() && !shared; ++b)
                    shared =
                        other(b) && parts[b].size() >= k && trailingPart(parts[b], k) == candidate;
                if (!shared) {
                    chosen = candidate;
                    break;
                }
            }
            result[group[qsizetype(a)]] = chosen;
        }
    }
    // Files whose names differ only in a dropped ".gz" (corr.csv beside
    // corr.csv.gz) share every trailing part: each such file is named by its
    // whole path, until no two files share a name.
    for (bool changed = true; changed;) {
        changed = false;
        QHash<QString, QList<qsizetype>> holders;
        for (qsizetype i = 0; i < result.size(); ++i)
            holders[result[i]].append(i);
        for (const QList<qsizetype> &same : qAsConst(holders)) {
            for (const qsizetype i : same) {
                const bool shared = std::any_of(same.begin(), same.end(),
                                                [&](qsizetype j) { return paths[j] != paths[i]; });
                if (shared && result[i] != paths[i]) {
                    result[i] = paths[i];
                    changed = true;
                }
            }
        }
    }
    return result;
}
