// _corvane: the compiled half of the Python module `corvane`. Every number
// comes from the programs' own functions (the series loader, the measures'
// batch passes, the centre search, the states); this file only carries
// arrays in and out. The documented API and its checks of arguments live in
// corvane/__init__.py.

#include "app/general_exception.h"
#include "app/version.h"
#include "distance/batch_distances.h"
#include "distance/distance_functions.h"
#include "distance/distance_matrix.h"
#include "distance/finite_search.h"
#include "distance/mean_frame.h"
#include "frame/cell_memory.h"
#include "frame/file_access.h"
#include "frame/frame.h"
#include "frame/load_error.h"
#include "frame/series_loader.h"
#include "frame/visible_text.h"
#include "frame/written_names.h"
#include "states/series_states.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

// One measuring call at a time: the passes share their tuning options and
// their counters, and each pass uses every core it is given anyway.
std::mutex measuringLock;

// Empty until the module init creates corvane.LoadError and stores it here. raiseLoadError calls
// it to build the exception. The atexit handler set up at import replaces it with an empty object,
// because this static is destroyed only at process exit, when releasing a Python reference may no
// longer be possible.
py::object loadErrorType;

// pybind11 decodes a std::string as UTF-8 when it makes a Python str, so text bound for Python
// goes through here. The length is passed along, so a null character inside the text does not cut
// it short.
std::string utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// The way out for paths: bytes rather than str, because a file name on disk need not be valid
// UTF-8. fileName is the way in.
py::bytes fileNameBytes(const QString &path)
{
    const QByteArray bytes = encodeFileName(path);
    return py::bytes(bytes.constData(), size_t(bytes.size()));
}

// A path as Python names files: its bytes decoded as os.fsdecode does.
py::object pythonPath(const QString &path)
{
    // os.fsdecode keeps undecodable bytes as surrogate escapes on POSIX systems, so a caller can
    // pass the result to open() or os.fsencode and reach the same file. Needs the interpreter's
    // lock, like everything here that touches a Python object.
    return py::module_::import("os").attr("fsdecode")(fileNameBytes(path));
}

// Must be called with the interpreter's lock held, so readFrame and readSeries convert their paths
// before they release it.
QString fileName(const py::bytes &path)
{
    // The conversion copies the bytes with their length, so the QString made from them does not
    // depend on the Python object staying alive.
    const std::string bytes = path;
    return decodeFileName(QByteArray(bytes.data(), qsizetype(bytes.size())));
}

// Raises corvane.LoadError for a failed file, as corvane-report reports it:
// the path, then the plain words of what was wrong and where.
[[noreturn]] void raiseLoadError(const QString &path, const QString &message,
                                 const QString &explanation)
{
    // Calling the class makes an instance whose str() is "path: explanation". The path goes
    // through visibleText here because it is part of a sentence to be read.
    const py::object error =
        loadErrorType(utf8(visibleText(path + QStringLiteral(": ") + explanation)));
    // Unlike the path inside the message text, this one skips visibleText, so it still names the
    // file and can be used to open it.
    error.attr("path") = pythonPath(path);
    error.attr("message") =
        utf8(visibleText(QString::fromUtf8(messageWithoutOrigin(message.toUtf8().constData()))));
    error.attr("explanation") = utf8(visibleText(explanation));
    // Sets Python's error indicator, which error_already_set takes over as it is constructed on
    // the next line. Both steps need the interpreter's lock, so the loaders carry their failures
    // out of the unlocked block before calling this.
    PyErr_SetObject(loadErrorType.ptr(), error.ptr());
    throw py::error_already_set();
}

// The concept names A, B, ... of frames made from arrays, one list per size.
const std::vector<QString> &generatedConcepts(int n)
{
    // The cache has no lock of its own: it is reached through takeFrames, which runs with the
    // interpreter's lock held, before measuring releases it. A std::map does not move its entries,
    // so a reference handed out earlier stays valid when another size is added.
    static std::map<int, std::vector<QString>> lists;
    auto found = lists.find(n);
    if (found == lists.end()) {
        // The names come from a throwaway frame of the wanted size, so they are the ones Frame
        // itself generates rather than a second copy of that rule.
        Frame frame;
        frame.init(n);
        std::vector<QString> names;
        frame.concepts(names);
        found = lists.emplace(n, std::move(names)).first;
    }
    return found->second;
}

// Tells whether the cells can be read in place through a plain float pointer. The dtype is
// compared by object identity with numpy's native float32, so a byte-swapped float32 array does
// not pass. The rows must also follow each other without gaps, and the data must be aligned for
// float.
bool isFloat32CArray(const py::array &a)
{
    return a.dtype().is(py::dtype::of<float>())
           && (a.flags() & py::array::c_style) == py::array::c_style
           && (a.flags() & py::detail::npy_api::NPY_ARRAY_ALIGNED_) != 0;
}

// Words for an error message: a float64 array of shape 3 x 4 x 4 gives "float64 array of shape (3,
// 4, 4)", and anything that is not an array gives its type's name, such as "list".
std::string describe(const py::handle &object)
{
    if (py::isinstance<py::array>(object)) {
        const py::array a = py::reinterpret_borrow<py::array>(object);
        std::string text = py::str(a.dtype()).cast<std::string>() + " array of shape (";
        for (py::ssize_t d = 0; d < a.ndim(); ++d)
            text += (d ? ", " : "") + std::to_string(a.shape(d));
        // One dimension is written as Python writes a tuple of one, "(5,)".
        text += a.ndim() == 1 ? ",)" : ")";
        if (a.dtype().is(py::dtype::of<float>()))
            text += ", not C-contiguous";
        return text;
    }
    return py::str(py::type::handle_of(object).attr("__name__")).cast<std::string>();
}

