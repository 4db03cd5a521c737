#include "states/medoid_partition.h"

#include "app/general_exception.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const char *const moduleName = "medoid_partition";

std::vector<int> checkedFrames(const float *values, size_t frameCount, int k)
{
    std::vector<int> frames = framesTakingPart(values, frameCount);
    if (k < 1 || size_t(k) > frames.size()) {
        throwGeneralException(moduleName, __LINE__,
                              "[%d] states cannot be found among [%d] frames that take part", k,
                              int(frames.size()));
    }
    return frames;
}

// The definition read literally: every total cost is summed from scratch.
class LiteralSearch
{
public:
    LiteralSearch(const float *values, size_t frameCount, std::vector<int> frames)
        : values(values)
        , n(frameCount)
        , frames(std::move(frames))
    {
    }

    double distance(int i, int j) const { return double(values[size_t(i) * n + size_t(j)]); }

    // Position in `medoids` of frame i's nearest medoid, the earliest chosen on ties.
    size_t nearestPosition(int i, const std::vector<int> &medoids) const
    {
        size_t best = 0;
        for (size_t p = 1; p < medoids.size(); ++p) {
            if (lessNanLast(distance(i, medoids[p]), distance(i, medoids[best])))
                best = p;
        }
        return best;
    }

    double totalCost(const std::vector<int> &medoids) const
    {
        double sum = 0.0;
        for (int i : frames)
            sum += distance(i, medoids[nearestPosition(i, medoids)]);
        return sum;
    }

    MedoidPartition run(int k) const
    {
        std::vector<int> medoids;
        // BUILD: the first medoid has the smallest sum of distances.
        int first = -1;
        double firstSum = 0.0;
        for (int a : frames) {
            double sum = 0.0;
            for (int b : frames)
                sum += distance(a, b);
            if (first < 0 || lessNanLast(sum, firstSum)) {
                first = a;
                firstSum = sum;
            }
        }
        medoids.push_back(first);
        while (medoids.size() < size_t(k)) {
            int chosen = -1;
            double chosenCost = 0.0;
            for (int c : frames) {
                if (isMedoid(c, medoids))
                    continue;
                std::vector<int> trial = medoids;
                trial.push_back(c);
                const double cost = totalCost(trial);
                if (chosen < 0 || lessNanLast(cost, chosenCost)) {
                    chosen = c;
                    chosenCost = cost;
                }
            }
            medoids.push_back(chosen);
        }

        // SWAP.
        for (;;) {
            const double current = totalCost(medoids);
            int bestPosition = -1;
            int bestFrame = -1;
            double bestCost = 0.0;
            for (size_t p = 0; p < medoids.size(); ++p) {
                for (int o : frames) {
                    if (isMedoid(o, medoids))
                        continue;
                    std::vector<int> trial = medoids;
                    trial[p] = o;
                    const double cost = totalCost(trial);
                    if (bestPosition < 0 || lessNanLast(cost, bestCost)) {
                        bestPosition = int(p);
                        bestFrame = o;
                        bestCost = cost;
                    }
                }
            }
            if (bestPosition < 0 || !lessNanLast(bestCost, current))
                break;
            medoids[size_t(bestPosition)] = bestFrame;
        }

        MedoidPartition result;
        result.medoids = medoids;
        result.nearest.assign(n, -1);
        for (int i : frames)
            result.nearest[size_t(i)] = int(nearestPosition(i, medoids));
        result.cost = totalCost(medoids);
        return result;
    }

private:
    static bool isMedoid(int frame, const std::vector<int> &medoids)
    {
        return std::find(medoids.begin(), medoids.end(), frame) != medoids.end();
    }

    const float *values;
    size_t n;
    std::vector<int> frames;
};

