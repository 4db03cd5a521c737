/*
 * Measures how far the frames of a series lie from a centre frame, writes the results as one set
 * of files, and can check such a set or split the measuring into tiles. reportMain parses the
 * arguments into a ReportRequest, which picks a whole run, one tile, the merge of tiles or the
 * check. The whole run and the merge share chooseCentre, reportJson and ResultSet; their distances
 * come from a DistanceMatrix over loaded frames and a TiledMatrix over open tile files. Both add
 * report.json after the other files are finished, since it holds their digests, and commit last.
 */
#include "report/report.h"

#include "app/general_exception.h"
#include "app/program_arguments.h"
#include "app/usage_text.h"
#include "app/version.h"
#include "distance/batch_distances.h"
#include "distance/distance_functions.h"
#include "distance/distance_matrix.h"
#include "distance/finite_search.h"
#include "distance/mean_frame.h"
#include "distance/result_files.h"
#include "distance/spd_frames.h"
#include "distance/spd_measures.h"
#include "frame/atomic_file.h"
#include "frame/file_access.h"
#include "frame/frame.h"
#include "frame/frame_names.h"
#include "frame/result_set.h"
#include "frame/series_loader.h"
#include "frame/visible_text.h"
#include "frame/written_names.h"
#include "report/report_images.h"
#include "report/tile_files.h"
#include "states/series_states.h"
#include "states/state_files.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <functional>
#include <iostream>
#include <memory>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Besides starting each message, this is the text by which earlierResultFiles and
// checkReportFolder recognise a report.json. reportJson writes the same words as a literal, so the
// two must change together or a run would no longer know its own earlier results.
const char *const programName = "corvane-report";
const char *const moduleName = "report";

// Declares the options once for both parseReportCommandLine and reportHelp, so the help text
// describes the options the parser accepts. The members are kept by name because the parser is
// later asked about each of them with isSet and value.
struct Parser
{
    QCommandLineParser parser;
    QCommandLineOption help { { QStringLiteral("h"), QStringLiteral("help") },
                              QStringLiteral("Displays this help.") };
    QCommandLineOption version { QStringLiteral("version"),
                                 QStringLiteral("Displays the program's version.") };
    // The %1 is filled in by the constructor, because the names come from the registered distance
    // functions and not from this text.
    QCommandLineOption measure { { QStringLiteral("m"), QStringLiteral("measure") },
                                 QStringLiteral("One of the registered measures: %1 (default "
                                                "\"Simple Distance\")."),
                                 QStringLiteral("NAME") };
    QCommandLineOption centre { { QStringLiteral("c"), QStringLiteral("centre") },
                                QStringLiteral("The centre frame: first (default), min or max (the "
                                               "least or greatest mean distance to all frames), "
                                               "mean (the mean frame of the series under the "
                                               "measure, also written to mean.csv), or a "
                                               "frame's name."),
                                QStringLiteral("WHICH") };
    QCommandLineOption output { { QStringLiteral("o"), QStringLiteral("output") },
                                QStringLiteral("Where to write; created if missing (default: the "
                                               "current folder)."),
                                QStringLiteral("DIR") };
    QCommandLineOption matrix { QStringLiteral("matrix"),
                                QStringLiteral("Also write matrix.csv, the distances between every "
                                               "two frames.") };
    QCommandLineOption images { QStringLiteral("images"),
                                QStringLiteral("Also write chart.<ext>, matrix.<ext> and "
                                               "timeline.<ext>, and with --compare "
                                               "bar.<ext> and lightness.<ext>."),
                                QStringLiteral("png|svg|pdf") };
    QCommandLineOption compare { QStringLiteral("compare"),
                                 QStringLiteral(
                                     "The frames, by name and in this order, for the two "
                                     "comparison views."),
                                 QStringLiteral("A,B[,...]") };
    QCommandLineOption size { QStringLiteral("size"),
                              QStringLiteral("Image size in pixels (default 800x800)."),
                              QStringLiteral("WxH") };
    // The 20 in this text is written out, while parseReportCommandLine tests against
    // SeriesStates::maxCount; a change of that bound has to be made here too. The other limit, the
    // frame count, can only be tested once the files are loaded.
    QCommandLineOption states { QStringLiteral("states"),
                                QStringLiteral("Also find K recurring states (k-medoids on the "
                                               "distances, K from 2 to 20 and at most the frame "
                                               "count): states.csv, transitions.csv and "
                                               "\"states\" in report.json."),
                                QStringLiteral("K") };
    // Worked through for a 2 by 2 frame with 1 and 3 on the diagonal and α = 0.5: tr A / c is 4 /
    // 2 = 2, so the diagonal becomes 0.5 + 1 = 1.5 and 1.5 + 1 = 2.5, the cells off the diagonal
    // are halved, and the trace stays 4.
    QCommandLineOption shrinkage { QStringLiteral("shrinkage"),
                                   QStringLiteral("Shrinkage α of the SPD measures, from 0 "
                                                  "(default) up to but not including 1: each "
                                                  "frame A is measured as (1 - α) A + α (tr A / "
                                                  "c) I."),
                                   QStringLiteral("ALPHA") };
    QCommandLineOption check { QStringLiteral("check"),
                               QStringLiteral("Check that DIR holds one whole result set, as "
                                              "its report.json lists it, and write nothing."),
                               QStringLiteral("DIR") };
    QCommandLineOption quiet { { QStringLiteral("q"), QStringLiteral("quiet") },
                               QStringLiteral("No progress.") };
    QCommandLineOption matrixFormat { QStringLiteral("matrix-format"),
                                      QStringLiteral("The matrix's form: csv (default, "
                                                     "matrix.csv) or npy (matrix.npy, numpy's "
                                                     "float32 array, and matrix_names.txt); "
                                                     "implies --matrix."),
                                      QStringLiteral("FORM") };
    QCommandLineOption tiles { QStringLiteral("tiles"),
                               QStringLiteral("With --tile: cut the pairs into T tiles of "
                                              "near-equal work and measure one of them."),
                               QStringLiteral("T") };
    QCommandLineOption tile { QStringLiteral("tile"),
                              QStringLiteral("The tile to measure, from 0 to T - 1; its file "
                                             "tile-IIII-of-TTTT.cvt goes into the output "
                                             "folder."),
                              QStringLiteral("I") };
    QCommandLineOption merge { QStringLiteral("merge"),
                               QStringLiteral("Put the tiles in DIR together and write the "
                                              "results a whole run writes."),
                               QStringLiteral("DIR") };
    QCommandLineOption filesFrom { QStringLiteral("files-from"),
                                   QStringLiteral("Also read the frame files from LIST, one a "
                                                  "line, after those given as arguments (- "
                                                  "for the standard input); for more names "
                                                  "than a command line holds."),
                                   QStringLiteral("LIST") };
    QCommandLineOption skipNonFinite { QStringLiteral("skip-nonfinite"),
                                       QStringLiteral("With --centre min or max: search only the "
                                                      "frames whose values are all finite, means "
                                                      "over those frames only.") };

    Parser()
    {
        // Done before the options are added, since the parser stores its own copy of each option
        // and the help would otherwise show the bare %1.
        measure.setDescription(measure.description().arg(quotedDistanceFunctionNames()));
        parser.setApplicationDescription(QStringLiteral(
            "Measures how far each frame lies from a centre frame, as Corvane's chart does, "
            "and writes distances.csv and report.json without a window."));
        // An option declared above but left out of this list would be refused on the command line
        // as unknown.
        for (const QCommandLineOption *option :
             { &measure, &centre, &output, &matrix, &matrixFormat, &images, &compare, &size,
               &states, &quiet, &skipNonFinite, &shrinkage, &filesFrom, &tiles, &tile, &merge,
               &check, &help, &version })
            parser.addOption(*option);
        parser.addPositionalArgument(QStringLiteral("FILE"),
                                     QStringLiteral("Frame files, in order."),
                                     QStringLiteral("FILE..."));
    }
};

// Appends the files `list` names, one a line (the standard input for "-"), to
// `files`: each line as the system names the file, as its arguments are read;
// empty lines are skipped. False, with the system's reason, when the list
// cannot be read.
bool appendListedFiles(const QString &list, QStringList &files, QString &error)
{
    QFile file(list);
    // For "-" the handle of the standard input is opened in place of the path, and DontCloseHandle
    // keeps it open when the QFile goes out of scope at the end of this function.
    const bool opened = list == QLatin1String("-")
                            ? file.open(stdin, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)
                            : file.open(QIODevice::ReadOnly);
    if (!opened) {
        error = file.errorString();
        return false;
    }
    // readAll hands back whatever it got before a failure, so the error has to be asked for
    // afterwards; otherwise a list cut short would pass for a whole one and the run would measure
    // fewer frames.
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    // A list "a.csv\nb.csv\n" splits into "a.csv", "b.csv" and an empty piece after the last
    // newline, which the test drops. Nothing else is trimmed, so spaces and carriage returns count
    // as part of a name.
    for (const QByteArray &line : text.split('\n')) {
        if (!line.isEmpty())
            files << decodeFileName(line);
    }
    return true;
}

// Reads WxH into `size` and leaves it untouched when it returns false. "1280x720" gives 1280 by
// 720; "0x600" and "20000x600" have the right form but fail the range test, and "800 x 600" fails
// the form.
bool parseSize(const QString &text, QSize &size)
{
    // The form is anchored at both ends, so signs, spaces and further text are refused. Five
    // digits at most keep each number within 99999, which an int holds, so the toInt calls below
    // need no check of their own.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,5})x([0-9]{1,5})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    const int width = match.captured(1).toInt();
    const int height = match.captured(2).toInt();
    if (width < 1 || height < 1 || width > 16384 || height > 16384)
        return false;
    size = QSize(width, height);
    return true;
}

