#pragma once

#include <QString>

#include <vector>

class Frame;

// The cells where two frames differ most, for the comparison window's
// "Largest Changes" table and its CSV export.

// One cell of first minus second.
struct CellChange
{
    int row;
    int column;
    float first;
    float second;
    float difference; // first - second in single precision, as Frame::difference gives it
};

// How many cells the table lists at most.
constexpr int largestChangesLimit = 100;

// True when `a` comes before `b` in the table's order: the larger
// |difference| first, a NaN difference after every number, and among equals
// the earlier cell row by row.
bool changeRanksBefore(const CellChange &a, const CellChange &b);

// The `limit` cells (all, when there are fewer) of the largest |first -
// second| in changeRanksBefore order, over the first frame's n x n cells.
// The frames must be compatible (same concepts).
std::vector<CellChange> largestChanges(const Frame &first, const Frame &second, int limit);

// Writes `changes` as CSV with the header "row,column,first,second,difference":
// the row's and column's concept names from `concepts`, then the numbers as
// shortestFloatText writes them. Whole or not at all (AtomicFile); a failed
// write raises with the file's name and the system's reason.
void writeLargestChangesCsv(const QString &path, const std::vector<CellChange> &changes,
                            const std::vector<QString> &concepts);
