/*
 * Turns the arguments into one of four actions and carries it out. Help, version and refusals are
 * answered with text and an exit status without creating an application object; a run goes on to
 * runProgram with a factory for the main window. Parsing and the help text each build a fresh
 * Parser from the same option set, so the two agree on what is accepted. The files found while
 * parsing travel through the factory into a deferred call on the new window.
 */
#include "app/command_line.h"

#include "app/application.h"
#include "app/program_arguments.h"
#include "app/usage_text.h"
#include "app/version.h"
#include "frame/visible_text.h"
#include "series/session_file.h"
#include "ui/main_widget.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QTimer>

#include <iostream>

namespace {

// The options QApplication reads itself, and whether each takes a value.
struct QtOption
{
    const char *name;
    bool takesValue;
};

// The parser refuses an option it does not know, so Qt's options must be listed here to get
// through. takesValue decides whether the next argument belongs to the option: in "-style fusion
// a.csv" only a.csv is left as a file.
const QtOption qtOptions[] = {
    { "platform", true },        { "platformpluginpath", true },
    { "platformtheme", true },   { "plugin", true },
    { "qwindowgeometry", true }, { "qwindowicon", true },
    { "qwindowtitle", true },    { "geometry", true },
    { "title", true },           { "icon", true },
    { "display", true },         { "name", true },
    { "session", true },         { "style", true },
    { "stylesheet", true },      { "dialogs", true },
    { "fontengine", true },      { "qmljsdebugger", true },
    { "reverse", false },        { "widgetcount", false },
    { "testability", false },    { "nograb", false },
    { "dograb", false },         { "sync", false },
};

// Keeps the two option objects beside the parser, because isSet() is asked with them after
// parsing.
struct Parser
{
    QCommandLineParser parser;
    QCommandLineOption help { { QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?") },
                              QStringLiteral("Displays help on command line options.") };
    QCommandLineOption version { { QStringLiteral("v"), QStringLiteral("version") },
                                 QStringLiteral("Displays version information.") };

    Parser()
    {
        parser.setApplicationDescription(
            QStringLiteral("Explores how a series of frames differ.\n"
                           "The frame files given are loaded at start, as if chosen with "
                           "\"Load Frames\"; a single session file (.corvane) is opened as "
                           "\"Open Session\" opens it."));
        // Qt's options are single-dash words (-platform, -style).
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOption(help);
        parser.addOption(version);
        for (const QtOption &qt : qtOptions) {
            QCommandLineOption option(QString::fromLatin1(qt.name));
            if (qt.takesValue)
                option.setValueName(QStringLiteral("value"));
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
        // Serves the help text only; positional arguments are accepted without it.
        parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Frame files to load."),
                                     QStringLiteral("[FILE...]"));
    }
};

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    Parser parser;
    CommandLine line;
    // parse(), unlike process(), neither prints nor exits, so the outcome goes back to the caller.
    // An error wins over the other actions: "--help --nosuch" gives Fail, and "--version --help"
    // gives ShowHelp.
    if (!parser.parser.parse(arguments)) {
        line.action = CommandLine::Fail;
        line.error = parser.parser.errorText();
    } else if (parser.parser.isSet(parser.help)) {
        line.action = CommandLine::ShowHelp;
    } else if (parser.parser.isSet(parser.version)) {
        line.action = CommandLine::ShowVersion;
    } else {
        line.files = parser.parser.positionalArguments();
    }
    return line;
}

QString commandLineHelp()
{
    Parser parser;
    return usageText(parser.parser, QStringLiteral("corvane"));
}

QString versionText()
{
    return QStringLiteral("corvane " CORVANE_VERSION);
}

int runCorvane(int &argc, char **argv, std::ostream &out, std::ostream &err,
               const StartedHook &started)
{
    // Must come before runProgram, since QApplication removes the options it recognises from argc
    // and argv.
    const CommandLine line = parseCommandLine(programArguments(argc, argv));
    switch (line.action) {
    case CommandLine::ShowHelp:
        out << commandLineHelp().toStdString() << std::flush;
        return 0;
    case CommandLine::ShowVersion:
        out << versionText().toStdString() << std::endl;
        return 0;
    case CommandLine::Fail:
        err << "corvane: " << visibleText(line.error).toStdString() << "\n\n"
            << commandLineHelp().toStdString() << std::flush;
        return commandLineErrorStatus;
    case CommandLine::Run:
        break;
    }

    const QStringList files = line.files;
    // References are enough here, as runProgram calls the factory before it returns and both
    // objects outlive that call.
    const MainWindowFactory makeWindow = [&files, &started]() -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<MainWidget>();
        MainWidget *target = window.get();
        // Runs once the event loop has started, after the window is shown.
        if (!files.isEmpty() || started) {
            // Takes copies, because it runs after the factory has returned. With the window as
            // context, the call is dropped if the window is destroyed first. A session file given
            // together with other files goes to loadFrameFiles like the rest. A GeneralException
            // from loading skips the hook and reaches Application::notify.
            QTimer::singleShot(0, target, [target, files, started] {
                // One file that names a session opens it; frame files load.
                if (files.size() == 1 && isSessionFileName(files.front()))
                    target->openSession(files.front());
                else if (!files.isEmpty())
                    target->loadFrameFiles(files);
                if (started)
                    started(*target);
            });
        }
        return window;
    };
    // Qt's own options reach the application object unchanged.
    return runProgram(argc, argv, makeWindow, out);
}
