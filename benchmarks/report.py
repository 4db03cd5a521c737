#!/usr/bin/python3
"""Prints the benchmark tables and the goals from Google Benchmark's JSON
(core, and optionally widgets) and the numpy peer's JSON.

    report.py CORE_JSON PEER_JSON [WIDGETS_JSON [ANALYST_JSON [PEAK_JSON]]]
              [--spd-peer SPD_PEER_JSON] [--python PYTHON_JSON]
Times are medians of wall time, but for the SPD and Python tables, which
give the least of the runs (other work on a shared machine only adds time). The literal min/max loop is measured on a
prefix of W2 and W3 and scaled by n(n+1)/(m(m+1)) (marked "~").
"""
import json
import os
import sys

UNIT = {'ns': 1e-9, 'us': 1e-6, 'ms': 1e-3, 's': 1.0}


def load_core(path):
    runs = {}
    with open(path) as f:
        data = json.load(f)
    for b in data['benchmarks']:
        name = b.get('run_name', b['name'])
        name = name.split('/repeats:')[0].split('/iterations:')[0]
        if b.get('run_type') == 'aggregate' and b.get('aggregate_name') == 'min':
            runs[name + '@min'] = (b['real_time'] * UNIT[b['time_unit']], b)
            continue
        if b.get('run_type') == 'aggregate' and b.get('aggregate_name') != 'median':
            continue
        if b.get('run_type') == 'iteration' and name in runs:
            continue  # a median aggregate, when present, wins
        seconds = b['real_time'] * UNIT[b['time_unit']]
        runs[name] = (seconds, b)
    return runs


def fmt(seconds, approx=False):
    if seconds is None:
        return '-'
    text = '%.3g s' % seconds if seconds >= 1 else '%.3g ms' % (seconds * 1e3)
    return ('~' if approx else '') + text


def ratio(a, b):
    return '-' if a is None or b is None or b == 0 else '%.1fx' % (a / b)


def verdict(passed):
    return '-' if passed is None else ('PASS' if passed else 'FAIL')


def print_widgets(widgets):
    def t(name):
        return widgets[name][0] if name in widgets else None

    print('Widgets (offscreen platform, medians of wall time per repaint)')
    print('| Workload | chart dirty repaint 800x500 | hover repaint | Bar drawDiff 700x700 (3 frames) | Lightness drawDiff 700x700 |')
    print('|---|---|---|---|---|')
    for w in ('W1', 'W2', 'W3'):
        print('| %s | %s | %s | %s | %s |' % (
            w, fmt(t('chart_dirty/' + w)), fmt(t('chart_hover/' + w)),
            fmt(t('diff_bar/' + w)), fmt(t('diff_lightness/' + w))))
    print()


MEASURES = ('simple', 'population', 'sample', 'euclidean', 'largest', 'correlation')


def print_measure_ratios(core):
    """The W2 all-pairs pass of each measure against Simple Distance's, and
    each measure's pass on every kernel target against the best target's."""
    def t(name):
        return core[name][0] if name in core else None

    simple = t('centre_batch/W2/simple/min')
    if simple is None:
        return
    label = core['centre_batch/W2/simple/min'][1].get('label', '?')
    print('W2 all-pairs pass (centre_batch min) per measure, kernel target %s; '
          'time / Simple Distance' % label)
    print('| Measure | pass | / simple | goal | result |')
    print('|---|---|---|---|---|')
    for m in MEASURES:
        ours = t('centre_batch/W2/%s/min' % m)
        goal = 1.0 if m == 'simple' else 1.5 if m in ('population', 'sample') else 2.0
        share = ours / simple if ours else None
        print('| %s | %s | %s | %s | %s |' % (
            m, fmt(ours), '-' if share is None else '%.2f' % share,
            '-' if m == 'simple' else 'within %.1fx' % goal,
            '-' if m == 'simple' else verdict(None if share is None else share <= goal)))
    print()
    targets = sorted({n.split('/')[3] for n in core if n.startswith('centre_batch_target/W2/')},
                     key=lambda n: t('centre_batch_target/W2/simple/' + n) or 0)
    if targets:
        print('W2 all-pairs pass per kernel target')
        print('| Measure | ' + ' | '.join(targets) + ' |')
        print('|---|' + '---|' * len(targets))
        for m in MEASURES:
            print('| %s | %s |' % (m, ' | '.join(
                fmt(t('centre_batch_target/W2/%s/%s' % (m, x))) for x in targets)))
        print()


