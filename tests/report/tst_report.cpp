// corvane-report run as a process on small series, its files read back and
// compared bit for bit with the measures applied here.

#include "app/program_arguments.h"
#include "app/version.h"
#include "distance/distance_functions.h"
#include "distance/mean_frame.h"
#include "distance/spd_frames.h"
#include "distance/spd_measures.h"
#include "frame/float_field.h"
#include "frame/frame.h"
#include "frame/labelled_text.h"
#include "frame/result_set.h"
#include "frame/series_loader.h"
#include "report/report.h"
#include "series/series_model.h"
#include "states/series_states.h"
#include "support/raw_named_files.h"
#include "support/test_settings.h"
#include "support/write_failures.h"
#include "ui/compare/diff_registry.h"
#include "ui/compare/diff_widget.h"
#include "ui/distance_widget.h"
#include "ui/matrix_widget.h"
#include "ui/states_panel.h"
#include "ui/timeline_widget.h"
#include "ui/view_image.h"
#include "view/chart_painter.h"
#include "view/picture_shapes.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>

namespace {

// What one run of the program left behind. The status stays -1, and both outputs stay empty, when
// the program did not start, ran out of time or crashed, so a comparison with an expected exit
// status fails.
struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the program and waits for it to end. `prepare` is called before the start, so it can set
// the standard input or a child modifier; an environment it sets would be replaced by the one set
// below.
Run runReport(const QStringList &arguments, const QString &workingDirectory = QString(),
              const std::function<void(QProcess &)> &prepare = {})
{
    QProcess process;
    if (prepare)
        prepare(process);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The program chooses its platform itself.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral(CORVANE_REPORT_BINARY), arguments);
    Run run;
    // Two minutes is the limit for one run. When it passes, the QProcess destructor kills the
    // program that is still running.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The marker text keeps a file that could not be opened apart from one that is empty, so a
// comparison with an empty array does not pass by accident.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Comparing bits tells 0 from -0 and sees a difference in the last place. QCOMPARE on two floats
// would let close values pass. The memcpy reads the bits without breaking the aliasing rules.
std::uint32_t bitsOf(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Any two NaNs count as the same, because a NaN written as "nan" does not keep its sign and
// payload bits.
bool sameFloat(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || bitsOf(a) == bitsOf(b);
}

// Uses the same field converter as the frame code, so a test does not add rounding of its own. The
// bytes are held in a local because the converter gets pointers into them.
float numberField(const QString &field, bool *ok)
{
    const QByteArray bytes = field.toUtf8();
    return convertFloatField(bytes.constData(), bytes.constData() + bytes.size(), ok);
}

// Writes a labelled frame file of `n` concepts whose cells come from `value`.
template <typename Value>
QString writeFrame(const QString &path, int n, Value value)
{
    Frame frame;
    frame.init(n);
    // `value` is called once per cell, row by row. With n = 3, k = 5 is row 1, column 2, counted
    // from 0. A `value` that draws random numbers therefore depends on this order.
    for (int k = 0; k < n * n; ++k)
        frame.data()[k] = value(k);
    frame.saveLabelled(path);
    return path;
}

// The measures as the chart applies them, on the files as Corvane loads them.
struct Expected
{
    // Held in the order of the files given, so an index here is the index the report uses.
    std::vector<Frame> frames;
    DistanceFunction f = nullptr;

    // The frames are read back from the files and not taken from memory, so rounding in the text
    // form and the diagonal set by the reader affect both sides alike.
    Expected(const QStringList &files, const QString &measure)
        : f(findDistanceFunction(measure))
    {
        for (const QString &file : files) {
            frames.emplace_back();
            frames.back().load(file);
        }
    }
    // The order of the arguments counts for a measure that is not symmetric: the first index is
    // the frame that distances are measured from.
    float distance(size_t i, size_t j) const { return f(frames[i], frames[j]); }
    double mean(size_t i) const
    {
        // Summed in double, with the frame's distance to itself included, and divided by the
        // number of frames. For distances 2, 0 and 2 from one of three frames this gives 4 / 3.
        // One NaN distance makes the whole mean NaN.
        double sum = 0.0;
        for (size_t j = 0; j < frames.size(); ++j)
            sum += distance(i, j);
        return sum / double(frames.size());
    }
    // The search as the chart's "Load Min/Max Distance" does it.
    int search(bool largest) const
    {
        // FLT_MIN is the smallest normal positive float and not the most negative one, so the
        // search for the largest passes over a mean of 0. If nothing beats the start value, index
        // 0 remains.
        float best = largest ? FLT_MIN : FLT_MAX;
        int index = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            const double m = mean(i);
            // A NaN mean fails both comparisons and is passed over. The best value is kept as a
            // float while `m` is a double: a mean of 4 / 3 is kept as 1.3333334, so in the search
            // for the smallest a later equal mean is still below it and takes its place.
            if (largest ? m > best : m < best) {
                best = float(m);
                index = int(i);
            }
        }
        return index;
    }
};

QStringList csvFields(const QString &line)
{
    // The fixtures' names hold no commas or quotes.
    return line.split(QLatin1Char(','));
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function and each of its data rows, so
// a row has a temporary folder to itself. A slot ending in _data fills the table for the slot
// named before it. Most tests start the program as a process and read its files; a few call the
// report code in this process, where process-wide settings such as the shrinkage must be put back.
class TestReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void writesTheMeasuresBitForBit_data();
    void writesTheMeasuresBitForBit();
    void matrixFileLoadsBackAsTheMeasures();
    void statesFollowTheDefinition_data();
    void statesFollowTheDefinition();
    void writesIntoTheCurrentFolderByDefault();
    void noFiniteMeanKeepsTheFirstFrame();
    void skipNonFiniteSearchesTheFiniteFrames_data();
    void skipNonFiniteSearchesTheFiniteFrames();
    void skipNonFiniteWithoutAChoice_data();
    void skipNonFiniteWithoutAChoice();
    void triangularFilesAreNamed();
    void sameNamedFilesAreNamedByTheirFolders();

    void refusesWithoutWriting_data();
    void refusesWithoutWriting();
    void failedRunLeavesEarlierResults();
    void unusableOutputFolder();
    void failedWriteLeavesEveryEarlierResult_data();
    void failedWriteLeavesEveryEarlierResult();
    void folderInUseIsRefused();
    void aRunReplacesTheEarlierSetWhole_data();
    void aRunReplacesTheEarlierSetWhole();
    void everyMoveOfACommitLeavesOneWholeSet_data();
    void everyMoveOfACommitLeavesOneWholeSet();
    void checkTellsAWholeSetFromAMixedOne_data();
    void checkTellsAWholeSetFromAMixedOne();
    void fileSizeSignalIsAFailedWrite();
    void matrixTheDiskCannotHoldIsRefused();

    void spdMeasuresNameTheFramesTakingNoPart_data();
    void spdMeasuresNameTheFramesTakingNoPart();
    void shrinkageLetsRankDeficientFramesTakePart();
    void meanCentreWritesTheMeanFrame_data();
    void meanCentreWritesTheMeanFrame();
    void meanCentreChartIsTheWindowsPixels();
    void shrinkageIsRecordedOnlyWhenItCounts();
    void helpAndVersion();
    void filesFromAListAreTheArguments();
    void filesNamedByInvalidUtf8Load();
    void namesThatAreNotUtf8StayDistinctInEveryFile();
    void progressOnlyWhenShown();
    void longPassShowsHowLongItHasMeasured();
    void imagesAreTheWindowsPixels();
    void matrixAndTimelineAreTheViewsPixels_data();
    void matrixAndTimelineAreTheViewsPixels();
    void matrixAndTimelineInEveryFormat_data();
    void matrixAndTimelineInEveryFormat();
    void vectorImagesHoldTheirText_data();
    void vectorImagesHoldTheirText();
    void namesReachTheTerminalAsText_data();
    void namesReachTheTerminalAsText();
    void largeVectorImagesAreRefused_data();
    void largeVectorImagesAreRefused();

private:
    QStringList series(int frames, int concepts, unsigned seed);

    // Owned by the test object between init() and cleanup(). It is a pointer so that each data row
    // can have a new folder.
    QTemporaryDir *dir = nullptr;
};

void TestReport::initTestCase()
{
    // The program runs in a process of its own, so the registration here serves the measures that
    // the tests apply themselves.
    registerDistanceFunctions();
}

void TestReport::init()
{
    // A new folder for each row keeps results of an earlier row from being found by entryList() or
    // replaced by the next run.
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
}

void TestReport::cleanup()
{
    // The destructor removes the folder with all that the row wrote into it.
    delete dir;
    dir = nullptr;
}

// Writes f0.csv, f1.csv and so on into "in" and returns their paths in that order. The same seed
// gives the same cells, so a test can load the files again and expect equal numbers. A second call
// in one row writes over the files of the first.
QStringList TestReport::series(int frames, int concepts, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-4.0f, 4.0f);
    QDir().mkpath(dir->filePath(QStringLiteral("in")));
    QStringList files;
    // The factor goes 1, 2, 3, 1 and so on, which spreads the frames' sizes and so their mean
    // distances. The cells are drawn one by one, so the two triangles differ and the frames are
    // not symmetric.
    for (int i = 0; i < frames; ++i)
        files << writeFrame(dir->filePath(QStringLiteral("in/f%1.csv").arg(i)), concepts,
                            [&](int) { return uniform(random) * float(1 + i % 3); });
    return files;
}

void TestReport::writesTheMeasuresBitForBit_data()
{
    QTest::addColumn<QString>("measure");
    QTest::addColumn<QString>("centre");
    for (const BuiltinMeasure &builtin : builtinMeasures()) {
        const char *const measure = builtin.name;
        // The series is no SPD frames: the SPD measures have their own test
        // (spdMeasuresNameTheFramesTakingNoPart).
        if (isSpdMeasure(builtin.function))
            continue;
        // Three of the centres are words the option knows; the last is the name of a frame, which
        // tests the choice by name.
        for (const char *centre : { "first", "min", "max", "f3.csv" })
            QTest::addRow("%s, %s", measure, centre)
                << QString::fromLatin1(measure) << QString::fromLatin1(centre);
    }
}

void TestReport::writesTheMeasuresBitForBit()
{
    QFETCH(QString, measure);
    QFETCH(QString, centre);
    // Seven frames leave room for index 3, the frame behind the centre "f3.csv" in the table.
    const QStringList files = series(7, 5, 11);
    // Neither "out" nor "nested" exists yet, so the run has to create both levels.
    const QString output = dir->filePath(QStringLiteral("out/nested"));
    const Run run =
        runReport(QStringList { QStringLiteral("--measure"), measure, QStringLiteral("-c"), centre,
                                QStringLiteral("-o"), output }
                  + files);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray()); // not a terminal: no progress
    QCOMPARE(run.out, QByteArray());
    // entryList() gives the names sorted and leaves out hidden files, so the lock file in the
    // folder does not count here.
    QCOMPARE(QDir(output).entryList(QDir::Files),
             (QStringList { QStringLiteral("distances.csv"), QStringLiteral("report.json") }));

    const Expected expected(files, measure);
    const int least = expected.search(false);
    const int greatest = expected.search(true);
    // Maps the option's text to the index expected in the report; what is left after the three
    // words is "f3.csv", hence 3.
    const int centreIndex = centre == QLatin1String("first") ? 0
                            : centre == QLatin1String("min") ? least
                            : centre == QLatin1String("max") ? greatest
                                                             : 3;
    QVERIFY(least != greatest); // the fixture tells the searches apart

    const QStringList lines = QString::fromUtf8(readAll(output + QStringLiteral("/distances.csv")))
                                  .split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), files.size() + 2); // header, rows, the empty rest after the last '\n'
    QCOMPARE(lines.first(), QStringLiteral("frame,distance,mean_distance"));
    QCOMPARE(lines.last(), QString());
    for (int i = 0; i < files.size(); ++i) {
        const QStringList fields = csvFields(lines[i + 1]);
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields[0], QStringLiteral("f%1.csv").arg(i));
        bool ok = false;
        // The distance goes from the centre to the frame, in that order, as a measure need not
        // give the same number the other way round.
        QCOMPARE(bitsOf(numberField(fields[1], &ok)),
                 bitsOf(expected.distance(size_t(centreIndex), size_t(i))));
        QVERIFY(ok);
        // The mean is worked out in double and written at float precision, so it is narrowed
        // before the bits are compared.
        QCOMPARE(bitsOf(numberField(fields[2], &ok)), bitsOf(float(expected.mean(size_t(i)))));
        QVERIFY(ok);
    }

    QJsonParseError error;
    const QJsonObject report =
        QJsonDocument::fromJson(readAll(output + QStringLiteral("/report.json")), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(report[QStringLiteral("program")].toString(), QStringLiteral("corvane-report"));
    QCOMPARE(report[QStringLiteral("version")].toString(), QStringLiteral(CORVANE_VERSION));
    QCOMPARE(report[QStringLiteral("measure")].toString(), measure);
    const QJsonObject centreEntry = report[QStringLiteral("centre")].toObject();
    QCOMPARE(centreEntry[QStringLiteral("index")].toInt(-1), centreIndex);
    QCOMPARE(centreEntry[QStringLiteral("name")].toString(),
             QStringLiteral("f%1.csv").arg(centreIndex));
    // A frame name is reported as "name" and a word as itself. The second condition is needed
    // because "first" begins with an f as well.
    QCOMPARE(centreEntry[QStringLiteral("chosen_by")].toString(),
             centre.startsWith(QLatin1Char('f')) && centre != QLatin1String("first")
                 ? QStringLiteral("name")
                 : centre);
    // Both ends of the search are in the report whatever centre was asked for, so they are checked
    // in each row.
    for (const auto &[key, index] : { std::pair<const char *, int> { "min", least },
                                      std::pair<const char *, int> { "max", greatest } }) {
        const QJsonObject entry = report[QLatin1String(key)].toObject();
        QCOMPARE(entry[QStringLiteral("index")].toInt(-1), index);
        QCOMPARE(entry[QStringLiteral("name")].toString(), QStringLiteral("f%1.csv").arg(index));
        // JSON numbers are read as doubles; at float precision they have to be the same mean as in
        // distances.csv.
        QCOMPARE(bitsOf(float(entry[QStringLiteral("mean_distance")].toDouble())),
                 bitsOf(float(expected.mean(size_t(index)))));
    }
    QCOMPARE(report[QStringLiteral("frame_count")].toInt(), 7);
    QCOMPARE(report[QStringLiteral("concept_count")].toInt(), 5);
    // The paths stand as they were given on the command line, in the same order and with their
    // folders, unlike the short names used elsewhere.
    QCOMPARE(report[QStringLiteral("files")].toArray().toVariantList(), QVariant(files).toList());
    // The member is absent, not empty, when no states were asked for.
    QVERIFY(!report.contains(QStringLiteral("states")));
}

