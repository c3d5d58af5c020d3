"""A run that would change nothing changes nothing: build mode leaves a
MODINFO.MSG that already holds every byte of its rewrite as it is (inode,
mode, times) and creates nothing in the directory, and SAVE leaves a help
file that already holds its text alone. A run that does change something
still swaps in a new file."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from hostdir import NORVEX_ONE_LANGUAGE, WINDOWS, HostDirTest, module_blocks  # noqa: E402
from savehost import compile_source, leading_blocks  # noqa: E402


def mdf(name):
    return b"Module Name: " + name + b"\r\n"


class NoChangeTest(HostDirTest):

    def stamps(self):
        """What a rewrite or a replace would change: each file's inode, mode
        and times, and the directory's own times (an entry made and removed
        again moves them). Not on Windows: there every run makes and removes
        the run lock's file in the directory."""
        out = {}
        for name in self.files() + ([] if WINDOWS else ["."]):
            st = os.stat(self.path(name))
            out[name] = (st.st_ino, st.st_mode, st.st_mtime_ns, st.st_ctime_ns)
        return out

    def settle(self):
        # Time stamps have a granularity: a change after this sleep shows.
        time.sleep(0.02)

    def test_build_mode(self):
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        self.write("MAIL.MDF", mdf(b"Mail"))
        self.write("MAIL.IBM", b"screen\r\n")
        # Twelve more modules: the first batch is then also a whole rewrite.
        for n in range(2, 14):
            self.write("M%03d.MDF" % n, mdf(b"Module %d" % n))
        self.write("MODINFO.MSG", b"".join(module_blocks(n) for n in range(1, 14)))
        os.chmod(self.path("MODINFO.MSG"), 0o640)
        r = self.run_modcat("-q")
        self.assertEqual(r.returncode, 0, r.stderr)
        written = self.read("MODINFO.MSG")
        before = self.stamps()
        self.settle()
        for args in ((), ("SAVEALL", "x")):  # the second: build mode, with a warning
            with self.subTest(args=args):
                r = self.run_modcat("-q", *args)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(self.read("MODINFO.MSG"), written)
                self.assertEqual(self.stamps(), before)
        # One changed help screen: the file is swapped in anew.
        self.write("MAIL.IBM", b"another screen\r\n")
        before = self.stamps()
        self.settle()
        r = self.run_modcat("-q")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"{another screen\r\n}", self.read("MODINFO.MSG"))
        self.assertNotEqual(self.stamps()["MODINFO.MSG"][0], before["MODINFO.MSG"][0])

    def test_a_file_not_in_written_form_is_rewritten(self):
        # The same option texts, another layout: the bytes differ.
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        self.write("MODINFO.MSG", b"NAM001 {} S 27\r\n")
        ino = os.stat(self.path("MODINFO.MSG")).st_ino
        self.assertEqual(self.run_modcat().returncode, 0)
        self.assertEqual(self.read("MODINFO.MSG"), b"\r\nNAM001 {} S 27\r\n\r\n")
        self.assertNotEqual(os.stat(self.path("MODINFO.MSG")).st_ino, ino)

    def test_save_mode(self):
        modules = {1: dict(base=b"MAIL", ibm=b"mail screen", ans=b"ansi screen"),
                   2: dict(base=b"QUIZ", asc=b"quiz text")}
        source = leading_blocks() + b"".join(module_blocks(n, **modules.get(n, {}))
                                             for n in range(1, 201))
        self.write("MODINFO.MCV", compile_source(source))
        self.assertEqual(self.run_modcat("SAVE").returncode, 0)
        self.write("QUIZ.ASC", b"edited by hand")
        before = self.stamps()
        self.settle()
        r = self.run_modcat("SAVE")
        self.assertEqual(r.returncode, 0, r.stderr)
        # Every help file is announced as ever; only the one that differed is
        # written.
        self.assertEqual(r.stdout, b"SAVING MAIL.IBM\nSAVING MAIL.ANS\nSAVING QUIZ.ASC\n")
        self.assertEqual(self.read("QUIZ.ASC"), b"quiz text")
        after = self.stamps()
        for name in ("MAIL.IBM", "MAIL.ANS", "MODINFO.MCV"):
            self.assertEqual(after[name], before[name], name)
        self.assertNotEqual(after["QUIZ.ASC"][2], before["QUIZ.ASC"][2])


if __name__ == "__main__":
    unittest.main()