# Vector lanes of 32-bit floats per kernel target.
LANES = {'AVX3': 16, 'AVX2': 8, 'SSE4': 4, 'SSSE3': 4, 'SSE2': 4}


def print_bound(core, peak):
    """The W2 "Simple Distance" pass against the machine's bound: lanes x 2
    FP-add ports x clock x cores / 2 additions per cell-pair, and the minimal
    loop of the same arithmetic on cached data (bench_peak), in cell-pairs/s."""
    name = 'centre_batch/W2/simple/min'
    if name not in core or not peak:
        return
    label = core[name][1].get('label', '?')
    rate = core[name][1].get('pair_cells_per_s')
    clock = peak.get('clock', (None, {}))[1].get('GHz')

    def loop(which):
        key = '%s/simple/%s' % (which, label)
        return peak[key][1].get('pair_cells_per_s') if key in peak else None

    one, both = loop('peak_one_core'), loop('peak_both_cores')
    lanes = LANES.get(label, 1)
    bound = lanes * 2 * clock * 1e9 * 2 / 2 if clock else None
    print('W2 "Simple Distance" pass against the bound (cell-pairs/s, target %s)' % label)
    print('| | cell-pairs/s | pass / this |')
    print('|---|---|---|')
    for what, value in (('bound: %d lanes x 2 ports x %.2f GHz x 2 cores / 2 additions'
                         % (lanes, clock or 0), bound),
                        ('minimal loop, one core', one), ('minimal loop, both cores', both),
                        ('the pass, both cores', rate)):
        print('| %s | %s | %s |' % (what, '-' if value is None else '%.1f G' % (value / 1e9),
                                    '-' if not value or not rate else '%.2f' % (rate / value)))
    print()


def print_min_then_max(core):
    def t(name):
        return core[name][0] if name in core else None

    print('"Load Min Distance" then "Load Max Distance" (Corvane only): two searches, '
          'or one kept matrix; then also every row of it visited')
    print('| Workload | Measure | two searches | kept matrix | searches / kept | kept, rows visited |')
    print('|---|---|---|---|---|---|')
    for w in ('W1', 'W2', 'W3'):
        for m in MEASURES:
            searches = t('min_then_max_searches/%s/%s' % (w, m))
            kept = t('min_then_max_kept/%s/%s' % (w, m))
            if searches is None and kept is None:
                continue
            print('| %s | %s | %s | %s | %s | %s |' % (
                w, m, fmt(searches), fmt(kept), ratio(searches, kept),
                fmt(t('min_max_rows_kept/%s/%s' % (w, m)))))
    print()


def print_goals(core, peer, widgets):
    def t(table, name):
        return table[name][0] if name in table else None

    print('Goals')
    print('| Goal | Measured | Result |')
    print('|---|---|---|')
    ours = t(core, 'load/W2')
    theirs = peer.get('W2', {}).get('load_s')
    factor = theirs / ours if ours and theirs else None
    print('| W2 loading at least 3x faster than numpy | %s | %s |' % (
        '-' if factor is None else '%.1fx (%s vs %s)' % (factor, fmt(ours), fmt(theirs)),
        verdict(None if factor is None else factor >= 3)))
    name = 'centre_literal/W2/simple/min'
    literal = core[name][0] * core[name][1].get('scale', 1.0) if name in core else None
    for which in ('min', 'max'):
        ours = t(core, 'centre_batch/W2/simple/%s' % which)
        theirs = peer.get('W2', {}).get(which + '_s')
        vs_literal = literal / ours if literal and ours else None
        vs_peer = theirs / ours if theirs and ours else None
        passed = None if vs_literal is None or vs_peer is None else vs_literal >= 20 and vs_peer > 1
        print('| W2 %s centring at least 20x the literal loop and faster than numpy | %s | %s |' % (
            which, '-' if passed is None else '%.1fx the literal loop, %.1fx numpy' % (vs_literal, vs_peer),
            verdict(passed)))
    first = t(widgets, 'chart_hover/W1')
    last = t(widgets, 'chart_hover/W3')
    spread = max(first, last) / min(first, last) if first and last else None
    print('| hover repaint W1 vs W3 within 1.5x | %s | %s |' % (
        '-' if spread is None else 'W3 / W1 = %.2f (%s vs %s)' % (last / first, fmt(first), fmt(last)),
        verdict(None if spread is None else spread <= 1.5)))
    print()


