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
                     plain_env)


class NoLitterTest(HostDirTest):

    def make_host(self):
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        self.write("M1.MDF", b"Module Name: One\r\n")
        self.write("TEMP0000.$$$", b"another program's")

    def test_end_signal_during_the_rewrite(self):
        # The source is a pipe that the test feeds: the run waits in the
        # middle of the copy, with its temporary file made, until the signal.
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=sig.name):
                for name in os.listdir(self.dir):
                    os.remove(self.path(name))
                self.make_host()
                os.mkfifo(self.path("MODINFO.MSG"))
                proc = subprocess.Popen([MODCAT], cwd=self.dir, env=plain_env(),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
                with open(self.path("MODINFO.MSG"), "wb") as feed:
                    feed.write(module_blocks(1)[:40])
                    feed.flush()
                    deadline = time.monotonic() + 30
                    while "TEMP0001.$$$" not in os.listdir(self.dir):
                        self.assertLess(time.monotonic(), deadline, "no temporary file made")
                        time.sleep(0.01)
                    proc.send_signal(sig)
                    proc.wait(timeout=30)
                proc.stderr.close()
                self.assertEqual(proc.returncode, -sig)
                self.assertEqual(self.files(),
                                 ["M1.MDF", "MODINFO.MSG", "NORVEX.CFG", "TEMP0000.$$$"])
                self.assertEqual(self.read("TEMP0000.$$$"), b"another program's")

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
