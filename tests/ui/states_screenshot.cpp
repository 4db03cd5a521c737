// Renders the main window with the example series loaded and three recurring
// states found through its controls, on the Chart and on the Matrix tab
// grouped by state, and the timeline of a series of 200 frames in four
// states, as PNGs in one folder (the documentation's screenshots):
//   QT_QPA_PLATFORM=offscreen states_screenshot docs/screenshots
// writes states_chart.png, states_matrix.png and states_timeline_200.png.
#include "distance/distance_functions.h"
#include "series/series_model.h"
#include "states/series_states.h"
#include "ui/main_widget.h"
#include "ui/states_panel.h"
#include "ui/timeline_widget.h"
#include "ui/user_prompts.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QSpinBox>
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
        std::cerr << "usage: states_screenshot FOLDER" << std::endl;
        return 2;
    }
    registerDistanceFunctions();
    QApplication application(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    FakePrompts prompts;
    prompts.answer = examplePaths();
    MainWidget window;
    window.setUserPrompts(&prompts);
    window.resize(1100, 760);
    window.show();
    QApplication::processEvents();

    window.findChild<QPushButton *>(QStringLiteral("loadFramesButton"))->click();
    SeriesModel *series = window.seriesModel();
    if (!prompts.warnings.empty() || series->frameCount() != 12) {
        std::cerr << "the examples did not load" << std::endl;
        return 1;
    }
    window.stateCountBox()->setValue(3);
    window.findStatesButtonWidget()->click();
    if (series->stateCount() != 3) {
        std::cerr << "no states were found" << std::endl;
        return 1;
    }
    if (!save(window, folder, "states_chart.png"))
        return 1;
    window.statesPanel()->groupByStateBox()->setChecked(true);
    window.viewTabsWidget()->setCurrentIndex(1);
    if (!save(window, folder, "states_matrix.png"))
        return 1;

    // 200 frames that drift slowly and return twice to where they started.
    std::vector<float> values;
    for (int i = 0; i < 200; ++i)
        values.push_back(float(std::sin(i / 200.0 * 3.0 * 3.14159265358979) + 0.002 * i));
    Series large(values);
    SeriesModel model;
    model.setFrames(large.frames);
    const SeriesStates states = findStates(model.pairDistances(), 4);
    model.setStates(states.state, states.k, states.medoids);
    TimelineWidget timeline(&model);
    timeline.resize(1000, 420);
    timeline.show();
    const bool saved = save(timeline, folder, "states_timeline_200.png");
    model.clearFrames();
    return saved ? 0 : 1;
}
