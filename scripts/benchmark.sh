#!/usr/bin/env bash
# Builds the benchmarks and the Python module (build-bench, Release), generates
# the workloads, runs the core and widget benchmarks, the numpy peer, the SciPy
# peer of the SPD measures and the module against SciPy on the same files, and
# prints the tables and the goals.
#   scripts/benchmark.sh                  # everything
#   CORVANE_BENCH_FULL_LITERAL=1 ...      # the literal min loop on whole series (slow)
#   CORVANE_BENCH_BUILD_DIR=dir ...       # another build directory
set -euo pipefail
cd "$(dirname "$0")/.."
# The whole-program peer is a pandas + scipy script; only the benchmarks need them.
scripts/install-deps.sh python3-pandas python3-scipy
build=${CORVANE_BENCH_BUILD_DIR:-build-bench}
jobs=${CORVANE_BENCH_JOBS:-2}

# The bench preset, in another directory when one is given, with the Python
# module (pybind11-dev, python3-dev) for /usr/bin/python3.
cmake --preset bench -B "$build" -DCORVANE_BUILD_PYTHON=ON >/dev/null
cmake --build "$build" -j"$jobs" --target corvane_generate_workloads corvane_bench_core \
    corvane_bench_widgets corvane_bench_states corvane_bench_peak corvane-report _corvane

export CORVANE_BENCH_DATA=${CORVANE_BENCH_DATA:-$PWD/$build/bench-data}
echo "Generating the workloads in $CORVANE_BENCH_DATA (kept between runs)"
"$build"/benchmarks/corvane_generate_workloads "$CORVANE_BENCH_DATA"

echo "Running the core benchmarks"
"$build"/benchmarks/corvane_bench_core --benchmark_out="$build/bench-core.json" \
    --benchmark_out_format=json ${CORVANE_BENCH_ARGS:-}

echo "Running the bound of the all-pairs pass (the kernels' arithmetic on cached data)"
"$build"/benchmarks/corvane_bench_peak --benchmark_out="$build/bench-peak.json" \
    --benchmark_out_format=json ${CORVANE_BENCH_ARGS:-}

echo "Running the widget benchmarks (offscreen)"
"$build"/benchmarks/corvane_bench_widgets --benchmark_out="$build/bench-widgets.json" \
    --benchmark_out_format=json ${CORVANE_BENCH_ARGS:-}

echo "Running the states benchmarks"
"$build"/benchmarks/corvane_bench_states --benchmark_out="$build/bench-states.json" \
    --benchmark_out_format=json ${CORVANE_BENCH_ARGS:-}

echo "Running the numpy peer"
/usr/bin/python3 benchmarks/numpy_peer.py "$CORVANE_BENCH_DATA" >"$build/bench-peer.json"

echo "Running the SciPy peer of the SPD measures on W4 (eigh per pair, logm per frame)"
/usr/bin/python3 benchmarks/spd_peer.py "$CORVANE_BENCH_DATA/W4" >"$build/bench-spd-peer.json"

echo "Running the Python module against SciPy's pdist"
PYTHONPATH="$PWD/$build/python" /usr/bin/python3 benchmarks/python_peer.py "$CORVANE_BENCH_DATA" \
    >"$build/bench-python.json"

echo "Running corvane-report against the analyst's pandas + scipy script (whole processes)"
/usr/bin/python3 benchmarks/analyst_peer.py compare "$build"/report/corvane-report \
    "$CORVANE_BENCH_DATA" W2 W3 >"$build/bench-analyst.json"

echo
/usr/bin/python3 benchmarks/report.py "$build/bench-core.json" "$build/bench-peer.json" \
    "$build/bench-widgets.json" "$build/bench-analyst.json" "$build/bench-peak.json" \
    --spd-peer "$build/bench-spd-peer.json" --python "$build/bench-python.json"
