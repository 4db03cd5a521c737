// Writes the benchmark workloads (W1, W2, W3, W2's labelled form, and W4 of SPD frames) under the
// directory given as the only argument, or the default benchmark data directory; prints each
// workload's directory. Files already generated are kept.
#include "workloads.h"

#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : benchmarkDataRoot();
    std::vector<Workload> all = workloads();
    all.push_back(spdWorkload());
    for (const Workload &workload : all) {
        ensureWorkloadFiles(root, workload);
        if (QLatin1String(workload.name) == QLatin1String("W2"))
            ensureLabelledWorkloadFiles(root, workload);
        std::printf(
            "%s %s\n", workload.name,
            QDir(root).absoluteFilePath(QLatin1String(workload.name)).toLocal8Bit().constData());
    }
    return 0;
}
