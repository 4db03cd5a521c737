/*
 * Feeds argument lists to parseCommandLine and compares the action, files and error that come
 * back, then checks the help and version texts. Each _data function fills a table, and QtTest
 * calls the function it is paired with once per row. The last test follows a file name that is not
 * valid UTF-8 from argv through the parser into a loaded Frame.
 */
#include "app/command_line.h"
#include "app/program_arguments.h"
#include "app/version.h"
#include "frame/frame.h"
#include "support/raw_named_files.h"

#include <QtTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void refused_data();
    void refused();
    void helpNamesTheProgramAndItsOptions();
    void versionIsTheProjects();
    void fileNamedByInvalidUtf8Loads();
};

// Rows that must be accepted. The files column holds what is left once options and their values
// are taken out.
void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("files");

    // The enum values are kept as int because the column is declared as int; a fetched type must
    // match its column.
    const int run = CommandLine::Run;
    QTest::newRow("nothing") << QStringList() << run << QStringList();
    QTest::newRow("files in order") << QStringList({ "b.csv", "a.csv", "dir/c.txt" }) << run
                                    << QStringList({ "b.csv", "a.csv", "dir/c.txt" });
    // Qt's options, with their values, are not files.
    QTest::newRow("-platform with its value")
        << QStringList({ "-platform", "offscreen", "a.csv" }) << run << QStringList({ "a.csv" });
    // The value sits inside the same argument here, so the next argument must remain a file.
    QTest::newRow("--platform=value")
        << QStringList({ "--platform=offscreen", "a.csv" }) << run << QStringList({ "a.csv" });
    // -style takes the word after it and -reverse takes none: fusion must go while c.csv stays,
    // which shows that the two kinds are told apart.
    QTest::newRow("options between files")
        << QStringList({ "a.csv", "-style", "fusion", "b.csv", "-reverse", "c.csv" }) << run
        << QStringList({ "a.csv", "b.csv", "c.csv" });
    QTest::newRow("-stylesheet=value and -widgetcount")
        << QStringList({ "-stylesheet=s.qss", "-widgetcount", "a.csv" }) << run
        << QStringList({ "a.csv" });
    // After -- nothing counts as an option, so --help becomes a file and the action stays Run.
    QTest::newRow("a file named like an option after --")
        << QStringList({ "a.csv", "--", "-b.csv", "--help" }) << run
        << QStringList({ "a.csv", "-b.csv", "--help" });
    QTest::newRow("a file with spaces and non-ASCII")
        << QStringList({ QStringLiteral("my data/\u00e9t\u00e9 1.csv") }) << run
        << QStringList({ QStringLiteral("my data/\u00e9t\u00e9 1.csv") });

    const int help = CommandLine::ShowHelp;
    QTest::newRow("--help") << QStringList({ "--help" }) << help << QStringList();
    QTest::newRow("-h") << QStringList({ "-h" }) << help << QStringList();
    QTest::newRow("-?") << QStringList({ "-?" }) << help << QStringList();
    // The expected list is empty although a.csv was given: files are dropped when help is asked
    // for.
    QTest::newRow("help wins over files")
        << QStringList({ "a.csv", "--help" }) << help << QStringList();
    const int version = CommandLine::ShowVersion;
    QTest::newRow("--version") << QStringList({ "--version" }) << version << QStringList();
    QTest::newRow("-v") << QStringList({ "-v", "a.csv" }) << version << QStringList();
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QStringList, files);

    // The list begins with the program name, as argv does. No row expects that name among the
    // files, so the parser must leave it out.
    arguments.prepend(QStringLiteral("corvane"));
    const CommandLine line = parseCommandLine(arguments);
    QCOMPARE(int(line.action), action);
    QCOMPARE(line.files, files);
    QVERIFY(line.error.isEmpty());
}

