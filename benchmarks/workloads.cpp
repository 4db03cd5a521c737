/*
 * Produces reproducible series of square matrices on disk and hands them to benchmarks as file
 * paths or as loaded frames. A request passes through ensureWorkloadFiles, which compares the
 * `complete` stamp in the workload's directory with generatorVersion and runs a generator only
 * when they differ. The labelled form is derived from the plain files' text and carries a stamp of
 * its own. loadedWorkload chains generation, loading and pointer collection, and keeps the outcome
 * for the life of the process.
 */
#include "workloads.h"

#include "frame/frame.h"
#include "frame/series_loader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

// Bumped whenever the generated content changes, so stale files are replaced.
const char *const generatorVersion = "corvane-workloads-1";

// Draws per concept behind each correlation frame of the SPD workload.
constexpr int spdSamples = 150;

// SplitMix64: a fixed, portable sequence (the standard distributions are not
// the same across libraries).
class SplitMix
{
public:
    explicit SplitMix(std::uint64_t seed)
        : state(seed)
    {
    }
    std::uint64_t next()
    {
        // The increment is odd, so the state visits all 2^64 values before it repeats; the lines
        // below only scramble a copy of it.
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double uniform() { return double(next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t state;
};

QString fileName(const Workload &workload, int index)
{
    // W1's frame 7 becomes w1_0007.csv. The width is a minimum: index 12345 would keep its five
    // digits.
    return QStringLiteral("%1_%2.csv")
        .arg(QString::fromLatin1(workload.name).toLower())
        .arg(index, 4, 10, QLatin1Char('0'));
}

// A drifting series: a symmetric base matrix of weights in [0, 1), a slow
// drift per cell and fresh noise per frame, with a few frames that jump, as
// in real series of maps or connectivity matrices. Written by Frame::save.
void generate(const QString &directory, const Workload &workload)
{
    QDir().mkpath(directory);
    // The seed depends only on the two sizes: for W1 the offset is 52 * 977 + 30 = 50834. Every
    // value comes from this one sequence, so adding, dropping or reordering a draw changes all
    // that follows and calls for a new generatorVersion.
    SplitMix random(0xc0ffee00u + std::uint64_t(workload.frames) * 977u
                    + std::uint64_t(workload.concepts));
    const int n = workload.concepts;
    std::vector<double> base(size_t(n) * size_t(n)), drift(base.size());
    for (int r = 0; r < n; ++r) {
        for (int c = r; c < n; ++c) {
            const double weight = random.uniform();
            // Between -0.002 and 0.002 per frame, so by W1's last frame (f = 51) a cell has moved
            // by at most 0.102.
            const double slope = (random.uniform() - 0.5) * 0.004;
            base[size_t(r) * size_t(n) + size_t(c)] = base[size_t(c) * size_t(n) + size_t(r)] =
                weight;
            drift[size_t(r) * size_t(n) + size_t(c)] = drift[size_t(c) * size_t(n) + size_t(r)] =
                slope;
        }
    }
    Frame frame;
    for (int f = 0; f < workload.frames; ++f) {
        frame.init(n);
        frame.setName(fileName(workload, f));
        // Drawn once per frame: about 3 frames in 100 have all their off-diagonal cells raised by
        // 0.5, and the next frame falls back.
        const double jump = random.uniform() < 0.03 ? 0.5 : 0.0;
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                const size_t k = size_t(r) * size_t(n) + size_t(c);
                // The noise, within 0.025 either way, is drawn separately for (r, c) and (c, r),
                // so the frames are not symmetric although base and drift are. Diagonal cells take
                // no draw.
                const double value =
                    r == c ? 0.0 : base[k] + drift[k] * f + jump + (random.uniform() - 0.5) * 0.05;
                frame.data()[k] = float(value);
            }
        }
        frame.save(directory);
    }
    // Written last, so an interrupted run leaves no current stamp and the next call generates the
    // series again.
    QFile stamp(directory + QStringLiteral("/complete"));
    if (stamp.open(QIODevice::WriteOnly))
        stamp.write(generatorVersion);
}

// A series of correlation frames: each the correlation matrix of its own
// sample of `samples` standard normal draws per concept (Box-Muller), more
// draws than concepts, so every frame is positive definite. Each cell pair
// is computed once, so the frame is symmetric bit for bit.
void generateCorrelations(const QString &directory, const Workload &workload, int samples)
{
    QDir().mkpath(directory);
    SplitMix random(0x5bd1e995u + std::uint64_t(workload.frames) * 977u
                    + std::uint64_t(workload.concepts));
    const size_t n = size_t(workload.concepts);
    const size_t m = size_t(samples);
    // Concept i's draws occupy [i * m, (i + 1) * m); the buffer is refilled for each frame.
    std::vector<double> draws(n * m);
    Frame frame;
    for (int f = 0; f < workload.frames; ++f) {
        for (size_t k = 0; k < draws.size(); k += 2) {
            // uniform() can return 0 but not 1, so 1 - uniform() stays above 0 and the logarithm
            // is finite.
            const double radius = std::sqrt(-2.0 * std::log(1.0 - random.uniform()));
            const double angle = 2.0 * M_PI * random.uniform();
            draws[k] = radius * std::cos(angle);
            if (k + 1 < draws.size())
                draws[k + 1] = radius * std::sin(angle);
        }
        // Each concept's draws centred and scaled to unit length.
        for (size_t i = 0; i < n; ++i) {
            double *row = draws.data() + i * m;
            double mean = 0.0;
            for (size_t k = 0; k < m; ++k)
                mean += row[k];
            mean /= double(m);
            double length = 0.0;
            for (size_t k = 0; k < m; ++k) {
                // With mean 0 and length 1, the dot product of two rows is their correlation.
                // Centring costs one dimension: 150 draws leave 149, still enough for W4's 100
                // concepts.
                row[k] -= mean;
                length += row[k] * row[k];
            }
            length = std::sqrt(length);
            for (size_t k = 0; k < m; ++k)
                row[k] /= length;
        }
        frame.init(int(n));
        frame.setName(fileName(workload, f));
        for (size_t i = 0; i < n; ++i) {
            // Set outright, since a summed row of squares could round to slightly off 1.
            frame.data()[i * n + i] = 1.0f;
            for (size_t j = i + 1; j < n; ++j) {
                double r = 0.0;
                for (size_t k = 0; k < m; ++k)
                    r += draws[i * m + k] * draws[j * m + k];
                frame.data()[i * n + j] = frame.data()[j * n + i] = float(r);
            }
        }
        frame.save(directory);
    }
    QFile stamp(directory + QStringLiteral("/complete"));
    if (stamp.open(QIODevice::WriteOnly))
        stamp.write(generatorVersion);
}

} // namespace

