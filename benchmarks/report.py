#!/usr/bin/python3
"""Prints the benchmark table from Google Benchmark's JSON and the peer's JSON.

    report.py CORE_JSON PEER_JSON
Times are medians of wall time. The literal min/max loop is measured on a
prefix of W2 and W3 and scaled by n(n+1)/(m(m+1)) (marked "~").
"""
import json
import sys

UNIT = {'ns': 1e-9, 'us': 1e-6, 'ms': 1e-3, 's': 1.0}


def load_core(path):
    runs = {}
    with open(path) as f:
        data = json.load(f)
    for b in data['benchmarks']:
        name = b.get('run_name', b['name'])
        name = name.split('/repeats:')[0].split('/iterations:')[0]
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


def main():
    core = load_core(sys.argv[1])
    with open(sys.argv[2]) as f:
        peer = json.load(f)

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
        for m in ('simple', 'population', 'sample'):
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


if __name__ == '__main__':
    main()
