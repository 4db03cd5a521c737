#include "ui/compare/bar_diff.h"

#include "frame/frame.h"
#include "frame/visible_text.h"
#include "view/compare/bar_colors.h"
#include "view/compare/bar_geometry.h"
#include "view/compare/diff_grid.h"
#include "view/compare/diff_text.h"
#include "view/picture_shapes.h"

#include <QAction>
#include <QBrush>
#include <QMenu>
#include <QSignalBlocker>

#include <cfloat>
#include <cstdlib>
#include <memory>

BarDiff::BarDiff(QWidget *parent)
    : DiffWidget(parent)
    , firstFrame(nullptr)
    , maxValue(FLT_MIN)
    , frameCount(0)
    , minValue(FLT_MAX)
    , distinctColors(false)
    , distinctAction(new QAction(QStringLiteral("Distinct Colours"), this))
{
    distinctAction->setCheckable(true);
    distinctAction->setToolTip(
        QStringLiteral("A fixed palette that colour-blind eyes tell apart, in frame order"));
    connect(distinctAction, &QAction::toggled, this, [this](bool on) {
        if (on == distinctColors)
            return;
        setColorChoice(on);
        emit colorChoiceChanged(on);
    });
}

BarDiff::~BarDiff() = default;

DiffWidget *BarDiff::createDiff(const std::vector<Frame *> &frames)
{
    if (frames.empty())
        return nullptr;
    std::unique_ptr<BarDiff> view(new BarDiff(nullptr));
    view->firstFrame = frames[0];
    view->frameCount = static_cast<int>(frames.size());
    // Not 0: the scale divides by it.
    view->maxValue = FLT_MIN;
    view->minValue = FLT_MAX;

    const int n = frames[0]->conceptCount();
    for (int i = 0; i < n; ++i) {
        view->values.emplace_back();
        for (int j = 0; j < n; ++j) {
            view->values[i].emplace_back();
            for (int k = 0; k < view->frameCount; ++k) {
                const float value = frames[k]->cell(i, j);
                view->values[i][j].push_back(value);
                if (value > view->maxValue)
                    view->maxValue = value;
                if (value < view->minValue)
                    view->minValue = value;
            }
        }
    }

    for (int k = 0; k < view->frameCount; ++k)
        view->randomColors.push_back(QColor(randomBarColor([] { return std::rand(); })));
    view->colors = view->randomColors;
    for (const Frame *frame : frames)
        view->frameNames.push_back(frame->name());
    frames[0]->concepts(view->conceptNames);
    return view.release();
}

QString BarDiff::legend() const
{
    std::vector<ColoredEntry> entries;
    for (int k = 0; k < frameCount; ++k)
        entries.push_back({ colors[size_t(k)], legendName(fontMetrics(), frameNames[size_t(k)]) });
    const QString scale = barScaleText(maxValue, minValue);
    if (scale.isEmpty())
        return legendText(entries);
    return legendText(entries) + QStringLiteral("&nbsp;&nbsp; ") + scale.toHtmlEscaped();
}

QString BarDiff::legendToolTip() const
{
    std::vector<ColoredEntry> entries;
    bool shortened = false;
    for (int k = 0; k < frameCount; ++k) {
        const QString &name = frameNames[size_t(k)];
        shortened = shortened || legendName(fontMetrics(), name) != visibleText(name);
        entries.push_back({ colors[size_t(k)], name });
    }
    return shortened ? legendText(entries) : QString();
}

void BarDiff::fillContextMenu(QMenu &menu)
{
    menu.addAction(distinctAction);
}

void BarDiff::setColorChoice(bool on)
{
    // Told by the action when the user changes it, not when this does.
    const QSignalBlocker quiet(distinctAction);
    distinctAction->setChecked(on);
    if (on == distinctColors)
        return;
    distinctColors = on;
    colors = randomColors;
    if (on) {
        for (int k = 0; k < frameCount; ++k)
            colors[size_t(k)] = QColor(distinctColor(k));
    }
    redraw();
    emit legendChanged();
}

bool BarDiff::colorChoice() const
{
    return distinctColors;
}

qint64 BarDiff::pictureShapes() const
{
    return barShapes(qint64(values.size()), frameCount);
}

QString BarDiff::pictureName() const
{
    return QStringLiteral("bar");
}

void BarDiff::drawDiff()
{
    const int n = static_cast<int>(values.size());
    const DiffGrid grid = diffGrid(width(), height(), 0, n);
    painter.fillRect(0, 0, grid.width, grid.height, QBrush(Qt::white));

    const BarLayout layout = barLayout(grid.cellH, maxValue, minValue);
    const int barW = grid.cellW / frameCount;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            for (int k = 0; k < frameCount; ++k) {
                const QRect bar = signedBarRect(grid, layout, i, j, k, barW, values[i][j][k]);
                painter.fillRect(bar, QBrush(colors[k]));
            }
        }
    }

    drawGridLines(painter, grid, n);
    drawLabels(painter, grid, conceptNames);
}

QString BarDiff::toolTipAt(const QPoint &pos, QRect *area) const
{
    const int n = static_cast<int>(values.size());
    const DiffGrid grid = diffGrid(width(), height(), 0, n);
    GridToolTip target;
    if (!gridToolTipAt(grid, conceptNames, false, pos, &target))
        return QString();
    *area = target.area;
    if (!target.labelText.isEmpty())
        return target.labelText;
    const GridHit hit = target.hit;
    std::vector<CellValue> lines;
    const std::vector<float> &cell = values[size_t(hit.row - 1)][size_t(hit.column - 1)];
    for (int k = 0; k < frameCount; ++k)
        lines.push_back({ colors[size_t(k)], frameNames[size_t(k)], cell[size_t(k)] });
    return cellToolTip(conceptNames[size_t(hit.row - 1)], conceptNames[size_t(hit.column - 1)],
                       lines);
}
