"""Files someone else planted in the host directory: links, FIFOs, devices,
files the run may not read, a directory it may not write. For each, the exit
status, the words on standard error and the files afterwards; never a write
outside the directory and never a hang (every run has a timeout, and one that
passes fails the test)."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from hostdir import (MODCAT, NORVEX_ONE_LANGUAGE, WINDOWS, HostDirTest,  # noqa: E402
                     module_blocks, plain_env)
from savehost import catalogue, compile_source  # noqa: E402

NOBODY = 65534
ROOT = os.geteuid() == 0
# Wine shows a Linux symbolic link as the file it names, and keeps no owner or
# permission bits: the cases of links, other users and modes are POSIX's.
POSIX = not WINDOWS
OLD = module_blocks(1, ibm=b"stored ibm", ans=b"stored ans", asc=b"stored asc")


def as_nobody():
    os.setgid(NOBODY)
    os.setgroups([])
    os.setuid(NOBODY)


def nobody_can_run():
    """Whether another user may run the built program here (a checkout in a
    home directory of mode 0700 keeps it out)."""
    if not ROOT:
        return False
    try:
        r = subprocess.run([MODCAT, "--version"], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30,
                           preexec_fn=as_nobody, cwd="/")
    except OSError:
        return False
    return r.returncode == 0


AS_NOBODY = nobody_can_run()


class PlantedFilesTest(HostDirTest):

    def setUp(self):
        super().setUp()
        self.outside = tempfile.mkdtemp(prefix="modcat-outside-")
        self.addCleanup(shutil.rmtree, self.outside, True)
        self.precious = os.path.join(self.outside, "precious")
        with open(self.precious, "wb") as f:
            f.write(b"not the program's to write")

    def build_host(self, module_name=True):
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        self.write("MAILER.MDF", b"Module Name: Sample Mail\r\n" if module_name else b"; none\r\n")
        self.write("MODINFO.MSG", OLD)

    def save_host(self):
        self.write("MODINFO.MCV", compile_source(catalogue(
            {1: dict(base=b"MAILER", ibm=b"new ibm", ans=b"new ans", asc=b"new asc")})))

    def run_in_host(self, *args, user=None):
        try:
            return subprocess.run([MODCAT, *args], cwd=self.dir, env=plain_env(),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=30, preexec_fn=user)
        except subprocess.TimeoutExpired:
            self.fail("the run hung")

    def outside_intact(self):
        self.assertEqual(os.listdir(self.outside), ["precious"])
        with open(self.precious, "rb") as f:
            self.assertEqual(f.read(), b"not the program's to write")

    def check(self, r, code, words):
        self.assertEqual(r.returncode, code, r.stderr)
        for w in words:
            self.assertIn(w, r.stderr)
        self.outside_intact()

    def test_crash_log_is_appended_only_as_a_file_of_its_own(self):
        # The description file has no module name: the run ends fatally and
        # would append its line to CATASTRO.TXT.
        cases = [
            ("hard link", lambda p: os.link(self.precious, p), b"Too many links"),
            ("FIFO", os.mkfifo, b"Is a FIFO, not a file"),
        ]
        if POSIX:
            cases += [
                ("symbolic link", lambda p: os.symlink(self.precious, p), b"Is a symbolic link"),
                ("link to nothing", lambda p: os.symlink(os.path.join(self.outside, "new"), p),
                 b"Is a symbolic link"),
            ]
        for what, plant, why in cases:
            with self.subTest(what):
                self.fresh_dir()
                self.build_host(module_name=False)
                plant(self.path("CATASTRO.TXT"))
                r = self.run_in_host()
                self.check(r, 90, [b"(Can't open CATASTRO.TXT)",
                                   b"cannot open CATASTRO.TXT: " + why])
                self.assertEqual(self.read("MODINFO.MSG"), OLD)

    def test_message_source_planted_or_owned_by_another(self):
        new_ibm = b"\x1b[1m the help \x1b[0m"
        cases = [
            # what, plant (given the path), status, words, check afterwards
            ("FIFO", os.mkfifo, 90,
             [b"modcat: MODINFO.MSG is a FIFO, not a file", b'APPLYEM: CAN\'T OPEN "MODINFO.MSG"'],
             lambda: self.assertTrue(os.path.exists(self.path("MODINFO.MSG")))),
            ("hard link", lambda p: os.link(p, os.path.join(self.outside, "second")), 0, [],
             lambda: self.assertEqual(self.read_outside("second"), OLD)),
        ]
        if POSIX:
            cases.append(("own symbolic link", self.link_own, 0, [],
                          lambda: (self.assertTrue(os.path.islink(self.path("MODINFO.MSG"))),
                                   self.assertIn(b"MAILER", self.read_outside("source")))))
        if ROOT and POSIX:
            cases += [
                ("another user's symbolic link", self.link_others, 90,
                 [b"modcat: MODINFO.MSG is a symbolic link to '" +
                  os.path.join(self.outside, "source").encode() + b"' made by another user"],
                 lambda: self.assertEqual(self.read_outside("source"), OLD)),
                ("another user's file, mode 0600", self.give_away, 0, [], self.still_given_away),
            ]
        for what, plant, code, words, after in cases:
            with self.subTest(what):
                self.fresh_dir()
                self.build_host()
                self.write("MAILER.IBM", new_ibm)
                if what == "FIFO":
                    os.remove(self.path("MODINFO.MSG"))
                plant(self.path("MODINFO.MSG"))
                r = self.run_in_host()
                self.assertEqual(r.returncode, code, r.stderr)
                for w in words:
                    self.assertIn(w, r.stderr)
                after()
                self.assertEqual(os.listdir(self.outside).count("precious"), 1)

    def read_outside(self, name):
        with open(os.path.join(self.outside, name), "rb") as f:
            return f.read()

    def link_own(self, path):
        shutil.move(path, os.path.join(self.outside, "source"))
        os.symlink(os.path.join(self.outside, "source"), path)

    def link_others(self, path):
        self.link_own(path)
        os.lchown(path, NOBODY, NOBODY)

    def give_away(self, path):
        os.chown(path, NOBODY, NOBODY)
        os.chmod(path, 0o600)

    def still_given_away(self):
        st = os.stat(self.path("MODINFO.MSG"))
        self.assertEqual((st.st_uid, st.st_gid, st.st_mode & 0o7777), (NOBODY, NOBODY, 0o600))
        self.assertIn(b"Sample Mail", self.read("MODINFO.MSG"))

    def test_configuration_and_compiled_file_that_are_fifos_end_the_run(self):
        for mode, name, message in [("build", "NORVEX.CFG", b"CANNOT FIND NORVEX.CFG"),
                                    ("SAVE", "MODINFO.MCV", b'CANNOT FIND "MODINFO.MCV"')]:
            with self.subTest(name):
                self.fresh_dir()
                self.build_host() if mode == "build" else self.save_host()
                os.remove(self.path(name))
                os.mkfifo(self.path(name))
                if mode == "SAVE":
                    # A host's directory: a FIFO alone is no compiled file,
                    # and a folder with nothing else is refused before it.
                    self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
                r = self.run_in_host(*([] if mode == "build" else ["SAVE"]))
                self.check(r, 90, [message, b"modcat: " + name.encode() +
                                   b" is a FIFO, not a file"])

    def test_help_files_build_mode_cannot_read_keep_their_stored_text(self):
        cases = [
            ("FIFO", lambda p: os.mkfifo(p), b"MAILER.IBM is a FIFO, not a file"),
            ("device", lambda p: os.symlink("/dev/zero", p), b"MAILER.IBM is a device, not a file"),
            ("directory", os.mkdir, b"MAILER.IBM is a directory"),
        ]
        if AS_NOBODY:
            cases.append(("unreadable to the run's user", self.unreadable,
                          b"MAILER.IBM: Permission denied"))
        for what, plant, why in cases:
            with self.subTest(what):
                self.fresh_dir()
                self.build_host()
                self.write("MAILER.ASC", b"read")
                os.mkfifo(self.path("OTHER.MDF"))  # no file: the search passes it over
                plant(self.path("MAILER.IBM"))
                user = None
                if what.startswith("unreadable"):
                    os.chown(self.dir, NOBODY, NOBODY)
                    for name in ("NORVEX.CFG", "MAILER.MDF", "MODINFO.MSG", "MAILER.ASC"):
                        os.chown(self.path(name), NOBODY, NOBODY)
                    user = as_nobody
                r = self.run_in_host(user=user)
                self.check(r, 0, [b"modcat: warning: " + why +
                                  b": its help text in MODINFO.MSG is kept\n"])
                self.assertEqual(self.read("MODINFO.MSG"), module_blocks(
                    1, name=b"Sample Mail", base=b"MAILER", ibm=b"stored ibm", asc=b"read"))

    def unreadable(self, path):
        with open(path, "wb") as f:
            f.write(b"secret")
        os.chmod(path, 0o600)

    def test_help_files_save_mode_cannot_replace_make_status_1(self):
        cases = [
            ("FIFO", os.mkfifo, 1, b"not saved 'MAILER.IBM': it is a FIFO, not a file"),
            ("hard link", lambda p: os.link(self.precious, p), 0, None),
        ]
        if POSIX:
            cases += [
                ("symbolic link", lambda p: os.symlink(self.precious, p), 1,
                 b"not saved 'MAILER.IBM': it is a symbolic link"),
                ("device", lambda p: os.symlink("/dev/null", p), 1,
                 b"not saved 'MAILER.IBM': it is a symbolic link"),
            ]
        for what, plant, code, why in cases:
            with self.subTest(what):
                self.fresh_dir()
                self.save_host()
                plant(self.path("MAILER.IBM"))
                r = self.run_in_host("SAVE")
                self.check(r, code, [why] if why else [])
                self.assertEqual(r.stdout, b"SAVING MAILER.IBM\nSAVING MAILER.ANS\n"
                                           b"SAVING MAILER.ASC\n")
                self.assertEqual(self.read("MAILER.ASC"), b"new asc")
                if code == 0:
                    self.assertEqual(self.read("MAILER.IBM"), b"new ibm")

    @unittest.skipUnless(AS_NOBODY, "needs root, and a build another user may run")
    def test_save_in_a_directory_it_may_not_write(self):
        self.save_host()
        self.write("MAILER.IBM", b"old ibm")
        os.chmod(self.dir, 0o755)
        r = self.run_in_host("SAVE", user=as_nobody)
        self.check(r, 1, [b"not saved 'MAILER.%s': it cannot be created (Permission denied)" % ext
                          for ext in (b"IBM", b"ANS", b"ASC")])
        self.assertEqual(self.files(), ["MAILER.IBM", "MODINFO.MCV"])
        self.assertEqual(self.read("MAILER.IBM"), b"old ibm")


if __name__ == "__main__":
    unittest.main()
