"""--list, the JSON reports (--format=json) of --list, --dry-run and --check,
-q/--quiet, and the --display and --color options beside their environment
variables."""

import json
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from hostdir import NORVEX_ONE_LANGUAGE, HostDirTest, block, module_blocks  # noqa: E402
from savehost import compile_source, fixture, leading_blocks  # noqa: E402

MAN_PAGE = os.path.join(os.path.dirname(__file__), "..", "..", "man", "modcat.1")

# A help screen with every byte but NUL (which ends a help text) and CR
# (which the message source drops): CP437 letters, box glyphs, an escape
# sequence, the braces and tildes the writer escapes.
EVERY_BYTE = bytes(b for b in range(1, 256) if b != 0x0D)
# A module name with CP437 letters, a tab after the colon, quotes and a
# backslash.
ODD_NAME = b'\tCaf\x82 \x84"q"\\ \xb0\xdb'


def mdf(name):
    return b"; description\r\nModule Name: " + name + b"\r\n"


# The documented shape of each report: a dict is an object with exactly these
# members, a list holds items of its one shape, a tuple is one of its types,
# and a str or int literal is that very value.
TEXT_OR_NULL = (str, type(None))
SIZE_OR_NULL = (int, type(None))
HEAD = {"version": 1, "report": str, "mode": str, "text_encoding": "cp437", "file": str,
        "warnings": [str]}
SHAPES = {
    ("list", "build"): dict(HEAD, present=bool, modules=[{
        "number": int, "name": TEXT_OR_NULL, "base": TEXT_OR_NULL,
        "help": {"IBM": SIZE_OR_NULL, "ANS": SIZE_OR_NULL, "ASC": SIZE_OR_NULL},
        "missing": [str]}]),
    ("list", "save"): dict(HEAD, messages=int, languages=[str], slots=[{
        "number": int, "base": str, "help": {"IBM": [int], "ANS": [int], "ASC": [int]}}]),
    ("dry-run", "build"): dict(HEAD, modules=[{"number": int, "name": str, "base": str}],
                               changes=[{"option": str, "kind": str, "old_size": int,
                                         "new_size": int, "old_text": str, "new_text": str}],
                               would_change=bool,
                               summary={"state": str, "changed": int, "text": str}),
    ("dry-run", "save"): dict(HEAD, files=[{"name": str, "action": str, "size": int}]),
}
SHAPES[("check", "build")] = SHAPES[("dry-run", "build")]


def shape_faults(value, shape, where="$"):
    """Where value departs from shape (empty when it fits)."""
    if isinstance(shape, dict):
        if not isinstance(value, dict):
            return ["%s: not an object" % where]
        faults = []
        if set(value) != set(shape):
            faults.append("%s: members %s, documented %s" % (where, sorted(value), sorted(shape)))
        for key in set(value) & set(shape):
            faults += shape_faults(value[key], shape[key], "%s.%s" % (where, key))
        return faults
    if isinstance(shape, list):
        if not isinstance(value, list):
            return ["%s: not an array" % where]
        return [f for i, item in enumerate(value)
                for f in shape_faults(item, shape[0], "%s[%d]" % (where, i))]
    if isinstance(shape, (str, int)) and not isinstance(shape, bool):
        return [] if value == shape else ["%s: %r, not %r" % (where, value, shape)]
    types = shape if isinstance(shape, tuple) else (shape,)
    # A JSON number is no bool, and a bool no number.
    if isinstance(value, bool) != (bool in types) or not isinstance(value, types):
        return ["%s: %r is not %s" % (where, value, types)]
    return []


def member_names(shape):
    if isinstance(shape, dict):
        return set(shape) | {n for s in shape.values() for n in member_names(s)}
    if isinstance(shape, list):
        return member_names(shape[0])
    return set()


def cp437(text):
    """The bytes a report's text stands for."""
    return text.encode("cp437")


