// Saves the tabs of a comparison window of two or more frame files, as the
// program draws them, to <output directory>/<prefix>_bar.png and
// <prefix>_lightness.png (prefix "compare" unless given):
//   compare_screenshot [--prefix NAME] <first.csv> <second.csv> [more.csv...] <output directory>
#include "app/general_exception.h"
#include "frame/frame.h"
#include "ui/compare/compare_widget.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <vector>

// Returns 2 for too few arguments, 1 when a frame raises an error, the window is not exposed or an
// image cannot be written, else 0.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    // The window's default colours, whatever the user chose in the program.
    QTemporaryDir settings;
    // Must come before the window is made, as setPath() does not affect QSettings objects that
    // already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QStringList arguments = QCoreApplication::arguments().mid(1);
    QString prefix = QStringLiteral("compare");
    // The size check keeps at(1) in range; a lone "--prefix" falls through to the usage message.
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("--prefix")) {
        prefix = arguments.at(1);
        arguments = arguments.mid(2);
    }
    // Two frames and the directory: "--prefix week a.csv b.csv out" leaves three and gives
    // out/week_bar.png and out/week_lightness.png.
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: compare_screenshot [--prefix NAME] <first.csv> <second.csv> "
                             "[more.csv...] <output directory>\n");
        return 2;
    }
    // Taking the directory off leaves only frame paths for the loop below.
    const QDir output(arguments.takeLast());

    int status = 0;
    try {
        // Owns the frames; the raw pointers stay valid while this vector grows, since only the
        // unique_ptrs move.
        std::vector<std::unique_ptr<Frame>> frames;
        std::vector<Frame *> pointers;
        for (const QString &path : arguments) {
            frames.push_back(std::make_unique<Frame>());
            frames.back()->load(path);
            pointers.push_back(frames.back().get());
        }

        auto *window = new CompareWidget(nullptr);
        window->setFrames(pointers);
        window->setGeometry(100, 100, 700, 700);
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return 1;

        auto *tabs = window->findChild<QTabWidget *>();
        // In tab order, as the index picks both the tab and the file name.
        const char *views[] = { "bar", "lightness" };
        for (int index = 0; index < 2; ++index) {
            tabs->setCurrentIndex(index);
            QCoreApplication::processEvents();
            const QString path = output.filePath(
                QStringLiteral("%1_%2.png").arg(prefix, QString::fromLatin1(views[index])));
            // A failed save is remembered, but the next tab is still tried.
            if (!window->grab().save(path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                status = 1;
            }
        }
        delete window;
    } catch (GeneralException &error) {
        std::fprintf(stderr, "%s\n", error.message());
        status = 1;
    }
    return status;
}