// Frames over the cells of numpy arrays, without a copy: the arrays are kept
// here while the frames read them.
struct FrameSet
{
    // Includes the arrays that asFloat32 made, which may have no other owner. Declared first so
    // that it is destroyed last, after the frames that point into the cells. Releasing these
    // references needs the interpreter's lock, so a FrameSet has to live outside the work given to
    // measuring.
    std::vector<py::array> arrays;
    // Held by pointer so that a frame keeps its address when the vector grows; `frames` stores
    // those addresses.
    std::vector<std::unique_ptr<Frame>> owned;
    // The same frames in the same order as plain pointers, the form the measuring functions take.
    // Owns nothing.
    std::vector<Frame *> frames;

    // `cells` must point to concepts * concepts floats, row by row, and stay valid as long as the
    // set is used. takeFrames sees to that by putting the array into `arrays`.
    void add(const float *cells, int concepts, const QString &name)
    {
        owned.push_back(std::make_unique<Frame>());
        owned.back()->viewCells(cells, generatedConcepts(concepts));
        owned.back()->setName(name);
        frames.push_back(owned.back().get());
    }
};

// numpy returns the object itself when it already fits, else a converted copy, so the result must
// be kept alive by the caller. Nested lists are accepted too, and float64 values are rounded to
// float32. The result has at least one dimension, so a bare number comes back with shape (1,) and
// fails the callers' checks of dimensions.
py::array asFloat32(const py::handle &object)
{
    return py::module_::import("numpy").attr("ascontiguousarray")(object, "float32");
}

// A TypeError for data that could be used after a conversion the caller has not allowed. Wrong
// shapes are a ValueError instead, since copying would not mend them.
[[noreturn]] void refuseLayout(const char *argument, const char *form, const py::handle &given)
{
    throw py::type_error(std::string(argument) + " must be " + form + "; got " + describe(given)
                         + " (pass copy=True to convert it)");
}

void checkSquare(const char *argument, py::ssize_t rows, py::ssize_t columns, const char *form)
{
    if (rows != columns)
        throw py::value_error(std::string(argument) + " must be " + form + "; its frames are "
                              + std::to_string(rows) + " x " + std::to_string(columns)
                              + ", not square");
    // Rows and columns are equal by now, so one test covers both. 46340 * 46340 is 2147395600,
    // just under the int limit of 2147483647, while 46341 * 46341 is 2147488281 and over it.
    if (rows > 46340) // n * n cells must fit an int
        throw py::value_error(std::string(argument) + " has frames of too many concepts");
}

const char *const framesForm = "a float32 C-contiguous array of shape (n, c, c) or a "
                               "sequence of float32 C-contiguous arrays of shape (c, c)";

// The frames of `object`: an n x c x c array, or a sequence of c x c arrays.
// Frames are named `argument`[i] in messages.
void takeFrames(const py::handle &object, bool copy, const char *argument, FrameSet &set)
{
    const auto name = [argument](size_t i) {
        return QString::fromUtf8(argument) + QStringLiteral("[%1]").arg(i);
    };
    if (py::isinstance<py::array>(object)) {
        py::array a = py::reinterpret_borrow<py::array>(object);
        if (a.ndim() != 3)
            throw py::value_error(std::string(argument) + " must be " + framesForm + "; got "
                                  + std::to_string(a.ndim()) + " dimensions");
        // The dimensions were checked first, so an array of the wrong rank is refused before a
        // possibly large conversion is made.
        if (!isFloat32CArray(a)) {
            if (!copy)
                refuseLayout(argument, framesForm, object);
            a = asFloat32(a);
        }
        checkSquare(argument, a.shape(1), a.shape(2), framesForm);
        const size_t n = size_t(a.shape(0));
        const size_t cells = size_t(a.shape(1)) * size_t(a.shape(2));
        const float *data = static_cast<const float *>(a.data());
        // The cells are contiguous, so frame i starts i * c * c floats in: with shape (5, 3, 3),
        // frame 2 starts at float 18. A first dimension of 0 adds no frames and is no error here;
        // callers that need at least one frame test for it themselves.
        for (size_t i = 0; i < n; ++i)
            set.add(data + i * cells, int(a.shape(1)), name(i));
        // After a conversion `a` is the new array, not the caller's, and this reference keeps the
        // memory under the frames just added.
        set.arrays.push_back(a);
        return;
    }
    // str and bytes are sequences to Python as well and would otherwise be taken apart item by
    // item, giving a confusing message about their first character. Generators and sets are not
    // sequences and are refused here.
    if (!py::isinstance<py::sequence>(object) || py::isinstance<py::str>(object)
        || py::isinstance<py::bytes>(object))
        throw py::type_error(std::string(argument) + " must be " + framesForm + "; got "
                             + describe(object));
    const py::sequence sequence = py::reinterpret_borrow<py::sequence>(object);
    const size_t n = size_t(py::len(sequence));
    // Each item is checked on its own: every one must be square, but their sizes are not compared
    // with each other here.
    for (size_t i = 0; i < n; ++i) {
        const py::object item = sequence[i];
        py::array a;
        // An item that already has the right layout is used as it stands even with copy=True, so
        // only the others are converted. In a mixed list, some frames may thus read the caller's
        // memory and others a fresh copy.
        if (py::isinstance<py::array>(item) && isFloat32CArray(py::array(item.cast<py::array>())))
            a = item.cast<py::array>();
        else if (copy)
            a = asFloat32(item);
        else
            refuseLayout((std::string(argument) + "[" + std::to_string(i) + "]").c_str(),
                         "a float32 C-contiguous array of shape (c, c)", item);
        // Comes after the conversion because an item may be a nested list, which has no dimensions
        // to ask for until numpy has made an array of it.
        if (a.ndim() != 2)
            throw py::value_error(std::string(argument) + "[" + std::to_string(i)
                                  + "] must be a frame of shape (c, c); got "
                                  + std::to_string(a.ndim()) + " dimensions");
        checkSquare(argument, a.shape(0), a.shape(1), framesForm);
        set.add(static_cast<const float *>(a.data()), int(a.shape(0)), name(i));
        set.arrays.push_back(a);
    }
}

