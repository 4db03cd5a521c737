#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class ReadWatcher;

// One frame: a square matrix of single-precision cells whose rows and columns
// are labelled by the same ordered concept names, plus the frame's own name.
// Copies are deep. Every misuse raises a GeneralException (module "frame").
class Frame
{
public:
    Frame();
    Frame(const Frame &other);
    Frame &operator=(const Frame &other);
    ~Frame();

    // Releases the cells and names; the name becomes the empty (not null) string.
    void clear();

    // The concept count n: the number of rows, of columns and of concepts.
    int conceptCount() const;

    const QString &name() const;
    void setName(const QString &name);

    // The raw row-major cells (n * n), unchecked.
    float *data();
    const float *data() const;

    // Bounds-checked cell access; the row is checked before the column.
    const float &cell(int row, int column) const;
    float &cell(int row, int column);

    // Cell access by concept names; the first occurrence of a name wins.
    const float &cell(const QString &rowConcept, const QString &columnConcept) const;
    float &cell(const QString &rowConcept, const QString &columnConcept);

    // Name of concept `index`, bounds-checked.
    const QString &conceptName(int index) const;

    // Replaces `out` with a copy of the concept names, in order.
    void concepts(std::vector<QString> &out) const;

    // True when the frame came from a triangular labelled file: one triangle
    // was missing and was filled from the other.
    bool wasFilledBySymmetry() const;

    // The diagonal the file held before the reader set it to 0, one value a
    // concept; empty for a frame not read from a file. Only the measures of
    // symmetric positive definite frames read it (a covariance frame's
    // variances); the cells never change for it.
    const std::vector<float> &fileDiagonal() const;

    // Frames are compatible when their concept-name lists are equal.
    bool isCompatible(const Frame &other) const;
    // Raises "Frames [this] and [other] are not compatible" unless compatible.
    void checkCompatible(const Frame &other) const;

    // out = a with every cell replaced by a - b (single precision). `out` is
    // left untouched when a and b are not compatible.
    static void difference(const Frame &a, const Frame &b, Frame &out);

    // Resets to n concepts named A, B, ..., Z, AA, ...; cell contents unset.
    void init(int n);
    // Resets to the concepts `concepts` (n of them) over `cells`: n * n
    // row-major floats that the caller owns and keeps, unchanged, while the
    // frame reads them. The frame only reads them and never releases them;
    // its copies own copies of them. How arrays made elsewhere are measured
    // without a copy.
    void viewCells(const float *cells, const std::vector<QString> &concepts);

    // Replaces the whole frame with the file's matrix; on failure raises and
    // leaves the frame exactly as it was.
    void load(const QString &path);
    // The same, asking `keepGoing` every few tens of KiB of the file read
    // (on the calling thread): when it says no, the load stops and returns
    // false, leaving the frame exactly as it was. Returns true once loaded.
    // A `watcher` sees the file's bytes as they are read; when it refuses the
    // file, the load stops there and returns false, the frame as it was.
    bool load(const QString &path, const std::function<bool()> &keepGoing,
              ReadWatcher *watcher = nullptr);
    // Writes directory + "/" + name ("./" + name for an empty directory),
    // whole or not at all: a write that fails raises "Unable to write file
    // [path]: reason" (module "atomic_file") and leaves any earlier file.
    void save(const QString &directory) const;
    // Writes the labelled form to `filePath`: a header of an empty corner and
    // the concept names, then each row's name and cells, in the shortest text
    // that reads back to the same float. Written whole or not at all
    // (AtomicFile, whose messages give the system's reason).
    void saveLabelled(const QString &filePath) const;

private:
    int findConcept(const QString &concept) const;
    void checkIndices(int row, int column) const;

    float *cells;
    int count;
    std::vector<QString> conceptNames;
    QString frameName;
    bool filledBySymmetry = false;
    std::vector<float> diagonalRead;
    bool cellsViewed = false; // the cells are the caller's (viewCells)
};

// The labelled file Frame::saveLabelled writes for `frame`.
QByteArray labelledFrameText(const Frame &frame);

// Advances a generated concept name in place, like spreadsheet column labels:
// A -> B, Z -> AA, AZ -> BA, ZZ -> AAA. The empty name stays empty.
void nextConceptName(QString &name);
