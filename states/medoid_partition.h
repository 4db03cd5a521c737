#pragma once

#include <cstddef>
#include <vector>

// k-medoids (BUILD, then SWAP) on a square table of distances, fully
// determined so that a result can be checked by hand.
//
// The table is row-major: entry (i, j), the distance of frame i to frame j,
// is values[i * frameCount + j]. A frame whose distance to itself is not
// finite takes no part. The total cost of a set of medoids is the sum over
// the taking-part frames, in load order, in double, of each frame's distance
// to its nearest medoid. A NaN distance counts as larger than any number, so
// a frame is never nearer to a medoid through a NaN and a NaN cost never
// wins a comparison.
//
// BUILD: the first medoid is the frame with the smallest sum of distances to
// the frames (ties: lowest index); each next one is the frame whose addition
// gives the lowest total cost (ties: lowest index). SWAP: of all exchanges of
// one medoid for one non-medoid, the one giving the lowest total cost (ties:
// the medoid chosen earliest, then the lowest index) is applied, the new
// medoid taking the old one's place in the order of choosing, when its cost
// is strictly lower than the current cost; repeated until none is. Each frame
// then belongs to its nearest medoid (ties: the one chosen earliest).

struct MedoidPartition
{
    // Frame indices of the medoids, in the order of choosing.
    std::vector<int> medoids;
    // For each frame, the position in `medoids` of its nearest medoid; -1 for
    // a frame that takes no part.
    std::vector<int> nearest;
    // The total cost of the medoids.
    double cost = 0.0;
};

// The frames whose distance to themselves is finite, in load order.
std::vector<int> framesTakingPart(const float *values, size_t frameCount);

// The partition into k parts, with nearest and second-nearest distances kept
// per frame so that each candidate exchange costs one pass over the frames.
// Raises a GeneralException unless 1 <= k <= the number of frames taking part.
MedoidPartition partitionByMedoids(const float *values, size_t frameCount, int k);

// The same partition computed straight from the definition, every total cost
// summed afresh: the reference the fast form must equal, ties included.
MedoidPartition partitionByMedoidsLiteral(const float *values, size_t frameCount, int k);

// a < b with NaN larger than any number: the order in which distances and
// costs are compared.
bool lessNanLast(double a, double b);