// The JSON form of a string.
QByteArray jsonString(const QString &text)
{
    // A QJsonDocument holds an array or an object but no bare string, so the text is wrapped in an
    // array of one and the two brackets are cut off again: a"b becomes ["a\"b"] and then "a\"b",
    // with the quotes and escapes in place.
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// A float as a JSON number in its shortest form; null when not finite.
QByteArray jsonNumber(float value)
{
    // JSON has no way to write nan or infinity. Floats have an overload of their own because
    // widening them first would lengthen the text: 0.1f taken as a double prints as
    // 0.10000000149011612.
    return std::isfinite(value) ? shortestFloatText(value) : QByteArray("null");
}

// Progress lines on a terminal: each replaces the last, and none appears
// before the work has taken `delayMs`.
class Progress
{
public:
    // The timer starts here, so the delay is counted from the creation of the object, near the
    // start of a run, and not from the first call of show.
    Progress(const ReportProgress &settings, std::ostream &err)
        : settings(settings)
        , err(err)
    {
        timer.start();
    }
    // Clears a line still open when a run returns early or an exception passes through, so that
    // the next terminal output does not land behind it.
    ~Progress() { finish(); }

    // May be called as often as the work likes: it does nothing when progress is off, before the
    // delay has passed, or within 100 ms of the last line it showed.
    void show(const QString &text)
    {
        if (!settings.shown || timer.elapsed() < settings.delayMs)
            return;
        // lastShown is invalid until the first line appears, so that line is not held back.
        // announce does not start this timer, so a call of show may replace an announcement
        // without waiting.
        if (lastShown.isValid() && lastShown.elapsed() < 100)
            return;
        lastShown.start();
        // The carriage return goes back to the start of the line and the escape sequence erases
        // what is left of the longer text before it. With no newline written, the flush is what
        // makes the line appear.
        err << '\r' << programName << ": " << text.toStdString() << "\033[K" << std::flush;
        open = true;
    }
    // Shown however soon: the step that follows is known to be long.
    void announce(const QString &text)
    {
        if (!settings.shown)
            return;
        // Writes past both the delay and the 100 ms limit, and marks the line open so that finish
        // clears it like any other.
        err << '\r' << programName << ": " << text.toStdString() << "\033[K" << std::flush;
        open = true;
    }
    void finish()
    {
        // Harmless to call twice, or when nothing was shown: `open` is set only by a line really
        // written and reset below, so no escape sequence reaches an output that had no progress on
        // it.
        if (open)
            err << "\r\033[K" << std::flush;
        open = false;
    }

private:
    ReportProgress settings;
    // Held by reference: the stream must outlive this object, whose destructor may still write to
    // it.
    std::ostream &err;
    QElapsedTimer timer;
    QElapsedTimer lastShown;
    // True while a progress line stands on the terminal without a newline after it.
    bool open = false;
};

// The frames by name, for the names the command line gives: a frame's name
// as it is, or as the data files write it (writtenFrameNames), which is how a
// name that is not UTF-8 can be typed.
class FrameNames
{
public:
    explicit FrameNames(const std::vector<Frame *> &frames)
    {
        // The written names are made for the whole series in one call and line up with `frames` by
        // index.
        const std::vector<QString> written = writtenFrameNames(frames);
        for (size_t i = 0; i < frames.size(); ++i) {
            byName[frames[i]->name()].append(int(i));
            // Stored only where the two forms differ; where they are the same, byName already has
            // the entry and find looks there first.
            if (written[i] != frames[i]->name())
                byWrittenName[written[i]].append(int(i));
        }
    }

    // The one frame named `name`; -1 when none or several are (with `why` said).
    int find(const QString &name, QString &why) const
    {
        // A frame's real name wins over a written form: if one frame is really named x and another
        // is merely written as x, x means the first. The second table is asked only when no frame
        // bears the name itself.
        QList<int> holders = byName.value(name);
        if (holders.isEmpty())
            holders = byWrittenName.value(name);
        // Frames sharing a name are all counted, so an ambiguous name is refused with their number
        // instead of quietly meaning the first of them. `why` is left as it was when exactly one
        // frame is found.
        const qsizetype count = holders.size();
        if (count == 0)
            why = QStringLiteral("No frame is named \"%1\".").arg(name);
        else if (count > 1)
            why = QStringLiteral("%1 frames are named \"%2\"; name one that is unique.")
                      .arg(count)
                      .arg(name);
        return count == 1 ? holders.front() : -1;
    }

private:
    QHash<QString, QList<int>> byName;
    QHash<QString, QList<int>> byWrittenName;
};

// A double as a JSON number in its shortest round-trip form; null when not finite.
QByteArray jsonNumber(double value)
{
    if (!std::isfinite(value))
        return QByteArray("null");
    // to_chars without a precision gives the shortest digits that read back to the same double,
    // whatever the locale. That takes at most 24 characters, as in -2.2250738585072014e-308, so 32
    // are enough and the error code need not be looked at.
    char buffer[32];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the length is taken from the pointer just past the
    // last character.
    return QByteArray(buffer, int(r.ptr - buffer));
}

// The "states" member of report.json.
QByteArray statesJson(const std::vector<Frame *> &frames, const SeriesStates &states)
{
    // Joins values as a JSON array, each turned into text by the function given; no values give
    // []. Used inside itself for the transitions: the rows {3, 1} and {0, 2} become [3, 1] and [0,
    // 2], and the outer call makes [[3, 1], [0, 2]] of them.
    const auto list = [](const auto &values, const auto &text) {
        QByteArray out = "[";
        for (size_t i = 0; i < values.size(); ++i)
            out += (i ? ", " : "") + text(values[i]);
        return out + "]";
    };
    const std::vector<QString> names = writtenFrameNames(frames);
    // The medoids and the frames left out are held as indices into the series; they are written by
    // name, in the same form as the rest of report.json.
    const auto name = [&](int index) { return jsonString(names[size_t(index)]); };
    const auto integer = [](int value) { return QByteArray::number(value); };
    // Wrapped in a lambda because jsonNumber is overloaded, and the bare name of an overloaded
    // function cannot be handed to a generic parameter. A mean that is not finite comes out as
    // null.
    const auto number = [](double value) { return jsonNumber(value); };
    // The member begins without a comma and ends without one or a newline, since reportJson puts
    // the separators around it. An added line must keep to that, or the report is no longer valid
    // JSON.
    QByteArray json = "  \"states\": {\n";
    json += "    \"k\": " + QByteArray::number(states.k) + ",\n";
    json += "    \"medoids\": " + list(states.medoids, name) + ",\n";
    json += "    \"sizes\": " + list(states.sizes, integer) + ",\n";
    json += "    \"mean_silhouette\": " + list(states.meanSilhouette, number) + ",\n";
    json += "    \"mean_dwell\": " + list(states.meanDwell, number) + ",\n";
    json +=
        "    \"transitions\": "
        + list(states.transitions, [&](const std::vector<int> &row) { return list(row, integer); })
        + ",\n";
    json += "    \"left_out\": " + list(states.leftOut, name) + "\n";
    json += "  }";
    return json;
}

struct Extreme
{
    int index;
    float mean;
};

// How the centre came to be chosen, beyond the request.
struct CentreChoice
{
    QString firstBecause; // why the first frame stands in for a search that could not choose
    // Not owned: it points at the FiniteSearch that the caller handed to chooseCentre, so that
    // object has to live until reportJson has read it.
    const FiniteSearch *finite = nullptr; // the search past frames not all finite, when asked
};

// The bytes free to this user on the file system `path` would be written to
// (the nearest folder of it that exists); -1 when that cannot be told.
qint64 freeBytesFor(const QString &path)
{
    // The output folder may not exist yet, so its path is shortened until a folder is found: for
    // /data/runs/new with only /data there, the free space of /data is what counts.
    QString existing = QDir(path).absolutePath();
    while (!QFileInfo(existing).isDir()) {
        // The parent of the root is the root itself, which is how the loop ends when no folder is
        // found on the way up.
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return -1;
        existing = parent;
    }
    struct statvfs status;
    if (::statvfs(encodeFileName(existing).constData(), &status) != 0)
        return -1;
    // f_bavail counts the blocks an ordinary user may still take, without those reserved for the
    // superuser, in units of f_frsize: 1000 blocks of 4096 bytes make 4096000. Both are widened
    // first so that the product is taken in 64 bits.
    return qint64(status.f_bavail) * qint64(status.f_frsize);
}

// Every name a run may give a file of its result set.
QStringList resultFileNames()
{
    // The list works in two places: earlierResultFiles names nothing outside it for replacement,
    // and checkReportFolder reports a file on it that the report does not list. A new kind of
    // result file must be entered here, or leftovers of it would go unnoticed.
    QStringList names { QStringLiteral("distances.csv"),   QStringLiteral("matrix.csv"),
                        QStringLiteral("matrix.npy"),      QStringLiteral("matrix_names.txt"),
                        QStringLiteral("mean.csv"),        QStringLiteral("states.csv"),
                        QStringLiteral("transitions.csv"), QStringLiteral("report.json") };
    // Five pictures in three formats give 15 names, with the eight above 23. All formats are
    // needed, because an earlier run may have used another one than this run.
    for (const char *picture : { "chart", "matrix", "timeline", "bar", "lightness" }) {
        for (const char *format : { ".png", ".svg", ".pdf" })
            names << QLatin1String(picture) + QLatin1String(format);
    }
    return names;
}

// The files of the result set a run left in `folder`: those its report.json
// lists, or, from a run that did not list them, every file of the names a
// run gives. None without a report.json of corvane-report's.
QStringList earlierResultFiles(const QDir &folder)
{
    QFile file(folder.filePath(QStringLiteral("report.json")));
    // A report is small; anything much larger is no report of ours.
    if (!openRegularFile(file.fileName(), file) || file.size() > 64 * 1024 * 1024)
        return {};
    // Text that is no valid JSON yields an empty object, whose program member is then an empty
    // string; the test below fails and nothing in the folder is claimed as ours.
    const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    if (report.value(QStringLiteral("program")).toString() != QLatin1String(programName))
        return {};
    const QStringList known = resultFileNames();
    QStringList names;
    const QJsonValue listed = report.value(QStringLiteral("results"));
    if (listed.isArray()) {
        // Added by hand, since a report does not list itself: it cannot contain its own digest.
        names << QStringLiteral("report.json");
        for (const QJsonValue &entry : listed.toArray()) {
            // An entry that is no object or has no name gives an empty string, which is not among
            // the known names. A name with a folder in it is not among them either, so a report
            // cannot point at files elsewhere.
            const QString name = entry.toObject().value(QStringLiteral("name")).toString();
            // Only names of this folder's own files, as a run writes them.
            if (known.contains(name) && !names.contains(name))
                names << name;
        }
        return names;
    }
    // Without a list in the report, the folder itself is asked which of the known names are there
    // as files.
    for (const QString &name : known) {
        if (QFileInfo(folder.filePath(name)).isFile())
            names << name;
    }
    return names;
}

// The "results" member of report.json: every other file of the set with its
// size and SHA-256, so that a reader can tell a whole set from a mixed one.
QByteArray resultsJson(const std::vector<ResultSet::Digest> &digests)
{
    QByteArray json = "  \"results\": [";
    for (size_t i = 0; i < digests.size(); ++i) {
        // The explicit QByteArray is needed because two plain literals cannot be joined with +.
        // The digest goes in without escaping and so must be plain hex text; checkReportFolder
        // compares it with lower-case hex digits.
        json += (i ? ",\n" : "\n") + QByteArray("    {\"name\": ") + jsonString(digests[i].name)
                + ", \"bytes\": " + QByteArray::number(digests[i].size) + ", \"sha256\": \""
                + digests[i].sha256 + "\"}";
    }
    return json + "\n  ]";
}

// A frame the SPD measure takes no part of, and why.
struct NotSpd
{
    // Index into the series, used by reportJson to look up the written name.
    int index;
    QString reason;
};

// What report.json says of the frames beyond their names: the concept count
// and which were read from triangular files.
struct SeriesFacts
{
    // Kept apart from the frames because the merge has none with cells: there these facts come
    // from the tile headers, while a whole run takes them from the loaded frames through factsOf.
    int concepts = 0;
    // One entry for each frame, in series order; reportJson reads it by the frame's index.
    std::vector<bool> filledBySymmetry;
};

// Needs at least one frame, as the concept count is read from the first and stands for the whole
// series.
SeriesFacts factsOf(const std::vector<Frame *> &frames)
{
    SeriesFacts facts;
    facts.concepts = frames[0]->conceptCount();
    for (const Frame *frame : frames)
        facts.filledBySymmetry.push_back(frame->wasFilledBySymmetry());
    return facts;
}

// Builds the text member by member, which keeps the members in this order; a QJsonObject would
// sort them by key. `centre`, `least.index` and `greatest.index` must be valid indices into
// `frames`. `mean` is null unless a mean frame is the centre, and the two ready-made members come
// from statesJson, or empty, and from resultsJson.
QByteArray reportJson(const ReportRequest &request, const std::vector<Frame *> &frames,
                      const SeriesFacts &facts, int centre, Extreme least, Extreme greatest,
                      const CentreChoice &choice, const QByteArray &statesMember,
                      const QByteArray &resultsMember, bool spdMeasure,
                      const std::vector<NotSpd> &notSpd, const MeanFrame *mean)
{
    const std::vector<QString> names = writtenFrameNames(frames);
    // Leaves the object open so that the caller can add members and must close it: index 2, named
    // b, gives {"name": "b", "index": 2 without the closing brace.
    const auto frameEntry = [&](int index) {
        return "{\"name\": " + jsonString(names[size_t(index)])
               + ", \"index\": " + QByteArray::number(index);
    };
    QByteArray json = "{\n";
    json += "  \"program\": \"corvane-report\",\n";
    json += "  \"version\": " + jsonString(QStringLiteral(CORVANE_VERSION)) + ",\n";
    json += "  \"measure\": " + jsonString(request.measure) + ",\n";
    // For an SPD measure the shrinkage is written even when it is 0; for other measures it appears
    // only when it is not 0.
    if (spdMeasure || request.shrinkage != 0.0)
        json += "  \"shrinkage\": " + jsonNumber(request.shrinkage) + ",\n";
    // An SPD measure gets the list even when it is empty, which tells a reader that every frame
    // took part; for other measures the member is absent.
    if (spdMeasure) {
        json += "  \"not_spd\": [";
        for (size_t k = 0; k < notSpd.size(); ++k)
            json += (k ? ", " : "") + QByteArray("{\"name\": ")
                    + jsonString(names[size_t(notSpd[k].index)])
                    + ", \"reason\": " + jsonString(notSpd[k].reason) + "}";
        json += "],\n";
    }
    // The mean frame is not one of the series, so its index is null, and `centre` is not written
    // in this branch.
    if (mean) {
        json += "  \"centre\": {\"name\": " + jsonString(mean->frame.name())
                + ", \"index\": null, \"chosen_by\": \"mean\"},\n";
        json += "  \"mean\": {\"mean_kind\": " + jsonString(meanKindWord(mean->kind))
                + ", \"frame_count\": " + QByteArray::number(qulonglong(mean->used.size()));
        // Iterations and convergence are written for the Karcher mean alone; the other kinds leave
        // both members out.
        if (mean->kind == MeanKind::Karcher)
            json += ", \"iterations\": " + QByteArray::number(mean->iterations)
                    + ", \"converged\": " + (mean->converged ? "true" : "false");
        json += ", \"left_out\": [";
        for (size_t k = 0; k < mean->leftOut.size(); ++k)
            json += (k ? ", " : "") + QByteArray("{\"name\": ")
                    + jsonString(names[size_t(mean->leftOut[k])])
                    + ", \"reason\": " + jsonString(mean->leftOutReasons[k]) + "}";
        json += "], \"file\": \"mean.csv\"},\n";
    } else {
        json += "  \"centre\": " + frameEntry(centre) + ", \"chosen_by\": ";
        // A reason means the first frame, or the first finite one, stands in for what was asked,
        // so "first" is written with the reason even when the request said max. Otherwise the
        // keyword is given back, and any other request was a frame's name. A request for the mean
        // without a mean frame arrives here with the reason set.
        if (!choice.firstBecause.isEmpty())
            json += "\"first\", \"why\": " + jsonString(choice.firstBecause);
        else
            json += jsonString(request.centre == QLatin1String("first")
                                       || request.centre == QLatin1String("min")
                                       || request.centre == QLatin1String("max")
                                   ? request.centre
                                   : QStringLiteral("name"));
        json += "},\n";
    }
    // Written whenever the search was limited to finite frames, even with nothing left out, so
    // that a reader can tell such a search from one over all frames.
    if (choice.finite) {
        json += "  \"left_out_not_finite\": [";
        for (size_t k = 0; k < choice.finite->leftOut.size(); ++k)
            json += (k ? ", " : "") + frameEntry(choice.finite->leftOut[k]) + "}";
        json += "],\n";
    }
    // Both ends are taken over all frames, also when the centre was searched among the finite ones
    // only, so the centre of a min search may differ from this entry.
    json += "  \"min\": " + frameEntry(least.index)
            + ", \"mean_distance\": " + jsonNumber(least.mean) + "},\n";
    json += "  \"max\": " + frameEntry(greatest.index)
            + ", \"mean_distance\": " + jsonNumber(greatest.mean) + "},\n";
    json += "  \"frame_count\": " + QByteArray::number(qulonglong(frames.size())) + ",\n";
    json += "  \"concept_count\": " + QByteArray::number(facts.concepts) + ",\n";
    json += "  \"files\": [";
    const std::vector<QString> paths =
        writtenNames(std::vector<QString>(request.files.begin(), request.files.end()));
    for (size_t i = 0; i < paths.size(); ++i)
        json += (i ? ", " : "") + jsonString(paths[i]);
    // No comma here: each member that may follow brings its own in front, so that leaving one out
    // does not leave a stray comma behind. The results member is written in every case and comes
    // last.
    json += "]";
    // Frames read from triangular files, whose other triangle is a mirror.
    QByteArray mirrored;
    // Gathered first so that the member can be left out altogether when no frame was read from a
    // triangular file.
    for (size_t i = 0; i < frames.size(); ++i) {
        if (facts.filledBySymmetry[i])
            mirrored += (mirrored.isEmpty() ? "" : ", ") + jsonString(names[i]);
    }
    if (!mirrored.isEmpty())
        json += ",\n  \"filled_by_symmetry\": [" + mirrored + "]";
    if (!statesMember.isEmpty())
        json += ",\n" + statesMember;
    json += ",\n" + resultsMember;
    json += "\n}\n";
    return json;
}

// The centre once the means are known: the named frame (`named`, -1 for
// none), the first, or the search's pick; when the search cannot choose, the
// first frame stands in and `choice` says why. `finiteSearch` runs the search
// past the frames whose values are not all finite (--skip-nonfinite).
int chooseCentre(const ReportRequest &request, int named, int least, int greatest,
                 const std::vector<float> &means, const std::function<FiniteSearch()> &finiteSearch,
                 FiniteSearch &finite, CentreChoice &choice,
                 const std::function<void(const QString &)> &say)
{
    // The mean frame is measured from separately; the first frame holds the
    // centre's place among the frames.
    const bool first =
        request.centre == QLatin1String("first") || request.centre == QLatin1String("mean");
    // Any word that is not one of the keywords is a frame's name, which the caller has already
    // turned into `named`; the keywords win over a frame that happens to bear one of them.
    const bool byName =
        !first && request.centre != QLatin1String("min") && request.centre != QLatin1String("max");
    int centre = named;
    if (first)
        centre = 0;
    else if (request.centre == QLatin1String("min"))
        centre = least;
    else if (request.centre == QLatin1String("max"))
        centre = greatest;
    // True for min and max alone. A named or first centre is taken even if its distances are not
    // finite; only a search needs finite means to compare.
    const bool searched = !byName && !first;
    if (searched && request.skipNonFinite) {
        // The same search over the frames whose values are all finite.
        finite = finiteSearch();
        // Points at the caller's object and not at a local one, because reportJson reads the
        // frames left out long after this function has returned.
        choice.finite = &finite;
        // Finite cells do not promise finite distances: a measure may still give nan for such a
        // frame. So there are three outcomes below: a real choice, a fallback among the finite
        // frames, and no finite frame at all.
        const bool anyFiniteMean = std::any_of(finite.means.begin(), finite.means.end(),
                                               [](double m) { return std::isfinite(m); });
        if (finite.centre >= 0 && anyFiniteMean) {
            centre = finite.centre;
        } else if (finite.centre >= 0) {
            // The search's own fallback, as the window centres it, but
            // no search chose it.
            centre = finite.centre;
            choice.firstBecause =
                QStringLiteral("No frame whose values are all finite has a finite mean "
                               "distance to those frames, so the search cannot choose a "
                               "centre.");
            say(QStringLiteral("No frame whose values are all finite has a finite mean "
                               "distance to those frames, so the search cannot choose a "
                               "centre; the first of them is the centre."));
        } else {
            // Nothing was left to search, so the first frame of the whole series stands in,
            // although its own values are not all finite.
            centre = 0;
            choice.firstBecause = QStringLiteral("No frame has values that are all finite, so "
                                                 "the search cannot choose a centre.");
            say(QStringLiteral("No frame has values that are all finite, so the search cannot "
                               "choose a centre; the first frame is the centre."));
        }
    } else if (searched && std::none_of(means.begin(), means.end(), [](float m) {
                   return std::isfinite(m);
               })) {
        // With not one finite mean there is nothing to compare, so whatever least or greatest
        // holds is set aside for the first frame. One finite mean is enough to keep the search's
        // pick.
        centre = 0;
        choice.firstBecause = QStringLiteral("No frame has a finite mean distance to all "
                                             "frames, so the search cannot choose a centre.");
        say(QStringLiteral("No frame has a finite mean distance to all frames, so the search "
                           "cannot choose a centre; the first frame is the centre."));
    }
    return centre;
}

// The matrix in the form the request asks for: matrix.csv, or matrix.npy
// with matrix_names.txt; each row visited once, as it comes.
void writeMatrixFiles(const ReportRequest &request, ResultSet &results,
                      const std::vector<Frame *> &frames, const MatrixRows &rows)
{
    // The npy array has no place for names, so they go into a text file beside it, in the order of
    // the rows. Both are added to the same result set, so they are digested, listed and committed
    // together.
    if (request.matrixFormat == QLatin1String("npy")) {
        writeDistanceMatrixNpy(results.add(QStringLiteral("matrix.npy")), frames.size(), rows);
        results.add(QStringLiteral("matrix_names.txt")).write(matrixNamesText(frames));
    } else {
        writeDistanceMatrix(results.add(QStringLiteral("matrix.csv")), frames, rows);
    }
}

} // namespace

