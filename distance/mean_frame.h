#pragma once

#include "distance/distance_functions.h"
#include "frame/frame.h"

#include <QString>

#include <vector>

// The frame at the centre of a series under a measure: the window's "Centre
// on Mean Frame", corvane-report's "-c mean" and corvane.mean_frame all call
// meanFrame. Everything is computed in double from the float cells and
// written to float once, at the end.
//
// - Element-wise measures (and any measure not named below): the cell-wise
//   arithmetic mean of the frames whose cells are all finite.
// - The SPD measures (isSpdMeasure) work on each frame's S, its shrunk
//   symmetric part at the given shrinkage (spd_frames.h), over the frames
//   that take part in the measure (spdMeasureFault); the mean M they give is
//   an S, turned back into a frame by undoing the shrinkage, A = (M - α
//   (tr M / c) I) / (1 - α), so that the measure reads M again from it:
//   - "Log-Euclidean Distance": exp of the mean of the log S_i;
//   - "Log-Cholesky Distance": L L^T, where L's strictly lower cells are the
//     mean of those of the L_i (S_i = L_i L_i^T) and its diagonal the
//     geometric mean (exp of the mean log) of theirs;
//   - "Affine-Invariant Distance": the Karcher mean, by the fixed-point
//     iteration X <- X^1/2 exp(T) X^1/2, T = (1/N) Σ log(X^-1/2 S_i X^-1/2),
//     from the log-Euclidean mean, until ‖T‖_F < karcherTolerance or after
//     karcherIterationLimit steps;
//   - the others ("Log-Det Distance", "Fisher z Distance"): the arithmetic
//     mean of the S_i (MeanKind::Arithmetic says so).
// Matrix logarithms, exponentials and roots are taken from Eigen's
// SelfAdjointEigenSolver, as the measures take them.

enum class MeanKind {
    Arithmetic,
    LogEuclidean,
    LogCholesky,
    Karcher,
};

constexpr double karcherTolerance = 1e-8;
constexpr int karcherIterationLimit = 50;

struct MeanFrame
{
    // The mean, with the concepts of the series and the name meanFrameName
    // (used.size()); no concepts when no frame took part.
    Frame frame;
    // Indices of the frames that took part, and of those left out (with
    // why), in order.
    std::vector<int> used;
    std::vector<int> leftOut;
    std::vector<QString> leftOutReasons;
    MeanKind kind = MeanKind::Arithmetic;
    // The Karcher iteration's steps and whether the last one was below
    // karcherTolerance; 0 and true for the closed forms.
    int iterations = 0;
    bool converged = true;
    // ‖T‖_F of the last step (Karcher only).
    double lastStep = 0.0;

    bool valid() const { return !used.empty(); }
};

// The mean of `frames` (all of one concept list; raises for the first that
// does not fit frames[0]) under `measure` at `shrinkage`, which the SPD
// measures read (0 <= α < 1). A frame with no concepts takes no part in an
// SPD mean.
MeanFrame meanFrame(const std::vector<Frame *> &frames, DistanceFunction measure, double shrinkage);

// "mean of N frames" ("mean of 1 frame").
QString meanFrameName(int count);

// How the mean is computed, as report.json names it: "arithmetic",
// "log-euclidean", "log-cholesky", "karcher".
QString meanKindWord(MeanKind kind);

// One or two sentences for the window's status and tooltips: which mean,
// over how many frames, whether the iteration converged and after how many
// steps, and, for an SPD measure without a mean of its own, that the
// arithmetic mean stands in for it. `measureName` is the measure's name.
QString meanDescription(const MeanFrame &mean, const QString &measureName);