// Looks the measure up among those registered at import and turns a null result into a ValueError
// that lists the valid names. The entry points that take frames call it before takeFrames, so a
// misspelt name is reported before any array is converted.
DistanceFunction measureNamed(const std::string &name)
{
    const QString measure = QString::fromStdString(name);
    const DistanceFunction f = findDistanceFunction(measure);
    if (!f)
        throw py::value_error(utf8(QStringLiteral("Unknown measure \"%1\"; the measures are %2.")
                                       .arg(measure, quotedDistanceFunctionNames())));
    return f;
}

// A way out of a long call by Ctrl-C: asked on the calling thread, it takes
// the interpreter's lock for a moment and lets Python run its signal
// handlers; an exception they raise (KeyboardInterrupt) stops the work and
// is raised in its place.
class Interruption
{
public:
    // Called from code that runs without the interpreter's lock. Once a signal handler has raised,
    // the answer stays false without asking Python again, so later polls cannot replace the first
    // exception. Python runs signal handlers on its main thread only, so a call made from another
    // Python thread is not stopped this way.
    bool keepGoing()
    {
        if (raised)
            return false;
        const auto now = std::chrono::steady_clock::now();
        // Limits how often the interpreter's lock is taken: a pass that polls every millisecond
        // takes it about once in 20 polls. The price is that Ctrl-C may be noticed some 20 ms
        // later.
        if (now - lastAsked < std::chrono::milliseconds(20))
            return true;
        lastAsked = now;
        py::gil_scoped_acquire acquire;
        // A non-zero result means a handler raised. emplace() then moves the pending Python error
        // into `raised` and clears the indicator, which must happen before `acquire` gives the
        // lock back.
        if (PyErr_CheckSignals() != 0)
            raised.emplace();
        return !raised;
    }
    // Empty unless a handler raised. Callers look at it after the unlocked block has ended and
    // throw a copy, so the exception surfaces on the thread that made the call.
    const std::optional<py::error_already_set> &error() const { return raised; }

private:
    std::optional<py::error_already_set> raised;
    std::chrono::steady_clock::time_point lastAsked {};
};

// Stops a loop of this file's own between passes.
struct Stopped
{
};

// Runs `work` without the interpreter's lock, one call at a time, on at most
// `threads` threads (0: every core), stoppable by Ctrl-C. A GeneralException
// becomes a ValueError with the program's message.
// Keeps the region of cell memory that the passes' results are cut from
// mapped between calls. Frames given from Python are numpy's memory, so
// nothing else holds the region: each call would map 32 MiB afresh, have the
// kernel clear a huge page of it, and give it back, which costs a small call
// several times its pass. A block of the current region is held from one
// call to the next, taken anew at each call before the old one is let go,
// so that a region full of results is still given back once it is no longer
// the one blocks are cut from. Called with measuringLock held.
void holdResultRegion()
{
    static float *held = nullptr;
    float *const next = allocateCells(1);
    releaseCells(held);
    held = next;
}

// Nothing is thrown out of the unlocked block by the work itself: each kind of failure is stored
// in a local, and is raised once the interpreter's lock is back. `work` must not touch Python
// objects, so callers take array pointers and allocate their outputs before the call, or build the
// outputs after it.
template <typename Work>
void measuring(int threads, const Work &work)
{
    Interruption interruption;
    std::string failure;
    std::exception_ptr other;
    {
        // The interpreter's lock must be released before waiting for measuringLock. Otherwise a
        // second call would hold the interpreter's lock while waiting for the first, whose
        // keepGoing needs that lock to go on, and both would hang. The order of declaration also
        // means that measuringLock is let go before the interpreter's lock is taken back.
        py::gil_scoped_release release;
        const std::lock_guard<std::mutex> guard(measuringLock);
        holdResultRegion();
        BatchDistanceOptions options;
        // A negative count is treated as 0, which means every core.
        options.threads = std::max(0, threads);
        setBatchDistanceOptions(options);
        // Lets the passes ask the same Interruption that `work` receives, so a long single pass
        // can be stopped as well as a loop between passes.
        const BatchPassPoll poll([&interruption] { return interruption.keepGoing(); });
        try {
            // Stopped needs no record when caught, because it is thrown after keepGoing has
            // answered false, and `interruption` then already holds the Python exception to raise.
            work(interruption);
        } catch (const GeneralException &e) {
            failure = messageWithoutOrigin(e.message());
        } catch (const Stopped &) {
        } catch (...) {
            other = std::current_exception();
        }
        // Puts the shared options back to their defaults while measuringLock is still held, so one
        // call's thread count does not carry over to the next user of the passes.
        setBatchDistanceOptions(BatchDistanceOptions());
    }
    // Tested first: a pass that was told to stop may also end in a GeneralException, and the
    // caller should then see the KeyboardInterrupt rather than a ValueError about unfinished work.
    if (interruption.error())
        throw py::error_already_set(*interruption.error());
    // Rethrown with its type kept, so pybind11 translates it in its usual way, for example
    // std::bad_alloc into MemoryError.
    if (other)
        std::rethrow_exception(other);
    if (!failure.empty())
        throw py::value_error(failure);
}