// The fast form. Works on the taking-part frames only, numbered 0..m-1 in
// load order, with the table transposed so that the distances of every frame
// to one candidate lie side by side. Keeps for each frame the distance to its
// nearest medoid and to the nearest of the others: removing one medoid then
// leaves one of the two, so a candidate's total cost is one pass.
class FastSearch
{
public:
    FastSearch(const float *values, size_t frameCount, const std::vector<int> &frames)
        : m(frames.size())
        , toCandidate(m * m)
        , rowSums(m)
        , isMedoid(m, false)
        , near1(m)
        , near2(m)
        , position1(m)
    {
        for (size_t b = 0; b < m; ++b) {
            const float *row = values + size_t(frames[b]) * frameCount;
            double sum = 0.0;
            for (size_t c = 0; c < m; ++c) {
                const float v = row[frames[c]];
                toCandidate[c * m + b] = v;
                sum += double(v);
            }
            rowSums[b] = sum;
        }
    }

    // Positions in load order of the taking-part frames.
    std::vector<size_t> run(int k)
    {
        size_t first = 0;
        for (size_t a = 1; a < m; ++a) {
            if (lessNanLast(rowSums[a], rowSums[first]))
                first = a;
        }
        addMedoid(first);
        while (medoids.size() < size_t(k)) {
            addMedoid(cheapestCandidate(near1.data()).frame);
        }

        std::vector<double> costs;
        for (;;) {
            double current = 0.0;
            for (size_t b = 0; b < m; ++b)
                current += near1[b];
            swapCosts(costs);
            // Lowest cost; ties: the medoid chosen earliest, then the lowest index.
            size_t bestPosition = medoids.size();
            size_t bestFrame = m;
            double bestCost = 0.0;
            const size_t k = medoids.size();
            for (size_t p = 0; p < k; ++p) {
                for (size_t c = 0; c < m; ++c) {
                    if (isMedoid[c])
                        continue;
                    const double cost = costs[c * k + p];
                    if (bestFrame == m || lessNanLast(cost, bestCost)) {
                        bestPosition = p;
                        bestFrame = c;
                        bestCost = cost;
                    }
                }
            }
            if (bestFrame == m || !lessNanLast(bestCost, current))
                break;
            isMedoid[medoids[bestPosition]] = false;
            isMedoid[bestFrame] = true;
            medoids[bestPosition] = bestFrame;
            refresh();
        }
        return medoids;
    }

    const std::vector<size_t> &nearestPositions() const { return position1; }
    double totalCost() const
    {
        double sum = 0.0;
        for (size_t b = 0; b < m; ++b)
            sum += near1[b];
        return sum;
    }

private:
    struct Candidate
    {
        size_t frame; // m when there is none
        double cost;
    };

    // The non-medoid whose joining gives the lowest total cost (ties: lowest
    // index) when the medoids leave frame b at distance base[b]; a candidate
    // takes a frame only when strictly nearer. Four candidates share each pass
    // over the frames, each with its own sum in load order, so that the
    // additions of one do not wait on those of another.
    Candidate cheapestCandidate(const double *base) const
    {
        std::vector<size_t> candidates;
        for (size_t c = 0; c < m; ++c) {
            if (!isMedoid[c])
                candidates.push_back(c);
        }
        Candidate best { m, 0.0 };
        const auto consider = [&](size_t c, double cost) {
            if (best.frame == m || lessNanLast(cost, best.cost))
                best = { c, cost };
        };
        size_t i = 0;
        for (; i + 4 <= candidates.size(); i += 4) {
            const float *c0 = column(candidates[i]);
            const float *c1 = column(candidates[i + 1]);
            const float *c2 = column(candidates[i + 2]);
            const float *c3 = column(candidates[i + 3]);
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            for (size_t b = 0; b < m; ++b) {
                const double stay = base[b];
                s0 += nearerOf(double(c0[b]), stay);
                s1 += nearerOf(double(c1[b]), stay);
                s2 += nearerOf(double(c2[b]), stay);
                s3 += nearerOf(double(c3[b]), stay);
            }
            consider(candidates[i], s0);
            consider(candidates[i + 1], s1);
            consider(candidates[i + 2], s2);
            consider(candidates[i + 3], s3);
        }
        for (; i < candidates.size(); ++i) {
            const float *c = column(candidates[i]);
            double sum = 0.0;
            for (size_t b = 0; b < m; ++b)
                sum += nearerOf(double(c[b]), base[b]);
            consider(candidates[i], sum);
        }
        return best;
    }