void TestReport::matrixFileLoadsBackAsTheMeasures()
{
    // Four concepts here, and the file added below must have four as well, or the run would refuse
    // it as incompatible.
    QStringList files = series(6, 4, 5);
    // Two folders' files of one name: the labels stay distinct.
    QDir().mkpath(dir->filePath(QStringLiteral("other")));
    // Added last, so this second f1.csv is frame 6 and the one in "in" stays frame 1.
    files << writeFrame(dir->filePath(QStringLiteral("other/f1.csv")), 4,
                        [](int k) { return float(k % 5) * 0.75f; });
    const QString output = dir->filePath(QStringLiteral("out"));
    // Takes the long forms of the options, where other tests use the short ones, and -q for a run
    // without progress.
    const Run run = runReport(QStringList { QStringLiteral("--centre"), QStringLiteral("max"),
                                            QStringLiteral("--matrix"), QStringLiteral("--output"),
                                            output, QStringLiteral("-q") }
                              + files);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray());

    // No measure was given to the run, so this also pins Simple Distance as the default.
    const Expected expected(files, QStringLiteral("Simple Distance"));
    Frame matrix;
    matrix.load(output + QStringLiteral("/matrix.csv"));
    // The labelled matrix is itself a frame file: as many concepts as there were frames, with the
    // frames' names as labels.
    QCOMPARE(matrix.conceptCount(), files.size());
    // Named by their folders, as every consumer names them.
    QCOMPARE(matrix.conceptName(1), QStringLiteral("in/f1.csv"));
    QCOMPARE(matrix.conceptName(6), QStringLiteral("other/f1.csv"));
    for (int i = 0; i < matrix.conceptCount(); ++i) {
        for (int j = 0; j < matrix.conceptCount(); ++j) {
            if (i != j) // the reader sets the diagonal to 0
                QVERIFY2(sameFloat(matrix.cell(i, j), expected.distance(size_t(i), size_t(j))),
                         qPrintable(QStringLiteral("(%1, %2)").arg(i).arg(j)));
        }
    }
}

void TestReport::statesFollowTheDefinition_data()
{
    QTest::addColumn<QString>("measure");
    QTest::addColumn<int>("k");
    QTest::newRow("Simple Distance, 3 states") << QStringLiteral("Simple Distance") << 3;
    QTest::newRow("Correlation Distance, 2 states") << QStringLiteral("Correlation Distance") << 2;
    QTest::newRow("Largest Difference, 4 states") << QStringLiteral("Largest Difference") << 4;
}

// The states of a series with a frame that takes no part, against the literal
// partition on the distances measured here.
void TestReport::statesFollowTheDefinition()
{
    QFETCH(QString, measure);
    QFETCH(int, k);
    QStringList files = series(10, 4, 21);
    // Cell 6 of a four-concept frame is row 1, column 2, off the diagonal, so the NaN survives the
    // reader. At position 4 the frame has neighbours on both sides, and the numbering of the
    // others must not shift.
    files.insert(4, writeFrame(dir->filePath(QStringLiteral("in/holey.csv")), 4, [](int c) {
                     return c == 6 ? std::numeric_limits<float>::quiet_NaN() : 1.0f;
                 }));
    const QString output = dir->filePath(QStringLiteral("out"));
    const Run run =
        runReport(QStringList { QStringLiteral("--states"), QString::number(k),
                                QStringLiteral("-m"), measure, QStringLiteral("-o"), output }
                  + files);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(QDir(output).entryList(QDir::Files),
             (QStringList { QStringLiteral("distances.csv"), QStringLiteral("report.json"),
                            QStringLiteral("states.csv"), QStringLiteral("transitions.csv") }));

    const Expected expected(files, measure);
    const size_t n = size_t(files.size());
    // One row per frame: the distance from i to j stands at i * n + j. With n = 11 the distance of
    // frame 4 to itself is element 48.
    std::vector<float> table(n * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            table[i * n + j] = expected.distance(i, j);
    QVERIFY(std::isnan(table[4 * n + 4])); // the fixture leaves a frame out
    // The literal partition is the reference here. describeStates() then derives the sizes, dwell
    // times, silhouettes and transitions from it, so the files are compared with a result worked
    // out in this process.
    const SeriesStates states =
        describeStates(table.data(), n, partitionByMedoidsLiteral(table.data(), n, k));
    // Names come from the loaded frames, in the series' order, so an index in the states can be
    // turned into the name the files show.
    const auto nameOf = [&](int i) { return expected.frames[size_t(i)].name(); };

    const QStringList lines =
        QString::fromUtf8(readAll(output + QStringLiteral("/states.csv"))).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), files.size() + 2);
    QCOMPARE(lines.first(), QStringLiteral("frame,state,silhouette"));
    for (size_t i = 0; i < n; ++i) {
        const QStringList fields = csvFields(lines[int(i) + 1]);
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields[0], nameOf(int(i)));
        // States are counted from 1 in the file; 0 is kept for a frame in no state.
        QCOMPARE(fields[1].toInt(), states.state[i]);
        bool ok = false;
        QVERIFY(sameFloat(numberField(fields[2], &ok), states.silhouette[i]));
        QVERIFY(ok);
    }
    QCOMPARE(lines[5], QStringLiteral("holey.csv,0,nan"));

    // A square table of k states with labels on both sides, read with the reader for labelled
    // text. The cells are compared as floats because that is what the reader holds.
    LabelledText transitions;
    readLabelledText(readAll(output + QStringLiteral("/transitions.csv")), transitions);
    QCOMPARE(transitions.status, LabelledText::Ok);
    QCOMPARE(transitions.count, k);
    for (int a = 0; a < k; ++a) {
        QCOMPARE(transitions.names[size_t(a)], QStringLiteral("state %1").arg(a + 1));
        for (int b = 0; b < k; ++b)
            QCOMPARE(transitions.cells[size_t(a * k + b)],
                     float(states.transitions[size_t(a)][size_t(b)]));
    }

    const QJsonObject report =
        QJsonDocument::fromJson(readAll(output + QStringLiteral("/report.json")))
            .object()[QStringLiteral("states")]
            .toObject();
    QCOMPARE(report[QStringLiteral("k")].toInt(), k);
    // JSON has no NaN, so a number that does not exist is written as null and becomes a NaN again
    // here.
    const auto doubles = [](const QJsonValue &value) {
        std::vector<double> out;
        for (const QJsonValue &item : value.toArray())
            out.push_back(item.isNull() ? std::numeric_limits<double>::quiet_NaN()
                                        : item.toDouble());
        return out;
    };
    const auto strings = [](const QJsonValue &value) {
        QStringList out;
        for (const QJsonValue &item : value.toArray())
            out << item.toString();
        return out;
    };
    // The sizes are counts, but are gathered as doubles so that one helper can read this list and
    // the lists of means.
    QStringList medoids;
    std::vector<double> sizes;
    for (int s = 0; s < k; ++s) {
        medoids << nameOf(states.medoids[size_t(s)]);
        sizes.push_back(states.sizes[size_t(s)]);
    }
    QCOMPARE(strings(report[QStringLiteral("medoids")]), medoids);
    QCOMPARE(doubles(report[QStringLiteral("sizes")]), sizes);
    // Written in the shortest round-trip form: read back to the same doubles.
    QCOMPARE(doubles(report[QStringLiteral("mean_silhouette")]), states.meanSilhouette);
    QCOMPARE(doubles(report[QStringLiteral("mean_dwell")]), states.meanDwell);
    // The same transitions as in the CSV file, here as one array per state and compared at full
    // double precision.
    const QJsonArray rows = report[QStringLiteral("transitions")].toArray();
    QCOMPARE(rows.size(), k);
    for (int a = 0; a < k; ++a) {
        std::vector<double> row(states.transitions[size_t(a)].begin(),
                                states.transitions[size_t(a)].end());
        QCOMPARE(doubles(rows[a]), row);
    }
    // The frame without a state is named here as well, so a reader of the report alone can see
    // that it is missing.
    QCOMPARE(strings(report[QStringLiteral("left_out")]),
             QStringList { QStringLiteral("holey.csv") });
}

void TestReport::writesIntoTheCurrentFolderByDefault()
{
    // The inputs are given with their full paths, so the other working folder does not keep the
    // program from finding them.
    const QStringList files = series(3, 3, 2);
    const QString here = dir->filePath(QStringLiteral("here"));
    QVERIFY(QDir().mkpath(here));
    // Without -o the results go to the folder the program was started in. It exists already and is
    // empty.
    const Run run = runReport(files, here);
    QCOMPARE(run.status, 0);
    QCOMPARE(QDir(here).entryList(QDir::Files),
             (QStringList { QStringLiteral("distances.csv"), QStringLiteral("report.json") }));
}

void TestReport::noFiniteMeanKeepsTheFirstFrame()
{
    QDir().mkpath(dir->filePath(QStringLiteral("in")));
    // All cells are NaN. The reader sets the diagonal to 0, but the cells beside it stay NaN and
    // with them each distance.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const QStringList files = {
        writeFrame(dir->filePath(QStringLiteral("in/a.csv")), 2, [&](int) { return nan; }),
        writeFrame(dir->filePath(QStringLiteral("in/b.csv")), 2, [&](int) { return nan; }),
    };
    const QString output = dir->filePath(QStringLiteral("out"));
    const Run run = runReport(
        QStringList { QStringLiteral("-c"), QStringLiteral("max"), QStringLiteral("-o"), output }
        + files);
    QCOMPARE(run.status, 0);
    // A search that finds nothing is a note and not a failure: the status stays 0 and the files
    // are written with the first frame as the centre.
    QCOMPARE(run.err, QByteArray("corvane-report: No frame has a finite mean distance to all "
                                 "frames, so the search cannot choose a centre; the first frame "
                                 "is the centre.\n"));
    const QJsonObject report =
        QJsonDocument::fromJson(readAll(output + QStringLiteral("/report.json"))).object();
    const QJsonObject centre = report[QStringLiteral("centre")].toObject();
    QCOMPARE(centre[QStringLiteral("index")].toInt(-1), 0);
    // No search chose it: the report says so, and why.
    QCOMPARE(centre[QStringLiteral("chosen_by")].toString(), QStringLiteral("first"));
    QCOMPARE(centre[QStringLiteral("why")].toString(),
             QStringLiteral("No frame has a finite mean distance to all frames, so the search "
                            "cannot choose a centre."));
    // The list belongs to --skip-nonfinite; without the option no frame was left out of the
    // search, so the member is absent.
    QVERIFY(!report.contains(QStringLiteral("left_out_not_finite")));
    // The entry for the largest mean is still there, but its value is null, as JSON cannot hold a
    // NaN.
    QVERIFY(report[QStringLiteral("max")].toObject()[QStringLiteral("mean_distance")].isNull());
    QCOMPARE(readAll(output + QStringLiteral("/distances.csv")),
             QByteArray("frame,distance,mean_distance\na.csv,nan,nan\nb.csv,nan,nan\n"));
}

void TestReport::triangularFilesAreNamed()
{
    QVERIFY(QDir().mkpath(dir->filePath(QStringLiteral("in"))));
    // Writes the text as it stands, because saveLabelled() would write both triangles. The path
    // comes back only if all bytes were written.
    const auto write = [&](const QString &name, const QByteArray &content) {
        const QString path = dir->filePath(QStringLiteral("in/") + name);
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() ? path
                                                                                        : QString();
    };
    // Upper and lower triangles left empty, and one file in full.
    const QStringList files = {
        write(QStringLiteral("upper.csv"), ",a,b,c\na,1,,\nb,0.5,1,\nc,0.25,0.125,1\n"),
        write(QStringLiteral("full.csv"), ",a,b,c\na,1,0.5,0.25\nb,0.5,1,0.125\nc,0.25,0.125,1\n"),
        write(QStringLiteral("lower.csv"), ",a,b,c\na,1,0.5,0.25\nb,,1,0.125\nc,,,1\n"),
    };
    const QString output = dir->filePath(QStringLiteral("out"));
    const Run run = runReport(QStringList { QStringLiteral("-o"), output } + files);
    QCOMPARE(run.status, 0);
    const QJsonObject report =
        QJsonDocument::fromJson(readAll(output + QStringLiteral("/report.json"))).object();
    // Only the files whose missing half was filled in are listed, in the order given; full.csv
    // stands between them and is not named.
    QCOMPARE(report[QStringLiteral("filled_by_symmetry")].toArray(),
             QJsonArray({ QStringLiteral("upper.csv"), QStringLiteral("lower.csv") }));
    // Mirrored, every frame equals the full one: all distances are 0.
    QCOMPARE(readAll(output + QStringLiteral("/distances.csv")),
             QByteArray("frame,distance,mean_distance\nupper.csv,0,0\nfull.csv,0,0\nlower.csv,0,"
                        "0\n"));

    // Without a triangular file the member is left out.
    const Run plain = runReport(QStringList { QStringLiteral("-o"), output } + files.mid(1, 1));
    // This run has one frame only, full.csv, and writes into the same folder, so the report read
    // next is a new one and not the earlier one.
    QCOMPARE(plain.status, 0);
    QVERIFY(!QJsonDocument::fromJson(readAll(output + QStringLiteral("/report.json")))
                 .object()
                 .contains(QStringLiteral("filled_by_symmetry")));
}

void TestReport::skipNonFiniteSearchesTheFiniteFrames_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("min") << QStringLiteral("min");
    QTest::newRow("max") << QStringLiteral("max");
}

void TestReport::skipNonFiniteSearchesTheFiniteFrames()
{
    QFETCH(QString, which);
    // Here --skip-nonfinite is given: the frame with a NaN must not spoil the means of the others,
    // and the search goes on among the finite ones.
    QDir().mkpath(dir->filePath(QStringLiteral("in")));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Four frames a little apart; the second holds one NaN.
    QStringList files;
    for (int k = 0; k < 4; ++k) {
        // The term 3 * k * k shifts the pattern from frame to frame. For k = 2, cell 1 is (7 + 12)
        // % 11 = 8, divided by 4, so 2. Only cell 5 of frame 1, which is row 1, column 2, is a
        // NaN.
        files << writeFrame(dir->filePath(QStringLiteral("in/f%1.csv").arg(k)), 3, [&](int cell) {
            return k == 1 && cell == 5 ? nan : float((cell * 7 + k * k * 3) % 11) / 4.0f;
        });
    }
    const QString output = dir->filePath(QStringLiteral("out"));
    const Run run = runReport(QStringList { QStringLiteral("-c"), which, QStringLiteral("-o"),
                                            output, QStringLiteral("--skip-nonfinite") }
                              + files);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray());
    // The chart's search, here, over the three finite frames alone.
    const QStringList finite { files[0], files[2], files[3] };
    const int found =
        Expected(finite, QStringLiteral("Simple Distance")).search(which == QLatin1String("max"));
    // The search ran over frames 0, 2 and 3, so its index has to be put back into the series of
    // four: 0 stays 0, 1 becomes 2 and 2 becomes 3.
    const int expected = found == 0 ? 0 : found + 1;
    const QJsonObject report =
        QJsonDocument::fromJson(readAll(output + QStringLiteral("/report.json"))).object();
    const QJsonObject centre = report[QStringLiteral("centre")].toObject();
    QCOMPARE(centre[QStringLiteral("index")].toInt(-1), expected);
    QCOMPARE(centre[QStringLiteral("chosen_by")].toString(), which);
    // The frame left out is named with its index in the whole series, not in the shortened one.
    const QJsonArray leftOut = report[QStringLiteral("left_out_not_finite")].toArray();
    QCOMPARE(leftOut.size(), 1);
    QCOMPARE(leftOut[0].toObject()[QStringLiteral("index")].toInt(-1), 1);
    QCOMPARE(leftOut[0].toObject()[QStringLiteral("name")].toString(), QStringLiteral("f1.csv"));
}