const std::vector<Workload> &workloads()
{
    // Built on the first call and kept until exit, so the pointers findWorkload returns stay
    // valid. The order is name, frames, concepts.
    static const std::vector<Workload> all = {
        { "W1", 52, 30 },
        { "W2", 500, 264 },
        { "W3", 2000, 50 },
    };
    return all;
}

const Workload &spdWorkload()
{
    static const Workload w4 = { "W4", 200, 100 };
    return w4;
}

const Workload *findWorkload(const QString &name)
{
    for (const Workload &workload : workloads()) {
        if (name == QLatin1String(workload.name))
            return &workload;
    }
    if (name == QLatin1String(spdWorkload().name))
        return &spdWorkload();
    return nullptr;
}

QString benchmarkDataRoot()
{
    const QString configured = qEnvironmentVariable("CORVANE_BENCH_DATA");
    // A variable set to nothing counts as unset.
    return configured.isEmpty() ? QDir::tempPath() + QStringLiteral("/corvane-bench-data")
                                : configured;
}

QStringList ensureWorkloadFiles(const QString &root, const Workload &workload)
{
    const QString directory = root + QLatin1Char('/') + QLatin1String(workload.name);
    QFile stamp(directory + QStringLiteral("/complete"));
    const bool complete = stamp.open(QIODevice::ReadOnly) && stamp.readAll() == generatorVersion;
    stamp.close();
    // Matched by name, not address, so copies of the W4 entry work too.
    if (!complete && QLatin1String(workload.name) == QLatin1String(spdWorkload().name))
        generateCorrelations(directory, workload, spdSamples);
    else if (!complete)
        generate(directory, workload);
    QStringList paths;
    for (int f = 0; f < workload.frames; ++f)
        paths << directory + QLatin1Char('/') + fileName(workload, f);
    return paths;
}

