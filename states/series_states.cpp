/*
 * Turns a medoid partition of a distance table into a description of states along the series:
 * numbering, sizes, silhouettes, transitions and dwell. The matrix form of findStates takes the
 * table from the DistanceMatrix and passes it to the pointer form, which runs partitionByMedoids
 * and gives the result to describeStates. There the numbering comes first, because the
 * silhouettes, transitions and dwell all index by it. States count from 1 and 0 marks a left-out
 * frame, hence the "- 1" wherever a state indexes a vector.
 */
#include "states/series_states.h"

#include "app/general_exception.h"
#include "distance/distance_matrix.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

const char *const moduleName = "series_states";

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Rousseeuw's silhouette of one frame from its mean distances: `own` to the
// other members of its state, `nearestOther` to the members of the nearest
// other state.
double silhouetteOf(double own, double nearestOther)
{
    const double largest = own < nearestOther ? nearestOther : own;
    // Both means are 0 here, as among identical frames, and the division would be 0/0. Otherwise
    // own 2 and nearest other 8 give 6/8 = 0.75, and the reverse gives -0.75.
    if (largest == 0.0)
        return 0.0;
    return (nearestOther - own) / largest;
}

} // namespace

// `partition` must come from this same table: `nearest` is read for each of the frameCount frames,
// and its entries index `medoids`.
SeriesStates describeStates(const float *values, size_t frameCount,
                            const MedoidPartition &partition)
{
    SeriesStates states;
    const int k = int(partition.medoids.size());
    states.k = k;
    states.cost = partition.cost;

    // States numbered in the load order of their medoids.
    std::vector<int> byLoadOrder(size_t(k), 0);
    // Medoids 7, 2, 5 in order of choosing sort to positions 1, 2, 0, so stateOfPosition becomes
    // 3, 1, 2 and the state around frame 2 is state 1.
    std::iota(byLoadOrder.begin(), byLoadOrder.end(), 0);
    std::sort(byLoadOrder.begin(), byLoadOrder.end(), [&](int a, int b) {
        return partition.medoids[size_t(a)] < partition.medoids[size_t(b)];
    });
    std::vector<int> stateOfPosition(static_cast<size_t>(k));
    for (int s = 0; s < k; ++s) {
        stateOfPosition[size_t(byLoadOrder[size_t(s)])] = s + 1;
        states.medoids.push_back(partition.medoids[size_t(byLoadOrder[size_t(s)])]);
    }

    std::vector<int> frames;
    states.state.assign(frameCount, 0);
    states.sizes.assign(size_t(k), 0);
    for (size_t i = 0; i < frameCount; ++i) {
        const int position = partition.nearest[i];
        if (position < 0) {
            states.leftOut.push_back(int(i));
            continue;
        }
        const int state = stateOfPosition[size_t(position)];
        states.state[i] = state;
        ++states.sizes[size_t(state - 1)];
        frames.push_back(int(i));
    }

    // Silhouettes: each state's sum kept apart, every sum in load order.
    states.silhouette.assign(frameCount, std::numeric_limits<float>::quiet_NaN());
    std::vector<double> sums(static_cast<size_t>(k));
    for (int i : frames) {
        std::fill(sums.begin(), sums.end(), 0.0);
        const float *row = values + size_t(i) * frameCount;
        for (int j : frames) {
            if (j != i)
                sums[size_t(states.state[size_t(j)] - 1)] += double(row[j]);
        }
        const int own = states.state[size_t(i)] - 1;
        double s = 0.0;
        // A state's only member keeps silhouette 0; its own mean would divide by zero.
        if (states.sizes[size_t(own)] > 1) {
            // The frame itself was left out of the sum, so the divisor is one less than the size.
            const double a = sums[size_t(own)] / double(states.sizes[size_t(own)] - 1);
            bool found = false;
            double b = 0.0;
            for (int t = 0; t < k; ++t) {
                if (t == own || states.sizes[size_t(t)] == 0)
                    continue;
                const double mean = sums[size_t(t)] / double(states.sizes[size_t(t)]);
                if (!found || lessNanLast(mean, b)) {
                    b = mean;
                    found = true;
                }
            }
            // With no other state holding a frame there is nothing to be
            // nearer to: counted as a state of one member.
            if (found)
                s = silhouetteOf(a, b);
        }
        states.silhouette[size_t(i)] = float(s);
    }

    std::vector<double> silhouetteSums(size_t(k), 0.0);
    double overall = 0.0;
    for (int i : frames) {
        // Adds the stored floats, so the means agree with the silhouettes handed out.
        silhouetteSums[size_t(states.state[size_t(i)] - 1)] += double(states.silhouette[size_t(i)]);
        overall += double(states.silhouette[size_t(i)]);
    }
    states.meanSilhouetteOverall = frames.empty() ? notANumber : overall / double(frames.size());

    // Runs and transitions along the load order, left-out frames skipped.
    std::vector<int> runs(size_t(k), 0);
    states.transitions.assign(size_t(k), std::vector<int>(size_t(k), 0));
    int previous = 0;
    for (int i : frames) {
        const int state = states.state[size_t(i)];
        // Staying counts too, on the diagonal. States 1, 1, 2, 1 give one each of 1→1, 1→2 and
        // 2→1, with two runs of state 1 and a mean dwell of 3/2 = 1.5.
        if (previous != 0)
            ++states.transitions[size_t(previous - 1)][size_t(state - 1)];
        if (state != previous)
            ++runs[size_t(state - 1)];
        previous = state;
    }

    for (int s = 0; s < k; ++s) {
        const int size = states.sizes[size_t(s)];
        states.meanSilhouette.push_back(size == 0 ? notANumber
                                                  : silhouetteSums[size_t(s)] / double(size));
        // A state with a member has at least one run, so only the empty state needs NaN.
        states.meanDwell.push_back(size == 0 ? notANumber : double(size) / double(runs[size_t(s)]));
    }
    return states;
}

SeriesStates findStates(const float *values, size_t frameCount, int k)
{
    return describeStates(values, frameCount, partitionByMedoids(values, frameCount, k));
}

SeriesStates findStates(DistanceMatrix &matrix, int k)
{
    const CellVector *values = matrix.values();
    // Without a kept table there is nothing to partition, so this raises instead of returning an
    // empty result.
    if (!values) {
        throwGeneralException(moduleName, __LINE__,
                              "The distances between [%d] frames are too many to keep, so their "
                              "states cannot be found",
                              int(matrix.frameCount()));
    }
    return findStates(values->data(), matrix.frameCount(), k);
}

int largestStateCount(size_t frameCount)
{
    // An upper bound only: frameCount includes frames that take no part, so partitionByMedoids can
    // still refuse this k.
    return int(std::min(size_t(SeriesStates::maxCount), frameCount));
}