void TestCommandLine::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown long option")
        << QStringList({ "--bogus", "a.csv" }) << "Unknown option 'bogus'.";
    // A word after a single dash is read as one long name, so the message names 'xyz' and not the
    // letter x.
    QTest::newRow("unknown single-dash word")
        << QStringList({ "a.csv", "-xyz" }) << "Unknown option 'xyz'.";
    QTest::newRow("unknown letter") << QStringList({ "-x" }) << "Unknown option 'x'.";
    // Nothing follows -platform, so there is no word to take as its value.
    QTest::newRow("Qt option without its value")
        << QStringList({ "-platform" }) << "Missing value after '-platform'.";
    QTest::newRow("value given to --help")
        << QStringList({ "--help=yes" }) << "Unexpected value after '--help'.";
}

void TestCommandLine::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    arguments.prepend(QStringLiteral("corvane"));
    const CommandLine line = parseCommandLine(arguments);
    QCOMPARE(int(line.action), int(CommandLine::Fail));
    QCOMPARE(line.error, error);
    // No files come back from a refused line, not even the a.csv of the first row, so a caller
    // cannot go on with part of it.
    QVERIFY(line.files.isEmpty());
}

void TestCommandLine::helpNamesTheProgramAndItsOptions()
{
    const QStringList lines = commandLineHelp().split(QLatin1Char('\n'));
    QCOMPARE(lines.front(), QStringLiteral("Usage: corvane [options] [FILE...]"));
    const QString help = commandLineHelp();
    QVERIFY(help.contains(QStringLiteral("--help")));
    QVERIFY(help.contains(QStringLiteral("--version")));
    QVERIFY(help.contains(QStringLiteral("FILE")));
    // Qt's options are accepted but are not the program's to explain.
    QVERIFY(!help.contains(QStringLiteral("platform")));
    // Qt's parser puts this placeholder in its usage line when there is no application object to
    // ask for a name.
    QVERIFY(!help.contains(QStringLiteral("<executable_name>")));
}

void TestCommandLine::versionIsTheProjects()
{
    QCOMPARE(versionText(), QStringLiteral("corvane ") + QStringLiteral(CORVANE_VERSION));
    // With an empty version the comparison above could still hold, both sides being "corvane ".
    QVERIFY(!QStringLiteral(CORVANE_VERSION).isEmpty());
}

// The name must survive each conversion unchanged: bytes to QString for the parser, and back to
// bytes to open the file.
void TestCommandLine::fileNamedByInvalidUtf8Loads()
{
    QTemporaryDir dir;
    RawNamedFiles files(dir.path());
    const QByteArray name = "r\xe9sum\xe9 \xff.csv"; // Latin-1, not UTF-8
    QVERIFY(!files.write(name, "0,2\n3,0\n").isEmpty());
    // argv needs writable char pointers, so these arrays are not const, and they must outlive the
    // calls that read argv.
    QByteArray program = "corvane";
    QByteArray platform = "-platform";
    QByteArray offscreen = "offscreen";
    QByteArray path = files.rawPath(name);
    char *argv[] = { program.data(), platform.data(), offscreen.data(), path.data(), nullptr };

    // The count of 4 leaves out the closing null pointer. Two of the arguments are the platform
    // option and its value, so one file remains.
    const CommandLine line = parseCommandLine(programArguments(4, argv));
    QCOMPARE(line.action, CommandLine::Run);
    QCOMPARE(line.files.size(), 1);
    // A decoding that replaced the bad bytes would lose them, and the path could not be rebuilt
    // byte for byte.
    QCOMPARE(encodeFileName(line.files.front()), path);
    Frame frame;
    frame.load(line.files.front());
    QCOMPARE(frame.conceptCount(), 2);
    // Row 1, column 0 of the two lines holds 3 while its mirror cell holds 2, so swapped indices
    // would show.
    QCOMPARE(frame.cell(1, 0), 3.0f);
    QCOMPARE(encodeFileName(frame.name()), name);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
