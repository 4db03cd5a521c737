/*
 * Runs the corvane program and two helper programs as child processes and judges them by their
 * output, their exit status and whether they keep running. checkStartsAndRuns handles a program
 * that waits for its user and has to be terminated, while runHelper handles helpers that end by
 * themselves. The platform is chosen through the child's environment or its command line, so no
 * test needs a real display.
 */
#include "app/version.h"

#include <QtTest>

namespace {

// Built on the inherited environment, so that settings such as library search paths still reach
// the child.
QProcessEnvironment offscreen()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// Starts corvane with `arguments` in `environment` and checks that it prints
// "Registering functions", keeps running (its event loop waits for the user),
// ends when terminated and prints nothing more.
void checkStartsAndRuns(const QStringList &arguments, const QProcessEnvironment &environment)
{
    // A failed QVERIFY or QCOMPARE returns from this function only, not from the test that called
    // it. Both callers make the call their last statement, so nothing runs on after a failure.
    QProcess corvane;
    corvane.setProcessEnvironment(environment);
    corvane.start(QStringLiteral(CORVANE_BINARY), arguments);
    QVERIFY(corvane.waitForStarted(10000));

    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    // Output can arrive in pieces, so it is gathered until a newline shows up. A single wait lasts
    // at most 500 ms, which keeps the 20 second limit in force for a silent child.
    while (!output.contains('\n') && timer.elapsed() < 20000) {
        corvane.waitForReadyRead(500);
        output += corvane.readAllStandardOutput();
    }
    QCOMPARE(output, QByteArray("Registering functions\n"));

    // False here means that the child outlasted one more second. waitForFinished also returns
    // false for a process that has already ended, which is why the state is checked as well.
    QVERIFY(!corvane.waitForFinished(1000));
    QCOMPARE(corvane.state(), QProcess::Running);
    // On Unix this sends SIGTERM, which may end the child without a normal exit, so only the end
    // itself is checked and not the exit code.
    corvane.terminate();
    QVERIFY(corvane.waitForFinished(10000));
    QCOMPARE(corvane.state(), QProcess::NotRunning);
    // Reads whatever came after the first line; the comparison then covers the whole output of the
    // run.
    output += corvane.readAllStandardOutput();
    QCOMPARE(output, QByteArray("Registering functions\n"));
}

// Runs a helper program to its end on the offscreen platform; its exit
// status goes to `status` and its output lines are returned.
QStringList runHelper(const QString &program, const QStringList &arguments, int *status)
{
    QProcess helper;
    helper.setProcessEnvironment(offscreen());
    helper.start(program, arguments);
    *status = -1;
    // On any of these failures status stays at -1, which no caller expects, so a hang or a crash
    // fails the test. A child that is still running is killed when the QProcess is destroyed.
    if (!helper.waitForStarted(10000) || !helper.waitForFinished(20000)
        || helper.exitStatus() != QProcess::NormalExit)
        return { QStringLiteral("helper did not run to its end") };
    *status = helper.exitCode();
    // Empty parts are skipped, so the newline after the last line adds no extra entry.
    return QString::fromUtf8(helper.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestEntryPoint : public QObject
{
    Q_OBJECT

private slots:
    void corvaneStartsAndCloses();
    void runEnds_data();
    void runEnds();
    void answersWithoutStarting_data();
    void answersWithoutStarting();
    void startsWithFilesAndQtOptions();
    void commandLineFilesAreLoaded_data();
    void commandLineFilesAreLoaded();
};

void TestEntryPoint::corvaneStartsAndCloses()
{
    checkStartsAndRuns({}, offscreen());
}

void TestEntryPoint::runEnds_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("lines");

    // A trailing "..." stands for the module and line prefix of a message.
    QTest::newRow("last window closed")
        << "close" << 0 << QStringList({ "Registering functions", "window destroyed" });
    // The message is expected after "window destroyed": the window must be gone before the error
    // is printed.
    QTest::newRow("error in a slot")
        << "slot" << 1
        << QStringList({ "Registering functions", "window destroyed", "...Failed in a slot [7]" });
    // The helper prints "nested loop ended" after loop.exec() returns, so the error has to end the
    // inner loop in the ordinary way and be reported later.
    QTest::newRow("error inside a nested event loop")
        << "nested" << 1
        << QStringList({ "Registering functions", "nested loop ended", "window destroyed",
                         "...Failed in a dialog [9]" });
    QTest::newRow("error while the window is shown")
        << "shown" << 1
        << QStringList(
               { "Registering functions", "window destroyed", "...Failed while shown [3]" });
    // The factory throws before it constructs a window, so no "window destroyed" line is expected.
    QTest::newRow("error while the window is made")
        << "startup" << 1 << QStringList({ "Registering functions", "...Failed at start [up]" });
}

void TestEntryPoint::runEnds()
{
    QFETCH(QString, mode);
    QFETCH(int, status);
    QFETCH(QStringList, lines);

    int exitStatus = -1;
    const QStringList output = runHelper(QStringLiteral(EXIT_HELPER), { mode }, &exitStatus);
    QCOMPARE(exitStatus, status);
    // The loop below indexes output by the positions of lines, so the sizes have to agree first.
    QCOMPARE(output.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QStringLiteral("..."))) {
            // The line number between the two checked ends is left open: "exit_helper - 50 :
            // Failed in a slot [7]" passes, and so would any other number. mid(3) drops the three
            // dots.
            QVERIFY2(output[i].startsWith(QStringLiteral("exit_helper - ")), qPrintable(output[i]));
            QVERIFY2(output[i].endsWith(QStringLiteral(" : ") + lines[i].mid(3)),
                     qPrintable(output[i]));
        } else {
            QCOMPARE(output[i], lines[i]);
        }
    }
}

