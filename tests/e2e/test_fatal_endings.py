"""Every fatal ending, in plain mode and in a terminal: the crash box and the
crash log keep their texts and the exit status is 90, and the last line on
standard error says in one piece what failed, where, and whether the crash
log has it."""

import datetime
import os
import shlex
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from hostdir import (MODCAT, NORVEX_ONE_LANGUAGE, HostDirTest, module_blocks,  # noqa: E402
                     posix_only, screen_text)
from test_terminal import TMUX, Pane  # noqa: E402

LOGGED = b" (logged in CATASTRO.TXT)"
BROKEN_SOURCE = module_blocks(1) + b"BROKEN {never\r\nclosed\r\n"
BROKEN_LINE = module_blocks(1).count(b"\n") + 1


def mdf(name):
    return b"; description\r\nModule Name: " + name + b"\r\nVersion: 1\r\n"


def build_host(config=NORVEX_ONE_LANGUAGE, source=module_blocks(1)):
    def make(t):
        if config is not None:
            t.write("NORVEX.CFG", config)
        t.write("MAIL.MDF", mdf(b"Mail"))
        t.write("MODINFO.MSG", source)
    return make


def nlingo(value):
    return build_host(config=b"; languages\r\nNLingo=" + value + b"\r\nLNG=English\r\n")


def broken_description(t):
    t.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
    t.write("BROKEN.MDF", b"; no name here\r\nVersion: 1\r\n")


def no_crash_log(t):
    broken_description(t)
    os.mkdir(t.path("CATASTRO.TXT"))


def short_compiled_file(t):
    t.write("MODINFO.MCV", b"too short")


def nlingo_text(value):
    return (b'NLINGO VALUE "%s" IS NOT A NUMBER OF LANGUAGES FROM 1 TO 8191' % value)


# (what, how to make the host, the arguments, the message as the box and the
# crash log show it, the summary line without its word on the log, that word)
CASES = [
    ("a format error of the message source", build_host(source=BROKEN_SOURCE), [],
     b'After "BROKEN {", we can\'t find a normal "}" in the .MSG file',
     b'MODINFO.MSG:%d: After "BROKEN {", we can\'t find a normal "}"' % BROKEN_LINE, LOGGED),
    ("a format error of the configuration",
     build_host(config=b"NLingo=1\r\nLNG=English\r\nLNG=French\r\n"), [],
     b'MORE THAN NLINGO "LNG=" LINES IN NORVEX.CFG',
     b'NORVEX.CFG:3: MORE THAN NLINGO "LNG=" LINES IN NORVEX.CFG', LOGGED),
    ("a description file without its name", broken_description, [],
     b'GMDNAM: NO MODULE NAME IN "BROKEN.MDF"',
     b'BROKEN.MDF:2: GMDNAM: NO MODULE NAME IN "BROKEN.MDF"', LOGGED),
    ("a damaged compiled file", short_compiled_file, ["SAVE"],
     b'CANNOT READ "MODINFO.MCV" VARIABLES',
     b'MODINFO.MCV: byte 0: CANNOT READ "MODINFO.MCV" VARIABLES', LOGGED),
    ("a missing file", build_host(config=None), [], b"CANNOT FIND NORVEX.CFG",
     b"CANNOT FIND NORVEX.CFG", LOGGED),
    ("NLingo of 0", nlingo(b"0"), [], b"NORVEX.CFG LINE 2: " + nlingo_text(b"0"),
     b"NORVEX.CFG:2: " + nlingo_text(b"0"), LOGGED),
    ("NLingo of -1", nlingo(b"-1"), [], b"NORVEX.CFG LINE 2: " + nlingo_text(b"-1"),
     b"NORVEX.CFG:2: " + nlingo_text(b"-1"), LOGGED),
    ("NLingo of a word", nlingo(b"two"), [], b"NORVEX.CFG LINE 2: " + nlingo_text(b"two"),
     b"NORVEX.CFG:2: " + nlingo_text(b"two"), LOGGED),
    ("a crash log that cannot be written", no_crash_log, [],
     b'GMDNAM: NO MODULE NAME IN "BROKEN.MDF"',
     b'BROKEN.MDF:2: GMDNAM: NO MODULE NAME IN "BROKEN.MDF"',
     b" (not logged: cannot open CATASTRO.TXT: Is a directory)"),
]

# The text window inside the box: columns 12 to 70, the message from row 11.
WINDOW = 59