// The first fault ends the parsing with the action Fail and its message. Help comes before version
// and both before --check, which looks at no further options. Rules that join several options are
// tested last, once each of them is known. The distance functions must be registered before the
// call, and the first argument is the program's name, which the parser skips.
ReportRequest parseReportCommandLine(const QStringList &arguments)
{
    Parser parser;
    ReportRequest request;
    // Returns the request by value with what has been parsed so far, so that a refusal can be
    // written as one return statement.
    const auto fail = [&request](const QString &error) {
        request.action = ReportRequest::Fail;
        request.error = error;
        return request;
    };
    // parse, and not process, which would print the message and end the program by itself; here
    // the caller decides on the stream and the exit status.
    if (!parser.parser.parse(arguments))
        return fail(parser.parser.errorText());
    // Tested after the parse, so an unknown option is an error even next to --help.
    if (parser.parser.isSet(parser.help)) {
        request.action = ReportRequest::ShowHelp;
        return request;
    }
    if (parser.parser.isSet(parser.version)) {
        request.action = ReportRequest::ShowVersion;
        return request;
    }
    if (parser.parser.isSet(parser.check)) {
        request.action = ReportRequest::Check;
        // The folder to check travels in the field that otherwise holds the output folder;
        // checkReportFolder reads it from there.
        request.outputDirectory = parser.parser.value(parser.check);
        if (request.outputDirectory.isEmpty())
            return fail(QStringLiteral("The folder to check is empty."));
        if (!parser.parser.positionalArguments().isEmpty())
            return fail(QStringLiteral("--check takes a folder, not frame files."));
        return request;
    }
    if (parser.parser.isSet(parser.measure)) {
        // Kept apart from the name, which may also be a default: the merge compares the measure
        // with that of the tiles only when the user named one.
        request.measureGiven = true;
        request.measure = parser.parser.value(parser.measure);
        // Looked up here so that a wrong name is a usage error before any file is read, and the
        // later lookups of the same name find their function.
        if (!findDistanceFunction(request.measure)) {
            return fail(QStringLiteral("Unknown measure \"%1\"; the measures are %2.")
                            .arg(request.measure, quotedDistanceFunctionNames()));
        }
    }
    if (parser.parser.isSet(parser.centre)) {
        request.centre = parser.parser.value(parser.centre);
        if (request.centre.isEmpty())
            return fail(
                QStringLiteral("The centre is empty: give first, min, max or a frame's name."));
    }
    if (parser.parser.isSet(parser.output)) {
        request.outputDirectory = parser.parser.value(parser.output);
        if (request.outputDirectory.isEmpty())
            return fail(QStringLiteral("The output folder is empty."));
    }
    // May still be turned on below by --matrix-format.
    request.matrix = parser.parser.isSet(parser.matrix);
    if (parser.parser.isSet(parser.images)) {
        request.imageFormat = parser.parser.value(parser.images);
        if (request.imageFormat != QLatin1String("png")
            && request.imageFormat != QLatin1String("svg")
            && request.imageFormat != QLatin1String("pdf"))
            return fail(QStringLiteral("Unknown image format \"%1\": use png, svg or pdf.")
                            .arg(request.imageFormat));
    }
    if (parser.parser.isSet(parser.compare)) {
        request.compare = parser.parser.value(parser.compare).split(QLatin1Char(','));
        // QString() compares equal to an empty piece, so "a,,b" and "a,b," are refused, as is a
        // single name. Whether the names exist is found out once the frames are loaded.
        if (request.compare.size() < 2 || request.compare.contains(QString()))
            return fail(QStringLiteral("--compare needs two or more frame names, separated by "
                                       "commas."));
    }
    if (parser.parser.isSet(parser.size)) {
        if (!parseSize(parser.parser.value(parser.size), request.imageSize))
            return fail(QStringLiteral("Bad image size \"%1\": give WxH, each from 1 to 16384 "
                                       "pixels, e.g. 800x800.")
                            .arg(parser.parser.value(parser.size)));
    }
    if (parser.parser.isSet(parser.states)) {
        bool ok = false;
        // toInt leaves 0 and clears `ok` for text that is no number. 0 is also what a request
        // without the option is tested for, which is why the accepted values start at 2.
        request.states = parser.parser.value(parser.states).toInt(&ok);
        if (!ok || request.states < 2 || request.states > SeriesStates::maxCount)
            return fail(QStringLiteral("--states needs a number of states from 2 to %1, not "
                                       "\"%2\".")
                            .arg(SeriesStates::maxCount)
                            .arg(parser.parser.value(parser.states)));
    }
    if (parser.parser.isSet(parser.shrinkage)) {
        request.shrinkageGiven = true;
        bool ok = false;
        request.shrinkage = parser.parser.value(parser.shrinkage).toDouble(&ok);
        if (!ok || !(request.shrinkage >= 0.0 && request.shrinkage < 1.0))
            return fail(QStringLiteral("--shrinkage needs a number from 0 up to but not "
                                       "including 1, not \"%1\".")
                            .arg(parser.parser.value(parser.shrinkage)));
    }
    request.quiet = parser.parser.isSet(parser.quiet);
    request.skipNonFinite = parser.parser.isSet(parser.skipNonFinite);
    if (parser.parser.isSet(parser.matrixFormat)) {
        request.matrixFormat = parser.parser.value(parser.matrixFormat);
        if (request.matrixFormat != QLatin1String("csv")
            && request.matrixFormat != QLatin1String("npy"))
            return fail(QStringLiteral("Unknown matrix format \"%1\": use csv or npy.")
                            .arg(request.matrixFormat));
        // Asking for a form asks for the matrix, so --matrix-format npy alone is enough.
        request.matrix = true;
    }
    // The order of the files is the order of the frames: those given as arguments first, then
    // those of the list. It decides which frame is the first centre and, for tiles, which pairs a
    // tile holds.
    request.files = parser.parser.positionalArguments();
    if (parser.parser.isSet(parser.filesFrom)) {
        const QString list = parser.parser.value(parser.filesFrom);
        QString error;
        if (!appendListedFiles(list, request.files, error))
            return fail(QStringLiteral("Cannot read the list of files [%1]: %2.").arg(list, error));
    }
    // Either option marks a tile run, so that one without the other is refused instead of starting
    // a whole run by mistake.
    const bool tiled = parser.parser.isSet(parser.tiles) || parser.parser.isSet(parser.tile);
    if (tiled) {
        if (!parser.parser.isSet(parser.tiles) || !parser.parser.isSet(parser.tile))
            return fail(QStringLiteral("--tiles and --tile go together: --tiles T --tile I."));
        bool ok = false;
        request.tileCount = parser.parser.value(parser.tiles).toInt(&ok);
        // At least 1, because reportMain takes a tile count above 0 as the sign of a tile run; at
        // most 9999, which fills the four places of TTTT in the file name.
        if (!ok || request.tileCount < 1 || request.tileCount > 9999)
            return fail(QStringLiteral("--tiles needs a number of tiles from 1 to 9999, not "
                                       "\"%1\".")
                            .arg(parser.parser.value(parser.tiles)));
        request.tile = parser.parser.value(parser.tile).toInt(&ok);
        // Tiles are counted from 0: with --tiles 4 the last one is 3. The count was tested just
        // before, so the upper bound can be relied on here.
        if (!ok || request.tile < 0 || request.tile >= request.tileCount)
            return fail(QStringLiteral("--tile needs a tile from 0 to %1, not \"%2\".")
                            .arg(request.tileCount - 1)
                            .arg(parser.parser.value(parser.tile)));
    }
    if (parser.parser.isSet(parser.merge)) {
        request.mergeDirectory = parser.parser.value(parser.merge);
        if (request.mergeDirectory.isEmpty())
            return fail(QStringLiteral("The folder of tiles is empty."));
        if (tiled)
            return fail(QStringLiteral("--merge puts tiles together; it measures none (no "
                                       "--tiles or --tile)."));
        // Files from --files-from count too, as they have been appended by now.
        if (!request.files.isEmpty())
            return fail(QStringLiteral("--merge takes a folder of tiles, not frame files: the "
                                       "tiles name their files."));
    }
    // The merge works from names and distances and has no cells of the frames, so what needs
    // cells, the pictures here and the mean frame below, is refused for both halves of the job
    // before any tile is measured.
    if ((tiled || !request.mergeDirectory.isEmpty())
        && (!request.imageFormat.isEmpty() || !request.compare.isEmpty()))
        return fail(QStringLiteral("Tiles and their merge draw no pictures: run corvane-report "
                                   "on the files for --images and --compare."));
    if ((tiled || !request.mergeDirectory.isEmpty()) && request.centre == QLatin1String("mean"))
        return fail(QStringLiteral("Tiles and their merge read no mean frame (the merge reads no "
                                   "frames): run corvane-report on the files for -c mean."));
    // For a merge the list stays empty here; runReportMerge fills it from the tile headers.
    if (request.files.isEmpty() && request.mergeDirectory.isEmpty())
        return fail(QStringLiteral("No frame files given."));
    return request;
}

