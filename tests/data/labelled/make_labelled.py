#!/usr/bin/python3
"""Writes the labelled example files next to this script.

One small correlation-like matrix, exact in single precision, is written the
ways analysts' tools write it:

  pandas_index.csv      pandas DataFrame.to_csv()             (real pandas)
  pandas_no_index.csv   pandas DataFrame.to_csv(index=False)  (real pandas)
  r_row_names.csv       R write.csv(m)                        (by hand, see below)
  r_no_row_names.csv    R write.csv(m, row.names = FALSE)     (by hand, see below)
  numpy_plain.csv       numpy.savetxt(..., delimiter=",")     (real numpy; plain, no names)

R is not installed here, so its two files are written by this script in
exactly R's default shape: every name double-quoted (quotes doubled inside),
a "" corner when row names are written, row names quoted, numbers unquoted
with R's 15 significant digits, LF line ends.

The tests compare every labelled file with numpy_plain.csv: the same cells,
bit for bit, and the names below.
"""
import os

import numpy as np
import pandas as pd

HERE = os.path.dirname(os.path.abspath(__file__))
NAMES = ["realgdp", "unemp", "infl", "cpi, core", 'say "hi"']


def matrix():
    rng = np.random.default_rng(20261216)
    a = rng.normal(size=(40, len(NAMES)))
    m = np.corrcoef(a, rowvar=False)
    # Exact single-precision values, a subnormal and a huge value, so that
    # every writer's digits must read back to the same bits. (No negative
    # zero: R writes it as 0. No FLT_MAX: R's 15 digits round it to
    # 3.40282346638529e+38, beyond the float range, which the reader refuses.)
    m = m.astype(np.float32).astype(np.float64)
    m[1, 0] = float(np.float32(1e-40))
    m[2, 3] = float(np.float32(3e38))
    return m


def r_quote(name):
    return '"' + name.replace('"', '""') + '"'


def r_number(x):
    if x == 0:
        return "0"
    return "%.15g" % x


def main():
    m = matrix()
    df = pd.DataFrame(m, index=NAMES, columns=NAMES)
    df.to_csv(os.path.join(HERE, "pandas_index.csv"))
    df.to_csv(os.path.join(HERE, "pandas_no_index.csv"), index=False)
    np.savetxt(os.path.join(HERE, "numpy_plain.csv"), m, delimiter=",")

    with open(os.path.join(HERE, "r_row_names.csv"), "w", newline="\n") as f:
        f.write(",".join(['""'] + [r_quote(n) for n in NAMES]) + "\n")
        for name, row in zip(NAMES, m):
            f.write(",".join([r_quote(name)] + [r_number(x) for x in row]) + "\n")
    with open(os.path.join(HERE, "r_no_row_names.csv"), "w", newline="\n") as f:
        f.write(",".join(r_quote(n) for n in NAMES) + "\n")
        for row in m:
            f.write(",".join(r_number(x) for x in row) + "\n")


if __name__ == "__main__":
    main()
