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
#include "frame/file_access.h"
#include "frame/frame.h"
#include "frame/result_set.h"
#include "frame/series_loader.h"
#include "frame/visible_text.h"
#include "frame/written_names.h"
#include "report/report_images.h"
#include "states/series_states.h"
#include "states/state_files.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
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
#include <iostream>
#include <memory>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const char *const programName = "corvane-report";
const char *const moduleName = "report";

struct Parser
{
    QCommandLineParser parser;
    QCommandLineOption help { { QStringLiteral("h"), QStringLiteral("help") },
                              QStringLiteral("Displays this help.") };
    QCommandLineOption version { QStringLiteral("version"),
                                 QStringLiteral("Displays the program's version.") };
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
    QCommandLineOption states { QStringLiteral("states"),
                                QStringLiteral("Also find K recurring states (k-medoids on the "
                                               "distances, K from 2 to 20 and at most the frame "
                                               "count): states.csv, transitions.csv and "
                                               "\"states\" in report.json."),
                                QStringLiteral("K") };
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
    QCommandLineOption skipNonFinite { QStringLiteral("skip-nonfinite"),
                                       QStringLiteral("With --centre min or max: search only the "
                                                      "frames whose values are all finite, means "
                                                      "over those frames only.") };

    Parser()
    {
        measure.setDescription(measure.description().arg(quotedDistanceFunctionNames()));
        parser.setApplicationDescription(QStringLiteral(
            "Measures how far each frame lies from a centre frame, as Corvane's chart does, "
            "and writes distances.csv and report.json without a window."));
        for (const QCommandLineOption *option :
             { &measure, &centre, &output, &matrix, &images, &compare, &size, &states, &quiet,
               &skipNonFinite, &shrinkage, &check, &help, &version })
            parser.addOption(*option);
        parser.addPositionalArgument(QStringLiteral("FILE"),
                                     QStringLiteral("Frame files, in order."),
                                     QStringLiteral("FILE..."));
    }
};

bool parseSize(const QString &text, QSize &size)
{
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
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// A float as a JSON number in its shortest form; null when not finite.
QByteArray jsonNumber(float value)
{
    return std::isfinite(value) ? shortestFloatText(value) : QByteArray("null");
}

// Progress lines on a terminal: each replaces the last, and none appears
// before the work has taken `delayMs`.
class Progress
{
public:
    Progress(const ReportProgress &settings, std::ostream &err)
        : settings(settings)
        , err(err)
    {
        timer.start();
    }
    ~Progress() { finish(); }

    void show(const QString &text)
    {
        if (!settings.shown || timer.elapsed() < settings.delayMs)
            return;
        if (lastShown.isValid() && lastShown.elapsed() < 100)
            return;
        lastShown.start();
        err << '\r' << programName << ": " << text.toStdString() << "\033[K" << std::flush;
        open = true;
    }
    // Shown however soon: the step that follows is known to be long.
    void announce(const QString &text)
    {
        if (!settings.shown)
            return;
        err << '\r' << programName << ": " << text.toStdString() << "\033[K" << std::flush;
        open = true;
    }
    void finish()
    {
        if (open)
            err << "\r\033[K" << std::flush;
        open = false;
    }

private:
    ReportProgress settings;
    std::ostream &err;
    QElapsedTimer timer;
    QElapsedTimer lastShown;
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
        const std::vector<QString> written = writtenFrameNames(frames);
        for (size_t i = 0; i < frames.size(); ++i) {
            byName[frames[i]->name()].append(int(i));
            if (written[i] != frames[i]->name())
                byWrittenName[written[i]].append(int(i));
        }
    }

    // The one frame named `name`; -1 when none or several are (with `why` said).
    int find(const QString &name, QString &why) const
    {
        QList<int> holders = byName.value(name);
        if (holders.isEmpty())
            holders = byWrittenName.value(name);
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
    char buffer[32];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, int(r.ptr - buffer));
}

