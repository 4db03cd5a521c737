// Saves the two tabs of a comparison window of two frame files, as the
// program draws them, to <output directory>/compare_bar.png and
// compare_lightness.png:
//   compare_screenshot <first.csv> <second.csv> <output directory>
#include "app/general_exception.h"
#include "frame/frame.h"
#include "ui/compare/compare_widget.h"
#include "ui/compare/diff_registry.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: compare_screenshot <first.csv> <second.csv> <output directory>\n");
        return 2;
    }

    int status = 0;
    try {
        Frame first;
        first.load(QString::fromLocal8Bit(argv[1]));
        Frame second;
        second.load(QString::fromLocal8Bit(argv[2]));

        auto *window = new CompareWidget(nullptr);
        window->setFrames({ &first, &second });
        window->setGeometry(100, 100, 700, 700);
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return 1;

        const QDir output(QString::fromLocal8Bit(argv[3]));
        auto *tabs = window->findChild<QTabWidget *>();
        const char *files[] = { "compare_bar.png", "compare_lightness.png" };
        for (int index = 0; index < 2; ++index) {
            tabs->setCurrentIndex(index);
            QCoreApplication::processEvents();
            const QString path = output.filePath(QString::fromLatin1(files[index]));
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
    releaseDiffPrototypes();
    return status;
}
