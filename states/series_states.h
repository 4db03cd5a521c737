#pragma once

#include "states/medoid_partition.h"

#include <cstddef>
#include <vector>

class DistanceMatrix;

// The recurring states of a series: its frames partitioned by k-medoids
// (medoid_partition.h) on the distances between every two frames, with each
// frame's silhouette and the states' runs and transitions along the load order.
struct SeriesStates
{
    // The most states a series is split into.
    static constexpr int maxCount = 20;

    int k = 0;
    // Per frame: its state, 1..k, or 0 when it takes no part.
    std::vector<int> state;
    // Per frame: its silhouette (Rousseeuw), NaN when it takes no part.
    std::vector<float> silhouette;
    // Per state (index state - 1): the medoid's frame index. States are
    // numbered in the load order of their medoids.
    std::vector<int> medoids;
    // Per state: how many frames it holds.
    std::vector<int> sizes;
    // Per state: the mean of its frames' silhouettes as stored above (NaN for
    // a state that holds no frame).
    std::vector<double> meanSilhouette;
    // Per state: the mean length of its runs of consecutive frames (NaN for a
    // state that holds no frame).
    std::vector<double> meanDwell;
    // [from - 1][to - 1]: how often a frame of state `from` is followed by one
    // of state `to`, frames that take no part skipped.
    std::vector<std::vector<int>> transitions;
    // The frames that take no part (their distance to themselves is not finite).
    std::vector<int> leftOut;
    // The mean silhouette over every frame that takes part.
    double meanSilhouetteOverall = 0.0;
    // The partition's total cost.
    double cost = 0.0;
};

// The states, silhouettes, runs and transitions of `partition`, found on the
// row-major table `values` of `frameCount` frames.
SeriesStates describeStates(const float *values, size_t frameCount,
                            const MedoidPartition &partition);

// The k states of the row-major table `values`. Raises a GeneralException
// unless 1 <= k <= the number of frames taking part.
SeriesStates findStates(const float *values, size_t frameCount, int k);

// The k states on the kept matrix of `matrix` (computed here on first need).
// Raises a GeneralException when the matrix is past the kept bound.
SeriesStates findStates(DistanceMatrix &matrix, int k);

// The largest k a series of `frameCount` frames may be split into: the
// smaller of maxCount and the frame count.
int largestStateCount(size_t frameCount);
