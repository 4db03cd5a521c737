#pragma once

#include "distance/distance_functions.h"
#include "frame/cell_memory.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class Frame;

// Fills `out` so that out[i] is bit for bit f(centre, *frames[i]). The
// program's own measures (builtinMeasures) run several pairs side by side in
// vector lanes on all cores, by the kernel their table entry names; any other
// function is called literally. Frames incompatible with the
// centre raise the measure's own exception for the first such frame, with
// `out` then holding the distances before it.
void distancesFromCentre(DistanceFunction f, const Frame &centre,
                         const std::vector<Frame *> &frames, std::vector<float> &out);

// The index the minimum (largest false) or maximum (largest true) mean-distance
// search picks when it tries every frame i as centre: mean = (sum over j in
// order, in double, of f(*frames[i], *frames[j])) / n, compared strictly with a
// best value that starts at FLT_MAX (minimum) or FLT_MIN (maximum) and is kept
// rounded to float; ties keep the earliest frame and a NaN mean never wins.
// Each pair is evaluated once, in bands of rows, so the memory taken stays
// near the band bound whatever n. -1 for an empty list. Raises, like the
// search would, for the first frame incompatible with frames[0].
int findMeanDistanceCentre(DistanceFunction f, const std::vector<Frame *> &frames, bool largest);

// The selection rule every centre search shares, over means already computed:
// the best starts at FLT_MAX (minimum) or FLT_MIN (maximum) and is kept
// rounded to float, a mean wins only when strictly better, so ties keep the
// earliest frame and a NaN mean never wins. -1 for no means.
int pickMeanDistanceCentre(const std::vector<double> &means, bool largest);

// The reference for findMeanDistanceCentre: every frame tried as centre, its
// n distances f(*frames[i], *frames[j]) measured one by one in order, their
// mean in double, then pickMeanDistanceCentre. n x n calls of `f`.
int findMeanDistanceCentreLiteral(DistanceFunction f, const std::vector<Frame *> &frames,
                                  bool largest);

// The reference for meanDistances: the means of findMeanDistanceCentreLiteral.
void meanDistancesLiteral(DistanceFunction f, const std::vector<Frame *> &frames,
                          std::vector<double> &means);

// means[i] = (sum over j in order, in double, of f(*frames[i], *frames[j])) / n,
// bit for bit the literal loop's. A NaN mean is NaN, but its sign and payload
// are not defined: which operand's NaN an addition keeps depends on how the
// compiler orders them. Evaluates each pair once, in bands like
// findMeanDistanceCentre, and raises as it does.
void meanDistances(DistanceFunction f, const std::vector<Frame *> &frames,
                   std::vector<double> &means);

// Fills `matrix`, row-major n x n, so that matrix[i * n + j] is bit for bit
// f(*frames[i], *frames[j]). The registered measures evaluate each unordered
// pair once; any other function is called for every ordered pair, row by row.
// Raises like findMeanDistanceCentre, before measuring anything.
void pairwiseDistances(DistanceFunction f, const std::vector<Frame *> &frames, CellVector &matrix);

// One block of the pairs: out[r * columns.size() + c] is bit for bit
// f(*rows[r], *columns[c]), by the same kernels as pairwiseDistances. With
// `diagonal`, rows and columns are the same frames and only the pairs with
// r <= c are measured; the others are their mirror. The frames must be
// compatible (the caller checks). A NaN above the diagonal is the measure's
// own, as pairwiseDistances gives it; below, its mirror's.
void blockDistances(DistanceFunction f, const std::vector<Frame *> &rows,
                    const std::vector<Frame *> &columns, bool diagonal, std::vector<float> &out);

// means[i] = (sum over j in order, in double, of matrix[i * n + j]) / n.
void meanDistancesOfMatrix(const CellVector &matrix, size_t n, std::vector<double> &means);

// The mean distance of frames[index] to all frames, as meanDistances gives it.
double meanDistanceOf(DistanceFunction f, const std::vector<Frame *> &frames, size_t index);

// Whether any cell of the frame is NaN or infinite.
bool holdsNonFiniteValues(const Frame &frame);

// Tuning seam for tests and benchmarks: the Highway targets (HWY_AVX3,
// HWY_AVX2, ... bits) the kernels may run on, the best of them the processor
// runs being taken (0: any; the baseline target always runs), how many
// threads to use (0: one per core for large inputs, one thread for small
// ones), and how many bytes of results one band of the pairwise passes may
// take (0: 32 MiB).
struct BatchDistanceOptions
{
    std::int64_t targets = 0;
    int threads = 0;
    size_t bandBytes = 0;
};
void setBatchDistanceOptions(const BatchDistanceOptions &options);

// The name of the target the kernels run on under the current options.
const char *batchKernelTargetName();

// Lets a long pass be stopped. While a poll lives on a thread, every pass
// of the vector paths above that the thread starts asks `keepGoing`, on
// that thread, about every 20 ms while the other threads measure; once it
// says no, the pass stops when the tiles being measured are done and raises
// "The measurement was stopped" (module "distance"). Polls nest: the
// innermost one is asked. A pass too small to be shared among threads (the
// thread count left to the passes), done within about a millisecond, runs on
// the calling thread without asking.
class BatchPassPoll
{
public:
    explicit BatchPassPoll(std::function<bool()> keepGoing);
    ~BatchPassPoll();
    BatchPassPoll(const BatchPassPoll &) = delete;
    BatchPassPoll &operator=(const BatchPassPoll &) = delete;

    // The poll of the calling thread, or null.
    static const BatchPassPoll *current();
    // Asks the poll whether to go on.
    bool keepGoing() const { return ask(); }

private:
    std::function<bool()> ask;
    const BatchPassPoll *outer;
};

// How many pairs the vector paths above have measured since the start, each
// once however many passes its measure takes (a seam for tests).
std::uint64_t batchPairsMeasured();