void TestEntryPoint::answersWithoutStarting_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    // What standard output and standard error start with.
    QTest::addColumn<QString>("out");
    // An empty text in either column means that the stream must stay empty, not that its content
    // is ignored.
    QTest::addColumn<QString>("err");

    const QString usage = QStringLiteral("Usage: corvane [options] [FILE...]\n");
    QTest::newRow("--help") << QStringList({ "--help" }) << 0 << usage << QString();
    QTest::newRow("--version") << QStringList({ "--version" }) << 0
                               << QStringLiteral("corvane " CORVANE_VERSION "\n") << QString();
    QTest::newRow("unknown option")
        << QStringList({ "a.csv", "--bogus" }) << 2 << QString()
        << QStringLiteral("corvane: Unknown option 'bogus'.\n\n") + usage;
}

void TestEntryPoint::answersWithoutStarting()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    // No display at all: these answers need none.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The xcb platform needs an X display, so with DISPLAY removed a run that went on to create
    // the GUI application would fail instead of answering.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess corvane;
    corvane.setProcessEnvironment(environment);
    corvane.start(QStringLiteral(CORVANE_BINARY), arguments);
    QVERIFY(corvane.waitForFinished(20000));
    QCOMPARE(corvane.exitStatus(), QProcess::NormalExit);
    QCOMPARE(corvane.exitCode(), status);
    const QString stdOut = QString::fromUtf8(corvane.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(corvane.readAllStandardError());
    // "Registering functions" only when the program really starts.
    QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
    QVERIFY2(err.isEmpty() ? stdErr.isEmpty() : stdErr.startsWith(err), qPrintable(stdErr));
    // The comparison above covers only the start of the text; this shows that the option list
    // follows the usage line after a refusal, too.
    if (!err.isEmpty())
        QVERIFY(stdErr.contains(QStringLiteral("--version")));
}

void TestEntryPoint::startsWithFilesAndQtOptions()
{
    // The platform comes from the command line only: the environment names
    // one that does not exist, so the run shows that -platform reached the
    // application object and was not taken for a file.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    // The whole standard output is compared, so a message printed there while the files load would
    // also fail the test.
    checkStartsAndRuns({ QStringLiteral("-platform"), QStringLiteral("offscreen"),
                         QStringLiteral(CORVANE_TEST_DATA_UI "/a.csv"),
                         QStringLiteral(CORVANE_TEST_DATA_UI "/c.csv") },
                       environment);
}

void TestEntryPoint::commandLineFilesAreLoaded_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("loaded");

    const QString data = QStringLiteral(CORVANE_TEST_DATA_UI "/");
    QTest::newRow("no files") << QStringList() << QString();
    // The order c, a, b is not alphabetical, so a run that sorted its files would be noticed.
    QTest::newRow("files in order")
        << QStringList({ data + "c.csv", data + "a.csv", data + "b.csv" })
        << QStringLiteral("c.csv,a.csv,b.csv");
    // fusion is the value of -style; taken for a file, it would change the loaded list.
    QTest::newRow("Qt options among the files")
        << QStringList({ data + "b.csv", "-style", "fusion", data + "a.csv", "-reverse" })
        << QStringLiteral("b.csv,a.csv");
}

void TestEntryPoint::commandLineFilesAreLoaded()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, loaded);

    int status = -1;
    // The helper closes its window once it has reported, which ends its event loop and lets this
    // call return.
    const QStringList output = runHelper(QStringLiteral(START_HELPER), arguments, &status);
    QCOMPARE(status, 0);
    // Started as corvane starts; the files are read once the window is shown.
    QCOMPARE(output, QStringList({ "Registering functions", "visible: yes",
                                   QStringLiteral("loaded: ") + loaded }));
}

// The windows belong to the child processes, so the test itself runs without a GUI application.
QTEST_GUILESS_MAIN(TestEntryPoint)
#include "tst_entry_point.moc"
