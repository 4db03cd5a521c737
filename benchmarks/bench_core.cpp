// Core benchmarks on the generated workloads: loading every file, distances
// from one centre (literal loop and batch) and the min/max mean-distance
// search (batch, and the literal n x (n + 1) loop, on a prefix of the series
// where the full loop would take minutes; the counter "scale" gives the factor
// to the full series, n(n + 1) / (m(m + 1))), and "Load Min Distance" then
// "Load Max Distance" as two searches against one kept pairwise matrix; and
// corvane-report --centre max --matrix against loading and one centring pass.
// Single files with text beyond ASCII, through the fast reader and through
// the stream reader, and a header of repeated names refused.
// Every batch benchmark is labelled with the kernel target it ran on; the
// "centre_batch_target" ones run the W2 pass of each measure on every target
// the processor runs.
#include "workloads.h"

#include "app/general_exception.h"
#include "report/report.h"

#include "distance/batch_distances.h"
#include "distance/distance_functions.h"
#include "distance/distance_matrix.h"
#include "distance/measure_kernels.h"
#include "distance/spd_measures.h"
#include "frame/frame.h"
#include "frame/frame_reader.h"
#include "frame/gzip_text.h"
#include "frame/labelled_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <iostream>
#include <map>

namespace {

using Measure = BuiltinMeasure;

// The short name of a measure in benchmark names: the first word of its
// registered name, in lower case ("simple", "population", "sample").
// Wall time in milliseconds, three runs reported as their aggregates.
void repeatedInMilliseconds(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
}

std::string shortName(const Measure &measure)
{
    return QString::fromLatin1(measure.name)
        .section(QLatin1Char(' '), 0, 0)
        .toLower()
        .toStdString();
}

void setCellCounters(benchmark::State &state, const Workload &workload, double pairs)
{
    const double cells = double(workload.concepts) * workload.concepts;
    state.counters["pair_cells_per_s"] =
        benchmark::Counter(pairs * cells * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Loads the files of `paths` as a series, counting the bytes read per second.
void benchLoadPaths(benchmark::State &state, const QStringList &paths)
{
    double bytes = 0;
    for (const QString &path : paths)
        bytes += double(QFileInfo(path).size());
    for (auto _ : state) {
        std::vector<std::unique_ptr<Frame>> frames = loadFrames(paths);
        benchmark::DoNotOptimize(frames.back()->data());
    }
    state.counters["bytes_per_s"] =
        benchmark::Counter(bytes * double(state.iterations()), benchmark::Counter::kIsRate);
}

void benchLoad(benchmark::State &state, const Workload &workload)
{
    benchLoadPaths(state, loadedWorkload(workload).paths);
}

// The labelled form of the same files: the same numbers' text, with names.
void benchLoadLabelled(benchmark::State &state, const Workload &workload)
{
    benchLoadPaths(state, ensureLabelledWorkloadFiles(benchmarkDataRoot(), workload));
}

// The reader every file went through before: QTextStream, split, toFloat.
void benchLoadQStringReader(benchmark::State &state, const Workload &workload)
{
    const QStringList &paths = loadedWorkload(workload).paths;
    for (auto _ : state) {
        for (const QString &path : paths) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            FrameText text;
            readFrameTextReference(file, text);
            benchmark::DoNotOptimize(text.cells.data());
        }
    }
}

// One file of the text `make()` gives, written once under the benchmark data
// folder as `name`.
QString singleFile(const QString &name, const std::function<QByteArray()> &make)
{
    const QString path = benchmarkDataRoot() + QStringLiteral("/single/") + name;
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        const QByteArray text = make();
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            std::cerr << "cannot write " << path.toStdString() << std::endl;
    }
    return path;
}

// An n x n frame's text, labelled with `name` + index or plain; `accent`
// puts one no-break space (valid UTF-8) before a number in the middle.
QByteArray frameText(int n, const QByteArray &name, bool accent)
{
    QByteArray text;
    if (!name.isEmpty()) {
        for (int c = 0; c < n; ++c)
            text += "," + name + QByteArray::number(c);
        text += '\n';
    }
    for (int r = 0; r < n; ++r) {
        if (!name.isEmpty())
            text += name + QByteArray::number(r) + ",";
        for (int c = 0; c < n; ++c) {
            if (accent && r == n / 2 && c == n / 2)
                text += "\xc2\xa0";
            text += QByteArray::number(double((r * 131 + c * 71) % 10007) / 97.0, 'g', 7);
            text += c + 1 < n ? ',' : '\n';
        }
    }
    return text;
}

// Frame::load of one file, refused or not, counting the bytes read per second.
void benchLoadFile(benchmark::State &state, const QString &path)
{
    for (auto _ : state) {
        Frame frame;
        try {
            frame.load(path);
        } catch (const GeneralException &) {
        }
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["bytes_per_s"] =
        benchmark::Counter(double(QFileInfo(path).size()) * double(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// The stream reader alone on the same file, as every file with a byte
// beyond ASCII was read before.
void benchStreamReader(benchmark::State &state, const QString &path, bool labelled)
{
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        if (labelled) {
            LabelledText text;
            readLabelledTextReference(file, text);
            benchmark::DoNotOptimize(text.cells.data());
        } else {
            FrameText text;
            readFrameTextReference(file, text);
            benchmark::DoNotOptimize(text.cells.data());
        }
    }
}

// zlib alone on a compressed file: what a compressed load adds to the reader.
void benchGunzip(benchmark::State &state, const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray compressed = file.readAll();
    for (auto _ : state) {
        QByteArray text;
        gunzipText(compressed, text);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes_per_s"] =
        benchmark::Counter(double(compressed.size()) * double(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void registerSingleFiles()
{
    const int n = 600; // about 3 MB
    const QString ascii = singleFile(QStringLiteral("plain_ascii.csv"),
                                     [n] { return frameText(n, QByteArray(), false); });
    const QString accent = singleFile(QStringLiteral("plain_one_accent.csv"),
                                      [n] { return frameText(n, QByteArray(), true); });
    const QString labelled = singleFile(QStringLiteral("labelled_ascii.csv"),
                                        [n] { return frameText(n, "Koeln ", false); });
    const QString accented = singleFile(QStringLiteral("labelled_accented.csv"), [n] {
        return frameText(n, "K\xc3\xb6ln r\xc3\xa9", false);
    });
    // 160,000 names, the last repeating the first, then as many bad lines.
    const QString repeated = singleFile(QStringLiteral("repeated_names.csv"), [] {
        const int names = 160000;
        QByteArray text;
        for (int i = 0; i < names; ++i)
            text += ",n" + QByteArray::number(i + 1 < names ? i : 0);
        text += '\n';
        for (int i = 0; i < names; ++i)
            text += "x\n";
        return text;
    });
    const auto ms = [](benchmark::internal::Benchmark *b) { b->Apply(repeatedInMilliseconds); };
    ms(benchmark::RegisterBenchmark("load_single/plain_ascii", benchLoadFile, ascii));
    ms(benchmark::RegisterBenchmark("load_single/plain_one_accent", benchLoadFile, accent));
    ms(benchmark::RegisterBenchmark("stream_single/plain_one_accent", benchStreamReader, accent,
                                    false));
    ms(benchmark::RegisterBenchmark("load_single/labelled_ascii", benchLoadFile, labelled));
    ms(benchmark::RegisterBenchmark("load_single/labelled_accented", benchLoadFile, accented));
    ms(benchmark::RegisterBenchmark("stream_single/labelled_accented", benchStreamReader, accented,
                                    true));
    ms(benchmark::RegisterBenchmark("refuse_repeated_names", benchLoadFile, repeated));

    // The same frames with tabs, with semicolons and decimal commas, and
    // compressed: each against its comma form above.
    const auto rewritten = [n](const QByteArray &name, char separator) {
        QByteArray text = frameText(n, name, false);
        text.replace(',', separator);
        if (separator == ';')
            text.replace('.', ',');
        return text;
    };
    const QString tabs = singleFile(QStringLiteral("plain_ascii.tsv"),
                                    [&] { return rewritten(QByteArray(), '\t'); });
    const QString semicolons = singleFile(QStringLiteral("plain_semicolon.csv"),
                                          [&] { return rewritten(QByteArray(), ';'); });
    const QString labelledTabs =
        singleFile(QStringLiteral("labelled_ascii.tsv"), [&] { return rewritten("Koeln ", '\t'); });
    const QString labelledSemicolons = singleFile(QStringLiteral("labelled_semicolon.csv"),
                                                  [&] { return rewritten("Koeln ", ';'); });
    const QString gzipped = singleFile(QStringLiteral("plain_ascii.csv.gz"),
                                       [n] { return gzipText(frameText(n, QByteArray(), false)); });
    ms(benchmark::RegisterBenchmark("load_single/plain_tab", benchLoadFile, tabs));
    ms(benchmark::RegisterBenchmark("load_single/plain_semicolon", benchLoadFile, semicolons));
    ms(benchmark::RegisterBenchmark("load_single/labelled_tab", benchLoadFile, labelledTabs));
    ms(benchmark::RegisterBenchmark("load_single/labelled_semicolon", benchLoadFile,
                                    labelledSemicolons));
    ms(benchmark::RegisterBenchmark("load_single/plain_gzip", benchLoadFile, gzipped));
    ms(benchmark::RegisterBenchmark("gunzip_single/plain_gzip", benchGunzip, gzipped));
}

void benchDistancesLiteral(benchmark::State &state, const Workload &workload,
                           const Measure &measure)
{
    const std::vector<Frame *> &frames = loadedWorkload(workload).pointers;
    std::vector<float> distances;
    for (auto _ : state) {
        distances.clear();
        for (const Frame *frame : frames)
            distances.push_back(measure.function(*frames[0], *frame));
        benchmark::DoNotOptimize(distances.data());
    }
    setCellCounters(state, workload, double(frames.size()));
}

void benchDistancesBatch(benchmark::State &state, const Workload &workload, const Measure &measure)
{
    const std::vector<Frame *> &frames = loadedWorkload(workload).pointers;
    std::vector<float> distances;
    for (auto _ : state) {
        distancesFromCentre(measure.function, *frames[0], frames, distances);
        benchmark::DoNotOptimize(distances.data());
    }
    state.SetLabel(batchKernelTargetName());
    setCellCounters(state, workload, double(frames.size()));
}

void benchCentreBatch(benchmark::State &state, const Workload &workload, const Measure &measure,
                      bool largest)
{
    const std::vector<Frame *> &frames = loadedWorkload(workload).pointers;
    int centre = -1;
    for (auto _ : state)
        benchmark::DoNotOptimize(centre =
                                     findMeanDistanceCentre(measure.function, frames, largest));
    state.counters["centre"] = centre;
    state.SetLabel(batchKernelTargetName());
    const double n = double(frames.size());
    setCellCounters(state, workload, n * (n + 1) / 2);
}

// The same pass with the kernels capped at one target.
void benchCentreBatchOnTarget(benchmark::State &state, const Workload &workload,
                              const Measure &measure, std::int64_t target)
{
    BatchDistanceOptions options;
    options.targets = target;
    setBatchDistanceOptions(options);
    benchCentreBatch(state, workload, measure, false);
    setBatchDistanceOptions(BatchDistanceOptions());
}

// The same pass on one thread, on the best target.
void benchCentreBatchOneThread(benchmark::State &state, const Workload &workload,
                               const Measure &measure)
{
    BatchDistanceOptions options;
    options.threads = 1;
    setBatchDistanceOptions(options);
    benchCentreBatch(state, workload, measure, false);
    setBatchDistanceOptions(BatchDistanceOptions());
}

// The minimum, then the maximum: two streamed searches, each over every pair.
void benchMinThenMaxSearches(benchmark::State &state, const Workload &workload,
                             const Measure &measure)
{
    const std::vector<Frame *> &frames = loadedWorkload(workload).pointers;
    int centres[2] = { -1, -1 };
    for (auto _ : state) {
        benchmark::DoNotOptimize(centres[0] =
                                     findMeanDistanceCentre(measure.function, frames, false));
        benchmark::DoNotOptimize(centres[1] =
                                     findMeanDistanceCentre(measure.function, frames, true));
    }
    state.counters["min_centre"] = centres[0];
    state.counters["max_centre"] = centres[1];
}

// The same from a fresh kept matrix, as the distance view now does it: one
// pass over the pairs, then the second search reads the kept means. With
// `rows`, every row of the matrix is visited afterwards too, as an export of
// the matrix would.
void benchMinThenMaxKept(benchmark::State &state, const Workload &workload, const Measure &measure,
                         bool rows)
{
    const std::vector<Frame *> &frames = loadedWorkload(workload).pointers;
    int centres[2] = { -1, -1 };
    for (auto _ : state) {
        DistanceMatrix matrix;
        matrix.setInput(measure.function, frames);
        benchmark::DoNotOptimize(centres[0] = matrix.extremeMeanIndex(false));
        benchmark::DoNotOptimize(centres[1] = matrix.extremeMeanIndex(true));
        if (rows) {
            float last = 0.0f;
            matrix.visitRows([&](size_t i, const float *row) { last = row[i]; });
            benchmark::DoNotOptimize(last);
        }
    }
    state.counters["min_centre"] = centres[0];
    state.counters["max_centre"] = centres[1];
}

// "Load Max Distance" right after loading, as the window does it: the files
// read, one pass over the pairs for the means, the centre's distances.
void benchLoadThenMaxCentre(benchmark::State &state, const Workload &workload)
{
    const QStringList &paths = loadedWorkload(workload).paths;
    int centre = -1;
    for (auto _ : state) {
        std::vector<std::unique_ptr<Frame>> loaded = loadFrames(paths);
        const std::vector<Frame *> frames = framePointers(loaded);
        DistanceMatrix matrix;
        matrix.setInput(simpleDistance, frames);
        benchmark::DoNotOptimize(centre = matrix.extremeMeanIndex(true));
        std::vector<float> distances;
        distancesFromCentre(simpleDistance, *frames[size_t(centre)], frames, distances);
        benchmark::DoNotOptimize(distances.data());
    }
    state.counters["centre"] = centre;
}

// corvane-report --centre max --matrix on the same files, in process: loading,
// the one pass, and distances.csv, matrix.csv and report.json written.
void benchReportMaxMatrix(benchmark::State &state, const Workload &workload)
{
    QTemporaryDir output;
    ReportRequest request;
    request.centre = QStringLiteral("max");
    request.matrix = true;
    request.quiet = true;
    request.outputDirectory = output.path();
    request.files = loadedWorkload(workload).paths;
    int status = -1;
    for (auto _ : state)
        benchmark::DoNotOptimize(status = runReport(request, std::cerr, ReportProgress()));
    if (status != 0)
        state.SkipWithError("corvane-report failed");
}

// Wall time per run, each run once, three runs reported as their aggregates
// with the minimum among them (other work on a shared machine only ever adds
// time).
void onceEachInMilliseconds(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(3)
        ->ComputeStatistics("min",
                            [](const std::vector<double> &v) {
                                return *std::min_element(v.begin(), v.end());
                            })
        ->ReportAggregatesOnly(true);
}

// The processor time the whole process has taken, every thread's, in seconds.
double processSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The all-pairs pass (the min-distance centre search, each pair once) of an
// SPD measure on W4's correlation frames, both cores.
void benchSpdPass(benchmark::State &state, const Measure &measure)
{
    const std::vector<Frame *> &frames = loadedWorkload(spdWorkload()).pointers;
    int centre = -1;
    double processorSeconds = 0.0;
    for (auto _ : state) {
        const double before = processSeconds();
        benchmark::DoNotOptimize(centre = findMeanDistanceCentre(measure.function, frames, false));
        processorSeconds += processSeconds() - before;
    }
    state.counters["centre"] = centre;
    // The processor time of every thread of the process per pass: on a
    // shared machine it tells the work from the waiting.
    state.counters["process_cpu_s"] = processorSeconds / double(state.iterations());
    const double n = double(frames.size());
    state.counters["pairs"] = n * (n - 1) / 2;
    // A distance to check the peer against: frames 0 and 1.
    state.counters["d01"] = double(measure.function(*frames[0], *frames[1]));
}

// corvane.pdist's pass without Python: the kept matrix of "Simple Distance"
// and its rows copied into SciPy's condensed order.
void benchCondensedPass(benchmark::State &state, const Workload &workload)
{
    const std::vector<Frame *> &frames = loadedWorkload(workload).pointers;
    const size_t n = frames.size();
    std::vector<float> condensed(n * (n - 1) / 2);
    for (auto _ : state) {
        DistanceMatrix matrix;
        matrix.setInput(simpleDistance, frames);
        matrix.visitRows([&](size_t i, const float *row) {
            std::copy(row + i + 1, row + n, condensed.data() + (i * n - i * (i + 1) / 2));
        });
        benchmark::DoNotOptimize(condensed.data());
    }
}

void registerSpdAndCondensed()
{
    for (const Measure &measure : builtinMeasures()) {
        if (!isSpdMeasure(measure.function))
            continue;
        benchmark::RegisterBenchmark(("spd_pass/W4/" + shortName(measure)).c_str(), benchSpdPass,
                                     measure)
            ->Apply(onceEachInMilliseconds);
    }
    for (const Workload &workload : workloads()) {
        if (QLatin1String(workload.name) == QLatin1String("W3"))
            continue;
        // Each run alone, its least time taken, as python_peer.py times the
        // module: a fraction of a millisecond on W1, where a shared
        // machine's pauses would otherwise fill the mean.
        const bool small = QLatin1String(workload.name) == QLatin1String("W1");
        benchmark::RegisterBenchmark((std::string("condensed_pass/") + workload.name).c_str(),
                                     benchCondensedPass, workload)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(small ? 200 : 5)
            ->ComputeStatistics("min",
                                [](const std::vector<double> &v) {
                                    return *std::min_element(v.begin(), v.end());
                                })
            ->ReportAggregatesOnly(true);
    }
}

void benchCentreLiteral(benchmark::State &state, const Workload &workload, const Measure &measure,
                        bool largest, size_t prefix)
{
    const std::vector<Frame *> &all = loadedWorkload(workload).pointers;
    const std::vector<Frame *> frames(all.begin(), all.begin() + std::ptrdiff_t(prefix));
    int centre = -1;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            centre = findMeanDistanceCentreLiteral(measure.function, frames, largest));
    if (prefix == all.size())
        state.counters["centre"] = centre;
    const double n = double(all.size());
    const double m = double(prefix);
    state.counters["scale"] = n * (n + 1) / (m * (m + 1));
    state.counters["frames_measured"] = m;
}

void registerAll()
{
    const bool fullLiteral = qEnvironmentVariableIsSet("CORVANE_BENCH_FULL_LITERAL");
    for (const Workload &workload : workloads()) {
        const std::string w = workload.name;
        benchmark::RegisterBenchmark(("load/" + w).c_str(), benchLoad, workload)
            ->Apply(repeatedInMilliseconds);
        if (w == "W2")
            benchmark::RegisterBenchmark(("load_labelled/" + w).c_str(), benchLoadLabelled,
                                         workload)
                ->Apply(repeatedInMilliseconds);
        benchmark::RegisterBenchmark(("load_qstring/" + w).c_str(), benchLoadQStringReader,
                                     workload)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
        for (const Measure &measure : builtinMeasures()) {
            const std::string m = shortName(measure);
            benchmark::RegisterBenchmark(("distances_literal/" + w + "/" + m).c_str(),
                                         benchDistancesLiteral, workload, measure)
                ->Apply(repeatedInMilliseconds);
            benchmark::RegisterBenchmark(("distances_batch/" + w + "/" + m).c_str(),
                                         benchDistancesBatch, workload, measure)
                ->Apply(repeatedInMilliseconds);
        }
        for (const Measure &measure : builtinMeasures()) {
            const std::string m = shortName(measure);
            for (const bool largest : { false, true }) {
                const std::string which = largest ? "max" : "min";
                benchmark::RegisterBenchmark(("centre_batch/" + w + "/" + m + "/" + which).c_str(),
                                             benchCentreBatch, workload, measure, largest)
                    ->Apply(repeatedInMilliseconds);
            }
        }
        if (w == "W2") {
            for (const Measure &measure : builtinMeasures()) {
                benchmark::RegisterBenchmark(
                    ("centre_batch_one_thread/" + w + "/" + shortName(measure)).c_str(),
                    benchCentreBatchOneThread, workload, measure)
                    ->Apply(repeatedInMilliseconds);
                for (const std::int64_t target : runnableKernelTargets()) {
                    const std::string name = "centre_batch_target/" + w + "/" + shortName(measure)
                                             + "/" + kernelTargetName(target);
                    benchmark::RegisterBenchmark(name.c_str(), benchCentreBatchOnTarget, workload,
                                                 measure, target)
                        ->Apply(repeatedInMilliseconds);
                }
            }
        }
        for (const Measure &measure : builtinMeasures()) {
            const std::string m = shortName(measure);
            benchmark::RegisterBenchmark(("min_then_max_searches/" + w + "/" + m).c_str(),
                                         benchMinThenMaxSearches, workload, measure)
                ->Apply(repeatedInMilliseconds);
            benchmark::RegisterBenchmark(("min_then_max_kept/" + w + "/" + m).c_str(),
                                         benchMinThenMaxKept, workload, measure, false)
                ->Apply(repeatedInMilliseconds);
            benchmark::RegisterBenchmark(("min_max_rows_kept/" + w + "/" + m).c_str(),
                                         benchMinThenMaxKept, workload, measure, true)
                ->Apply(repeatedInMilliseconds);
        }
        if (w == "W2" || w == "W3") {
            benchmark::RegisterBenchmark(("load_then_max_centre/" + w).c_str(),
                                         benchLoadThenMaxCentre, workload)
                ->Apply(repeatedInMilliseconds);
            benchmark::RegisterBenchmark(("report_max_matrix/" + w).c_str(), benchReportMaxMatrix,
                                         workload)
                ->Apply(repeatedInMilliseconds);
        }
        // The literal loop: the whole series for W1 (and on request for all),
        // else a prefix of about 10^8 cell steps.
        const double cells = double(workload.concepts) * workload.concepts;
        size_t prefix = size_t(workload.frames);
        if (!fullLiteral && workload.frames > 60) {
            while (prefix > 2 && double(prefix) * double(prefix + 1) * cells > 1.5e8)
                --prefix;
        }
        for (const Measure &measure : builtinMeasures()) {
            const std::string m = shortName(measure);
            benchmark::RegisterBenchmark(("centre_literal/" + w + "/" + m + "/min").c_str(),
                                         benchCentreLiteral, workload, measure, false, prefix)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    registerDistanceFunctions();
    benchmark::AddCustomContext("kernel_target", batchKernelTargetName());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerAll();
    registerSingleFiles();
    registerSpdAndCondensed();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