QStringList ensureLabelledWorkloadFiles(const QString &root, const Workload &workload)
{
    const QStringList plain = ensureWorkloadFiles(root, workload);
    const QString directory =
        root + QLatin1Char('/') + QLatin1String(workload.name) + QStringLiteral("_labelled");
    QFile stamp(directory + QStringLiteral("/complete"));
    const bool complete = stamp.open(QIODevice::ReadOnly) && stamp.readAll() == generatorVersion;
    stamp.close();
    QStringList paths;
    for (const QString &path : plain)
        paths << directory + QLatin1Char('/') + QFileInfo(path).fileName();
    if (complete)
        return paths;

    QDir().mkpath(directory);
    std::vector<QByteArray> names;
    // c001 up to c264 for W2.
    for (int i = 0; i < workload.concepts; ++i)
        names.push_back(QStringLiteral("c%1").arg(i + 1, 3, 10, QLatin1Char('0')).toLatin1());
    for (int f = 0; f < int(plain.size()); ++f) {
        QFile in(plain[f]);
        QFile out(paths[f]);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            continue;
        QByteArray text;
        // Each name brings its own leading comma, which leaves the corner empty: ",c001,c002".
        for (const QByteArray &name : names)
            text += ',' + name;
        text += '\n';
        const QList<QByteArray> lines = in.readAll().split('\n');
        // A final newline makes split() yield an empty last piece; the bound on names keeps it
        // from becoming a row.
        for (int r = 0; r < int(lines.size()) && r < int(names.size()); ++r)
            text += names[size_t(r)] + ',' + lines[r] + '\n';
        out.write(text);
    }
    // The same QFile can be opened again for writing because it was closed after the check.
    if (stamp.open(QIODevice::WriteOnly))
        stamp.write(generatorVersion);
    return paths;
}

std::vector<std::unique_ptr<Frame>> loadFrames(const QStringList &paths)
{
    SeriesLoad load = loadSeries(paths);
    if (!load.failures.empty()) {
        std::fprintf(stderr, "%s\n", load.failures.front().message.toLocal8Bit().constData());
        std::exit(1);
    }
    // The move is needed: a member of a local is not moved implicitly, and unique_ptrs cannot be
    // copied.
    return std::move(load.frames);
}

std::vector<Frame *> framePointers(const std::vector<std::unique_ptr<Frame>> &frames)
{
    // Non-owning: the pointers are valid while the frames live, even if the owning vector is
    // moved.
    std::vector<Frame *> pointers;
    for (const auto &frame : frames)
        pointers.push_back(frame.get());
    return pointers;
}

LoadedWorkload &loadedWorkload(const Workload &workload)
{
    static std::map<QString, LoadedWorkload> cache;
    // Creates an empty entry on first use. Map entries do not move when others are added, so
    // references returned earlier stay valid.
    LoadedWorkload &entry = cache[QLatin1String(workload.name)];
    // Empty paths mark an entry not yet filled. The three steps depend on each other in this
    // order.
    if (entry.paths.isEmpty()) {
        entry.paths = ensureWorkloadFiles(benchmarkDataRoot(), workload);
        entry.frames = loadFrames(entry.paths);
        entry.pointers = framePointers(entry.frames);
    }
    return entry;
}