// The "states" member of report.json.
QByteArray statesJson(const std::vector<Frame *> &frames, const SeriesStates &states)
{
    const auto list = [](const auto &values, const auto &text) {
        QByteArray out = "[";
        for (size_t i = 0; i < values.size(); ++i)
            out += (i ? ", " : "") + text(values[i]);
        return out + "]";
    };
    const std::vector<QString> names = writtenFrameNames(frames);
    const auto name = [&](int index) { return jsonString(names[size_t(index)]); };
    const auto integer = [](int value) { return QByteArray::number(value); };
    const auto number = [](double value) { return jsonNumber(value); };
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
    const FiniteSearch *finite = nullptr; // the search past frames not all finite, when asked
};

// The bytes free to this user on the file system `path` would be written to
// (the nearest folder of it that exists); -1 when that cannot be told.
qint64 freeBytesFor(const QString &path)
{
    QString existing = QDir(path).absolutePath();
    while (!QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return -1;
        existing = parent;
    }
    struct statvfs status;
    if (::statvfs(encodeFileName(existing).constData(), &status) != 0)
        return -1;
    return qint64(status.f_bavail) * qint64(status.f_frsize);
}

// Every name a run may give a file of its result set.
QStringList resultFileNames()
{
    QStringList names { QStringLiteral("distances.csv"),   QStringLiteral("matrix.csv"),
                        QStringLiteral("mean.csv"),        QStringLiteral("states.csv"),
                        QStringLiteral("transitions.csv"), QStringLiteral("report.json") };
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
    const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    if (report.value(QStringLiteral("program")).toString() != QLatin1String(programName))
        return {};
    const QStringList known = resultFileNames();
    QStringList names;
    const QJsonValue listed = report.value(QStringLiteral("results"));
    if (listed.isArray()) {
        names << QStringLiteral("report.json");
        for (const QJsonValue &entry : listed.toArray()) {
            const QString name = entry.toObject().value(QStringLiteral("name")).toString();
            // Only names of this folder's own files, as a run writes them.
            if (known.contains(name) && !names.contains(name))
                names << name;
        }
        return names;
    }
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
        json += (i ? ",\n" : "\n") + QByteArray("    {\"name\": ") + jsonString(digests[i].name)
                + ", \"bytes\": " + QByteArray::number(digests[i].size) + ", \"sha256\": \""
                + digests[i].sha256 + "\"}";
    }
    return json + "\n  ]";
}

// A frame the SPD measure takes no part of, and why.
struct NotSpd
{
    int index;
    QString reason;
};

QByteArray reportJson(const ReportRequest &request, const std::vector<Frame *> &frames, int centre,
                      Extreme least, Extreme greatest, const CentreChoice &choice,
                      const QByteArray &statesMember, const QByteArray &resultsMember,
                      bool spdMeasure, const std::vector<NotSpd> &notSpd, const MeanFrame *mean)
{
    const std::vector<QString> names = writtenFrameNames(frames);
    const auto frameEntry = [&](int index) {
        return "{\"name\": " + jsonString(names[size_t(index)])
               + ", \"index\": " + QByteArray::number(index);
    };
    QByteArray json = "{\n";
    json += "  \"program\": \"corvane-report\",\n";
    json += "  \"version\": " + jsonString(QStringLiteral(CORVANE_VERSION)) + ",\n";
    json += "  \"measure\": " + jsonString(request.measure) + ",\n";
    if (spdMeasure || request.shrinkage != 0.0)
        json += "  \"shrinkage\": " + jsonNumber(request.shrinkage) + ",\n";
    if (spdMeasure) {
        json += "  \"not_spd\": [";
        for (size_t k = 0; k < notSpd.size(); ++k)
            json += (k ? ", " : "") + QByteArray("{\"name\": ")
                    + jsonString(names[size_t(notSpd[k].index)])
                    + ", \"reason\": " + jsonString(notSpd[k].reason) + "}";
        json += "],\n";
    }
    if (mean) {
        json += "  \"centre\": {\"name\": " + jsonString(mean->frame.name())
                + ", \"index\": null, \"chosen_by\": \"mean\"},\n";
        json += "  \"mean\": {\"mean_kind\": " + jsonString(meanKindWord(mean->kind))
                + ", \"frame_count\": " + QByteArray::number(qulonglong(mean->used.size()));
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
    if (choice.finite) {
        json += "  \"left_out_not_finite\": [";
        for (size_t k = 0; k < choice.finite->leftOut.size(); ++k)
            json += (k ? ", " : "") + frameEntry(choice.finite->leftOut[k]) + "}";
        json += "],\n";
    }
    json += "  \"min\": " + frameEntry(least.index)
            + ", \"mean_distance\": " + jsonNumber(least.mean) + "},\n";
    json += "  \"max\": " + frameEntry(greatest.index)
            + ", \"mean_distance\": " + jsonNumber(greatest.mean) + "},\n";
    json += "  \"frame_count\": " + QByteArray::number(qulonglong(frames.size())) + ",\n";
    json += "  \"concept_count\": " + QByteArray::number(frames[0]->conceptCount()) + ",\n";
    json += "  \"files\": [";
    const std::vector<QString> paths =
        writtenNames(std::vector<QString>(request.files.begin(), request.files.end()));
    for (size_t i = 0; i < paths.size(); ++i)
        json += (i ? ", " : "") + jsonString(paths[i]);
    json += "]";
    // Frames read from triangular files, whose other triangle is a mirror.
    QByteArray mirrored;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i]->wasFilledBySymmetry())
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

} // namespace

