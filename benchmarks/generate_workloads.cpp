// Writes the benchmark workloads (W1, W2, W3, and W2's labelled form) under the directory given as
// the only argument, or the default benchmark data directory; prints each workload's directory.
// Files already generated are kept.
#include "workloads.h"

#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : benchmarkDataRoot();
    for (const Workload &workload : workloads()) {
        ensureWorkloadFiles(root, workload);
        if (QLatin1String(workload.name) == QLatin1String("W2"))
            ensureLabelledWorkloadFiles(root, workload);
        std::printf(
            "%s %s\n", workload.name,
            QDir(root).absoluteFilePath(QLatin1String(workload.name)).toLocal8Bit().constData());
    }
    return 0;
}
