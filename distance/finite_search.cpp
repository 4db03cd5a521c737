/*
 * Finds the frame with the smallest or largest mean distance after setting aside frames that
 * cannot take part. Both public functions go through searchOver, which gathers the remaining
 * pointers in a shorter list, has their means computed and maps the chosen position back to the
 * caller's numbering.
 */
#include "distance/finite_search.h"

#include "distance/batch_distances.h"
#include "distance/spd_measures.h"

namespace {

FiniteSearch searchOver(DistanceFunction f, const std::vector<Frame *> &frames, bool largest,
                        bool skipNotTakingPart)
{
    FiniteSearch search;
    std::vector<Frame *> kept;
    std::vector<int> keptIndex;
    const bool spd = skipNotTakingPart && isSpdMeasure(f);
    for (size_t i = 0; i < frames.size(); ++i) {
        if (holdsNonFiniteValues(*frames[i])
            || (spd && !spdMeasureFault(f, *frames[i]).isEmpty())) {
            search.leftOut.push_back(int(i));
        } else {
            kept.push_back(frames[i]);
            keptIndex.push_back(int(i));
        }
    }
    if (kept.empty())
        return search;
    meanDistances(f, kept, search.means);
    const int chosen = pickMeanDistanceCentre(search.means, largest);
    // The choice is a position in kept. With frame 0 of three left out, a choice of 1 becomes
    // index 2; a negative choice has no entry to look up.
    search.centre = chosen < 0 ? -1 : keptIndex[size_t(chosen)];
    return search;
}

} // namespace

FiniteSearch findMeanDistanceCentreOverFinite(DistanceFunction f,
                                              const std::vector<Frame *> &frames, bool largest)
{
    return searchOver(f, frames, largest, false);
}

FiniteSearch findMeanDistanceCentreOverTakingPart(DistanceFunction f,
                                                  const std::vector<Frame *> &frames, bool largest)
{
    return searchOver(f, frames, largest, true);
}
