#pragma once

#include <QString>

#include <vector>

class Frame;

// Frames as symmetric positive definite (SPD) matrices, for the measures of
// spd_measures.h. Everything is computed in double from the float cells.
//
// A frame takes part when its cells are all finite, it is symmetric within
// spdSymmetryTolerance, and its measured matrix S (below) is positive
// definite: S's Cholesky factorisation succeeds and its smallest eigenvalue
// lies above spdRoundingBound of its largest.
//
// S is the frame's symmetric part (A + Aᵀ) / 2, shrunk by α towards the
// multiple of the identity with the same trace: S = (1 - α) (A + Aᵀ) / 2 +
// α (tr A / c) I, c the concept count. The frame reader sets every diagonal
// cell to 0 but keeps the file's diagonal beside the cells (Frame::
// fileDiagonal): A's diagonal is that one, so a covariance frame keeps its
// variances. A diagonal of 0s throughout (the file held 0s there, or a frame
// not read from a file has them) is read as a correlation frame's: A has 1s
// on its diagonal (in S, in tr A and in the tolerance).

// Cells (i, j) and (j, i) count as equal when |a_ij - a_ji| <= 1e-6 max |a|,
// the largest absolute value of A.
constexpr double spdSymmetryTolerance = 1e-6;

// The smallest eigenvalue of S must exceed √c 2^-24 times its largest: float
// cells carry a relative rounding of up to 2^-24, which can move an
// eigenvalue by up to √c 2^-24 times the largest (the Frobenius bound), so a
// smaller eigenvalue cannot be told from 0 (a rank-deficient covariance frame
// shows one of either sign, whichever way its cells rounded).
double spdRoundingBound(int concepts);

// The shrinkage α every SPD measure applies from now on, 0 <= α < 1
// (default 0). False, and nothing changed, for any other value. Set it
// between passes, not during one; distances kept by a DistanceMatrix are
// measured again when it changes.
bool setSpdShrinkage(double alpha);
double spdShrinkage();

// Fixes the block sizes Eigen's products and factorisations use, which it
// would otherwise derive from the processor's cache sizes: the same binary
// then gives the same bits on every machine. Called by everything below.
void fixSpdBlocking();

// What the SPD measures make of one frame.
struct SpdFrame
{
    int concepts = 0;
    // Why the frame takes no part, as a person reads it ("not symmetric: cell
    // (2, 5) is 0.31 and cell (5, 2) is 0.3"; cells counted from 1, row
    // first); empty when it takes part.
    QString fault;
    // Row-major c x c, filled only when the frame takes part: S, its lower
    // Cholesky factor L (S = L Lᵀ, zeros above the diagonal), S's eigenvalues
    // in ascending order and, when asked for, its eigenvectors (column k
    // belongs to eigenvalue k).
    std::vector<double> matrix;
    std::vector<double> factor;
    std::vector<double> eigenvalues;
    std::vector<double> eigenvectors;
};

// The analysis of `frame` at shrinkage `alpha`: the same input gives the same
// bits on every thread.
SpdFrame analyseSpdFrame(const Frame &frame, double alpha, bool withEigenvectors);

// Why `frame` is not SPD at shrinkage `alpha`; empty when it is.
QString spdFault(const Frame &frame, double alpha);

// The same for the Fisher z measure, which also needs every off-diagonal
// value of S strictly between -1 and 1 (as in a correlation frame).
QString correlationFault(const Frame &frame, double alpha);
