#pragma once

// Small distance tables shared by the states tests.

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <vector>

namespace states_test {

// A row-major square table of distances.
struct Table
{
    size_t n = 0;
    std::vector<float> values;

    explicit Table(size_t n = 0)
        : n(n)
        , values(n * n, 0.0f)
    {
    }
    float &at(size_t i, size_t j) { return values[i * n + j]; }
    float at(size_t i, size_t j) const { return values[i * n + j]; }
    const float *data() const { return values.data(); }
};

// Frames at points on a line, d(i, j) = |x_i - x_j|.
inline Table lineTable(const std::vector<float> &x)
{
    Table table(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        for (size_t j = 0; j < x.size(); ++j)
            table.at(i, j) = std::fabs(x[i] - x[j]);
    return table;
}

// Euclidean distances between random points in the plane, drawn around
// `clusters` centres: symmetric, zero diagonal, hardly any ties.
inline Table randomTable(size_t n, int clusters, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> centre(-10.0f, 10.0f);
    std::normal_distribution<float> spread(0.0f, 1.5f);
    std::vector<float> cx, cy;
    for (int c = 0; c < clusters; ++c) {
        cx.push_back(centre(random));
        cy.push_back(centre(random));
    }
    std::vector<float> x(n), y(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t c = random() % size_t(clusters);
        x[i] = cx[c] + spread(random);
        y[i] = cy[c] + spread(random);
    }
    Table table(n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            table.at(i, j) =
                std::sqrt((x[i] - x[j]) * (x[i] - x[j]) + (y[i] - y[j]) * (y[i] - y[j]));
    return table;
}

// Symmetric small whole numbers 0..largest off the diagonal: ties everywhere.
inline Table tiedTable(size_t n, int largest, unsigned seed)
{
    std::mt19937 random(seed);
    Table table(n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            table.at(i, j) = table.at(j, i) = float(random() % unsigned(largest + 1));
    return table;
}

// Not symmetric: row sums and column sums disagree.
inline Table lopsidedTable(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    Table table(n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            table.at(i, j) = i == j ? 0.0f : float(random() % 7);
    return table;
}

// Frame `i` holds `value` (nan or inf), so that its whole row, its whole
// column and its distance to itself are `value`.
inline void spoil(Table &table, size_t i, float value)
{
    for (size_t j = 0; j < table.n; ++j)
        table.at(i, j) = table.at(j, i) = value;
}

// The table of the frames `keep` only, in that order.
inline Table without(const Table &table, const std::vector<int> &keep)
{
    Table smaller(keep.size());
    for (size_t a = 0; a < keep.size(); ++a)
        for (size_t b = 0; b < keep.size(); ++b)
            smaller.at(a, b) = table.at(size_t(keep[a]), size_t(keep[b]));
    return smaller;
}

} // namespace states_test
