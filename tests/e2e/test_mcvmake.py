"""mcvmake, the compiler of compiled message files for the tests and the demo:
its output read back by an independent decoder, and its own errors."""

import os
import shutil
import signal
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from hostdir import (CTRLEVENT, MCVMAKE, NORVEX_ONE_LANGUAGE, HostDirTest, block,  # noqa: E402
                     posix_only, tree, windows_only)

TRY_HELP = b"Try 'mcvmake --help'.\n"
from savehost import fixture, run_mcvmake  # noqa: E402


def decode(data):
    """(language names, [[text or None per language] per message]) of a compiled
    file, checking that its tables lie where the trailer says."""
    langoff, lenoff, ptroff, nlang, nmsgs = struct.unpack("<iiihh", data[-16:])
    names = data[langoff:ptroff].split(b"\0")[:nlang]
    ptrs = struct.unpack("<%di" % (nmsgs + 1), data[ptroff:ptroff + 4 * (nmsgs + 1)])
    assert lenoff == ptroff + 4 * (nmsgs + 1)
    if nlang > 1:
        lens = struct.unpack("<%dH" % (nlang * nmsgs), data[lenoff:lenoff + 2 * nlang * nmsgs])
        assert lenoff + 2 * nlang * nmsgs == len(data) - 16
    else:
        lens = [ptrs[n + 1] - ptrs[n] for n in range(nmsgs)]
        assert lenoff == len(data) - 16
    msgs = []
    for n in range(nmsgs):
        pos = ptrs[n]
        texts = []
        for f in range(nlang):
            ln = lens[n * nlang + f]
            if ln == 0:
                texts.append(None)
                continue
            text = data[pos:pos + ln]
            assert text.endswith(b"\0"), text
            texts.append(text[:-1])
            pos += ln
        assert pos == ptrs[n + 1]
        msgs.append(texts)
    assert ptrs[nmsgs] == langoff
    return names, msgs


