"""-n/--dry-run and --check: the preview of a run agrees with what the real
run then does, and leaves the directory exactly as it was."""

import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from hostdir import NORVEX_ONE_LANGUAGE, HostDirTest, module_blocks  # noqa: E402
from savehost import catalogue, compile_source  # noqa: E402

LISTING_LINE = re.compile(rb"^\[[ \d]{3}\] ")


def mdf(name):
    return ("; description\r\nModule Name: %s\r\nVersion: 1\r\n" % name).encode()


def first_texts(source):
    """Option name -> first text of a message source in written form."""
    out = {}
    for m in re.finditer(rb"\r\n([A-Za-z0-9]*) \{", source):
        text, i = bytearray(), m.end()
        while source[i:i + 1] != b"}":
            c = source[i:i + 1]
            if c == b"~" and source[i + 1:i + 2] in (b"~", b"}", b"|", b"]"):
                i += 1
                c = source[i:i + 1]
            if c != b"\r":
                text += c
            i += 1
        out[m.group(1).decode()] = bytes(text)
    return out


def change_lines(before, after):
    """The report lines a dry run should print for the real run's effect."""
    lines = []
    for name, old in before.items():
        new = after[name]
        if new == old:
            continue
        if name.startswith("HLP"):
            lines.append(b"%s: %d -> %d bytes" % (name.encode(), len(old), len(new)))
        else:
            lines.append(b'%s: "%s" -> "%s"' % (name.encode(), old, new))
    return lines