void TestReport::skipNonFiniteWithoutAChoice_data()
{
    QTest::addColumn<QList<float>>("offDiagonal"); // each frame's two off-diagonal cells
    QTest::addColumn<int>("centre");
    QTest::addColumn<QList<int>>("leftOut");
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("said");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const QString noFiniteFrame = QStringLiteral(
        "No frame has values that are all finite, so the search cannot choose a centre.");
    // Both frames hold a NaN, each in another cell. Nothing is left to search, so the first frame
    // of the series is the centre and both are listed as left out.
    QTest::newRow("no frame finite")
        << QList<float> { nan, 1, 2, nan } << 0 << QList<int> { 0, 1 } << noFiniteFrame
        << QStringLiteral("No frame has values that are all finite, so the search cannot choose "
                          "a centre; the first frame is the centre.");
    // The finite frames' distance overflows the float range: no finite mean
    // among them, so the search's fallback, the first of them, is the centre.
    QTest::newRow("finite frames, no finite mean")
        << QList<float> { nan, 0, 3e38f, 3e38f, -3e38f, -3e38f } << 1 << QList<int> { 0 }
        << QStringLiteral("No frame whose values are all finite has a finite mean distance to "
                          "those frames, so the search cannot choose a centre.")
        << QStringLiteral("No frame whose values are all finite has a finite mean distance to "
                          "those frames, so the search cannot choose a centre; the first of "
                          "them is the centre.");
}

void TestReport::skipNonFiniteWithoutAChoice()
{
    QFETCH(QList<float>, offDiagonal);
    QFETCH(int, centre);
    QFETCH(QList<int>, leftOut);
    QFETCH(QString, why);
    QFETCH(QString, said);
    QVERIFY(QDir().mkpath(dir->filePath(QStringLiteral("in"))));
    QStringList files;
    // Two cells per frame: four numbers make two frames, six make three.
    for (int k = 0; k < int(offDiagonal.size()) / 2; ++k) {
        files << writeFrame(dir->filePath(QStringLiteral("in/f%1.csv").arg(k)), 2, [&](int cell) {
            // Cells 1 and 2 are the two off the diagonal of a 2 x 2 frame. For k = 1 they take
            // elements 2 and 3 of the list; the diagonal is 0.
            return cell == 1 || cell == 2 ? offDiagonal[2 * k + cell - 1] : 0.0f;
        });
    }
    const QString output = dir->filePath(QStringLiteral("out"));
    // The reason does not depend on which end was searched for, so both words must give the same
    // output. The second run replaces the results of the first.
    for (const char *which : { "min", "max" }) {
        const Run run = runReport(QStringList { QStringLiteral("-c"), QLatin1String(which),
                                                QStringLiteral("-o"), output,
                                                QStringLiteral("--skip-nonfinite") }
                                  + files);
        QCOMPARE(run.status, 0);
        // The text on standard error also says which frame was taken instead; the "why" in the
        // report gives the reason alone.
        QCOMPARE(run.err, (QStringLiteral("corvane-report: ") + said + QLatin1Char('\n')).toUtf8());
        const QJsonObject report =
            QJsonDocument::fromJson(readAll(output + QStringLiteral("/report.json"))).object();
        const QJsonObject centreEntry = report[QStringLiteral("centre")].toObject();
        // No search chose the centre: never "min" or "max".
        QCOMPARE(centreEntry[QStringLiteral("chosen_by")].toString(), QStringLiteral("first"));
        QCOMPARE(centreEntry[QStringLiteral("why")].toString(), why);
        QCOMPARE(centreEntry[QStringLiteral("index")].toInt(-1), centre);
        QList<int> shownLeftOut;
        // Indices are compared as a list, so the order of the frames left out is checked as well
        // as which they are.
        for (const QJsonValue &entry : report[QStringLiteral("left_out_not_finite")].toArray())
            shownLeftOut << entry.toObject()[QStringLiteral("index")].toInt(-1);
        QCOMPARE(shownLeftOut, leftOut);
    }
}

void TestReport::sameNamedFilesAreNamedByTheirFolders()
{
    // One folder per period, every file named corr.csv.
    QStringList files;
    for (int year = 2019; year <= 2021; ++year) {
        const QString folder = dir->filePath(QStringLiteral("in/%1").arg(year));
        QVERIFY(QDir().mkpath(folder));
        // The years give off-diagonal cells of 1, 2 and 3, and the diagonal is 0, so the distances
        // can be worked out by hand.
        files << writeFrame(folder + QStringLiteral("/corr.csv"), 2, [&](int cell) {
            return cell == 1 || cell == 2 ? float(year - 2018) : 0;
        });
    }
    const QString output = dir->filePath(QStringLiteral("out"));
    // The name with its folder works for both options that take names, --centre and --compare, and
    // it is the same name that the files show.
    const Run run = runReport(QStringList { QStringLiteral("-c"), QStringLiteral("2020/corr.csv"),
                                            QStringLiteral("--compare"),
                                            QStringLiteral("2021/corr.csv,2019/corr.csv"),
                                            QStringLiteral("-o"), output }
                              + files);
    QCOMPARE(run.status, 0);
    const QJsonObject report =
        QJsonDocument::fromJson(readAll(output + QStringLiteral("/report.json"))).object();
    const QJsonObject centre = report[QStringLiteral("centre")].toObject();
    QCOMPARE(centre[QStringLiteral("name")].toString(), QStringLiteral("2020/corr.csv"));
    QCOMPARE(centre[QStringLiteral("index")].toInt(-1), 1);
    QCOMPARE(centre[QStringLiteral("chosen_by")].toString(), QStringLiteral("name"));
    // Cells 1, 2 and 3 off the diagonal: Simple Distances 2, 0 and 2 from
    // the centre, means 6 / 3, 4 / 3 and 6 / 3 (as floats).
    QCOMPARE(readAll(output + QStringLiteral("/distances.csv")),
             QByteArray("frame,distance,mean_distance\n2019/corr.csv,2,2\n2020/corr.csv,0,"
                        "1.3333334\n2021/corr.csv,2,2\n"));

    // The file name alone names no one frame any more.
    const Run bare =
        runReport(QStringList { QStringLiteral("-c"), QStringLiteral("corr.csv"),
                                QStringLiteral("-o"), dir->filePath(QStringLiteral("bare")) }
                  + files);
    // Status 2, as for a wrong option: the files were all good, but the name given does not choose
    // one of them.
    QCOMPARE(bare.status, 2);
    QCOMPARE(bare.err, QByteArray("corvane-report: --centre: No frame is named \"corr.csv\".\n"));
}

void TestReport::refusesWithoutWriting_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>(
        "extraFile"); // added after the good series: "missing", "garbage", "small"
    // 2 stands for options that cannot be followed, among them names that match no frame; 1 for
    // files, data or writes that failed once the options were accepted.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // a line of standard error; %1 is the extra file

    // The hint comes with mistakes that the command line alone shows. Messages that need the
    // series, such as a name no frame has, come without it.
    const QString usage = QStringLiteral("\nTry 'corvane-report --help' for the options.");
    QTest::newRow("unknown option")
        << QStringList { QStringLiteral("--bogus") } << QString() << 2
        << QStringLiteral("corvane-report: Unknown option 'bogus'.") + usage;
    // Measure names are matched with their case, so the lower-case form of a real name is refused,
    // and the message lists the names that exist.
    QTest::newRow("unknown measure")
        << QStringList { QStringLiteral("-m"), QStringLiteral("simple distance") } << QString() << 2
        << QStringLiteral("corvane-report: Unknown measure \"simple distance\"; the measures are "
                          "\"Affine-Invariant Distance\", \"Correlation Distance\", "
                          "\"Euclidean Distance\", \"Fisher z Distance\", "
                          "\"Largest Difference\", \"Log-Cholesky Distance\", "
                          "\"Log-Det Distance\", \"Log-Euclidean Distance\", "
                          "\"Population Stdev\", \"Sample Stdev\", \"Simple Distance\".")
               + usage;
    // In order: no height, a width of 0, an empty height, a width above 16384, a negative width,
    // and a third number.
    for (const char *size : { "800", "0x10", "10x", "20000x10", "-5x5", "8x8x8" })
        QTest::addRow("bad size %s", size)
            << QStringList { QStringLiteral("--size"), QString::fromLatin1(size) } << QString() << 2
            << QStringLiteral("corvane-report: Bad image size \"%1\": give WxH, each from 1 to "
                              "16384 pixels, e.g. 800x800.")
                       .arg(QString::fromLatin1(size))
                   + usage;
    QTest::newRow("bad image format")
        << QStringList { QStringLiteral("--images"), QStringLiteral("jpg") } << QString() << 2
        << QStringLiteral("corvane-report: Unknown image format \"jpg\": use png, svg or pdf.")
               + usage;
    QTest::newRow("compare with one name")
        << QStringList { QStringLiteral("--compare"), QStringLiteral("f1.csv") } << QString() << 2
        << QStringLiteral("corvane-report: --compare needs two or more frame names, separated "
                          "by commas.")
               + usage;
    // Frame names are matched with their case too: the series has f1.csv and no F1.csv.
    QTest::newRow("no centre name")
        << QStringList { QStringLiteral("-c"), QStringLiteral("F1.csv") } << QString() << 2
        << QStringLiteral("corvane-report: --centre: No frame is named \"F1.csv\".");
    // The twin is f1.csv given a second time. Two frames then carry the name, and the program does
    // not choose between them.
    QTest::newRow("centre name twice")
        << QStringList { QStringLiteral("-c"), QStringLiteral("f1.csv") } << QStringLiteral("twin")
        << 2
        << QStringLiteral("corvane-report: --centre: 2 frames are named \"f1.csv\"; name one that "
                          "is unique.");
    QTest::newRow("compare name unknown")
        << QStringList { QStringLiteral("--compare"), QStringLiteral("f0.csv,f9.csv") } << QString()
        << 2 << QStringLiteral("corvane-report: --compare: No frame is named \"f9.csv\".");
    // 1 and 21 lie just outside the allowed 2 to 20; the other two are not numbers at all.
    for (const char *count : { "1", "21", "three", "" })
        QTest::addRow("states \"%s\"", count)
            << QStringList { QStringLiteral("--states"), QString::fromLatin1(count) } << QString()
            << 2
            << QStringLiteral("corvane-report: --states needs a number of states from 2 to 20, "
                              "not \"%1\".")
                       .arg(QString::fromLatin1(count))
                   + usage;
    // The lower end 0 is allowed and the upper end 1 is not, so 1 itself is tried. "nan" is
    // refused although many parsers take it as a number.
    for (const char *alpha : { "1", "-0.1", "nan", "a tenth", "" })
        QTest::addRow("shrinkage \"%s\"", alpha)
            << QStringList { QStringLiteral("--shrinkage"), QString::fromLatin1(alpha) }
            << QString() << 2
            << QStringLiteral("corvane-report: --shrinkage needs a number from 0 up to but not "
                              "including 1, not \"%1\".")
                       .arg(QString::fromLatin1(alpha))
                   + usage;
    // Three frames cannot fill four states. The count alone shows it, hence status 2.
    QTest::newRow("states past the frames")
        << QStringList { QStringLiteral("--states"), QStringLiteral("4") } << QString() << 2
        << QStringLiteral("corvane-report: --states: 4 states need at least 4 frames; the series "
                          "has 3.");
    // Four frames would be enough, but the one with a NaN takes no part and three remain. This
    // shows only in the data, hence status 1 and another message.
    QTest::newRow("states past the frames taking part")
        << QStringList { QStringLiteral("--states"), QStringLiteral("4") } << QStringLiteral("nan")
        << 1
        << QStringLiteral("corvane-report: --states: only 3 of the 4 frames take part (a frame "
                          "whose distance to itself is nan or inf takes none), too few for 4 "
                          "states.");
    QTest::newRow("missing file") << QStringList() << QStringLiteral("missing") << 1
                                  << QStringLiteral(
                                         "corvane-report: %1: The file could not be opened: "
                                         "it is missing, unreadable, or not a regular file.");
    // Only the file's name is pinned; the reason after it is the reader's own.
    QTest::newRow("garbage file") << QStringList() << QStringLiteral("garbage") << 1
                                  << QStringLiteral("corvane-report: %1: ");
    QTest::newRow("incompatible file")
        << QStringList() << QStringLiteral("small") << 1
        << QStringLiteral("corvane-report: %1: Its concepts differ from the first frame's");
}

// Runs the program once with options or a file it must refuse, and checks the status, the message
// and that no output folder appears.
void TestReport::refusesWithoutWriting()
{
    QFETCH(QStringList, options);
    QFETCH(QString, extraFile);
    QFETCH(int, status);
    QFETCH(QString, message);
    QStringList files = series(3, 3, 9);
    QString extra;
    if (extraFile == QLatin1String("missing")) {
        extra = dir->filePath(QStringLiteral("in/none.csv"));
    } else if (extraFile == QLatin1String("garbage")) {
        extra = dir->filePath(QStringLiteral("in/garbage.csv"));
        QFile file(extra);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The first line has two values and the second has three, one of them a word, so the file
        // is wrong in more than one way.
        file.write("1,2\nthree,4,5\n");
    } else if (extraFile == QLatin1String("small")) {
        extra = writeFrame(dir->filePath(QStringLiteral("in/small.csv")), 2,
                           [](int k) { return float(k); });
    } else if (extraFile == QLatin1String("nan")) {
        // Three concepts as in the rest of the series, so the frame is compatible, and only its
        // NaN at row 0, column 1 keeps it out of the states.
        extra = writeFrame(dir->filePath(QStringLiteral("in/nan.csv")), 3, [](int k) {
            return k == 1 ? std::numeric_limits<float>::quiet_NaN() : float(k);
        });
    } else if (extraFile == QLatin1String("twin")) {
        // The same file given twice: two frames of one name.
        extra = dir->filePath(QStringLiteral("in/f1.csv"));
    }
    // Put second, not first: the first frame sets the concepts that the others are compared with,
    // so it has to be a good one.
    if (!extra.isEmpty())
        files.insert(1, extra);
    const QString output = dir->filePath(QStringLiteral("out"));
    const Run run = runReport(options + QStringList { QStringLiteral("-o"), output } + files);
    QCOMPARE(run.status, status);
    QCOMPARE(run.out, QByteArray());
    const QString err = QString::fromUtf8(run.err);
    // Compared by its beginning, since some rows give only the start of the message. %1 becomes
    // the extra file's path; rows without %1 are not changed by the replacement.
    QVERIFY2(err.startsWith(QString(message).replace(QStringLiteral("%1"), extra)),
             qPrintable(err));
    if (status == 1) {
        // Every reason, then that nothing was written.
        QCOMPARE(err.count(QLatin1Char('\n')), 2);
        QVERIFY(err.endsWith(QStringLiteral("corvane-report: Nothing was written.\n")));
    }
    // Not even an empty folder may be left: the output folder is not to be created before the run
    // knows that it has something to write.
    QVERIFY(!QFileInfo::exists(output));
}

