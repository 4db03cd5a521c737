// A stand-in program for the entry point tests: runs corvane's own run with
// its command line, then reports what the window shows and closes it.
#include "app/command_line.h"
#include "frame/frame.h"
#include "ui/distance_widget.h"
#include "ui/main_widget.h"

#include <QListWidget>
#include <QStringList>

#include <iostream>

int main(int argc, char **argv)
{
    const StartedHook report = [](MainWidget &window) {
        QStringList loaded;
        for (const Frame *frame : window.distanceView()->shownFrames())
            loaded << frame->name();
        std::cout << "visible: " << (window.isVisible() ? "yes" : "no") << "\n"
                  << "loaded: " << loaded.join(QLatin1Char(',')).toStdString() << std::endl;
        window.close();
    };
    return runCorvane(argc, argv, std::cout, std::cerr, report);
}
