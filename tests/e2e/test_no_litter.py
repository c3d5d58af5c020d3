"""A run that ends before its rewrite is done leaves no temporary file behind:
interrupted by an end signal (on Windows a console control event), or ended by
a file-size limit through "Disk full!". The message source stays as it was,
and temporary names that other programs hold are never touched."""

import os
import resource
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from hostdir import (CTRLEVENT, MODCAT, NORVEX_ONE_LANGUAGE, HostDirTest,  # noqa: E402
                     module_blocks, plain_env, posix_only, windows_only)


class NoLitterTest(HostDirTest):

    def make_host(self):
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        self.write("M1.MDF", b"Module Name: One\r\n")
        self.write("TEMP0000.$$$", b"another program's")

    def caught_in_the_rewrite(self, interrupt):
        """Builds over ever larger sources until interrupt() catches a run in
        the middle of its copy, with its temporary file made, and returns the
        source and what interrupt returned; None from it means the rewrite
        was over first, and a machine that fast gets a larger source."""
        filler = 8 << 20
        while True:
            for name in os.listdir(self.dir):
                os.remove(self.path(name))
            self.make_host()
            source = module_blocks(1) + b"\r\nBIG {" + b"x" * filler + b"} T\r\n\r\n"
            self.write("MODINFO.MSG", source)
            caught = interrupt()
            if caught is not None:
                return source, caught
            self.assertLess(filler, 256 << 20, "the rewrite never met the ending")
            filler *= 2

    def assert_left_as_before(self, source):
        self.assertEqual(self.files(), ["M1.MDF", "MODINFO.MSG", "NORVEX.CFG", "TEMP0000.$$$"])
        self.assertEqual(self.read("MODINFO.MSG"), source)
        self.assertEqual(self.read("TEMP0000.$$$"), b"another program's")

    def stopped_in_the_rewrite(self):
        """A run stopped once its temporary file is there; None when the
        rewrite was over by then."""
        proc = subprocess.Popen([MODCAT], cwd=self.dir, env=plain_env(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while "TEMP0001.$$$" not in os.listdir(self.dir):
            if proc.poll() is not None or time.monotonic() > deadline:
                break
            time.sleep(0.0005)
        else:
            proc.send_signal(signal.SIGSTOP)
            if "TEMP0001.$$$" in os.listdir(self.dir):
                return proc
        proc.kill()
        proc.wait(timeout=60)
        return None

    @posix_only("POSIX signals (the console's control events take their place)")
    def test_end_signal_during_the_rewrite(self):
        # The signal comes while the run is stopped in the middle of the copy.
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=sig.name):
                source, proc = self.caught_in_the_rewrite(self.stopped_in_the_rewrite)
                proc.send_signal(sig)
                proc.send_signal(signal.SIGCONT)
                proc.wait(timeout=60)
                self.assertEqual(proc.returncode, -sig)
                self.assert_left_as_before(source)

    @windows_only("the console's control events (POSIX signals take their place)")
    def test_console_event_during_the_rewrite(self):
        # The stand-in at the console holds the run still once its temporary
        # file is there, gives it the event and lets it go on. The run ends
        # as Ctrl-C ends a console program, whichever event it was.
        for event in ("c", "break", "close"):
            with self.subTest(event=event):
                source, r = self.caught_in_the_rewrite(lambda: self.console_event(event))
                self.assertEqual(r.stdout, b"ended 0xC000013A\n", r.stderr)
                self.assert_left_as_before(source)

    def console_event(self, event):
        r = subprocess.run([CTRLEVENT, event, "TEMP0001.$$$", "modcat"], cwd=self.dir,
                           env=plain_env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=180)
        # 3: the rewrite was over first; 4: the run's end hung in Wine, and
        # it tells nothing; status 0: the event came too late, with the run's
        # exit under way, which then ends it.
        self.assertIn(r.returncode, (0, 3, 4), r.stderr)
        if r.returncode != 0 or r.stdout == b"ended 0x00000000\n":
            return None
        return r

    @posix_only("a POSIX file-size limit")
    def test_file_size_limit_ends_through_disk_full(self):
        self.make_host()
        source = module_blocks(1) + b"\r\nBIG {" + b"x" * 300000 + b"} T\r\n\r\n"
        self.write("MODINFO.MSG", source)

        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (100000, 100000))

        r = subprocess.run([MODCAT], cwd=self.dir, env=plain_env(), stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                           preexec_fn=limit)
        self.assertEqual(r.returncode, 90, r.stderr)
        self.assertRegex(r.stderr, rb"Disk full!|APPLYEM: CAN'T WRITE \"TEMP0001")
        self.assertEqual(self.read("MODINFO.MSG"), source)
        self.assertEqual(self.files(), ["CATASTRO.TXT", "M1.MDF", "MODINFO.MSG", "NORVEX.CFG",
                                        "TEMP0000.$$$"])


if __name__ == "__main__":
    unittest.main()
