#!/usr/bin/env python3
"""Differential runs: many random host directories through two builds of the
programs, which must agree byte for byte.

A refactor or a speed-up of the rewrite must not change one byte that modcat
writes, says or returns. This makes random hosts (message sources with
escapes, mixed line ends, alternates, commentary, other type letters; modules
with help files of any bytes), runs the same command lines with the old and the
new build in two copies of each host, and compares the exit status, standard
output, standard error and every file of the folder afterwards (the date and
time of a crash-log line aside). It is run by hand between two builds:

    python3 tests/differential/diffrun.py OLD_BUILD_DIR NEW_BUILD_DIR [--cases N] [--seed S]

Each build folder must hold modcat and mcvmake. It prints one line per
disagreement (with the seed and case to replay it) and a closing count, and
exits 1 when any case disagrees.
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

TYPES = [b" T", b" S 27", b" S 8", b" N", b" (1,99) N 20", b" B", b"\tT comment", b""]
COMMANDS = [[], ["-n"], ["--check"], ["SAVE"], ["-n", "SAVE"]]
STAMP = re.compile(rb"^[^\r\n]*\d\d:\d\d:\d\d", re.M)


def text(rng, most=40):
    """Bytes of a text as it may stand in a file, escapes and line ends included;
    a '}' only after a tilde."""
    pieces = [b"a", b"Mail ", b"~~", b"~}", b"~|", b"~]", b"~x", b"\r\n", b"\n", b"\r", b"{",
              b"\xdb", b"\x00", b"|", b"]", b",", b" "]
    return b"".join(rng.choice(pieces) for _ in range(rng.randrange(most)))


def braced(rng):
    # Every tilde of text() is the first of a pair, so the text ends at its brace.
    return b"{" + text(rng) + b"}"


def option_block(rng, name, nlang):
    lead = b""
    if rng.random() < 0.2:
        lead = b"Commentary " + text(rng, 8).replace(b"{", b"(") + b"\r\n"
    out = lead + rng.choice([b"\r\n", b"\n", b"", b"\r\n\r\n  "]) + name + b" " + braced(rng)
    for _ in range(rng.randrange(nlang)):
        out += b"," + (braced(rng) if rng.random() < 0.7 else b"")
    out += rng.choice(TYPES) + rng.choice([b"\r\n", b"\n", b"\r\n\r\n"])
    if rng.random() < 0.003:  # now and then a format error, so the endings are compared too
        out = rng.choice([out.replace(b"}", b"", 1), b"TOOLONGNAME9 {x} T\r\n" + out,
                          out.replace(b"} ", b"},{a},{b},{c} ", 1)])
    return out


def message_source(rng, modules, nlang):
    """A source whose blocks cover modules 1..modules, some missing, in the
    SAVE layout (111 leading options) or a short one."""
    blocks = []
    lead = 111 if rng.random() < 0.5 else rng.randrange(3)
    for i in range(lead):
        blocks.append(option_block(rng, b"LEAD%03d" % i, nlang))
    for n in range(1, modules + 1):
        for fmt in (b"NAM%03d", b"MOD%03d", b"HLP%03dI", b"HLP%03dA", b"HLP%03dC"):
            if rng.random() < 0.97:
                blocks.append(option_block(rng, fmt % n, nlang))
    tail = b"Text after the last block\r\n" if rng.random() < 0.3 else b""
    return b"Header of the catalogue\r\n" + b"".join(blocks) + tail


def make_host(rng, folder):
    nlang = rng.choice([1, 1, 2, 3])
    langs = b"".join(b"LNG=Lang%d\r\n" % i for i in range(nlang))
    with open(os.path.join(folder, "NORVEX.CFG"), "wb") as f:
        f.write(b"NLingo=%d\r\n" % nlang + langs)
    modules = rng.randrange(0, 30)
    for n in range(modules):
        base = b"MOD%d" % n if rng.random() < 0.9 else b"mod%d" % n
        ext = rng.choice([b".MDF", b".DMD", b".mdf"])
        with open(os.path.join(folder, (base + ext).decode()), "wb") as f:
            f.write(b"Module Name: " + text(rng, 12).replace(b"\r", b"").replace(b"\n", b"") +
                    b"\r\nVersion: 1\r\n")
        for help_ext in (b".IBM", b".ANS", b".ASC"):
            if rng.random() < 0.6:
                with open(os.path.join(folder, (base + help_ext).decode()), "wb") as f:
                    f.write(text(rng, 200) if rng.random() < 0.95 else os.urandom(12000))
    with open(os.path.join(folder, "MODINFO.MSG"), "wb") as f:
        f.write(message_source(rng, modules + rng.randrange(3), nlang))


def snapshot(folder):
    files = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        if name.upper() == "CATASTRO.TXT":
            data = STAMP.sub(b"<stamp>", data)
        files[name] = data
    return files


def run(build, folder, args):
    env = dict(os.environ, MODCAT_DISPLAY="plain")
    for key in ("MODCAT_SCREEN_DUMP", "MCVPATH", "NO_COLOR"):
        env.pop(key, None)
    r = subprocess.run([os.path.join(build, "modcat"), *args], cwd=folder, env=env,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    here = os.fsencode(folder)
    return (r.returncode, r.stdout.replace(here, b"<host>"),
            STAMP.sub(b"<stamp>", r.stderr.replace(here, b"<host>")))


def one_case(rng, old, new, work):
    """The outcomes of both builds for one random host and command sequence;
    the name of the first step where they differ, or None."""
    seed_dir = os.path.join(work, "seed")
    os.mkdir(seed_dir)
    make_host(rng, seed_dir)
    sequence = [rng.choice(COMMANDS) for _ in range(rng.randrange(1, 4))]
    compile_first = rng.random() < 0.5
    folders = {}
    for build in (old, new):
        folder = os.path.join(work, "run-%d" % len(folders))
        shutil.copytree(seed_dir, folder)
        folders[build] = folder
    for step, args in enumerate(sequence):
        if compile_first and "SAVE" in args:
            for build, folder in folders.items():
                subprocess.run([os.path.join(build, "mcvmake"), "MODINFO.MSG", "MODINFO.MCV"],
                               cwd=folder, capture_output=True, timeout=120)
        outcomes = [run(build, folder, args) for build, folder in folders.items()]
        if outcomes[0] != outcomes[1]:
            return "step %d (%s): status/stdout/stderr" % (step, " ".join(args) or "build")
        snaps = [snapshot(folder) for folder in folders.values()]
        if snaps[0] != snaps[1]:
            names = sorted(n for n in set(snaps[0]) | set(snaps[1])
                           if snaps[0].get(n) != snaps[1].get(n))
            return "step %d (%s): files %s" % (step, " ".join(args) or "build", ", ".join(names))
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--cases", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    opts = ap.parse_args()
    opts.old, opts.new = os.path.abspath(opts.old), os.path.abspath(opts.new)
    differ = 0
    for case in range(opts.cases):
        rng = random.Random(opts.seed * 1000003 + case)
        work = tempfile.mkdtemp(prefix="modcat-diff-")
        try:
            found = one_case(rng, opts.old, opts.new, work)
        finally:
            shutil.rmtree(work, True)
        if found:
            differ += 1
            print("seed %d case %d: %s" % (opts.seed, case, found))
    print("%d cases, %d agree, %d differ" % (opts.cases, opts.cases - differ, differ))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
