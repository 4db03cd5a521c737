// Renders the main window with a generated series of 200 frames, zoomed in
// on the chart, one frame hovered, two marked and one name selected in the
// frames list, and saves it as a PNG (the documentation's screenshot of a
// large series):
//   QT_QPA_PLATFORM=offscreen series_screenshot docs/screenshots/chart_zoomed.png
#include "distance/distance_functions.h"
#include "ui/distance_widget.h"
#include "ui/main_widget.h"
#include "ui/user_prompts.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>

#include <iostream>
#include <random>

namespace {

const int frameCount = 200;
const int concepts = 8;

// A drifting series: each frame is the one before plus a little noise.
QStringList writeSeries(const QString &directory)
{
    std::mt19937 random(11u);
    std::normal_distribution<float> step(0.0f, 0.02f);
    std::vector<float> cells(concepts * concepts, 0.0f);
    QStringList paths;
    for (int f = 0; f < frameCount; ++f) {
        for (float &cell : cells)
            cell += step(random);
        const QString path =
            QStringLiteral("%1/day%2.csv").arg(directory).arg(f + 1, 3, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        for (int row = 0; row < concepts; ++row) {
            QStringList line;
            for (int column = 0; column < concepts; ++column)
                line << QString::number(double(cells[size_t(row * concepts + column)]), 'g', 7);
            file.write(line.join(QLatin1Char(',')).toLatin1() + '\n');
        }
        paths << path;
    }
    return paths;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::cerr << "usage: series_screenshot OUTPUT.png" << std::endl;
        return 2;
    }
    registerDistanceFunctions();
    QApplication application(argc, argv);
    QTemporaryDir directory;
    FakePrompts prompts;
    prompts.answer = writeSeries(directory.path());
    MainWidget window;
    window.setUserPrompts(&prompts);
    window.resize(1000, 640);
    window.show();
    QApplication::processEvents();

    window.findChild<QPushButton *>(QStringLiteral("loadFramesButton"))->click();
    DistanceWidget *view = window.distanceView();
    if (!prompts.warnings.empty() || int(view->shownFrames().size()) != frameCount) {
        std::cerr << "the series did not load" << std::endl;
        return 1;
    }
    // The frame in the middle of the series as centre: the others crowd
    // around it on both sides.
    window.findChild<QPushButton *>(QStringLiteral("loadMinButton"))->click();
    view->grab();

    // Zoom in (four notches, twice the spread) on the crowded middle.
    const QPoint middle(view->width() / 2, view->height() / 2);
    for (int notch = 0; notch < 4; ++notch)
        sendWheel(view, middle + QPoint(60, 30), 120);
    view->grab();

    // Mark two frames, hover over a third, select a fourth in the list.
    const std::vector<QPoint> &points = view->drawnPoints();
    const QRect inside = view->rect().adjusted(60, 60, -60, -60);
    std::vector<int> visible;
    for (int i = 0; i < frameCount; ++i) {
        if (i != view->centerIndex() && inside.contains(points[size_t(i)])
            && (view->pickingImage().pixel(points[size_t(i)]) & 0xffffffu) == unsigned(i + 1))
            visible.push_back(i);
    }
    if (visible.size() < 4) {
        std::cerr << "too few frames in view: " << visible.size() << " of " << frameCount
                  << std::endl;
        return 1;
    }
    const size_t n = visible.size();
    sendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, points[size_t(visible[n / 5])]);
    sendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, points[size_t(visible[n * 3 / 5])]);
    sendMouse(view, QEvent::MouseMove, Qt::NoButton, points[size_t(visible[n * 4 / 5])]);
    auto *frames = window.findChild<QListView *>(QStringLiteral("framesList"));
    frames->setCurrentIndex(frames->model()->index(visible[n * 2 / 5], 0));
    frames->scrollTo(frames->currentIndex());
    QApplication::processEvents();

    if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::cerr << "cannot write " << argv[1] << std::endl;
        return 1;
    }
    return 0;
}
