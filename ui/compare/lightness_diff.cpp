#include "ui/compare/lightness_diff.h"

#include "app/general_exception.h"
#include "distance/result_files.h"
#include "frame/frame.h"
#include "frame/visible_text.h"
#include "ui/user_prompts.h"
#include "view/compare/diff_grid.h"
#include "view/compare/diff_text.h"
#include "view/compare/lightness_colors.h"
#include "view/picture_shapes.h"

#include <QAction>
#include <QBrush>
#include <QMenu>
#include <QPen>
#include <QSignalBlocker>

#include <cfloat>
#include <cmath>
#include <memory>

namespace {

// The caption strip is twice as high as the caption's text.
int captionHeight(QPainter &painter, const QString &title)
{
    return 2 * painter.boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignCenter, title).height();
}

float largestMagnitude(const Frame &frame)
{
    // Not 0: the scale divides by it.
    float maxAbs = FLT_MIN;
    const int n = frame.conceptCount();
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const float magnitude = std::fabs(frame.cell(i, j));
            if (magnitude > maxAbs)
                maxAbs = magnitude;
        }
    }
    return maxAbs;
}

std::vector<float> cellsOf(const Frame &frame)
{
    const int n = frame.conceptCount();
    return std::vector<float>(frame.data(), frame.data() + size_t(n) * size_t(n));
}

} // namespace

LightnessDiff::LightnessDiff(QWidget *parent)
    : DiffWidget(parent)
    , differenceFrame(nullptr)
    , first(nullptr)
    , second(nullptr)
    , title(QLatin1String(""))
    , titleHeight(-1)
    , colorBlindPair(false)
    , colorBlindAction(new QAction(QStringLiteral("Colour-Blind Safe Colours"), this))
    , exportAction(new QAction(QStringLiteral("Export Difference\u2026"), this))
{
    connect(exportAction, &QAction::triggered, this, [this] { exportDifference(); });
    colorBlindAction->setCheckable(true);
    colorBlindAction->setToolTip(QStringLiteral("Blue and orange instead of green and red"));
    connect(colorBlindAction, &QAction::toggled, this, [this](bool on) {
        if (on == colorBlindPair)
            return;
        setColorChoice(on);
        emit colorChoiceChanged(on);
    });
}

LightnessDiff::~LightnessDiff()
{
    delete differenceFrame;
}

DiffWidget *LightnessDiff::createDiff(const std::vector<Frame *> &frames)
{
    if (frames.size() < 2)
        return nullptr;
    std::unique_ptr<LightnessDiff> view(new LightnessDiff(nullptr));
    view->compare(*frames[0], *frames[1]);
    return view.release();
}

void LightnessDiff::compare(const Frame &a, const Frame &b)
{
    auto difference = std::make_unique<Frame>();
    Frame::difference(a, b, *difference);
    delete differenceFrame;
    differenceFrame = difference.release();
    title = visibleText(a.name()) + QStringLiteral(" - ") + visibleText(b.name());
    firstName = a.name();
    secondName = b.name();
    firstCells = cellsOf(a);
    secondCells = cellsOf(b);
    conceptNames.clear();
    differenceFrame->concepts(conceptNames);
    first = &a;
    second = &b;
    redraw();
    emit legendChanged();
}

QString LightnessDiff::legend() const
{
    const LightnessPair pair = colorBlindPair ? blueOrangePair() : greenRedPair();
    QString larger = firstName + QStringLiteral(" larger");
    QString smaller = secondName + QStringLiteral(" larger");
    const float full = differenceFrame ? fullColorMagnitude(largestMagnitude(*differenceFrame)) : 0;
    if (full != 0.0f) {
        // Differences are first minus second: positive where the first is larger.
        larger += QStringLiteral(" (full colour at +%1)").arg(valueText(full));
        smaller += QStringLiteral(" (full colour at %1)").arg(valueText(-full));
    }
    return legendText({ { QColor(pair.larger), larger }, { QColor(pair.smaller), smaller } });
}

