#include "ui/compare/diff_registry.h"

#include "ui/compare/bar_diff.h"
#include "ui/compare/lightness_diff.h"

#include <QCoreApplication>

namespace {

std::map<QString, DiffWidget *> diffPrototypes;
bool prototypesRegistered = false;

} // namespace

void createDiffWidgets(const std::vector<Frame *> &frames, std::map<QString, DiffWidget *> &out)
{
    if (!prototypesRegistered) {
        diffPrototypes[QStringLiteral("Lightness")] = new LightnessDiff(nullptr);
        diffPrototypes[QStringLiteral("Bar")] = new BarDiff(nullptr);
        prototypesRegistered = true;
        // The application object's destructor runs its post routines before
        // it takes its widgets down.
        qAddPostRoutine(releaseDiffPrototypes);
    }
    // Key order, not registration order: "Bar" before "Lightness".
    for (const auto &entry : diffPrototypes) {
        DiffWidget *view = entry.second->createDiff(frames);
        if (view)
            out[entry.first] = view;
    }
}

void releaseDiffPrototypes()
{
    for (const auto &entry : diffPrototypes)
        delete entry.second;
    diffPrototypes.clear();
    prototypesRegistered = false;
    qRemovePostRoutine(releaseDiffPrototypes);
}
