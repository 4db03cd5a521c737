#include "ui/compare/lightness_diff.h"

#include "frame/frame.h"
#include "ui/compare/diff_grid.h"

#include <QBrush>
#include <QPen>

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

} // namespace

LightnessDiff::LightnessDiff(QWidget *parent)
    : DiffWidget(parent)
    , differenceFrame(nullptr)
    , title(QLatin1String(""))
{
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
    view->differenceFrame = new Frame();
    Frame::difference(*frames[0], *frames[1], *view->differenceFrame);
    view->title = frames[0]->name() + QStringLiteral(" - ") + frames[1]->name();
    return view.release();
}

void LightnessDiff::drawDiff()
{
    const int w = width();
    const int h = height();
    painter.fillRect(0, 0, w, h, QBrush(Qt::white));

    const int titleH = captionHeight(painter, title);
    QPen grey;
    grey.setColor(gridGrey());
    painter.setPen(grey);
    painter.drawText(QRect(0, 0, w, titleH), Qt::AlignCenter, title);

    const int n = differenceFrame->conceptCount();
    const DiffGrid grid = diffGrid(w, h, titleH, n);
    const float scale = lightnessScale(largestMagnitude(*differenceFrame));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const QRgb color = lightnessColor(differenceFrame->cell(i, j), scale);
            painter.fillRect(stretchedMatrixCell(grid, n, i, j), QBrush(QColor::fromRgba(color)));
        }
    }

    drawGridLines(painter, grid, n);
    drawLabels(painter, grid, *differenceFrame);
}

float lightnessScale(float maxAbs)
{
    return 255.0f / maxAbs;
}

bool takesGreenForm(float value)
{
    return value >= 0.0f;
}

QRgb lightnessColor(float value, float scale)
{
    // Exact: two 24-bit significands fit in a double's 53 bits.
    const double product = static_cast<double>(std::fabs(value)) * static_cast<double>(scale);
    int intensity = 0;
    if (std::isnan(product))
        intensity = value == 0.0f ? 0 : 255;
    else
        intensity = product < 255.0 ? static_cast<int>(product) : 255;
    const int c = 255 - intensity;
    return takesGreenForm(value) ? qRgb(c, 255, c) : qRgb(255, c, c);
}
