#!/bin/bash
# corvane-slurm on a one-node Slurm cluster brought up for the test: the
# example series and a generated one (names with spaces, quotes, semicolons
# and shell code) as 7 tiles, 2 at once, each merged set checked byte for
# byte against one run of the same report. With the stand-in report
# (standin), also the faults: failed tiles leave the merge unrun and are
# resubmitted alone; a merge that finds a tile missing says so.
#
#   test_slurm.sh standin|report
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$here/cluster.sh"

mode=${1:-}
if why=$(cluster_missing); then
    skip "$why"
fi
choose_report "$mode"

work=$(mktemp -d /tmp/corvane-slurm-test.XXXXXX)
cleanup() {
    cluster_stop
    rm -rf -- "$work"
}
trap cleanup EXIT
cluster_start "$work/cluster"
cd "$work"

# One run of corvane-slurm on the files of the list $2 into $1/run, waited
# for, and one run of the report on the same files into $1/one.
run_and_compare() {
    local name=$1 list=$2 files
    mapfile -t files <"$list"
    "$corvane_slurm" --wait --at-once 2 --tiles 7 --report "$report" -o "$work/$name/run" \
        "${report_options[@]}" --files-from "$list" >"$work/$name.out" 2>&1 || {
        cat "$work/$name.out" >&2
        fail "$name: corvane-slurm --wait failed"
    }
    cat "$work/$name.out"
    grep -q '^tiles job [0-9]*: tiles 0-6%2 of 7' "$work/$name.out" ||
        fail "$name: no tiles job printed"
    grep -q '^merge job [0-9]*:' "$work/$name.out" || fail "$name: no merge job printed"
    # The list holds the files by absolute path, in order.
    diff <(printf '%s\n' "${files[@]}") "$work/$name/run/files.list" >/dev/null ||
        fail "$name: files.list is not the files in order"
    [ "$(ls "$work/$name/run/done" | sort -n | tr '\n' ' ')" = "0 1 2 3 4 5 6 " ] ||
        fail "$name: not every tile marked done"
    "$report" "${report_options[@]}" -o "$work/$name/one" -- "${files[@]}"
    same_set "$work/$name/run/result" "$work/$name/one"
}

echo "== The example series =="
printf '%s\n' "$source_dir"/examples/week*.csv >"$work/examples.list"
run_and_compare examples "$work/examples.list"

echo "== A generated series with awkward names =="
seed=${CORVANE_TEST_SEED:-$RANDOM}
echo "seed $seed (CORVANE_TEST_SEED=$seed repeats it)"
make_series "$work/generated series" "$seed"
run_and_compare generated "$work/generated series.list"
no_code_ran "$work"

echo "== A merge run before the tiles are done names the missing ones =="
# Both jobs held (--sbatch-option), tiles 0 to 2 released; once they are
# done, a merge of the run's tiles run by hand; then the rest released.
mapfile -t files <"$work/generated series.list"
"$corvane_slurm" --tiles 7 --report "$report" --sbatch-option=--hold -o "$work/early" \
    "${report_options[@]}" -- "${files[@]}" >"$work/early.out"
tiles_job=$(sed -n 's/^tiles job \([0-9]*\):.*/\1/p' "$work/early.out")
merge_job=$(sed -n 's/^merge job \([0-9]*\):.*/\1/p' "$work/early.out")
[ -n "$tiles_job" ] && [ -n "$merge_job" ] || fail "no job ids printed: $(cat "$work/early.out")"
scontrol release "${tiles_job}_0" "${tiles_job}_1" "${tiles_job}_2"
tries=0
until [ -e "$work/early/done/0" ] && [ -e "$work/early/done/1" ] && [ -e "$work/early/done/2" ]; do
    tries=$((tries + 1))
    [ $tries -lt 600 ] || fail "tiles 0 to 2 not done within 120 s"
    sleep 0.2
done
status=0
sbatch --wait --chdir="$work/early" --output=early-merge.out --error=early-merge.err \
    "$work/early/merge.sh" "$work/early" >/dev/null || status=$?
cat "$work/early/early-merge.err"
[ $status -ne 0 ] || fail "a merge of 3 tiles of 7 succeeded"
[ ! -e "$work/early/result" ] || fail "a merge of 3 tiles of 7 wrote a result"
# The report's own refusal, then the run's word on it.
[ "$(grep -vc '^corvane-slurm: \|^  corvane-slurm --resume' "$work/early/early-merge.err")" -gt 0 ] ||
    fail "the report's refusal is not in the merge's errors"