ReportRequest parseReportCommandLine(const QStringList &arguments)
{
    Parser parser;
    ReportRequest request;
    const auto fail = [&request](const QString &error) {
        request.action = ReportRequest::Fail;
        request.error = error;
        return request;
    };
    if (!parser.parser.parse(arguments))
        return fail(parser.parser.errorText());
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
        request.outputDirectory = parser.parser.value(parser.check);
        if (request.outputDirectory.isEmpty())
            return fail(QStringLiteral("The folder to check is empty."));
        if (!parser.parser.positionalArguments().isEmpty())
            return fail(QStringLiteral("--check takes a folder, not frame files."));
        return request;
    }
    if (parser.parser.isSet(parser.measure)) {
        request.measure = parser.parser.value(parser.measure);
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
        request.states = parser.parser.value(parser.states).toInt(&ok);
        if (!ok || request.states < 2 || request.states > SeriesStates::maxCount)
            return fail(QStringLiteral("--states needs a number of states from 2 to %1, not "
                                       "\"%2\".")
                            .arg(SeriesStates::maxCount)
                            .arg(parser.parser.value(parser.states)));
    }
    if (parser.parser.isSet(parser.shrinkage)) {
        bool ok = false;
        request.shrinkage = parser.parser.value(parser.shrinkage).toDouble(&ok);
        if (!ok || !(request.shrinkage >= 0.0 && request.shrinkage < 1.0))
            return fail(QStringLiteral("--shrinkage needs a number from 0 up to but not "
                                       "including 1, not \"%1\".")
                            .arg(parser.parser.value(parser.shrinkage)));
    }
    request.quiet = parser.parser.isSet(parser.quiet);
    request.skipNonFinite = parser.parser.isSet(parser.skipNonFinite);
    request.files = parser.parser.positionalArguments();
    if (request.files.isEmpty())
        return fail(QStringLiteral("No frame files given."));
    return request;
}

QString reportHelp()
{
    Parser parser;
    return usageText(parser.parser, QStringLiteral("corvane-report"));
}