class DryRunTest(HostDirTest):

    def tree(self):
        out = {}
        for name in self.files():
            out[name] = None if os.path.isdir(self.path(name)) else self.read(name)
        return out

    def base_host(self):
        """Two modules against three slots, catalogued by a real run."""
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        self.write("MAIL.MDF", mdf("Mail"))
        self.write("MAIL.IBM", b"mail screen\r\n")
        self.write("ZOO.MDF", mdf("Zoo"))
        self.write("MODINFO.MSG", b"".join(module_blocks(n) for n in (1, 2, 3)))
        r = self.run_modcat()
        self.assertEqual((r.returncode, r.stderr), (0, b""))

    def old_temp_file(self):
        """Another program's old temporary file: a run speaks of it when it
        looks for a temporary name, which one that changes nothing never does;
        the dry run and the check must say what the real run says."""
        self.write("TEMP0000.$$$", b"another program's")
        two_days_ago = time.time() - 2 * 24 * 3600
        os.utime(self.path("TEMP0000.$$$"), (two_days_ago, two_days_ago))

    def test_the_preview_matches_the_real_run(self):
        def no_change():
            pass

        def changed_name():
            self.write("MAIL.MDF", mdf("Mailer"))

        def help_files():
            self.write("MAIL.IBM", b"a longer mail screen\r\n")
            self.write("ZOO.ANS", b"\x1b[1mzoo\x1b[0m\r\n")

        def past_the_slots():
            self.write("ZY.MDF", mdf("Zy"))
            self.write("ZZ.MDF", mdf("Zz"))

        def format_error():
            self.write("MODINFO.MSG", self.read("MODINFO.MSG") + b"\r\nNINELETTER {x} T\r\n")

        for case in (no_change, changed_name, help_files, past_the_slots, format_error):
            with self.subTest(case=case.__name__):
                self.setUp()
                self.base_host()
                self.old_temp_file()
                case()
                self.check_case(fatal=case is format_error)

    def check_case(self, fatal):
        before = self.tree()
        dry = self.run_modcat("--dry-run")
        self.assertEqual(self.tree(), before, "the dry run touched the directory")
        check = self.run_modcat("--check")
        self.assertEqual(self.tree(), before, "--check touched the directory")
        self.assertEqual(check.stdout, b"")
        real = self.run_modcat()

        if fatal:
            for r in (dry, check, real):
                self.assertEqual(r.returncode, 90)
                self.assertIn(b'Option name "NINELETT..." is too long in the .MSG file', r.stderr)
            self.assertNotIn("CATASTRO.TXT", before)
            self.assertIn("CATASTRO.TXT", self.files())  # only the real run logs
            return

        self.assertEqual(real.returncode, 0, real.stderr)
        self.assertEqual(dry.returncode, 0, dry.stderr)
        # Same listing, same warnings; then the report.
        self.assertTrue(dry.stdout.startswith(real.stdout), dry.stdout)
        self.assertTrue(all(LISTING_LINE.match(x) for x in real.stdout.splitlines()))
        self.assertEqual(dry.stderr, real.stderr)
        report = dry.stdout[len(real.stdout):].splitlines()
        expected = change_lines(first_texts(before["MODINFO.MSG"]),
                                first_texts(self.read("MODINFO.MSG")))
        self.assertEqual(report[:-1], expected)
        if expected:
            count = len(expected)
            self.assertEqual(report[-1], b"%d option%s would change in MODINFO.MSG"
                             % (count, b"" if count == 1 else b"s"))
            self.assertNotEqual(self.read("MODINFO.MSG"), before["MODINFO.MSG"])
            self.assertEqual(check.returncode, 1)
            warnings = real.stderr
            self.assertEqual(check.stderr, warnings + b"".join(x + b"\n" for x in expected))
        else:
            self.assertEqual(report[-1], b"MODINFO.MSG is up to date")
            self.assertEqual(self.read("MODINFO.MSG"), before["MODINFO.MSG"])
            self.assertEqual((check.returncode, check.stderr), (0, real.stderr))
        # Right after the real run, the catalogue is current.
        again = self.run_modcat("--check")
        self.assertEqual(again.returncode, 0, again.stderr)

    def test_check_follows_a_help_file(self):
        self.base_host()
        self.assertEqual(self.run_modcat("--check").returncode, 0)
        self.write("MAIL.IBM", b"mail screen, new edition\r\n")
        r = self.run_modcat("--check")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (1, b"", b"HLP001I: 12 -> 25 bytes\n"))
        self.assertEqual(self.run_modcat().returncode, 0)
        self.assertEqual(self.run_modcat("--check").returncode, 0)

    def test_check_shows_the_glyphs_the_dry_run_lists(self):
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        self.write("MAIL.MDF", b"Module Name: Mail \xdb\x01\r\n")
        self.write("MODINFO.MSG", module_blocks(1))
        line = 'NAM001: "" -> "Mail \u2588\\x01"\n'.encode()
        dry = self.run_modcat("-n")
        self.assertEqual((dry.returncode, dry.stdout.splitlines(True)[1]), (0, line))
        check = self.run_modcat("--check")
        self.assertEqual((check.returncode, check.stderr.splitlines(True)[0]), (1, line))

    def test_a_layout_change_alone_is_a_change(self):
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        self.write("MODINFO.MSG", b"  OPT1 {a} T\r\n")  # not in written form
        dry = self.run_modcat("-n")
        self.assertEqual(dry.stdout, b"MODINFO.MSG would be rewritten in its written form; "
                         b"no option would change\n")
        check = self.run_modcat("--check")
        self.assertEqual((check.returncode, check.stderr), (1, dry.stdout))
        self.assertEqual(self.files(), ["MODINFO.MSG", "NORVEX.CFG"])

    def test_check_without_a_catalogue(self):
        # Modules but no MODINFO.MSG to hold them: nothing is current.
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        r = self.run_modcat("--check")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
        self.write("MAIL.MDF", mdf("Mail"))
        r = self.run_modcat("--check")
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (1, b"", b"modcat: warning: no MODINFO.MSG to rewrite: "
                                  b"1 module listed but not catalogued\n"))
        self.assertEqual(self.files(), ["MAIL.MDF", "NORVEX.CFG"])

    def test_save_mode_preview(self):
        self.write("MODINFO.MCV", compile_source(catalogue({
            1: dict(base=b"MAIL", ibm=b"kept screen", ans=b"new screen", asc=b"changed"),
            2: dict(base=b"TAKEN", ibm=b"a folder has the name"),
            # Slots that share a name meet what the run wrote before them.
            3: dict(base=b"NEW", ibm=b"first"),
            4: dict(base=b"NEW", ibm=b"second"),
            5: dict(base=b"new", ibm=b"second")})))
        self.write("MAIL.IBM", b"kept screen")
        self.write("mail.asc", b"old")
        os.mkdir(self.path("TAKEN.IBM"))
        before = self.tree()
        dry = self.run_modcat("-n", "SAVE")
        warning = b"modcat: warning: not saved 'TAKEN.IBM': a directory has its name\n"
        # The status is the real run's: a help file would not be written.
        self.assertEqual((dry.returncode, dry.stderr), (1, warning))
        self.assertEqual(dry.stdout, b"MAIL.IBM: left as it is\nMAIL.ANS: would be created\n"
                         b"MAIL.ASC: would be replaced\nNEW.IBM: would be created\n"
                         b"NEW.IBM: would be replaced\nnew.IBM: left as it is\n")
        self.assertEqual(self.tree(), before)
        real = self.run_modcat("SAVE")
        self.assertEqual(real.stdout, b"SAVING MAIL.IBM\nSAVING MAIL.ANS\nSAVING MAIL.ASC\n"
                         b"SAVING TAKEN.IBM\nSAVING NEW.IBM\nSAVING NEW.IBM\nSAVING new.IBM\n")
        self.assertEqual(self.read("NEW.IBM"), b"second")
        self.assertEqual((real.returncode, real.stderr), (1, warning))
        self.assertEqual((self.read("MAIL.IBM"), self.read("MAIL.ANS"), self.read("mail.asc")),
                         (b"kept screen", b"new screen", b"changed"))
        r = self.run_modcat("--check", "SAVE")
        self.assertEqual((r.returncode, r.stderr),
                         (2, b"modcat: --check works in build mode only\nTry 'modcat --help'.\n"))
        os.remove(self.path("MODINFO.MCV"))
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)  # a host's, so SAVE starts and ends
        before = self.tree()
        r = self.run_modcat("--dry-run", "SAVE")
        self.assertEqual(r.returncode, 90)
        self.assertEqual(self.tree(), before)  # no crash log


if __name__ == "__main__":
    unittest.main()