// ---- Reading ----------------------------------------------------------------

py::array frameCells(std::unique_ptr<Frame> frame)
{
    const py::ssize_t n = frame->conceptCount();
    // Ownership passes from the unique_ptr to the capsule, which becomes the base of the numpy
    // array. The Frame is deleted when the last array or view that refers to the capsule goes, so
    // no cell is copied.
    Frame *const held = frame.release();
    const py::capsule owner(held, [](void *p) { delete static_cast<Frame *>(p); });
    // An empty frame has no cells to point at, so a new 0 x 0 array is returned. `owner` is then
    // the only reference to the capsule, and the frame is deleted on return.
    if (n == 0)
        return py::array_t<float>(std::vector<py::ssize_t> { 0, 0 });
    // The second list holds the strides in bytes: for 3 concepts, 12 from row to row and 4 from
    // cell to cell.
    return py::array_t<float>({ n, n },
                              { n * py::ssize_t(sizeof(float)), py::ssize_t(sizeof(float)) },
                              held->data(), owner);
}

std::vector<std::string> conceptsOf(const Frame &frame)
{
    std::vector<QString> names;
    frame.concepts(names);
    std::vector<std::string> out;
    for (const QString &name : names)
        out.push_back(utf8(visibleText(name)));
    return out;
}

// Loads without the interpreter's lock and raises afterwards. A LoadFailure is taken apart inside
// the unlocked block into `failed` and `message`, since building the Python exception needs the
// lock.
py::tuple readFrame(const py::bytes &path)
{
    const QString file = fileName(path);
    auto frame = std::make_unique<Frame>();
    Interruption interruption;
    bool loaded = false;
    std::optional<LoadError> failed;
    QString message;
    {
        py::gil_scoped_release release;
        try {
            loaded = frame->load(file, [&interruption] { return interruption.keepGoing(); });
        } catch (const LoadFailure &e) {
            failed = e.error();
            message = QString::fromUtf8(e.message());
        }
    }
    // An interruption comes before a failure or an unfinished load, because it is the reason the
    // load ended.
    if (interruption.error())
        throw py::error_already_set(*interruption.error());
    if (failed)
        raiseLoadError(file, message, explainLoadError(*failed));
    if (!loaded) // a watcher or poll stopped it without saying why
        throw py::value_error("The file was not read");
    // Must come before the return line: std::move hands the frame over to frameCells, and the
    // order in which the arguments of make_tuple are evaluated is not fixed.
    std::vector<std::string> concepts = conceptsOf(*frame);
    return py::make_tuple(frameCells(std::move(frame)), concepts);
}

py::dict readSeries(const std::vector<py::bytes> &paths, bool skipFailed)
{
    // The Python bytes are turned into QStrings here because they may not be touched once the lock
    // is released.
    QStringList files;
    for (const py::bytes &path : paths)
        files << fileName(path);
    Interruption interruption;
    SeriesLoad load;
    {
        py::gil_scoped_release release;
        load = loadSeries(files, [&interruption](int, int) { return interruption.keepGoing(); });
    }
    if (interruption.error())
        throw py::error_already_set(*interruption.error());
    if (load.cancelled)
        throw py::value_error("The series was not read");
    // Without skip_failed the first failure in the list is raised and the frames that did load are
    // dropped. With it, the failures go back to the caller as (path, explanation) pairs beside the
    // frames.
    if (!skipFailed && !load.failures.empty()) {
        const SeriesFailure &first = load.failures.front();
        raiseLoadError(first.path, first.message, first.explanation);
    }
    py::list failed;
    for (const SeriesFailure &failure : load.failures)
        failed.append(
            py::make_tuple(pythonPath(failure.path), utf8(visibleText(failure.explanation))));

    std::vector<Frame *> frames;
    for (const auto &frame : load.frames)
        frames.push_back(frame.get());
    const py::ssize_t n = py::ssize_t(frames.size());
    // The first frame's size is used for all, so the copies below rely on loadSeries giving frames
    // of one size. With no frames the result has shape (0, 0, 0).
    const py::ssize_t c = frames.empty() ? 0 : frames[0]->conceptCount();
    py::array_t<float> cells({ n, c, c });
    float *out = cells.mutable_data();
    // Copies the frames one after another into a single n x c x c block, so the array owns its
    // cells and the loaded frames can go when this function returns.
    for (const Frame *frame : frames) {
        std::memcpy(out, frame->data(), sizeof(float) * size_t(c) * size_t(c));
        out += c * c;
    }
    // The diagonals the files held, before the reader set them to 0.
    py::array_t<float> diagonals({ n, c });
    float *diagonal = diagonals.mutable_data();
    for (const Frame *frame : frames) {
        const std::vector<float> &read = frame->fileDiagonal();
        // A frame may hold fewer diagonal values than it has concepts, and the rest are written as
        // 0. With 3 concepts and 2 values read, the row is those two values and then 0.
        for (py::ssize_t i = 0; i < c; ++i)
            diagonal[i] = size_t(i) < read.size() ? read[size_t(i)] : 0.0f;
        diagonal += c;
    }
    std::vector<std::string> names;
    for (const QString &name : writtenFrameNames(frames))
        names.push_back(utf8(name));
    py::dict result;
    result["frames"] = cells;
    result["diagonals"] = diagonals;
    result["names"] = names;
    // Taken from the first frame alone and returned as one list for the whole series.
    result["concepts"] = frames.empty() ? std::vector<std::string>() : conceptsOf(*frames[0]);
    result["failed"] = failed;
    result["paths"] = [&] {
        py::list list;
        for (const QString &path : load.paths)
            list.append(pythonPath(path));
        return list;
    }();
    return result;
}