class ReportTest(HostDirTest):

    def tree(self):
        out = {}
        for name in self.files():
            st = os.stat(self.path(name))
            out[name] = (self.read(name), st.st_ino, st.st_mtime_ns)
        return out

    def report(self, *args, status=0):
        r = self.run_modcat("--format=json", *args)
        self.assertEqual(r.returncode, status, r.stderr)
        self.assertTrue(r.stdout.endswith(b"\n") and r.stdout.count(b"\n") == 1, r.stdout)
        doc = json.loads(r.stdout)
        faults = shape_faults(doc, SHAPES[(doc["report"], doc["mode"])])
        self.assertEqual(faults, [], args)
        return doc

    def odd_host(self):
        """Module 1 with an odd name and every byte in its IBM screen; module 2
        without description file and without its MOD and ASC blocks; a block
        named in lower case; names that are no module's."""
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        self.write("ODD.MDF", mdf(ODD_NAME))
        self.write("ODD.IBM", EVERY_BYTE)
        self.write("MODINFO.MSG", module_blocks(1, name=b"Old \x9c", ibm=b"x}~y") +
                   block("NAM002", b"Two", b" S 27") + block("HLP002I", b"") +
                   block("hlp002a", b"ab\ncd") + block("NAM0003", b"not a module") +
                   block("NAM000", b"no module either") + block("HLP002X", b""))

    def test_build_listing(self):
        self.odd_host()
        before = self.tree()
        r = self.run_modcat("--list")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode(), (
            '  1 "" "Old \u00a3" IBM 4 ANS 0 ASC 0\n'
            '  2 - "Two" IBM 0 ANS 5 ASC - missing: MOD002 HLP002C\n'
            "2 modules in MODINFO.MSG\n"))
        self.assertEqual(r.stderr, b"")
        doc = self.report("-l")
        self.assertEqual(doc["modules"], [
            {"number": 1, "name": "Old \u00a3", "base": "", "missing": [],
             "help": {"IBM": 4, "ANS": 0, "ASC": 0}},
            {"number": 2, "name": "Two", "base": None, "missing": ["MOD002", "HLP002C"],
             "help": {"IBM": 0, "ANS": 5, "ASC": None}}])
        self.assertEqual((doc["file"], doc["present"], doc["warnings"]),
                         ("MODINFO.MSG", True, []))
        self.assertEqual(self.tree(), before)

    def test_dry_run_and_check_reports_decode_back(self):
        self.odd_host()
        before = self.tree()
        for report, args, status in (("dry-run", ("-n",), 0), ("check", ("--check",), 1)):
            with self.subTest(report=report):
                doc = self.report(*args, status=status)
                self.assertEqual(doc["report"], report)
                self.assertEqual([(m["number"], cp437(m["name"]), cp437(m["base"]))
                                  for m in doc["modules"]], [(1, ODD_NAME, b"ODD")])
                changes = [(c["option"], c["kind"], cp437(c["old_text"]), cp437(c["new_text"]),
                            c["old_size"], c["new_size"]) for c in doc["changes"]]
                self.assertEqual(changes, [
                    ("NAM001", "text", b"Old \x9c", ODD_NAME, 5, len(ODD_NAME)),
                    ("MOD001", "text", b"", b"ODD", 0, 3),
                    ("HLP001I", "help", b"x}~y", EVERY_BYTE, 4, len(EVERY_BYTE))])
                self.assertEqual(doc["summary"], {"state": "would-change", "changed": 3,
                                                  "text": "3 options would change in MODINFO.MSG"})
                self.assertTrue(doc["would_change"])
                self.assertEqual(doc["warnings"], [])
        self.assertEqual(self.tree(), before)
        # After the real run the listing shows what the dry run announced.
        self.assertEqual(self.run_modcat("-q").returncode, 0)
        doc = self.report("--list")
        self.assertEqual(cp437(doc["modules"][0]["name"]), ODD_NAME)
        self.assertEqual(doc["modules"][0]["help"]["IBM"], len(EVERY_BYTE))
        doc = self.report("--check")
        self.assertEqual((doc["changes"], doc["would_change"], doc["summary"]["state"]),
                         ([], False, "up-to-date"))

    def save_host(self):
        """Slot 1 with texts in both languages, slot 3 with a base name only."""
        source = leading_blocks()
        for n in range(1, 201):
            if n == 1:
                source += (block("NAM001", b"Mail", alternates=(b"Post",)) +
                           block("MOD001", b"MAILER", alternates=(b"MAILER",)) +
                           block("HLP001I", b"screen \xb0\n", alternates=(b"Bild",)) +
                           block("HLP001A", b"", alternates=(b"ansi",)) +
                           block("HLP001C", b"ab"))
            else:
                source += module_blocks(n, base=b"QUIZ" if n == 3 else b"")
        self.write("MODINFO.MCV", compile_source(source))

    def test_save_listing(self):
        self.save_host()
        before = self.tree()
        r = self.run_modcat("--list", "SAVE")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode(), (
            'MODINFO.MCV: 1111 messages; languages: "English/ANSI", "Deutsch/ANSI"\n'
            '  1 "MAILER" IBM 9/4 ANS 0/4 ASC 2/0\n'
            '  3 "QUIZ" IBM 0/0 ANS 0/0 ASC 0/0\n'
            "2 slots in use in MODINFO.MCV\n"))
        doc = self.report("-l", "save")
        self.assertEqual(doc["slots"], [
            {"number": 1, "base": "MAILER", "help": {"IBM": [9, 4], "ANS": [0, 4], "ASC": [2, 0]}},
            {"number": 3, "base": "QUIZ", "help": {"IBM": [0, 0], "ANS": [0, 0], "ASC": [0, 0]}}])
        self.assertEqual((doc["messages"], doc["languages"]), (1111, ["English/ANSI",
                                                                      "Deutsch/ANSI"]))
        self.assertEqual(self.tree(), before)

    def test_save_dry_run_report(self):
        self.save_host()
        self.write("MAILER.IBM", b"screen \xb0\n")
        doc = self.report("-n", "SAVE")
        self.assertEqual(doc["files"], [{"name": "MAILER.IBM", "action": "keep", "size": 9}])
        self.write("MAILER.IBM", b"other")
        self.assertEqual(self.report("-n", "SAVE")["files"][0]["action"], "replace")
        os.remove(self.path("MAILER.IBM"))
        self.assertEqual(self.report("-n", "SAVE")["files"][0]["action"], "create")
        self.assertEqual(self.files(), ["MODINFO.MCV"])

    def test_listing_reads_only_even_when_it_fails(self):
        # No NORVEX.CFG: the language table cannot be read; no crash log.
        self.write("MODINFO.MSG", module_blocks(1))
        before = self.tree()
        r = self.run_modcat("--list")
        self.assertEqual(r.returncode, 90)
        self.assertIn(b"CANNOT FIND NORVEX.CFG", r.stderr)
        self.assertEqual(r.stdout, b"")
        self.assertEqual(self.tree(), before)
        # No MODINFO.MSG: a warning, and the report says so.
        os.remove(self.path("MODINFO.MSG"))
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        doc = self.report("--list")
        self.assertEqual((doc["present"], doc["modules"], doc["warnings"]),
                         (False, [], ["no MODINFO.MSG: nothing to list"]))
        self.assertEqual(self.files(), ["NORVEX.CFG"])

    def test_every_documented_member_is_in_the_man_page(self):
        with open(MAN_PAGE, encoding="utf-8") as f:
            page = f.read()
        section = page.split(".SH JSON OUTPUT", 1)[1].split("\n.SH ", 1)[0]
        section = section.replace("\\-", "-").replace("\\(dq", '"')
        for shape in SHAPES.values():
            for name in member_names(shape):
                self.assertIn(name, section)
        for value in ("list", "dry-run", "check", "build", "save", "cp437", "up-to-date",
                      "would-change", "written-form", "no-file", "create", "replace", "keep"):
            self.assertIn(value, section)


