"""With MODCAT_BUILD_TESTS off, the programs configure and build while
GoogleTest and Python are hidden from CMake (a REQUIRED find_package of a
disabled package is an error), and the built modcat runs."""

import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.path.abspath(os.environ.get("MODCAT_SOURCE_DIR", "."))


def run(cmd):
    r = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=600)
    if r.returncode != 0:
        raise AssertionError("%s failed:\n%s" % (" ".join(cmd), r.stdout.decode(errors="replace")))
    return r.stdout.decode(errors="replace")


class BuildWithoutTestsTest(unittest.TestCase):

    def test_programs_build_without_gtest_or_python(self):
        build = tempfile.mkdtemp(prefix="modcat-notests-")
        self.addCleanup(shutil.rmtree, build, True)
        run(["cmake", "-S", SOURCE, "-B", build, "-DMODCAT_BUILD_TESTS=OFF",
             "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON",
             "-DCMAKE_DISABLE_FIND_PACKAGE_Python=ON"])
        run(["cmake", "--build", build, "-j", "4", "--target", "modcat", "mcvmake", "modcat_man"])
        self.assertTrue(run([os.path.join(build, "modcat"), "--version"]).startswith("modcat "))
        self.assertFalse(os.path.exists(os.path.join(build, "CTestTestfile.cmake")))


if __name__ == "__main__":
    unittest.main()