// ---- Measures ---------------------------------------------------------------

std::vector<std::string> measureNames()
{
    std::vector<QString> names;
    listDistanceFunctions(names);
    std::vector<std::string> out;
    for (const QString &name : names)
        out.push_back(utf8(name));
    return out;
}

// The distances between every two frames, row-major n x n, row by row into
// `visit` as the report writes matrix.csv: one pass over the pairs while the
// matrix may be kept, else each row measured on its own.
void visitMatrix(DistanceFunction f, const std::vector<Frame *> &frames, Interruption &interruption,
                 const std::function<void(size_t, const float *)> &visit)
{
    DistanceMatrix matrix;
    matrix.setInput(f, frames);
    // Must run inside measuring, which catches the Stopped thrown here. Throwing is how the loop
    // inside visitRows is left early, since the callback returns nothing. Rows visited before that
    // have already reached `visit`.
    matrix.visitRows([&](size_t i, const float *row) {
        if (!interruption.keepGoing())
            throw Stopped();
        visit(i, row);
    });
}

py::array_t<float> pdist(const py::handle &input, const std::string &measure, bool copy,
                         int threads)
{
    const DistanceFunction f = measureNamed(measure);
    FrameSet set;
    takeFrames(input, copy, "frames", set);
    const size_t n = set.frames.size();
    // One entry per unordered pair: 4 frames give 6, while 0 or 1 frame gives an empty array. The
    // array is allocated and its pointer taken here because the work below runs without the
    // interpreter's lock.
    py::array_t<float> out(py::ssize_t(n > 1 ? n * (n - 1) / 2 : 0));
    float *const condensed = out.mutable_data();
    measuring(threads, [&](Interruption &interruption) {
        visitMatrix(f, set.frames, interruption, [&](size_t i, const float *row) {
            // Row i's entries right of the diagonal, after those of the rows before it.
            const size_t start = i * n - i * (i + 1) / 2;
            // With 4 frames the rows start at 0, 3 and 5. Row 1 puts its distances to frames 2 and
            // 3 at positions 3 and 4. The last row starts at 6, the end of the array, and copies
            // nothing.
            std::copy(row + i + 1, row + n, condensed + start);
        });
    });
    return out;
}

// Given `out`, the distances are written into the caller's own array and that same array is
// returned. A call that is stopped midway leaves the rows visited so far in it.
py::array pairwise(const py::handle &input, const std::string &measure, py::object out, bool copy,
                   int threads)
{
    const DistanceFunction f = measureNamed(measure);
    FrameSet set;
    takeFrames(input, copy, "frames", set);
    const py::ssize_t n = py::ssize_t(set.frames.size());
    py::array target;
    if (out.is_none()) {
        target = py::array_t<float>({ n, n });
    } else {
        if (!py::isinstance<py::array>(out))
            throw py::type_error("out must be a writable float32 C-contiguous array of shape "
                                 "(n, n); got "
                                 + describe(out));
        // Refers to the caller's array without a copy. A wrong layout is therefore refused even
        // with copy=True, which applies to the frames only: a converted copy would receive the
        // results and the caller's array would not.
        target = out.cast<py::array>();
        if (!isFloat32CArray(target) || !target.writeable())
            throw py::type_error("out must be a writable float32 C-contiguous array of shape "
                                 "(n, n); got "
                                 + describe(out) + (target.writeable() ? "" : ", read-only"));
        if (target.ndim() != 2 || target.shape(0) != n || target.shape(1) != n)
            throw py::value_error("out must have the shape (" + std::to_string(n) + ", "
                                  + std::to_string(n) + ") for " + std::to_string(n)
                                  + " frames; got " + describe(out));
    }
    // Row i goes to offset i * n, which is valid because the array was either made here or checked
    // above to be contiguous, writable and n x n.
    float *const matrix = static_cast<float *>(target.mutable_data());
    measuring(threads, [&](Interruption &interruption) {
        visitMatrix(f, set.frames, interruption, [&](size_t i, const float *row) {
            std::copy(row, row + n, matrix + i * size_t(n));
        });
    });
    return target;
}

