#!/bin/bash
# corvane-slurm without a cluster: its command line, its refusals, the run's
# folder it writes and the sbatch commands it gives, read from a stand-in
# sbatch on the PATH that keeps each command's words. The batch scripts it
# writes are then run here as Slurm would run them (tile.sh once per array
# index, then merge.sh) with the stand-in report, and the merged set must be
# the one run's. Needs bash, python3 and coreutils only.
set -euo pipefail
source "$(dirname "$0")/common.sh"
report=$here/fake-report
report_options=(-m "Euclidean Distance" -c max --matrix --states=3 -q)

work=$(mktemp -d /tmp/corvane-slurm-script.XXXXXX)
trap 'rm -rf -- "$work"' EXIT
cd "$work"

# sbatch: each call's words, NUL-separated, into calls/N; prints job id N.
mkdir -p bin calls
cat >bin/sbatch <<'SH'
#!/bin/bash
n=$(($(ls "$CALLS" | wc -l) + 101))
printf '%s\0' "$@" >"$CALLS/$n"
echo "$n"
SH
printf '#!/bin/sh\nexit 0\n' >bin/squeue
chmod +x bin/sbatch bin/squeue
export PATH=$work/bin:$PATH CALLS=$work/calls

# The words of sbatch call $1, one a line.
call() { tr '\0' '\n' <"calls/$1"; }

# Usage errors: status 2, a message naming the fault, nothing submitted.
make_series "$work/series" "${CORVANE_TEST_SEED:-7}"
mapfile -t files <"$work/series.list"
refused() {
    local expected=$1 status=0
    shift
    "$corvane_slurm" "$@" >"$work/out" 2>"$work/err" || status=$?
    [ $status -eq 2 ] || fail "status $status, not 2, for: $*"
    grep -qF -- "$expected" "$work/err" || fail "no '$expected' for: $* (said: $(cat "$work/err"))"
    [ -z "$(ls calls)" ] || fail "sbatch ran for: $*"
}
refused "--tiles T is needed" -o "$work/r" -- "${files[@]}"
refused "--tiles needs a whole number of tiles from 1, not 0" --tiles 0 -o "$work/r" -- "${files[@]}"
refused "-o DIR is needed" --tiles 7 -- "${files[@]}"
refused "no frame files given" --tiles 7 -o "$work/r"
refused "cannot read the frame file" --tiles 7 -o "$work/r" -- "${files[@]}" "$work/nothing.csv"
refused "not both" --tiles 7 -o "$work/r" --files-from "$work/series.list" "${files[0]}"
refused "--only-tiles goes with --resume" --tiles 7 --only-tiles 3 -o "$work/r" -- "${files[@]}"
refused "a merge of tiles draws no pictures" --tiles 7 --images png -o "$work/r" -- "${files[@]}"
refused "so it has no mean frame" --tiles 7 -c mean -o "$work/r" -- "${files[@]}"
refused "--tile is this program's" --tiles 7 --tile 3 -o "$work/r" -- "${files[@]}"
refused "--at-once needs a whole number" --tiles 7 --at-once x -o "$work/r" -- "${files[@]}"
refused "holds no run" --resume "$work"
refused "cannot run the corvane-report" --tiles 7 --report "$work/nothing" -o "$work/r" -- "${files[@]}"
[ ! -e "$work/r" ] || fail "a refused run made its folder"
"$corvane_slurm" --help | grep -q '^Usage: corvane-slurm' || fail "--help printed no usage"

echo "== A run of 7 tiles, 2 at once =="
"$corvane_slurm" --at-once 2 --tiles 7 --report "$report" --sbatch-option=--time=5 \
    -o"$work/run" "${report_options[@]}" --files-from "$work/series.list" >"$work/run.out"
cat "$work/run.out"
grep -qx "tiles job 101: tiles 0-6%2 of 7, logs in $work/run/logs" "$work/run.out" ||
    fail "the tiles job was not printed"
grep -q "^merge job 102: " "$work/run.out" || fail "the merge job was not printed"
call 101 | grep -qx -- "--array=0-6%2" || fail "the tiles job is no array 0-6%2"
call 101 | grep -qx -- "--time=5" || fail "--sbatch-option did not reach the tiles job"
call 102 | grep -qx -- "--time=5" || fail "--sbatch-option did not reach the merge job"
call 102 | grep -qx -- "--dependency=afterok:101" || fail "the merge does not wait for the tiles"
[ "$(call 101 | tail -n 2 | tr '\n' '|')" = "$work/run/tile.sh|$work/run/|" ] ||
    [ "$(call 101 | tail -n 2 | tr '\n' '|')" = "$work/run/tile.sh|$work/run|" ] ||
    fail "the tiles job runs no $work/run/tile.sh with the folder: $(call 101)"
