"""A run that ends before its rewrite is done leaves no temporary file behind:
interrupted by an end signal, or ended by a file-size limit through "Disk
full!". The message source stays as it was, and temporary names that other
programs hold are never touched."""

import os
import resource
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from hostdir import (MODCAT, NORVEX_ONE_LANGUAGE, HostDirTest, module_blocks,  # noqa: E402
                     plain_env, posix_only)


class NoLitterTest(HostDirTest):

    def make_host(self):
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        self.write("M1.MDF", b"Module Name: One\r\n")
        self.write("TEMP0000.$$$", b"another program's")

    def stopped_in_the_rewrite(self, proc):
        """Stops the run once its temporary file is there; False when the
        rewrite was over by then (the run is then left to end)."""
        deadline = time.monotonic() + 60
        while "TEMP0001.$$$" not in os.listdir(self.dir):
            if proc.poll() is not None or time.monotonic() > deadline:
                return False
            time.sleep(0.0005)
        proc.send_signal(signal.SIGSTOP)
        return "TEMP0001.$$$" in os.listdir(self.dir)

    @posix_only("POSIX signals (the console's Ctrl-C takes their place)")
    def test_end_signal_during_the_rewrite(self):
        # A source large enough that the run can be stopped in the middle of
        # the copy, with its temporary file made; the signal comes then. A
        # machine fast enough to finish first gets a larger source.
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=sig.name):
                filler = 8 << 20
                while True:
                    for name in os.listdir(self.dir):
                        os.remove(self.path(name))
                    self.make_host()
                    source = module_blocks(1) + b"\r\nBIG {" + b"x" * filler + b"} T\r\n\r\n"
                    self.write("MODINFO.MSG", source)
                    proc = subprocess.Popen([MODCAT], cwd=self.dir, env=plain_env(),
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
                    if self.stopped_in_the_rewrite(proc):
                        break
                    proc.kill()
                    proc.wait(timeout=60)
                    self.assertLess(filler, 256 << 20, "the rewrite never met the signal")
                    filler *= 2
                proc.send_signal(sig)
                proc.send_signal(signal.SIGCONT)
                proc.wait(timeout=60)
                self.assertEqual(proc.returncode, -sig)
                self.assertEqual(self.files(),
                                 ["M1.MDF", "MODINFO.MSG", "NORVEX.CFG", "TEMP0000.$$$"])
                self.assertEqual(self.read("MODINFO.MSG"), source)
                self.assertEqual(self.read("TEMP0000.$$$"), b"another program's")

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
