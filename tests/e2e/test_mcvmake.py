"""mcvmake, the compiler of compiled message files for the tests and the demo:
its output read back by an independent decoder, and its own errors."""

import os
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from hostdir import MCVMAKE, NORVEX_ONE_LANGUAGE, HostDirTest, block  # noqa: E402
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

    def test_errors_are_one_line_and_exit_1(self):
        one = NORVEX_ONE_LANGUAGE
        two_alts = block("A", b"a", alternates=(b"b",))
        usage = b"; usage: mcvmake [-o OUTPUT.MCV] SOURCE.MSG [OUTPUT.MCV]\n"
        cases = [
            ((), one, None, b"mcvmake: no message source named" + usage),
            (("-x", "IN.MSG"), one, None, b"mcvmake: unknown option -x" + usage),
            (("IN.MSG", "OUT.MCV", "X"), one, None, b"mcvmake: too many file names" + usage),
            (("-o", "OUT.MCV", "IN.MSG", "X"), one, None, b"mcvmake: too many file names" + usage),
            (("IN.MSG", "-o"), one, None, b"mcvmake: -o needs a file name" + usage),
            (("--output=", "IN.MSG"), one, None, b"mcvmake: the output file name is empty" + usage),
            (("IN.MSG", "OUT.MCV"), None, None,
             b"mcvmake: NORVEX.CFG not found in the current directory\n"),
            (("NONE.MSG", "OUT.MCV"), one, None, b"mcvmake: cannot open NONE.MSG\n"),
            (("IN.MSG", "ADIR"), one, None, b"mcvmake: cannot create ADIR\n"),
            # The host's own checks, which end modcat in its crash box.
            (("IN.MSG", "OUT.MCV"), b"NLingo=2\r\nLNG=English/ANSI\r\n", None,
             b'mcvmake: LESS THAN NLINGO "LNG=" LINES IN NORVEX.CFG\n'),
            (("IN.MSG", "OUT.MCV"), one, two_alts,
             b"mcvmake: There are more than 1 languages defined for option A in the .MSG file.\n"),
            (("IN.MSG", "OUT.MCV"), one, b"OPTIONNAME {x} T\r\n",
             b'mcvmake: Option name "OPTIONNA..." is too long in the .MSG file\n'),
        ]
        for args, config, source, message in cases:
            with self.subTest(args=args, config=config, source=source):
                self.setUp()
                if config is not None:
                    self.write("NORVEX.CFG", config)
                self.write("IN.MSG", source or block("A", b"a"))
                os.mkdir(self.path("ADIR"))
                r = self.mcvmake(*args)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (1, b"", message))
                self.assertFalse(os.path.exists(self.path("OUT.MCV")))
                self.assertFalse(os.path.exists(self.path("IN.MCV")))
                self.assertFalse(os.path.exists(self.path("CATASTRO.TXT")))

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
        for arg, start in (("--help", b"Usage: mcvmake [-o OUTPUT.MCV] SOURCE.MSG"),
                           ("--version", b"mcvmake (modcat) ")):
            with self.subTest(arg=arg):
                r = self.mcvmake(arg, "IN.MSG")
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertTrue(r.stdout.startswith(start), r.stdout)
                self.assertEqual(self.files(), [])

    def test_text_too_long_for_a_length(self):
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        self.write("IN.MSG", block("HUGE", b"h" * 0xFFFF))
        r = run_mcvmake(self.dir, "IN.MSG", "OUT.MCV")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, b"mcvmake: the text of HUGE is too long "
                                   b"(65535 characters; at most 65534)\n")


if __name__ == "__main__":
    unittest.main()
