#!/usr/bin/env python3
"""Build mode as whole processes, beside cat and sed -i on the same bytes.

Generates a host directory of 200 modules whose three help screens hold about
8 KB each (a message source of about 5 MB once they are in), then times:

  build     a build run over all modules (a rewrite per 12 modules)
  rewrite   a run without modules: exactly one rewrite of the full source
  cat       cat of the full source into a file
  sed -i    a no-op sed -i over a copy of the full source

Each is run several times and the median is reported, with the peak resident
memory of each modcat run.

Usage: bench/build_bench.py [--modcat PATH] [--runs N] [--modules N] [--dir DIR]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from hostdir import NORVEX_ONE_LANGUAGE as NORVEX, block  # noqa: E402

GNU_TIME = "/usr/bin/time"


def help_screen(n, kind, size=8192):
    line = b"\x1b[1;3%dm %s help of module %03d: \xc9\xcd\xcd\xbb braces {} tildes ~\r\n" % (
        n % 8, kind, n)
    return (line * (size // len(line) + 1))[:size]


def options(n, helps):
    out = block("NAM%03d" % n, helps and b"Module %d" % n or b"", b" S 27")
    out += block("MOD%03d" % n, helps and b"M%03d" % n or b"", b" S 8")
    for letter, kind in (("I", b"IBM"), ("A", b"ANS"), ("C", b"ASC")):
        out += block("HLP%03d" % n + letter, help_screen(n, kind) if helps else b"")
    return out


def make_host(d, modules):
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "NORVEX.CFG"), "wb") as f:
        f.write(NORVEX)
    for n in range(1, modules + 1):
        with open(os.path.join(d, "M%03d.MDF" % n), "wb") as f:
            f.write(b"Module Name: Module %d\r\n" % n)
        for kind in ("IBM", "ANS", "ASC"):
            with open(os.path.join(d, "M%03d.%s" % (n, kind)), "wb") as f:
                f.write(help_screen(n, kind.encode()))
    empty = b"".join(options(n, False) for n in range(1, modules + 1))
    full = b"".join(options(n, True) for n in range(1, modules + 1))
    return empty, full


def timed(argv, cwd, stdout=subprocess.DEVNULL):
    """Wall time and peak resident set (KiB) of one process. The peak comes from
    /usr/bin/time when it is there: the rusage of a child forked from this
    interpreter would count the interpreter's pages from before the exec."""
    report = os.path.join(cwd, ".peak")
    wrapped = argv
    if os.access(GNU_TIME, os.X_OK):
        wrapped = [GNU_TIME, "-f", "%M", "-o", report] + argv
    start = time.perf_counter()
    r = subprocess.run(wrapped, cwd=cwd, stdin=subprocess.DEVNULL, stdout=stdout,
                       stderr=subprocess.PIPE, env=dict(os.environ, MODCAT_DISPLAY="plain"))
    elapsed = time.perf_counter() - start
    if r.returncode != 0:
        sys.exit("%s failed: %s" % (argv[0], r.stderr.decode(errors="replace")))
    peak = 0
    if wrapped is not argv:
        with open(report) as f:
            peak = int(f.read().split()[-1])
        os.remove(report)
    return elapsed, peak


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--modcat", default=os.environ.get("MODCAT", "build/modcat"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--modules", type=int, default=200)
    ap.add_argument("--dir", help="where to build the host directories (default: a temporary one)")
    args = ap.parse_args()
    modcat = os.path.abspath(args.modcat)

    top = tempfile.mkdtemp(prefix="modcat-bench-", dir=args.dir)
    try:
        host = os.path.join(top, "host")
        empty, full = make_host(host, args.modules)
        msg = os.path.join(host, "MODINFO.MSG")

        build, build_rss = [], []
        for _ in range(args.runs):
            write(msg, empty)
            t, rss = timed([modcat], host)
            build.append(t)
            build_rss.append(rss)
        with open(msg, "rb") as f:
            if f.read() != full:
                sys.exit("build mode did not write the expected message source")

        # One rewrite: a directory with the full source and no module.
        single = os.path.join(top, "single")
        os.makedirs(single)
        write(os.path.join(single, "NORVEX.CFG"), NORVEX)
        write(os.path.join(single, "MODINFO.MSG"), full)
        rewrite, rewrite_rss = [], []
        for _ in range(args.runs):
            t, rss = timed([modcat], single)
            rewrite.append(t)
            rewrite_rss.append(rss)

        cat, sed = [], []
        copy = os.path.join(top, "copy.msg")
        for _ in range(args.runs):
            with open(os.path.join(top, "cat.out"), "wb") as out:
                cat.append(timed(["cat", msg], top, stdout=out)[0])
            shutil.copyfile(msg, copy)
            sed.append(timed(["sed", "-i", "s/^$//", copy], top)[0])

        med = statistics.median
        mb = len(full) / 1e6
        print("message source: %.2f MB, %d modules, %d runs each (medians)" %
              (mb, args.modules, args.runs))
        print("  build mode    %8.1f ms   peak RSS %6.2f MiB" %
              (med(build) * 1e3, max(build_rss) / 1024))
        print("  one rewrite   %8.1f ms   peak RSS %6.2f MiB" %
              (med(rewrite) * 1e3, max(rewrite_rss) / 1024))
        print("  cat           %8.1f ms" % (med(cat) * 1e3))
        print("  sed -i        %8.1f ms" % (med(sed) * 1e3))
        print("ratios:")
        print("  one rewrite / sed -i   %6.2f   (goal: at most 1)" % (med(rewrite) / med(sed)))
        print("  one rewrite / cat      %6.2f" % (med(rewrite) / med(cat)))
        print("  build mode / sed -i    %6.2f" % (med(build) / med(sed)))
        print("  build mode / cat       %6.2f" % (med(build) / med(cat)))
        peak = max(build_rss + rewrite_rss) / 1024
        print("  peak RSS               %6.2f MiB (goal: under 8)" % peak)
    finally:
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    main()
