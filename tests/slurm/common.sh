# shellcheck shell=bash
# What the cluster tests share: the report to run (the real corvane-report,
# or the stand-in fake-report), the series they run on, and the check of a
# merged set against one run. Sourced after "set -euo pipefail".
#
# The tests take one argument: "standin" runs fake-report, "report" runs
# $CORVANE_REPORT and is skipped (status 77) while it has no --tiles.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
corvane_slurm=$source_dir/slurm/corvane-slurm

skip() {
    echo "SKIPPED: $*"
    exit 77
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Sets $report and $report_options for the mode $1.
choose_report() {
    case $1 in
    standin)
        report=$here/fake-report
        ;;
    report)
        report=${CORVANE_REPORT:?CORVANE_REPORT names the corvane-report to test}
        "$report" --help 2>/dev/null | grep -q -- '--tiles' ||
            skip "$report --help lists no --tiles: corvane-report does not split its work into tiles yet"
        ;;
    *)
        fail "the mode is standin or report, not '$1'"
        ;;
    esac
    # A measure whose name holds a space, the matrix and the states: every
    # file of the set that the tiles feed; the centre searched among the
    # frames whose values are all finite.
    report_options=(-m "Euclidean Distance" -c max --skip-nonfinite --matrix --states 3 -q)
}

# Writes the generated series into the folder $1: 23 frames of 6 concepts
# with random values (one nan and one -inf, in two frames) from the seed $2, under names with
# spaces, quotes, semicolons and shell code, and its list into $1.list.
make_series() {
    /usr/bin/python3 - "$1" "$2" <<'PY'
import math, os, random, sys

folder, seed = sys.argv[1], int(sys.argv[2])
rng = random.Random(seed)
os.makedirs(folder)
names = []
odd_frames = dict(zip(rng.sample(range(23), 2), [math.nan, -math.inf]))
odd = [" space", "'quote'", '"double"', ";semi;", "$(touch PWNED)", "`touch PWNED`", "&amp",
       " -- dash", "*star?", "back\\slash", "%A_%a", "ünï"]
for i in range(23):
    name = "f%02d%s.csv" % (i, rng.choice(odd) if i % 3 else "")
    rows = [[repr(rng.uniform(-1, 1)) for c in range(6)] for r in range(6)]
    # Two frames with a value that is not finite.
    if i in odd_frames:
        rows[rng.randrange(6)][rng.randrange(6)] = repr(odd_frames[i])
    rows = [",".join(row) for row in rows]
    with open(os.path.join(folder, name), "w") as f:
        f.write("\n".join(rows) + "\n")
    names.append(os.path.join(folder, name))
with open(folder + ".list", "w") as f:
    f.write("".join(n + "\n" for n in names))
PY
}

# The merged set $1 is byte for byte the one run's $2 (same files, same bytes).
same_set() {
    [ -d "$1" ] || fail "no merged set in $1"
    diff -r -- "$2" "$1" >/dev/null || {
        diff -r -- "$2" "$1" | head -n 20 >&2
        fail "the merged set $1 differs from the one run's $2"
    }
    echo "ok: $1 is the one run's set ($(ls -- "$1" | tr '\n' ' '))"
}

# No file name became shell code: no PWNED anywhere under $1 or here.
no_code_ran() {
    if [ -n "$(find "$1" . -name PWNED 2>/dev/null)" ]; then
        fail "a file name ran as shell code (PWNED exists)"
    fi
}
