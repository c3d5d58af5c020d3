#!/usr/bin/env python3
"""The performance table: modcat beside the plain tools that move the same bytes.

One command, one interleaved run: every round runs each modcat case and its
anchor back to back (which goes first alternates from round to round), and the
ratio of the pair is taken per round. Printed per row: the median time of
modcat and of the anchor, the median ratio with its spread (lowest and highest
ratio of the rounds), and the goal.

  build      200-module build run (a rewrite per 12 modules) beside one `cat`
             of the same bytes (every state of MODINFO.MSG the run reads, the
             help files and description files) into a file; and the builds of
             --floor-modules modules beside the C floor of the same durable
             protocol on the same bytes (bench/build_floor.c)
  start-up   --version, --help and --check on a small host that is up to date
             beside /bin/true (which --check exits with 0 shows)
  rewrite    one rewrite of the full 5 MB MODINFO.MSG that changes one module's
             options beside a minimal C read + write + fsync + rename, and
             beside `sed -i`
  no-change  a run over the same 5 MB MODINFO.MSG that changes nothing (no
             module; the file stays as it is) beside that changing rewrite
  save-again SAVE of 200 modules x 3 help texts over the files an earlier SAVE
             wrote, beside `tar -x` of the same files over the same tree
  save-older SAVE over a tree of older help files (each one replaced whole
             through a scratch file) beside `tar -x` over the same tree
  save-empty SAVE into an empty directory beside `tar -x` into one (these two
             for scale only: tar makes no scratch file and starts no writeback,
             so their goal is the floor row's)
  save-floor SAVE over an older tree and into an empty directory, each beside
             the C floor of its replace protocol on the same bytes
             (bench/save_floor.c)
  peak       peak resident memory of a build of 2,000 modules; of one rewrite of a MODINFO.MSG of --big-mb
             MB whose largest piece (a leading text, first text, alternate or
             rest of line) is nearly all of it; and of the 5 MB rewrite

Use the Release build (make bench does). Nothing here runs in the tests.

Usage: bench/perf_table.py [--build DIR] [--rounds N] [--big-mb N] [--dir DIR]
"""

import argparse
import hashlib
import os
import random
import shutil
import statistics
import subprocess
import sys
import tarfile
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from hostdir import NORVEX_ONE_LANGUAGE, block, module_blocks  # noqa: E402

NORVEX_TWO_LANGUAGES = b"NLingo=2\r\nLNG=English/ANSI\r\nLNG=Deutsch/ANSI\r\n"
MODULES = 200
BATCH = 12
HELP_SIZE = 8 * 1024
ENV = dict(os.environ, MODCAT_DISPLAY="plain")
ENV.pop("MCVPATH", None)


# --- inputs -------------------------------------------------------------------