def print_analyst(analyst):
    print('Whole program: corvane-report -q -c max --matrix against the analyst script '
          '(pandas.read_csv, scipy pdist cityblock, to_csv), %d runs each in turn, on %s' % (
              analyst.get('runs', 0), analyst.get('machine', '?')))
    print('| Workload | corvane-report | script | script / report (median of pairs) | range |')
    print('|---|---|---|---|---|')
    for w in ('W2', 'W3'):
        a = analyst.get(w)
        if a:
            print('| %s | %s | %s | %.1fx | %.1fx to %.1fx |' % (
                w, fmt(a['report_s']), fmt(a['script_s']), a['ratio'], a['ratio_min'],
                a['ratio_max']))
    print()


SPD_MEASURES = (('log-euclidean', 'Log-Euclidean Distance', 'log_euclidean', 20),
                ('log-cholesky', 'Log-Cholesky Distance', None, None),
                ('affine-invariant', 'Affine-Invariant Distance', 'affine', 5),
                ('log-det', 'Log-Det Distance', None, None),
                ('fisher', 'Fisher z Distance', None, None))


def machine():
    with open('/proc/cpuinfo') as cpuinfo:
        for line in cpuinfo:
            if line.startswith('model name'):
                return line.split(':', 1)[1].strip()
    return '?'


def print_spd(core, peer):
    """W4's all-pairs pass of every SPD measure against the SciPy peer."""
    if not any(('spd_pass/W4/%s@min' % m[0]) in core for m in SPD_MEASURES):
        return
    print('W4 (200 correlation frames of 100 concepts): all-pairs pass, both cores, least of '
          'three runs; peer: SciPy %s on one core (%s)' % (
              peer.get('scipy', '?'), ', '.join(os.path.basename(l) for l in
                                                peer.get('libraries', [])
                                                if 'lib' in os.path.basename(l)[:3])))
    print('| Measure | pass (wall) | processor time | peer (wall) | peer processor | '
          'peer / Corvane | goal | result |')
    print('|---|---|---|---|---|---|---|---|')
    for short, name, key, goal in SPD_MEASURES:
        entry = core.get('spd_pass/W4/%s@min' % short)
        ours = entry[0] if entry else None
        cpu = entry[1].get('process_cpu_s') if entry else None
        theirs = peer.get(key + '_s') if key else None
        theirs_cpu = peer.get(key + '_cpu_s') if key else None
        scaled = key == 'affine' and peer.get('affine_scaled')
        factor = theirs / ours if theirs and ours else None
        print('| %s | %s | %s | %s | %s | %s | %s | %s |' % (
            name, fmt(ours), fmt(cpu), fmt(theirs, scaled), fmt(theirs_cpu, scaled),
            '-' if factor is None else '%.1fx' % factor,
            '-' if goal is None else 'at least %dx' % goal,
            verdict(None if factor is None or goal is None else factor >= goal)))
    if peer.get('affine_scaled'):
        print('~: the peer measured the first %d of the %d pairs; scaled to all.' % (
            peer['affine_pairs_measured'], peer['pairs']))
    checks = []
    for short, name, key, goal in SPD_MEASURES:
        entry = core.get('spd_pass/W4/%s@min' % short)
        if key and entry and (key + '_d01') in peer:
            checks.append('%s %.7g (peer %.7g)' % (name, entry[1].get('d01', float('nan')),
                                                    peer[key + '_d01']))
    if checks:
        print('Distance of frames 0 and 1: ' + '; '.join(checks))
    print()


def print_python(core, python):
    """corvane.pdist against SciPy on W2, and against the pass without Python on W1."""
    def t(name):
        return core[name][0] if name in core else None

    print('Python module (least of the runs; Python %s, SciPy %s)' % (
        python.get('python', '?'), python.get('scipy', '?')))
    print('| Workload | corvane.pdist | other | ratio | goal | result |')
    print('|---|---|---|---|---|---|')
    w2 = python.get('W2', {})
    ours, theirs = w2.get('pdist_s'), w2.get('scipy_s')
    factor = theirs / ours if ours and theirs else None
    print('| W2 | %s | scipy pdist cityblock, same float32 array: %s | %s | at least 20x | %s |' % (
        fmt(ours), fmt(theirs), '-' if factor is None else 'SciPy / module %.1fx' % factor,
        verdict(None if factor is None else factor >= 20)))
    w1 = python.get('W1', {})
    ours, inside = w1.get('pdist_s'), t('condensed_pass/W1@min')
    share = ours / inside if ours and inside else None
    print('| W1 | %s | condensed_pass/W1 in corvane_bench_core: %s | %s | within 1.2x | %s |' % (
        fmt(ours), fmt(inside), '-' if share is None else 'module / inside %.2fx' % share,
        verdict(None if share is None else share <= 1.2)))
    if 'largest_relative_difference' in w2:
        print('Largest difference of the W2 results, relative to SciPy\'s: %.2g' %
              w2['largest_relative_difference'])
    print()