// Builds a fresh Parser just for its option texts; the distance functions must be registered
// first, or the list of measures in the help would be empty.
QString reportHelp()
{
    Parser parser;
    return usageText(parser.parser, QStringLiteral("corvane-report"));
}

QString reportVersionText()
{
    return QStringLiteral("corvane-report " CORVANE_VERSION);
}

// Goes from cheap refusals to costly work: load, names, state count, picture and disk limits, then
// the pass over the pairs, and only after it the output folder. Wrong names and state counts
// return the usage status; unreadable files, a lack of room and failures while measuring or
// writing return the input failure status. The progress line is finished before a message so that
// the two do not share a line.
int runReport(const ReportRequest &request, std::ostream &err, const ReportProgress &settings)
{
    // Paths and names may hold anything, terminal escape sequences included.
    const auto say = [&err](const QString &text) {
        err << programName << ": " << visibleText(text).toStdString() << std::endl;
    };
    Progress progress(settings, err);

    // Every file, and every reason one fails, before anything is written.
    bool failed = false;
    const SeriesLoad load = loadSeries(
        request.files,
        [&progress](int done, int total) {
            // Counts the frame being worked on: with none of 3 done it says 1 of 3, and the cap
            // keeps the last call from saying 4 of 3.
            progress.show(QStringLiteral("loading frame %1 of %2")
                              .arg(done + 1 > total ? total : done + 1)
                              .arg(total));
            return true;
        },
        [&](const SeriesFailure &failure) {
            progress.finish();
            say(failure.path + QStringLiteral(": ") + failure.explanation);
            // Remembered and acted on after the load, so one run names each file that failed and
            // not just the first.
            failed = true;
        });
    progress.finish();
    if (failed || load.frames.empty()) {
        say(QStringLiteral("Nothing was written."));
        return reportInputFailureStatus;
    }
    // Plain pointers into `load`, which owns the frames and stays in scope to the end of the
    // function; the matrix, the searches and the writers all work through them.
    std::vector<Frame *> frames;
    for (const auto &frame : load.frames)
        frames.push_back(frame.get());

    // Names the command line gave must each pick one frame.
    int centre = -1;
    // The same split of keywords and names as in chooseCentre, made here so that a wrong name ends
    // the run before the distances are measured.
    const bool byName =
        request.centre != QLatin1String("first") && request.centre != QLatin1String("min")
        && request.centre != QLatin1String("max") && request.centre != QLatin1String("mean");
    const FrameNames named(frames);
    QString why;
    if (byName) {
        centre = named.find(request.centre, why);
        if (centre < 0) {
            say(QStringLiteral("--centre: ") + why);
            return reportUsageStatus;
        }
    }
    // In the order of the command line, which is the order of the comparison views; a name given
    // twice puts its frame in twice.
    std::vector<Frame *> compared;
    for (const QString &name : request.compare) {
        const int index = named.find(name, why);
        if (index < 0) {
            say(QStringLiteral("--compare: ") + why);
            return reportUsageStatus;
        }
        compared.push_back(frames[size_t(index)]);
    }

    if (request.states > largestStateCount(frames.size())) {
        say(QStringLiteral("--states: %1 states need at least %1 frames; the series has %2.")
                .arg(request.states)
                .arg(frames.size()));
        return reportUsageStatus;
    }

    // Pictures too large for their format are refused before any work.
    const QString imagesRefusal = reportImagesRefusal(request, frames, compared);
    if (!imagesRefusal.isEmpty()) {
        say(imagesRefusal);
        say(QStringLiteral("Nothing was written."));
        return reportInputFailureStatus;
    }

    // A matrix file the disk cannot hold is refused before the pass.
    if (request.matrix) {
        const bool npy = request.matrixFormat == QLatin1String("npy");
        // For npy the size is computed from the frame count alone; for csv it is an estimate that
        // depends on the frames and the measure, as the length of the written numbers varies.
        const qint64 needed =
            npy ? npyMatrixFileSize(frames.size())
                : estimatedMatrixFileSize(frames, findDistanceFunction(request.measure));
        const qint64 free = freeBytesFor(request.outputDirectory);
        // A free size of -1 means it could not be told, and then the run goes ahead. Only the
        // matrix file is weighed, not the others of the set.
        if (free >= 0 && needed > free) {
            // The C locale gives the same text on every machine. The folder goes in through the
            // arg call with several texts, which replaces all places at once, so a % in its name
            // is not taken for a place of its own.
            const QLocale c = QLocale::c();
            say((npy ? QStringLiteral("matrix.npy") : QStringLiteral("matrix.csv"))
                + QStringLiteral(" of %1 frames would take about %2, but the file "
                                 "system of [%3] has %4 free.")
                      .arg(frames.size())
                      .arg(c.formattedDataSize(needed, 1, QLocale::DataSizeSIFormat),
                           request.outputDirectory,
                           c.formattedDataSize(free, 1, QLocale::DataSizeSIFormat)));
            say(QStringLiteral("Nothing was written."));
            return reportInputFailureStatus;
        }
    }

    // The SPD measures' frames that take no part, each said once.
    const DistanceFunction measured = findDistanceFunction(request.measure);
    const bool spdMeasure = isSpdMeasure(measured);
    // Set before the frames are tested and the pairs measured, because neither spdMeasureFault nor
    // the matrix is given the shrinkage as an argument.
    setSpdShrinkage(request.shrinkage);
    std::vector<NotSpd> notSpd;
    if (spdMeasure) {
        for (size_t i = 0; i < frames.size(); ++i) {
            // An empty reason means the frame takes part. The others stay in the series and keep
            // their index; they are only noted for report.json.
            const QString reason = spdMeasureFault(measured, *frames[i]);
            if (reason.isEmpty())
                continue;
            notSpd.push_back({ int(i), reason });
            say(QStringLiteral("Frame [%1] takes no part in the %2 (its distances are nan): %3.")
                    .arg(frames[i]->name(), request.measure, reason));
        }
    }

    // Declared outside the try block so that the handler can still ask it how far the commit came.
    std::unique_ptr<ResultSet> results;
    try {
        const DistanceFunction f = measured;
        // One pass over the pairs serves the means, both searches, the
        // centre's distances and the matrix file.
        DistanceMatrix matrix;
        matrix.setInput(f, frames);
        // Half of n squared pairs times the cells of a frame: 1000 frames of 64 concepts make
        // 500000 times 4096, about 2.05e9, just over the limit for an announcement. Taken in
        // double, as the product could overflow an integer.
        const double work = double(frames.size()) * double(frames.size()) / 2.0
                            * double(frames[0]->conceptCount()) * double(frames[0]->conceptCount());
        if (work > 2e9)
            progress.announce(
                QStringLiteral("measuring the distances between %1 frames").arg(frames.size()));
        std::vector<float> means(frames.size());
        int least = -1;
        int greatest = -1;
        {
            // A long pass shows for how long it has been measuring (on a
            // terminal, once the run has taken the progress's delay).
            QElapsedTimer measuring;
            measuring.start();
            // Not used by name, but it has to be alive while the calls below measure; the block
            // around it ends the polling before progress.finish clears the line.
            const BatchPassPoll poll([&] {
                progress.show(QStringLiteral("measuring the distances between %1 frames (%2 s)")
                                  .arg(frames.size())
                                  .arg(measuring.elapsed() / 1000));
                return true;
            });
            // The argument picks the end: false for the least mean, true for the greatest. Both
            // are needed for report.json whatever the centre is.
            least = matrix.extremeMeanIndex(false);
            greatest = matrix.extremeMeanIndex(true);
            for (size_t i = 0; i < frames.size(); ++i)
                means[i] = matrix.meanDistance(i);
        }
        progress.finish();
        CentreChoice choice;
        FiniteSearch finite;
        // `centre` goes in as the frame found by name, or -1, and comes back as a valid index. The
        // search over finite frames is passed as a function so that it runs only when min or max
        // was asked for together with --skip-nonfinite.
        centre = chooseCentre(
            request, centre, least, greatest, means,
            [&] {
                return findMeanDistanceCentreOverFinite(f, frames,
                                                        request.centre == QLatin1String("max"));
            },
            finite, choice, say);

        // The mean frame in the middle, measured from as any centre is.
        std::unique_ptr<MeanFrame> mean;
        if (request.centre == QLatin1String("mean")) {
            mean = std::make_unique<MeanFrame>(meanFrame(frames, f, request.shrinkage));
            // With no frame to average, the pointer is reset, and from here on the run is that of
            // a first centre: chooseCentre has already returned 0 for the request "mean", and the
            // reason set here ends up in report.json.
            if (!mean->valid()) {
                mean.reset();
                choice.firstBecause =
                    QStringLiteral("No frame takes part in the mean under the %1, so there is "
                                   "no mean frame.")
                        .arg(request.measure);
                // A mean that did not converge is still measured from; the user is told, and
                // report.json records it as well.
                say(choice.firstBecause + QStringLiteral(" The first frame is the centre."));
            } else if (!mean->converged) {
                say(meanDescription(*mean, request.measure));
            }
        }

        std::vector<float> distances;
        // Three sources for the same list: the mean frame is not in the matrix and must be
        // measured from, a kept matrix already holds the centre's row, and without kept values the
        // row is measured anew.
        if (mean) {
            distancesFromCentre(f, mean->frame, frames, distances);
        } else if (const CellVector *kept = matrix.values()) {
            // Rows lie one after the other: with 5 frames, the row of centre 2 starts at value 10
            // and runs for 5 values.
            const float *row = kept->data() + size_t(centre) * frames.size();
            distances.assign(row, row + frames.size());
        } else {
            distancesFromCentre(f, *frames[size_t(centre)], frames, distances);
        }

        SeriesStates states;
        if (request.states > 0) {
            const CellVector *kept = matrix.values();
            // A frame's distance to itself tells whether it takes part, which can be read only
            // from a kept matrix; without one the count of all frames stands in and the test
            // passes.
            const size_t takingPart =
                kept ? framesTakingPart(kept->data(), frames.size()).size() : frames.size();
            // More states than frames that take part cannot be found, so this is refused before
            // the output folder is created.
            if (takingPart < size_t(request.states)) {
                say(QStringLiteral("--states: only %1 of the %2 frames take part (a frame whose "
                                   "distance to itself is nan or inf takes none), too few for %3 "
                                   "states.")
                        .arg(takingPart)
                        .arg(frames.size())
                        .arg(request.states));
                say(QStringLiteral("Nothing was written."));
                return reportInputFailureStatus;
            }
            states = findStates(matrix, request.states);
        }

        const QDir output(request.outputDirectory);
        // The folder is created only now, after all measuring, so none of the refusals above
        // leaves an empty folder behind.
        if (!QDir().mkpath(request.outputDirectory) || !output.exists()) {
            say(QStringLiteral("Unable to create the folder [%1]; nothing was written.")
                    .arg(request.outputDirectory));
            return reportInputFailureStatus;
        }
        // Every file is written in full first and moved in only when all are
        // complete, report.json last; the earlier run's files that this one
        // does not write go with the commit.
        results = std::make_unique<ResultSet>(output.path());
        // Given before the files are added: the names of the earlier set, so that a run without
        // --matrix, say, does not leave an old matrix.csv beside the new distances.
        results->replace(earlierResultFiles(output));
        writeDistancesCsv(results->add(QStringLiteral("distances.csv")), frames, distances, means);
        if (mean)
            results->add(QStringLiteral("mean.csv")).write(labelledFrameText(mean->frame));
        if (request.matrix) {
            if (!matrix.isKept())
                progress.announce(
                    QStringLiteral("writing the matrix of %1 frames").arg(frames.size()));
            writeMatrixFiles(request, *results, frames,
                             [&matrix](const MatrixRowVisitor &visit) { matrix.visitRows(visit); });
            progress.finish();
        }
        if (request.states > 0) {
            writeStatesCsv(results->add(QStringLiteral("states.csv")), frames, states);
            writeTransitionsCsv(results->add(QStringLiteral("transitions.csv")), states);
        }
        if (!request.imageFormat.isEmpty()) {
            QString error;
            // A centre of -1 tells the pictures that no frame of the series is the centre, since
            // the mean frame has no place among them.
            if (!writeReportImages(request, frames, mean ? -1 : centre, states.state, states.k,
                                   compared, *results, &error, states.medoids)) {
                say(error);
                say(QStringLiteral("Nothing was written."));
                // Leaving here destroys the result set before its commit, so what has been added
                // so far is not moved into the folder.
                return reportInputFailureStatus;
            }
        }
        // Must come after the last of the other files and before report.json: the digests need
        // their final contents, and the report is the one file that cannot hold its own.
        const QByteArray resultsMember = resultsJson(results->finishFiles());
        results->add(QStringLiteral("report.json"))
            .write(reportJson(request, frames, factsOf(frames), centre,
                              { least, means[size_t(least)] },
                              { greatest, means[size_t(greatest)] }, choice,
                              request.states > 0 ? statesJson(frames, states) : QByteArray(),
                              resultsMember, spdMeasure, notSpd, mean.get()));
        results->commit();
    } catch (const GeneralException &e) {
        progress.finish();
        say(QString::fromUtf8(messageWithoutOrigin(e.message())));
        // Without a result set the failure came before anything was created, so the folder counts
        // as untouched.
        const ResultSet::Outcome outcome =
            results ? results->outcome() : ResultSet::Outcome::Untouched;
        // A failure can also surface after the files have been moved in. The message then says
        // that they are complete, but the status returned is still the one of a failure.
        if (outcome == ResultSet::Outcome::Committed)
            say(QStringLiteral("The new results were written in full."));
        else if (outcome == ResultSet::Outcome::Split)
            say(QStringLiteral("The folder [%1] now holds some of the new files and some of the "
                               "earlier ones; run again to write a whole result set.")
                    .arg(request.outputDirectory));
        else
            say(QStringLiteral("Nothing was written."));
        return reportInputFailureStatus;
    }
    return reportSuccessStatus;
}

