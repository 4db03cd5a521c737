#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it as Debian and
# the desktops would: validates the desktop entry, the AppStream data and the
# manual page as installed, lints the package, installs it with apt-get, runs
# the installed program, removes the package and checks nothing is left.
# Needs root (or sudo): it installs and removes the package on this machine.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$0")/.."
repo=$PWD

# Waits for another apt or dpkg run (an unattended upgrade, say) to finish.
apt_get() { DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 "$@"; }

scripts/install-deps.sh desktop-file-utils appstream lintian man-db

deb=$(scripts/package.sh | tail -n 1)
version=$(dpkg-deb -f "$deb" Version)
echo "check-package: $deb (version $version)"

work=$(mktemp -d)
installed_here=0
cleanup() {
    # A failed check does not leave the package installed.
    if [ "$installed_here" -eq 1 ] && dpkg -s corvane >/dev/null 2>&1; then
        apt_get remove -y -qq corvane >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$work/root"

echo "== Desktop entry =="
desktop-file-validate "$work"/root/usr/share/applications/*.desktop

echo "== AppStream data =="
appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml

echo "== Manual pages =="
for page in "$work"/root/usr/share/man/man1/*.1.gz; do
    # The way lintian reads a manual page; any warning fails.
    LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" >/dev/null 2>"$work/man.err"
    if [ -s "$work/man.err" ]; then
        cat "$work/man.err" >&2
        echo "check-package: $(basename "$page") has warnings" >&2
        exit 1
    fi
done

echo "== lintian =="
# Errors and warnings fail; information tags are shown.
lintian --fail-on error,warning --display-info "$deb"

echo "== Install =="
if dpkg -s corvane >/dev/null 2>&1; then
    apt_get remove -y -qq corvane >/dev/null
fi
installed_here=1
apt_get install -y -qq "$deb" >/dev/null
installed=$(command -v corvane)
[ "$installed" = /usr/bin/corvane ] || {
    echo "check-package: corvane is $installed, not /usr/bin/corvane" >&2
    exit 1
}

echo "== Installed corvane --version =="
cd "$work"
reported=$(timeout 10 corvane --version)
if [ "$reported" != "corvane $version" ]; then
    echo "check-package: corvane --version printed '$reported', not 'corvane $version'" >&2
    exit 1
fi
echo "$reported"

echo "== Installed corvane starts =="
# It runs until something ends it: timeout's status 124 means it was still up.
status=0
QT_QPA_PLATFORM=offscreen timeout 3 corvane >"$work/run.out" 2>&1 || status=$?
if [ "$status" -ne 124 ]; then
    cat "$work/run.out" >&2
    echo "check-package: corvane ended with status $status within 3 s" >&2
    exit 1
fi

# The headless report program, where the package holds it: a run on the
# examples writes its two reports.
if dpkg-query -L corvane | grep -qx /usr/bin/corvane-report; then
    echo "== Installed corvane-report on the examples =="
    corvane-report -q -o "$work/report" "$repo"/examples/*.csv
    [ -s "$work/report/distances.csv" ] && [ -s "$work/report/report.json" ] || {
        echo "check-package: corvane-report wrote no distances.csv or report.json" >&2
        exit 1
    }
fi

# corvane-slurm, where the package holds it: it runs the corvane-report
# installed beside it.
if dpkg-query -L corvane | grep -qx /usr/bin/corvane-slurm; then
    echo "== Installed corvane-slurm --dry-run on the examples =="
    corvane-slurm --dry-run --tiles 3 -o "$work/slurm" "$repo"/examples/*.csv >"$work/slurm.out"
    grep -qx '# each tile and the merge would run /usr/bin/corvane-report' "$work/slurm.out" || {
        cat "$work/slurm.out" >&2
        echo "check-package: corvane-slurm does not run the installed corvane-report" >&2
        exit 1
    }
fi

# The Python module, where the package holds it: imported by Debian's
# Python from a folder of no source, it is the installed one, reports the
# programs' version and measures the examples as corvane-report does.
if dpkg-query -L corvane | grep -q '^/usr/lib/python3/dist-packages/corvane/'; then
    echo "== Installed Python module on the examples =="
    corvane-report -q --matrix -o "$work/report-py" "$repo"/examples/week*.csv
    (cd "$work" && env -u PYTHONPATH /usr/bin/python3 - "$version" "$repo/examples" \
        "$work/report-py/matrix.csv" <<'PY'
import csv, glob, os, sys

import numpy as np

import corvane

version, examples, matrix_csv = sys.argv[1:]
where = os.path.dirname(corvane.__file__)
assert where == "/usr/lib/python3/dist-packages/corvane", where
assert corvane.__version__ == version, (corvane.__version__, version)
series = corvane.read_series(sorted(glob.glob(os.path.join(examples, "week*.csv"))))
with open(matrix_csv, newline="") as f:
    rows = list(csv.reader(f))
expected = np.array([[np.float32(float(v)) for v in row[1:]] for row in rows[1:]])
assert rows[0][1:] == series.names
assert np.array_equal(corvane.pairwise(series.frames).view(np.uint32), expected.view(np.uint32))
print("corvane %s from %s: the matrix of %d frames matches corvane-report's"
      % (corvane.__version__, where, len(series)))
PY
    )
fi

echo "== Remove =="
dpkg-query -L corvane >"$work/files"
apt_get remove -y -qq corvane >/dev/null
installed_here=0
left=0
while IFS= read -r path; do
    # Directories may stay when other packages share them; files may not.
    if [ -e "$path" ] && [ ! -d "$path" ]; then
        echo "check-package: $path is still there after removal" >&2
        left=1
    fi
done <"$work/files"
[ ! -e /usr/bin/corvane ] && [ "$left" -eq 0 ] || exit 1
cd "$repo"
echo "check-package: $deb builds, validates, installs, runs and removes cleanly"
