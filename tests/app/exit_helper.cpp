// A stand-in program for the entry point tests: runs like corvane, with a
// window that fails (or closes) in the way named by its first argument.
#include "app/application.h"
#include "app/general_exception.h"

#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <iostream>
#include <memory>

namespace {

// Says when it goes, so the tests see the window destroyed before the message.
class HelperWindow : public QWidget
{
public:
    explicit HelperWindow(bool failWhenShown)
        : failWhenShown(failWhenShown)
    {
    }

    ~HelperWindow() override { std::cout << "window destroyed" << std::endl; }

protected:
    void showEvent(QShowEvent *) override
    {
        if (failWhenShown)
            throwGeneralException("exit_helper", __LINE__, "Failed while shown [%d]", 3);
    }

private:
    bool failWhenShown;
};

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const MainWindowFactory makeWindow = [&mode]() -> std::unique_ptr<QWidget> {
        if (mode == "startup")
            throwGeneralException("exit_helper", __LINE__, "Failed at start [%s]", "up");
        auto window = std::make_unique<HelperWindow>(mode == "shown");
        QWidget *target = window.get();
        if (mode == "slot") {
            QTimer::singleShot(0, target, [] {
                throwGeneralException("exit_helper", __LINE__, "Failed in a slot [%d]", 7);
            });
        } else if (mode == "nested") {
            // The error happens inside a nested event loop, as in a modal dialog.
            QTimer::singleShot(0, target, [target] {
                QEventLoop loop;
                QTimer::singleShot(0, target, [] {
                    throwGeneralException("exit_helper", __LINE__, "Failed in a dialog [%d]", 9);
                });
                loop.exec();
                std::cout << "nested loop ended" << std::endl;
            });
        } else if (mode == "close") {
            QTimer::singleShot(0, target, [target] { target->close(); });
        }
        return window;
    };
    return runProgram(argc, argv, makeWindow, std::cout);
}
