"""With GoogleTest and Python hidden from CMake (a REQUIRED find_package of a
disabled package is an error), the programs configure and build with
MODCAT_BUILD_TESTS off and the built modcat runs; `make demo` builds and runs
the demo, saying in one line that the tests are left out; `make test` stops
and says what to install."""

import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.path.abspath(os.environ.get("MODCAT_SOURCE_DIR", "."))
HIDDEN = ["-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON",
          "-DCMAKE_DISABLE_FIND_PACKAGE_Python=ON"]
LEFT_OUT = "modcat: GoogleTest and Python 3 not found: building the programs without the tests"


def run(cmd, check=True):
    # A make that runs this test (make test) must not hand its job server on.
    env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    r = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=900, env=env)
    out = r.stdout.decode(errors="replace")
    if check and r.returncode != 0:
        raise AssertionError("%s failed:\n%s" % (" ".join(cmd), out))
    return r.returncode, out


class BuildWithoutTestsTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        # One build folder: the demo's build then finds the programs built.
        cls.build = tempfile.mkdtemp(prefix="modcat-notests-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.build, True)

    def test_programs_build_without_gtest_or_python(self):
        build = self.build
        run(["cmake", "-S", SOURCE, "-B", build, "-DMODCAT_BUILD_TESTS=OFF", *HIDDEN])
        run(["cmake", "--build", build, "-j", "4", "--target", "modcat", "mcvmake", "modcat_man"])
        _, version = run([os.path.join(build, "modcat"), "--version"])
        self.assertTrue(version.startswith("modcat "), version)
        self.assertFalse(os.path.exists(os.path.join(build, "CTestTestfile.cmake")))

    def test_demo_needs_only_a_compiler_and_cmake(self):
        if shutil.which("make") is None:
            self.skipTest("no make")
        _, out = run(["make", "-C", SOURCE, "demo", "BUILD=" + self.build, "JOBS=4",
                      "CMAKE_FLAGS=" + " ".join(HIDDEN)])
        self.assertEqual(out.splitlines().count(LEFT_OUT), 1, out)
        for shown in ("] Sample Mail", "SAVING ", "(exit code 90;"):
            self.assertIn(shown, out)
        self.assertFalse(os.path.exists(os.path.join(self.build, "CTestTestfile.cmake")))

    def test_make_test_says_what_to_install(self):
        if shutil.which("make") is None:
            self.skipTest("no make")
        build = tempfile.mkdtemp(prefix="modcat-notests-")
        self.addCleanup(shutil.rmtree, build, True)
        status, out = run(["make", "-C", SOURCE, "test", "BUILD=" + build,
                           "CMAKE_FLAGS=" + " ".join(HIDDEN)], check=False)
        self.assertNotEqual(status, 0, out)
        said = " ".join(out.split())  # CMake wraps its messages
        self.assertIn("The tests need GoogleTest and Python 3, which CMake did not find.", said)
        self.assertIn("sudo apt-get install libgtest-dev libgmock-dev python3", said)
        self.assertFalse(os.path.exists(os.path.join(build, "modcat")))


if __name__ == "__main__":
    unittest.main()