    // costs[c * k + p]: the total cost after non-medoid c replaces the medoid
    // at position p. One pass over c's distances serves every p: frame b
    // keeps its nearest medoid unless that is the one leaving, when it keeps
    // its second nearest (NaN, which any distance replaces, when there is no
    // other); each p's sum is taken in load order.
    void swapCosts(std::vector<double> &costs) const
    {
        const size_t k = medoids.size();
        costs.assign(m * k, 0.0);
        std::vector<double> sums(k);
        const double none = std::numeric_limits<double>::quiet_NaN();
        for (size_t c = 0; c < m; ++c) {
            if (isMedoid[c])
                continue;
            const float *distances = column(c);
            std::fill(sums.begin(), sums.end(), 0.0);
            for (size_t b = 0; b < m; ++b) {
                const double d = double(distances[b]);
                const double stays = nearerOf(d, near1[b]);
                const double leaves = nearerOf(d, k > 1 ? near2[b] : none);
                const size_t leaving = position1[b];
                for (size_t p = 0; p < k; ++p)
                    sums[p] += p == leaving ? leaves : stays;
            }
            std::copy(sums.begin(), sums.end(), costs.begin() + std::ptrdiff_t(c * k));
        }
    }

    static double nearerOf(double candidate, double stay)
    {
        return lessNanLast(candidate, stay) ? candidate : stay;
    }

    const float *column(size_t c) const { return toCandidate.data() + c * m; }

    void addMedoid(size_t c)
    {
        medoids.push_back(c);
        isMedoid[c] = true;
        refresh();
    }

    // Nearest and second-nearest distances for the current medoids, each the
    // earliest chosen on ties.
    void refresh()
    {
        for (size_t b = 0; b < m; ++b) {
            size_t p1 = 0;
            for (size_t p = 1; p < medoids.size(); ++p) {
                if (lessNanLast(at(b, medoids[p]), at(b, medoids[p1])))
                    p1 = p;
            }
            position1[b] = p1;
            near1[b] = at(b, medoids[p1]);
            size_t p2 = medoids.size();
            for (size_t p = 0; p < medoids.size(); ++p) {
                if (p != p1
                    && (p2 == medoids.size() || lessNanLast(at(b, medoids[p]), at(b, medoids[p2]))))
                    p2 = p;
            }
            near2[b] = p2 == medoids.size() ? 0.0 : at(b, medoids[p2]);
        }
    }

    double at(size_t b, size_t c) const { return double(toCandidate[c * m + b]); }

    size_t m;
    std::vector<float> toCandidate; // [c * m + b]: distance of frame b to frame c
    std::vector<double> rowSums;
    std::vector<bool> isMedoid;
    std::vector<size_t> medoids;
    std::vector<double> near1;
    std::vector<double> near2;
    std::vector<size_t> position1;
};

} // namespace

bool lessNanLast(double a, double b)
{
    return std::isnan(b) ? !std::isnan(a) : a < b;
}

std::vector<int> framesTakingPart(const float *values, size_t frameCount)
{
    std::vector<int> frames;
    for (size_t i = 0; i < frameCount; ++i) {
        if (std::isfinite(values[i * frameCount + i]))
            frames.push_back(int(i));
    }
    return frames;
}

MedoidPartition partitionByMedoids(const float *values, size_t frameCount, int k)
{
    const std::vector<int> frames = checkedFrames(values, frameCount, k);
    FastSearch search(values, frameCount, frames);
    const std::vector<size_t> medoids = search.run(k);
    MedoidPartition result;
    for (size_t c : medoids)
        result.medoids.push_back(frames[c]);
    result.nearest.assign(frameCount, -1);
    for (size_t b = 0; b < frames.size(); ++b)
        result.nearest[size_t(frames[b])] = int(search.nearestPositions()[b]);
    result.cost = search.totalCost();
    return result;
}

MedoidPartition partitionByMedoidsLiteral(const float *values, size_t frameCount, int k)
{
    std::vector<int> frames = checkedFrames(values, frameCount, k);
    return LiteralSearch(values, frameCount, std::move(frames)).run(k);
}