// Measures one row at a time, with frame i of `a` as the centre and all of `b` as the frames, so
// no distances within `a` or within `b` are computed. For 2 frames against 3, the distance from
// a[1] to b[0] lands at position 3.
py::array_t<float> cdist(const py::handle &a, const py::handle &b, const std::string &measure,
                         bool copy, int threads)
{
    const DistanceFunction f = measureNamed(measure);
    FrameSet rows;
    FrameSet columns;
    takeFrames(a, copy, "a", rows);
    takeFrames(b, copy, "b", columns);
    const size_t m = rows.frames.size();
    const size_t n = columns.frames.size();
    py::array_t<float> out({ py::ssize_t(m), py::ssize_t(n) });
    float *const values = out.mutable_data();
    measuring(threads, [&](Interruption &interruption) {
        // Declared outside the loop so that its storage can be reused from row to row.
        std::vector<float> row;
        for (size_t i = 0; i < m; ++i) {
            // Asked between rows as well, so that a loop of many short passes can also be stopped.
            if (!interruption.keepGoing())
                throw Stopped();
            distancesFromCentre(f, *rows.frames[i], columns.frames, row);
            std::copy(row.begin(), row.end(), values + i * n);
        }
    });
    return out;
}

py::array_t<double> meanDistancesOf(const py::handle &input, const std::string &measure, bool copy,
                                    int threads)
{
    const DistanceFunction f = measureNamed(measure);
    FrameSet set;
    takeFrames(input, copy, "frames", set);
    std::vector<double> means;
    measuring(threads, [&](Interruption &) { meanDistances(f, set.frames, means); });
    // Made after the pass, when the interpreter's lock is held again, and sized by what the pass
    // returned. The means stay double here.
    py::array_t<double> out(py::ssize_t(means.size()));
    std::copy(means.begin(), means.end(), out.mutable_data());
    return out;
}

py::array_t<float> distancesFrom(const py::handle &input, const py::handle &centre,
                                 const std::string &measure, bool copy, int threads)
{
    const DistanceFunction f = measureNamed(measure);
    FrameSet set;
    takeFrames(input, copy, "frames", set);
    // Points into `set` or into `centreSet`, so both are declared at this level and outlive the
    // measuring below.
    const Frame *from = nullptr;
    FrameSet centreSet;
    // An index: a Python int or anything with __index__ (numpy's integers), not an array.
    if (py::isinstance<py::int_>(centre)
        || (PyIndex_Check(centre.ptr()) && !py::isinstance<py::array>(centre))) {
        const py::ssize_t n = py::ssize_t(set.frames.size());
        // Gives -1 both for a failed conversion and for a real index of -1, so the next test also
        // asks whether an error is pending. An integer too large for the type raises IndexError.
        const py::ssize_t index = PyNumber_AsSsize_t(centre.ptr(), PyExc_IndexError);
        if (index == -1 && PyErr_Occurred())
            throw py::error_already_set();
        if (index < -n || index >= n)
            throw py::index_error("centre " + std::to_string(index) + " is out of range for "
                                  + std::to_string(n) + " frames");
        // Negative indices count from the end as in Python: with 5 frames, -1 is frame 4 and -5 is
        // frame 0, while 5 and -6 have been refused above.
        from = set.frames[size_t(index < 0 ? index + n : index)];
    } else {
        // Wrapped in a list of one so that the centre goes through the same checks and conversion
        // as an item of a sequence. Errors found there call it "centre[0]"; the frame is then
        // renamed "centre" for messages from the measuring itself.
        py::list one;
        one.append(centre);
        takeFrames(one, copy, "centre", centreSet);
        centreSet.frames[0]->setName(QStringLiteral("centre"));
        from = centreSet.frames[0];
    }
    std::vector<float> distances;
    measuring(threads,
              [&](Interruption &) { distancesFromCentre(f, *from, set.frames, distances); });
    py::array_t<float> out(py::ssize_t(distances.size()));
    std::copy(distances.begin(), distances.end(), out.mutable_data());
    return out;
}

// The mean frame, as corvane-report -c mean writes it: its cells, the frames
// that took part and those left out (with why), how it was made, and for
// the Karcher mean its iterations and whether it converged.
py::dict meanFrameOf(const py::handle &input, const std::string &measure, double shrinkage,
                     bool copy)
{
    const DistanceFunction f = measureNamed(measure);
    // Written as a negated range so that nan is refused too, since every comparison with nan is
    // false. 0 is accepted and 1 is not.
    if (!(shrinkage >= 0.0 && shrinkage < 1.0))
        throw py::value_error("shrinkage must be from 0 up to but not including 1");
    FrameSet set;
    takeFrames(input, copy, "frames", set);
    if (set.frames.empty())
        throw py::value_error("There are no frames to take the mean of");
    MeanFrame mean;
    // Runs on one thread; the Python function has no `threads` argument to change that. A
    // GeneralException from meanFrame reaches the caller as a ValueError.
    measuring(1, [&](Interruption &) { mean = meanFrame(set.frames, f, shrinkage); });
    const py::ssize_t c = mean.frame.conceptCount();
    py::array_t<float> cells({ c, c });
    // Copied rather than viewed, because `mean` is a local and its cells go with it on return.
    std::copy(mean.frame.data(), mean.frame.data() + c * c, cells.mutable_data());
    py::list reasons;
    for (const QString &reason : mean.leftOutReasons)
        reasons.append(reason.toStdString());
    py::dict out;
    out["cells"] = cells;
    out["name"] = mean.frame.name().toStdString();
    out["used"] = mean.used;
    out["left_out"] = mean.leftOut;
    out["left_out_reasons"] = reasons;
    out["kind"] = meanKindWord(mean.kind).toStdString();
    out["iterations"] = mean.iterations;
    out["converged"] = mean.converged;
    return out;
}