class QuietAndDisplayTest(HostDirTest):

    def test_quiet_runs_keep_warnings(self):
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        self.write("A.MDF", mdf(b"Alpha"))
        self.write("B.MDF", mdf(b"Beta"))
        self.write("MODINFO.MSG", module_blocks(1))
        r = self.run_modcat("-q")
        self.assertEqual((r.returncode, r.stdout), (0, b""))
        self.assertEqual(r.stderr, b"modcat: warning: module 2: MODINFO.MSG has no block for "
                         b"NAM002 MOD002 HLP002I HLP002A HLP002C\n")
        self.assertIn(b"{Alpha}", self.read("MODINFO.MSG"))
        save = compile_source(leading_blocks() + module_blocks(1, base=b"AL", ibm=b"help") +
                              b"".join(module_blocks(n) for n in range(2, 201)))
        self.fresh_dir()
        self.write("MODINFO.MCV", save)
        r = self.run_modcat("--quiet", "SAVE")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
        self.assertEqual(self.read("AL.IBM"), b"help")

    def test_the_flag_beats_the_environment(self):
        # A fatal ending draws the box, whose colours show in the escapes.
        self.write("MODINFO.MSG", module_blocks(1))
        background = re.compile(rb"\x1b\[[0-9;]*4[0-7]m")
        cases = (
            # (flags, environment, escapes written, background colours)
            ((), {"MODCAT_DISPLAY": "plain"}, False, False),
            (("--display=terminal",), {"MODCAT_DISPLAY": "plain"}, True, True),
            (("--display=plain",), {"MODCAT_DISPLAY": "terminal"}, False, False),
            (("--display=auto",), {"MODCAT_DISPLAY": "terminal"}, False, False),  # a pipe
            (("--display=terminal",), {"NO_COLOR": "1"}, True, False),
            (("--display=terminal", "--color=auto"), {"NO_COLOR": "1"}, True, False),
            (("--display=terminal", "--color=always"), {"NO_COLOR": "1"}, True, True),
            (("--display=terminal", "--color=never"), {"NO_COLOR": ""}, True, False),
        )
        for flags, env, escapes, colour in cases:
            with self.subTest(flags=flags, env=env):
                r = self.run_modcat("-n", *flags, env=dict(env, TERM="xterm"))
                self.assertEqual(r.returncode, 90, r.stderr)
                self.assertEqual(b"\x1b[" in r.stdout, escapes)
                self.assertEqual(bool(background.search(r.stdout)), colour)
                self.assertEqual(self.files(), ["MODINFO.MSG"])


if __name__ == "__main__":
    unittest.main()
