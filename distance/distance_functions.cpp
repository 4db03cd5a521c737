/*
 * Computes the distance measures one pair of frames at a time, the results the batch kernels have
 * to match bit for bit, and keeps a registry that finds a measure by name. The entrywise measures
 * first check the frames against each other, then walk the cells row by row, rounding each partial
 * sum to float. That order and precision are part of the result, so regrouping a sum changes its
 * last bits. The correlation works in double and splits into a per-frame step and a product sum,
 * which lets a batch pass prepare each frame once. Lookups find nothing until registration has
 * run.
 */
#include "distance/distance_functions.h"

#include "distance/spd_measures.h"
#include "frame/frame.h"

#include <QStringList>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

namespace {

// Sorted by name, which is where the key order of the listing functions comes from, whatever order
// measures were registered in.
std::map<QString, DistanceFunction> distanceFunctionRegistry;

// The absolute cell differences in visiting order (row by row), with their
// running single-precision sum.
float collectDifferences(const Frame &a, const Frame &b, std::vector<float> &values)
{
    // Must come before any cell is read, because the loops take their size from `a` alone and
    // index `b` with it.
    a.checkCompatible(b);
    const int n = a.conceptCount();
    values.reserve(size_t(n) * size_t(n));
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const float d = std::fabs(a.cell(i, j) - b.cell(i, j));
            values.push_back(d);
            sum = sum + d;
        }
    }
    return sum;
}

// Needs the finished mean, hence the second pass over stored differences. Differences 1 and 3 have
// mean 2 and give 1 + 1 = 2; the population measure then returns sqrt(2 / 2) = 1, the sample one
// sqrt(2 / 1), about 1.414.
float squaredDeviations(const std::vector<float> &values, float mean)
{
    float q = 0.0f;
    for (const float v : values) {
        const float deviation = mean - v;
        q = q + deviation * deviation;
    }
    return q;
}

} // namespace

const std::vector<BuiltinMeasure> &builtinMeasures()
{
    // A null preparation means the kernel reads the raw cells. Rows that leave out the last field
    // get exactNans = false, so the batch passes ask the literal function again for their NaN
    // results.
    static const std::vector<BuiltinMeasure> measures {
        { "Simple Distance", simpleDistance, simpleDistanceKernel, nullptr },
        { "Population Stdev", populationStdev, populationStdevKernel, nullptr },
        { "Sample Stdev", sampleStdev, sampleStdevKernel, nullptr },
        { "Euclidean Distance", euclideanDistance, euclideanDistanceKernel, nullptr },
        { "Largest Difference", largestDifference, largestDifferenceKernel, nullptr },
        { "Correlation Distance", correlationDistance, correlationDistanceKernel,
          prepareCorrelation },
        { "Log-Euclidean Distance", logEuclideanDistance, logEuclideanKernel, prepareLogEuclidean,
          true },
        { "Log-Cholesky Distance", logCholeskyDistance, logCholeskyKernel, prepareLogCholesky,
          true },
        { "Affine-Invariant Distance", affineInvariantDistance, affineInvariantKernel,
          prepareAffineInvariant, true },
        { "Log-Det Distance", logDetDistance, logDetKernel, prepareLogDet, true },
        { "Fisher z Distance", fisherZDistance, fisherZKernel, prepareFisherZ, true },
    };
    return measures;
}

void registerDistanceFunctions()
{
    // Running this again puts the program's own function back under any of these names that was
    // replaced meanwhile; other names stay registered.
    for (const BuiltinMeasure &measure : builtinMeasures())
        registerDistanceFunction(QLatin1String(measure.name), measure.function);
}

void registerDistanceFunction(const QString &name, DistanceFunction f)
{
    distanceFunctionRegistry[name] = f;
}

DistanceFunction findDistanceFunction(const QString &name)
{
    const auto found = distanceFunctionRegistry.find(name);
    return found == distanceFunctionRegistry.end() ? nullptr : found->second;
}

void listDistanceFunctions(std::vector<QString> &names)
{
    for (const auto &entry : distanceFunctionRegistry)
        names.push_back(entry.first);
}

QString quotedDistanceFunctionNames()
{
    QStringList quoted;
    for (const auto &entry : distanceFunctionRegistry)
        quoted << QLatin1Char('"') + entry.first + QLatin1Char('"');
    return quoted.join(QStringLiteral(", "));
}

float simpleDistance(const Frame &a, const Frame &b)
{
    a.checkCompatible(b);
    const int n = a.conceptCount();
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            sum = sum + std::fabs(a.cell(i, j) - b.cell(i, j));
    }
    return sum;
}

