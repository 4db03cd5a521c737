#pragma once

#include "frame/frame.h"
#include "ui/compare/diff_widget.h"
#include "view/compare/bar_colors.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPixmap>
#include <QRgb>
#include <QToolTip>

#include <cstdlib>
#include <memory>
#include <vector>

// Small helpers shared by the comparison view tests.
namespace fixtures {

// An n x n frame named `name` with generated concept names and the given cells, row-major.
inline Frame makeFrame(const QString &name, int n, const std::vector<float> &cells)
{
    Frame frame;
    frame.init(n);
    frame.setName(name);
    for (int i = 0; i < n * n; ++i)
        frame.data()[i] = cells.at(static_cast<size_t>(i));
    return frame;
}

// The view's picture at the given size, as the screen would get it.
inline QImage render(DiffWidget &view, int width, int height)
{
    view.resize(width, height);
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Colour of a pixel without its alpha byte.
inline QRgb rgbAt(const QImage &image, int x, int y)
{
    return image.pixel(x, y) | 0xff000000u;
}

inline QRgb grey()
{
    return qRgb(100, 100, 100);
}

inline QRgb white()
{
    return qRgb(255, 255, 255);
}

// The colours the bar view draws for `frameCount` frames after srand(seed):
// three rand() draws per frame, blue, green and red, drawn again while the
// colour is too close to white to see (contrast below 1.5 against white).
inline std::vector<QRgb> barColorsAfterSeed(unsigned seed, int frameCount)
{
    std::srand(seed);
    std::vector<QRgb> colors;
    while (int(colors.size()) < frameCount) {
        const int blue = std::rand() % 256;
        const int green = std::rand() % 256;
        const int red = std::rand() % 256;
        const QRgb color = qRgb(red, green, blue);
        if (contrastRatio(color, white()) >= 1.5)
            colors.push_back(color);
    }
    return colors;
}

// True when some pixel of `rect` in `image` is not white.
inline bool hasInk(const QImage &image, const QRect &rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (rgbAt(image, x, y) != white())
                return true;
        }
    }
    return false;
}

// The tooltip `view` shows for a hover at `point`, as a user's pause there
// asks for it; empty when it shows none.
inline QString hoverToolTip(QWidget &view, const QPoint &point)
{
    // QToolTip::hideText() hides only after a delay: take the last tip away now.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("qtooltip_label"))
            widget->hide();
    }
    QHelpEvent help(QEvent::ToolTip, point, view.mapToGlobal(point));
    QApplication::sendEvent(&view, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace fixtures