void TestReport::failedRunLeavesEarlierResults()
{
    const QStringList files = series(3, 3, 4);
    const QString output = dir->filePath(QStringLiteral("out"));
    // A good run first, with the matrix, so that there are three files whose bytes can be compared
    // after the failing run.
    QCOMPARE(runReport(QStringList { QStringLiteral("--matrix"), QStringLiteral("-o"), output }
                       + files)
                 .status,
             0);
    const QByteArray distances = readAll(output + QStringLiteral("/distances.csv"));
    const QByteArray report = readAll(output + QStringLiteral("/report.json"));
    const QByteArray matrix = readAll(output + QStringLiteral("/matrix.csv"));

    // Two files that fail: both are named, and the earlier results stay.
    const QString missing = dir->filePath(QStringLiteral("in/gone.csv"));
    const QString small = writeFrame(dir->filePath(QStringLiteral("in/small.csv")), 2,
                                     [](int k) { return float(k); });
    const Run run =
        runReport(QStringList { QStringLiteral("--matrix"), QStringLiteral("-o"), output } + files
                  + QStringList { missing, small });
    QCOMPARE(run.status, 1);
    const QStringList lines =
        QString::fromUtf8(run.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line per failing file, in the order given, and the closing line. Loading goes on after
    // the first failure, so the user sees both reasons in one run.
    QCOMPARE(lines.size(), 3);
    QVERIFY(
        lines[0].startsWith(QStringLiteral("corvane-report: ") + missing + QStringLiteral(": ")));
    QVERIFY(lines[1].startsWith(QStringLiteral("corvane-report: ") + small + QStringLiteral(": ")));
    // Byte for byte the files of the first run: the good frames of the second must not have been
    // written either.
    QCOMPARE(readAll(output + QStringLiteral("/distances.csv")), distances);
    QCOMPARE(readAll(output + QStringLiteral("/report.json")), report);
    QCOMPARE(readAll(output + QStringLiteral("/matrix.csv")), matrix);
}

void TestReport::unusableOutputFolder()
{
    const QStringList files = series(2, 3, 1);
    // A regular file stands where a folder would be needed. The path below it cannot be created,
    // not even by root, so the test does not depend on permissions.
    const QString blocker = dir->filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString output = blocker + QStringLiteral("/out");
    const Run run = runReport(QStringList { QStringLiteral("-o"), output } + files);
    QCOMPARE(run.status, 1);
    QCOMPARE(QString::fromUtf8(run.err),
             QStringLiteral("corvane-report: Unable to create the folder [%1]; nothing was "
                            "written.\n")
                 .arg(output));
    // The file in the way is still there and still empty.
    QCOMPARE(readAll(blocker), QByteArray());
}

// Every file of `folder` (hidden ones too) and its bytes.
std::map<QString, QByteArray> folderContents(const QString &folder)
{
    // A map from names to bytes: comparing two of them finds a changed, a missing and an
    // additional file at once.
    std::map<QString, QByteArray> contents;
    for (const QString &name : namesIn(folder))
        contents[name] = readAll(QDir(folder).filePath(name));
    return contents;
}

void TestReport::failedWriteLeavesEveryEarlierResult_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("file size limit") << false;
    QTest::newRow("full disk") << true;
}

void TestReport::failedWriteLeavesEveryEarlierResult()
{
    QFETCH(bool, fullDisk);
    // Declared outside the branch so that the small file system stays until the end of the test,
    // after the last run and the last comparison.
    std::unique_ptr<SmallFileSystem> disk;
    QString output = dir->filePath(QStringLiteral("out"));
    if (fullDisk) {
        disk = std::make_unique<SmallFileSystem>(2 * 1024 * 1024);
        if (!disk->isMounted())
            QSKIP("Mounting a small tmpfs needs root");
        output = disk->filePath(QStringLiteral("res"));
    }
    const QStringList files = series(12, 4, 7);
    const QStringList options { QStringLiteral("--matrix"),
                                QStringLiteral("--images"),
                                QStringLiteral("png"),
                                QStringLiteral("--size"),
                                QStringLiteral("200x200"),
                                QStringLiteral("-o"),
                                output };
    QCOMPARE(runReport(options + files).status, 0);
    const std::map<QString, QByteArray> earlier = folderContents(output);
    // Makes sure that the first run wrote both an image and a matrix; otherwise the comparison at
    // the end would show less than it seems to.
    QVERIFY(earlier.count(QStringLiteral("chart.png"))
            && earlier.count(QStringLiteral("matrix.csv")));

    // Another centre, so that every file would change. (On the full disk
    // without the matrix, which would be refused before any write.)
    QStringList again =
        options + QStringList { QStringLiteral("-c"), QStringLiteral("max") } + files;
    if (fullDisk)
        again.removeOne(QStringLiteral("--matrix"));
    Run run;
    // Two ways to make a write fail with the old results in place: the disk is filled after the
    // first run, or the second process gets a limit of 1500 bytes for a file.
    if (fullDisk) {
        disk->fill();
        run = runReport(again);
    } else {
        run = runReport(again, QString(),
                        [](QProcess &process) { FileSizeLimit::applyTo(process, 1500); });
    }
    QCOMPARE(run.status, 1);
    const QString err = QString::fromUtf8(run.err);
    // The message has to carry the system's own text for the error: no space left on the device,
    // or file too large.
    const QString reason = QString::fromUtf8(std::strerror(fullDisk ? ENOSPC : EFBIG));
    // Which file fails first is left open; the message only has to name one inside the output
    // folder and give the reason after it.
    QVERIFY2(err.startsWith(QStringLiteral("corvane-report: Unable to write file [") + output
                            + QLatin1Char('/'))
                 && err.contains(QStringLiteral("]: ") + reason + QLatin1Char('\n')),
             qPrintable(err));
    QVERIFY2(err.endsWith(QStringLiteral("corvane-report: Nothing was written.\n")),
             qPrintable(err));
    // Hidden files are compared too, so a temporary file left by the failed run would be noticed.
    QVERIFY(folderContents(output) == earlier);
}

void TestReport::folderInUseIsRefused()
{
    const QStringList files = series(3, 3, 2);
    const QString output = dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(output));
    // Holds the folder from this process until the end of the test. The program started next is
    // another process and has to find it taken.
    const ResultSet inUse(output);
    const Run run = runReport(QStringList { QStringLiteral("-o"), output } + files);
    QCOMPARE(run.status, 1);
    QCOMPARE(QString::fromUtf8(run.err),
             QStringLiteral("corvane-report: Another corvane-report is writing into the folder "
                            "[%1]\ncorvane-report: Nothing was written.\n")
                 .arg(output));
    // The lock file is the only thing in the folder: the refused run added nothing and did not
    // remove the lock.
    QCOMPARE(namesIn(output), QStringList { QString::fromLatin1(ResultSet::lockFileName) });
}

// The result files of `folder` and their bytes: every file but hidden ones
// (the lock, a killed run's temporary files).
std::map<QString, QByteArray> resultFiles(const QString &folder)
{
    std::map<QString, QByteArray> contents;
    for (const QString &name : namesIn(folder)) {
        if (!name.startsWith(QLatin1Char('.')))
            contents[name] = readAll(QDir(folder).filePath(name));
    }
    return contents;
}

// Whether the result files of `folder` are one whole set: report.json lists
// every other result file with its size and SHA-256, and no file is left
// over but `others`.
bool isWholeSet(const QString &folder, const QStringList &others = {})
{
    // A copy of the folder's files from which each confirmed one is struck out. What is left at
    // the end is not covered by the report.
    std::map<QString, QByteArray> files = resultFiles(folder);
    const auto report = files.find(QStringLiteral("report.json"));
    if (report == files.end())
        return false;
    const QJsonArray listed =
        QJsonDocument::fromJson(report->second).object().value(QStringLiteral("results")).toArray();
    // The report cannot hold its own hash, so it is taken out before the list is gone through.
    files.erase(report);
    for (const QJsonValue &value : listed) {
        const QJsonObject entry = value.toObject();
        // A name listed twice fails the second time, because the first match has been struck out.
        // Size and hash both have to fit.
        const auto file = files.find(entry.value(QStringLiteral("name")).toString());
        if (file == files.end()
            || entry.value(QStringLiteral("bytes")).toInteger() != file->second.size()
            || entry.value(QStringLiteral("sha256")).toString().toLatin1()
                   != QCryptographicHash::hash(file->second, QCryptographicHash::Sha256).toHex())
            return false;
        files.erase(file);
    }
    // Files known to be the user's own are allowed to stay. Naming one that is not there does no
    // harm: erase() then does nothing.
    for (const QString &other : others)
        files.erase(other);
    return files.empty();
}

void TestReport::aRunReplacesTheEarlierSetWhole_data()
{
    QTest::addColumn<bool>("otherFiles");
    QTest::newRow("folder of results") << false;
    QTest::newRow("folder with other files") << true;
}

void TestReport::aRunReplacesTheEarlierSetWhole()
{
    QFETCH(bool, otherFiles);
    const QStringList files = series(6, 3, 11);
    const QString output = dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(output));
    if (otherFiles) {
        // Files of the user's own, one of them named like a result.
        QFile notes(output + QStringLiteral("/notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("mine\n") == 5);
        notes.close();
        QFile picture(output + QStringLiteral("/chart.svg"));
        QVERIFY(picture.open(QIODevice::WriteOnly) && picture.write("<svg/>") == 6);
        picture.close();
    }
    const QStringList others =
        otherFiles ? QStringList { QStringLiteral("notes.txt"), QStringLiteral("chart.svg") }
                   : QStringList();
    // The larger run comes first: states, transitions, matrix and images are all files that the
    // next run will not write.
    QCOMPARE(runReport(QStringList { QStringLiteral("--states"), QStringLiteral("3"),
                                     QStringLiteral("--matrix"), QStringLiteral("--images"),
                                     QStringLiteral("png"), QStringLiteral("--size"),
                                     QStringLiteral("120x120"), QStringLiteral("-o"), output }
                       + files)
                 .status,
             0);
    QVERIFY(isWholeSet(output, others));
    // Without this the later check for removed files could pass because there had been nothing to
    // remove.
    QVERIFY(resultFiles(output).count(QStringLiteral("states.csv")));

    // A smaller run: the earlier run's other files go, the user's stay.
    const Run run = runReport(QStringList { QStringLiteral("-o"), output } + files.mid(0, 2));
    // The second run takes two frames and asks for nothing extra, so its set is the two basic
    // files.
    QCOMPARE(run.status, 0);
    QVERIFY(isWholeSet(output, others));
    QStringList expected { QStringLiteral("distances.csv"), QStringLiteral("report.json") };
    expected += others;
    expected.sort();
    // The map gives its keys sorted, and the expected list is sorted the same way, so the two can
    // be compared as lists.
    QStringList names;
    for (const auto &file : resultFiles(output))
        names << file.first;
    QCOMPARE(names, expected);
    if (otherFiles)
        QCOMPARE(readAll(output + QStringLiteral("/chart.svg")), QByteArray("<svg/>"));
    // Nothing hidden is left behind, in the folder or beside it.
    QCOMPARE(namesIn(output).filter(
                 QRegularExpression(QStringLiteral("^\\.(?!corvane-report\\.lock$)"))),
             QStringList());
    // The earlier check is for hidden files in the folder, this one for a folder named after "out"
    // that would be left beside it.
    QCOMPARE(namesIn(dir->path()).filter(QStringLiteral(".out.")), QStringList());
}

// Runs `arguments` under strace with the `k`th call of `call` (rename,
// renameat2, link, unlink, unlinkat, rmdir: each step of a commit) failing with EIO or killing
// the program; status -1 when killed.
Run runWithFailingStep(const QStringList &arguments, const QString &call, int k, bool kill)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LeakSanitizer cannot stop the threads of a traced program; under the
    // sanitizers' build the leak check stays with the untraced runs.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS"))
                           + QStringLiteral(":detect_leaks=0"));
    process.setProcessEnvironment(environment);
    // For the third rename and no kill this gives inject=rename:error=EIO:when=3, that is, one
    // call fails and those before and after it work.
    const QString inject =
        QStringLiteral("inject=%1:%2:when=%3")
            .arg(call, kill ? QStringLiteral("signal=SIGKILL") : QStringLiteral("error=EIO"))
            .arg(k);
    process.start(QStringLiteral("strace"),
                  QStringList { QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                                QStringLiteral("/dev/null"), QStringLiteral("-e"),
                                QStringLiteral("trace=") + call, QStringLiteral("-e"), inject,
                                QStringLiteral(CORVANE_REPORT_BINARY) }
                      + arguments);
    Run run;
    if (!process.waitForFinished(120000))
        return run;
    // A killed program can show in two ways: strace ends by the signal itself, or there is an exit
    // code of 137, which is 128 + 9 for SIGKILL. Both become -1.
    run.status = process.exitStatus() == QProcess::NormalExit && process.exitCode() != 137
                     ? process.exitCode()
                     : -1;
    run.err = process.readAllStandardError();
    return run;
}

void TestReport::everyMoveOfACommitLeavesOneWholeSet_data()
{
    QTest::addColumn<bool>("otherFiles");
    QTest::addColumn<bool>("kill");
    QTest::newRow("folder of results, failed move") << false << false;
    QTest::newRow("folder of results, killed") << false << true;
    QTest::newRow("folder with other files, failed move") << true << false;
    QTest::newRow("folder with other files, killed") << true << true;
}

