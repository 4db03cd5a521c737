#pragma once

// Frame sets and literal references shared by the distance tests.

#include "distance/batch_distances.h"
#include "distance/distance_functions.h"
#include "distance/measure_kernels.h"
#include "frame/frame.h"

#include <QString>

#include <algorithm>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace distance_test {

using FrameSet = std::vector<std::shared_ptr<Frame>>;

inline std::uint32_t bitsOf(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

inline float floatFromBits(std::uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

inline std::vector<Frame *> pointers(const FrameSet &set)
{
    std::vector<Frame *> list;
    for (const auto &frame : set)
        list.push_back(frame.get());
    return list;
}

// A frame of n concepts whose cells come from `value(index)` in row-major order.
template <typename Value>
std::shared_ptr<Frame> makeFrame(int n, const QString &name, Value value)
{
    auto frame = std::make_shared<Frame>();
    frame->init(n);
    frame->setName(name);
    for (int k = 0; k < n * n; ++k)
        frame->data()[k] = value(k);
    return frame;
}

inline std::uint64_t bitsOf(double d)
{
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// Means agree when their bits do, or when both are NaN: which operand's NaN
// a double addition keeps is the compiler's choice, so no NaN mean has a
// defined sign or payload.
inline bool sameMean(double a, double b)
{
    return bitsOf(a) == bitsOf(b) || (std::isnan(a) && std::isnan(b));
}

// Everything the literal loops give for one measure and one frame list: the
// measure called on every ordered pair, the means as the search takes them,
// and the min/max search's picks.
struct LiteralResults
{
    LiteralResults(DistanceFunction f, const std::vector<Frame *> &frames)
        : n(frames.size())
    {
        meanDistancesLiteral(f, frames, means);
        minCentre = pickMeanDistanceCentre(means, false);
        maxCentre = pickMeanDistanceCentre(means, true);
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; j < n; ++j)
                matrix.push_back(f(*frames[i], *frames[j]));
        }
    }

    int centre(bool largest) const { return largest ? maxCentre : minCentre; }

    // Empty when row[j] has the bits of f(frames[i], frames[j]) for every j.
    QString compareRow(size_t i, const float *row, const QString &what) const
    {
        for (size_t j = 0; j < n; ++j) {
            const float want = matrix[i * n + j];
            if (bitsOf(row[j]) != bitsOf(want))
                return QStringLiteral(": %1 %2, frame %3: %4, expected %5")
                    .arg(what)
                    .arg(i)
                    .arg(j)
                    .arg(bitsOf(row[j]), 8, 16, QLatin1Char('0'))
                    .arg(bitsOf(want), 8, 16, QLatin1Char('0'));
        }
        return QString();
    }

    // Empty when `actual` holds the same means (sameMean).
    QString compareMeans(const std::vector<double> &actual, const QString &what) const
    {
        if (actual.size() != n)
            return QStringLiteral(": %1 means: %2 of them").arg(what).arg(actual.size());
        for (size_t i = 0; i < n; ++i) {
            if (!sameMean(actual[i], means[i]))
                return QStringLiteral(": %1 mean of frame %2: %3, expected %4")
                    .arg(what)
                    .arg(i)
                    .arg(bitsOf(actual[i]), 16, 16, QLatin1Char('0'))
                    .arg(bitsOf(means[i]), 16, 16, QLatin1Char('0'));
        }
        return QString();
    }

    size_t n;
    std::vector<float> matrix;
    std::vector<double> means;
    int minCentre;
    int maxCentre;
};

// The kernel targets, thread counts and band sizes every comparison runs
// under. The best target the processor runs takes the default band, one row
// per band and 1 KiB (8 rows up to 32 frames, 4 up to 64, 2 up to 96, then
// 1), on one thread and on two; every other target it runs (the baseline
// included) takes 1 KiB bands on two threads.
inline std::vector<BatchDistanceOptions> optionSets()
{
    std::vector<BatchDistanceOptions> sets;
    const std::vector<std::int64_t> targets = runnableKernelTargets();
    for (size_t t = 0; t < targets.size(); ++t) {
        for (const int threads : { 1, 2 }) {
            for (const size_t bandBytes : { size_t(0), size_t(1), size_t(1024) }) {
                if (t > 0 && (threads != 2 || bandBytes != 1024))
                    continue;
                BatchDistanceOptions options;
                options.targets = targets[t];
                options.threads = threads;
                options.bandBytes = bandBytes;
                sets.push_back(options);
            }
        }
    }
    return sets;
}

// The options and the target the kernels took under them, which must be
// the one asked for.
inline QString describe(const BatchDistanceOptions &options, const char *measure)
{
    return QStringLiteral("%1, %2 (asked %3), %4 thread(s), band bytes %5")
        .arg(QLatin1String(measure))
        .arg(QLatin1String(batchKernelTargetName()))
        .arg(QLatin1String(kernelTargetName(options.targets)))
        .arg(options.threads)
        .arg(options.bandBytes);
}

// A value drawn from everything a cell can hold, specials included.
inline float randomCell(std::mt19937 &random, int specials)
{
    const std::uint32_t kind = random() % 100;
    if (int(kind) < specials) {
        static const float fixed[] = { std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity(),
                                       std::numeric_limits<float>::quiet_NaN(),
                                       floatFromBits(0xffc00000u),
                                       floatFromBits(0x7fc12345u),
                                       floatFromBits(0xff812345u), // signalling NaN
                                       FLT_MAX,
                                       -FLT_MAX,
                                       FLT_TRUE_MIN,
                                       -0.0f };
        return fixed[random() % 10];
    }
    if (kind < 30)
        return float(int(random() % 5)); // many equal cells and exact ties
    if (kind < 40)
        return floatFromBits(random() & 0x80ffffffu); // subnormals and small normals
    if (kind < 50)
        return std::ldexp(float(random() % 1000), int(random() % 60) - 20);
    return (float(random() % 2000001) - 1e6f) / 1024.0f;
}

inline FrameSet randomSet(std::mt19937 &random, int count, int concepts, int specials)
{
    FrameSet set;
    for (int i = 0; i < count; ++i) {
        set.push_back(makeFrame(concepts, QStringLiteral("f%1").arg(i),
                                [&](int) { return randomCell(random, specials); }));
    }
    return set;
}

// A covariance frame: X Xᵀ / samples for `samples` random samples of the
// concepts (uncentred, so its rank is min(samples, concepts)), in double,
// each cell rounded to float once and the two triangles equal. As a
// correlation frame, divided by the roots of its diagonal.
inline std::shared_ptr<Frame> covarianceFrame(std::mt19937 &random, int concepts, int samples,
                                              const QString &name, bool correlation = false)
{
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> x(static_cast<size_t>(concepts) * size_t(samples));
    for (double &v : x)
        v = normal(random);
    std::vector<double> c(static_cast<size_t>(concepts) * size_t(concepts));
    for (int i = 0; i < concepts; ++i) {
        for (int j = 0; j < concepts; ++j) {
            double sum = 0.0;
            for (int k = 0; k < samples; ++k)
                sum += x[size_t(i) * size_t(samples) + size_t(k)]
                       * x[size_t(j) * size_t(samples) + size_t(k)];
            c[size_t(i) * size_t(concepts) + size_t(j)] = sum / samples;
        }
    }
    if (correlation) {
        std::vector<double> root(static_cast<size_t>(concepts));
        for (int i = 0; i < concepts; ++i)
            root[size_t(i)] = std::sqrt(c[size_t(i) * size_t(concepts) + size_t(i)]);
        for (int i = 0; i < concepts; ++i) {
            for (int j = 0; j < concepts; ++j)
                c[size_t(i) * size_t(concepts) + size_t(j)] =
                    i == j ? 1.0
                           : c[size_t(i) * size_t(concepts) + size_t(j)] / root[size_t(i)]
                                 / root[size_t(j)];
        }
    }
    return makeFrame(concepts, name, [&](int k) {
        const int i = k / concepts;
        const int j = k % concepts;
        return float(c[size_t(std::min(i, j)) * size_t(concepts) + size_t(std::max(i, j))]);
    });
}

// Frames for the SPD measures: covariance and correlation frames, a copy, a
// copy scaled by 4, a copy one step off the symmetry (within the tolerance)
// and, unless `allTakePart`, frames that take no part: rank-deficient, not
// symmetric, indefinite and with a NaN.
inline FrameSet spdSet(std::mt19937 &random, int count, int concepts, bool allTakePart = false)
{
    FrameSet set;
    for (int i = 0; i < count; ++i) {
        const bool correlation = i % 3 == 1;
        set.push_back(covarianceFrame(random, concepts, 2 * concepts + 3 + i % 5,
                                      QStringLiteral("spd%1").arg(i), correlation));
    }
    const auto copy = [&](const Frame &frame, const QString &name, auto value) {
        return makeFrame(concepts, name, [&](int k) { return value(k, frame.data()[k]); });
    };
    const Frame &first = *set[0];
    set.push_back(copy(first, "copy", [](int, float x) { return x; }));
    set.push_back(copy(first, "scaled", [](int, float x) { return 4.0f * x; }));
    if (concepts > 1)
        set.push_back(copy(first, "one step off",
                           [&](int k, float x) { return k == 1 ? std::nextafter(x, 100.0f) : x; }));
    if (allTakePart)
        return set;
    set.push_back(covarianceFrame(random, concepts, std::max(1, concepts / 2), "rank-deficient"));
    if (concepts > 1) {
        set.push_back(
            copy(first, "not symmetric", [&](int k, float x) { return k == 1 ? x + 0.5f : x; }));
        set.push_back(
            copy(first, "indefinite", [&](int k, float x) { return k == concepts + 1 ? -x : x; }));
    }
    set.push_back(copy(first, "NaN", [&](int k, float x) {
        return k == 0 ? std::numeric_limits<float>::quiet_NaN() : x;
    }));
    std::shuffle(set.begin(), set.end(), random);
    return set;
}

} // namespace distance_test
