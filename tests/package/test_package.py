"""The Debian package: it holds exactly what the install puts under /usr, its
library dependencies are computed, it unpacks into a scratch root where the
programs run (build mode, mcvmake and SAVE on the packaged sample host), and
lintian finds no error in it."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = os.path.abspath(os.environ.get("MODCAT_BUILD_DIR", "build"))
SKIP = 77
TOOLS = ("cpack", "dpkg-deb", "dpkg-shlibdeps")
# What only the project's owner can give: a maintainer address, the licence
# (the copyright file) and with them the changelog.
LINTIAN_OPEN = ("bogus-mail-host", "no-copyright-file", "no-changelog")


def run(cmd, **kw):
    r = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=300, **kw)
    if r.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (
            " ".join(cmd), r.returncode, r.stdout.decode(errors="replace"),
            r.stderr.decode(errors="replace")))
    return r.stdout.decode()


def files_under(root):
    found = set()
    for d, _, names in os.walk(root):
        for n in names:
            found.add("/" + os.path.relpath(os.path.join(d, n), root))
    return found


class PackageTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="modcat-package-")
        run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-G", "DEB",
             "-B", os.path.join(cls.tmp, "out")])
        debs = [f for f in os.listdir(os.path.join(cls.tmp, "out")) if f.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(cls.tmp, "out", debs[0])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, True)

    def test_files_are_what_the_install_puts_there(self):
        staged = os.path.join(self.tmp, "staged")
        run(["cmake", "--install", BUILD, "--prefix", "/usr"], env=dict(os.environ, DESTDIR=staged))
        listing = run(["dpkg-deb", "--contents", self.deb])
        packaged = {line.split()[-1].lstrip(".") for line in listing.splitlines()
                    if not line.startswith("d")}
        self.assertEqual(packaged, files_under(staged))
        for f in ("/usr/bin/modcat", "/usr/bin/mcvmake"):
            self.assertIn(f, packaged)

    def test_control_fields(self):
        fields = run(["dpkg-deb", "--field", self.deb, "Package", "Architecture", "Depends"])
        self.assertIn("Package: modcat\n", fields)
        arch = run(["dpkg", "--print-architecture"]).strip()
        self.assertIn("Architecture: %s\n" % arch, fields)
        depends = [d.strip().split()[0] for d in fields.split("Depends:")[1].split(",")]
        self.assertIn("libc6", depends)
        self.assertIn("libstdc++6", depends)

    def test_unpacked_programs_run(self):
        root = os.path.join(self.tmp, "root")
        run(["dpkg", "-x", self.deb, root])
        version = run(["dpkg-deb", "--field", self.deb, "Version"]).strip()
        for prog, expected in (("modcat", "modcat %s\n"), ("mcvmake", "mcvmake (modcat) %s\n")):
            with self.subTest(prog=prog):
                out = run([os.path.join(root, "usr", "bin", prog), "--version"], cwd=self.tmp)
                self.assertEqual(out, expected % version)
        pages = os.listdir(os.path.join(root, "usr", "share", "man", "man1"))
        self.assertEqual(sorted(pages), ["mcvmake.1.gz", "modcat.1.gz"])

    def test_unpacked_programs_work_on_the_packaged_sample(self):
        root = os.path.join(self.tmp, "sample-root")
        run(["dpkg", "-x", self.deb, root])
        bindir = os.path.join(root, "usr", "bin")
        host = os.path.join(self.tmp, "host")
        shutil.copytree(os.path.join(root, "usr", "share", "doc", "modcat", "examples", "host"),
                        host)
        env = dict(os.environ, MODCAT_DISPLAY="plain")
        env.pop("MCVPATH", None)
        listing = run([os.path.join(bindir, "modcat")], cwd=host, env=env)
        self.assertTrue(listing.startswith("[  1] "), listing)
        run([os.path.join(bindir, "mcvmake"), "MODINFO.MSG"], cwd=host)
        save = os.path.join(self.tmp, "save")
        os.mkdir(save)
        shutil.copy(os.path.join(host, "MODINFO.MCV"), save)
        saved = run([os.path.join(bindir, "modcat"), "SAVE"], cwd=save, env=env)
        written = sorted(f for f in os.listdir(save) if f != "MODINFO.MCV")
        self.assertTrue(written)
        self.assertEqual(sorted(saved.splitlines()), ["SAVING " + f for f in written])
        # The message source holds line ends as LF, so the screens come back without CRs.
        for name in written:
            with open(os.path.join(save, name), "rb") as a, open(os.path.join(host, name), "rb") as b:
                self.assertEqual(a.read(), b.read().replace(b"\r", b""), name)

    @unittest.skipUnless(shutil.which("systemd-analyze"), "no systemd-analyze: systemd is not here")
    def test_packaged_systemd_units_verify(self):
        root = os.path.join(self.tmp, "units-root")
        run(["dpkg", "-x", self.deb, root])
        examples = os.path.join(root, "usr", "share", "doc", "modcat", "examples", "systemd")
        units = os.path.join(self.tmp, "units")
        os.mkdir(units)
        # The units as they would run the unpacked program, on an instance.
        instances = []
        for name in sorted(os.listdir(examples)):
            with open(os.path.join(examples, name)) as f:
                text = f.read()
            self.assertIn("ExecStart=/usr/bin/modcat " if name.endswith(".service") else "%f",
                          text)
            with open(os.path.join(units, name), "w") as f:
                f.write(text.replace("/usr/bin/modcat", os.path.join(root, "usr", "bin", "modcat")))
            instances.append(os.path.join(units, name.replace("@.", "@srv-host.")))
        self.assertEqual([os.path.basename(i) for i in instances], [
            "modcat-check@srv-host.service", "modcat-check@srv-host.timer",
            "modcat-rebuild@srv-host.path", "modcat-rebuild@srv-host.service"])
        # Documentation=man:modcat(1) is looked up with man: the packaged page.
        env = dict(os.environ, MANPATH=os.path.join(root, "usr", "share", "man"))
        r = subprocess.run(["systemd-analyze", "verify", *instances], env=env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=120)
        self.assertEqual((r.returncode, r.stdout.decode(errors="replace")), (0, ""))

    @unittest.skipUnless(shutil.which("lintian"), "lintian is not installed")
    def test_lintian_finds_no_error(self):
        r = subprocess.run(["lintian", "--fail-on", "error", "--suppress-tags",
                            ",".join(LINTIAN_OPEN), self.deb], stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        self.assertEqual(r.returncode, 0, r.stdout.decode(errors="replace"))


if __name__ == "__main__":
    missing = [t for t in TOOLS if not shutil.which(t)]
    if missing:
        print("not installed: " + " ".join(missing), file=sys.stderr)
        sys.exit(SKIP)
    unittest.main()