# The files by absolute path, in order; the options one a line, whole.
diff <(printf '%s\n' "${files[@]}") "$work/run/files.list" || fail "files.list is not the files"
diff <(printf '%s\n' "${report_options[@]}") "$work/run/options" || fail "options is not the options"
# A file name or option never appears in the batch scripts.
! grep -qF "f01" "$work/run/tile.sh" "$work/run/merge.sh" || fail "a file name in a batch script"

# The array tasks and the merge, run here as Slurm runs them.
for tile in 6 0 3 1 5 2 4; do
    (cd "$work/run" && SLURM_ARRAY_TASK_ID=$tile ./tile.sh "$work/run")
done
(cd "$work/run" && ./merge.sh "$work/run")
[ -e "$work/run/merged" ] || fail "the merge left no mark"
"$report" "${report_options[@]}" -o "$work/one" -- "${files[@]}"
same_set "$work/run/result" "$work/one"
no_code_ran "$work"

echo "== Relative names: the list and the jobs get them absolute =="
rm calls/*
(cd "$work/series" && "$corvane_slurm" --tiles 2 --report "$report" -o ../rel \
    -- "./$(basename "${files[0]}")" "../series/$(basename "${files[1]}")" >/dev/null)
diff <(printf '%s\n' "${files[0]}" "${files[1]}") "$work/rel/files.list" ||
    fail "relative names not made absolute in files.list"
[ "$(call 101 | tail -n 1)" = "$work/rel" ] || fail "the jobs got no absolute folder: $(call 101)"

echo "== Two tiles failed: --resume submits them alone =="
rm calls/*
rm "$work/run/done/2" "$work/run/done/4"
"$corvane_slurm" --resume "$work/run" --at-once 1 >"$work/resume.out"
cat "$work/resume.out"
call 101 | grep -qx -- "--array=2,4%1" || fail "--resume submitted other tiles than 2 and 4"
call 102 | grep -qx -- "--dependency=afterok:101" || fail "the new merge does not wait for them"
[ ! -e "$work/run/merged" ] || fail "the old merge's mark is left"
rm calls/*
"$corvane_slurm" --resume "$work/run" --only-tiles 5,1,5 >/dev/null
call 101 | grep -qx -- "--array=5,1" || fail "--only-tiles 5,1,5 submitted other tiles than 5 and 1"
rm calls/*
refused "--only-tiles takes tiles from 0 to 6" --resume "$work/run" --only-tiles 7
refused "already holds a run" --tiles 7 -o "$work/run" -- "${files[@]}"

# The resubmitted tiles, run here, and the merge again.
for tile in 2 4; do
    (cd "$work/run" && SLURM_ARRAY_TASK_ID=$tile ./tile.sh "$work/run")
done
(cd "$work/run" && ./merge.sh "$work/run")
same_set "$work/run/result" "$work/one"

echo "== A merge that finds a tile missing says which, and how to resubmit it =="
rm "$work/run/done/4" "$work/run/tiles/tile-4-of-7.txt"
status=0
(cd "$work/run" && ./merge.sh "$work/run") 2>"$work/merge.err" || status=$?
cat "$work/merge.err"
[ $status -eq 1 ] || fail "the merge ended with $status, not the report's 1"
grep -q "tiles 4 of 7 are missing" "$work/merge.err" || fail "the report's message is not shown"
grep -qx "  corvane-slurm --resume $(printf %q "$work/run") --only-tiles 4" "$work/merge.err" ||
    fail "the merge's log does not tell how to resubmit tile 4"

echo "== --dry-run: the commands, and nothing done =="
rm -f calls/*
"$corvane_slurm" --dry-run --tiles 3 --report "$report" -o "$work/dry run" -- "${files[@]}" >"$work/dry.out"
cat "$work/dry.out"
[ -z "$(ls calls)" ] && [ ! -e "$work/dry run" ] || fail "--dry-run did something"
grep -qx "# each tile and the merge would run $report" "$work/dry.out" ||
    fail "--dry-run did not name the report it runs"
grep -qF "sbatch --parsable --job-name=corvane-tiles '--chdir=$work/dry run'" "$work/dry.out" ||
    fail "--dry-run did not quote the folder"

echo "== Without --report: the corvane-report beside it =="
mkdir "$work/beside"
cp "$corvane_slurm" "$work/beside/"
ln -s "$report" "$work/beside/corvane-report"
"$work/beside/corvane-slurm" --dry-run --tiles 2 -o "$work/b" -- "${files[0]}" >"$work/beside.out"
grep -qx "# each tile and the merge would run $work/beside/corvane-report" "$work/beside.out" ||
    fail "the corvane-report beside corvane-slurm is not the one it runs: $(cat "$work/beside.out")"
echo "PASS"
