#pragma once

#include "distance/distance_functions.h"

#include <vector>

class Frame;

// The centre search past frames whose values are not all finite: the same
// minimum or maximum mean-distance search (findMeanDistanceCentre), run over
// the frames whose every cell is finite, each mean taken over those frames
// only.
struct FiniteSearch
{
    int centre = -1;           // index into the whole list; -1 when no frame is finite
    std::vector<int> leftOut;  // indices of the frames left out, in order
    std::vector<double> means; // the kept frames' means, in the order they are kept
};

FiniteSearch findMeanDistanceCentreOverFinite(DistanceFunction f,
                                              const std::vector<Frame *> &frames, bool largest);

// The same search past every frame the measure leaves out: frames whose
// values are not all finite and, under an SPD measure (isSpdMeasure), the
// frames that take no part in it at the current shrinkage (spdMeasureFault),
// whose distances are all NaN. The window's "Search Without Them" runs it.
FiniteSearch findMeanDistanceCentreOverTakingPart(DistanceFunction f,
                                                  const std::vector<Frame *> &frames, bool largest);