def option(name):
    """The value of `name VALUE` in the arguments, taken out of them; None when absent."""
    if name not in sys.argv:
        return None
    at = sys.argv.index(name)
    value = sys.argv[at + 1]
    del sys.argv[at:at + 2]
    return value


def main():
    spd_peer = option('--spd-peer')
    python = option('--python')
    core = load_core(sys.argv[1])
    with open(sys.argv[2]) as f:
        peer = json.load(f)
    widgets = load_core(sys.argv[3]) if len(sys.argv) > 3 else {}

    def t(name):
        return core[name][0] if name in core else None

    def literal(w, m):
        name = 'centre_literal/%s/%s/min' % (w, m)
        if name not in core:
            return None, False
        seconds, b = core[name]
        scale = b.get('scale', 1.0)
        return seconds * scale, scale > 1.0001

    print('Main table (medians of wall time; ratio = other / Corvane)')
    print('| Workload | Task | Corvane | numpy peer | peer / Corvane | literal loop | literal / Corvane |')
    print('|---|---|---|---|---|---|---|')
    for w in ('W1', 'W2', 'W3'):
        p = peer.get(w, {})
        ours = t('load/' + w)
        print('| %s | load every file | %s | %s | %s | %s | %s |' % (
            w, fmt(ours), fmt(p.get('load_s')), ratio(p.get('load_s'), ours),
            fmt(t('load_qstring/' + w)), ratio(t('load_qstring/' + w), ours)))
        lit, approx = literal(w, 'simple')
        for which in ('min', 'max'):
            ours = t('centre_batch/%s/simple/%s' % (w, which))
            print('| %s | %s-distance centre | %s | %s | %s | %s | %s |' % (
                w, which, fmt(ours), fmt(p.get(which + '_s')),
                ratio(p.get(which + '_s'), ours), fmt(lit, approx), ratio(lit, ours)))
    print()
    print('Per measure (Corvane only; literal = the loop as the measures are written)')
    print('| Workload | Measure | distances literal | distances batch | ratio | centring literal | centring batch (min) | ratio |')
    print('|---|---|---|---|---|---|---|---|')
    for w in ('W1', 'W2', 'W3'):
        for m in MEASURES:
            dl = t('distances_literal/%s/%s' % (w, m))
            db = t('distances_batch/%s/%s' % (w, m))
            cl, approx = literal(w, m)
            cb = t('centre_batch/%s/%s/min' % (w, m))
            print('| %s | %s | %s | %s | %s | %s | %s | %s |' % (
                w, m, fmt(dl), fmt(db), ratio(dl, db), fmt(cl, approx), fmt(cb), ratio(cl, cb)))
    print()
    centres = []
    for w in ('W1', 'W2', 'W3'):
        for which in ('min', 'max'):
            name = 'centre_batch/%s/simple/%s' % (w, which)
            if name in core and w in peer:
                centres.append('%s %s: Corvane %d, numpy %d' % (
                    w, which, int(core[name][1].get('centre', -1)), peer[w][which + '_centre']))
    print('Centres found (Simple Distance): ' + '; '.join(centres))
    print()
    print_measure_ratios(core)
    print_min_then_max(core)
    if widgets:
        print_widgets(widgets)
    if len(sys.argv) > 4:
        with open(sys.argv[4]) as f:
            print_analyst(json.load(f))
    if len(sys.argv) > 5:
        print_bound(core, load_core(sys.argv[5]))
    print('Processor: %s; load average at the end: %s' % (
        machine(), ' '.join('%.2f' % x for x in os.getloadavg())))
    print()
    if spd_peer:
        with open(spd_peer) as f:
            print_spd(core, json.load(f))
    if python:
        with open(python) as f:
            print_python(core, json.load(f))
    print_goals(core, peer, widgets)


if __name__ == '__main__':
    main()
