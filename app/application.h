#pragma once

#include <QApplication>

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

// The application object. Qt does not let exceptions cross its event loop, so
// a GeneralException escaping an event handler or slot is caught where events
// are handed to the program; the event loop then ends with status 1.
class Application : public QApplication
{
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // True once a GeneralException has been caught while handling an event.
    bool hasFailed() const;
    // The message of the first exception caught.
    const std::string &failureMessage() const;

private:
    bool failed;
    std::string message;
};

// Makes the program's main window.
using MainWindowFactory = std::function<std::unique_ptr<QWidget>()>;

// Runs the whole program: writes "Registering functions", registers the
// measures, creates the application and the main window, shows it and runs the
// event loop. A GeneralException that ends the run destroys the window and the
// application, writes its message to `out` and gives status 1; otherwise the
// event loop's result is returned.
int runProgram(int &argc, char **argv, const MainWindowFactory &makeMainWindow, std::ostream &out);