void TestReport::everyMoveOfACommitLeavesOneWholeSet()
{
    QFETCH(bool, otherFiles);
    QFETCH(bool, kill);
    // A trial run on a harmless program, as strace may be missing or the system may forbid
    // tracing. Either gives a result other than 0, and the test is skipped.
    if (QProcess::execute(QStringLiteral("strace"),
                          { QStringLiteral("-qq"), QStringLiteral("-o"),
                            QStringLiteral("/dev/null"), QStringLiteral("true") })
        != 0)
        QSKIP("strace is missing or cannot trace here (Debian's strace)");
    const QStringList files = series(5, 3, 21);
    const QString output = dir->filePath(QStringLiteral("out"));
    // The earlier run writes states and a matrix and the later one does not, so the later commit
    // has files to remove as well as files to replace.
    const QStringList earlierRun { QStringLiteral("--states"), QStringLiteral("2"),
                                   QStringLiteral("--matrix"), QStringLiteral("-o"), output };
    const QStringList laterRun { QStringLiteral("-c"), QStringLiteral("max"), QStringLiteral("-o"),
                                 output };
    // The new set, as a run into a fresh folder writes it.
    const QString fresh = dir->filePath(QStringLiteral("fresh"));
    QCOMPARE(runReport(QStringList { QStringLiteral("-c"), QStringLiteral("max"),
                                     QStringLiteral("-o"), fresh }
                       + files)
                 .status,
             0);
    // Later comparisons are byte for byte, so the results must not depend on the folder they are
    // written into or on what was in it before.
    const std::map<QString, QByteArray> later = resultFiles(fresh);

    const QStringList others =
        otherFiles ? QStringList { QStringLiteral("notes.txt") } : QStringList();
    std::map<QString, QByteArray> laterHere = later;
    if (otherFiles)
        laterHere[QStringLiteral("notes.txt")] = "mine\n";
    // Counts the calls that were really made to fail, over all six kinds, so that a test that hit
    // nothing cannot pass.
    int steps = 0;
    for (const QString call :
         { QStringLiteral("rename"), QStringLiteral("renameat2"), QStringLiteral("link"),
           QStringLiteral("unlink"), QStringLiteral("unlinkat"), QStringLiteral("rmdir") }) {
        bool done = false;
        // k goes up by one until a run gets through untouched. The bound of 40 ends the loop if
        // that does not happen, and the check on `done` after it then fails.
        for (int k = 1; k < 40 && !done; ++k) {
            // Each step starts from the same state: a folder made anew, the user's file if there
            // is one, and then a complete earlier set.
            QDir(output).removeRecursively();
            QVERIFY(QDir().mkpath(output));
            if (otherFiles) {
                QFile notes(output + QStringLiteral("/notes.txt"));
                QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("mine\n") == 5);
            }
            QCOMPARE(runReport(earlierRun + files).status, 0);
            const std::map<QString, QByteArray> earlier = resultFiles(output);
            const Run run = runWithFailingStep(laterRun + files, call, k, kill);
            const std::map<QString, QByteArray> now = resultFiles(output);
            const QString err = QString::fromUtf8(run.err);
            // Names the call and its number in a failure message; without it a failing step in
            // this loop could not be found.
            const QByteArray where = call.toUtf8() + ' ' + QByteArray::number(k) + ": " + run.err;
            if (run.status == 0) {
                // Past the last such step, or a step after the commit.
                QVERIFY2(now == laterHere, where.constData());
                // Status 0 alone is not the end: a call after the commit can fail with only a
                // note. The loop stops when the set is the new one and no EIO was reported, which
                // means that no call was hit.
                done = now == laterHere && !err.contains(QString::fromUtf8(std::strerror(EIO)));
            } else if (kill && otherFiles) {
                // Moved file by file: the set may be mixed, but never looks whole.
                QVERIFY2(now == earlier || now == laterHere || !isWholeSet(output, others),
                         where.constData());
                // And the program's own check says so.
                if (now != earlier && now != laterHere)
                    QCOMPARE(runReport({ QStringLiteral("--check"), output }).status, 1);
            } else if (kill) {
                // In a folder with nothing but results a kill must leave the old set or the new
                // one, with no mixture, even though the program had no chance to clean up.
                QVERIFY2(now == earlier || now == laterHere, where.constData());
            } else {
                // With a failed call the program is still running, so it has to undo what it had
                // moved and report the failure. The old set must be back byte for byte.
                QCOMPARE(run.status, 1);
                QVERIFY2(now == earlier, where.constData());
                QVERIFY2(err.endsWith(QStringLiteral("corvane-report: Nothing was written.\n")),
                         where.constData());
                QVERIFY2(err.contains(QString::fromUtf8(std::strerror(EIO))), where.constData());
            }
            if (!done)
                ++steps;
            // The next run always finds the folder usable and leaves it whole,
            // nothing of ours hidden beside it.
            QCOMPARE(runReport(laterRun + files).status, 0);
            QVERIFY2(resultFiles(output) == laterHere, where.constData());
            QCOMPARE(namesIn(dir->path()).filter(QStringLiteral(".out.")), QStringList());
        }
        // Also true for a call the program does not use: the first run with k = 1 is then
        // untouched and ends the loop.
        QVERIFY(done);
    }
    // Every kind of folder commits in a few steps, each of them tried.
    QVERIFY(steps >= 2);
    // Put into the log, as the number depends on how the commit is made on this system.
    qInfo("%d steps of the commit tried", steps);
}

void TestReport::checkTellsAWholeSetFromAMixedOne_data()
{
    // A word for what to do and a file name, with a blank between them; empty means that nothing
    // is changed.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("named"); // the file the check names; empty for a whole set
    QTest::newRow("as written") << QString() << QString();
    QTest::newRow("a file from another run")
        << QStringLiteral("swap matrix.csv") << QStringLiteral("matrix.csv");
    QTest::newRow("a file cut short")
        << QStringLiteral("cut distances.csv") << QStringLiteral("distances.csv");
    QTest::newRow("a file missing")
        << QStringLiteral("remove states.csv") << QStringLiteral("states.csv");
    QTest::newRow("an earlier run's file left")
        << QStringLiteral("add chart.png") << QStringLiteral("chart.png");
    QTest::newRow("no report") << QStringLiteral("remove report.json")
                               << QStringLiteral("report.json");
}

void TestReport::checkTellsAWholeSetFromAMixedOne()
{
    QFETCH(QString, change);
    QFETCH(QString, named);
    const QStringList files = series(5, 3, 31);
    const QString output = dir->filePath(QStringLiteral("out"));
    const QString other = dir->filePath(QStringLiteral("other"));
    const QStringList options { QStringLiteral("--matrix"), QStringLiteral("--states"),
                                QStringLiteral("2") };
    QCOMPARE(runReport(options + QStringList { QStringLiteral("-o"), output } + files).status, 0);
    // The other run has another centre and one frame fewer, so its matrix.csv is a good file but
    // not the one the first report lists.
    QCOMPARE(runReport(options
                       + QStringList { QStringLiteral("-c"), QStringLiteral("max"),
                                       QStringLiteral("-o"), other }
                       + files.mid(1))
                 .status,
             0);
    // Splits "swap matrix.csv" into "swap" and "matrix.csv". For an empty change the word is empty
    // too, and no branch below is taken.
    const QString verb = change.section(QLatin1Char(' '), 0, 0);
    const QString target = QDir(output).filePath(change.section(QLatin1Char(' '), 1));
    if (verb == QLatin1String("swap")) {
        // QFile::copy() does not write over an existing file, so the old one has to go first.
        QFile::remove(target);
        QVERIFY(QFile::copy(QDir(other).filePath(change.section(QLatin1Char(' '), 1)), target));
    } else if (verb == QLatin1String("cut")) {
        // One byte less changes both the size and the hash, while the file still reads as text.
        QVERIFY(QFile::resize(target, QFileInfo(target).size() - 1));
    } else if (verb == QLatin1String("remove")) {
        QVERIFY(QFile::remove(target));
    } else if (verb == QLatin1String("add")) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("\x89PNG") == 4);
    }

    const Run run = runReport({ QStringLiteral("--check"), output });
    QCOMPARE(run.status, named.isEmpty() ? 0 : 1);
    // The program's answer is held against the test's own reading of the same folder, so the two
    // notions of a whole set cannot drift apart.
    QCOMPARE(run.status == 0, isWholeSet(output));
    if (named.isEmpty()) {
        // The five are distances.csv, matrix.csv, states.csv, transitions.csv and the report.json
        // that lists the others.
        QCOMPARE(
            run.out,
            QStringLiteral("[%1] holds a whole result set of 5 files.\n").arg(output).toUtf8());
    } else {
        QVERIFY2(run.err.startsWith("corvane-report: " + QDir(output).filePath(named).toUtf8()
                                    + ": "),
                 run.err.constData());
        QVERIFY(run.out.isEmpty());
    }
}

void TestReport::fileSizeSignalIsAFailedWrite()
{
    // 40 frames give a matrix of 1600 cells. With at least one digit and one separator each, that
    // is over 3200 bytes and so past the limit of 2000 set below.
    const QStringList files = series(40, 6, 5);
    const QString output = dir->filePath(QStringLiteral("out"));
    // The limit's signal as the shell leaves it: it ends the process unless
    // the program says otherwise.
    const Run run =
        runReport(QStringList { QStringLiteral("--matrix"), QStringLiteral("-o"), output } + files,
                  QString(), [](QProcess &process) {
                      // Runs in the child between fork and exec, so only the program gets the
                      // limit and this test process is not touched. Only the soft limit is
                      // lowered.
                      process.setChildProcessModifier([] {
                          std::signal(SIGXFSZ, SIG_DFL);
                          rlimit limited;
                          getrlimit(RLIMIT_FSIZE, &limited);
                          limited.rlim_cur = 2000;
                          setrlimit(RLIMIT_FSIZE, &limited);
                      });
                  });
    // A process ended by the signal would give -1 here. Status 1 means that the write returned an
    // error and the program reported it.
    QCOMPARE(run.status, 1);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.contains(QString::fromUtf8(std::strerror(EFBIG)))
                 && err.endsWith(QStringLiteral("corvane-report: Nothing was written.\n")),
             qPrintable(err));
    // There was no earlier set, so nothing at all may be in the folder; the next two lines look
    // for temporary files in it and beside it.
    QCOMPARE(resultFiles(output), (std::map<QString, QByteArray>()));
    QCOMPARE(namesIn(output).filter(QStringLiteral(".tmp")), QStringList());
    QCOMPARE(namesIn(dir->path()).filter(QStringLiteral(".out.")), QStringList());
}

void TestReport::matrixTheDiskCannotHoldIsRefused()
{
    // The inputs are in the ordinary temporary folder; only the results go to this file system of
    // half a megabyte.
    SmallFileSystem disk(512 * 1024);
    if (!disk.isMounted())
        QSKIP("Mounting a small tmpfs needs root");
    // 400 frames: a matrix file of well over a megabyte.
    const QStringList files = series(400, 2, 9);
    const QString output = disk.filePath(QStringLiteral("res"));
    const Run run =
        runReport(QStringList { QStringLiteral("--matrix"), QStringLiteral("-o"), output } + files);
    QCOMPARE(run.status, 1);
    const QString err = QString::fromUtf8(run.err);
    // The two sizes are left out of the comparison, because they depend on the estimate and on
    // what the file system itself takes up.
    QVERIFY2(err.startsWith(QStringLiteral("corvane-report: matrix.csv of 400 frames would take "
                                           "about "))
                 && err.contains(QStringLiteral("but the file system of [%1] has ").arg(output))
                 && err.endsWith(QStringLiteral(" free.\ncorvane-report: Nothing was written.\n")),
             qPrintable(err));
    // Refused from the estimate, before the folder is made, and not by running into the full disk.
    QVERIFY(!QFileInfo::exists(output));
    // Without the matrix the same run fits.
    QCOMPARE(runReport(QStringList { QStringLiteral("-o"), output } + files).status, 0);
}

void TestReport::filesNamedByInvalidUtf8Load()
{
    // A folder of its own that hides the member of the same name; the files in it need names given
    // as bytes.
    QTemporaryDir dir;
    RawNamedFiles files(dir.path());
    // FF and E9 followed by a dot are not valid UTF-8, though a file system that takes names as
    // bytes accepts them.
    const QByteArray names[] = { "a\xff.csv", "b\xe9.csv" };
    QVERIFY(!files.write(names[0], "0,1\n1,0\n").isEmpty());
    QVERIFY(!files.write(names[1], "0,2\n2,0\n").isEmpty());
    // argv holds pointers to char that is not const, so the strings are kept in arrays that can be
    // changed and that live until the end of the test. The null pointer ends the list as main()
    // would get it.
    QByteArray program = "corvane-report";
    QByteArray first = files.rawPath(names[0]);
    QByteArray second = files.rawPath(names[1]);
    char *argv[] = { program.data(), first.data(), second.data(), nullptr };

    // Parsed and loaded in this process, starting from the raw bytes in argv, so the whole way
    // from argument to opened file is covered.
    const ReportRequest request = parseReportCommandLine(programArguments(3, argv));
    QCOMPARE(request.action, ReportRequest::Run);
    QCOMPARE(request.files.size(), 2);
    const SeriesLoad series = loadSeries(request.files);
    QVERIFY(series.failures.empty());
    QCOMPARE(series.frames.size(), size_t(2));
    // Encoding the frame's name has to give back the very bytes of the file name, which shows that
    // nothing was lost when it was decoded.
    QCOMPARE(encodeFileName(series.frames[1]->name()), names[1]);
}

void TestReport::namesThatAreNotUtf8StayDistinctInEveryFile()
{
    QTemporaryDir dir;
    RawNamedFiles files(dir.path());
    // Bytes that are not UTF-8, the '?' UTF-8 would put in their place, and a
    // name that holds, as text, the escape of the byte FF.
    const QByteArray names[] = { "bad?.csv", "bad\\uDCFF.csv", "bad\xfe.csv", "bad\xff.csv" };
    // The cells differ from file to file, 1 to 4, so that the frames are at different distances
    // and two states can be found.
    for (int k = 0; k < 4; ++k) {
        const QByteArray cells =
            "0," + QByteArray::number(k + 1) + "\n" + QByteArray::number(k + 1) + ",0\n";
        QVERIFY(!files.write(names[k], cells).isEmpty());
    }
    const QString output = dir.filePath(QStringLiteral("out"));
    // The shell hands the program the files' bytes, as it would from a
    // terminal; "C" sorts them as listed above. The centre is named as
    // distances.csv writes it.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(dir.path());
    // The shell gets the program as $0 and the output folder as $1 and expands bad*.csv in the
    // working folder. The order is by bytes: '?' is 3F, the backslash 5C, then FE and FF.
    process.start(QStringLiteral("/bin/sh"),
                  { QStringLiteral("-c"),
                    QStringLiteral("exec \"$0\" -q --matrix --states 2 -o \"$1\" "
                                   "--centre 'bad\\uDCFE.csv' bad*.csv"),
                    QStringLiteral(CORVANE_REPORT_BINARY), output });
    QVERIFY(process.waitForFinished(120000));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             process.readAllStandardError().constData());

    // Valid names as they are, each byte that is not UTF-8 as the terminal
    // shows it, and the byte FF's name set apart from the name it reads like.
    const QStringList written { QStringLiteral("bad?.csv"), QStringLiteral("bad\\uDCFF.csv"),
                                QStringLiteral("bad\\uDCFE.csv"),
                                QStringLiteral("bad\\uDCFF.csv (2)") };
    const QByteArray distances = readAll(output + QStringLiteral("/distances.csv"));
    QStringList rows = QString::fromUtf8(distances).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // takeFirst() removes the header, so row k below belongs to file k.
    QCOMPARE(rows.takeFirst(), QStringLiteral("frame,distance,mean_distance"));
    QCOMPARE(rows.size(), 4);
    for (int k = 0; k < 4; ++k)
        QCOMPARE(rows[k].section(QLatin1Char(','), 0, 0), written[k]);

    const QByteArray states = readAll(output + QStringLiteral("/states.csv"));
    rows = QString::fromUtf8(states).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(rows.takeFirst(), QStringLiteral("frame,state,silhouette"));
    for (int k = 0; k < 4; ++k)
        QCOMPARE(rows[k].section(QLatin1Char(','), 0, 0), written[k]);

    // The matrix reads back as a frame, its labels those names.
    Frame matrix;
    // If two labels had become equal or held bytes that are not text, the file could not be read
    // back with the four names told apart.
    matrix.load(output + QStringLiteral("/matrix.csv"));
    QCOMPARE(matrix.conceptCount(), 4);
    for (int k = 0; k < 4; ++k)
        QCOMPARE(matrix.conceptName(k), written[k]);

    QJsonParseError error;
    const QJsonObject json =
        QJsonDocument::fromJson(readAll(output + QStringLiteral("/report.json")), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject centre = json.value(QStringLiteral("centre")).toObject();
    QCOMPARE(centre.value(QStringLiteral("index")).toInt(), 2);
    QCOMPARE(centre.value(QStringLiteral("name")).toString(), written[2]);
    for (const char *which : { "min", "max" }) {
        const QJsonObject entry = json.value(QLatin1String(which)).toObject();
        // The index picks the name from the expected list, so name and index must belong together
        // whichever frame the search found.
        QCOMPARE(entry.value(QStringLiteral("name")).toString(),
                 written[entry.value(QStringLiteral("index")).toInt()]);
    }
    // The files were given without a folder, so their paths are the names alone and are written in
    // the same way.
    const QJsonArray paths = json.value(QStringLiteral("files")).toArray();
    QCOMPARE(paths.size(), 4);
    for (int k = 0; k < 4; ++k)
        QCOMPARE(paths[k].toString(), written[k]);
}

