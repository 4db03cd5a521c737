#pragma once

#include "distance/distance_functions.h"
#include "distance/measure_kernels.h"

#include <QString>

#include <cstddef>
#include <vector>

class Frame;

// The measures between symmetric positive definite frames. Each reads S, the
// frame's shrunk symmetric part (spd_frames.h), in double, and rounds its
// result to float once. A frame that is not SPD (spdFault) takes no part:
// every distance with it is NaN (the quiet NaN 0x7fc00000, as is any other
// NaN these measures give). d(a, b) has the bits of d(b, a): where the
// arithmetic would depend on the order, a fixed rule decides it.
//
// Each measure has its preparation (what it makes of one frame, computed once
// per pass) and its pair function on two prepared frames; the literal
// function prepares both frames and calls the pair function, the kernel
// calls the pair function on frames prepared once per pass, so the two agree
// bit for bit.

// ‖log S_a - log S_b‖_F, log S = V diag(log λ) Vᵀ from S's eigenvectors V and
// eigenvalues λ; the squares summed row by row over every cell.
float logEuclideanDistance(const Frame &a, const Frame &b);
// With S = L Lᵀ: √(‖strictly lower (L_a - L_b)‖²_F + ‖log diag L_a -
// log diag L_b‖²), the squares summed row by row, then the diagonal's.
float logCholeskyDistance(const Frame &a, const Frame &b);
// √(Σ log² λ_i), λ the eigenvalues of L_w⁻¹ S_o L_w⁻ᵀ (in ascending order),
// where w, the frame that whitens, is the one of the two whose cells' bits,
// read as unsigned integers row by row, come first (their S's bits when the
// cells are equal, the files' diagonals differing), and o is the other.
// +0 when S_a equals S_b.
float affineInvariantDistance(const Frame &a, const Frame &b);
// √(log det ((S_a + S_b) / 2) - (log det S_a + log det S_b) / 2), each
// log det taken from a Cholesky factor as 2 Σ log L_ii: the root of the
// Jensen-Bregman LogDet divergence. The divergence is never below 0, but
// rounding can make it a tiny negative number for close frames: that is
// taken as 0. NaN when (S_a + S_b) / 2 does not factorise.
float logDetDistance(const Frame &a, const Frame &b);
// √(Σ (atanh s_a - atanh s_b)²) over every cell off the diagonal (both
// triangles, row by row; S is symmetric, so √2 times the distance over one
// triangle). A frame whose S has an off-diagonal value with |s| >= 1 is not
// SPD as a correlation frame and takes no part (correlationFault).
float fisherZDistance(const Frame &a, const Frame &b);

// Whether `f` is one of the five measures above.
bool isSpdMeasure(DistanceFunction f);
// Why `f`, one of the five, takes `frame` for no part at the current
// shrinkage: spdFault, or correlationFault for the Fisher z measure; empty
// when the frame takes part.
QString spdMeasureFault(DistanceFunction f, const Frame &frame);

// The preparations, at the current shrinkage: a first value 1 when the frame
// takes part (then what the pair function reads), a single NaN when not.
void prepareLogEuclidean(const Frame &frame, std::vector<double> &values);
void prepareLogCholesky(const Frame &frame, std::vector<double> &values);
void prepareAffineInvariant(const Frame &frame, std::vector<double> &values);
void prepareLogDet(const Frame &frame, std::vector<double> &values);
void prepareFisherZ(const Frame &frame, std::vector<double> &values);

// The kernels: the pair functions over a tile. One build serves every target
// (the work is Eigen's, in double), so every target gives the same bits.
TileFunction logEuclideanKernel(std::int64_t targets);
TileFunction logCholeskyKernel(std::int64_t targets);
TileFunction affineInvariantKernel(std::int64_t targets);
TileFunction logDetKernel(std::int64_t targets);
TileFunction fisherZKernel(std::int64_t targets);