qint64 LightnessDiff::pictureShapes() const
{
    return lightnessShapes(differenceFrame ? differenceFrame->conceptCount() : 0);
}

QString LightnessDiff::pictureName() const
{
    return QStringLiteral("lightness");
}

void LightnessDiff::fillContextMenu(QMenu &menu)
{
    menu.addAction(colorBlindAction);
    menu.addAction(exportAction);
}

void LightnessDiff::exportDifference()
{
    if (!first || !second)
        return;
    QString filter = csvFilter();
    const QString path = askSaveFileName(userPrompts(), this, QStringLiteral("Export Difference"),
                                         QStringLiteral("difference.csv"),
                                         csvFilter() + QStringLiteral(";;All files (*)"), &filter);
    if (path.isEmpty())
        return;
    try {
        writeDifference(path, *first, *second);
    } catch (const GeneralException &error) {
        userPrompts().warning(
            this, QStringLiteral("Warning!!!"),
            QStringLiteral("Could not export the difference to \"%1\".").arg(visibleText(path)),
            visibleText(QString::fromUtf8(messageWithoutOrigin(error.message()))), false);
    }
}

void LightnessDiff::setColorChoice(bool on)
{
    // Told by the action when the user changes it, not when this does.
    const QSignalBlocker quiet(colorBlindAction);
    colorBlindAction->setChecked(on);
    if (on == colorBlindPair)
        return;
    colorBlindPair = on;
    redraw();
    emit legendChanged();
}

bool LightnessDiff::colorChoice() const
{
    return colorBlindPair;
}

void LightnessDiff::drawDiff()
{
    const int w = width();
    const int h = height();
    painter.fillRect(0, 0, w, h, QBrush(Qt::white));

    const int titleH = captionHeight(painter, title);
    titleHeight = titleH;
    QPen grey;
    grey.setColor(gridGrey());
    painter.setPen(grey);
    // Too long a title keeps both names' ends: they tell the frames apart.
    painter.drawText(QRect(0, 0, w, titleH), Qt::AlignCenter,
                     painter.fontMetrics().elidedText(title, Qt::ElideMiddle, w));

    const int n = differenceFrame->conceptCount();
    const DiffGrid grid = diffGrid(w, h, titleH, n);
    const float scale = lightnessScale(largestMagnitude(*differenceFrame));
    const LightnessPair pair = colorBlindPair ? blueOrangePair() : greenRedPair();
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const QRgb color = lightnessColor(differenceFrame->cell(i, j), scale, pair);
            painter.fillRect(stretchedMatrixCell(grid, n, i, j), QBrush(QColor::fromRgba(color)));
        }
    }

    drawGridLines(painter, grid, n);
    drawLabels(painter, grid, conceptNames);
}

QString LightnessDiff::toolTipAt(const QPoint &pos, QRect *area) const
{
    if (titleHeight < 0)
        return QString();
    const int n = differenceFrame->conceptCount();
    const DiffGrid grid = diffGrid(width(), height(), titleHeight, n);
    GridToolTip target;
    if (!gridToolTipAt(grid, conceptNames, true, pos, &target))
        return QString();
    *area = target.area;
    if (!target.labelText.isEmpty())
        return target.labelText;
    const int i = target.hit.row - 1;
    const int j = target.hit.column - 1;
    const size_t index = size_t(i) * size_t(n) + size_t(j);
    const float difference = differenceFrame->cell(i, j);
    const LightnessPair pair = colorBlindPair ? blueOrangePair() : greenRedPair();
    const float scale = lightnessScale(largestMagnitude(*differenceFrame));
    const std::vector<CellValue> lines {
        { QColor(pair.larger), firstName, firstCells[index] },
        { QColor(pair.smaller), secondName, secondCells[index] },
        { QColor(lightnessColor(difference, scale, pair)), QStringLiteral("difference"),
          difference },
    };
    return cellToolTip(conceptNames[size_t(i)], conceptNames[size_t(j)], lines);
}