// The min or max mean-distance centre, as corvane-report --centre min|max
// [--skip-nonfinite] picks it, and the report's warning when no search
// could choose (empty when one did).
py::tuple centreOf(const py::handle &input, const std::string &which, const std::string &measure,
                   bool skipNonFinite, bool copy, int threads)
{
    const DistanceFunction f = measureNamed(measure);
    if (which != "min" && which != "max")
        throw py::value_error("which must be \"min\" or \"max\", not \"" + which + "\"");
    // With `which` limited to two words above, one flag carries the choice into both searches.
    const bool largest = which == "max";
    FrameSet set;
    takeFrames(input, copy, "frames", set);
    if (set.frames.empty())
        throw py::value_error("There are no frames to choose a centre from");
    int centre = 0;
    QString warning;
    // `centre` and `warning` are set inside the work and read after measuring returns. If the work
    // fails or is interrupted, measuring throws and no tuple is made.
    measuring(threads, [&](Interruption &) {
        if (skipNonFinite) {
            // Here a negative `centre` means that no frame has all its values finite, in which
            // case the first frame is used with a warning. A centre can also be found while no
            // mean is finite, and that gets a warning of its own.
            const FiniteSearch finite = findMeanDistanceCentreOverFinite(f, set.frames, largest);
            const bool anyFiniteMean = std::any_of(finite.means.begin(), finite.means.end(),
                                                   [](double m) { return std::isfinite(m); });
            if (finite.centre >= 0) {
                centre = finite.centre;
                if (!anyFiniteMean)
                    warning = QStringLiteral(
                        "No frame whose values are all finite has a finite mean distance to "
                        "those frames, so the search cannot choose a centre; the first of them "
                        "is the centre.");
            } else {
                centre = 0;
                warning = QStringLiteral("No frame has values that are all finite, so the search "
                                         "cannot choose a centre; the first frame is the centre.");
            }
            return;
        }
        std::vector<double> means;
        meanDistances(f, set.frames, means);
        // This pick stands only if at least one mean is still finite as a float. A mean of 1e39 is
        // finite as a double but becomes inf as a float, so if all means are like that the pick is
        // replaced by frame 0 and the warning is set.
        centre = pickMeanDistanceCentre(means, largest);
        // The report compares the means as it writes them, rounded to float.
        if (std::none_of(means.begin(), means.end(),
                         [](double m) { return std::isfinite(float(m)); })) {
            centre = 0;
            warning = QStringLiteral("No frame has a finite mean distance to all frames, so the "
                                     "search cannot choose a centre; the first frame is the "
                                     "centre.");
        }
    });
    return py::make_tuple(centre, utf8(warning));
}

// ---- States -----------------------------------------------------------------

