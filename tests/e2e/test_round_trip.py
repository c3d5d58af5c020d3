"""The round trip: build mode puts the help screens into MODINFO.MSG, mcvmake
compiles it, and SAVE mode in an empty folder gives the help screens back."""

import os
import random
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from hostdir import FIXTURES, HostDirTest  # noqa: E402
from savehost import catalogue, fixture, run_mcvmake  # noqa: E402

SAMPLE_HOST = os.path.join(FIXTURES, os.pardir, os.pardir, "examples", "host")
EXTENSIONS = ("IBM", "ANS", "ASC")


def comes_back_as(data):
    """What SAVE mode writes for a help file build mode read: the text up to
    its first NUL within the 10239 bytes the help buffer holds, without the CRs
    the message source never keeps; None when under 3 characters."""
    text = data[:10239].split(b"\0")[0].replace(b"\r", b"")
    return text if len(text) >= 3 else None


class RoundTripTest(HostDirTest):

    def round_trip(self, host):
        """Build mode in host, mcvmake there, SAVE mode in a fresh folder;
        returns the files SAVE mode wrote, by name."""
        r = self.run_modcat(cwd=host)
        self.assertEqual(r.returncode, 0, r.stderr)
        r = run_mcvmake(host)
        self.assertEqual(r.returncode, 0, r.stderr)
        out = self.path("out")
        os.mkdir(out)
        shutil.copy(os.path.join(host, "MODINFO.MCV"), out)
        r = self.run_modcat("SAVE", cwd=out)
        self.assertEqual(r.returncode, 0, r.stderr)
        saved = {}
        for name in os.listdir(out):
            if name != "MODINFO.MCV":
                with open(os.path.join(out, name), "rb") as f:
                    saved[name] = f.read()
        return saved, r.stdout

    def expected(self, host):
        """The help files of host's modules as SAVE mode gives them back."""
        want = {}
        for name in os.listdir(host):
            base, _, ext = name.upper().rpartition(".")
            if ext not in EXTENSIONS:
                continue
            if not any(os.path.exists(os.path.join(host, base + d)) or
                       os.path.exists(os.path.join(host, (base + d).lower()))
                       for d in (".MDF", ".DMD")):
                continue
            with open(os.path.join(host, name), "rb") as f:
                text = comes_back_as(f.read())
            if text is not None:
                want[base + "." + ext] = text
        return want

    def run_modcat(self, *args, cwd=None, env=None):
        if cwd is None:
            return super().run_modcat(*args, env=env)
        keep = self.dir
        self.dir = cwd
        try:
            return super().run_modcat(*args, env=env)
        finally:
            self.dir = keep

    def test_sample_host_directory(self):
        host = self.path("host")
        shutil.copytree(SAMPLE_HOST, host)
        want = self.expected(host)
        self.assertTrue(want, "the sample host has help screens")
        saved, stdout = self.round_trip(host)
        self.assertEqual(sorted(saved), sorted(want))
        for name, text in want.items():
            self.assertEqual(saved[name], text, name)
        self.assertEqual(stdout.count(b"SAVING "), len(want))

    def test_two_hundred_generated_modules(self):
        rng = random.Random(4)
        host = self.path("host")
        os.mkdir(host)
        with open(os.path.join(host, "NORVEX.CFG"), "wb") as f:
            f.write(fixture("NORVEX.CFG"))
        with open(os.path.join(host, "MODINFO.MSG"), "wb") as f:
            f.write(catalogue({}))
        sizes = (0, 1, 2, 3, 40, 2047, 2048, 8000, 10239, 10240, 12000)
        for n in range(1, 201):
            base = "M%03d" % n
            with open(os.path.join(host, base + ".MDF"), "wb") as f:
                f.write(b"Module Name: Generated %d\r\n" % n)
            for ext in EXTENSIONS:
                if rng.random() < 0.2:
                    continue  # no help file of this kind
                size = rng.choice(sizes)
                data = bytes(rng.choice(b"\r\n~}{|]\x1a\x1b" + bytes(range(1, 256)))
                             for _ in range(size))
                if rng.random() < 0.05:
                    data = data[:size // 2] + b"\0" + data[size // 2:]
                with open(os.path.join(host, base + "." + ext.lower()), "wb") as f:
                    f.write(data)
        want = self.expected(host)
        saved, _ = self.round_trip(host)
        self.assertEqual(sorted(saved), sorted(want))
        for name, text in want.items():
            self.assertEqual(saved[name], text, name)


if __name__ == "__main__":
    unittest.main()