void TestReport::spdMeasuresNameTheFramesTakingNoPart_data()
{
    QTest::addColumn<QString>("measure");
    // The reverse of the choice in writesTheMeasuresBitForBit_data(): together the two tables
    // cover the built-in measures.
    for (const BuiltinMeasure &builtin : builtinMeasures()) {
        if (isSpdMeasure(builtin.function))
            QTest::newRow(builtin.name) << QString::fromLatin1(builtin.name);
    }
}

void TestReport::spdMeasuresNameTheFramesTakingNoPart()
{
    // Four correlation frames, one that is not symmetric and one that is not
    // positive definite: each of the two is named on standard error and in
    // "not_spd" with its reason, and its distances are nan.
    QFETCH(QString, measure);
    QDir().mkpath(dir->filePath(QStringLiteral("in")));
    QStringList files;
    for (int k = 0; k < 4; ++k) {
        files << writeFrame(dir->filePath(QStringLiteral("in/r%1.csv").arg(k)), 3, [&](int cell) {
            const int i = cell / 3;
            const int j = cell % 3;
            // Symmetric with 1s on the diagonal, and the other cells run from -0.25 to 0.25. A
            // row's other two cells add up to 0.5 at most, less than the 1 on the diagonal, so the
            // frame is positive definite.
            return i == j ? 1.0f : float((i + j) * (k + 1) % 5) / 8.0f - 0.25f;
        });
    }
    files << writeFrame(dir->filePath(QStringLiteral("in/lopsided.csv")), 3, [](int cell) {
        // Cells 0, 4 and 8 are the diagonal. Cell 1 is 0.5 while its mirror, cell 3, is 0, and
        // this alone breaks the symmetry.
        return cell % 4 == 0 ? 1.0f : cell == 1 ? 0.5f : 0.0f;
    });
    files << writeFrame(dir->filePath(QStringLiteral("in/indefinite.csv")), 3, [](int cell) {
        // Odd cells become -0.1 and even ones off the diagonal 1.5. That is symmetric, but the
        // cells 1, 1.5, 1.5 and 1 of the first and third concept have the determinant 1 - 2.25,
        // below 0.
        return cell % 4 == 0 ? 1.0f : 1.5f - 1.6f * float(cell % 2);
    });
    const QString output = dir->filePath(QStringLiteral("out"));
    const Run run = runReport(
        QStringList { QStringLiteral("-m"), measure, QStringLiteral("-o"), output } + files);
    QCOMPARE(run.status, 0);

    const Expected expected(files, measure);
    // The message counts rows and columns from 1: cell (1, 2) is row 0, column 1 of the frame.
    QCOMPARE(spdMeasureFault(expected.f, expected.frames[4]),
             QStringLiteral("not symmetric: cell (1, 2) is 0.5 and cell (2, 1) is 0"));
    // The eigenvalue's digits are not written into the test; the text worked out here is the one
    // that the program's output has to repeat.
    const QString indefinite = spdMeasureFault(expected.f, expected.frames[5]);
    QVERIFY2(indefinite.startsWith(
                 QLatin1String("not positive definite: its smallest eigenvalue is -")),
             qPrintable(indefinite));
    // A frame without a part in the measure is a note and not a failure: the status is 0, and each
    // frame gets one line, in the series' order.
    QCOMPARE(QString::fromUtf8(run.err),
             QStringLiteral("corvane-report: Frame [lopsided.csv] takes no part in the %1 (its "
                            "distances are nan): not symmetric: cell (1, 2) is 0.5 and cell (2, "
                            "1) is 0.\n"
                            "corvane-report: Frame [indefinite.csv] takes no part in the %1 (its "
                            "distances are nan): %2.\n")
                 .arg(measure, indefinite));
    const QByteArray json = readAll(output + QStringLiteral("/report.json"));
    // Compared as text and not only as parsed JSON, so the order of the members and the layout are
    // pinned too. The shrinkage is given even though it is 0, because an SPD measure was used.
    QVERIFY2(json.contains("\n  \"shrinkage\": 0,\n  \"not_spd\": [{\"name\": \"lopsided.csv\", "
                           "\"reason\": \"not symmetric: cell (1, 2) is 0.5 and cell (2, 1) is "
                           "0\"}, {\"name\": \"indefinite.csv\", \"reason\": "),
             json.constData());
    const QJsonObject report = QJsonDocument::fromJson(json).object();
    QCOMPARE(report[QStringLiteral("not_spd")].toArray().size(), 2);
    QCOMPARE(report[QStringLiteral("not_spd")]
                 .toArray()[1]
                 .toObject()[QStringLiteral("reason")]
                 .toString(),
             indefinite);
    // The distances are the measure's, nan for the two.
    // Every mean holds a nan, so a search could not choose: the first frame.
    const int centre = 0;
    const QStringList lines = QString::fromUtf8(readAll(output + QStringLiteral("/distances.csv")))
                                  .split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), files.size() + 2);
    for (int i = 0; i < files.size(); ++i) {
        bool ok = false;
        const float distance = numberField(csvFields(lines[i + 1])[1], &ok);
        QVERIFY(ok);
        QVERIFY(sameFloat(distance, expected.distance(size_t(centre), size_t(i))));
        // Exactly the last two frames have no distance. The centre is one of the good ones, so it
        // does not spoil the others.
        QCOMPARE(std::isnan(distance), i >= 4);
    }
}

void TestReport::shrinkageLetsRankDeficientFramesTakePart()
{
    // Correlation frames of five concepts from three samples: rank 3, so no
    // frame is positive definite, until shrunk by 0.1. (Read from a file,
    // the diagonal is 0, which the SPD measures read as the 1s it held.)
    QDir().mkpath(dir->filePath(QStringLiteral("in")));
    std::mt19937 random(19);
    std::normal_distribution<double> normal(0.0, 1.0);
    QStringList files;
    for (int k = 0; k < 4; ++k) {
        // Five concepts with three samples each: sample s of concept i is x[i * 3 + s].
        std::vector<double> x(15);
        for (double &v : x)
            v = normal(random);
        const auto covariance = [&](int i, int j) {
            double sum = 0.0;
            for (int s = 0; s < 3; ++s)
                sum += x[size_t(i * 3 + s)] * x[size_t(j * 3 + s)];
            return sum;
        };
        files << writeFrame(dir->filePath(QStringLiteral("in/c%1.csv").arg(k)), 5, [&](int cell) {
            const int i = cell / 5;
            const int j = cell % 5;
            // min and max make both mirrored cells ask for the same sum, so the two are equal to
            // the last bit and the frame counts as symmetric. Dividing by the root of both
            // diagonal sums puts 1s on the diagonal.
            return float(covariance(std::min(i, j), std::max(i, j))
                         / std::sqrt(covariance(i, i) * covariance(j, j)));
        });
    }
    const QString output = dir->filePath(QStringLiteral("out"));
    const QStringList options { QStringLiteral("-m"), QStringLiteral("Log-Euclidean Distance"),
                                QStringLiteral("-o"), output };
    // The same options are used for both runs; only the shrinkage is added to the second, so any
    // difference comes from it.
    const Run plain = runReport(options + files);
    QCOMPARE(plain.status, 0);
    QCOMPARE(plain.err.count("takes no part in the Log-Euclidean Distance (its distances are nan): "
                             "not positive definite: its smallest eigenvalue is "),
             4);
    QCOMPARE(QJsonDocument::fromJson(readAll(output + QStringLiteral("/report.json")))
                 .object()[QStringLiteral("not_spd")]
                 .toArray()
                 .size(),
             4);

    const Run shrunk = runReport(
        options + QStringList { QStringLiteral("--shrinkage"), QStringLiteral("0.1") } + files);
    QCOMPARE(shrunk.status, 0);
    QCOMPARE(shrunk.err, QByteArray());
    const QByteArray json = readAll(output + QStringLiteral("/report.json"));
    // The list is there but empty: the measure asks for SPD frames, and all four now take part.
    QVERIFY2(json.contains("\n  \"shrinkage\": 0.1,\n  \"not_spd\": [],\n"), json.constData());
    const QStringList lines = QString::fromUtf8(readAll(output + QStringLiteral("/distances.csv")))
                                  .split(QLatin1Char('\n'));
    Expected expected(files, QStringLiteral("Log-Euclidean Distance"));
    // The shrinkage is a setting of the whole process and is used when a distance is worked out.
    // The program had it from its option; here it has to be set before the expected distances are
    // taken.
    QVERIFY(setSpdShrinkage(0.1));
    for (int i = 0; i < files.size(); ++i) {
        bool ok = false;
        const float distance = numberField(csvFields(lines[i + 1])[1], &ok);
        QVERIFY(ok && std::isfinite(distance));
        QCOMPARE(bitsOf(distance), bitsOf(expected.distance(0, size_t(i))));
    }
    // Back to 0, because the tests that follow in this process expect distances without shrinkage.
    setSpdShrinkage(0.0);
}

void TestReport::shrinkageIsRecordedOnlyWhenItCounts()
{
    // Without an SPD measure and without shrinkage the report is as it always
    // was; shrinkage given with another measure is recorded and changes no
    // distance.
    const QStringList files = series(4, 3, 7);
    const QString output = dir->filePath(QStringLiteral("out"));
    const Run plain = runReport(QStringList { QStringLiteral("-o"), output } + files);
    QCOMPARE(plain.status, 0);
    const QByteArray json = readAll(output + QStringLiteral("/report.json"));
    const QByteArray distances = readAll(output + QStringLiteral("/distances.csv"));
    // Searched for as plain text, so the words may not turn up anywhere in the report.
    QVERIFY(!json.contains("shrinkage"));
    QVERIFY(!json.contains("not_spd"));
    // Pins that nothing stands between the measure and the centre, which is where the shrinkage
    // goes when it is recorded.
    QVERIFY(json.contains("  \"measure\": \"Simple Distance\",\n  \"centre\": "));

    const Run zero = runReport(QStringList { QStringLiteral("--shrinkage"), QStringLiteral("0"),
                                             QStringLiteral("-o"), output }
                               + files);
    QCOMPARE(zero.status, 0);
    // A shrinkage of 0 is the default, so giving it must not change one byte of the report.
    QCOMPARE(readAll(output + QStringLiteral("/report.json")), json);

    const Run shrunk = runReport(QStringList { QStringLiteral("--shrinkage"), QStringLiteral("0.5"),
                                               QStringLiteral("-o"), output }
                                 + files);
    QCOMPARE(shrunk.status, 0);
    QCOMPARE(shrunk.err, QByteArray());
    // Simple Distance makes no use of the shrinkage: the report records the number that was given,
    // but the distances are the same bytes as before.
    QCOMPARE(readAll(output + QStringLiteral("/distances.csv")), distances);
    const QByteArray recorded = readAll(output + QStringLiteral("/report.json"));
    QVERIFY2(recorded.contains("  \"measure\": \"Simple Distance\",\n  \"shrinkage\": 0.5,\n  "
                               "\"centre\": "),
             recorded.constData());
    QVERIFY(!recorded.contains("not_spd"));
}

void TestReport::helpAndVersion()
{
    Run run = runReport({ QStringLiteral("--version") });
    QCOMPARE(run.status, 0);
    // CORVANE_VERSION is a string literal that the compiler joins to its neighbours, so the line
    // follows the build.
    QCOMPARE(run.out, QByteArray("corvane-report " CORVANE_VERSION "\n"));
    QCOMPARE(run.err, QByteArray());

    run = runReport({ QStringLiteral("--help") });
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.startsWith("Usage: corvane-report [options] FILE...\n"));
    // The options are looked for one by one; a new option has to be added here to be covered.
    for (const char *option :
         { "--measure", "--centre", "--output", "--matrix", "--images", "--compare", "--size",
           "--states", "--quiet", "--skip-nonfinite", "--shrinkage", "--version" })
        QVERIFY2(run.out.contains(option), option);
    QVERIFY(run.out.contains("\"Population Stdev\","));

    // No files is a mistake in the command line: the status is 2, and only this message appears,
    // with the hint after it.
    run = runReport({});
    QCOMPARE(run.status, 2);
    QCOMPARE(run.err, QByteArray("corvane-report: No frame files given.\n"
                                 "Try 'corvane-report --help' for the options.\n"));
}

void TestReport::filesFromAListAreTheArguments()
{
    // A list of files (one a line, from a file or the standard input) reads
    // as the same names given as arguments, names with spaces included.
    QStringList files = series(3, 4, 5);
    files << writeFrame(dir->filePath(QStringLiteral("in/with space; and 'quotes'.csv")), 4,
                        [](int k) { return float(k % 7); });
    QByteArray listed;
    // Begins at 1 because the first file is given as an argument. After file 2 there is an empty
    // line, which must be passed over and not taken for a file without a name.
    for (qsizetype i = 1; i < files.size(); ++i)
        listed += encodeFileName(files[i]) + (i == 2 ? "\n\n" : "\n");
    const QString list = dir->filePath(QStringLiteral("list.txt"));
    {
        // The inner block closes the file and so writes it out before the program reads it.
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(listed) == listed.size());
    }
    const auto output = [&](const QString &name) { return dir->filePath(name); };
    Run run = runReport(QStringList { QStringLiteral("-c"), QStringLiteral("max"),
                                      QStringLiteral("-o"), output(QStringLiteral("arguments")) }
                        + files);
    QCOMPARE(run.status, 0);
    run = runReport({ QStringLiteral("-c"), QStringLiteral("max"), QStringLiteral("-o"),
                      output(QStringLiteral("list")), files[0], QStringLiteral("--files-from"),
                      list });
    QCOMPARE(run.status, 0);
    // "-" stands for the standard input. The list is connected to it by `prepare`, which runs
    // before the process is started.
    run = runReport({ QStringLiteral("-c"), QStringLiteral("max"), QStringLiteral("-o"),
                      output(QStringLiteral("stdin")), files[0], QStringLiteral("--files-from"),
                      QStringLiteral("-") },
                    QString(), [&](QProcess &process) { process.setStandardInputFile(list); });
    QCOMPARE(run.status, 0);
    for (const char *name : { "distances.csv", "report.json" }) {
        const QByteArray expected =
            readAll(output(QStringLiteral("arguments/")) + QLatin1String(name));
        // Makes sure that the name with blanks really is in the files compared, so that the
        // comparison covers it.
        QVERIFY(expected.contains("with space"));
        // Byte for byte the same as with arguments. The report holds the paths in order, so the
        // listed files have to come after the one given as an argument.
        QCOMPARE(readAll(output(QStringLiteral("list/")) + QLatin1String(name)), expected);
        QCOMPARE(readAll(output(QStringLiteral("stdin/")) + QLatin1String(name)), expected);
    }

    // A listed name that is not UTF-8 is decoded as the arguments are, and
    // opens.
    RawNamedFiles raw(dir->filePath(QStringLiteral("in")));
    QVERIFY(!raw.write("not utf-8 \xff.csv", "0,1\n1,0\n").isEmpty());
    const QString rawList = dir->filePath(QStringLiteral("raw list.txt"));
    {
        QFile file(rawList);
        const QByteArray line = raw.rawPath("not utf-8 \xff.csv") + '\n';
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(line) == line.size());
    }
    // Parsed in this process, so that the decoded name can be turned back into bytes and compared
    // with the bytes in the list.
    const ReportRequest request = parseReportCommandLine(
        { QStringLiteral("corvane-report"), QStringLiteral("--files-from"), rawList });
    QCOMPARE(request.action, ReportRequest::Run);
    QCOMPARE(request.files.size(), 1);
    QCOMPARE(encodeFileName(request.files[0]), raw.rawPath("not utf-8 \xff.csv"));
    const SeriesLoad loaded = loadSeries(request.files);
    QVERIFY(loaded.failures.empty());

    const QString missing = dir->filePath(QStringLiteral("no such list"));
    run = runReport({ QStringLiteral("--files-from"), missing });
    // A list that cannot be read counts as a mistake in the command line and not as a failed frame
    // file, hence 2 and not 1.
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.startsWith("corvane-report: Cannot read the list of files [" + missing.toUtf8()
                                + "]: "),
             run.err.constData());
}

