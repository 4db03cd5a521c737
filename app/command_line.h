#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <iosfwd>

class MainWidget;

// What the command line asks for.
struct CommandLine
{
    enum Action { Run, ShowHelp, ShowVersion, Fail };
    Action action = Run;
    // The frame files to load at start, in the order given (Run).
    QStringList files;
    // Why the command line was refused (Fail).
    QString error;
};

// Reads the arguments, the program name first. Qt's own options (-platform,
// -style, ...) are let through with their values; they are the application
// object's business. Files may follow "--" when their names start with "-".
CommandLine parseCommandLine(const QStringList &arguments);

// The text of --help.
QString commandLineHelp();
// The text of --version: "corvane" and the version.
QString versionText();

// Exit status for a command line that was refused.
constexpr int commandLineErrorStatus = 2;

// Runs when the window is up and the command line's files have been loaded;
// lets a test program look at the window.
using StartedHook = std::function<void(MainWidget &)>;

// The whole program: answers --help and --version on `out`, a refused
// command line on `err` (status 2), or runs corvane (runProgram) with the
// files of the command line loaded once the window is shown.
int runCorvane(int &argc, char **argv, std::ostream &out, std::ostream &err,
               const StartedHook &started = {});