QString reportVersionText()
{
    return QStringLiteral("corvane-report " CORVANE_VERSION);
}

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
    if (failed || load.frames.empty()) {
        say(QStringLiteral("Nothing was written."));
        return reportInputFailureStatus;
    }
    std::vector<Frame *> frames;
    for (const auto &frame : load.frames)
        frames.push_back(frame.get());

    // Names the command line gave must each pick one frame.
    int centre = -1;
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
        const qint64 needed =
            estimatedMatrixFileSize(frames, findDistanceFunction(request.measure));
        const qint64 free = freeBytesFor(request.outputDirectory);
        if (free >= 0 && needed > free) {
            const QLocale c = QLocale::c();
            say(QStringLiteral("matrix.csv of %1 frames would take about %2, but the file "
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
    setSpdShrinkage(request.shrinkage);
    std::vector<NotSpd> notSpd;
    if (spdMeasure) {
        for (size_t i = 0; i < frames.size(); ++i) {
            const QString reason = spdMeasureFault(measured, *frames[i]);
            if (reason.isEmpty())
                continue;
            notSpd.push_back({ int(i), reason });
            say(QStringLiteral("Frame [%1] takes no part in the %2 (its distances are nan): %3.")
                    .arg(frames[i]->name(), request.measure, reason));
        }
    }

    std::unique_ptr<ResultSet> results;
    try {
        const DistanceFunction f = measured;
        // One pass over the pairs serves the means, both searches, the
        // centre's distances and the matrix file.
        DistanceMatrix matrix;
        matrix.setInput(f, frames);
        const double work = double(frames.size()) * double(frames.size()) / 2.0
                            * double(frames[0]->conceptCount()) * double(frames[0]->conceptCount());
        if (work > 2e9)
            progress.announce(
                QStringLiteral("measuring the distances between %1 frames").arg(frames.size()));
        const int least = matrix.extremeMeanIndex(false);
        const int greatest = matrix.extremeMeanIndex(true);
        std::vector<float> means(frames.size());
        for (size_t i = 0; i < frames.size(); ++i)
            means[i] = matrix.meanDistance(i);
        progress.finish();
        if (request.centre == QLatin1String("first") || request.centre == QLatin1String("mean"))
            centre = 0;
        else if (request.centre == QLatin1String("min"))
            centre = least;
        else if (request.centre == QLatin1String("max"))
            centre = greatest;
        const bool searched = !byName && request.centre != QLatin1String("first")
                              && request.centre != QLatin1String("mean");
        CentreChoice choice;
        FiniteSearch finite;
        if (searched && request.skipNonFinite) {
            // The same search over the frames whose values are all finite.
            finite =
                findMeanDistanceCentreOverFinite(f, frames, request.centre == QLatin1String("max"));
            choice.finite = &finite;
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
                centre = 0;
                choice.firstBecause = QStringLiteral("No frame has values that are all finite, so "
                                                     "the search cannot choose a centre.");
                say(QStringLiteral("No frame has values that are all finite, so the search cannot "
                                   "choose a centre; the first frame is the centre."));
            }
        } else if (searched && std::none_of(means.begin(), means.end(), [](float m) {
                       return std::isfinite(m);
                   })) {
            centre = 0;
            choice.firstBecause = QStringLiteral("No frame has a finite mean distance to all "
                                                 "frames, so the search cannot choose a centre.");
            say(QStringLiteral("No frame has a finite mean distance to all frames, so the search "
                               "cannot choose a centre; the first frame is the centre."));
        }

        // The mean frame in the middle, measured from as any centre is.
        std::unique_ptr<MeanFrame> mean;
        if (request.centre == QLatin1String("mean")) {
            mean = std::make_unique<MeanFrame>(meanFrame(frames, f, request.shrinkage));
            if (!mean->valid()) {
                mean.reset();
                choice.firstBecause =
                    QStringLiteral("No frame takes part in the mean under the %1, so there is "
                                   "no mean frame.")
                        .arg(request.measure);
                say(choice.firstBecause + QStringLiteral(" The first frame is the centre."));
            } else if (!mean->converged) {
                say(meanDescription(*mean, request.measure));
            }
        }

        std::vector<float> distances;
        if (mean) {
            distancesFromCentre(f, mean->frame, frames, distances);
        } else if (const CellVector *kept = matrix.values()) {
            const float *row = kept->data() + size_t(centre) * frames.size();
            distances.assign(row, row + frames.size());
        } else {
            distancesFromCentre(f, *frames[size_t(centre)], frames, distances);
        }

        SeriesStates states;
        if (request.states > 0) {
            const CellVector *kept = matrix.values();
            const size_t takingPart =
                kept ? framesTakingPart(kept->data(), frames.size()).size() : frames.size();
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
        if (!QDir().mkpath(request.outputDirectory) || !output.exists()) {
            say(QStringLiteral("Unable to create the folder [%1]; nothing was written.")
                    .arg(request.outputDirectory));
            return reportInputFailureStatus;
        }
        // Every file is written in full first and moved in only when all are
        // complete, report.json last; the earlier run's files that this one
        // does not write go with the commit.
        results = std::make_unique<ResultSet>(output.path());
        results->replace(earlierResultFiles(output));
        writeDistancesCsv(results->add(QStringLiteral("distances.csv")), frames, distances, means);
        if (mean)
            results->add(QStringLiteral("mean.csv")).write(labelledFrameText(mean->frame));
        if (request.matrix) {
            if (!matrix.isKept())
                progress.announce(
                    QStringLiteral("writing the matrix of %1 frames").arg(frames.size()));
            writeDistanceMatrix(results->add(QStringLiteral("matrix.csv")), frames, matrix);
            progress.finish();
        }
        if (request.states > 0) {
            writeStatesCsv(results->add(QStringLiteral("states.csv")), frames, states);
            writeTransitionsCsv(results->add(QStringLiteral("transitions.csv")), states);
        }
        if (!request.imageFormat.isEmpty()) {
            QString error;
            if (!writeReportImages(request, frames, mean ? -1 : centre, states.state, states.k,
                                   compared, *results, &error, states.medoids)) {
                say(error);
                say(QStringLiteral("Nothing was written."));
                return reportInputFailureStatus;
            }
        }
        const QByteArray resultsMember = resultsJson(results->finishFiles());
        results->add(QStringLiteral("report.json"))
            .write(reportJson(request, frames, centre, { least, means[size_t(least)] },
                              { greatest, means[size_t(greatest)] }, choice,
                              request.states > 0 ? statesJson(frames, states) : QByteArray(),
                              resultsMember, spdMeasure, notSpd, mean.get()));
        results->commit();
    } catch (const GeneralException &e) {
        progress.finish();
        say(QString::fromUtf8(messageWithoutOrigin(e.message())));
        const ResultSet::Outcome outcome =
            results ? results->outcome() : ResultSet::Outcome::Untouched;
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

int checkReportFolder(const ReportRequest &request, std::ostream &out, std::ostream &err)
{
    const QDir folder(request.outputDirectory);
    const auto say = [&err](const QString &text) {
        err << programName << ": " << visibleText(text).toStdString() << std::endl;
    };
    const QString reportPath = folder.filePath(QStringLiteral("report.json"));
    QFile file;
    if (!openRegularFile(reportPath, file) || file.size() > 64 * 1024 * 1024) {
        say(QStringLiteral("%1: missing; the folder holds no result set.").arg(reportPath));
        return reportInputFailureStatus;
    }
    const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonValue listed = report.value(QStringLiteral("results"));
    if (report.value(QStringLiteral("program")).toString() != QLatin1String(programName)
        || !listed.isArray()) {
        say(QStringLiteral("%1: lists no result files; it is not a result set's report.json.")
                .arg(reportPath));
        return reportInputFailureStatus;
    }
    bool whole = true;
    QStringList named { QStringLiteral("report.json") };
    for (const QJsonValue &value : listed.toArray()) {
        const QJsonObject entry = value.toObject();
        const QString name = entry.value(QStringLiteral("name")).toString();
        named << name;
        const QString path = folder.filePath(name);
        QFile listedFile;
        if (name.isEmpty() || name.contains(QLatin1Char('/'))
            || !openRegularFile(path, listedFile)) {
            say(QStringLiteral("%1: listed in report.json, but missing.").arg(path));
            whole = false;
            continue;
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&listedFile);
        if (listedFile.size() != entry.value(QStringLiteral("bytes")).toInteger(-1)
            || hash.result().toHex()
                   != entry.value(QStringLiteral("sha256")).toString().toLatin1()) {
            say(QStringLiteral("%1: not the file report.json lists (its size or SHA-256 differs).")
                    .arg(path));
            whole = false;
        }
    }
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
    progress.shown = !request.quiet && isatty(STDERR_FILENO) == 1;
    return runReport(request, err, progress);
}