def build_help(n, kind):
    """About 8 KB of a coloured help screen, with braces and tildes to escape."""
    line = b"\x1b[1;3%dm %s help of module %03d: \xc9\xcd\xcd\xbb braces {} tildes ~\r\n" % (
        n % 8, kind, n)
    return (line * (HELP_SIZE // len(line) + 1))[:HELP_SIZE]


def build_options(n, filled, base=b"M%03d"):
    return module_blocks(n, filled and b"Module %d" % n or b"", filled and base % n or b"",
                         *(build_help(n, k) if filled else b"" for k in (b"IBM", b"ANS", b"ASC")))


def source_state(modules, filled):
    """MODINFO.MSG with the first `filled` modules' options set."""
    return b"".join(build_options(n, n <= filled) for n in range(1, modules + 1))


class BuildCase:
    """A build of `modules` modules, its states of MODINFO.MSG as files (what
    each rewrite reads, then what it writes) and a copy of the host for the C
    floor of the same protocol (bench/build_floor.c)."""

    def __init__(self, work, modules):
        self.modules = modules
        self.host = os.path.join(work, "host%d" % modules)
        self.floor_host = os.path.join(work, "floor%d" % modules)
        os.makedirs(self.host)
        write(os.path.join(self.host, "NORVEX.CFG"), NORVEX_ONE_LANGUAGE)
        # Base names of one width, so that the search finds them in order.
        base = "M%03d" if modules < 1000 else "M%04d"
        for n in range(1, modules + 1):
            write(os.path.join(self.host, base % n + ".MDF"), b"Module Name: Module %d\r\n" % n)
            for kind in ("IBM", "ANS", "ASC"):
                write(os.path.join(self.host, base % n + "." + kind), build_help(n, kind.encode()))
        shutil.copytree(self.host, self.floor_host)
        # A rewrite after every twelfth module and one at the end: the states
        # before each, and the last one.
        empty = [build_options(n, False) for n in range(1, modules + 1)]
        filled = [build_options(n, True, base.encode()) for n in range(1, modules + 1)]
        done = list(range(0, modules, BATCH)) + [modules]
        paths = []
        for i, k in enumerate(done):
            paths.append(os.path.join(work, "state%d-%02d.msg" % (modules, i)))
            write(paths[-1], b"".join(filled[:k] + empty[k:]))
        self.first = b"".join(empty)
        self.final = b"".join(filled)
        self.read_states, self.next_states = paths[:-1], paths[1:]
        self.helps = sorted(f for f in os.listdir(self.host) if f != "NORVEX.CFG")
        self.read = sum(map(os.path.getsize, self.read_states)) + sum(
            os.path.getsize(os.path.join(self.host, f)) for f in self.helps)
        self.written = sum(map(os.path.getsize, self.next_states))

    def ours(self, run, modcat):
        write(os.path.join(self.host, "MODINFO.MSG"), self.first)
        return run([modcat], self.host)[0]

    def floor(self, run, exe):
        write(os.path.join(self.floor_host, "MODINFO.MSG"), self.first)
        return run([exe, str(BATCH)] + self.next_states, self.floor_host)[0]

    def check(self):
        for d in (self.host, self.floor_host):
            with open(os.path.join(d, "MODINFO.MSG"), "rb") as f:
                if f.read() != self.final:
                    sys.exit("the build of %d modules did not end in the expected MODINFO.MSG"
                             " in %s" % (self.modules, d))


# Start-up: what a run that reads (almost) nothing costs beside /bin/true, on a
# small host that is up to date; each round takes several pairs of these short
# runs.
STARTUP_ARGS = ("--version", "--help", "--check")
STARTUP_RUNS = 10


def make_small_host(work):
    d = os.path.join(work, "small")
    os.makedirs(d)
    write(os.path.join(d, "NORVEX.CFG"), NORVEX_ONE_LANGUAGE)
    write(os.path.join(d, "MAILER.MDF"), b"Module Name: Sample Mail\r\n")
    write(os.path.join(d, "MAILER.ASC"), b"Send and read mail.\r\n")
    write(os.path.join(d, "MODINFO.MSG"),
          module_blocks(1, b"Sample Mail", b"MAILER", b"", b"", b"Send and read mail.\n"))
    return d


# Memory flat in modules: a build of this many modules (small help files).
FLAT_MODULES = 2000


def make_flat_host(work):
    d = os.path.join(work, "flat")
    os.makedirs(d)
    write(os.path.join(d, "NORVEX.CFG"), NORVEX_ONE_LANGUAGE)
    write(os.path.join(d, "MODINFO.MSG"),
          b"".join(module_blocks(n, b"", b"", b"", b"", b"") for n in range(1, FLAT_MODULES + 1)))
    for n in range(1, FLAT_MODULES + 1):
        write(os.path.join(d, "M%04d.MDF" % n), b"Module Name: Module %d\r\n" % n)
        for kind in ("IBM", "ANS", "ASC"):
            write(os.path.join(d, "M%04d.%s" % (n, kind)), b"help %s %d\r\n" % (kind.encode(), n))
    return d


def save_help(rng, n, ext):
    """About 8 KB of an ANSI-like screen with LF line ends, as the catalogue
    keeps it: no CR and no NUL."""
    out = bytearray()
    while len(out) < HELP_SIZE - 80:
        line = "\x1b[1;%dm%s %03d %s " % (31 + rng.randrange(7), ext, n, "=" * rng.randrange(8))
        line += "".join(rng.choice("abcdefghijklmnopqrstuvwxyz {}~|") for _ in range(60))
        out += line.encode("latin-1")[:78] + b"\n"
    return bytes(out)


def make_save_inputs(work, mcvmake):
    """MODINFO.MCV of 200 modules and a tar of the help files it holds."""
    rng = random.Random(200)
    texts, blocks = {}, [block("LEAD%03d" % i, b"Leading text %d" % i) for i in range(111)]
    for n in range(1, MODULES + 1):
        base = "MOD%03d" % n
        helps = [save_help(rng, n, ext) for ext in ("IBM", "ANS", "ASC")]
        for ext, text in zip(("IBM", "ANS", "ASC"), helps):
            texts["%s.%s" % (base, ext)] = text
        blocks.append(module_blocks(n, b"Module %d" % n, base.encode(), *helps))
    src = os.path.join(work, "mcv")
    os.makedirs(src)
    write(os.path.join(src, "NORVEX.CFG"), NORVEX_ONE_LANGUAGE)
    write(os.path.join(src, "MODINFO.MSG"), b"".join(blocks))
    subprocess.run([mcvmake, "MODINFO.MSG", "MODINFO.MCV"], cwd=src, check=True)
    files = os.path.join(work, "files")
    os.makedirs(files)
    for name, text in texts.items():
        write(os.path.join(files, name), text)
    tar = os.path.join(work, "help.tar")
    with tarfile.open(tar, "w") as t:
        for name in sorted(texts):
            t.add(os.path.join(files, name), arcname=name)
    return os.path.join(src, "MODINFO.MCV"), tar, texts


def write_save_floor_input(path, texts):
    """The texts SAVE writes, in its order, as bench/save_floor.c reads them."""
    with open(path, "wb") as f:
        for name, text in texts.items():
            f.write(b"%s %d\n" % (name.encode(), len(text)) + text)


def big_source(path, shape, size):
    """A source in written form whose one big piece is `size` bytes; returns
    the configuration it needs."""
    line = b"a line of the big piece, braces {} tildes ~ and bytes \xc9\xcd\xbb\r\n"
    escaped = line.replace(b"~", b"~~").replace(b"}", b"~}")
    plain = line.replace(b"{", b"(").replace(b"\r\n", b" ;")  # no brace, no line end
    chunk = {"leading text": plain, "first text": escaped, "alternate": escaped,
             "rest of line": plain}[shape]
    chunk = chunk * ((1 << 20) // len(chunk))
    head = {"leading text": b"", "first text": b"\r\nHUGE {", "alternate": b"\r\nHUGE {x},{",
            "rest of line": b"\r\nHUGE {x} T"}[shape]
    foot = {"leading text": b"x\r\nHUGE {x} T\r\n\r\n", "first text": b"} T\r\n\r\n",
            "alternate": b"} T\r\n\r\n", "rest of line": b"\r\n\r\n"}[shape]
    with open(path, "wb") as f:
        f.write(head)
        for _ in range(size // len(chunk)):
            f.write(chunk)
        f.write(foot)
        f.write(block("SMALL", b"a small block after it"))
    return NORVEX_TWO_LANGUAGES if shape == "alternate" else NORVEX_ONE_LANGUAGE


# --- running ------------------------------------------------------------------

def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            h.update(piece)
    return h.digest()


def compile_c(work, name):
    exe = os.path.join(work, name)
    cc = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
    subprocess.run([cc, "-O2", "-o", exe, os.path.join(HERE, name + ".c")], check=True)
    return exe


class Runner:
    def __init__(self, exe):
        self.exe = exe

    def __call__(self, argv, cwd, out=os.devnull):
        """(seconds, peak KiB) of one run of argv in cwd."""
        r = subprocess.run([self.exe, "-o", out, "--"] + argv, cwd=cwd, env=ENV,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if r.returncode != 0:
            sys.exit("%s failed in %s: %s" % (" ".join(argv), cwd, r.stderr.decode()))
        secs, peak = r.stdout.split()
        return float(secs), int(peak)


class Row:
    def __init__(self, name, anchor, goal):
        self.name, self.anchor, self.goal = name, anchor, goal
        self.ours, self.theirs = [], []

    def add(self, ours, theirs):
        self.ours.append(ours)
        self.theirs.append(theirs)

    def ratios(self):
        return [a / b for a, b in zip(self.ours, self.theirs)]

    def line(self):
        r = self.ratios()
        med = statistics.median(r)
        if self.goal is None:
            goal = "none: see the C floor row"
        else:
            goal = "<= %gx  %s" % (self.goal, "ok" if med <= self.goal else "MISSED")
        return "%-36s %9.2f ms  %-10s %9.2f ms  %5.2fx [%4.2f-%4.2f]  %s" % (
            self.name, statistics.median(self.ours) * 1e3, self.anchor,
            statistics.median(self.theirs) * 1e3, med, min(r), max(r), goal)


def pair(first_ours, ours, theirs):
    if first_ours:
        a = ours()
        return a, theirs()
    b = theirs()
    return ours(), b


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build-release"),
                    help="build directory holding modcat and mcvmake")
    ap.add_argument("--rounds", type=int, default=11)
    ap.add_argument("--big-mb", type=int, default=400,
                    help="size of the big pieces of the peak memory rows (0 skips them)")
    ap.add_argument("--dir", help="where the scratch directories go (default: a temporary one)")
    ap.add_argument("--floor-modules", default="200,1000",
                    help="module counts of the builds beside their C floor (empty skips them)")
    args = ap.parse_args()
    modcat = os.path.abspath(os.path.join(args.build, "modcat"))
    mcvmake = os.path.abspath(os.path.join(args.build, "mcvmake"))

    work = tempfile.mkdtemp(prefix="modcat-perf-", dir=args.dir)
    try:
        run = Runner(compile_c(work, "runner"))
        anchor = compile_c(work, "rewrite_anchor")
        floor = compile_c(work, "build_floor")
        save_floor = compile_c(work, "save_floor")

        # Build mode, and the anchor's inputs: what the run reads, in one cat;
        # the builds beside the C floor of their protocol.
        counts = sorted({MODULES} | {int(n) for n in args.floor_modules.split(",") if n})
        builds = {n: BuildCase(work, n) for n in counts}
        build = builds[MODULES]
        final = build.final
        cat_in = build.read_states + [os.path.join(build.host, f) for f in build.helps]
        build_read = sum(os.path.getsize(p) for p in cat_in)
        build_written = sum(map(os.path.getsize, build.next_states))
        small = make_small_host(work)

        # One rewrite of the full source that changes module 1 (a new name, no
        # help files), and a run over it that changes nothing.
        single = os.path.join(work, "single")
        os.makedirs(single)
        write(os.path.join(single, "NORVEX.CFG"), NORVEX_ONE_LANGUAGE)
        write(os.path.join(single, "M001.MDF"), b"Module Name: Renamed\r\n")
        single_msg = os.path.join(single, "MODINFO.MSG")
        same = os.path.join(work, "same")
        os.makedirs(same)
        write(os.path.join(same, "NORVEX.CFG"), NORVEX_ONE_LANGUAGE)
        same_msg = os.path.join(same, "MODINFO.MSG")
        write(same_msg, final)
        same_id = os.stat(same_msg).st_ino, os.stat(same_msg).st_mtime_ns
        anchor_file = os.path.join(work, "anchor.msg")
        sed_file = os.path.join(work, "sed.msg")
        write(anchor_file, final)
        write(sed_file, final)

        # SAVE: a tree an earlier SAVE wrote, and one tar extracted into.
        mcv, tar, texts = make_save_inputs(work, mcvmake)
        again, tar_again = os.path.join(work, "again"), os.path.join(work, "tar-again")
        os.makedirs(again)
        os.makedirs(tar_again)
        shutil.copy(mcv, again)
        run([modcat, "SAVE"], again)
        for name, text in texts.items():
            with open(os.path.join(again, name), "rb") as f:
                if f.read() != text:
                    sys.exit("SAVE wrote %s wrong" % name)
        run(["tar", "-xf", tar], tar_again)
        save_bytes = sum(len(t) for t in texts.values())
        save_input = os.path.join(work, "save.in")
        write_save_floor_input(save_input, texts)

        rows = {
            "build": Row("build, %d modules" % MODULES, "cat", 2.0),
            **{"floor%d" % n: Row("build, %d modules" % n, "C floor", 1.15)
               for n in counts if str(n) in args.floor_modules.split(",")},
            **{"start" + a: Row("start-up, modcat %s" % a, "true", 1.5) for a in STARTUP_ARGS},
            "rewrite": Row("one rewrite, %.1f MB" % (len(final) / 1e6), "C rewrite", 1.3),
            "sed": Row("one rewrite, %.1f MB" % (len(final) / 1e6), "sed -i", 1.0),
            "same": Row("no-change run, %.1f MB" % (len(final) / 1e6), "rewrite", 1.0),
            "again": Row("SAVE over the files of a SAVE", "tar -x", 1.0),
            # tar makes no scratch file and starts no writeback: where SAVE
            # replaces files, its goal is the floor of its own protocol.
            "older": Row("SAVE over an older tree", "tar -x", None),
            "empty": Row("SAVE into an empty directory", "tar -x", None),
            "older-floor": Row("SAVE over an older tree", "C floor", 1.15),
            "empty-floor": Row("SAVE into an empty directory", "C floor", 1.15),
        }
        # The empty directories are all made first: deleting files right before
        # creating others makes the file system look longer for free inodes.
        # Per round: SAVE's and tar's, then SAVE's and the C floor's; each
        # directory holds the MODINFO.MCV SAVE reads, so that all look alike.
        def save_dirs(kind, r):
            ds = [os.path.join(work, "%s-%s-%d" % (kind, who, r))
                  for who in ("save", "tar", "save2", "floor")]
            for d in ds:
                os.makedirs(d)
                shutil.copy(mcv, d)
            return ds

        empties = [save_dirs("empty", r) for r in range(args.rounds)]
        # Trees of older help files, one per round, that SAVE replaces file by
        # file (and tar and the C floor extract over).
        olders = [save_dirs("older", r) for r in range(args.rounds)]
        for ds in olders:
            for d in ds:
                for name, text in texts.items():
                    write(os.path.join(d, name), b"an older screen\r\n" + text[: len(text) // 2])
        os.sync()
        peaks = []
        for r in range(args.rounds):
            first = r % 2 == 0

            rows["build"].add(*pair(first, lambda: build.ours(run, modcat),
                                    lambda: run(["cat"] + cat_in, work,
                                                out=os.path.join(work, "cat.out"))[0]))
            for n, case in builds.items():
                if "floor%d" % n in rows:
                    rows["floor%d" % n].add(*pair(first, lambda: case.ours(run, modcat),
                                                  lambda: case.floor(run, floor)))
                    case.check()
            for a in STARTUP_ARGS:
                for _ in range(STARTUP_RUNS):
                    rows["start" + a].add(*pair(first, lambda: run([modcat, a], small)[0],
                                                lambda: run(["true"], small)[0]))

            def ours_rewrite():
                write(single_msg, final)
                t, peak = run([modcat], single)
                peaks.append(peak)
                return t

            rows["rewrite"].add(*pair(first, ours_rewrite,
                                      lambda: run([anchor, anchor_file], work)[0]))
            rows["sed"].add(*pair(first, ours_rewrite,
                                  lambda: run(["sed", "-i", "s/^$//", sed_file], work)[0]))
            rows["same"].add(*pair(first, lambda: run([modcat], same)[0], ours_rewrite))

            rows["again"].add(*pair(first, lambda: run([modcat, "SAVE"], again)[0],
                                    lambda: run(["tar", "-xf", tar], tar_again)[0]))

            for kind, dirs in (("older", olders[r]), ("empty", empties[r])):
                ours, tar_dir, ours2, floor_dir = dirs
                rows[kind].add(*pair(first, lambda: run([modcat, "SAVE"], ours)[0],
                                     lambda: run(["tar", "-xf", tar], tar_dir)[0]))
                rows[kind + "-floor"].add(*pair(
                    first, lambda: run([modcat, "SAVE"], ours2)[0],
                    lambda: run([save_floor, save_input], floor_dir)[0]))
        for kind, dirs in (("over an older tree", olders[0]), ("into an empty directory",
                                                                 empties[0])):
            for d in dirs:
                for name, text in texts.items():
                    with open(os.path.join(d, name), "rb") as f:
                        if f.read() != text:
                            sys.exit("SAVE %s wrote %s wrong in %s" % (kind, name, d))
        with open(single_msg, "rb") as f:
            if f.read() == final:
                sys.exit("the changing rewrite changed nothing")
        with open(same_msg, "rb") as f:
            if f.read() != final:
                sys.exit("the run that changes nothing changed the written form")
        if (os.stat(same_msg).st_ino, os.stat(same_msg).st_mtime_ns) != same_id:
            sys.exit("the run that changes nothing replaced MODINFO.MSG")

        print("%d rounds, interleaved; times are medians, ratios median [lowest-highest]" %
              args.rounds)
        print("build moves %.1f MB in and %.1f MB out (%d rewrites); SAVE reads %.1f MB and "
              "writes %d files, %.1f MB" % (build_read / 1e6, build_written / 1e6, len(build.next_states),
                                            os.path.getsize(mcv) / 1e6, len(texts),
                                            save_bytes / 1e6))
        print("%-36s %12s  %-10s %12s  %-19s  %s" % ("row", "modcat", "anchor", "", "ratio",
                                                      "goal"))
        for row in rows.values():
            print(row.line())

        secs, peak = run([modcat], make_flat_host(work))
        print("peak memory of a build of %d modules (goal: at most 4.5 MiB)" % FLAT_MODULES)
        print("  %-34s %8.2f MiB  %s  (%.2f s)" % ("%d modules" % FLAT_MODULES, peak / 1024,
                                                  "ok" if peak <= 4.5 * 1024 else "MISSED", secs))
        print("peak memory of one rewrite (goal: at most 8 MiB)")
        print("  %-34s %8.2f MiB" % ("5 MB of small blocks", max(peaks) / 1024))
        if args.big_mb > 0:
            big = os.path.join(work, "big")
            for shape in ("leading text", "first text", "alternate", "rest of line"):
                os.makedirs(big)
                path = os.path.join(big, "MODINFO.MSG")
                write(os.path.join(big, "NORVEX.CFG"), big_source(path, shape, args.big_mb << 20))
                size, before = os.path.getsize(path), digest(path)
                secs, peak = run([modcat], big)
                if digest(path) != before:
                    sys.exit("the rewrite of the big %s changed the written form" % shape)
                print("  %-34s %8.2f MiB  %s  (%.0f MB in %.2f s)" % (
                    "one %s of %d MB" % (shape, args.big_mb), peak / 1024,
                    "ok" if peak <= 8 * 1024 else "MISSED", size / 1e6, secs))
                shutil.rmtree(big)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
