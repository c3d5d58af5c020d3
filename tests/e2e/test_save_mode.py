"""SAVE mode of the built program, end to end, on compiled files made by mcvmake."""

import os
import resource
import signal
import struct
import subprocess
import sys
import unittest
import uuid

sys.path.insert(0, os.path.dirname(__file__))
from hostdir import (MODCAT, NORVEX_ONE_LANGUAGE, WINDOWS, HostDirTest,  # noqa: E402
                     file_name, posix_only, screen_text)
from savehost import announcements, catalogue, compile_source, fixture  # noqa: E402


class SaveModeTest(HostDirTest):

    def install(self, modules, count=200, name="MODINFO.MCV"):
        self.write(name, compile_source(catalogue(modules, count)))

    def saved_files(self):
        return [f for f in self.files() if f not in ("MODINFO.MCV", "CATASTRO.TXT")]

    def test_help_files_written_byte_for_byte(self):
        screen = fixture("WEATHER.ANS")
        stored = screen.replace(b"\r", b"")  # the message source keeps no CR
        modules = {
            1: dict(name=b"Weather", base=b"WEATHER", ibm=b"ibm\nscreen\n", ans=screen,
                    asc=b"plain\n"),
            2: dict(base=b"NOANS", ibm=b"abc", asc=b"xyz"),  # empty .ANS: nothing for it
            3: dict(base=b"SHORT", ibm=b"ab", ans=b"\n", asc=b"a\nb"),  # 2 characters are empty
            57: dict(base=b"LAST", asc=b"slot 56 of 200"),
        }
        self.install(modules)
        self.write("NOANS.ANS", b"kept on disk")  # its text is empty: left alone
        self.write("weather.ibm", b"an older screen that is longer than the new one")
        r = self.run_modcat("/save")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, b"")
        self.assertEqual(r.stdout, announcements([
            ("WEATHER", "IBM"), ("WEATHER", "ANS"), ("WEATHER", "ASC"),
            ("NOANS", "IBM"), ("NOANS", "ASC"), ("SHORT", "ASC"), ("LAST", "ASC")]))
        # An existing file is replaced under the name it has, whatever its case.
        self.assertEqual(self.saved_files(), ["LAST.ASC", "NOANS.ANS", "NOANS.ASC", "NOANS.IBM",
                                              "SHORT.ASC", "WEATHER.ANS", "WEATHER.ASC",
                                              "weather.ibm"])
        self.assertEqual(self.read("weather.ibm"), b"ibm\nscreen\n")
        self.assertEqual(self.read("WEATHER.ANS"), stored)
        self.assertEqual(self.read("WEATHER.ASC"), b"plain\n")
        self.assertEqual(self.read("NOANS.IBM"), b"abc")
        self.assertEqual(self.read("NOANS.ANS"), b"kept on disk")
        self.assertEqual(self.read("SHORT.ASC"), b"a\nb")
        self.assertEqual(self.read("LAST.ASC"), b"slot 56 of 200")

    def test_long_texts(self):
        whole = bytes(0x20 + i % 90 for i in range(10239))  # the most build mode stores
        longer = bytes(0x20 + i % 90 for i in range(12000))  # more than the buffer holds
        self.install({1: dict(base=b"BIG", ibm=whole, ans=longer)})
        r = self.run_modcat("SAVE")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.read("BIG.IBM"), whole)
        self.assertEqual(self.read("BIG.ANS"), longer[:10238] + b"*")

    def test_base_names_that_are_no_safe_file_names(self):
        # The compiled file is untrusted: each of these is announced, warned
        # about and not written, and the run ends with status 1; a safe name
        # after them still is written.
        escape = "../modcat-escape-%s" % uuid.uuid4().hex[:8]
        os.mkdir(self.path("sub"))
        unsafe = [escape.encode(), b"sub\\X", b"sub/Y", b"C:Z", b"", b"*", b"?", b"A B", b"X\nY",
                  b"\x1b[2J", b"DEL\x7f", b"a.b", b".", b"Q\"", b"P+", b"C,D", b"S;T", b"<",
                  b"=", b">", b"[]", b"|", b"x" * 115, b"NINECHARS", b"con", b"Com1", b"lpt9",
                  b"NUL", b"aux", b"PRN"]
        modules = {n + 1: dict(base=base, ibm=b"text %d" % n) for n, base in enumerate(unsafe)}
        modules[len(unsafe) + 1] = dict(base=b"OK\xc9", ibm=b"after them")
        self.install(modules)
        r = self.run_modcat("save")
        self.assertEqual(r.returncode, 1, r.stderr)
        # Each is announced (the screen shows control bytes as glyphs).
        self.assertEqual(r.stdout.count(b"SAVING "), len(unsafe) + 1)
        self.assertTrue(r.stdout.startswith(announcements([(escape, "IBM")])))
        self.assertTrue(r.stdout.endswith("SAVING OK\u2554.IBM\n".encode()), r.stdout)
        self.assertFalse(os.path.exists(os.path.join(self.dir, escape + ".IBM")))
        self.assertEqual(os.listdir(self.path("sub")), [])
        self.assertEqual(sorted(os.listdir(os.fsencode(self.dir))),
                         [b"MODINFO.MCV", file_name(b"OK\xc9.IBM"), b"sub"])
        warnings = r.stderr.decode("latin-1").splitlines()
        self.assertEqual(len(warnings), len(unsafe), warnings)
        for line in warnings:
            self.assertRegex(line, r"^modcat: warning: not saved '.*\.IBM': the base name is no "
                                   r"safe file name$")
        self.assertIn("'X\\x0AY.IBM'", warnings[unsafe.index(b"X\nY")])

    @posix_only("Wine shows a Linux symbolic link as the file it names")
    def test_help_file_named_by_a_symbolic_link_is_not_written_through(self):
        os.mkdir(self.path("elsewhere"))
        self.write("elsewhere/precious", b"must stay")
        os.symlink("elsewhere/precious", self.path("LINK.IBM"))
        os.symlink("elsewhere/new", self.path("LINK.ASC"))  # dangling: nothing is created
        self.install({1: dict(base=b"LINK", ibm=b"ibm text", ans=b"ans text", asc=b"asc text")})
        r = self.run_modcat("SAVE")
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stdout, announcements([("LINK", "IBM"), ("LINK", "ANS"),
                                                  ("LINK", "ASC")]))
        self.assertEqual(r.stderr, b"modcat: warning: not saved 'LINK.IBM': it is a symbolic link\n"
                                   b"modcat: warning: not saved 'LINK.ASC': it is a symbolic link\n")
        self.assertEqual(self.read("elsewhere/precious"), b"must stay")
        self.assertEqual(os.listdir(self.path("elsewhere")), ["precious"])
        self.assertTrue(os.path.islink(self.path("LINK.IBM")))
        self.assertEqual(self.read("LINK.ANS"), b"ans text")

    def test_existing_help_file_is_replaced_whole(self):
        # A new file under the name, with the old one's permission bits; a
        # hard link planted under the name is replaced, not written through.
        self.write("KEPT.IBM", b"an old text, much longer than the new one")
        os.chmod(self.path("KEPT.IBM"), 0o640)
        os.link(self.path("KEPT.IBM"), self.path("other-name"))
        self.install({1: dict(base=b"KEPT", ibm=b"new")})
        for _ in range(2):
            r = self.run_modcat("SAVE")
            self.assertEqual(r.returncode, 0, r.stderr)
            st = os.stat(self.path("KEPT.IBM"))
            self.assertEqual(st.st_nlink, 1)
            if not WINDOWS:  # which keeps no permission bits but read-only
                self.assertEqual(st.st_mode & 0o7777, 0o640)
            self.assertEqual(self.read("KEPT.IBM"), b"new")
            self.assertEqual(self.read("other-name"), b"an old text, much longer than the new one")
            self.assertEqual(self.files(), ["KEPT.IBM", "MODINFO.MCV", "other-name"])

    def test_help_file_that_cannot_be_created_is_skipped(self):
        self.install({1: dict(base=b"DIR", ibm=b"ibm text", asc=b"asc text")})
        os.mkdir(self.path("DIR.IBM"))
        r = self.run_modcat("SAVE")
        self.assertEqual((r.returncode, r.stderr),
                         (1, b"modcat: warning: not saved 'DIR.IBM': a directory has its name\n"))
        self.assertEqual(r.stdout, announcements([("DIR", "IBM"), ("DIR", "ASC")]))
        self.assertEqual(self.read("DIR.ASC"), b"asc text")

    def test_help_file_cut_short_ends_the_run(self):
        # A file-size limit makes the write fail part way (the signal it would
        # raise is ignored, as a full disk would fail it).
        self.install({1: dict(base=b"FULL", ibm=b"x" * 3000), 2: dict(base=b"NEXT", ibm=b"x" * 9)})

        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (2048, 2048))

        env = dict(os.environ, MODCAT_DISPLAY="plain")
        env.pop("MCVPATH", None)
        r = subprocess.run([MODCAT, "SAVE"], cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                           preexec_fn=limited, restore_signals=False)
        self.assertEqual(r.returncode, 90, r.stderr)
        self.assertIn(b'EXPORT_HELP: CAN\'T WRITE "FULL.IBM"', r.stderr)
        self.assertFalse(os.path.exists(self.path("NEXT.IBM")))

    def test_compiled_file_through_mcvpath(self):
        os.mkdir(self.path("msgs"))
        self.install({1: dict(base=b"VIAPATH", ibm=b"found it")}, name="msgs/MODINFO.MCV")
        r = self.run_modcat("SAVE", env={"MCVPATH": "msgs"})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.read("VIAPATH.IBM"), b"found it")
        self.assertEqual(self.files(), ["VIAPATH.IBM", "msgs"])

    def test_fewer_than_1111_messages_ends_with_context(self):
        # Modules 1 and 2 only: 121 messages, so slot 2 asks for message 123.
        self.install({1: dict(base=b"ONE", ibm=b"one"), 2: dict(base=b"TWO", asc=b"two")}, count=2)
        dump = self.path("screen.bin")
        r = self.run_modcat("SAVE", env={"MODCAT_SCREEN_DUMP": dump})
        self.assertEqual(r.returncode, 90)
        self.assertTrue(r.stdout.startswith(announcements([("ONE", "IBM"), ("TWO", "ASC")])),
                        r.stdout)
        self.assertIn(b"MESSAGE NUMBER 123 OUT OF RANGE IN MODINFO.MCV", r.stderr)
        self.assertIn(b",MSG:MODINFO.MCV/120\n", r.stderr)
        self.assertEqual(self.read("ONE.IBM"), b"one")
        self.assertEqual(self.read("TWO.ASC"), b"two")
        log = self.read("CATASTRO.TXT").split(b"\r\n")
        self.assertEqual(len(log), 3, log)
        self.assertRegex(log[0], rb"^\d\d-[A-Z]{3}-\d\d \d\d:\d\d:\d\d "
                                 rb"MESSAGE NUMBER 123 OUT OF RANGE IN MODINFO\.MCV$")
        self.assertEqual(log[1:], [b",MSG:MODINFO.MCV/120", b""])
        with open(dump, "rb") as f:
            screen = f.read()
        box = [screen_text(screen, row, 12, 70).rstrip() for row in range(10, 15)]
        self.assertIn(",MSG:MODINFO.MCV/120", box)

    def test_missing_or_damaged_compiled_file(self):
        good = compile_source(catalogue({1: dict(base=b"A", ibm=b"abc")}, count=1))
        trailer = good[-16:]
        lying = good[:-16] + trailer[:12] + struct.pack("<hh", 2, 30000)
        cases = [
            (None, b'CANNOT FIND "MODINFO.MCV"'),
            (good[:10], b'CANNOT READ "MODINFO.MCV" VARIABLES'),
            (good[:len(good) // 2], b'"MODINFO.MCV"'),
            (lying, b'IMPOSSIBLE COUNTS (2 LANGUAGES, 30000 MESSAGES) IN "MODINFO.MCV"'),
        ]
        for data, message in cases:
            with self.subTest(message=message):
                self.setUp()
                if data is not None:
                    self.write("MODINFO.MCV", data)
                else:  # a host's directory, or SAVE would not start
                    self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
                r = self.run_modcat("SAVE")
                self.assertEqual(r.returncode, 90, r.stderr)
                self.assertIn(message, r.stderr)
                # The open failed, so no compiled file is reported as the context.
                self.assertNotIn(b",MSG:", r.stderr)
                self.assertEqual(self.read("CATASTRO.TXT").count(b"\r\n"), 1)
                self.assertEqual(r.stdout, b"")


if __name__ == "__main__":
    unittest.main()
