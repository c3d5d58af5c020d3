"""The command line of the built program: options before the mode choice,
the refusal of a directory that is no host's, and the warnings about work a
run left undone."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from hostdir import (MODCAT, NORVEX_ONE_LANGUAGE, HostDirTest, module_blocks,  # noqa: E402
                     shown_path, tree)
from savehost import catalogue, compile_source  # noqa: E402

TRY_HELP = b"Try 'modcat --help'.\n"
NOT_A_HOST = (b"modcat: no NORVEX.CFG or MODINFO.MSG in '%s': run modcat in the "
              b"host's directory, or use -C DIR\n")
WARNING = b"modcat: warning: "
IGNORED = WARNING + b"ignoring argument '%s' (only a single word holding SAVE chooses SAVE mode)\n"


def mdf(name):
    return ("; description\r\nModule Name: %s\r\nVersion: 1\r\n" % name).encode()


class CommandLineTest(HostDirTest):
    """self.dir is the place the user stands in; the host directory is host/."""

    def setUp(self):
        super().setUp()
        self.host = os.path.join(self.dir, "host")
        os.mkdir(self.host)

    def put(self, name, data, where=None):
        with open(os.path.join(where or self.host, name), "wb") as f:
            f.write(data)

    def tree(self):
        return tree(self.dir)

    def run_in(self, cwd, *args, mcvpath=None):
        env = dict(os.environ)
        env["MODCAT_DISPLAY"] = "plain"
        for name in ("MODCAT_SCREEN_DUMP", "MCVPATH"):
            env.pop(name, None)
        if mcvpath is not None:
            env["MCVPATH"] = mcvpath
        return subprocess.run([MODCAT, *args], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)

    def make_host(self):
        self.put("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        self.put("MAIL.MDF", mdf("Mail"))
        self.put("MAIL.IBM", b"screen on disk")
        self.put("MODINFO.MSG", module_blocks(1) + module_blocks(2))
        self.put("MODINFO.MCV", compile_source(catalogue({1: dict(base=b"MAIL", ibm=b"stored")})))

    def test_command_lines(self):
        built = module_blocks(1, b"Mail", b"MAIL", b"screen on disk") + module_blocks(2)
        listing = b"[  1] Mail\n"
        saving = b"SAVING MAIL.IBM\n"
        unknown = b"modcat: unknown option '%s'\n" + TRY_HELP
        usage = self.run_in(self.dir, "--help").stdout
        self.assertTrue(usage.startswith(b"Usage: modcat"), usage)
        self.assertTrue(usage.endswith(b"\nSee 'man modcat' for the file formats.\n"), usage)
        for needed in (b"--directory", b"--version", b"NORVEX.CFG", b"MODINFO.MSG",
                       b"MODINFO.MCV", b"MCVPATH", b"MODCAT_DISPLAY", b"SAVE"):
            self.assertIn(needed, usage)
        self.assertEqual([x for x in usage.splitlines() if len(x) >= 80], [])  # fits a terminal
        version = self.run_in(self.dir, "--version").stdout
        self.assertRegex(version, rb"^modcat \d+\.\d+")
        here, up = "host", "."
        # (where it runs, arguments, exit status, stdout, stderr, what it does:
        # None leaves every file as it was, "build" or "save" runs that mode.)
        cases = [
            (here, ["-h"], 0, usage, b"", None),
            (here, ["--help", "x"], 0, usage, b"", None),
            (here, ["-V"], 0, version, b"", None),
            (here, ["-x"], 2, b"", unknown % b"-x", None),
            (here, ["--foo"], 2, b"", unknown % b"--foo", None),
            (here, ["-C"], 2, b"", b"modcat: option '-C' needs a directory\n" + TRY_HELP, None),
            (up, ["-C", "missing"], 2, b"",
             b"modcat: cannot enter 'missing': No such file or directory\n", None),
            (up, ["host"], 2, b"",
             b"modcat: 'host' is a directory; to work there, run: modcat -C host\n", None),
            (up, ["-C", "host"], 0, listing, b"", "build"),
            (up, ["--directory", "host", "x"], 0, listing, IGNORED % b"x", "build"),
            (up, ["--directory=host", "SAVE"], 0, saving, b"", "save"),
            (here, ["--", "SAVE"], 0, saving, b"", "save"),
            (here, ["save"], 0, saving, b"", "save"),
            (here, ["/Save"], 0, saving, b"", "save"),
            (here, ["UNSAVED"], 0, saving, b"", "save"),
            (here, ["-save"], 0, saving, b"", "save"),
            (here, ["SAVE", "x"], 0, listing, IGNORED % b"SAVE" + IGNORED % b"x", "build"),
            (here, ["SAVE", "now"], 0, listing, IGNORED % b"SAVE" + IGNORED % b"now", "build"),
            (here, ["fo\x1bo"], 0, listing, IGNORED % b"fo\\x1Bo", "build"),
            (here, [], 0, listing, b"", "build"),
        ]
        for where, args, status, out, err, effect in cases:
            with self.subTest(args=args):
                self.make_host()
                before = self.tree()
                r = self.run_in(os.path.join(self.dir, where), *args)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (status, out, err))
                after = self.tree()
                if effect is None:
                    self.assertEqual(after, before)
                elif effect == "build":
                    self.assertEqual(after.pop("host/MODINFO.MSG"), built)
                    before.pop("host/MODINFO.MSG")
                    self.assertEqual(after, before)
                else:
                    self.assertEqual(after.pop("host/MAIL.IBM"), b"stored")
                    before.pop("host/MAIL.IBM")
                    self.assertEqual(after, before)

    def test_a_directory_that_is_no_hosts_is_refused(self):
        other = os.path.join(self.dir, "other")
        os.mkdir(other)
        self.put("MAIL.MDF", mdf("Mail"), other)
        self.put("MAIL.IBM", b"screen", other)
        where = os.fsencode(shown_path(os.path.realpath(other)))
        refusal = NOT_A_HOST % where
        not_for_save = (b"modcat: no NORVEX.CFG, MODINFO.MSG or MODINFO.MCV in '%s': "
                        b"run modcat in the host's directory, or use -C DIR\n" % where)
        # With MCVPATH set, SAVE reads the compiled file there and nowhere else.
        not_in_mcvpath = (b"modcat: no NORVEX.CFG or MODINFO.MSG in '%s', and no "
                          b"'msgs\\MODINFO.MCV': run modcat in the host's directory, or use "
                          b"-C DIR\n" % where)
        cases = [
            (other, [], None, refusal),
            (self.dir, ["-C", "other"], None, refusal),
            (other, ["build"], None, refusal),
            (other, ["SAVE"], None, not_for_save),
            (self.dir, ["-n", "-C", "other", "save"], None, not_for_save),
            (other, ["SAVE"], "msgs", not_in_mcvpath),
        ]
        for cwd, args, mcvpath, message in cases:
            with self.subTest(args=args, mcvpath=mcvpath):
                if mcvpath:  # the one here is not the one SAVE would read
                    self.put("MODINFO.MCV", compile_source(catalogue({})), other)
                before = self.tree()
                r = self.run_in(cwd, *args, mcvpath=mcvpath)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (2, b"", message))
                self.assertEqual(self.tree(), before)  # no CATASTRO.TXT either
                if mcvpath:
                    os.remove(os.path.join(other, "MODINFO.MCV"))
        # Only a file of that name is a compiled file to read: a folder, a
        # dangling link or a FIFO under it leaves the folder no host's.
        mcv = os.path.join(other, "MODINFO.MCV")
        planted = [("folder", lambda: os.mkdir(mcv), os.rmdir),
                   ("dangling link", lambda: os.symlink("gone.mcv", mcv), os.remove)]
        if hasattr(os, "mkfifo"):
            planted.append(("fifo", lambda: os.mkfifo(mcv), os.remove))
        for what, make, undo in planted:
            with self.subTest(planted=what):
                make()
                before = sorted(os.listdir(other))  # nothing opened: a FIFO would hang
                r = self.run_in(other, "SAVE")
                self.assertEqual((r.returncode, r.stdout, r.stderr), (2, b"", not_for_save))
                self.assertEqual(sorted(os.listdir(other)), before)
                undo(mcv)
        # Either file, in any case, makes a host directory.
        self.put("norvex.cfg", NORVEX_ONE_LANGUAGE, other)
        r = self.run_in(other)
        self.assertEqual((r.returncode, r.stdout), (0, b"[  1] Mail\n"), r.stderr)
        self.assertEqual(r.stderr, WARNING + b"no MODINFO.MSG to rewrite: "
                         b"1 module listed but not catalogued\n")

    def test_each_warning_follows_the_listing(self):
        self.put("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        for n in range(1, 206):
            self.put("M%03d.MDF" % n, mdf("Module %d" % n))
        big = bytes(0x20 + i % 90 for i in range(12000))
        self.put("M001.IBM", big)
        self.put("M002.ANS", big[:10239])  # the most that fits: no warning
        for name in ("longmodulename.mdf", "my mod.mdf", "verylongdoor.DMD", "a.mdf.bak"):
            self.put(name, mdf("Never listed"))
        self.put("MODINFO.MSG", b"".join(module_blocks(n) for n in range(1, 201)))
        r = self.run_in(self.host)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, b"".join(b"[%3d] Module %d\n" % (n, n) for n in range(1, 206)))
        skipped = b"skipped '%s': not a DOS file name (at most 8 characters, a dot and 3, no blanks)"
        missing = b"module %d: MODINFO.MSG has no block for NAM%d MOD%d HLP%dI HLP%dA HLP%dC"
        lines = [skipped % b"longmodulename.mdf", skipped % b"my mod.mdf",
                 b"'M001.IBM' is 12000 bytes: only its first 10239 bytes were stored"]
        lines += [missing % ((n,) * 6) for n in range(201, 205)]  # the batch after 204
        lines += [skipped % b"verylongdoor.DMD", missing % ((205,) * 6)]
        self.assertEqual(r.stderr, b"".join(WARNING + line + b"\n" for line in lines))
        with open(os.path.join(self.host, "MODINFO.MSG"), "rb") as f:
            msg = f.read()
        self.assertEqual(msg, module_blocks(1, b"Module 1", b"M001", big[:10239]) +
                         module_blocks(2, b"Module 2", b"M002", b"", big[:10239]) +
                         b"".join(module_blocks(n, b"Module %d" % n, b"M%03d" % n)
                                  for n in range(3, 201)))
        # The same host with its catalogue complete and its names clean: no word.
        for name in ("longmodulename.mdf", "my mod.mdf", "verylongdoor.DMD", "M001.IBM"):
            os.remove(os.path.join(self.host, name))
        for n in range(201, 206):
            os.remove(os.path.join(self.host, "M%03d.MDF" % n))
        r = self.run_in(self.host)
        self.assertEqual((r.returncode, r.stderr), (0, b""))


if __name__ == "__main__":
    unittest.main()