float populationStdev(const Frame &a, const Frame &b)
{
    std::vector<float> values;
    const float sum = collectDifferences(a, b, values);
    // With no cells both divisions are 0 / 0, so the result is NaN, unlike the sample measure's 0.
    const float count = float(values.size());
    const float mean = sum / count;
    return std::sqrt(squaredDeviations(values, mean) / count);
}

float sampleStdev(const Frame &a, const Frame &b)
{
    std::vector<float> values;
    const float sum = collectDifferences(a, b, values);
    // For no cells this mean is NaN but is never used: the deviation loop has nothing to visit,
    // and 0 over the wrapped divisor gives 0.
    const float mean = sum / float(values.size());
    return std::sqrt(squaredDeviations(values, mean) / sampleDivisor(values.size()));
}

float euclideanDistance(const Frame &a, const Frame &b)
{
    a.checkCompatible(b);
    const int n = a.conceptCount();
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const float d = a.cell(i, j) - b.cell(i, j);
            sum = sum + d * d;
        }
    }
    return std::sqrt(sum);
}

float largestDifference(const Frame &a, const Frame &b)
{
    a.checkCompatible(b);
    const int n = a.conceptCount();
    float largest = 0.0f;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const float d = std::fabs(a.cell(i, j) - b.cell(i, j));
            // A NaN compares false with everything, so without this test the comparison below
            // would skip it and report the largest of the other cells.
            if (std::isnan(d))
                return std::numeric_limits<float>::quiet_NaN();
            if (d > largest)
                largest = d;
        }
    }
    return largest;
}

bool correlationScale(const Frame &frame, double &mean, double &root)
{
    const int n = frame.conceptCount();
    const float *cells = frame.data();
    // The diagonal is left out: 3 concepts leave 9 - 3 = 6 cells, while 0 or 1 concepts leave none
    // and return before `mean` and `root` are written.
    const size_t count = size_t(n) * size_t(n) - size_t(n);
    if (count == 0)
        return false;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (i != j)
                sum = sum + double(cells[size_t(i) * size_t(n) + size_t(j)]);
        }
    }
    mean = sum / double(count);
    double squares = 0.0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (i != j) {
                const double c = double(cells[size_t(i) * size_t(n) + size_t(j)]) - mean;
                squares = squares + c * c;
            }
        }
    }
    root = std::sqrt(squares);
    // A NaN root passes the first test, since NaN != 0 is true; the finiteness test is what
    // rejects it.
    return root != 0.0 && std::isfinite(root);
}

bool centredUnitCells(const Frame &frame, std::vector<double> &unit)
{
    unit.clear();
    const int n = frame.conceptCount();
    unit.reserve(size_t(n) * size_t(n) - size_t(n));
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (i != j) {
                unit.push_back(double(frame.cell(i, j)));
                sum = sum + unit.back();
            }
        }
    }
    if (unit.empty())
        return false;
    const double mean = sum / double(unit.size());
    double squares = 0.0;
    // Centres in place and sums the squares in the same order as correlationScale, so both
    // functions arrive at the same root.
    for (double &x : unit) {
        x = x - mean;
        squares = squares + x * x;
    }
    const double root = std::sqrt(squares);
    if (root == 0.0 || !std::isfinite(root)) {
        unit.clear();
        return false;
    }
    // Afterwards the squares add up to 1 apart from rounding, so the product sum of two such lists
    // is their correlation.
    for (double &x : unit)
        x = x / root;
    return true;
}

float correlationDistance(const Frame &a, const Frame &b)
{
    a.checkCompatible(b);
    std::vector<double> u;
    std::vector<double> v;
    if (!centredUnitCells(a, u) || !centredUnitCells(b, v))
        return std::numeric_limits<float>::quiet_NaN();
    // Equal unit cells are the same pattern: 0, although Σ u_k² rounds to
    // either side of 1. Compared as numbers, so a -0 cell matches a +0 one.
    if (u == v)
        return 0.0f;
    // Off-diagonal cells (1, 3) and (3, 1) become about (-0.707, 0.707) and (0.707, -0.707); the
    // products sum to about -1 and the distance is about 2, the far end of the range.
    double sum = 0.0;
    for (size_t k = 0; k < u.size(); ++k)
        sum = sum + u[k] * v[k];
    return nonNegativeCorrelationDistance(sum);
}

float nonNegativeCorrelationDistance(double products)
{
    // Rounding comes before the test, so a product sum slightly above 1 yields a tiny negative
    // float and is returned as +0.
    const float distance = float(1.0 - products);
    return distance <= 0.0f ? 0.0f : distance; // a NaN stays NaN
}

float sampleDivisor(size_t cells)
{
    // Narrowed to 32 bits before subtracting: 4 cells give 3, one cell gives 0, and the wrapped
    // value for no cells becomes 4294967296 as a float.
    return float(std::uint32_t(cells) - 1u);
}
