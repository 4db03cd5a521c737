#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <iosfwd>

// corvane-report: the distances of a series of frames from a chosen centre,
// written to files without a window.

// What the report's command line asks for.
struct ReportRequest
{
    enum Action { Run, ShowHelp, ShowVersion, Check, Fail };
    Action action = Run;
    QString error; // why the line was refused (Fail)

    QString measure = QStringLiteral("Simple Distance");
    QString centre = QStringLiteral("first"); // first, min, max or a frame's name
    QString outputDirectory = QStringLiteral(".");
    bool matrix = false; // also matrix.csv
    QString imageFormat; // png, svg, pdf or empty for none
    QStringList compare; // frame names for the comparison views
    QSize imageSize = QSize(800, 800);
    int states = 0; // how many recurring states to find; 0 for none
    bool quiet = false;
    bool skipNonFinite = false; // min/max search over the frames whose values are all finite
    double shrinkage = 0.0;     // α of the SPD measures, 0 <= α < 1
    QStringList files;          // in the order given

    QString matrixFormat =
        QStringLiteral("csv");   // matrix.csv, or npy: matrix.npy and matrix_names.txt
    bool measureGiven = false;   // -m was given (a merge checks it against the tiles)
    bool shrinkageGiven = false; // --shrinkage was given
    int tileCount = 0;           // --tiles T: measure one tile of T; 0 for a whole run
    int tile = -1;               // --tile I, 0 <= I < T
    QString mergeDirectory;      // --merge DIR: put the tiles in DIR together
};

// Reads the arguments, the program name first. Checks everything that can be
// checked before a file is read: the options and their values, the measure
// (which must be registered already), and that there is a file.
ReportRequest parseReportCommandLine(const QStringList &arguments);

// The text of --help.
QString reportHelp();
// The text of --version: "corvane-report" and the version.
QString reportVersionText();

// Exit statuses.
constexpr int reportSuccessStatus = 0;
constexpr int reportInputFailureStatus = 1; // a file did not load or did not fit, or a write failed
constexpr int reportUsageStatus = 2;

// Whether progress lines go to standard error: on a terminal, unless --quiet.
struct ReportProgress
{
    bool shown = false;
    // The work must run this long (ms) before the first line appears.
    int delayMs = 700;
};

// Carries out a parsed Run request: loads the files, picks the centre, writes
// the results. Messages go to `err`, each led by "corvane-report: ". Returns
// the exit status. Needs the measures registered.
int runReport(const ReportRequest &request, std::ostream &err, const ReportProgress &progress);

// Carries out a Run request with --tiles T --tile I: loads the frames the
// tile's blocks need, measures its pairs and writes its tile file into the
// output folder, whole or not at all. Returns the exit status.
int runReportTile(const ReportRequest &request, std::ostream &err, const ReportProgress &progress);

// Carries out a Run request with --merge DIR: checks that DIR holds every
// tile of one job, each whole, and writes the result set a whole run of the
// same files and options writes, byte for byte. Returns the exit status.
int runReportMerge(const ReportRequest &request, std::ostream &err, const ReportProgress &progress);

// Carries out a Check request: whether the folder `request.outputDirectory`
// holds one whole result set, its report.json and every file it lists with
// that size and SHA-256, and no other file of a set's names. Says so on
// `out` (status 0), or names each file that differs on `err` (status 1).
int checkReportFolder(const ReportRequest &request, std::ostream &out, std::ostream &err);

// The whole program: the measures, the command line (--help and --version on
// `out`, a refused line on `err` with status 2), then runReport.
int reportMain(int argc, char **argv, std::ostream &out, std::ostream &err);
