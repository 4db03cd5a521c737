// The window's long passes over the pairs under the real progress dialog:
// Cancel, clicked by a timer as a user clicks it, stops the pass and leaves
// the view as it was; a pass that is let run, or that is done before the
// dialog's delay, centres as the search without a dialog does.
#include "distance/batch_distances.h"
#include "distance/distance_functions.h"
#include "distance/distance_matrix.h"
#include "frame/frame.h"
#include "support/progress_cancel.h"
#include "ui/distance_widget.h"
#include "ui/user_prompts.h"

#include <QtTest>
#include <QtWidgets>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// Correlation frames, each of its own random sample of 2c draws per
// concept, so every frame is SPD; the diagonal left 0, as the reader leaves
// it (read as 1s).
std::vector<std::unique_ptr<Frame>> correlationFrames(int count, int concepts)
{
    std::mt19937 random(71);
    std::normal_distribution<double> normal;
    const size_t c = size_t(concepts);
    const size_t m = 2 * c;
    std::vector<std::unique_ptr<Frame>> frames;
    std::vector<double> draws(c * m);
    for (int f = 0; f < count; ++f) {
        for (size_t i = 0; i < c; ++i) {
            double mean = 0.0;
            for (size_t k = 0; k < m; ++k)
                mean += draws[i * m + k] = normal(random);
            mean /= double(m);
            double length = 0.0;
            for (size_t k = 0; k < m; ++k) {
                draws[i * m + k] -= mean;
                length += draws[i * m + k] * draws[i * m + k];
            }
            for (size_t k = 0; k < m; ++k)
                draws[i * m + k] /= std::sqrt(length);
        }
        auto frame = std::make_unique<Frame>();
        frame->init(concepts);
        frame->setName(QStringLiteral("f%1").arg(f));
        for (size_t i = 0; i < c; ++i) {
            frame->data()[i * c + i] = 1.0f; // init() leaves the cells unset
            for (size_t j = i + 1; j < c; ++j) {
                double r = 0.0;
                for (size_t k = 0; k < m; ++k)
                    r += draws[i * m + k] * draws[j * m + k];
                frame->data()[i * c + j] = frame->data()[j * c + i] = float(r);
            }
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::vector<Frame *> pointersTo(const std::vector<std::unique_ptr<Frame>> &frames)
{
    std::vector<Frame *> list;
    for (const auto &frame : frames)
        list.push_back(frame.get());
    return list;
}

bool progressVisible()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QProgressDialog *>(widget) && widget->isVisible())
            return true;
    }
    return false;
}

// Looks for the progress dialog every 10 ms while a pass runs: records
// whether it was seen and, when told to, clicks its Cancel.
class DialogWatcher : public QObject
{
public:
    explicit DialogWatcher(bool cancel)
        : cancel(cancel)
    {
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [this] {
            if (!progressVisible())
                return;
            seen = true;
            if (this->cancel && !clicked)
                clicked = clickProgressCancel();
        });
        timer.start();
    }

    bool seen = false;
    bool clicked = false;

private:
    bool cancel;
    QTimer timer;
};

const QString measure = QStringLiteral("Affine-Invariant Distance");

} // namespace

class TestPassProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerDistanceFunctions(); }
    void searchUnderTheProgressDialog_data();
    void searchUnderTheProgressDialog();
};

void TestPassProgress::searchUnderTheProgressDialog_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("largest");
    // 200 frames of 40 concepts: 19,900 affine-invariant pairs, about a
    // second of work, so Cancel comes long before the end.
    QTest::newRow("cancelled min search") << 200 << 0 << true << false;
    QTest::newRow("cancelled max search") << 200 << 0 << true << true;
    // 100 frames: the dialog shows at the first poll and the pass runs out.
    QTest::newRow("shown, run to the end") << 100 << 0 << false << false;
    // The delay is never reached: no dialog.
    QTest::newRow("done before the delay") << 100 << 600000 << false << true;
}

void TestPassProgress::searchUnderTheProgressDialog()
{
    QFETCH(int, count);
    QFETCH(int, delayMs);
    QFETCH(bool, cancel);
    QFETCH(bool, largest);
    const auto frames = correlationFrames(count, 40);
    const std::vector<Frame *> list = pointersTo(frames);
    DialogPrompts prompts(delayMs);
    DistanceWidget widget;
    widget.setUserPrompts(&prompts);
    widget.setDistanceFunction(measure);
    widget.setFrames(list);
    const int start = count / 2;
    widget.setCenterFrame(list[size_t(start)]);
    widget.resize(500, 400);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    const QImage before = widget.grab().toImage();
    const std::uint64_t pairsBefore = batchPairsMeasured();

    bool seen = false;
    bool clicked = false;
    {
        DialogWatcher watcher(cancel);
        if (largest)
            widget.loadMaxDistance();
        else
            widget.loadMinDistance();
        seen = watcher.seen;
        clicked = watcher.clicked;
    }
    QVERIFY(!progressVisible());
    QCOMPARE(seen, delayMs == 0);
    QCOMPARE(clicked, cancel);
    if (cancel) {
        // Stopped: nothing kept, the centre and the picture as they were.
        QCOMPARE(widget.centerIndex(), start);
        QVERIFY(!widget.pairDistances().isKept());
        QCOMPARE(batchPairsMeasured(), pairsBefore);
        QCOMPARE(widget.grab().toImage(), before);
        // Asked again, the search runs to the end.
        if (largest)
            widget.loadMaxDistance();
        else
            widget.loadMinDistance();
    }
    // The batch search outside any dialog (tst_batch_distances holds it to
    // the literal loop, which would take minutes here).
    const int expected = findMeanDistanceCentre(findDistanceFunction(measure), list, largest);
    QCOMPARE(widget.centerIndex(), expected);
    QVERIFY(widget.pairDistances().isKept());
    QVERIFY(expected == start || widget.grab().toImage() != before);
}

QTEST_MAIN(TestPassProgress)
#include "tst_pass_progress.moc"
