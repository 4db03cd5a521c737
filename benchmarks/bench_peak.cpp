// The machine's bound for the all-pairs pass of "Simple Distance": the
// kernels' arithmetic alone, with nothing to wait for. A register block of
// four row frames against four vectors of column frames' interleaved cells
// takes |x - y| and adds it to each pair's running sum, cell after cell in
// order, over data that stays in the second-level cache; on one thread and
// on two, for every kernel target the processor runs. The "clock" benchmark
// times a chain of dependent integer additions (one a cycle) to give the
// clock the bound is worked from.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "benchmarks/bench_peak.cpp"
#include <hwy/foreach_target.h>

#include <hwy/aligned_allocator.h>
#include <hwy/highway.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

HWY_BEFORE_NAMESPACE();
namespace corvane_peak {
namespace HWY_NAMESPACE {

    namespace hn = hwy::HWY_NAMESPACE;

    // Runs `passes` times over `cells` steps: rows[i * cells + k] is row frame
    // i's cell k, columns[k * width + lane] the column frames' cell k. Returns
    // the cell-pairs measured.
    double AbsoluteSumLoop(const float *rows, const float *columns, size_t cells, float *sums,
                           size_t passes)
    {
        const hn::CappedTag<float, 16> d;
        using V = hn::Vec<decltype(d)>;
        const size_t lanes = hn::Lanes(d);
        const size_t width = 4 * lanes;
        const float *x0 = rows, *x1 = rows + cells, *x2 = rows + 2 * cells, *x3 = rows + 3 * cells;
        for (size_t pass = 0; pass < passes; ++pass) {
            V s00 = hn::LoadU(d, sums), s01 = hn::LoadU(d, sums + lanes);
            V s02 = hn::LoadU(d, sums + 2 * lanes), s03 = hn::LoadU(d, sums + 3 * lanes);
            V s10 = s00, s11 = s01, s12 = s02, s13 = s03;
            V s20 = s00, s21 = s01, s22 = s02, s23 = s03;
            V s30 = s00, s31 = s01, s32 = s02, s33 = s03;
            for (size_t k = 0; k < cells; ++k) {
                const float *y = columns + k * width;
                const V y0 = hn::Load(d, y), y1 = hn::Load(d, y + lanes);
                const V y2 = hn::Load(d, y + 2 * lanes), y3 = hn::Load(d, y + 3 * lanes);
#define CORVANE_PEAK_ROW(i)                                                                        \
    {                                                                                              \
        const V x = hn::Set(d, x##i[k]);                                                           \
        s##i##0 = hn::Add(s##i##0, hn::Abs(hn::Sub(x, y0)));                                       \
        s##i##1 = hn::Add(s##i##1, hn::Abs(hn::Sub(x, y1)));                                       \
        s##i##2 = hn::Add(s##i##2, hn::Abs(hn::Sub(x, y2)));                                       \
        s##i##3 = hn::Add(s##i##3, hn::Abs(hn::Sub(x, y3)));                                       \
    }
                CORVANE_PEAK_ROW(0)
                CORVANE_PEAK_ROW(1)
                CORVANE_PEAK_ROW(2)
                CORVANE_PEAK_ROW(3)
#undef CORVANE_PEAK_ROW
            }
            // Every sum reaches memory, so none of the work can be left out.
            const V all = hn::Add(hn::Add(hn::Add(s00, s11), hn::Add(s22, s33)),
                                  hn::Add(hn::Add(s01, s12), hn::Add(s23, s30)));
            const V rest = hn::Add(hn::Add(hn::Add(s02, s13), hn::Add(s20, s31)),
                                   hn::Add(hn::Add(s03, s10), hn::Add(s21, s32)));
            hn::StoreU(hn::Add(all, rest), d, sums);
        }
        return double(passes) * double(cells) * 4.0 * double(width);
    }

} // namespace HWY_NAMESPACE
} // namespace corvane_peak
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <benchmark/benchmark.h>

namespace corvane_peak {

HWY_EXPORT(AbsoluteSumLoop);

// The loop's index in the dispatch table for one target (as in the kernels).
size_t tableIndex(std::int64_t target)
{
#if (HWY_TARGETS & (HWY_TARGETS - 1)) == 0
    (void)target;
    return 0;
#else
    const std::int64_t mask =
        HWY_CHOSEN_TARGET_SHIFT(hwy::SupportedTargets() & target) | HWY_CHOSEN_TARGET_MASK_SCALAR;
    return hwy::Num0BitsBelowLS1Bit_Nonzero64(
        static_cast<std::uint64_t>(mask & HWY_CHOSEN_TARGET_MASK_TARGETS));
#endif
}

// 1024 cells: 256 KiB of column cells (at 64 columns) and 16 KiB of row
// cells, in the second-level cache, as the kernels' blocks are.
constexpr size_t peakCells = 1024;

void benchAbsoluteSumPeak(benchmark::State &state, std::int64_t target)
{
    const auto loop = HWY_DISPATCH_TABLE(AbsoluteSumLoop)[tableIndex(target)];
    std::vector<float> rows(4 * peakCells);
    for (size_t k = 0; k < rows.size(); ++k)
        rows[k] = float(k % 97) * 0.25f;
    // Aligned for the widest vectors: 64 columns per cell at most.
    const hwy::AlignedFreeUniquePtr<float[]> columns = hwy::AllocateAligned<float>(64 * peakCells);
    for (size_t k = 0; k < 64 * peakCells; ++k)
        columns[k] = float(k % 89) * 0.5f;
    float sums[64] = {};
    double pairs = 0;
    // Each thread's own rate over its own wall time; the counters of the
    // threads are summed, so the rate is the machine's.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        pairs += loop(rows.data(), columns.get(), peakCells, sums, 64);
        benchmark::DoNotOptimize(sums);
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    state.counters["pair_cells_per_s"] = benchmark::Counter(pairs / seconds.count());
    state.SetLabel(hwy::TargetName(target));
}

// A chain of dependent integer additions: one a cycle, so the rate is the clock.
void benchClock(benchmark::State &state)
{
    std::uint64_t x = 0;
    const std::uint64_t steps = 1 << 24;
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < steps; ++i) {
#if defined(__x86_64__)
            asm volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0" : "+r"(x));
#else
            x += 4;
            benchmark::DoNotOptimize(x);
#endif
        }
    }
    state.counters["GHz"] = benchmark::Counter(double(state.iterations()) * double(steps) * 4e-9,
                                               benchmark::Counter::kIsRate);
}

} // namespace corvane_peak

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RegisterBenchmark("clock", corvane_peak::benchClock)
        ->MeasureProcessCPUTime()
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        for (const int threads : { 1, 2 }) {
            const std::string name = std::string(threads == 1 ? "peak_one_core" : "peak_both_cores")
                                     + "/simple/" + hwy::TargetName(target);
            benchmark::RegisterBenchmark(name.c_str(), corvane_peak::benchAbsoluteSumPeak, target)
                ->Threads(threads)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#endif // HWY_ONCE
