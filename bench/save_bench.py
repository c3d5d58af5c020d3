#!/usr/bin/env python3
"""SAVE mode as a whole process beside `tar -x` of the same help files.

Builds a compiled catalogue of 200 modules with three help screens of about
8 KB each (with mcvmake), then times, in fresh folders, `modcat SAVE` writing
the 600 files and `tar -x` extracting the same 600 files, and prints the ratio
of the medians (the goal is at most 1.5).

    bench/save_bench.py [BUILD_DIR] [RUNS]
"""

import os
import random
import shutil
import statistics
import subprocess
import sys
import tarfile
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from hostdir import block, module_blocks  # noqa: E402

MODULES = 200
HELP_SIZE = 8 * 1024


def help_screen(rng, n, ext):
    """About 8 KB of an ANSI-like screen: lines of text and escapes, LF ends
    (the form the catalogue keeps), no CR and no NUL."""
    out = bytearray()
    while len(out) < HELP_SIZE - 80:
        line = "\x1b[1;%dm%s %03d %s " % (31 + rng.randrange(7), ext, n, "=" * rng.randrange(8))
        line += "".join(rng.choice("abcdefghijklmnopqrstuvwxyz {}~|") for _ in range(60))
        out += line.encode("latin-1")[:78] + b"\n"
    return bytes(out)


def make_inputs(work, mcvmake, rng):
    """The compiled file, and a tar of the same help files, in work."""
    texts = {}
    blocks = [block("LEAD%03d" % i, b"Leading text %d" % i) for i in range(111)]
    for n in range(1, MODULES + 1):
        base = "MOD%03d" % n
        helps = {ext: help_screen(rng, n, ext) for ext in ("IBM", "ANS", "ASC")}
        for ext, text in helps.items():
            texts["%s.%s" % (base, ext)] = text
        blocks.append(module_blocks(n, b"Module %d" % n, base.encode(), helps["IBM"],
                                    helps["ANS"], helps["ASC"]))
    with open(os.path.join(work, "NORVEX.CFG"), "wb") as f:
        f.write(b"NLingo=1\r\nLNG=English/ANSI\r\n")
    with open(os.path.join(work, "MODINFO.MSG"), "wb") as f:
        f.write(b"".join(blocks))
    subprocess.run([mcvmake, "MODINFO.MSG", "MODINFO.MCV"], cwd=work, check=True)

    files = os.path.join(work, "files")
    os.mkdir(files)
    for name, text in texts.items():
        with open(os.path.join(files, name), "wb") as f:
            f.write(text)
    with tarfile.open(os.path.join(work, "help.tar"), "w") as tar:
        for name in sorted(texts):
            tar.add(os.path.join(files, name), arcname=name)
    return texts


def timed(cmd, cwd, env=None):
    start = time.perf_counter()
    subprocess.run(cmd, cwd=cwd, env=env, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    modcat = os.path.abspath(os.path.join(build, "modcat"))
    mcvmake = os.path.abspath(os.path.join(build, "mcvmake"))
    rng = random.Random(200)
    work = tempfile.mkdtemp(prefix="modcat-savebench-")
    try:
        texts = make_inputs(work, mcvmake, rng)
        env = dict(os.environ, MODCAT_DISPLAY="plain")
        env.pop("MCVPATH", None)
        save_times, tar_times = [], []
        for i in range(runs):
            out = os.path.join(work, "save%d" % i)
            os.mkdir(out)
            shutil.copy(os.path.join(work, "MODINFO.MCV"), out)
            save_times.append(timed([modcat, "SAVE"], out, env))
            if i == 0:
                for name, text in texts.items():
                    with open(os.path.join(out, name), "rb") as f:
                        if f.read() != text:
                            sys.exit("SAVE mode wrote %s wrong" % name)
            shutil.rmtree(out)

            out = os.path.join(work, "tar%d" % i)
            os.mkdir(out)
            tar_times.append(timed(["tar", "-xf", os.path.join(work, "help.tar")], out))
            shutil.rmtree(out)
        save = statistics.median(save_times)
        tar = statistics.median(tar_times)
        total = sum(len(t) for t in texts.values())
        print("%d help files, %d bytes, %d runs each" % (len(texts), total, runs))
        print("modcat SAVE  median %.2f ms (min %.2f)" % (save * 1e3, min(save_times) * 1e3))
        print("tar -x       median %.2f ms (min %.2f)" % (tar * 1e3, min(tar_times) * 1e3))
        print("ratio SAVE / tar: %.2f (goal: at most 1.5)" % (save / tar))
    finally:
        shutil.rmtree(work, True)


if __name__ == "__main__":
    main()
