// Renders the main window with the example series loaded, one frame hovered
// and two marked, and saves it as a PNG (the documentation's screenshot):
//   QT_QPA_PLATFORM=offscreen chart_screenshot docs/screenshots/chart.png
#include "distance/distance_functions.h"
#include "frame/frame.h"
#include "ui/distance_widget.h"
#include "ui/main_widget.h"
#include "ui/user_prompts.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>

#include <iostream>

namespace {

// Every example file, in name order.
QStringList examplePaths()
{
    const QDir examples(QStringLiteral(CORVANE_EXAMPLES));
    QStringList paths;
    for (const QString &name :
         examples.entryList({ QStringLiteral("*.csv") }, QDir::Files, QDir::Name))
        paths << examples.filePath(name);
    return paths;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::cerr << "usage: chart_screenshot OUTPUT.png" << std::endl;
        return 2;
    }
    registerDistanceFunctions();
    QApplication application(argc, argv);
    FakePrompts prompts;
    prompts.answer = examplePaths();
    MainWidget window;
    window.setUserPrompts(&prompts);
    window.resize(1000, 640);
    window.show();
    QApplication::processEvents();

    window.findChild<QPushButton *>(QStringLiteral("loadFramesButton"))->click();
    DistanceWidget *view = window.distanceView();
    if (!prompts.warnings.empty() || view->shownFrames().size() != 12) {
        std::cerr << "the examples did not load" << std::endl;
        return 1;
    }
    view->grab();

    // Mark the odd week and the last week, hover over week 5.
    const QImage &pick = view->pickingImage();
    const QPoint odd = pickCentre(pick, 8u);
    const QPoint last = pickCentre(pick, 12u);
    const QPoint hovered = pickCentre(pick, 5u);
    sendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, odd);
    sendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, last);
    sendMouse(view, QEvent::MouseMove, Qt::NoButton, hovered);
    std::vector<Frame *> marked;
    view->selectedFrames(marked);
    if (marked.size() != 2 || view->hoveredFlags()[4] != 1) {
        std::cerr << "the frames could not be marked" << std::endl;
        return 1;
    }
    QApplication::processEvents();

    if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::cerr << "cannot write " << argv[1] << std::endl;
        return 1;
    }
    return 0;
}
