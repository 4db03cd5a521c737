/*
 * Ranks the cells of two frames by how far they differ and writes such a list as CSV.
 * largestChanges makes one entry per cell and lets changeRanksBefore pick and order the top ones.
 * The CSV writer keeps the order it is given and looks names up by index, so the concept list must
 * belong to the compared frames.
 */
#include "view/compare/largest_changes.h"

#include "distance/result_files.h"
#include "frame/atomic_file.h"
#include "frame/frame.h"

#include <algorithm>
#include <cmath>

bool changeRanksBefore(const CellChange &a, const CellChange &b)
{
    // NaN compares false with everything, so it is split off first; otherwise the order would not
    // be the strict weak ordering that sorting requires.
    const bool aNumber = !std::isnan(a.difference);
    const bool bNumber = !std::isnan(b.difference);
    if (aNumber != bNumber)
        return aNumber;
    if (aNumber) {
        const float aMagnitude = std::fabs(a.difference);
        const float bMagnitude = std::fabs(b.difference);
        if (aMagnitude != bMagnitude)
            return aMagnitude > bMagnitude;
    }
    // Differences of -0.5 and 0.5 tie on magnitude; falling back to position gives distinct cells
    // one fixed order, whatever the sort algorithm does.
    if (a.row != b.row)
        return a.row < b.row;
    return a.column < b.column;
}

std::vector<CellChange> largestChanges(const Frame &first, const Frame &second, int limit)
{
    const int n = first.conceptCount();
    std::vector<CellChange> cells;
    cells.reserve(size_t(n) * size_t(n));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const float a = first.cell(i, j);
            const float b = second.cell(i, j);
            cells.push_back(CellChange { i, j, a, b, a - b });
        }
    }
    // A negative limit becomes 0 before the conversion to size_t, where it would wrap to a huge
    // count. Three concepts give 9 cells, so a limit of 100 keeps 9.
    const size_t kept = std::min(cells.size(), size_t(std::max(0, limit)));
    std::partial_sort(cells.begin(), cells.begin() + std::ptrdiff_t(kept), cells.end(),
                      changeRanksBefore);
    // partial_sort leaves the entries past `kept` in no particular order, so they are dropped.
    cells.resize(kept);
    return cells;
}

void writeLargestChangesCsv(const QString &path, const std::vector<CellChange> &changes,
                            const std::vector<QString> &concepts)
{
    QByteArray text("row,column,first,second,difference\n");
    for (const CellChange &change : changes) {
        text += csvField(concepts[size_t(change.row)]);
        text += ',';
        text += csvField(concepts[size_t(change.column)]);
        for (const float value : { change.first, change.second, change.difference }) {
            text += ',';
            appendShortestFloatText(text, value);
        }
        text += '\n';
    }
    AtomicFile file(path);
    file.write(text);
    file.commit();
}
