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

    def test_own_errors_are_one_line_and_exit_1(self):
        cases = [
            ((), None, b"usage: mcvmake"),
            (("IN.MSG", "OUT.MCV"), None, b"mcvmake: NORVEX.CFG not found in the current directory"),
            (("NONE.MSG", "OUT.MCV"), NORVEX_ONE_LANGUAGE, b"mcvmake: cannot open NONE.MSG"),
            (("IN.MSG", "ADIR"), NORVEX_ONE_LANGUAGE, b"mcvmake: cannot create ADIR"),
        ]
        for args, config, message in cases:
            with self.subTest(args=args):
                self.setUp()
                if config is not None:
                    self.write("NORVEX.CFG", config)
                self.write("IN.MSG", block("A", b"a"))
                os.mkdir(self.path("ADIR"))
                r = subprocess.run([MCVMAKE, *args], cwd=self.dir, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(r.returncode, 1)
                self.assertTrue(r.stderr.startswith(message), r.stderr)
                self.assertEqual(r.stderr.count(b"\n"), 1, r.stderr)
                self.assertFalse(os.path.exists(self.path("OUT.MCV")))

    def test_text_too_long_for_a_length(self):
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        self.write("IN.MSG", block("HUGE", b"h" * 0xFFFF))
        r = run_mcvmake(self.dir, "IN.MSG", "OUT.MCV")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, b"mcvmake: the text of HUGE is too long "
                                   b"(65535 characters; at most 65534)\n")


if __name__ == "__main__":
    unittest.main()