void TestReport::progressOnlyWhenShown()
{
    // In process: the program shows progress only on a terminal, which a
    // test's pipe is not; the lines replace one another and are cleared.
    ReportRequest request;
    request.files = series(4, 3, 8);
    request.outputDirectory = dir->filePath(QStringLiteral("shown"));
    ReportProgress progress;
    progress.shown = true;
    // Without a delay the progress shows at once; a series of four small frames could otherwise be
    // done before anything appears.
    progress.delayMs = 0;
    std::ostringstream shown;
    // This is the report's own function, called with a request and a stream, and not the helper
    // above that starts a process.
    QCOMPARE(runReport(request, shown, progress), 0);
    const QByteArray text = QByteArray::fromStdString(shown.str());
    // Each progress text begins with a carriage return and ends with the code that clears the rest
    // of the line, so a shorter text leaves nothing of a longer one behind.
    QVERIFY2(text.startsWith("\rcorvane-report: loading frame 1 of 4\033[K"), text.constData());
    QVERIFY(text.endsWith("\r\033[K"));
    QVERIFY(!text.contains('\n'));

    request.outputDirectory = dir->filePath(QStringLiteral("hidden"));
    progress.shown = false;
    std::ostringstream hidden;
    // The same request without progress: nothing reaches the stream, and the distances are the
    // same bytes, so showing progress has no effect on the results.
    QCOMPARE(runReport(request, hidden, progress), 0);
    QCOMPARE(hidden.str(), std::string());
    QCOMPARE(readAll(request.outputDirectory + QStringLiteral("/distances.csv")),
             readAll(dir->filePath(QStringLiteral("shown/distances.csv"))));

    // A failure's reason starts on a line of its own.
    request.files << dir->filePath(QStringLiteral("in/none.csv"));
    // The file added just before does not exist, so the run fails while a progress text is on the
    // line. That text has to be cleared first, or the reason would be written over it.
    std::ostringstream failing;
    progress.shown = true;
    QCOMPARE(runReport(request, failing, progress), 1);
    const QString lines = QString::fromStdString(failing.str());
    QVERIFY2(lines.contains(QStringLiteral("\r\033[Kcorvane-report: ") + request.files.last()
                            + QStringLiteral(": ")),
             qPrintable(lines));
}

void TestReport::longPassShowsHowLongItHasMeasured()
{
    // 120 SPD frames of 40 concepts (1s read on the diagonal, small
    // symmetric cells off it): the affine-invariant pass over their 7,260
    // pairs takes long enough for the poll to be asked.
    const int n = 40;
    QStringList files;
    QDir().mkpath(dir->filePath(QStringLiteral("spd")));
    for (int f = 0; f < 120; ++f) {
        files << writeFrame(dir->filePath(QStringLiteral("spd/s%1.csv").arg(f)), n, [&](int k) {
            // r is the smaller and c the larger of the two indices, so mirrored cells get the same
            // value and the frame is symmetric.
            const int r = std::min(k / n, k % n);
            const int c = std::max(k / n, k % n);
            // The remainder minus 9 runs from -9 to 9, so a cell is 0.02 at most in size. The 39
            // other cells of a row add up to 0.78 at most, below the 1 read on the diagonal, so
            // each frame is positive definite.
            return r == c ? 0.0f : 0.02f * float((r * 31 + c * 17 + f * 7) % 19 - 9) / 9.0f;
        });
    }
    ReportRequest request;
    request.files = files;
    request.measure = QStringLiteral("Affine-Invariant Distance");
    request.outputDirectory = dir->filePath(QStringLiteral("long"));
    ReportProgress progress;
    progress.shown = true;
    progress.delayMs = 0;
    std::ostringstream shown;
    QCOMPARE(runReport(request, shown, progress), 0);
    const QByteArray text = QByteArray::fromStdString(shown.str());
    // The number of seconds is left open between the two searches, as it depends on the machine.
    QVERIFY2(text.contains("\rcorvane-report: measuring the distances between 120 frames ("),
             text.constData());
    QVERIFY2(text.contains(" s)\033[K"), text.constData());
    // On one line, cleared at the end.
    QVERIFY(!text.contains('\n'));
    QVERIFY(text.endsWith("\r\033[K"));
}

namespace {

// The files read as the window reads them, in order.
struct LoadedFrames
{
    // Loads each file into a frame of its own and keeps a plain pointer to it, which is the form
    // that the widgets and the model take.
    explicit LoadedFrames(const QStringList &files)
    {
        for (const QString &file : files) {
            owned.push_back(std::make_unique<Frame>());
            owned.back()->load(file);
            frames.push_back(owned.back().get());
        }
    }

    // Owns the frames. Each is allocated on its own, so the plain pointers below stay good when
    // this vector grows. The object has to outlive the widgets that use the pointers.
    std::vector<std::unique_ptr<Frame>> owned;
    std::vector<Frame *> frames;
};

QImage pixels(const QImage &image)
{
    // Both sides of a comparison get the same format without alpha and a pixel ratio of 1, so that
    // only the colours and the size decide.
    QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    rgb.setDevicePixelRatio(1.0);
    return rgb;
}

QImage screen(QWidget &widget)
{
    widget.show();
    // A window that does not appear gives an empty image, which is unequal to a saved picture, so
    // the test fails instead of comparing half-drawn content.
    if (!QTest::qWaitForWindowExposed(&widget))
        return QImage();
    return pixels(widget.grab().toImage());
}

} // namespace

void TestReport::imagesAreTheWindowsPixels()
{
    const QStringList files = series(6, 4, 21);
    const QString output = dir->filePath(QStringLiteral("pictures"));
    const QSize size(360, 280);
    // The names in --compare are not in the series' order; the picture has to follow the order
    // given, 4, 1, 2, as the widgets do below.
    const Run run = runReport(
        QStringList { QStringLiteral("--images"), QStringLiteral("png"), QStringLiteral("--size"),
                      QStringLiteral("360x280"), QStringLiteral("--compare"),
                      QStringLiteral("f4.csv,f1.csv,f2.csv"), QStringLiteral("-m"),
                      QStringLiteral("Sample Stdev"), QStringLiteral("-c"), QStringLiteral("max"),
                      QStringLiteral("-o"), output }
        + files);
    QCOMPARE(run.status, 0);

    // The window's way to the same picture: the series loaded, the measure
    // chosen, "Load Max Distance"; Compare on the three frames.
    LoadedFrames loaded(files);
    const std::vector<Frame *> &frames = loaded.frames;
    DistanceWidget chart;
    chart.resize(size);
    chart.setDistanceFunction(QStringLiteral("Sample Stdev"));
    chart.setFrames(frames);
    chart.loadMaxDistance();
    // The window's search must have found the same frame as the search written out in this test,
    // or the two pictures would be compared with the wrong centre in both.
    QCOMPARE(chart.currentCenterFrame(),
             frames[size_t(Expected(files, QStringLiteral("Sample Stdev")).search(true))]);
    QImage saved;
    QVERIFY(saved.load(output + QStringLiteral("/chart.png"), "PNG"));
    QCOMPARE(saved.size(), size);
    QCOMPARE(pixels(saved), screen(chart));
    // Lets go of the frames while they still exist; they belong to `loaded`.
    chart.clearFrames();

    // The bars in "Distinct Colours", whatever the random generator holds, and
    // each view with its legend line under it, the two together of the size asked for.
    std::srand(4242);
    std::map<QString, DiffWidget *> created;
    // Fills the map with one view per kind, by name. The caller has to delete them.
    createDiffWidgets({ frames[4], frames[1], frames[2] }, created);
    QCOMPARE(int(created.size()), 2);
    for (const auto &[name, view] : created) {
        // Takes over the view for this turn of the loop, so it is deleted at its end.
        std::unique_ptr<DiffWidget> owned(view);
        owned->setColorChoice(name == QLatin1String("Bar"));
        // The legend's height depends on the width. It is taken off the 280 pixels asked for, and
        // the view gets the rest.
        const int strip = owned->legendStripHeight(size.width());
        QVERIFY(strip > 0);
        owned->resize(size.width(), size.height() - strip);
        const QString path = output + QLatin1Char('/') + name.toLower() + QStringLiteral(".png");
        QVERIFY2(saved.load(path, "PNG"), qPrintable(path));
        QCOMPARE(saved.size(), size);
        // The upper part has to be the view as shown on the screen; the next line then compares
        // the whole picture with the legend under it.
        QCOMPARE(pixels(saved).copy(0, 0, size.width(), size.height() - strip), screen(*owned));
        QCOMPARE(pixels(saved), pixels(keyedDiffPicture(*owned)));
    }
}

void TestReport::matrixAndTimelineAreTheViewsPixels_data()
{
    QTest::addColumn<int>("states");
    QTest::addColumn<QString>("measure");
    QTest::addColumn<QString>("shrinkage");
    QTest::newRow("no states") << 0 << "Sample Stdev"
                               << "0";
    // The same measure and shrinkage as the row before, so that only the states make the
    // difference.
    QTest::newRow("three states") << 3 << "Sample Stdev"
                                  << "0";
    // Measured, and captioned, at the report's shrinkage.
    QTest::newRow("log-Euclidean, shrunk") << 0 << "Log-Euclidean Distance"
                                           << "0.3";
}

void TestReport::matrixAndTimelineAreTheViewsPixels()
{
    QFETCH(int, states);
    QFETCH(QString, measure);
    QFETCH(QString, shrinkage);
    const QStringList files = series(7, 3, 5);
    // The blanks are taken out of the measure's name because it becomes part of the folder's name.
    const QString output =
        dir->filePath(QStringLiteral("views%1%2").arg(states).arg(QString(measure).remove(' ')));
    const QSize size(420, 300);
    // The shrinkage is given in each row, also as 0, so that one list of arguments serves all
    // three.
    QStringList arguments { QStringLiteral("--images"),    QStringLiteral("png"),
                            QStringLiteral("--size"),      QStringLiteral("420x300"),
                            QStringLiteral("-m"),          measure,
                            QStringLiteral("--shrinkage"), shrinkage,
                            QStringLiteral("-c"),          QStringLiteral("f3.csv"),
                            QStringLiteral("-o"),          output };
    if (states > 0)
        arguments << QStringLiteral("--states") << QString::number(states);
    const Run run = runReport(arguments + files);
    QCOMPARE(run.status, 0);

    // The window's way to the same views: the series, the measure, the
    // centre, the states found as "Find States" finds them, then the Chart,
    // Matrix and Timeline tabs at that size.
    LoadedFrames loaded(files);
    const std::vector<Frame *> &frames = loaded.frames;
    SeriesModel model;
    model.setShrinkage(shrinkage.toDouble());
    model.setMeasure(measure);
    model.setFrames(frames);
    // Index 3 is f3.csv, the centre that the program was given by name.
    model.setCenterIndex(3);
    if (states > 0) {
        // The panel is only needed to find the states. It is gone before the views are made, and
        // the states stay in the model.
        StatesPanel panel(&model);
        panel.findStates(states);
        QCOMPARE(model.stateCount(), states);
    }
    // The three views share one model, so they show the same centre, states and distances without
    // being told separately.
    DistanceWidget chart(&model);
    chart.resize(size);
    MatrixWidget matrix(&model);
    matrix.resize(size);
    TimelineWidget timeline(&model);
    timeline.resize(size);
    for (const auto &[name, widget] :
         { std::pair<const char *, QWidget *> { "chart", &chart },
           std::pair<const char *, QWidget *> { "matrix", &matrix },
           std::pair<const char *, QWidget *> { "timeline", &timeline } }) {
        QImage saved;
        const QString path = output + QLatin1Char('/') + QLatin1String(name) + ".png";
        QVERIFY2(saved.load(path, "PNG"), qPrintable(path));
        QCOMPARE(saved.size(), size);
        QCOMPARE(pixels(saved), screen(*widget));
    }
    // The model drops its frames before `loaded` is destroyed, and the process-wide shrinkage goes
    // back to 0 for the tests that follow.
    model.clearFrames();
    setSpdShrinkage(0.0);
}

void TestReport::matrixAndTimelineInEveryFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("png") << "png";
    QTest::newRow("svg") << "svg";
    QTest::newRow("pdf") << "pdf";
}

void TestReport::matrixAndTimelineInEveryFormat()
{
    QFETCH(QString, format);
    const QStringList files = series(4, 3, 8);
    const QString output = dir->filePath(QStringLiteral("every-") + format);
    // No --compare here: matrix and timeline belong to --images alone.
    const Run run =
        runReport(QStringList { QStringLiteral("--images"), format, QStringLiteral("--size"),
                                QStringLiteral("500x400"), QStringLiteral("-o"), output }
                  + files);
    QCOMPARE(run.status, 0);
    for (const char *view : { "matrix", "timeline" }) {
        const QString path =
            output + QLatin1Char('/') + QLatin1String(view) + QLatin1Char('.') + format;
        const QByteArray bytes = readAll(path);
        QVERIFY2(!bytes.isEmpty(), qPrintable(path));
        if (format == QLatin1String("png")) {
            QImage image;
            QVERIFY(image.loadFromData(bytes, "PNG"));
            QCOMPARE(image.size(), QSize(500, 400));
        } else if (format == QLatin1String("svg")) {
            // The picture's own coordinates are the size asked for, so it keeps its proportions at
            // any scale. The axis title shows that text is stored as text and not as outlines.
            QVERIFY2(bytes.contains("viewBox=\"0 0 500 400\""), view);
            if (QByteArray(view) == "timeline")
                QVERIFY(bytes.contains("Frame (load order)"));
        } else {
            // The text of a PDF may be compressed, so only the mark at its start is checked.
            QVERIFY2(bytes.startsWith("%PDF-"), view);
        }
    }
}