// Tests the set in both directions: each listed file must be there with its size and SHA-256, and
// no known result file may be there unlisted. It goes on past a fault, so one run names them all,
// and it writes nothing to the folder. Faults go to `err`, the good result to `out`.
int checkReportFolder(const ReportRequest &request, std::ostream &out, std::ostream &err)
{
    const QDir folder(request.outputDirectory);
    const auto say = [&err](const QString &text) {
        err << programName << ": " << visibleText(text).toStdString() << std::endl;
    };
    const QString reportPath = folder.filePath(QStringLiteral("report.json"));
    QFile file;
    // The same size limit as in earlierResultFiles, so that both agree on what may be a report.
    if (!openRegularFile(reportPath, file) || file.size() > 64 * 1024 * 1024) {
        say(QStringLiteral("%1: missing; the folder holds no result set.").arg(reportPath));
        return reportInputFailureStatus;
    }
    // Damaged JSON gives an empty object, which the test of the program's name below turns into a
    // refusal.
    const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonValue listed = report.value(QStringLiteral("results"));
    if (report.value(QStringLiteral("program")).toString() != QLatin1String(programName)
        || !listed.isArray()) {
        say(QStringLiteral("%1: lists no result files; it is not a result set's report.json.")
                .arg(reportPath));
        return reportInputFailureStatus;
    }
    bool whole = true;
    // The report does not list itself but belongs to the set: starting with it keeps the last loop
    // from calling it a stray and makes the count of files right.
    QStringList named { QStringLiteral("report.json") };
    for (const QJsonValue &value : listed.toArray()) {
        const QJsonObject entry = value.toObject();
        const QString name = entry.value(QStringLiteral("name")).toString();
        // Noted before the tests, so that a listed file with other contents is reported once, as
        // changed, and not a second time as unlisted.
        named << name;
        const QString path = folder.filePath(name);
        QFile listedFile;
        // A name with a slash would lead out of the folder, so it is treated like a missing file
        // and not opened.
        if (name.isEmpty() || name.contains(QLatin1Char('/'))
            || !openRegularFile(path, listedFile)) {
            say(QStringLiteral("%1: listed in report.json, but missing.").arg(path));
            whole = false;
            continue;
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // Hashes the file through the device in pieces, so a large matrix file is not held in
        // memory as a whole.
        hash.addData(&listedFile);
        // toInteger gives -1 when the size is absent or not a whole number, and no file has that
        // size, so such an entry counts as a mismatch.
        if (listedFile.size() != entry.value(QStringLiteral("bytes")).toInteger(-1)
            || hash.result().toHex()
                   != entry.value(QStringLiteral("sha256")).toString().toLatin1()) {
            say(QStringLiteral("%1: not the file report.json lists (its size or SHA-256 differs).")
                    .arg(path));
            whole = false;
        }
    }
    // Only names a run gives to its results count as strays; tiles and other files in the folder
    // are passed over.
    for (const QString &name : resultFileNames()) {
        if (!named.contains(name) && QFileInfo(folder.filePath(name)).isFile()) {
            say(QStringLiteral("%1: not part of the set report.json lists.")
                    .arg(folder.filePath(name)));
            whole = false;
        }
    }
    if (!whole) {
        say(QStringLiteral("[%1] holds no whole result set.").arg(request.outputDirectory));
        return reportInputFailureStatus;
    }
    out << visibleText(QStringLiteral("[%1] holds a whole result set of %2 files.")
                           .arg(request.outputDirectory)
                           .arg(named.size()))
               .toStdString()
        << std::endl;
    return reportSuccessStatus;
}

// The order of the steps matters: the platform variable is set before a QGuiApplication can read
// it, the distance functions are registered before the parser looks them up, and the arguments are
// parsed before the application object exists, because they decide which kind is made.
int reportMain(int argc, char **argv, std::ostream &out, std::ostream &err)
{
    // A file that grows past the file-size limit is a failed write, reported
    // and cleaned up as any other, not the end of the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // No display is needed: Qt draws offscreen unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    registerDistanceFunctions();
    const ReportRequest request = parseReportCommandLine(programArguments(argc, argv));
    // Qt Gui only to draw (screen, fonts): the plain report needs no more
    // than Qt Core. No event loop runs, so no exception crosses one.
    std::unique_ptr<QCoreApplication> application;
    // Asked of a run alone; the parser has already refused --images for tiles and merges, so those
    // get by with the core application.
    if (request.action == ReportRequest::Run && !request.imageFormat.isEmpty())
        application = std::make_unique<QGuiApplication>(argc, argv);
    else
        application = std::make_unique<QCoreApplication>(argc, argv);
    switch (request.action) {
    case ReportRequest::ShowHelp:
        out << reportHelp().toStdString() << std::flush;
        return reportSuccessStatus;
    case ReportRequest::ShowVersion:
        out << reportVersionText().toStdString() << std::endl;
        return reportSuccessStatus;
    case ReportRequest::Fail:
        err << programName << ": " << visibleText(request.error).toStdString() << "\n"
            << "Try 'corvane-report --help' for the options." << std::endl;
        return reportUsageStatus;
    case ReportRequest::Check:
        return checkReportFolder(request, out, err);
    case ReportRequest::Run:
        break;
    }
    ReportProgress progress;
    // A line that rewrites itself makes sense only on a terminal; with the errors sent to a file,
    // the escape sequences would end up in it.
    progress.shown = !request.quiet && isatty(STDERR_FILENO) == 1;
    // The count is set only by --tiles, which starts at 1, so anything above 0 means a tile run.
    if (request.tileCount > 0)
        return runReportTile(request, err, progress);
    if (!request.mergeDirectory.isEmpty())
        return runReportMerge(request, err, progress);
    return runReport(request, err, progress);
}

// Measures the blocks of one tile and writes them to a single file. Only the frames those blocks
// touch are loaded, but the header describes all files of the series, since the merge must be able
// to tell that the tiles belong together and to write the results without reading a frame.
int runReportTile(const ReportRequest &request, std::ostream &err, const ReportProgress &settings)
{
    const auto say = [&err](const QString &text) {
        err << programName << ": " << visibleText(text).toStdString() << std::endl;
    };
    Progress progress(settings, err);
    const size_t n = size_t(request.files.size());
    // Depends on the frame count, the tile count and the tile alone, so separate runs agree on the
    // split without talking to each other; the merge computes the same blocks again and compares.
    const std::vector<TileBlock> blocks = tileBlocks(n, request.tileCount, request.tile);

    // The frames the blocks need, and the first frame, which every frame must fit.
    std::vector<bool> needed(n, false);
    // There is a first frame, as the parser refuses an empty list of files.
    needed[0] = true;
    for (const TileBlock &block : blocks) {
        // Last is one past the end. A block of rows 0 to 2 and columns 4 to 6 needs frames 0, 1, 4
        // and 5.
        std::fill(needed.begin() + std::ptrdiff_t(block.rowFirst),
                  needed.begin() + std::ptrdiff_t(block.rowLast), true);
        std::fill(needed.begin() + std::ptrdiff_t(block.columnFirst),
                  needed.begin() + std::ptrdiff_t(block.columnLast), true);
    }
    QStringList paths;
    // The series index of each loaded frame: with frames 0, 4 and 5 needed, it holds 0, 4, 5, and
    // the second loaded frame goes to place 4 below.
    std::vector<size_t> indices;
    for (size_t i = 0; i < n; ++i) {
        if (needed[i]) {
            paths << request.files[qsizetype(i)];
            indices.push_back(i);
        }
    }
    bool failed = false;
    const SeriesLoad load = loadSeries(
        paths,
        [&progress](int done, int total) {
            progress.show(QStringLiteral("loading frame %1 of %2")
                              .arg(done + 1 > total ? total : done + 1)
                              .arg(total));
            return true;
        },
        [&](const SeriesFailure &failure) {
            progress.finish();
            say(failure.path + QStringLiteral(": ") + failure.explanation);
            failed = true;
        });
    progress.finish();
    // The counts must agree, because the k-th loaded frame is matched to the k-th index below.
    if (failed || load.frames.size() != indices.size()) {
        say(QStringLiteral("Nothing was written."));
        return reportInputFailureStatus;
    }
    // As long as the series, with null for the frames that were not loaded, so that the blocks can
    // use series indices as they are.
    std::vector<Frame *> frames(n, nullptr);
    for (size_t k = 0; k < indices.size(); ++k)
        frames[indices[k]] = load.frames[k].get();

    const DistanceFunction f = findDistanceFunction(request.measure);
    setSpdShrinkage(request.shrinkage);
    TileHeader header;
    header.programVersion = QStringLiteral(CORVANE_VERSION);
    header.measure = request.measure;
    header.shrinkage = request.shrinkage;
    header.tileCount = request.tileCount;
    header.tile = request.tile;
    // Recorded in the header but not part of jobKey, so tiles that differ in it can still be
    // merged.
    header.kernelTarget = QString::fromLatin1(batchKernelTargetName());
    header.concepts = frames[0]->conceptCount();
    header.blocks = blocks;
    // One entry for each file of the series, read or not, in series order; the merge walks the
    // lists of all tiles by the same index.
    header.inputs.resize(n);
    for (size_t i = 0; i < n; ++i) {
        TileInput &input = header.inputs[i];
        input.path = request.files[qsizetype(i)];
        // A frame this tile does not need gets only its path and its size, without its contents
        // being read. Its name, digest and flags come from another tile that did read it.
        if (!frames[i]) {
            qint64 size = -1;
            lookAtFile(input.path, &size);
            input.size = size;
            continue;
        }
        QFile file;
        // Opened a second time, as the loader gives back frames and not the bytes the digest is
        // taken over.
        if (!openRegularFile(input.path, file)) {
            say(QStringLiteral("%1: could not be read again to take its digest.").arg(input.path));
            say(QStringLiteral("Nothing was written."));
            return reportInputFailureStatus;
        }
        input.size = file.size();
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        // The hash has read the file to its end, so it is wound back before the first two bytes
        // are taken.
        file.seek(0);
        const QByteArray head = file.read(2);
        input.read = true;
        // The raw bytes of the digest, not hex text; the merge compares them to see whether two
        // tiles read the same contents.
        input.sha256 = hash.result();
        // The frame's own name, as Frame::load gives it, before the names of a
        // load are told apart.
        input.frameName = input.path.split(QLatin1Char('/')).last();
        // Both the gzip signature and the ending are asked for: a.csv.gz with gzip data becomes
        // a.csv, while a plain file of that name keeps its ending.
        if (head == QByteArray("\x1f\x8b", 2) && input.frameName.endsWith(QLatin1String(".gz")))
            input.frameName.chop(3);
        // These facts need the cells, so they are worked out here and carried in the header for
        // the merge, which has only names.
        input.filledBySymmetry = frames[i]->wasFilledBySymmetry();
        input.nonFinite = holdsNonFiniteValues(*frames[i]);
        if (isSpdMeasure(f))
            input.notSpd = spdMeasureFault(f, *frames[i]);
    }
    // Taken once all entries are filled in. jobKey contains it, so it has to come out the same in
    // each tile of a job, although they read different files.
    header.inputDigest = inputDigestOf(header.inputs);

    try {
        const QDir output(request.outputDirectory);
        if (!QDir().mkpath(request.outputDirectory) || !output.exists()) {
            say(QStringLiteral("Unable to create the folder [%1]; nothing was written.")
                    .arg(request.outputDirectory));
            return reportInputFailureStatus;
        }
        // Whole or not at all: the tile is written under a temporary name,
        // synced and only then moved to its own.
        AtomicFile file(output.filePath(tileFileName(request.tile, request.tileCount)));
        TileWriter writer(file, header);
        std::vector<float> distances;
        for (size_t k = 0; k < blocks.size(); ++k) {
            const TileBlock &block = blocks[k];
            progress.show(QStringLiteral("measuring block %1 of %2").arg(k + 1).arg(blocks.size()));
            // Plain copies of pointers; none of them is null, since the rows and columns of each
            // block were marked as needed above.
            const std::vector<Frame *> rows(frames.begin() + std::ptrdiff_t(block.rowFirst),
                                            frames.begin() + std::ptrdiff_t(block.rowLast));
            const std::vector<Frame *> columns(frames.begin() + std::ptrdiff_t(block.columnFirst),
                                               frames.begin() + std::ptrdiff_t(block.columnLast));
            // `distances` is refilled for each block. A block on the diagonal is stored as a full
            // square, both halves included, because TiledMatrix::row copies whole rows out of it.
            blockDistances(f, rows, columns, block.onDiagonal(), distances);
            // Written in the order of header.blocks: the merge asks a tile for its k-th block and
            // takes the place of it from the k-th entry of the header.
            writer.writeBlock(distances);
        }
        progress.finish();
        // The writer completes the contents first, and only then does the commit move the file to
        // its name, so an interrupted run does not leave something that looks like a finished
        // tile.
        writer.finish();
        file.commit();
    } catch (const GeneralException &e) {
        progress.finish();
        say(QString::fromUtf8(messageWithoutOrigin(e.message())));
        say(QStringLiteral("Nothing was written."));
        return reportInputFailureStatus;
    }
    return reportSuccessStatus;
}

namespace {

// The distances of a merge's tiles, row by row: each pair i <= j is in one
// block of one tile; (j, i) is its mirror.
class TiledMatrix
{
public:
    // Cuts the series into stretches and keeps, for each pair of stretches with row <= column, a
    // pointer to the values of that block. The values are not copied, so the readers must outlive
    // this object. Expects each block exactly once, which runReportMerge has checked.
    TiledMatrix(size_t n, int tileCount, const std::vector<const TileReader *> &tiles)
        : n(n)
        , stretches(tileStretchCount(n, tileCount))
        , grid(stretches * stretches)
    {
        // One boundary more than there are stretches, so that starts[q + 1] - starts[q] is the
        // width of the last one too.
        for (size_t k = 0; k <= stretches; ++k)
            starts.push_back(tileStretchStart(n, stretches, k));
        for (const TileReader *tile : tiles) {
            const std::vector<TileBlock> &blocks = tile->header().blocks;
            for (size_t k = 0; k < blocks.size(); ++k)
                grid[stretchOf(blocks[k].rowFirst) * stretches + stretchOf(blocks[k].columnFirst)] =
                    tile->block(k);
        }
    }

    // Row i into `row` (n floats).
    void row(size_t i, float *row) const
    {
        // Say the stretches start at 0, 3 and the end is 5, and row 3 is asked for: p = 1, local =
        // 0. For q = 0 the block (0, 1) has 3 rows of 2 values and its first column, values 0, 2
        // and 4, fills row[0] to row[2]. For q = 1 the first 2 values of block (1, 1) fill row[3]
        // and row[4].
        const size_t p = stretchOf(i);
        const size_t local = i - starts[p];
        for (size_t q = 0; q < stretches; ++q) {
            const size_t first = starts[q];
            const size_t width = starts[q + 1] - first;
            // On or right of the diagonal the block holds the row as it is, one run of `width`
            // values. The block on the diagonal is read here too, so it must hold both of its
            // halves.
            if (q >= p) {
                const float *block = grid[p * stretches + q];
                std::copy(block + local * width, block + (local + 1) * width, row + first);
            } else {
                // Column i of block (q, p).
                const float *block = grid[q * stretches + p];
                // The block is stored with the stretch of i as its columns, so a step down the
                // column is that stretch's width and not the width of the part being filled.
                const size_t blockWidth = starts[p + 1] - starts[p];
                for (size_t r = 0; r < width; ++r)
                    row[first + r] = block[r * blockWidth + local];
            }
        }
    }

    // Gives back a function that makes a full pass each time it is called. It refers to this
    // object, which must stay alive as long as the function is used.
    MatrixRows rows() const
    {
        return [this](const MatrixRowVisitor &visit) {
            // One buffer for the whole pass: a visitor that wants to keep a row has to copy it
            // before it returns.
            std::vector<float> values(n);
            for (size_t i = 0; i < n; ++i) {
                row(i, values.data());
                visit(i, values.data());
            }
        };
    }

private:
    size_t stretchOf(size_t i) const
    {
        // upper_bound finds the first start greater than i, and the stretch before it contains i.
        // With starts 0, 3, 5: i = 2 finds place 1 and gives stretch 0, i = 3 finds place 2 and
        // gives stretch 1. i must be less than n.
        return size_t(std::upper_bound(starts.begin(), starts.end(), i) - starts.begin()) - 1;
    }

    size_t n;
    // Declared before `grid`, whose size is computed from it: members are initialised in the order
    // of their declaration.
    size_t stretches;
    std::vector<size_t> starts;
    // The block for row stretch p and column stretch q is at p * stretches + q. Places left of the
    // diagonal stay null, and row does not read them but takes the mirrored block instead.
    std::vector<const float *> grid;
};

// What tells one tiling job from another.
QByteArray jobKey(const TileHeader &header)
{
    // The bytes of the double itself, so that two shrinkages count as equal without a detour
    // through rounded text. The length is given because the bytes may contain zeros. The key is
    // used within one process only, so their order does not matter.
    QByteArray shrinkage(reinterpret_cast<const char *>(&header.shrinkage), sizeof(double));
    // The zero bytes keep neighbouring fields apart: without them 12 tiles of 3 inputs and 1 tile
    // of 23 inputs would both read 123.
    return header.programVersion.toUtf8() + '\0' + header.measure.toUtf8() + '\0' + shrinkage + '\0'
           + QByteArray::number(header.tileCount) + '\0'
           + QByteArray::number(qulonglong(header.inputs.size())) + '\0'
           + QByteArray::number(header.concepts) + '\0' + header.inputDigest;
}

// How `header` differs from the job's `reference`, in words.
QString jobDifference(const TileHeader &header, const TileHeader &reference)
{
    // Covers the same fields as jobKey. A field added there needs a line here as well, or a tile
    // could be refused with no reason in the brackets.
    QStringList what;
    if (header.programVersion != reference.programVersion)
        what << QStringLiteral("corvane-report %1, not %2")
                    .arg(header.programVersion, reference.programVersion);
    if (header.measure != reference.measure)
        what << QStringLiteral("the measure \"%1\", not \"%2\"")
                    .arg(header.measure, reference.measure);
    if (header.shrinkage != reference.shrinkage)
        what << QStringLiteral("shrinkage %1, not %2")
                    .arg(shortestNumberText(header.shrinkage),
                         shortestNumberText(reference.shrinkage));
    if (header.tileCount != reference.tileCount)
        what << QStringLiteral("%1 tiles, not %2").arg(header.tileCount).arg(reference.tileCount);
    // The number of files, their digest and the concept count all come down to the input, so they
    // share one phrase.
    if (header.inputs.size() != reference.inputs.size()
        || header.inputDigest != reference.inputDigest || header.concepts != reference.concepts)
        what << QStringLiteral("other input files");
    return what.join(QStringLiteral(", "));
}

} // namespace

// Writes the results of a whole run from tile files. First it proves that the tiles form one
// complete job on unchanged files, and lists the faults of a stage before giving up; then it
// rebuilds the request, the frame names and the facts from the headers, and from there on takes
// the steps of runReport with rows from a TiledMatrix. No frame file is opened.
int runReportMerge(const ReportRequest &request, std::ostream &err, const ReportProgress &settings)
{
    const auto say = [&err](const QString &text) {
        err << programName << ": " << visibleText(text).toStdString() << std::endl;
    };
    Progress progress(settings, err);
    const QDir folder(request.mergeDirectory);
    if (!folder.exists()) {
        say(QStringLiteral("The folder of tiles [%1] does not exist; nothing was written.")
                .arg(request.mergeDirectory));
        return reportInputFailureStatus;
    }
    // Sorted by name, so the messages and the choice of the reference tile do not depend on the
    // order the file system lists them in.
    const QStringList names = folder.entryList({ QStringLiteral("*.cvt") },
                                               QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    if (names.isEmpty()) {
        say(QStringLiteral("[%1] holds no tile files (tile-IIII-of-TTTT.cvt); nothing was "
                           "written.")
                .arg(request.mergeDirectory));
        return reportInputFailureStatus;
    }

    // Every tile whole, all of one job, each once, none missing.
    bool refused = false;
    std::vector<std::unique_ptr<TileReader>> opened;
    for (const QString &name : names) {
        auto reader = std::make_unique<TileReader>();
        QString why;
        progress.show(QStringLiteral("checking %1").arg(name));
        if (!reader->open(folder.filePath(name), why)) {
            say(QStringLiteral("%1: %2.").arg(folder.filePath(name), why));
            // Noted while the loop goes on, so that each unreadable tile is named in one run.
            refused = true;
            continue;
        }
        opened.push_back(std::move(reader));
    }
    progress.finish();
    // Needed before the vote: there would be no first tile to take as the reference.
    if (opened.empty()) {
        say(QStringLiteral("Nothing was written."));
        return reportInputFailureStatus;
    }
    // The job is the one most tiles belong to (the first of those in name order).
    QHash<QByteArray, int> votes;
    for (const auto &reader : opened)
        ++votes[jobKey(reader->header())];
    // With jobs A, B, B in name order the votes are 1 and 2, so the reference moves from A to the
    // first B. Only a strictly greater count moves it, which leaves a tie with the job that comes
    // first.
    const TileReader *reference = opened.front().get();
    for (const auto &reader : opened) {
        if (votes.value(jobKey(reader->header())) > votes.value(jobKey(reference->header())))
            reference = reader.get();
    }
    // A reference into the tile's reader, as are the blocks used later, so `opened` has to stay
    // alive to the end of the function.
    const TileHeader &job = reference->header();
    const QByteArray jobId = jobKey(job);
    // A list for each tile number, so that missing and repeated tiles can both be told below.
    std::vector<std::vector<const TileReader *>> byTile(size_t(job.tileCount));
    for (const auto &reader : opened) {
        const TileHeader &header = reader->header();
        // The order of the tests counts: the job is compared first, since the others use its
        // numbers, then the range, which guards the index into byTile, then the blocks, which
        // TiledMatrix relies on to fill each place of its grid.
        if (jobKey(header) != jobId) {
            say(QStringLiteral("%1: a tile of another job (%2).")
                    .arg(reader->path(), jobDifference(header, job)));
            refused = true;
        } else if (header.tile < 0 || header.tile >= job.tileCount) {
            say(QStringLiteral("%1: is tile %2 of a job of %3 tiles.")
                    .arg(reader->path())
                    .arg(header.tile)
                    .arg(job.tileCount));
            refused = true;
        } else if (header.blocks
                   != tileBlocks(header.inputs.size(), header.tileCount, header.tile)) {
            say(QStringLiteral("%1: its blocks are not those of tile %2 of %3.")
                    .arg(reader->path())
                    .arg(header.tile)
                    .arg(header.tileCount));
            refused = true;
        } else {
            byTile[size_t(header.tile)].push_back(reader.get());
        }
    }
    std::vector<const TileReader *> tiles;
    // Each number from 0 up must have exactly one tile. If nothing is refused, `tiles` holds the
    // whole job in order and so each pair of frames.
    for (int t = 0; t < job.tileCount; ++t) {
        const std::vector<const TileReader *> &found = byTile[size_t(t)];
        if (found.empty()) {
            say(QStringLiteral("Tile %1 of %2 (%3) is missing from [%4].")
                    .arg(t)
                    .arg(job.tileCount)
                    .arg(tileFileName(t, job.tileCount), request.mergeDirectory));
            refused = true;
        } else if (found.size() > 1) {
            QStringList paths;
            for (const TileReader *reader : found)
                paths << reader->path();
            say(QStringLiteral("Tile %1 of %2 is there more than once: %3.")
                    .arg(t)
                    .arg(job.tileCount)
                    .arg(paths.join(QStringLiteral(", "))));
            refused = true;
        } else {
            tiles.push_back(found.front());
        }
    }
    // Each input as the tiles that read it found it.
    const size_t n = job.inputs.size();
    // Starts as the reference tile's view, in which the files it did not read have no name, digest
    // or flags; the loop puts in the entry of the first tile that did read the file.
    std::vector<TileInput> inputs = job.inputs;
    std::vector<const TileReader *> readBy(n, nullptr);
    // Skipped once something is refused: with a tile missing, files that no tile read are to be
    // expected, and naming them would only hide the cause.
    if (!refused) {
        for (const TileReader *tile : tiles) {
            // The same index means the same file in each tile, as the number of inputs and their
            // digest are part of the job key.
            for (size_t i = 0; i < n; ++i) {
                const TileInput &input = tile->header().inputs[i];
                if (!input.read)
                    continue;
                if (!readBy[i]) {
                    readBy[i] = tile;
                    inputs[i] = input;
                } else if (input.sha256 != inputs[i].sha256) {
                    say(QStringLiteral("%1: %2 and %3 read it with other contents (it changed "
                                       "between their runs).")
                            .arg(inputs[i].path, readBy[i]->path(), tile->path()));
                    refused = true;
                }
            }
        }
        for (size_t i = 0; i < n; ++i) {
            if (!readBy[i]) {
                say(QStringLiteral("%1: no tile read it.").arg(inputs[i].path));
                refused = true;
            }
        }
    }
    // Looked up again because the name comes from a file: the parser has tested only what was
    // given on the command line.
    const DistanceFunction f = findDistanceFunction(job.measure);
    if (!refused && !f) {
        say(QStringLiteral("The tiles measure \"%1\", which this corvane-report does not know.")
                .arg(job.measure));
        refused = true;
    }
    // The tiles decide the measure. One given on the command line can only confirm it, and one not
    // given is not compared, as the request then holds a default. The shrinkage below is treated
    // the same way.
    if (!refused && request.measureGiven && request.measure != job.measure) {
        say(QStringLiteral("The tiles measure \"%1\", not \"%2\".")
                .arg(job.measure, request.measure));
        refused = true;
    }
    if (!refused && request.shrinkageGiven && request.shrinkage != job.shrinkage) {
        say(QStringLiteral("The tiles were measured at shrinkage %1, not %2.")
                .arg(shortestNumberText(job.shrinkage), shortestNumberText(request.shrinkage)));
        refused = true;
    }
    if (refused) {
        say(QStringLiteral("Nothing was written."));
        return reportInputFailureStatus;
    }

    // The run the tiles stand for.
    ReportRequest run = request;
    // The measure, the shrinkage and the files come from the tiles; the centre, the states, the
    // matrix and the output folder stay as the user asked.
    run.measure = job.measure;
    run.shrinkage = job.shrinkage;
    run.files.clear();
    QStringList frameNames;
    for (const TileInput &input : inputs) {
        run.files << input.path;
        frameNames << input.frameName;
    }
    // Files of one name from different folders, such as a/x.csv and b/x.csv, carry the same frame
    // name in the tiles, so the names are told apart here, over the whole series.
    const QStringList distinct = distinctFrameNames(run.files, frameNames);
    // Frames with a name and no cells, enough for the name lookup and the writers. The vector has
    // its full size from the start, so the pointers taken below stay valid.
    std::vector<Frame> named(n);
    std::vector<Frame *> frames;
    SeriesFacts facts;
    facts.concepts = job.concepts;
    for (size_t i = 0; i < n; ++i) {
        named[i].setName(distinct[qsizetype(i)]);
        frames.push_back(&named[i]);
        facts.filledBySymmetry.push_back(inputs[i].filledBySymmetry);
    }

    int centre = -1;
    // The keyword mean is not listed because the parser has refused it for a merge.
    const bool byName = run.centre != QLatin1String("first") && run.centre != QLatin1String("min")
                        && run.centre != QLatin1String("max");
    if (byName) {
        QString why;
        centre = FrameNames(frames).find(run.centre, why);
        if (centre < 0) {
            say(QStringLiteral("--centre: ") + why);
            return reportUsageStatus;
        }
    }
    if (run.states > largestStateCount(n)) {
        say(QStringLiteral("--states: %1 states need at least %1 frames; the series has %2.")
                .arg(run.states)
                .arg(n));
        return reportUsageStatus;
    }
    // The states need the whole matrix, within the bound a whole run keeps.
    if (run.states > 0 && !DistanceMatrix::fitsBound(n)) {
        // Finds the largest series that fits, for the message. The root gives a first guess, a
        // bound of 1 GiB holding 268435456 floats and so a square of 16384, and the two loops then
        // correct it by the real test in case of rounding.
        size_t most = size_t(std::sqrt(double(DistanceMatrix::byteBound() / sizeof(float))));
        while (most > 0 && !DistanceMatrix::fitsBound(most))
            --most;
        while (DistanceMatrix::fitsBound(most + 1))
            ++most;
        say(QStringLiteral("The distances between %1 frames are too many to keep (the kept "
                           "bound, %2, holds the matrix of at most %3 frames), so their states "
                           "cannot be found.")
                .arg(n)
                .arg(QLocale::c().formattedDataSize(qint64(DistanceMatrix::byteBound()), 1,
                                                    QLocale::DataSizeIecFormat))
                .arg(most));
        say(QStringLiteral("Nothing was written."));
        return reportInputFailureStatus;
    }
    const bool spdMeasure = isSpdMeasure(f);
    std::vector<NotSpd> notSpd;
    if (spdMeasure) {
        // The reasons were found by the tiles that read the frames; here they are only repeated,
        // with the same words a whole run uses.
        for (size_t i = 0; i < n; ++i) {
            if (inputs[i].notSpd.isEmpty())
                continue;
            notSpd.push_back({ int(i), inputs[i].notSpd });
            say(QStringLiteral("Frame [%1] takes no part in the %2 (its distances are nan): %3.")
                    .arg(frames[i]->name(), run.measure, inputs[i].notSpd));
        }
    }

    std::unique_ptr<ResultSet> results;
    try {
        const TiledMatrix matrix(n, job.tileCount, tiles);
        // Refers to `matrix`, so the two are kept in the same scope.
        const MatrixRows rows = matrix.rows();
        // One pass over the rows: the means, each summed in load order in
        // double as a whole run sums them, and the means over the frames
        // whose values are all finite.
        std::vector<double> means(n);
        // The series index of each finite frame, in ascending order; it leads from a place in
        // finiteMeans back to the frame.
        std::vector<int> finiteIndex;
        std::vector<bool> finite(n);
        for (size_t i = 0; i < n; ++i) {
            finite[i] = !inputs[i].nonFinite;
            if (finite[i])
                finiteIndex.push_back(int(i));
        }
        // Filled as the rows come, in ascending order, so its k-th entry belongs to the frame
        // finiteIndex[k].
        std::vector<double> finiteMeans;
        // The same condition as in chooseCentre. It is needed here already, because the means over
        // the finite frames are summed during the pass and not in a second one.
        const bool searched = !byName && run.centre != QLatin1String("first");
        const bool overFinite = searched && run.skipNonFinite;
        rows([&](size_t i, const float *row) {
            double sum = 0.0;
            for (size_t j = 0; j < n; ++j)
                sum += double(row[j]);
            means[i] = sum / double(n);
            if (overFinite && finite[i]) {
                // Leaves out the columns of frames that are not finite. For the row 0, 5, 1 with
                // the middle frame left out the mean is (0 + 1) / 2 = 0.5, while the mean over all
                // three is 2.
                double finiteSum = 0.0;
                for (const int j : finiteIndex)
                    finiteSum += double(row[size_t(j)]);
                finiteMeans.push_back(finiteSum / double(finiteIndex.size()));
            }
        });
        // Picked from the doubles, before the means are narrowed for the files, so that two means
        // which round to the same float can still be told apart.
        const int least = pickMeanDistanceCentre(means, false);
        const int greatest = pickMeanDistanceCentre(means, true);
        std::vector<float> floatMeans(n);
        for (size_t i = 0; i < n; ++i)
            floatMeans[i] = float(means[i]);
        CentreChoice choice;
        FiniteSearch finiteSearch;
        centre = chooseCentre(
            run, centre, least, greatest, floatMeans,
            [&] {
                FiniteSearch search;
                for (size_t i = 0; i < n; ++i) {
                    if (!finite[i])
                        search.leftOut.push_back(int(i));
                }
                // Returned with only the frames left out filled in; chooseCentre then falls back
                // to the first frame of the series.
                if (finiteIndex.empty())
                    return search;
                search.means = finiteMeans;
                // A place among the finite frames, which has to be turned into a series index:
                // with finite frames 0 and 2, place 1 means frame 2.
                const int chosen =
                    pickMeanDistanceCentre(search.means, run.centre == QLatin1String("max"));
                search.centre = chosen < 0 ? -1 : finiteIndex[size_t(chosen)];
                return search;
            },
            finiteSearch, choice, say);
        std::vector<float> distances(n);
        // The centre's row is put together from the tiles once more, as the pass above kept the
        // sums and not the rows.
        matrix.row(size_t(centre), distances.data());

        SeriesStates states;
        if (run.states > 0) {
            // The whole square is held at once, n * n floats, which the test against the kept
            // bound above has allowed. Row i starts at i * n, the layout findStates is given.
            CellVector kept(n * n);
            rows([&](size_t i, const float *row) { std::copy(row, row + n, kept.data() + i * n); });
            const size_t takingPart = framesTakingPart(kept.data(), n).size();
            if (takingPart < size_t(run.states)) {
                say(QStringLiteral("--states: only %1 of the %2 frames take part (a frame whose "
                                   "distance to itself is nan or inf takes none), too few for %3 "
                                   "states.")
                        .arg(takingPart)
                        .arg(n)
                        .arg(run.states));
                say(QStringLiteral("Nothing was written."));
                return reportInputFailureStatus;
            }
            states = findStates(kept.data(), n, run.states);
        }

        const QDir output(run.outputDirectory);
        if (!QDir().mkpath(run.outputDirectory) || !output.exists()) {
            say(QStringLiteral("Unable to create the folder [%1]; nothing was written.")
                    .arg(run.outputDirectory));
            return reportInputFailureStatus;
        }
        results = std::make_unique<ResultSet>(output.path());
        // From here to the commit the order is that of runReport: name the earlier files, add the
        // results, finish them for their digests, then add report.json.
        results->replace(earlierResultFiles(output));
        writeDistancesCsv(results->add(QStringLiteral("distances.csv")), frames, distances,
                          floatMeans);
        if (run.matrix) {
            progress.announce(QStringLiteral("writing the matrix of %1 frames").arg(n));
            writeMatrixFiles(run, *results, frames, rows);
            progress.finish();
        }
        if (run.states > 0) {
            writeStatesCsv(results->add(QStringLiteral("states.csv")), frames, states);
            writeTransitionsCsv(results->add(QStringLiteral("transitions.csv")), states);
        }
        const QByteArray resultsMember = resultsJson(results->finishFiles());
        // The facts come from the tile headers, not from factsOf, because these frames have no
        // cells, and there is no mean frame to hand over.
        results->add(QStringLiteral("report.json"))
            .write(reportJson(run, frames, facts, centre, { least, floatMeans[size_t(least)] },
                              { greatest, floatMeans[size_t(greatest)] }, choice,
                              run.states > 0 ? statesJson(frames, states) : QByteArray(),
                              resultsMember, spdMeasure, notSpd, nullptr));
        results->commit();
    } catch (const GeneralException &e) {
        progress.finish();
        say(QString::fromUtf8(messageWithoutOrigin(e.message())));
        // As in runReport, the result set is asked how far it came, so the message says whether
        // the folder holds the earlier files, the new ones or a mixture.
        const ResultSet::Outcome outcome =
            results ? results->outcome() : ResultSet::Outcome::Untouched;
        if (outcome == ResultSet::Outcome::Committed)
            say(QStringLiteral("The new results were written in full."));
        else if (outcome == ResultSet::Outcome::Split)
            say(QStringLiteral("The folder [%1] now holds some of the new files and some of the "
                               "earlier ones; run again to write a whole result set.")
                    .arg(run.outputDirectory));
        else
            say(QStringLiteral("Nothing was written."));
        return reportInputFailureStatus;
    }
    return reportSuccessStatus;
}