class FatalEndingTest(HostDirTest):

    def run_plain(self, args, dump):
        r = self.run_modcat(*args, env={"MODCAT_SCREEN_DUMP": dump})
        self.assertEqual(r.stdout.count(b"modcat: error:"), 0)
        return r.returncode, r.stderr

    def run_terminal(self, args, dump):
        command = " ".join(shlex.quote(a) for a in [MODCAT, *args]) + " 2>stderr.txt"
        pane = Pane(self, 80, 25, command, {"MODCAT_SCREEN_DUMP": dump, "MODCAT_DISPLAY": None})
        rc = pane.wait_for_end()
        stderr = self.read("stderr.txt")
        # Drawn on the terminal, the box leaves the summary alone on stderr.
        self.assertEqual(stderr.count(b"\n"), 1, stderr)
        return rc, stderr

    def check_ending(self, make, args, message, summary, logged, run):
        make(self)
        before = self.read("CATASTRO.TXT") if os.path.isfile(self.path("CATASTRO.TXT")) else b""
        dump = self.path("screen.bin")
        rc, stderr = run(args, dump)
        self.assertEqual(rc, 90, stderr)
        self.assertTrue(stderr.endswith(b"\n"), stderr)
        self.assertEqual(stderr.splitlines()[-1], b"modcat: error: " + summary + logged)
        with open(dump, "rb") as f:
            screen = f.read()
        self.assertEqual(screen_text(screen, 11, 12, 70).rstrip().encode(), message[:WINDOW])
        if logged == LOGGED:
            lines = self.read("CATASTRO.TXT")[len(before):].split(b"\r\n")
            self.assertEqual(len(lines), 2, lines)
            self.assertTrue(lines[0].endswith(b" " + message), lines[0])
        else:
            self.assertEqual(screen_text(screen, 12, 12, 70).rstrip(),
                             "(Can't open CATASTRO.TXT)")

    def test_every_ending_leaves_its_summary_last_in_plain_mode(self):
        for what, make, args, message, summary, logged in CASES:
            with self.subTest(what):
                self.fresh_dir()
                self.check_ending(make, args, message, summary, logged, self.run_plain)

    @unittest.skipIf(TMUX is None, "tmux is not installed (.ci/run installs it)")
    @posix_only("tmux drives a POSIX terminal; the Windows console is checked by hand "
                "(docs/windows-checklist.md)")
    def test_every_ending_leaves_its_summary_last_in_a_terminal(self):
        for what, make, args, message, summary, logged in CASES:
            with self.subTest(what):
                self.fresh_dir()
                self.check_ending(make, args, message, summary, logged, self.run_terminal)

    def test_a_dry_run_and_a_check_say_nothing_of_a_log(self):
        what, make, args, message, summary, logged = CASES[0]
        for option in ("-n", "--check"):
            with self.subTest(option):
                self.fresh_dir()
                make(self)
                r = self.run_modcat(option)
                self.assertEqual(r.returncode, 90, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertEqual(r.stderr.splitlines()[-1], b"modcat: error: " + summary)
                self.assertNotIn("CATASTRO.TXT", self.files())

    @posix_only("TZ holds a POSIX zone rule here; Windows reads its zone from the system")
    def test_the_log_stamps_the_time_of_the_zone_the_run_has(self):
        what, make, args, message, summary, logged = CASES[0]
        months = "JAN FEB MAR APR MAY JUN JUL AUG SEP OCT NOV DEC".split()

        def stamp(offset):
            t = datetime.datetime.now(datetime.timezone(offset))
            return b"%02d-%s-%02d %02d:%02d" % (t.day, months[t.month - 1].encode(), t.year % 100,
                                                t.hour, t.minute)

        # Zones a day apart: what the stamp shows is the zone's time, or a
        # minute later when the run crossed into the next one.
        for rule, offset in (("AAA-11", 11), ("BBB+13", -13)):
            with self.subTest(rule):
                self.fresh_dir()
                make(self)
                first = stamp(datetime.timedelta(hours=offset))
                r = self.run_modcat(*args, env={"TZ": rule})
                last = stamp(datetime.timedelta(hours=offset))
                self.assertEqual(r.returncode, 90, r.stderr)
                line = self.read("CATASTRO.TXT").split(b"\r\n")[0]
                self.assertIn(line[:15], (first, last), line)


if __name__ == "__main__":
    unittest.main()
