"""The README's example host directory, run through modcat: the files it shows
are the inputs, and the MODINFO.MSG it shows is what modcat writes."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

README = os.path.abspath(os.environ.get("MODCAT_README", "README.md"))
MODCAT = os.path.abspath(os.environ.get("MODCAT", "build/modcat"))


def dos_bytes(block):
    """A README block as the file it shows: CR LF line ends, \\e the ESC byte."""
    return block.replace("\\e", "\x1b").replace("\n", "\r\n").encode("ascii")


class ReadmeExampleTest(unittest.TestCase):

    def test_modcat_writes_what_the_readme_shows(self):
        with open(README, encoding="utf-8") as f:
            text = f.read()
        section = text.split("## The input files, by example")[1].split("\n## ")[0]
        blocks = re.findall(r"^```\n(.*?)^```$", section, re.M | re.S)
        names = ["MAILER.MDF", "MAILER.ASC", "MAILER.ANS", "NORVEX.CFG", "MODINFO.MSG"]
        self.assertEqual(len(blocks), len(names) + 1)
        host = tempfile.mkdtemp(prefix="modcat-readme-")
        self.addCleanup(shutil.rmtree, host, True)
        for name, block in zip(names, blocks):
            with open(os.path.join(host, name), "wb") as f:
                f.write(dos_bytes(block))
        env = dict(os.environ, MODCAT_DISPLAY="plain")
        env.pop("MCVPATH", None)
        r = subprocess.run([MODCAT], cwd=host, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"[  1] Sample Mail\n", b""))
        self.assertIn("lists `[  1] Sample Mail`, exits with 0", section)
        with open(os.path.join(host, "MODINFO.MSG"), "rb") as f:
            self.assertEqual(f.read(), dos_bytes(blocks[-1]))


if __name__ == "__main__":
    unittest.main()