py::dict statesOf(const py::handle &input, int k, const std::string &measure, bool copy,
                  int threads)
{
    if (k < 2 || k > SeriesStates::maxCount)
        throw py::value_error("k needs a number of states from 2 to "
                              + std::to_string(SeriesStates::maxCount) + ", not "
                              + std::to_string(k));
    py::array distances;
    FrameSet set;
    size_t n = 0;
    // A two-dimensional array is read as a distance table, and `measure` is then neither looked up
    // nor used. Anything else goes to takeFrames, so a single frame must be given as a sequence of
    // one or with three dimensions.
    const bool table =
        py::isinstance<py::array>(input) && py::reinterpret_borrow<py::array>(input).ndim() == 2;
    const char *const tableForm = "a float32 C-contiguous array of shape (n, n)";
    DistanceFunction f = nullptr;
    if (table) {
        distances = py::reinterpret_borrow<py::array>(input);
        if (!isFloat32CArray(distances)) {
            if (!copy)
                refuseLayout("distances", tableForm, input);
            distances = asFloat32(distances);
        }
        if (distances.shape(0) != distances.shape(1))
            throw py::value_error("distances must be " + std::string(tableForm) + "; got "
                                  + describe(input));
        n = size_t(distances.shape(0));
    } else {
        f = measureNamed(measure);
        takeFrames(input, copy, "frames", set);
        n = set.frames.size();
    }
    // Refused before any distance is computed. The cast is harmless because k is at least 2 by
    // now. For k = 5 and 3 frames the text reads "5 states need at least 5 frames; the series has
    // 3."
    if (size_t(k) > n)
        throw py::value_error(utf8(QStringLiteral("%1 states need at least %1 frames; the series "
                                                  "has %2.")
                                       .arg(k)
                                       .arg(n)));
    SeriesStates states;
    std::string refusal;
    // Taken while the interpreter's lock is held. `distances` keeps the memory alive until the
    // function returns.
    const float *const given = table ? static_cast<const float *>(distances.data()) : nullptr;
    measuring(threads, [&](Interruption &) {
        // Holds the computed distances for the length of the work only, so findStates has to run
        // inside it as well. What is needed later is kept in `states`.
        CellVector kept;
        const float *values = given;
        if (!table) {
            pairwiseDistances(f, set.frames, kept);
            values = kept.data();
        }
        // n was at least k above, but frames that take no part do not count towards the states.
        // With k = 3 and 4 frames of which 2 take part, the call is refused here.
        const size_t takingPart = framesTakingPart(values, n).size();
        if (takingPart < size_t(k)) {
            refusal = utf8(QStringLiteral("only %1 of the %2 frames take part (a frame whose "
                                          "distance to itself is nan or inf takes none), too few "
                                          "for %3 states.")
                               .arg(takingPart)
                               .arg(n)
                               .arg(k));
            return;
        }
        states = findStates(values, n, k);
    });
    // The text is carried out of the work and raised here; `states` was not filled in that case,
    // so the result must not be built from it.
    if (!refusal.empty())
        throw py::value_error(refusal);
    py::dict result;
    result["k"] = states.k;
    // Given a count and a pointer but no owner, array_t copies the values, so the arrays outlive
    // `states`. Labels and silhouettes have one entry per frame, while the medoids and the
    // statistics below have one per state.
    result["labels"] = py::array_t<int>(py::ssize_t(n), states.state.data());
    result["silhouettes"] = py::array_t<float>(py::ssize_t(n), states.silhouette.data());
    result["medoids"] = py::array_t<int>(py::ssize_t(k), states.medoids.data());
    result["sizes"] = py::array_t<int>(py::ssize_t(k), states.sizes.data());
    result["mean_silhouette"] = py::array_t<double>(py::ssize_t(k), states.meanSilhouette.data());
    result["mean_dwell"] = py::array_t<double>(py::ssize_t(k), states.meanDwell.data());
    py::array_t<int> transitions({ py::ssize_t(k), py::ssize_t(k) });
    // `transitions` is a list of separate rows in `states`, so each is copied to its place in one
    // contiguous k x k array. For k = 3, row 1 starts at position 3.
    for (int a = 0; a < k; ++a)
        std::copy(states.transitions[size_t(a)].begin(), states.transitions[size_t(a)].end(),
                  transitions.mutable_data(a, 0));
    result["transitions"] = transitions;
    result["left_out"] =
        py::array_t<int>(py::ssize_t(states.leftOut.size()), states.leftOut.data());
    result["mean_silhouette_overall"] = states.meanSilhouetteOverall;
    result["cost"] = states.cost;
    return result;
}

} // namespace

// Runs once at import. The measures are registered and the exception class is created before the
// functions are defined, because measureNamed and raiseLoadError depend on them.
PYBIND11_MODULE(_corvane, m)
{
    m.doc() = "The compiled half of corvane: use the package corvane, not this module.";
    registerDistanceFunctions();
    m.attr("__version__") = CORVANE_VERSION;

    // The call returns a new reference, which reinterpret_steal takes over without adding another.
    // The base class is ValueError, so callers who catch ValueError also catch a failed load.
    loadErrorType = py::reinterpret_steal<py::object>(
        PyErr_NewExceptionWithDoc("corvane.LoadError",
                                  "A frame file that did not load: the path, then what was "
                                  "wrong and where, as corvane-report says it.\n\n"
                                  "Attributes: path (the file as given), message (the "
                                  "program's raised message) and explanation (plain words).",
                                  PyExc_ValueError, nullptr));
    m.attr("LoadError") = loadErrorType;
    // Dropped before the interpreter goes, while it can still be released.
    py::module_::import("atexit").attr("register")(
        py::cpp_function([] { loadErrorType = py::object(); }));

    // Names the arguments without giving defaults, so Python callers of these functions must pass
    // every one, by position or by keyword.
    const auto kw = [](const char *name) { return py::arg(name); };
    m.def("measures", &measureNames, "The registered measures' names.");
    m.def("read_frame", &readFrame, kw("path"), "Reads one frame file: (cells, concepts).");
    m.def("read_series", &readSeries, kw("paths"), kw("skip_failed"),
          "Reads a series as corvane-report loads it.");
    m.def("pdist", &pdist, kw("frames"), kw("measure"), kw("copy"), kw("threads"),
          "Condensed distances between every two frames.");
    m.def("pairwise", &pairwise, kw("frames"), kw("measure"), kw("out"), kw("copy"), kw("threads"),
          "The n x n distances.");
    m.def("cdist", &cdist, kw("a"), kw("b"), kw("measure"), kw("copy"), kw("threads"),
          "Distances between two lists of frames.");
    m.def("mean_distances", &meanDistancesOf, kw("frames"), kw("measure"), kw("copy"),
          kw("threads"), "Each frame's mean distance to all frames.");
    m.def("distances_from", &distancesFrom, kw("frames"), kw("centre"), kw("measure"), kw("copy"),
          kw("threads"), "Distances of every frame from a centre.");
    m.def("centre", &centreOf, kw("frames"), kw("which"), kw("measure"), kw("skip_nonfinite"),
          kw("copy"), kw("threads"), "The min or max mean-distance centre and a warning.");
    m.def("mean_frame", &meanFrameOf, kw("frames"), kw("measure"), kw("shrinkage"), kw("copy"),
          "The mean frame of a series under a measure.");
    m.def("states", &statesOf, kw("input"), kw("k"), kw("measure"), kw("copy"), kw("threads"),
          "Recurring states by k-medoids.");
}