grep -q '^corvane-slurm: the merge failed (corvane-report status [1-9][0-9]*)\.$' \
    "$work/early/early-merge.err" || fail "the merge's failure is not told"
grep -q '^corvane-slurm: tiles that did not succeed: 3,4,5,6; resubmit them with$' \
    "$work/early/early-merge.err" || fail "the missing tiles are not named"
# (scontrol fails on the tiles already done; the result below tells.)
scontrol release "$tiles_job" "$merge_job" 2>/dev/null || true
cluster_wait_gone "$merge_job"
[ -e "$work/early/merged" ] || fail "the released jobs did not merge: $(cat "$work/early/logs/"*.err)"
same_set "$work/early/result" "$work/generated/one"

if [ "$mode" = standin ]; then

    echo "== Two tiles fail: the merge never runs; they are resubmitted alone =="
    status=0
    CORVANE_FAKE_FAIL_TILES=3,5 "$corvane_slurm" --wait --tiles 7 --report "$report" \
        -o "$work/failing" "${report_options[@]}" -- "${files[@]}" >"$work/failing.out" 2>&1 ||
        status=$?
    cat "$work/failing.out"
    [ $status -eq 1 ] || fail "corvane-slurm --wait ended with $status, not 1, when tiles failed"
    grep -q 'never ran' "$work/failing.out" || fail "the merge's fate was not told"
    grep -q 'tiles that did not succeed: 3,5 ' "$work/failing.out" || fail "tiles 3 and 5 not named"
    # Where each tile's errors are, as printed.
    errors=$(sed -n "s/.*(tile N's errors: \(.*\)_N\.err)\$/\1/p" "$work/failing.out")
    grep -q 'tile 3 fails' "${errors}_3.err" || fail "tile 3's errors are not where it says"
    grep -q 'tile 5 fails' "${errors}_5.err" || fail "tile 5's errors are not where it says"
    merge_job=$(sed -n 's/^merge job \([0-9]*\):.*/\1/p' "$work/failing.out")
    [ ! -e "$work/failing/logs/merge-$merge_job.out" ] || fail "the merge ran after failed tiles"
    [ -z "$(squeue -h -o %i)" ] || fail "jobs left in the queue: $(squeue)"
    [ ! -e "$work/failing/result" ] || fail "a result set after failed tiles"
    # The printed command, run as printed (it is quoted for the shell).
    resubmit=$(sed -n 's/^corvane-slurm: resubmit them with: //p' "$work/failing.out")
    [ -n "$resubmit" ] || fail "no resubmit command printed"
    eval "$resubmit --wait" >"$work/resubmit.out" 2>&1 || {
        cat "$work/resubmit.out" >&2
        fail "the resubmitted tiles did not merge"
    }
    cat "$work/resubmit.out"
    grep -q '^tiles job [0-9]*: tiles 3,5 of 7' "$work/resubmit.out" ||
        fail "the resubmission ran other tiles than 3 and 5"
    same_set "$work/failing/result" "$work/generated/one"

    echo "== A tile that wrote nothing: the merge fails and names it =="
    status=0
    CORVANE_FAKE_SILENT_TILES=4 "$corvane_slurm" --wait --tiles 7 --report "$report" \
        -o "$work/silent" "${report_options[@]}" -- "${files[@]}" >"$work/silent.out" 2>&1 ||
        status=$?
    cat "$work/silent.out"
    [ $status -eq 1 ] || fail "corvane-slurm --wait ended with $status, not 1, when the merge failed"
    grep -q 'the merge (job [0-9]*) failed; its errors:' "$work/silent.out" ||
        fail "the merge's failure was not printed"
    grep -q '  fake-report: cannot merge: tiles 4 of 7 are missing' "$work/silent.out" ||
        fail "the merge's own message was not printed"

    echo "== --dry-run submits nothing and writes nothing =="
    "$corvane_slurm" --dry-run --at-once 3 --tiles 7 --report "$report" -o "$work/dry" \
        "${report_options[@]}" -- "${files[@]}" >"$work/dry.out"
    cat "$work/dry.out"
    [ ! -e "$work/dry" ] || fail "--dry-run made the run's folder"
    [ "$(grep -c '^sbatch ' "$work/dry.out")" -eq 2 ] || fail "--dry-run printed no two sbatch commands"
    grep -q -- "--array=0-6%3 " "$work/dry.out" || fail "--dry-run printed no array of 7, 3 at once"
    grep -q -- "--dependency=afterok:" "$work/dry.out" || fail "--dry-run printed no dependency"
fi
no_code_ran "$work"
echo "PASS"
