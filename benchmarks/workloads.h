#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Frame;

// One benchmark workload: a series of frames of one size, written as files.
struct Workload
{
    const char *name;
    int frames;
    int concepts;
};

// W1 52 x 30, W2 500 x 264, W3 2000 x 50.
const std::vector<Workload> &workloads();
// W4, 200 x 100: correlation frames, each that of its own random sample of
// 150 draws per concept, so every frame is symmetric positive definite (for
// the SPD measures). Not among workloads(): only the SPD benchmarks use it.
const Workload &spdWorkload();
// Any of the above by name.
const Workload *findWorkload(const QString &name);

// The directory holding the generated files: $CORVANE_BENCH_DATA, else a
// directory under the system's temporary directory.
QString benchmarkDataRoot();

// The files of `workload` under `root`, generated first (deterministically,
// from a fixed seed) unless a complete earlier generation is there.
QStringList ensureWorkloadFiles(const QString &root, const Workload &workload);

// The labelled form of `workload`'s files under `root`, generated first unless
// complete: each plain file with a header line of concept names (an empty
// corner, then c001, c002, ...) and each line led by its row name. The numbers
// are the plain files' own text, so both forms differ only by the names.
QStringList ensureLabelledWorkloadFiles(const QString &root, const Workload &workload);

// Every file read through loadSeries, in order; stops the program when one fails.
std::vector<std::unique_ptr<Frame>> loadFrames(const QStringList &paths);
std::vector<Frame *> framePointers(const std::vector<std::unique_ptr<Frame>> &frames);

// A workload's files and frames, generated and loaded once, on first use.
struct LoadedWorkload
{
    QStringList paths;
    std::vector<std::unique_ptr<Frame>> frames;
    std::vector<Frame *> pointers;
};
LoadedWorkload &loadedWorkload(const Workload &workload);
