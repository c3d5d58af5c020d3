"""SAVE over a tree of existing help files, ended from outside: killed at any
moment, cut by a file-size limit, or out of room on a small full file system.
Afterwards every help file holds its old text or its new one, never an empty,
cut or mixed one; and the next run completes."""

import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from hostdir import MODCAT, WINDOWS, HostDirTest, plain_env, posix_only  # noqa: E402
from savehost import catalogue, compile_source  # noqa: E402

MODULES = 60
KINDS = ("IBM", "ANS", "ASC")
# Fewer under Wine, where a whole run takes seconds rather than a tenth of one.
TRIALS = 8 if WINDOWS else 24
# What a killed run may leave besides the help files: its scratch file and the
# record of it; on Windows, for a moment, the run lock's file, which goes once
# the system has closed the dead run's handles.
LEFTOVER = re.compile(r"REPL\d{4}\.\$\$\$$|\.modcat-scratch$|\.modcat-lock$")


def text(n, kind, new):
    """Texts of many sizes, up to nearly the most a help screen holds, so that
    some writes take several system calls."""
    size = 40 + (n * 977 + len(kind) * 131) % 9000
    fill = b"new " if new else b"OLD."
    return (b"%s %d %s " % (fill, n, kind.encode()) + fill * size)[:size]


OLD = {"M%02d.%s" % (n, k): text(n, k, False) for n in range(1, MODULES + 1) for k in KINDS}
NEW = {"M%02d.%s" % (n, k): text(n, k, True) for n in range(1, MODULES + 1) for k in KINDS}
ORDER = ["M%02d.%s" % (n, k) for n in range(1, MODULES + 1) for k in KINDS]


class SaveCrashTest(HostDirTest):

    @classmethod
    def setUpClass(cls):
        cls.mcv = compile_source(catalogue({
            n: dict(base=b"M%02d" % n, **{k.lower(): NEW["M%02d.%s" % (n, k)] for k in KINDS})
            for n in range(1, MODULES + 1)}))

    def tree(self, d):
        for name, data in OLD.items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)
        with open(os.path.join(d, "MODINFO.MCV"), "wb") as f:
            f.write(self.mcv)

    def assert_old_or_new(self, d, leftovers_allowed=True):
        seen = {"old": 0, "new": 0}
        for name in sorted(os.listdir(d)):
            if name == "MODINFO.MCV" or name == "CATASTRO.TXT":
                continue
            if name not in OLD:
                self.assertTrue(leftovers_allowed and LEFTOVER.match(name), name)
                continue
            with open(os.path.join(d, name), "rb") as f:
                got = f.read()
            self.assertIn(got, (OLD[name], NEW[name]), "%s is neither old nor new" % name)
            seen["old" if got == OLD[name] else "new"] += 1
        self.assertEqual(sum(seen.values()), len(OLD), "a help file went missing")
        return seen

    def run_save(self, d, preexec=None, timeout=120):
        return subprocess.run([MODCAT, "SAVE"], cwd=d, env=plain_env(), stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=timeout,
                              preexec_fn=preexec)

    def complete(self, d):
        # It also removes whatever a killed run left.
        r = self.run_save(d)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assert_old_or_new(d, leftovers_allowed=False)
        for name, data in NEW.items():
            with open(os.path.join(d, name), "rb") as f:
                self.assertEqual(f.read(), data, name)

    def test_killed_save_leaves_every_help_file_old_or_new(self):
        seen_new = set()
        for i in range(TRIALS):
            with self.subTest(trial=i):
                self.fresh_dir()
                self.tree(self.dir)
                inodes = {name: os.stat(self.path(name)).st_ino for name in OLD}
                proc = subprocess.Popen([MODCAT, "SAVE"], cwd=self.dir, env=plain_env(),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
                # Trial i kills the run once the i-th part of the files is
                # replaced (counted, not timed, so a loaded machine spreads the
                # kills the same way), some trials a moment later.
                watch = self.path(ORDER[(i * len(ORDER)) // TRIALS])
                deadline = time.monotonic() + 120
                while proc.poll() is None and time.monotonic() < deadline:
                    try:
                        if os.stat(watch).st_ino != inodes[os.path.basename(watch)]:
                            break
                    except FileNotFoundError:
                        self.fail("%s went missing during the run" % watch)
                    time.sleep(0.0002)
                time.sleep(0.0005 * (i % 3))
                proc.kill()
                proc.wait(timeout=60)
                seen_new.add(self.assert_old_or_new(self.dir)["new"])
                self.complete(self.dir)
        # The kills met the run at different moments.
        self.assertGreater(len(seen_new), 3, sorted(seen_new))

    @posix_only("a POSIX file-size limit")
    def test_file_size_limit(self):
        # The limit cuts the writes of the larger texts: the write fails as on
        # a full disk (the program ignores the signal the limit raises) and
        # the run ends through its fatal error, which removes its scratch file.
        for limit in (0, 100, 1000, 3000, 6000, 9000):
            with self.subTest(limit=limit):
                self.fresh_dir()
                self.tree(self.dir)
                r = self.run_save(self.dir, lambda: resource.setrlimit(resource.RLIMIT_FSIZE,
                                                                       (limit, limit)))
                self.assertEqual(r.returncode, 90, r.stderr)
                self.assertIn(b"EXPORT_HELP: CAN'T WRITE", r.stderr)
                self.assert_old_or_new(self.dir, leftovers_allowed=False)
                self.complete(self.dir)

    def test_small_full_file_system(self):
        mnt = tempfile.mkdtemp(prefix="modcat-fs-")
        self.addCleanup(shutil.rmtree, mnt, True)
        size = 2 << 20
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,nr_inodes=400" % size,
                            "tmpfs", mnt], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=60)
        if r.returncode != 0:
            self.skipTest("no small file system can be mounted here: %s" % r.stdout.decode())
        self.addCleanup(subprocess.run, ["umount", mnt], timeout=60)
        d = os.path.join(mnt, "host")
        os.mkdir(d)
        self.tree(d)
        free = os.statvfs(mnt)
        room = free.f_bavail * free.f_frsize
        # Fill levels from no room at all to nearly enough for every new file.
        for left in (0, 4096, 16384, 65536, 262144, 524288, room // 2):
            with self.subTest(left=left):
                for name, data in OLD.items():
                    with open(os.path.join(d, name), "wb") as f:
                        f.write(data)
                filler = os.path.join(mnt, "filler")
                with open(filler, "wb") as f:
                    try:
                        f.write(b"\0" * max(0, room - left))
                    except OSError:
                        pass
                r = self.run_save(d)
                self.assertIn(r.returncode, (0, 1, 90), r.stderr)
                seen = self.assert_old_or_new(d, leftovers_allowed=False)
                if r.returncode == 0:
                    self.assertEqual(seen["new"], len(NEW))
                os.remove(filler)
                for name in os.listdir(d):
                    if LEFTOVER.match(name):
                        os.remove(os.path.join(d, name))
        self.complete(d)


if __name__ == "__main__":
    unittest.main()
