#pragma once

#include "distance/distance_functions.h"

#include <vector>

class Frame;

// Fills `out` so that out[i] is bit for bit f(centre, *frames[i]). The three
// registered measures run several pairs side by side in vector lanes on all
// cores; any other function is called literally. Frames incompatible with the
// centre raise the measure's own exception for the first such frame, with
// `out` then holding the distances before it.
void distancesFromCentre(DistanceFunction f, const Frame &centre,
                         const std::vector<Frame *> &frames, std::vector<float> &out);

// The index the minimum (largest false) or maximum (largest true) mean-distance
// search picks when it tries every frame i as centre: mean = (sum over j in
// order, in double, of f(*frames[i], *frames[j])) / n, compared strictly with a
// best value that starts at FLT_MAX (minimum) or FLT_MIN (maximum) and is kept
// rounded to float; ties keep the earliest frame and a NaN mean never wins.
// Each pair is evaluated once. -1 for an empty list. Raises, like the search
// would, for the first frame incompatible with frames[0].
int findMeanDistanceCentre(DistanceFunction f, const std::vector<Frame *> &frames, bool largest);

// The means that search compares: means[i] = (sum over j in order, in double,
// of f(*frames[i], *frames[j])) / n, bit for bit. Raises like the search.
void meanDistances(DistanceFunction f, const std::vector<Frame *> &frames,
                   std::vector<double> &means);
// The search over given means: the index findMeanDistanceCentre picks; -1
// for no means.
int pickMeanDistanceCentre(const std::vector<double> &means, bool largest);
// The mean distance of frames[index] to all frames, as meanDistances gives it.
double meanDistanceOf(DistanceFunction f, const std::vector<Frame *> &frames, size_t index);

// Whether any cell of the frame is NaN or infinite.
bool holdsNonFiniteValues(const Frame &frame);

// Tuning seam for tests and benchmarks: whether the AVX2 kernels may run when
// the processor has them, and how many threads to use (0: one per core for
// large inputs, one thread for small ones).
struct BatchDistanceOptions
{
    bool allowAvx2 = true;
    int threads = 0;
};
void setBatchDistanceOptions(const BatchDistanceOptions &options);
