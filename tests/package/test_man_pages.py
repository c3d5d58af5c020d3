"""The manual pages render without a warning from groff or man, and hold the
sections an operator looks for."""

import os
import re
import shutil
import subprocess
import sys
import unittest

MAN_DIR = os.path.abspath(os.environ.get("MODCAT_MAN_DIR", "man"))
PAGES = ("modcat.1", "mcvmake.1")
SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "ENVIRONMENT",
            "EXIT STATUS", "EXAMPLES", "SEE ALSO")
# Without groff there is nothing to check with; CI installs it.
SKIP = 77


def render(cmd):
    env = dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80")
    return subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60)


class ManPageTest(unittest.TestCase):

    def test_groff_and_man_are_silent(self):
        for page in PAGES:
            path = os.path.join(MAN_DIR, page)
            checks = [["groff", "-ww", "-b", "-man", "-Tutf8", "-z", path]]
            if shutil.which("man"):
                checks.append(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", path])
            for cmd in checks:
                with self.subTest(page=page, tool=cmd[0]):
                    r = render(cmd)
                    self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
                    self.assertEqual(r.stderr, b"")

    def test_sections(self):
        for page in PAGES:
            with open(os.path.join(MAN_DIR, page), encoding="utf-8") as f:
                found = re.findall(r'^\.SH "?([^"\n]+)"?$', f.read(), re.M)
            with self.subTest(page=page):
                self.assertEqual([s for s in found if s in SECTIONS], list(SECTIONS))


if __name__ == "__main__":
    if not shutil.which("groff"):
        print("groff is not installed", file=sys.stderr)
        sys.exit(SKIP)
    unittest.main()
