// Renders the Matrix and Timeline tabs of the main window with the example
// series loaded and two frames marked, and the two views of a series of 200
// frames, as PNGs in one folder (the documentation's screenshots):
//   QT_QPA_PLATFORM=offscreen views_screenshot docs/screenshots
// writes matrix.png, timeline.png, matrix_200.png and timeline_200.png.
#include "distance/distance_functions.h"
#include "series/series_model.h"
#include "ui/main_widget.h"
#include "ui/matrix_widget.h"
#include "ui/timeline_widget.h"
#include "ui/user_prompts.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>

#include <cmath>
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

bool save(QWidget &widget, const QDir &folder, const char *name)
{
    QApplication::processEvents();
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (!widget.grab().save(path)) {
        std::cerr << "cannot write " << path.toStdString() << std::endl;
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::cerr << "usage: views_screenshot FOLDER" << std::endl;
        return 2;
    }
    registerDistanceFunctions();
    QApplication application(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    FakePrompts prompts;
    prompts.answer = examplePaths();
    MainWidget window;
    window.setUserPrompts(&prompts);
    window.resize(1000, 640);
    window.show();
    QApplication::processEvents();

    window.findChild<QPushButton *>(QStringLiteral("loadFramesButton"))->click();
    SeriesModel *series = window.seriesModel();
    if (!prompts.warnings.empty() || series->frameCount() != 12) {
        std::cerr << "the examples did not load" << std::endl;
        return 1;
    }
    // Mark the odd week and the last week, as the chart's screenshot does.
    series->setMarked(7, true);
    series->setMarked(11, true);
    window.viewTabsWidget()->setCurrentIndex(1);
    if (!save(window, folder, "matrix.png"))
        return 1;
    window.viewTabsWidget()->setCurrentIndex(2);
    if (!save(window, folder, "timeline.png"))
        return 1;

    // 200 frames that drift slowly and return twice to where they started.
    std::vector<float> values;
    for (int i = 0; i < 200; ++i)
        values.push_back(float(std::sin(i / 200.0 * 3.0 * 3.14159265358979) + 0.002 * i));
    Series large(values);
    SeriesModel model;
    model.setFrames(large.frames);
    model.setMarked(50, true);
    model.setMarked(150, true);
    MatrixWidget matrix(&model);
    matrix.resize(760, 640);
    matrix.show();
    TimelineWidget timeline(&model);
    timeline.resize(1000, 420);
    timeline.show();
    const bool saved =
        save(matrix, folder, "matrix_200.png") && save(timeline, folder, "timeline_200.png");
    model.clearFrames();
    return saved ? 0 : 1;
}
