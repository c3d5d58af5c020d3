"""A build run killed at any moment leaves MODINFO.MSG whole: it is always one of
the complete states that the batches produce, and the next run completes,
removing the scratch files the killed one left but no other program's."""

import os
import re
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from hostdir import (MODCAT, NORVEX_ONE_LANGUAGE, WINDOWS, HostDirTest,  # noqa: E402
                     module_blocks, plain_env)

MODULES = 250
BATCH = 12
# Fewer under Wine, where a whole run takes seconds rather than a tenth of one.
TRIALS = 8 if WINDOWS else 24
# What a killed run may leave besides the host's own files: its scratch files
# and the record of them; on Windows, for a moment, the run lock's file, which
# goes once the system has closed the dead run's handles (under Wine, just
# after the process is gone).
LEFTOVER = re.compile(r"^(TEMP\d{4}\.\$\$\$|junk\$\$\$\$\.jnk|\.modcat-scratch|\.modcat-lock)$")
REMOVED = re.compile(rb"^modcat: warning: removed '(\S+)' left by an interrupted run$")


def mdf(name):
    return ("; description\r\nModule Name: %s\r\n" % name).encode()


def help_screen(n):
    line = b"\x1b[1;3%dm Module %03d help line with a brace } and a tilde ~\r\n" % (n % 8, n)
    return line * 6


class CrashConsistencyTest(HostDirTest):

    def setUp(self):
        super().setUp()
        # Another program's temporary file, which no run may take for its own.
        self.host = {"NORVEX.CFG": NORVEX_ONE_LANGUAGE, "TEMP0000.$$$": b"another program's"}
        for n in range(1, MODULES + 1):
            self.host["M%03d.MDF" % n] = mdf("Module %d" % n)
            self.host["M%03d.IBM" % n] = help_screen(n)
        self.host["MODINFO.MSG"] = self.state(0)
        # The complete states, one after each batch (the last batch is partial).
        batches = (MODULES + BATCH - 1) // BATCH
        self.states = [self.state(min(k * BATCH, MODULES)) for k in range(batches + 1)]
        self.trial = 0

    @staticmethod
    def state(applied):
        out = b""
        for n in range(1, MODULES + 2):
            if n <= applied:
                out += module_blocks(n, b"Module %d" % n, b"M%03d" % n, help_screen(n))
            else:
                out += module_blocks(n)
        return out

    def fresh_host(self):
        self.trial += 1
        d = self.path("trial%03d" % self.trial)
        os.mkdir(d)
        for name, data in self.host.items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)
        return d

    def run_to_end(self, d):
        """Runs build mode to its end; the names it says it removed."""
        r = subprocess.run([MODCAT], cwd=d, env=plain_env(), stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=300)
        self.assertEqual(r.returncode, 0, r.stderr)
        removed = [REMOVED.match(line) for line in r.stderr.splitlines()]
        return sorted(m.group(1).decode() for m in removed if m)

    def read_msg(self, d):
        with open(os.path.join(d, "MODINFO.MSG"), "rb") as f:
            return f.read()

    @staticmethod
    def wait_for_swaps(proc, path, count):
        """Returns once MODINFO.MSG has been put in place count times (a new
        file under the name), or the run has ended. Counting the swaps, not the
        time, spreads the kills over the run however loaded the machine is."""
        def stamp():
            try:
                st = os.stat(path)
                return (st.st_ino, st.st_mtime_ns)
            except FileNotFoundError:
                return None
        last = stamp()
        seen = 0
        while seen < count and proc.poll() is None:
            now = stamp()
            if now != last and now is not None:
                seen += 1
                last = now
            time.sleep(0.0002)

    @staticmethod
    def wait_for_scratch(proc, path):
        """Returns with the run stopped (SIGSTOP) while its temporary file
        stands, or once the run has ended. A batch makes the file only where
        its bytes first differ from the file's, so it stands for a short while,
        and a loaded machine can let it go between the look and the kill: the
        run is stopped first and looked at again, and let go on when the file
        was already gone, until a later batch's file is caught."""
        while proc.poll() is None:
            if not os.path.exists(path):
                continue
            proc.send_signal(signal.SIGSTOP)
            if os.path.exists(path):
                return
            proc.send_signal(signal.SIGCONT)

    def test_killed_run_leaves_a_complete_state(self):
        d = self.fresh_host()
        self.run_to_end(d)
        self.assertEqual(self.read_msg(d), self.states[-1])

        seen = set()
        cleaned = 0
        for i in range(TRIALS):
            with self.subTest(trial=i):
                d = self.fresh_host()
                proc = subprocess.Popen([MODCAT], cwd=d, env=plain_env(),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
                # Trial i kills the run after its i-th swap (some trials, at the
                # start or after the last one), some of them a little later,
                # and every third one while the next batch is being written.
                self.wait_for_swaps(proc, os.path.join(d, "MODINFO.MSG"),
                                    i % (len(self.states) + 1))
                if i % 3 == 2:
                    # TEMP0000.$$$ is another program's.
                    self.wait_for_scratch(proc, os.path.join(d, "TEMP0001.$$$"))
                else:
                    time.sleep(0.001 * (i % 3))
                proc.kill()
                proc.wait()
                got = self.read_msg(d)
                self.assertIn(got, self.states, "MODINFO.MSG is no complete state")
                seen.add(self.states.index(got))
                extra = set(os.listdir(d)) - set(self.host)
                self.assertEqual([x for x in extra if not LEFTOVER.match(x)], [])
                # The next run completes over whatever the killed one left, and
                # removes its scratch files, saying so, but nothing else.
                removed = self.run_to_end(d)
                self.assertEqual(self.read_msg(d), self.states[-1])
                self.assertEqual(sorted(os.listdir(d)), sorted(self.host))
                self.assertEqual(removed, sorted(extra - {".modcat-scratch", ".modcat-lock"}))
                cleaned += bool(removed)
                with open(os.path.join(d, "TEMP0000.$$$"), "rb") as f:
                    self.assertEqual(f.read(), b"another program's")
        # The kills met the run at different moments.
        self.assertGreater(len(seen), 2, sorted(seen))
        self.assertGreater(cleaned, 0, "no kill left a scratch file to remove")


if __name__ == "__main__":
    unittest.main()