void TestReport::vectorImagesHoldTheirText_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("svg") << "svg";
    QTest::newRow("pdf") << "pdf";
}

void TestReport::vectorImagesHoldTheirText()
{
    QFETCH(QString, format);
    const QStringList files = series(3, 3, 6);
    const QString output = dir->filePath(QStringLiteral("vector"));
    const Run run =
        runReport(QStringList { QStringLiteral("--images"), format, QStringLiteral("--size"),
                                QStringLiteral("500x400"), QStringLiteral("-c"),
                                QStringLiteral("f2.csv"), QStringLiteral("--compare"),
                                QStringLiteral("f0.csv,f2.csv"), QStringLiteral("-o"), output }
                  + files);
    QCOMPARE(run.status, 0);
    for (const char *view : { "chart", "bar", "lightness" }) {
        const QByteArray bytes =
            readAll(output + QLatin1Char('/') + QLatin1String(view) + QLatin1Char('.') + format);
        if (format == QLatin1String("svg")) {
            QVERIFY2(bytes.contains("viewBox=\"0 0 500 400\""), view);
            // Two forms are accepted, as the tags around the text may differ. C2 B7 is the middle
            // dot in UTF-8.
            if (QByteArray(view) == "chart")
                QVERIFY(bytes.contains(">Centre: f2.csv \xC2\xB7 Simple Distance<")
                        || bytes.contains("Centre: f2.csv \xC2\xB7 Simple Distance</text>"));
            else if (QByteArray(view) == "lightness")
                QVERIFY(bytes.contains("f0.csv - f2.csv"));
            // The legend line, as text.
            if (QByteArray(view) == "lightness")
                QVERIFY(bytes.contains("f0.csv larger") && bytes.contains("f2.csv larger"));
            else if (QByteArray(view) == "bar")
                QVERIFY(bytes.contains("f0.csv") && bytes.contains("Cell height: "));
        } else {
            QVERIFY2(bytes.startsWith("%PDF-"), view);
        }
    }
    // Only the format asked for is written; there is no PNG beside it.
    QVERIFY(!QFileInfo::exists(output + QStringLiteral("/chart.png")));
}

void TestReport::namesReachTheTerminalAsText_data()
{
    QTest::addColumn<QString>("missing"); // a file name under the temporary folder, or empty
    QTest::addColumn<QString>("centre");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // %1 is the temporary folder

    // The name holds a sequence that would clear a terminal and one that would set its title. In
    // the message both have to appear as text.
    QTest::newRow("escape sequence in a file name")
        << "in/\x1b[2J\x1b]0;title\x07.csv" << QString() << 1
        << "corvane-report: %1/in/\\x1B[2J\\x1B]0;title\\x07.csv: The file could not be opened";
    // U+0085 is two bytes in UTF-8 but one character, so it is shown as a single escape, \x85.
    QTest::newRow("line break and C1 in a file name")
        << "in/two\nlines\u0085.csv" << QString() << 1
        << "corvane-report: %1/in/two\\x0Alines\\x85.csv: The file could not be opened";
    // The centre is looked up before it is refused, so the series is good and the status is 2;
    // here the name comes from an option and not from a file.
    QTest::newRow("control characters in a centre name")
        << QString() << "f\x01\x1b[0m" << 2
        << "corvane-report: --centre: No frame is named \"f\\x01\\x1B[0m\".";
}

void TestReport::namesReachTheTerminalAsText()
{
    QFETCH(QString, missing);
    QFETCH(QString, centre);
    QFETCH(int, status);
    QFETCH(QString, message);
    // Only one of the two is bad in a row: a missing file after the series, or a centre that no
    // frame has.
    QStringList arguments { QStringLiteral("-o"), dir->filePath(QStringLiteral("out")) };
    if (!centre.isEmpty())
        arguments << QStringLiteral("-c") << centre;
    arguments << series(2, 2, 3);
    if (!missing.isEmpty())
        arguments << dir->filePath(missing);
    const Run run = runReport(arguments);
    QCOMPARE(run.status, status);
    const QString err = QString::fromUtf8(run.err);
    // %1 becomes the temporary folder's path. The escapes in the expected text are written out, so
    // they are compared as the characters a user would read.
    QVERIFY2(err.startsWith(QString(message).replace(QStringLiteral("%1"), dir->path())),
             qPrintable(err));
    // Nothing reaches the terminal that it would act on, but line ends.
    for (const QChar c : err)
        QVERIFY2(c == QLatin1Char('\n') || (c >= QLatin1Char(' ') && c != QChar(0x7F)),
                 qPrintable(err));
}

void TestReport::largeVectorImagesAreRefused_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("written");
    QTest::newRow("svg") << "svg" << false;
    QTest::newRow("pdf") << "pdf" << false;
    QTest::newRow("png") << "png" << true;
}

void TestReport::largeVectorImagesAreRefused()
{
    QFETCH(QString, format);
    QFETCH(bool, written);
    // The fewest concepts whose bars of three frames pass the limit.
    int n = 1;
    // The limit is taken from the code and not written here as a number, so the test still sits
    // just above it if the limit is changed.
    while (barShapes(n, 3) <= maxVectorShapes)
        ++n;
    const QStringList files = series(3, n, 8);
    const QString output = dir->filePath(QStringLiteral("out"));
    const Run run =
        runReport(QStringList { QStringLiteral("--images"), format, QStringLiteral("--compare"),
                                QStringLiteral("f0.csv,f1.csv,f2.csv"), QStringLiteral("--size"),
                                QStringLiteral("300x300"), QStringLiteral("-o"), output }
                  + files);
    // A PNG has a fixed number of pixels however many shapes are drawn, so the limit does not
    // apply to it and all three pictures are written.
    if (written) {
        QCOMPARE(run.status, 0);
        for (const char *view : { "chart", "bar", "lightness" })
            QVERIFY(QFileInfo::exists(output + QLatin1Char('/') + QLatin1String(view) + ".png"));
        return;
    }
    // Refused before anything is written, the bars named.
    QCOMPARE(run.status, 1);
    // Only the bars are over the limit, and yet nothing is written: the chart and the other view
    // are held back with them.
    QCOMPARE(QString::fromUtf8(run.err),
             QStringLiteral("corvane-report: bar.%1: %2\ncorvane-report: Nothing was written.\n")
                 .arg(format, vectorShapesRefusal(barShapes(n, 3))));
    QVERIFY(!QFileInfo::exists(output));
}

void TestReport::meanCentreWritesTheMeanFrame_data()
{
    QTest::addColumn<QString>("measure");
    QTest::addColumn<double>("alpha");
    QTest::addColumn<QString>("kind");
    // The kind of mean goes with the measure. Two rows also give a shrinkage, which has to reach
    // both the mean and the distances.
    QTest::newRow("Simple") << QStringLiteral("Simple Distance") << 0.0
                            << QStringLiteral("arithmetic");
    QTest::newRow("Log-Euclidean")
        << QStringLiteral("Log-Euclidean Distance") << 0.0 << QStringLiteral("log-euclidean");
    QTest::newRow("Log-Cholesky at 0.2")
        << QStringLiteral("Log-Cholesky Distance") << 0.2 << QStringLiteral("log-cholesky");
    QTest::newRow("Affine-Invariant")
        << QStringLiteral("Affine-Invariant Distance") << 0.0 << QStringLiteral("karcher");
    QTest::newRow("Log-Det") << QStringLiteral("Log-Det Distance") << 0.0
                             << QStringLiteral("arithmetic");
    QTest::newRow("Fisher z at 0.1")
        << QStringLiteral("Fisher z Distance") << 0.1 << QStringLiteral("arithmetic");
}

void TestReport::meanCentreWritesTheMeanFrame()
{
    // Four correlation frames and one that is not symmetric (left out of an
    // SPD mean): mean.csv holds the mean, distances.csv every frame's
    // distance from it, report.json how it was made.
    QFETCH(QString, measure);
    QFETCH(double, alpha);
    QFETCH(QString, kind);
    QDir().mkpath(dir->filePath(QStringLiteral("in")));
    QStringList files;
    for (int k = 0; k < 4; ++k) {
        files << writeFrame(dir->filePath(QStringLiteral("in/r%1.csv").arg(k)), 3, [&](int cell) {
            const int i = cell / 3;
            const int j = cell % 3;
            // The same frames as in the test of the SPD measures: off the diagonal no cell is
            // larger than 0.25 in size, so they are positive definite.
            return i == j ? 1.0f : float((i + j) * (k + 1) % 5) / 8.0f - 0.25f;
        });
    }
    files << writeFrame(dir->filePath(QStringLiteral("in/lopsided.csv")), 3, [](int cell) {
        return cell % 4 == 0 ? 1.0f : cell == 1 ? 0.5f : 0.0f;
    });
    const QString output = dir->filePath(QStringLiteral("out"));
    const Run run = runReport(QStringList { QStringLiteral("-m"), measure, QStringLiteral("-c"),
                                            QStringLiteral("mean"), QStringLiteral("--shrinkage"),
                                            QString::number(alpha), QStringLiteral("-o"), output }
                              + files);
    QCOMPARE(run.status, 0);
    // The mean is a result file of its own beside the two basic ones, without an option to ask for
    // it.
    QCOMPARE(QDir(output).entryList(QDir::Files),
             (QStringList { QStringLiteral("distances.csv"), QStringLiteral("mean.csv"),
                            QStringLiteral("report.json") }));

    Expected expected(files, measure);
    // Pointers into the vector in `expected`, so no frame may be added to it from here on.
    std::vector<Frame *> frames;
    for (Frame &frame : expected.frames)
        frames.push_back(&frame);
    // The shrinkage is handed over as an argument here; the setting of the process is still 0 at
    // this point.
    const MeanFrame mean = meanFrame(frames, expected.f, alpha);
    const bool spd = isSpdMeasure(expected.f);
    // An SPD measure leaves the lopsided frame out of the mean; for the other measures all five
    // count.
    QCOMPARE(int(mean.used.size()), spd ? 4 : 5);

    // mean.csv reads back as the mean (the reader sets the diagonal to 0).
    Frame written;
    // Written and read as an ordinary frame file with the same concepts, so it can be used as an
    // input like any other.
    written.load(output + QStringLiteral("/mean.csv"));
    QVERIFY(written.isCompatible(mean.frame));
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            QCOMPARE(bitsOf(written.cell(i, j)), bitsOf(i == j ? 0.0f : mean.frame.cell(i, j)));
    }

    // The distances below are taken through the measure itself, which looks at the setting of the
    // process and not at an argument.
    setSpdShrinkage(alpha);
    const QStringList lines = QString::fromUtf8(readAll(output + QStringLiteral("/distances.csv")))
                                  .split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), files.size() + 2);
    for (int i = 0; i < files.size(); ++i) {
        bool ok = false;
        const float distance = numberField(csvFields(lines[i + 1])[1], &ok);
        QVERIFY(ok);
        // The mean comes first and the frame second, the order in which the program measures from
        // its centre.
        QVERIFY(sameFloat(distance, expected.f(mean.frame, expected.frames[size_t(i)])));
        // The frames that took part lie at finite distances from their mean.
        QCOMPARE(std::isfinite(distance), !spd || i < 4);
    }
    setSpdShrinkage(0.0);

    const QJsonObject report =
        QJsonDocument::fromJson(readAll(output + QStringLiteral("/report.json"))).object();
    const QJsonObject centre = report[QStringLiteral("centre")].toObject();
    QCOMPARE(centre[QStringLiteral("name")].toString(), mean.frame.name());
    // The mean is not a frame of the series, so it has a name but no index.
    QVERIFY(centre[QStringLiteral("index")].isNull());
    QCOMPARE(centre[QStringLiteral("chosen_by")].toString(), QStringLiteral("mean"));
    const QJsonObject about = report[QStringLiteral("mean")].toObject();
    QCOMPARE(about[QStringLiteral("mean_kind")].toString(), kind);
    // The count is of the frames that went into the mean, so it can be lower than the number of
    // frames in the series.
    QCOMPARE(about[QStringLiteral("frame_count")].toInt(), int(mean.used.size()));
    QCOMPARE(about[QStringLiteral("file")].toString(), QStringLiteral("mean.csv"));
    const QJsonArray leftOut = about[QStringLiteral("left_out")].toArray();
    QCOMPARE(leftOut.size(), spd ? 1 : 0);
    if (spd)
        QCOMPARE(leftOut[0].toObject()[QStringLiteral("name")].toString(),
                 QStringLiteral("lopsided.csv"));
    // Only this kind of mean is found step by step, so only its entry says how many steps it took
    // and whether they settled.
    QCOMPARE(about.contains(QStringLiteral("iterations")), kind == QLatin1String("karcher"));
    if (kind == QLatin1String("karcher")) {
        QCOMPARE(about[QStringLiteral("iterations")].toInt(), mean.iterations);
        QCOMPARE(about[QStringLiteral("converged")].toBool(false), true);
    }
    // The set is whole as its report lists it, mean.csv included.
    const Run check = runReport(QStringList { QStringLiteral("--check"), output });
    // This fails if mean.csv is missing from the list of results in the report or its size or hash
    // does not fit.
    QCOMPARE(check.status, 0);
}

void TestReport::meanCentreChartIsTheWindowsPixels()
{
    const QStringList files = series(6, 4, 23);
    const QString output = dir->filePath(QStringLiteral("pictures"));
    const QSize size(360, 280);
    const Run run = runReport(
        QStringList { QStringLiteral("--images"), QStringLiteral("png"), QStringLiteral("--size"),
                      QStringLiteral("360x280"), QStringLiteral("-m"),
                      QStringLiteral("Euclidean Distance"), QStringLiteral("-c"),
                      QStringLiteral("mean"), QStringLiteral("-o"), output }
        + files);
    QCOMPARE(run.status, 0);

    // The window's way to the same picture: the series loaded, the measure
    // chosen, "Centre on Mean Frame": the mean's diamond in the middle.
    LoadedFrames loaded(files);
    DistanceWidget chart;
    chart.resize(size);
    chart.setDistanceFunction(QStringLiteral("Euclidean Distance"));
    chart.setFrames(loaded.frames);
    // A false here would mean that no mean could be made, and the comparison below would be with a
    // chart centred on a frame.
    QVERIFY(chart.centreOnMeanFrame());
    QImage saved;
    QVERIFY(saved.load(output + QStringLiteral("/chart.png"), "PNG"));
    QCOMPARE(saved.size(), size);
    QCOMPARE(pixels(saved), screen(chart));
    // Looks at one pixel in the middle of the chart, so that two equal pictures that both lack the
    // mean's mark would not pass.
    QCOMPARE(saved.pixelColor(chart.chartGeometry().middle()).rgb(), chartMeanColor().rgb());
    chart.clearFrames();
}

// Widgets are made and grabbed in this process, so it needs the main function that sets up an
// application with a user interface.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