class McvmakeTest(HostDirTest):

    def compile(self, source, config):
        self.write("NORVEX.CFG", config)
        self.write("IN.MSG", source)
        r = run_mcvmake(self.dir, "IN.MSG", "OUT.MCV")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout + r.stderr, b"")
        return decode(self.read("OUT.MCV"))

    def test_two_languages_with_alternates(self):
        source = (b"Commentary before the first block\r\n" +
                  block("FIRST", b"one\nline ~ } | ]", alternates=(b"eins",)) +
                  block("ONLY", b"first language only", b" S 20") +
                  block("ALTONLY", b"", alternates=(b"nur zweite",)) +
                  block("COMMA", b"x", alternates=(None,)) +
                  b"trailing text without a block\r\n")
        names, msgs = self.compile(source, fixture("NORVEX.CFG"))
        self.assertEqual(names, [b"English/ANSI", b"Deutsch/ANSI"])
        self.assertEqual(msgs, [[b"one\nline ~ } | ]", b"eins"],
                                [b"first language only", None],
                                [b"", b"nur zweite"],
                                [b"x", None]])

    def test_one_language_has_no_length_table(self):
        source = block("A", b"alpha") + block("B", b"") + block("C", b"\x01\xff~")
        names, msgs = self.compile(source, NORVEX_ONE_LANGUAGE)
        self.assertEqual(names, [b"English/ANSI"])
        self.assertEqual(msgs, [[b"alpha"], [b""], [b"\x01\xff~"]])

    def mcvmake(self, *args):
        return subprocess.run([MCVMAKE, *args], cwd=self.dir, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)

    def tree(self):
        return tree(self.dir)

    def test_command_lines(self):
        one = NORVEX_ONE_LANGUAGE
        source = block("A", b"a")
        compiled = ([b"English/ANSI"], [[b"a"]])

        def usage(what):
            return b"mcvmake: " + what + b"\n" + TRY_HELP

        def same(output, other=b"the source 'IN.MSG'"):
            return (b"mcvmake: the output '" + output + b"' is the same file as " + other +
                    b"; nothing written\n")

        derived = (b"mcvmake: the source '%s' already ends in .MCV, so the output would be the "
                   b"source; name the output (-o FILE)\n")
        no_file = b"': No such file or directory\n"
        # (arguments, files put before the run (None removes one), exit status,
        # standard error, the file it writes: None for a run that must leave
        # every file as it was.)
        cases = [
            # Wrong command lines.
            ((), {}, 2, usage(b"no message source named"), None),
            (("-x", "IN.MSG"), {}, 2, usage(b"unknown option '-x'"), None),
            (("--out=X", "IN.MSG"), {}, 2, usage(b"unknown option '--out=X'"), None),
            (("IN.MSG", "OUT.MCV", "X"), {}, 2, usage(b"too many file names"), None),
            (("-o", "OUT.MCV", "IN.MSG", "X"), {}, 2, usage(b"too many file names"), None),
            (("IN.MSG", "-o"), {}, 2, usage(b"option '-o' needs a file name"), None),
            (("--output=", "IN.MSG"), {}, 2, usage(b"the output file name is empty"), None),
            (("IN.MSG", "-C"), {}, 2, usage(b"option '-C' needs a directory"), None),
            (("-C", "missing", "IN.MSG"), {}, 2,
             b"mcvmake: cannot enter 'missing" + no_file, None),
            # An output that is an input: refused, both named, nothing written.
            (("IN.MSG", "IN.MSG"), {}, 2, same(b"IN.MSG"), None),
            (("-o", "in.msg", "IN.MSG"), {}, 2, same(b"in.msg"), None),
            (("IN.MSG", "sub/../In.Msg"), {}, 2, same(b"sub/../In.Msg"), None),
            (("--output=LINK.MCV", "IN.MSG"), {"LINK.MCV": "IN.MSG"}, 2, same(b"LINK.MCV"), None),
            (("IN.MSG", "norvex.cfg"), {}, 2,
             same(b"norvex.cfg", b"the configuration 'NORVEX.CFG'"), None),
            (("SRC.MCV",), {"SRC.MCV": source}, 2, derived % b"SRC.MCV", None),
            (("src.mcv",), {"SRC.MCV": source}, 2, derived % b"src.mcv", None),
            (("-C", "sub", "--", "IN.MSG", "IN.MSG"), {}, 2, same(b"IN.MSG"), None),
            # What cannot be read or written: exit 1, the system's reason.
            (("NONE.MSG", "OUT.MCV"), {"NORVEX.CFG": None}, 1,
             b"mcvmake: cannot open 'NONE.MSG" + no_file, None),
            (("IN.MSG", "OUT.MCV"), {"NORVEX.CFG": None}, 1,
             b"mcvmake: cannot open 'NORVEX.CFG" + no_file, None),
            (("IN.MSG", "nodir/OUT.MCV"), {}, 1,
             b"mcvmake: cannot create 'nodir/OUT.MCV" + no_file, None),
            (("IN.MSG", "sub"), {}, 1, b"mcvmake: cannot write 'sub': Is a directory\n", None),
            # A folder named with its slash, or the current one: no scratch
            # file goes into it, and the reason is the folder.
            (("IN.MSG", "sub/"), {}, 1, b"mcvmake: cannot write 'sub/': Is a directory\n", None),
            (("-o", ".", "IN.MSG"), {}, 1, b"mcvmake: cannot write '.': Is a directory\n", None),
            # Every scratch name taken (killed compiles leave theirs).
            (("IN.MSG", "OUT.MCV"), {"REPL%04d.$$$" % n: b"x" for n in range(100)}, 1,
             b"mcvmake: cannot create 'OUT.MCV': the scratch names REPL0000.$$$ to "
             b"REPL0099.$$$ beside it are all taken\n", None),
            # The host's own checks, which end modcat in its crash box; the
            # file and the line of the fault come first, as in a compiler's.
            (("IN.MSG", "OUT.MCV"), {"NORVEX.CFG": b"NLingo=2\r\nLNG=English/ANSI\r\n"}, 1,
             b'mcvmake: NORVEX.CFG:1: LESS THAN NLINGO "LNG=" LINES IN NORVEX.CFG\n', None),
            (("IN.MSG", "OUT.MCV"), {"IN.MSG": block("A", b"a", alternates=(b"b",))}, 1,
             b"mcvmake: IN.MSG:2: There are more than 1 languages defined for option A\n", None),
            (("IN.MSG", "OUT.MCV"), {"IN.MSG": b"OPTIONNAME {x} T\r\n"}, 1,
             b'mcvmake: IN.MSG:1: Option name "OPTIONNA..." is too long\n', None),
            # -C: the configuration and the names of that directory.
            (("-C", "sub", "IN.MSG"), {}, 0, b"", "sub/IN.MCV"),
            (("-Csub", "--directory=.", "-o", "../OUT.MCV", "IN.MSG"), {}, 0, b"", "OUT.MCV"),
        ]
        if os.geteuid() != 0:  # root writes into any folder
            cases.append((("IN.MSG", "ro/OUT.MCV"), {}, 1,
                          b"mcvmake: cannot create 'ro/OUT.MCV': Permission denied\n", None))
        for args, files, status, message, output in cases:
            with self.subTest(args=args, files=files):
                self.fresh_dir()
                os.mkdir(self.path("sub"))
                os.mkdir(self.path("ro"))
                for where in (self.dir, self.path("sub")):
                    self.write(os.path.join(where, "NORVEX.CFG"), one)
                    self.write(os.path.join(where, "IN.MSG"), source)
                for name, data in files.items():
                    if data is None:
                        os.remove(self.path(name))
                    elif isinstance(data, str):
                        os.link(self.path(data), self.path(name))
                    else:
                        self.write(name, data)
                os.chmod(self.path("ro"), 0o555)
                self.addCleanup(os.chmod, self.path("ro"), 0o755)
                before = self.tree()
                r = self.mcvmake(*args)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (status, b"", message))
                after = self.tree()
                if output is not None:
                    self.assertEqual(decode(after.pop(output)), compiled)
                self.assertEqual(after, before)  # the inputs byte for byte, no scratch file

    def test_output_names(self):
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        self.write("IN.MSG", block("A", b"alpha"))
        self.write("-DASH.MSG", block("A", b"alpha"))
        runs = [
            (("IN.MSG",), "IN.MCV"),
            (("IN.MSG", "TWO.MCV"), "TWO.MCV"),
            (("-o", "O1.MCV", "IN.MSG"), "O1.MCV"),
            (("-oO2.MCV", "IN.MSG"), "O2.MCV"),
            (("IN.MSG", "--output", "O3.MCV"), "O3.MCV"),
            (("--output=O4.MCV", "IN.MSG"), "O4.MCV"),
            (("--", "-DASH.MSG"), "-DASH.MCV"),
        ]
        for args, output in runs:
            with self.subTest(args=args):
                r = self.mcvmake(*args)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
                self.assertEqual(decode(self.read(output)), ([b"English/ANSI"], [[b"alpha"]]))

    def test_help_and_version_touch_no_file(self):
        for arg, start in (("--help", b"Usage: mcvmake [OPTION]... SOURCE.MSG [OUTPUT.MCV]"),
                           ("-h", b"Usage: mcvmake [OPTION]... SOURCE.MSG [OUTPUT.MCV]"),
                           ("--version", b"mcvmake (modcat) "), ("-V", b"mcvmake (modcat) ")):
            with self.subTest(arg=arg):
                r = self.mcvmake(arg, "IN.MSG")
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertTrue(r.stdout.startswith(start), r.stdout)
                self.assertEqual(self.files(), [])

    def old_and_new_output(self):
        """BIG.MSG, large enough that writing and syncing its output takes a
        while, and SMALL.MSG; their outputs, the new and the old."""
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        self.write("BIG.MSG", b"".join(block("O%05d" % n, b"%05d" % n * 12000)
                                       for n in range(300)))
        self.write("SMALL.MSG", block("A", b"old"))
        self.assertEqual(self.mcvmake("BIG.MSG", "NEW.MCV").returncode, 0)
        self.assertEqual(self.mcvmake("SMALL.MSG", "OLD.MCV").returncode, 0)
        return self.read("OLD.MCV"), self.read("NEW.MCV")

    def scratch_files(self):
        return [f for f in os.listdir(self.dir) if f.endswith(".$$$")]

    @posix_only("a POSIX signal kills the process under Wine before any handler runs")
    def test_a_killed_compile_leaves_the_old_output_or_the_new(self):
        old, new = self.old_and_new_output()
        ended_by_signal = 0
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGKILL):
            for pause in (0, 0.002, 0.01):
                with self.subTest(signal=sig.name, pause=pause):
                    shutil.copyfile(self.path("OLD.MCV"), self.path("OUT.MCV"))
                    p = subprocess.Popen([MCVMAKE, "BIG.MSG", "OUT.MCV"], cwd=self.dir,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
                    try:
                        # Once the scratch file is there the output is being written.
                        deadline = time.monotonic() + 60
                        while (p.poll() is None and not self.scratch_files()
                               and time.monotonic() < deadline):
                            time.sleep(0.0005)
                        time.sleep(pause)
                        p.send_signal(sig)
                        status = p.wait(timeout=60)
                    finally:
                        if p.poll() is None:
                            p.kill()
                            p.wait()
                    out = self.read("OUT.MCV")
                    self.assertTrue(out in (old, new), "a torn output of %d bytes" % len(out))
                    if status == -sig:
                        ended_by_signal += 1
                    if sig != signal.SIGKILL:  # the ending took its scratch file
                        self.assertEqual(self.scratch_files(), [])
                    for f in self.scratch_files():
                        os.remove(self.path(f))
        self.assertGreater(ended_by_signal, 0)

    @windows_only("the console's control events (POSIX signals take their place)")
    def test_a_compile_ended_from_the_console_leaves_the_old_output_or_the_new(self):
        # The event comes once the scratch file is there, with the output
        # being written; the compile may still swap it in before the ending.
        old, new = self.old_and_new_output()
        ended_by_event = 0
        for event in ("c", "break"):
            with self.subTest(event=event):
                shutil.copyfile(self.path("OLD.MCV"), self.path("OUT.MCV"))
                r = subprocess.run([CTRLEVENT, event, "*.$$$", "mcvmake", "BIG.MSG", "OUT.MCV"],
                                   cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=180)
                # 3: the compile was over first; 4: its end hung in Wine.
                self.assertIn(r.returncode, (0, 3, 4), r.stderr)
                out = self.read("OUT.MCV")
                self.assertTrue(out in (old, new), "a torn output of %d bytes" % len(out))
                self.assertEqual(self.scratch_files(), [])
                if r.stdout == b"ended 0xC000013A\n":
                    ended_by_event += 1
        self.assertGreater(ended_by_event, 0)

    def test_text_too_long_for_a_length(self):
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        self.write("IN.MSG", block("HUGE", b"h" * 0xFFFF))
        r = run_mcvmake(self.dir, "IN.MSG", "OUT.MCV")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, b"mcvmake: the text of HUGE is too long "
                                   b"(65535 characters; at most 65534)\n")


if __name__ == "__main__":
    unittest.main()
