#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/seed-*,
made from examples/host and the tests' fixtures. Each target's input begins
with a few bytes of set-up (see the comment at the top of its source); the
seeds put the real files behind them.

    python3 fuzz/make_seeds.py [BUILD]     (BUILD holds mcvmake; default build)
"""

import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
os.environ.setdefault("MCVMAKE", os.path.join(ROOT, sys.argv[1] if len(sys.argv) > 1 else "build",
                                              "mcvmake"))
os.environ.setdefault("MODCAT_FIXTURES", os.path.join(ROOT, "tests", "fixtures"))

from hostdir import MCVMAKE, block, module_blocks  # noqa: E402
from savehost import catalogue  # noqa: E402

HOST = os.path.join(ROOT, "examples", "host")
CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def host_file(name):
    with open(os.path.join(HOST, name), "rb") as f:
        return f.read()


def fixture(name):
    with open(os.path.join(ROOT, "tests", "fixtures", name), "rb") as f:
        return f.read()


def seed(target, name, data):
    d = os.path.join(CORPUS, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "seed-" + name), "wb") as f:
        f.write(data)


def config(languages):
    names = [b"English/ANSI", b"Deutsch/ANSI", b"Deutsch/RIP"]
    return b"NLingo=%d\r\n" % languages + b"".join(b"LNG=" + n + b"\r\n"
                                                   for n in names[:languages])


def compile_mcv(source, cfg):
    work = tempfile.mkdtemp(prefix="modcat-seeds-")
    try:
        with open(os.path.join(work, "NORVEX.CFG"), "wb") as f:
            f.write(cfg)
        with open(os.path.join(work, "MODINFO.MSG"), "wb") as f:
            f.write(source)
        subprocess.run([MCVMAKE, "MODINFO.MSG", "MODINFO.MCV"], cwd=work, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        with open(os.path.join(work, "MODINFO.MCV"), "rb") as f:
            return f.read()
    finally:
        shutil.rmtree(work, True)


def gmdnam_seeds():
    for name in sorted(os.listdir(HOST)):
        if name.endswith((".MDF", ".DMD")):
            seed("gmdnam", name, host_file(name))


def cfg_seeds():
    seed("cfg", "host", b"\0" + host_file("NORVEX.CFG"))
    seed("cfg", "save-fixture", b"\0" + fixture("save/NORVEX.CFG"))
    seed("cfg", "two-files", b"\x80" + host_file("NORVEX.CFG") + fixture("save/NORVEX.CFG"))
    seed("cfg", "three", b"\0" + config(3) + b"LNGEXT=ABCDEF,XY;Z\r\nLNG DSC=Text\r\n")


def mcv_seeds():
    # Set-up byte: languages in bits 0-1, buffer size in 2-3 (3: 2048),
    # MCVPATH in bit 4, SAVE in bit 5, current language in 6, a dry SAVE in 7.
    msg = host_file("MODINFO.MSG")
    seed("mcv", "host-2", bytes([2 | 12]) + compile_mcv(msg, config(2)))
    one = b"".join(module_blocks(n, b"Module %d" % n, b"MOD%d" % n, b"help\n") for n in (1, 2))
    seed("mcv", "one-language-small", bytes([1 | 4]) + compile_mcv(one, config(1)))
    seed("mcv", "host-3-rip", bytes([3 | 12 | 0x40]) + compile_mcv(msg, config(3)))
    modules = {
        1: dict(name=b"Mailer", base=b"MAILER", ibm=b"IBM screen\n", ans=b"\x1b[1mANSI\n",
                asc=b"text\n"),
        2: dict(name=b"Dots", base=b"..\\X", ibm=b"escapes?\n"),
        3: dict(name=b"Wild", base=b"*", ans=b"wild\n"),
        4: dict(name=b"Empty base", base=b"", asc=b"no name\n"),
    }
    save = compile_mcv(catalogue(modules, count=200), config(2))
    seed("mcv", "save", bytes([0x20 | 12]) + save)
    seed("mcv", "save-mcvpath", bytes([0x30 | 12 | 2]) + save)
    seed("mcv", "save-dry", bytes([0xA0 | 12]) + save)


def msgsrc_seeds():
    # Set-up: languages (1-3), then the changes: a count, and per change the
    # option's index among the file's blocks and its value.
    # Set-up 1: two languages, 2: three; 4 adds a dry run, 8 litter of an
    # earlier run (a temporary name in use, a junk file). The sample's first
    # blocks only: a mutation of the whole 50 KB file costs too much time.
    msg = host_file("MODINFO.MSG")
    msg = msg[:msg.index(b"\r\n\r\n", 6000) + 4]
    seed("msgsrc", "host", b"\x01\x00" + msg)
    seed("msgsrc", "host-changes",
         b"\x05\x03" + b"\x00\x06Mailer" + b"\x01\x06MAILER" + b"\x02\x0bIBM }~\r\nX\n" + msg)
    cases = (block("TYP", b"label 25\n", b" N") + block("ALT", b"a", b" T", (None, b"b~}")) +
             block("PAR", b"x", b" (x) S") + b"; trailing commentary\r\n")
    seed("msgsrc", "litter-dry", b"\x0e\x01\x00\x03new" + cases)
    seed("msgsrc", "three-langs", b"\x02\x02" + b"\x00\x0230" + b"\x01\x03a}b" + cases)
    seed("msgsrc", "module", b"\x02\x01\x00\x04Name" + b"".join(
        module_blocks(n, b"Module %d" % n, b"MOD%d" % n, b"i", b"a", b"c") for n in (1, 2)))


def keys_seeds():
    # A count of read sizes, the sizes, then the bytes the terminal sent.
    xterm = b"\x1b[A\x1b[1;5B\x1b[1;3C\x1b[D\x1b[H\x1b[F\x1b[2~\x1b[3;5~\x1b[5~\x1b[6~"
    fkeys = b"\x1bOP\x1bOQ\x1b[15~\x1b[17;2~\x1b[24;5~\x1b[1;2P"
    linux = b"\x1b[[A\x1b[[E\x1b[1~\x1b[4~"
    rxvt = b"\x1b[2$\x1b[3^\x1b[5@\x1bOa\x1b[a\x1b[Z"
    other = b"ab\r\t\x7f\x00\x1bx\x1b\x1b\xc3\xa9\xe2\x96\x88\x1b[<0;1;1M\x1b[?1;2c"
    seed("keys", "xterm", b"\0" + xterm)
    seed("keys", "fkeys", b"\0" + fkeys)
    seed("keys", "linux-rxvt", b"\0" + linux + rxvt)
    seed("keys", "split", b"\x04\x01\x02\x03\x05" + xterm + other)


def reply_seeds():
    # The bytes the terminal sent while it was asked.
    seed("reply", "cursor", b"\x1b[12;1R")
    seed("reply", "mode-then-cursor", b"\x1b[?2026;2$y\x1b[25;80R")
    seed("reply", "keys", b"\x1b[1;2A\x1bOP")


def render_seeds():
    # Set-up (colour mode, UTF-8, monochrome, no blinking, synchronized
    # output), columns - 1, rows - 1, then operations: 0 an edit (row, column,
    # character, attribute), 5 a scroll, 6 a frame, 7 then 0/1/2 a suspend, a
    # size change (columns - 1, rows - 1, reflow and report bits), the other
    # adapter.
    def text(row, col, s, attr):
        return b"".join(bytes([0, row, col + i, c, attr]) for i, c in enumerate(s))
    listing = text(0, 0, b"[  1] Mailer", 0x07) + b"\x06" + text(1, 0, b"[  2] Files", 0x07)
    box = b"".join(text(8 + r, 7, bytes([0xDB] + [0xDF] * 10 + [0xDB]), 0xDE) for r in range(3))
    seed("render", "listing-utf8", b"\x04\x4f\x18" + listing + b"\x06\x05\x06")
    seed("render", "box-truecolor", b"\x05\x4f\x18" + listing + b"\x06" + box + b"\x06")
    seed("render", "narrow-short-ascii", b"\x00\x27\x09" + listing + box + b"\x06\x05\x05\x06")
    seed("render", "mono-suspend-resize", b"\x0e\x4f\x18" + listing + b"\x06\x07\x00\x06"
         + box + b"\x07\x01\x3b\x13\x03\x06\x07\x02\x06")
    scrolls = b"".join(text(24, 0, b"[%3d] Module" % n, 0x07) + b"\x05\x06" for n in range(3, 9))
    seed("render", "resize-reflow-sync", b"\x34\x4f\x18" + listing + scrolls
         + b"\x07\x01\x13\x0b\x01\x06" + box + b"\x06\x07\x01\x63\x27\x03\x06")


def main():
    # Only the seeds are made here; regression inputs (regress-*) stay.
    for target in os.listdir(CORPUS) if os.path.isdir(CORPUS) else ():
        for name in os.listdir(os.path.join(CORPUS, target)):
            if name.startswith("seed-"):
                os.remove(os.path.join(CORPUS, target, name))
    keys_seeds()
    reply_seeds()
    render_seeds()
    gmdnam_seeds()
    cfg_seeds()
    mcv_seeds()
    msgsrc_seeds()


if __name__ == "__main__":
    main()
