"""Standard output that cannot be written: in the modes whose product it is
(the listings, the JSON reports, the dry run's report, the usage and the
version) a lost write fails the run; a real build run's module listing is no
product, and losing it must not stop the rewrite of MODINFO.MSG."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from hostdir import (MCVMAKE, MODCAT, HostDirTest, block, module_blocks,  # noqa: E402
                     plain_env, posix_only)
from savehost import catalogue, compile_source, fixture  # noqa: E402

# The runs whose product is standard output, each with the program it runs.
PRODUCT_RUNS = [
    (MODCAT, ["--list"]),
    (MODCAT, ["--list", "--format=json"]),
    (MODCAT, ["-n"]),
    (MODCAT, ["-n", "--format=json"]),
    (MODCAT, ["--list", "SAVE"]),
    (MODCAT, ["-n", "SAVE"]),
    (MODCAT, ["--help"]),
    (MODCAT, ["-V"]),
    (MCVMAKE, ["--help"]),
    (MCVMAKE, ["-V"]),
]


def full_disk():
    return os.open("/dev/full", os.O_WRONLY)


def closed_pipe():
    """The write end of a pipe whose reader is gone."""
    read_end, write_end = os.pipe()
    os.close(read_end)
    return write_end


# Where standard output goes, and the reason the error line gives.
SINKS = [("/dev/full", full_disk, "No space left on device"),
         ("closed pipe", closed_pipe, "Broken pipe")]


@posix_only("/dev/full and closed pipes are the Linux cases")
@unittest.skipUnless(os.path.exists("/dev/full"), "no /dev/full on this machine")
class LostOutputTest(HostDirTest):

    def host(self):
        """Module 1 whose name MODINFO.MSG does not hold yet, and the compiled
        file of a slot with a help text."""
        self.write("NORVEX.CFG", fixture("NORVEX.CFG"))
        self.write("MAILER.MDF", b"Module Name: Sample Mail\r\n")
        self.write("MODINFO.MSG", module_blocks(1) + block("NAM002", b"Two"))
        self.write("MODINFO.MCV", compile_source(
            catalogue({1: dict(name=b"Mail", base=b"MAILER", ibm=b"screen\n")})))

    def run_to(self, program, args, stdout):
        """Runs program with standard output on the descriptor, closed after."""
        try:
            return subprocess.run([program, *args], cwd=self.dir, env=plain_env(),
                                  stdin=subprocess.DEVNULL, stdout=stdout,
                                  stderr=subprocess.PIPE, timeout=120)
        finally:
            os.close(stdout)

    def test_a_lost_product_fails_the_run(self):
        self.host()
        before = self.read("MODINFO.MSG")
        for program, args in PRODUCT_RUNS:
            name = os.path.basename(program)
            for sink, opener, reason in SINKS:
                with self.subTest(program=name, args=args, sink=sink):
                    r = self.run_to(program, args, opener())
                    self.assertEqual(r.returncode, 1, r.stderr)
                    line = "%s: error: cannot write to standard output: %s\n" % (name, reason)
                    self.assertTrue(r.stderr.decode().endswith(line), r.stderr)
                    self.assertEqual(r.stderr.decode().count(line), 1, r.stderr)
        self.assertEqual(self.read("MODINFO.MSG"), before)
        self.assertNotIn("CATASTRO.TXT", self.files())

    def test_a_real_run_rewrites_whatever_becomes_of_its_listing(self):
        for sink, opener, _ in SINKS:
            with self.subTest(sink=sink):
                self.fresh_dir()
                self.host()
                r = self.run_to(MODCAT, [], opener())
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr, b"")
                self.assertIn(b"Sample Mail", self.read("MODINFO.MSG"))


if __name__ == "__main__":
    unittest.main()
