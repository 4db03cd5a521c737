// Renders the main window with the example series loaded, one frame hovered
// and two marked, and saves it as a PNG (the README's screenshot):
//   QT_QPA_PLATFORM=offscreen chart_screenshot docs/screenshots/chart.png
#include "distance/distance_functions.h"
#include "frame/frame.h"
#include "ui/distance_widget.h"
#include "ui/main_widget.h"
#include "ui/user_prompts.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>

#include <iostream>

namespace {

// Picks every example file, in name order, and keeps quiet about warnings.
class ExamplePrompts : public UserPrompts
{
public:
    std::vector<QString> warnings;

    QStringList openFileNames(QWidget *, const QString &, const QString &,
                              const QString &) override
    {
        const QDir examples(QStringLiteral(CORVANE_EXAMPLES));
        QStringList paths;
        for (const QString &name :
             examples.entryList({ QStringLiteral("*.csv") }, QDir::Files, QDir::Name))
            paths << examples.filePath(name);
        return paths;
    }

    bool warning(QWidget *, const QString &, const QString &text, const QString &,
                 bool) override
    {
        warnings.push_back(text);
        return true;
    }
};

QPoint nodeCentre(const QImage &pick, unsigned int color)
{
    long long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < pick.height(); ++y)
        for (int x = 0; x < pick.width(); ++x)
            if ((pick.pixel(x, y) & 0xffffffu) == color) {
                sx += x;
                sy += y;
                ++n;
            }
    return n == 0 ? QPoint(-1, -1) : QPoint(int(sx / n), int(sy / n));
}

void sendMouse(QWidget *widget, QEvent::Type type, Qt::MouseButton button, QPoint pos)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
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
    ExamplePrompts prompts;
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
    const QPoint odd = nodeCentre(pick, 8u);
    const QPoint last = nodeCentre(pick, 12u);
    const QPoint hovered = nodeCentre(pick, 5u);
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
