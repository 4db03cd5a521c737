#include "app/application.h"

#include "app/app_icon.h"
#include "app/general_exception.h"
#include "distance/distance_functions.h"

#include <QWidget>

#include <iostream>

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
    , failed(false)
{
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (GeneralException &error) {
        // Only the first error counts; later events may fail in its wake
        // before the loop has wound down.
        if (!failed) {
            failed = true;
            message = error.message();
        }
        // Ends every running event loop, nested ones (a modal dialog) included.
        QCoreApplication::exit(1);
        return false;
    }
}

bool Application::hasFailed() const
{
    return failed;
}

const std::string &Application::failureMessage() const
{
    return message;
}

int runProgram(int &argc, char **argv, const MainWindowFactory &makeMainWindow, std::ostream &out)
{
    std::unique_ptr<Application> application;
    std::unique_ptr<QWidget> window;
    int result = 0;
    std::string failure;
    bool failedRun = false;
    try {
        out << "Registering functions" << std::endl;
        registerDistanceFunctions();
        application.reset(new Application(argc, argv));
        // Every window shows the program's icon; the desktop file name lets a
        // Wayland desktop match the windows to their menu entry.
        QGuiApplication::setDesktopFileName(corvaneAppId());
        QApplication::setWindowIcon(corvaneIcon());
        window = makeMainWindow();
        window->setGeometry(10, 10, 800, 500);
        window->showMaximized();
        window->show();
        // An error while the window was shown has already been caught by
        // notify(), before any event loop could be ended: skip the loop then.
        if (!application->hasFailed())
            result = application->exec();
        if (application->hasFailed()) {
            failedRun = true;
            failure = application->failureMessage();
        }
    } catch (GeneralException &error) {
        failedRun = true;
        failure = error.message();
    }
    // The main window goes before the application object.
    window.reset();
    if (application) {
        // Comparison windows still open after an error close and delete
        // themselves before the application object goes.
        QApplication::closeAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    application.reset();
    if (failedRun) {
        out << failure << std::endl;
        return 1;
    }
    return result;
}
