#!/bin/bash
# corvane-report's tiles under GNU parallel, as docs/cluster.md shows them:
# 7 tiles, 2 at once, then the merge, on the example series and a generated
# one with awkward names, each merged set checked byte for byte against one
# run. With the stand-in report (standin), also a failed tile: the merge
# names it, and parallel --resume-failed runs it alone.
#
#   test_parallel.sh standin|report
set -euo pipefail
source "$(dirname "$0")/common.sh"

mode=${1:-}
command -v parallel >/dev/null 2>&1 || skip "missing program: parallel (Debian: apt-get install parallel)"
parallel --version 2>/dev/null | grep -q 'GNU parallel' || skip "parallel is not GNU parallel"
choose_report "$mode"

work=$(mktemp -d /tmp/corvane-parallel-test.XXXXXX)
trap 'rm -rf -- "$work"' EXIT
cd "$work"
# No notice about citing GNU parallel on standard error.
mkdir -p "$work/home/.parallel"
: >"$work/home/.parallel/will-cite"
export HOME=$work/home

# The tiles of the files of the list $2 into $1/tiles, merged into
# $1/merged, and one run into $1/one; $3... are more options for parallel.
tiles_and_merge() {
    local name=$1 list=$2 files
    shift 2
    mapfile -t files <"$list"
    # -q: parallel quotes each word of the command for the shell it runs; the
    # names reach each tile from the list, whatever their number.
    parallel -q -j2 --halt soon,fail=1 --joblog "$work/$name.joblog" "$@" \
        "$report" --tiles 7 --tile {} "${report_options[@]}" -o "$work/$name/tiles" --files-from "$list" \
        ::: $(seq 0 6)
    "$report" --merge "$work/$name/tiles" "${report_options[@]}" -o "$work/$name/merged"
    "$report" "${report_options[@]}" -o "$work/$name/one" -- "${files[@]}"
    same_set "$work/$name/merged" "$work/$name/one"
}

echo "== The example series =="
printf '%s\n' "$source_dir"/examples/week*.csv >"$work/examples.list"
tiles_and_merge examples "$work/examples.list"

echo "== A generated series with awkward names =="
seed=${CORVANE_TEST_SEED:-$RANDOM}
echo "seed $seed (CORVANE_TEST_SEED=$seed repeats it)"
make_series "$work/generated series" "$seed"
tiles_and_merge generated "$work/generated series.list"
no_code_ran "$work"

if [ "$mode" = standin ]; then
    echo "== A failed tile: the merge names it; --resume-failed runs it alone =="
    mapfile -t files <"$work/generated series.list"
    run_tiles() {
        parallel -q -j2 --joblog "$work/failing.joblog" "$@" \
            "$report" --tiles 7 --tile {} "${report_options[@]}" -o "$work/failing/tiles" -- "${files[@]}" \
            ::: $(seq 0 6)
    }
    status=0
    CORVANE_FAKE_FAIL_TILES=2 run_tiles 2>"$work/failing.err" || status=$?
    [ $status -eq 1 ] || fail "parallel ended with $status, not 1 (one failed job)"
    grep -q 'tile 2 fails' "$work/failing.err" || fail "the tile's error was not shown"
    status=0
    "$report" --merge "$work/failing/tiles" "${report_options[@]}" -o "$work/failing/merged" \
        2>"$work/merge.err" || status=$?
    cat "$work/merge.err"
    [ $status -ne 0 ] || fail "the merge of 6 tiles of 7 succeeded"
    grep -q 'tiles 2 of 7 are missing' "$work/merge.err" || fail "the merge did not name tile 2"
    [ ! -e "$work/failing/merged/result.txt" ] || fail "a merged set without tile 2"
    run_tiles --resume-failed
    # The job log: each tile once, and tile 2 once more, now with status 0.
    [ "$(awk 'NR > 1 && $7 == 0' "$work/failing.joblog" | wc -l)" -eq 7 ] ||
        fail "the job log holds no 7 successful tiles"
    [ "$(awk 'NR > 1' "$work/failing.joblog" | wc -l)" -eq 8 ] ||
        fail "--resume-failed ran more than the failed tile"
    "$report" --merge "$work/failing/tiles" "${report_options[@]}" -o "$work/failing/merged"
    same_set "$work/failing/merged" "$work/generated/one"
fi
no_code_ran "$work"
echo "PASS"
