"""Runs that overlap in one host directory: one that writes runs alone, the
others wait for it (saying so after a second) up to --wait seconds, and a
killed run's scratch files are removed by the next one."""

import fcntl
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from hostdir import (MODCAT, NORVEX_ONE_LANGUAGE, WINDOWS, HostDirTest, module_blocks,  # noqa: E402
                     plain_env, shown_path)
from savehost import catalogue, compile_source  # noqa: E402

MODULES = 40  # four batches of twelve, the last partial


def old_screen(n):
    return b"old help screen of module %03d\r\n" % n * 30


def new_screen(n):
    # Longer than the old one, so that a file read while SAVE writes it would
    # show the new start and the old tail.
    return b"new help screen of module %03d, as the catalogue holds it\n" % n * 40


class RunLockTest(HostDirTest):

    def setUp(self):
        super().setUp()
        self.host = {"NORVEX.CFG": NORVEX_ONE_LANGUAGE,
                     "MODINFO.MSG": b"".join(module_blocks(n) for n in range(1, MODULES + 1))}
        for n in range(1, MODULES + 1):
            self.host["M%03d.MDF" % n] = b"Module Name: Module %d\r\n" % n
            self.host["M%03d.IBM" % n] = old_screen(n)
        self.lay_out()

    def lay_out(self, extra=None):
        for name in os.listdir(self.dir):
            os.remove(self.path(name))
        for name, data in {**self.host, **(extra or {})}.items():
            self.write(name, data)

    def snapshot(self):
        return {name: self.read(name) for name in self.files()}

    def differences(self, got, want):
        """The names whose bytes differ between two snapshots (short, where
        the whole files would fill the screen)."""
        return sorted(n for n in set(got) | set(want) if got.get(n) != want.get(n))

    def start(self, *args, stderr=subprocess.PIPE):
        return subprocess.Popen([MODCAT, *args], cwd=self.dir, env=plain_env(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr)

    def hold_lock(self, kind):
        """Holds the run lock as a run would; released by the returned call.
        On Windows the lock is byte 0 of the hidden file .modcat-lock, which
        Wine locks with a POSIX record lock of the same byte as well: held
        here as a lock of the open file, which no close of another descriptor
        of this process drops. The run that opens the file removes it when it
        ends, so a hold serves one run."""
        if WINDOWS:
            lock_file = self.path(".modcat-lock")
            fd = os.open(lock_file, os.O_RDWR | os.O_CREAT, 0o600)
            lock_type = fcntl.F_WRLCK if kind == fcntl.LOCK_EX else fcntl.F_RDLCK
            # struct flock: type, whence, start, length, pid (0), padding
            fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi4x", lock_type, 0, 0, 1, 0))
            self.addCleanup(lambda: os.path.exists(lock_file) and os.remove(lock_file))
        else:
            fd = os.open(self.dir, os.O_RDONLY | os.O_DIRECTORY)
            fcntl.flock(fd, kind | fcntl.LOCK_NB)  # never waits: no run is under way
        released = []

        def release():
            if not released:
                released.append(True)
                os.close(fd)
        self.addCleanup(release)
        return release

    def serial_result(self, modes):
        """MODINFO.MSG after the runs of modes (each a list of arguments) one
        after the other, in a copy of the host."""
        saved = self.dir
        self.fresh_dir()
        try:
            self.lay_out(getattr(self, "extra", None))
            for args in modes:
                r = self.run_modcat(*args)
                self.assertEqual(r.returncode, 0, r.stderr)
            return self.snapshot()
        finally:
            self.dir = saved

    def run_together(self, modes):
        procs = [self.start(*args) for args in modes]
        for proc in procs:
            _, err = proc.communicate(timeout=120)
            self.assertEqual(proc.returncode, 0, err)

    def test_overlapping_build_runs_end_as_one_run(self):
        want = self.serial_result([[]])
        for runs, trials in ((2, 8), (4, 4), (8, 3)):
            for trial in range(trials):
                with self.subTest(runs=runs, trial=trial):
                    self.lay_out()
                    self.run_together([[]] * runs)
                    # Nothing else is left either: no temporary file, junk
                    # link or record.
                    self.assertEqual(self.differences(self.snapshot(), want), [])

    def test_build_and_save_together_store_no_torn_help_text(self):
        modules = {n: dict(base=b"M%03d" % n, ibm=new_screen(n)) for n in range(1, MODULES + 1)}
        self.extra = {"MODINFO.MCV": compile_source(catalogue(modules))}
        # Either run may go first; each outcome is that of the two in turn.
        outcomes = [self.serial_result([[], ["SAVE"]]), self.serial_result([["SAVE"], []])]
        self.assertNotEqual(outcomes[0], outcomes[1])
        for trial in range(10):
            with self.subTest(trial=trial):
                self.lay_out(self.extra)
                self.run_together([[], ["SAVE"]] if trial % 2 else [["SAVE"], []])
                got = self.snapshot()
                self.assertTrue(got in outcomes, [self.differences(got, o) for o in outcomes])

    def test_waits_for_the_run_that_holds_the_directory(self):
        release = self.hold_lock(fcntl.LOCK_EX)
        before = self.snapshot()
        with tempfile.TemporaryFile() as err:
            proc = self.start("--wait=120", stderr=err)
            self.addCleanup(lambda: proc.poll() is None and proc.kill())
            line = ("modcat: waiting for another modcat run in '%s'\n" %
                    shown_path(os.path.realpath(self.dir))).encode()
            deadline = time.monotonic() + 60
            while os.pread(err.fileno(), 4096, 0) != line:
                self.assertLess(time.monotonic(), deadline, os.pread(err.fileno(), 4096, 0))
                self.assertIsNone(proc.poll())
                time.sleep(0.05)
            self.assertEqual(self.snapshot(), before)  # nothing read or written yet
            release()
            self.assertEqual(proc.wait(timeout=120), 0)
            text = os.pread(err.fileno(), 65536, 0)
        self.assertTrue(text.startswith(line))
        self.assertEqual(text.count(b"waiting"), 1)
        self.assertNotEqual(self.read("MODINFO.MSG"), before["MODINFO.MSG"])

    def test_a_wait_that_runs_out_touches_nothing(self):
        before = self.snapshot()
        gave_up = ("modcat: gave up after %%d second%%s waiting for another modcat run in '%s'; "
                   "nothing was done\n" % shown_path(os.path.realpath(self.dir)))
        cases = [
            # lock held by another run, arguments, whether they must wait
            (fcntl.LOCK_EX, ["--wait=1"], True),
            (fcntl.LOCK_EX, ["--wait=0", "-n"], True),
            (fcntl.LOCK_EX, ["--wait=0", "--check"], True),
            (fcntl.LOCK_SH, ["--wait=0"], True),
            (fcntl.LOCK_SH, ["--wait=0", "SAVE"], True),
            # Runs that only read go beside one another.
            (fcntl.LOCK_SH, ["--wait=0", "-n"], False),
            (fcntl.LOCK_SH, ["--wait=0", "--check"], False),
        ]
        for kind, args, waits in cases:
            with self.subTest(args=args, shared=kind == fcntl.LOCK_SH):
                release = self.hold_lock(kind)
                try:
                    r = self.run_modcat(*args)
                finally:
                    release()
                if waits:
                    seconds = int(args[0].split("=")[1])
                    self.assertEqual(r.returncode, 75)
                    self.assertEqual(r.stdout, b"")
                    self.assertEqual(r.stderr.decode(),
                                     gave_up % (seconds, "" if seconds == 1 else "s"))
                else:
                    self.assertIn(r.returncode, (0, 1), r.stderr)
                    self.assertNotIn(b"waiting", r.stderr)
                self.assertEqual(self.snapshot(), before)
        # Runs that name the directory otherwise meet the same lock.
        base = os.path.basename(self.dir)
        spellings = [os.path.join("..", base, "."), os.path.realpath(self.dir)]
        if WINDOWS:
            spellings.append("..\\" + base.upper())
        for spelling in spellings:
            with self.subTest(spelling=spelling):
                release = self.hold_lock(fcntl.LOCK_EX)
                try:
                    r = self.run_modcat("--wait=0", "-C", spelling)
                finally:
                    release()
                self.assertEqual(r.returncode, 75, r.stderr)
                self.assertEqual(self.snapshot(), before)

    @unittest.skipUnless(WINDOWS, "only Windows locks a file of its own")
    def test_another_file_under_the_lock_files_name_is_left_alone(self):
        warning = ("modcat: warning: '%s' cannot be locked ('.modcat-lock' is not modcat's lock "
                   "file): other modcat runs are not kept out\n" %
                   shown_path(os.path.realpath(self.dir))).encode()
        self.write(".modcat-lock", b"someone's notes")
        r = self.run_modcat("-n")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(warning, r.stderr)
        self.assertEqual(self.read(".modcat-lock"), b"someone's notes")

    def test_the_next_run_removes_what_a_killed_run_left(self):
        # Another program's temporary file, two days old, and a fresh one.
        self.write("TEMP0000.$$$", b"another program's, old")
        two_days_ago = time.time() - 2 * 24 * 3600
        os.utime(self.path("TEMP0000.$$$"), (two_days_ago, two_days_ago))
        self.write("TEMP0001.$$$", b"another program's, new")
        # The run is killed with its temporary file made, in the middle of a
        # source large enough to take a while (larger on a machine that
        # finishes first).
        msg = self.read("MODINFO.MSG")
        filler = 8 << 20
        while True:
            self.write("MODINFO.MSG", msg + b"\r\nBIG {" + b"x" * filler + b"} T\r\n\r\n")
            proc = self.start(stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 60
            while "TEMP0002.$$$" not in self.files() and proc.poll() is None:
                self.assertLess(time.monotonic(), deadline, "no temporary file made")
                time.sleep(0.0005)
            proc.kill()
            proc.wait(timeout=60)
            if "TEMP0002.$$$" in self.files():
                break
            self.assertLess(filler, 256 << 20, "the run was never met with its temporary file")
            filler *= 2
        self.assertIn(".modcat-scratch", self.files())
        os.remove(self.path("MODINFO.MSG"))
        self.write("MODINFO.MSG", msg)

        r = self.run_modcat()
        self.assertEqual(r.returncode, 0, r.stderr)
        warnings = [line for line in r.stderr.decode().splitlines() if "TEMP" in line]
        self.assertEqual(warnings, [
            "modcat: warning: removed 'TEMP0002.$$$' left by an interrupted run",
            "modcat: warning: 'TEMP0000.$$$' (22 bytes) is over a day old and no modcat run "
            "noted it: remove it once no program uses it"])
        self.assertEqual(sorted(set(self.files()) - set(self.host)),
                         ["TEMP0000.$$$", "TEMP0001.$$$"])
        self.assertEqual(self.read("TEMP0000.$$$"), b"another program's, old")
        self.assertEqual(self.read("TEMP0001.$$$"), b"another program's, new")


if __name__ == "__main__":
    unittest.main()
