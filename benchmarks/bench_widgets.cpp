// Widget benchmarks on the generated workloads, under the offscreen platform:
// a dirty repaint of the distance chart at 800 x 500 (both buffers redrawn),
// a hover repaint (a mouse move onto a node, then a paint that only copies the
// cached chart and draws the ring and label) and the comparison views' drawing
// at 700 x 700 (the cache made anew, so drawDiff runs every time). Every paint
// goes through QWidget::repaint on a shown widget, as the screen gets it.
#include "workloads.h"

#include "distance/distance_functions.h"
#include "frame/frame.h"
#include "ui/compare/diff_registry.h"
#include "ui/compare/diff_widget.h"
#include "ui/distance_widget.h"
#include "view/chart_geometry.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QResizeEvent>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// Counts the paint events a widget receives, to prove each iteration painted.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget)
        : QObject(widget)
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    long long paints = 0;
};

// Fails the benchmark unless every iteration painted exactly once.
void checkPaints(benchmark::State &state, const PaintCounter &counter)
{
    if (counter.paints != static_cast<long long>(state.iterations()))
        state.SkipWithError("not one paint per iteration");
}

// A distance chart of the whole series, shown at 800 x 500 and painted once.
std::unique_ptr<DistanceWidget> shownChart(const Workload &workload)
{
    std::unique_ptr<DistanceWidget> chart(new DistanceWidget);
    chart->resize(800, 500);
    chart->setFrames(loadedWorkload(workload).pointers);
    chart->show();
    QCoreApplication::processEvents();
    chart->repaint();
    return chart;
}

void sendMouseMove(QWidget *widget, QPoint position)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(position), QPointF(widget->mapToGlobal(position)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void benchChartDirty(benchmark::State &state, const Workload &workload)
{
    std::unique_ptr<DistanceWidget> chart = shownChart(workload);
    QResizeEvent resize(chart->size(), chart->size());
    const PaintCounter *counter = new PaintCounter(chart.get());
    for (auto _ : state) {
        // The widget's own way to a stale chart, without a new size or new
        // distances: both buffers are redrawn at the next paint.
        QCoreApplication::sendEvent(chart.get(), &resize);
        chart->repaint();
    }
    checkPaints(state, *counter);
    if (chart->needsRedraw())
        state.SkipWithError("the chart was not redrawn");
    state.counters["frames"] = double(chart->shownFrames().size());
}

// A visible pixel of each of two frames in the picking image, picked so that
// the two labels are equally long on every workload.
bool twoNodes(const DistanceWidget &chart, QPoint &first, QPoint &second)
{
    const QImage &image = chart.pickingImage();
    std::map<unsigned int, QPoint> seen;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const unsigned int color = pickColorOfPixel(image.pixel(x, y));
            if (color != 0 && !seen.count(color))
                seen[color] = QPoint(x, y);
        }
    }
    if (seen.size() < 2)
        return false;
    first = seen.begin()->second;
    second = std::next(seen.begin())->second;
    return true;
}

void benchChartHover(benchmark::State &state, const Workload &workload)
{
    std::unique_ptr<DistanceWidget> chart = shownChart(workload);
    QPoint points[2];
    if (!twoNodes(*chart, points[0], points[1])) {
        state.SkipWithError("no two nodes to hover");
        return;
    }
    const PaintCounter *counter = new PaintCounter(chart.get());
    int next = 0;
    for (auto _ : state) {
        // From one node to the other: the hover changes every time.
        sendMouseMove(chart.get(), points[next]);
        chart->repaint();
        next = 1 - next;
    }
    checkPaints(state, *counter);
    int hoveredCount = 0;
    for (const int flag : chart->hoveredFlags())
        hoveredCount += flag;
    if (hoveredCount != 1 || chart->needsRedraw())
        state.SkipWithError("the hover did not take, or the chart was redrawn");
    state.counters["frames"] = double(chart->shownFrames().size());
}

void benchDiff(benchmark::State &state, const Workload &workload, const QString &view,
               size_t frameCount)
{
    const std::vector<Frame *> &all = loadedWorkload(workload).pointers;
    const std::vector<Frame *> frames(all.begin(), all.begin() + std::ptrdiff_t(frameCount));
    std::map<QString, DiffWidget *> views;
    createDiffWidgets(frames, views);
    std::map<QString, std::unique_ptr<DiffWidget>> owned;
    for (const auto &entry : views)
        owned[entry.first].reset(entry.second);
    if (!owned.count(view)) {
        state.SkipWithError("the view does not apply");
        return;
    }
    DiffWidget *widget = owned[view].get();
    widget->resize(700, 700);
    widget->show();
    QCoreApplication::processEvents();
    widget->repaint();
    const PaintCounter *counter = new PaintCounter(widget);
    for (auto _ : state) {
        // A stale cache of the same size, as after a resize: drawDiff runs again.
        widget->recreateCache();
        widget->repaint();
    }
    checkPaints(state, *counter);
    state.counters["frames"] = double(frameCount);
}

void registerAll()
{
    for (const Workload &workload : workloads()) {
        const std::string w = workload.name;
        benchmark::RegisterBenchmark(("chart_dirty/" + w).c_str(), benchChartDirty, workload)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("chart_hover/" + w).c_str(), benchChartHover, workload)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("diff_bar/" + w).c_str(), benchDiff, workload,
                                     QStringLiteral("Bar"), size_t(3))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("diff_lightness/" + w).c_str(), benchDiff, workload,
                                     QStringLiteral("Lightness"), size_t(2))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Before the application object: no display is needed or touched.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerDistanceFunctions();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
