#include "frame/frame_names.h"

#include <QHash>
#include <QSet>

#include <utility>
#include <vector>

namespace {

// The trailing parts of one group's paths as a tree read from the end: a
// node stands for one trailing part (its parent's part with one more folder
// in front), and counts the group's distinct paths that end with it. Each
// path costs one look-up per part, so a group of n paths `depth` parts deep
// takes O(n * depth) look-ups, however many of them share a name.
class TrailingParts
{
public:
    // The nodes of `parts`' trailing parts, shortest first; counts `parts`
    // once, however often it is added.
    std::vector<qsizetype> add(const QStringList &parts)
    {
        std::vector<qsizetype> chain;
        chain.reserve(size_t(parts.size()));
        qsizetype node = -1;
        for (qsizetype k = parts.size() - 1; k >= 0; --k) {
            const auto key = std::make_pair(node, parts[k]);
            auto found = children.constFind(key);
            if (found == children.constEnd()) {
                found = children.insert(key, qsizetype(nodes.size()));
                nodes.push_back(Node());
            }
            node = found.value();
            chain.push_back(node);
        }
        // The node of the whole path ends no other distinct path there.
        if (!chain.empty() && !nodes[size_t(chain.back())].ends) {
            nodes[size_t(chain.back())].ends = true;
            ++distinctPaths;
            for (const qsizetype n : chain)
                ++nodes[size_t(n)].paths;
        }
        return chain;
    }

    // How many distinct paths end with the trailing part `node`.
    qsizetype pathsThrough(qsizetype node) const { return nodes[size_t(node)].paths; }

    qsizetype distinctPaths = 0;

private:
    struct Node
    {
        qsizetype paths = 0;
        bool ends = false;
    };
    QHash<std::pair<qsizetype, QString>, qsizetype> children;
    std::vector<Node> nodes;
};

// The last `k` parts of `parts` joined by '/', or all of them.
QString trailingPart(const QStringList &parts, qsizetype k)
{
    return parts.mid(qMax<qsizetype>(0, parts.size() - k)).join(QLatin1Char('/'));
}

// Names each frame of one group sharing a name by its shortest trailing part
// that no other distinct path of the group ends with.
void nameGroup(const QStringList &paths, const QStringList &names, const QList<qsizetype> &group,
               QStringList &result)
{
    // Each path's parts, its last one being the frame's name (which may
    // have lost a ".gz"). The group shares that name and the folders hold
    // no '/', so two trailing parts of k parts are the same text exactly
    // when their parts are the same.
    std::vector<QStringList> parts;
    parts.reserve(size_t(group.size()));
    TrailingParts tree;
    std::vector<std::vector<qsizetype>> chains;
    chains.reserve(size_t(group.size()));
    for (const qsizetype i : group) {
        QStringList split = paths[i].split(QLatin1Char('/'));
        split.last() = names[i];
        chains.push_back(tree.add(split));
        parts.push_back(std::move(split));
    }
    // The same path given twice is one file: nothing tells those apart, so
    // a group of one path keeps its name.
    if (tree.distinctPaths < 2)
        return;
    for (size_t a = 0; a < parts.size(); ++a) {
        const QStringList &mine = parts[a];
        const std::vector<qsizetype> &chain = chains[a];
        // The trailing part of k parts is chain[k - 1]; one path through it
        // is this one. The name itself is shared by the whole group.
        qsizetype k = 2;
        while (k <= mine.size() && tree.pathsThrough(chain[size_t(k - 1)]) > 1)
            ++k;
        result[group[qsizetype(a)]] = trailingPart(mine, k);
    }
}

} // namespace

QStringList distinctFrameNames(const QStringList &paths, const QStringList &names)
{
    QHash<QString, QList<qsizetype>> byName;
    for (qsizetype i = 0; i < names.size(); ++i)
        byName[names[i]].append(i);

    QStringList result = names;
    for (const QList<qsizetype> &group : qAsConst(byName)) {
        if (group.size() > 1)
            nameGroup(paths, names, group, result);
    }

    // Files whose names differ only in a dropped ".gz" (corr.csv beside
    // corr.csv.gz) share every trailing part: each such file is named by its
    // whole path, until no two files share a name. In each round every file
    // that shares its name with another path takes its whole path, all at
    // once. A file that has its whole path keeps it; a name whose holders
    // all have that path stays so, and only a name that a file has just
    // taken can become shared again, so each round looks only at those.
    QHash<QString, QList<qsizetype>> holders;
    for (qsizetype i = 0; i < result.size(); ++i)
        holders[result[i]].append(i);
    QSet<QString> toCheck;
    for (auto it = holders.cbegin(); it != holders.cend(); ++it)
        toCheck.insert(it.key());
    while (!toCheck.isEmpty()) {
        std::vector<qsizetype> moving;
        for (const QString &name : qAsConst(toCheck)) {
            QList<qsizetype> &same = holders[name];
            bool shared = false;
            for (const qsizetype j : qAsConst(same))
                shared = shared || paths[j] != paths[same.front()];
            if (!shared)
                continue;
            QList<qsizetype> staying;
            for (const qsizetype i : qAsConst(same)) {
                if (result[i] != paths[i])
                    moving.push_back(i);
                else
                    staying.append(i);
            }
            same = staying;
        }
        toCheck.clear();
        for (const qsizetype i : moving) {
            result[i] = paths[i];
            holders[paths[i]].append(i);
            toCheck.insert(paths[i]);
        }
    }
    return result;
}
