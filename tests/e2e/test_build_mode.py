"""Build mode of the built program, end to end, in fresh host directories."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from hostdir import (NORVEX_ONE_LANGUAGE, HostDirTest, block, module_blocks,  # noqa: E402
                     screen_cell, screen_text)


def mdf(name):
    return ("; description\r\nModule Name: %s\r\nVersion: 1\r\n" % name).encode()


class BuildModeTest(HostDirTest):

    def make_host(self, modules, extra_blocks=b""):
        """modules: list of (file name, module name, {ext: help bytes}); MODINFO.MSG
        gets empty options for modules 1..len(modules)+1."""
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        for filename, name, helps in modules:
            self.write(filename, mdf(name))
            base = filename.rsplit(".", 1)[0]
            for ext, data in helps.items():
                self.write(base + "." + ext, data)
        self.write("MODINFO.MSG", b"".join(module_blocks(n) for n in range(1, len(modules) + 2))
                   + extra_blocks)

    def expected(self, modules, extra_blocks=b""):
        """MODINFO.MSG after build mode, for modules listed in directory order."""
        out = b""
        for n, (filename, name, helps) in enumerate(modules, 1):
            base = filename.rsplit(".", 1)[0].upper().encode()
            out += module_blocks(n, name.encode(), base, helps.get("IBM", b""),
                                 helps.get("ANS", b""), helps.get("ASC", b""))
        return out + module_blocks(len(modules) + 1) + extra_blocks

    def test_fifteen_modules_listed_numbered_and_written(self):
        mdfs = [("M%02d.MDF" % i, "Mod %d" % i, {"IBM": b"\xc9\xcd\xbb %d\r\n" % i})
                for i in range(1, 6)]
        dmds = [("D%02d.DMD" % i, "Door %d" % i, {"ANS": b"\x1b[1;33mhi}~\x1b[0m\r\n"})
                for i in range(1, 11)]
        # Made in another order than the one the run takes them in.
        modules = dmds[::-1] + mdfs[::-1]
        self.make_host(modules)
        r = self.run_modcat()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, b"")
        # The .MDF pass comes first, each pass in ascending name order; the
        # console pads the number with blanks.
        order = mdfs + dmds
        listing = "".join("[%3d] %s\n" % (n, name) for n, (_, name, _) in enumerate(order, 1))
        self.assertEqual(r.stdout.decode(), listing)
        self.assertIn(b"[  7] Door 2\n", r.stdout)
        self.assertEqual(self.read("MODINFO.MSG"), self.expected(order))
        self.assertEqual(self.files(), sorted(["MODINFO.MSG", "NORVEX.CFG"] +
                                              [m[0] for m in modules] +
                                              ["M%02d.IBM" % i for i in range(1, 6)] +
                                              ["D%02d.ANS" % i for i in range(1, 11)]))

    def test_module_numbers_from_1000_on(self):
        # The listing's precision cuts the number to three digits; the option
        # names are formed by printf's rules and carry all four.
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        for n in range(1, 1002):
            self.write("M%04d.MDF" % n, mdf("Module %d" % n))
        self.write("MODINFO.MSG", module_blocks(999) + module_blocks(1000) + module_blocks(1001))
        r = self.run_modcat()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines()[-3:],
                         [b"[999] Module 999", b"[100] Module 1000", b"[100] Module 1001"])
        self.assertEqual(self.read("MODINFO.MSG"),
                         module_blocks(999, b"Module 999", b"M0999") +
                         module_blocks(1000, b"Module 1000", b"M1000") +
                         module_blocks(1001, b"Module 1001", b"M1001"))

    def test_no_module_rewrites_the_file_once_in_written_form(self):
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        self.write("MODINFO.MSG", b"Comment line\r\n  OPT1 {a\r\nb} T x\r\n\r\n\r\n  OPT2:{~|} N 3")
        r = self.run_modcat()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, b"")
        self.assertEqual(self.read("MODINFO.MSG"),
                         block("OPT1", b"a\nb", b" T x", leading=b"Comment line\r\n") +
                         block("OPT2", b"|", b" N 3"))

    def test_batch_boundaries_apply_each_change_once(self):
        # An option of another type than T or S has its last word replaced by
        # each application, so a second application of the same batch would show.
        for count in (12, 13):
            with self.subTest(modules=count):
                self.fresh_dir()
                modules = [("M%02d.MDF" % i, "Name %d" % i, {}) for i in range(1, count + 1)]
                last = b"\r\nNAM%03d {Module Old} X\r\n\r\n" % count
                self.make_host(modules)
                msg = self.read("MODINFO.MSG").replace(
                    block("NAM%03d" % count, b"", b" S 27"), last)
                self.write("MODINFO.MSG", msg)
                r = self.run_modcat()
                self.assertEqual(r.returncode, 0, r.stderr)
                want = self.expected(modules).replace(
                    block("NAM%03d" % count, ("Name %d" % count).encode(), b" S 27"),
                    block("NAM%03d" % count, ("Module Name %d" % count).encode(), b" X"))
                self.assertEqual(self.read("MODINFO.MSG"), want)

    def test_lower_case_files_missing_and_long_help(self):
        long_help = bytes((i % 250) + 1 for i in range(12000))
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        self.write("mailer.mdf", mdf("Sample Mail"))
        self.write("mailer.ibm", long_help)
        self.write("mailer.asc", b"ab\x00cd")
        self.write("modinfo.msg", module_blocks(1))
        r = self.run_modcat()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, b"[  1] Sample Mail\n")
        self.assertEqual(self.files(), ["NORVEX.CFG", "mailer.asc", "mailer.ibm", "mailer.mdf",
                                        "modinfo.msg"])
        self.assertEqual(self.read("modinfo.msg"),
                         module_blocks(1, b"Sample Mail", b"MAILER", long_help[:10239], b"", b"ab"))

    def test_module_without_name_line_ends_the_run(self):
        modules = [("M%02d.MDF" % i, "Name %d" % i, {}) for i in range(1, 13)]
        self.make_host(modules)
        self.write("M13.MDF", b"; no name here\r\nVersion: 1\r\n")
        dump = self.path("screen.bin")
        r = self.run_modcat(env={"MODCAT_SCREEN_DUMP": dump})
        self.assertEqual(r.returncode, 90)
        self.assertIn(b'GMDNAM: NO MODULE NAME IN "M13.MDF"', r.stderr)
        self.assertIn(b"Unexpected exit, no recovery method supplied...", r.stderr)
        self.assertTrue(r.stdout.endswith(b"[ 12] Name 12\n"), r.stdout)
        # The first batch was applied before the run ended.
        self.assertEqual(self.read("MODINFO.MSG"), self.expected(modules))
        log = self.read("CATASTRO.TXT")
        self.assertRegex(log, rb'^\d\d-[A-Z]{3}-\d\d \d\d:\d\d:\d\d '
                              rb'GMDNAM: NO MODULE NAME IN "M13.MDF"\r\n$')
        with open(dump, "rb") as f:
            screen = f.read()
        self.assertEqual(len(screen), 4000)
        self.assertEqual(screen_cell(screen, 7, 8), (0xDB, 0xDE))
        self.assertEqual(screen_cell(screen, 8, 8), (0xDF, 0xDE))
        self.assertEqual(screen_cell(screen, 73, 16), (0xDB, 0xDE))
        self.assertEqual(screen_cell(screen, 9, 9), (0xDB, 0x4E))
        self.assertEqual(screen_cell(screen, 8, 16), (0xDC, 0xDE))
        self.assertEqual(screen_cell(screen, 40, 15), (0xDC, 0x4E))
        date_time = log[:18].decode()
        self.assertEqual(screen_text(screen, 10, 12, 29), date_time)
        self.assertEqual(screen_text(screen, 11, 12, 47).rstrip(),
                         'GMDNAM: NO MODULE NAME IN "M13.MDF"')
        self.assertEqual(screen_text(screen, 14, 12, 70).rstrip(),
                         "Unexpected exit, no recovery method supplied...")
        self.assertEqual(screen_cell(screen, 60, 12), (0x20, 0x4F))
        # The shadow keeps the characters and drops to the foreground colour.
        for col in range(9, 74):
            self.assertEqual(screen_cell(screen, col, 17)[1] & 0xF8, 0)

    def test_arguments_that_keep_build_mode(self):
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        self.write("M1.MDF", mdf("One"))
        self.write("MODINFO.MSG", module_blocks(1))
        for args in (("SAVE", "x"), ("build",)):
            with self.subTest(args=args):
                r = self.run_modcat(*args)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, b"[  1] One\n")

    def test_help_and_version_touch_nothing(self):
        for arg, pattern in (("--help", rb"^Usage: modcat"), ("--version", rb"^modcat \d")):
            with self.subTest(arg=arg):
                r = self.run_modcat(arg)
                self.assertEqual(r.returncode, 0)
                self.assertRegex(r.stdout, pattern)
                self.assertEqual(self.files(), [])

    def test_missing_message_source_is_quietly_skipped(self):
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        self.write("M1.MDF", mdf("One"))
        r = self.run_modcat()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.files(), ["M1.MDF", "NORVEX.CFG"])


if __name__ == "__main__":
    unittest.main()
