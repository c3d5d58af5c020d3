"""The built program in a real terminal: tmux runs it in a pane of a given size
and the test reads the pane back, glyphs and colours."""

import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import time
import unittest
import uuid

sys.path.insert(0, os.path.dirname(__file__))
from hostdir import NORVEX_ONE_LANGUAGE, HostDirTest, module_blocks, posix_only  # noqa: E402

TMUX = shutil.which("tmux")

FULL, UPPER, LOWER = "\u2588", "\u2580", "\u2584"
SUMMARY = ('modcat: error: BROKEN.MDF:2: GMDNAM: NO MODULE NAME IN "BROKEN.MDF" '
           '(logged in CATASTRO.TXT)')


def wrapped(line, width):
    """The rows a line takes in a pane of that width."""
    return [line[i:i + width] for i in range(0, len(line), width)]


class Cell:
    def __init__(self, glyph, sgr):
        self.glyph = glyph
        self.fg, self.bg, self.bold, self.blink, self.reverse = sgr

    def __repr__(self):
        return "Cell(%r fg=%s bg=%s bold=%s blink=%s)" % (self.glyph, self.fg, self.bg,
                                                         self.bold, self.blink)


def parse_cells(line):
    """The cells of a line of `capture-pane -p -e`: each glyph with the colours
    (SGR numbers, or 'r;g;b' for 24-bit ones) and flags in force for it."""
    fg = bg = None
    bold = blink = reverse = False
    cells = []
    i = 0
    while i < len(line):
        m = re.match(r"\x1b\[([0-9;:]*)m", line[i:])
        if m:
            params = [int(p) if p else 0 for p in m.group(1).split(";")]
            j = 0
            while j < len(params):
                p = params[j]
                if p == 0:
                    fg = bg = None
                    bold = blink = reverse = False
                elif p == 1:
                    bold = True
                elif p == 22:
                    bold = False
                elif p == 5:
                    blink = True
                elif p == 25:
                    blink = False
                elif p == 7:
                    reverse = True
                elif p == 27:
                    reverse = False
                elif p in (38, 48) and j + 4 < len(params) and params[j + 1] == 2:
                    rgb = "%d;%d;%d" % tuple(params[j + 2:j + 5])
                    if p == 38:
                        fg = rgb
                    else:
                        bg = rgb
                    j += 4
                elif 30 <= p <= 37 or 90 <= p <= 97:
                    fg = p
                elif 40 <= p <= 47 or 100 <= p <= 107:
                    bg = p
                elif p == 39:
                    fg = None
                elif p == 49:
                    bg = None
                j += 1
            i += m.end()
            continue
        if line[i] == "\x1b":  # another kind of sequence: not a cell
            m = re.match(r"\x1b(\[[0-9;?]*[A-Za-z]|.)", line[i:])
            i += m.end() if m else 1
            continue
        cells.append(Cell(line[i], (fg, bg, bold, blink, reverse)))
        i += 1
    return cells


class Pane:
    """A tmux pane on a private server running one shell command; the shell
    prints "rc=N" when the program ends, then the command `after` (if any),
    and the pane stays. With `record`, every byte the pane receives from the
    start is copied into that file. The pane keeps a long history, so that a
    long listing stays in it whole."""

    def __init__(self, test, cols, rows, command, env, after="", record=None):
        self.server = "modcat-e2e-%s" % uuid.uuid4().hex[:12]
        self.test = test
        self.rows = rows
        self.conf = os.path.join(test.dir, ".tmux.conf")
        with open(self.conf, "w") as f:
            f.write("set -g history-limit 100000\n")
        test.addCleanup(self.close)
        pane_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "screen",
                    "HOME": test.dir, "LANG": "C.UTF-8"}
        pane_env.update(env)
        script = "printf 'start\\n'; %s; echo rc=$?; %s exec sleep 600" % (
            command, after + ";" if after else "")
        if record:
            script = "while [ ! -e .go ]; do sleep 0.02; done; rm .go; " + script
        argv = ["env", "-i"] + ["%s=%s" % kv for kv in pane_env.items() if kv[1] is not None]
        argv += ["sh", "-c", script]
        self.tmux("new-session", "-d", "-x", str(cols), "-y", str(rows), "-s", "t",
                  "-c", test.dir, " ".join(shlex.quote(a) for a in argv))
        if record:
            self.tmux("pipe-pane", "-o", "-t", "t", "cat > %s" % shlex.quote(record))
            with open(os.path.join(test.dir, ".go"), "w"):
                pass

    def tmux(self, *args):
        return subprocess.run([TMUX, "-u", "-L", self.server, "-f", self.conf, *args],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True,
                              timeout=30).stdout.decode("utf-8", "replace")

    def close(self):
        subprocess.run([TMUX, "-L", self.server, "kill-server"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)

    def lines(self, *flags):
        """The pane's lines from the start of its scrollback."""
        return self.tmux("capture-pane", "-p", "-S", "-", *flags, "-t", "t").split("\n")

    def wait_for_end(self):
        line = self.wait_for(lambda text: any(re.match(r"rc=\d+$", t) for t in text),
                             "the program did not end")
        return int(next(t for t in line if re.match(r"rc=\d+$", t))[3:])

    def wait_for(self, done, what, timeout=60):
        """Polls the pane's lines until done(lines) holds; returns them."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            text = self.text()
            if done(text):
                return text
            time.sleep(0.05)
        self.test.fail(what + ":\n" + "\n".join(self.text()[-30:]))

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def resize(self, cols, rows):
        self.tmux("resize-window", "-t", "t", "-x", str(cols), "-y", str(rows))

    def text(self):
        return [line.rstrip() for line in self.lines()]

    def cells(self, row):
        return parse_cells(self.lines("-e")[row])

    def flag(self, name):
        return self.tmux("display", "-p", "-t", "t", "#{%s}" % name).strip()


def mdf(name):
    return ("; description\r\nModule Name: %s\r\nVersion: 1\r\n" % name).encode()


@unittest.skipIf(TMUX is None, "tmux is not installed (.ci/run installs it)")
@posix_only("tmux drives a POSIX terminal; the Windows console is checked by hand "
            "(docs/windows-checklist.md)")
class TerminalTest(HostDirTest):

    def pane(self, command, cols=80, rows=25, env=None, after="", record=None):
        """A pane running `command`, in which MODCAT stands for the program."""
        modcat = os.path.abspath(os.environ.get("MODCAT", "build/modcat"))
        settings = {"MODCAT_DISPLAY": None, "NO_COLOR": None, "COLORTERM": None,
                    "MODCAT_BLINK": None}
        settings.update(env or {})
        return Pane(self, cols, rows, command.replace("MODCAT", shlex.quote(modcat)), settings,
                    after, record)

    def run_in_pane(self, cols=80, rows=25, args="", env=None, after="", record=None,
                    before=""):
        pane = self.pane(before + "MODCAT" + args, cols, rows, env, after, record)
        self.rc = pane.wait_for_end()
        self.assertEqual(pane.text()[0], "start")
        return pane

    def make_long_host(self, count):
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        for n in range(1, count + 1):
            self.write("M%04d.MDF" % n, mdf("Module number %d" % n))
        self.write("MODINFO.MSG", b"".join(module_blocks(n) for n in range(1, count + 2)))

    def listed(self, pane):
        """The module numbers of the listing lines in the pane's history."""
        names = [re.match(r"\[...\] Module number (\d+)$", line) for line in pane.text()]
        return [int(m.group(1)) for m in names if m]

    def wait_for_listing(self, pane, count):
        """Until the listing has reached module `count` (where the program may
        be in the middle of its run)."""
        pane.wait_for(lambda text: any(line.endswith("Module number %d" % count)
                                       for line in text), "no module %d listed" % count)

    def make_listing_host(self, count):
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)
        for n in range(1, count + 1):
            self.write("M%02d.MDF" % n, mdf("Module number %d" % n))
        self.write("MODINFO.MSG", b"".join(module_blocks(n) for n in range(1, count + 2)))

    def make_broken_host(self):
        self.write("NORVEX.CFG", NORVEX_ONE_LANGUAGE)  # a host directory, so the run starts
        self.write("BROKEN.MDF", b"; no name here\r\nVersion: 1\r\n")

    def expect_box(self, pane, top, width=80, glyphs=(FULL, UPPER, LOWER)):
        """The crash box's frame at columns 7-73 of rows top+8 to top+16, cut
        at the pane's width, with the message inside and the prompt below."""
        full, upper, lower = glyphs
        text = pane.text()
        right = min(73, width - 1)

        def frame(row, first, fill, last):
            want = first + fill * 65 + last
            self.assertEqual(text[row][7:right + 1], want[:right - 6], "row %d" % row)

        frame(top + 8, full, upper, full)
        frame(top + 16, full, lower, full)
        for row in range(top + 9, top + 16):
            self.assertEqual(text[row][7], full, "row %d" % row)
            self.assertEqual(text[row][9], full, "row %d" % row)
        self.assertRegex(text[top + 10][12:], r"^\d\d-[A-Z]{3}-\d\d \d\d:\d\d:\d\d")
        self.assertTrue(text[top + 11][12:].startswith('GMDNAM: NO MODULE NAME IN "BROKEN.MDF"'),
                        text[top + 11])
        self.assertTrue(text[top + 14][12:].startswith("Unexpected exit, no recovery"),
                        text[top + 14])
        return text

    def test_listing_lines_appear_and_the_prompt_follows(self):
        self.make_listing_host(3)
        pane = self.run_in_pane()
        self.assertEqual(self.rc, 0)
        self.assertEqual(pane.text()[:5], ["start", "[  1] Module number 1",
                                           "[  2] Module number 2", "[  3] Module number 3",
                                           "rc=0"])
        # The DOS default colours are the terminal's own.
        cell = pane.cells(1)[0]
        self.assertEqual((cell.fg, cell.bg, cell.bold), (None, None, False))

    def test_warnings_follow_below_the_given_back_screen(self):
        self.make_listing_host(2)
        self.write("M01.IBM", b"x" * 12000)
        pane = self.run_in_pane()
        self.assertEqual(self.rc, 0)
        warning = "modcat: warning: 'M01.IBM' is 12000 bytes: only its first 10239 bytes were stored"
        self.assertEqual(pane.text()[:6], [
            "start", "[  1] Module number 1", "[  2] Module number 2"] + wrapped(warning, 80) + [
            "rc=0"])

    def test_check_draws_nothing_on_a_terminal(self):
        self.make_listing_host(1)
        pane = self.run_in_pane(args=" --check")
        self.assertEqual(self.rc, 1)
        self.assertEqual(pane.text()[:4], ["start", 'NAM001: "" -> "Module number 1"',
                                           'MOD001: "" -> "M01"', "rc=1"])

    def test_long_listing_scrolls_into_the_scrollback(self):
        for cols, rows in ((80, 25), (60, 20)):
            with self.subTest(size=(cols, rows)):
                self.make_listing_host(30)
                pane = self.run_in_pane(cols, rows)
                self.assertEqual(self.rc, 0)
                history = [line for line in pane.text() if line]
                want = ["[%3d] Module number %d" % (n, n) for n in range(1, 31)]
                self.assertEqual(history, ["start"] + want + ["rc=0"])

    def test_fatal_box_in_colour_with_the_prompt_below(self):
        self.make_broken_host()
        pane = self.run_in_pane()
        self.assertEqual(self.rc, 90)
        text = self.expect_box(pane, 1)
        self.assertEqual(text[18:21], wrapped(SUMMARY, 80) + ["rc=90"])
        # Outer frame: blinking yellow on magenta; inner frame yellow on red;
        # the text bright white on red.
        outer = pane.cells(9)[7]
        self.assertEqual((outer.fg, outer.bg, outer.blink), (93, 45, True))
        inner = pane.cells(10)[9]
        self.assertEqual((inner.fg, inner.bg, inner.blink), (93, 41, False))
        letter = pane.cells(12)[12]
        self.assertEqual((letter.glyph, letter.fg, letter.bg), ("G", 97, 41))
        self.assertEqual(pane.flag("window_bell_flag"), "0", "no context line, no bell")
        self.assertEqual(self.read("CATASTRO.TXT").count(b"\r\n"), 1)

    def test_fatal_box_in_the_exact_vga_colours(self):
        self.make_broken_host()
        pane = self.run_in_pane(env={"COLORTERM": "truecolor"})
        self.assertEqual(self.rc, 90)
        self.expect_box(pane, 1)
        outer = pane.cells(9)[7]
        self.assertEqual((outer.fg, outer.bg), ("255;255;85", "170;0;170"))

    def test_fatal_box_clipped_in_a_small_terminal(self):
        self.make_broken_host()
        pane = self.run_in_pane(60, 20)
        self.assertEqual(self.rc, 90)
        text = self.expect_box(pane, 1, width=60)
        self.assertEqual(text[18], "modcat: the 80x25 screen was clipped to the 60x20 terminal")
        # The summary says what the clipped box may have cut (wrapped at 60).
        self.assertEqual(text[19:22], wrapped(SUMMARY, 60) + ["rc=90"])

    def test_crash_in_a_tiny_terminal_leaves_the_summary_on_stderr(self):
        from savehost import catalogue, compile_source
        cases = (
            ("", self.make_broken_host, SUMMARY),
            (" SAVE", lambda: self.write("MODINFO.MCV", compile_source(catalogue({1: {}}, count=2))),
             "modcat: error: MODINFO.MCV: byte 4132: MESSAGE NUMBER 123 OUT OF RANGE IN "
             "MODINFO.MCV (logged in CATASTRO.TXT)"),
        )
        for args, make_host, want in cases:
            with self.subTest(args=args):
                make_host()
                pane = self.run_in_pane(40, 10, args=args + " 2>stderr.txt")
                self.assertEqual(self.rc, 90)
                lines = self.read("stderr.txt").decode().splitlines()
                self.assertEqual(lines, [
                    "modcat: the 80x25 screen was clipped to the 40x10 terminal", want])
                self.assertTrue(any(line.startswith("rc=90") for line in pane.text()))
                os.remove(self.path("CATASTRO.TXT"))

    def test_autowrap_is_left_alone(self):
        # A listing that fills the pane's width and scrolls, and the crash box
        # cut at the pane's edge: no frame turns autowrap off, and afterwards
        # a long line still wraps.
        for cols, rows in ((80, 25), (40, 10)):
            with self.subTest(size=(cols, rows)):
                self.make_listing_host(30)
                self.write("M31.MDF", mdf("x" * 100))
                self.make_broken_host()
                record = self.path("pane.bytes")
                pane = self.run_in_pane(cols, rows, after="printf '%0120d\\n' 7",
                                        record=record)
                self.assertEqual(self.rc, 90)
                with open(record, "rb") as f:
                    sent = f.read()
                self.assertIn(b"GMDNAM", sent)
                self.assertNotIn(b"\x1b[?7l", sent)
                # The cursor is hidden only while a frame draws.
                shows = re.findall(rb"\x1b\[\?25([hl])", sent)
                self.assertEqual(b"".join(shows), b"lh" * (len(shows) // 2) + b"h")
                self.assertEqual(pane.flag("cursor_flag"), "1")
                self.assertEqual(pane.flag("wrap_flag"), "1")
                text = pane.text()
                at = text.index("rc=90")
                self.assertEqual(text[at + 1], "0" * cols)
                self.assertEqual(text[at + 2], ("0" * 119 + "7")[cols:2 * cols])

    def test_fatal_box_in_ascii_without_a_utf8_locale(self):
        self.make_broken_host()
        pane = self.run_in_pane(env={"LANG": "C"})
        self.assertEqual(self.rc, 90)
        text = self.expect_box(pane, 1, glyphs=("#", "#", "#"))
        self.assertTrue(all(ord(ch) < 0x80 for line in text for ch in line))
        self.assertEqual(text[18:21], wrapped(SUMMARY, 80) + ["rc=90"])

    def test_fatal_box_without_colour(self):
        self.make_broken_host()
        pane = self.run_in_pane(env={"NO_COLOR": "1"})
        self.assertEqual(self.rc, 90)
        self.expect_box(pane, 1)
        for row in range(9, 18):
            for cell in pane.cells(row):
                self.assertEqual((cell.fg, cell.bg), (None, None), "row %d" % row)
        # The frames stand out by intensity; nothing blinks.
        outer, letter = pane.cells(9)[7], pane.cells(12)[12]
        self.assertEqual((outer.bold, outer.blink), (True, False))
        self.assertEqual((letter.glyph, letter.bold), ("G", True))

    def test_blinking_turned_off(self):
        for env, blinks in (({"MODCAT_BLINK": "0"}, False), ({"NO_COLOR": "1"}, False),
                            ({"NO_COLOR": "1", "MODCAT_BLINK": "1"}, True)):
            with self.subTest(env=env):
                self.make_broken_host()
                record = self.path("pane.bytes")
                pane = self.run_in_pane(env=env, record=record)
                self.assertEqual(self.rc, 90)
                self.expect_box(pane, 1)
                self.assertEqual(pane.cells(9)[7].blink, blinks)
                with open(record, "rb") as f:
                    sgr = re.findall(rb"\x1b\[([0-9;]*)m", f.read())
                self.assertEqual(any(b"5" in params.split(b";") for params in sgr), blinks)

    def test_text_before_the_cursor_stays(self):
        self.make_listing_host(2)
        pane = self.run_in_pane(before="printf abc; ")
        self.assertEqual(self.rc, 0)
        self.assertEqual(pane.text()[:5], ["start", "abc", "[  1] Module number 1",
                                           "[  2] Module number 2", "rc=0"])

    def test_resizes_repeat_no_line(self):
        # Each size change comes while the program is stopped in the middle of
        # its run, so that all of them fall inside it however fast it runs.
        count = 2000
        self.make_long_host(count)
        pane = self.pane("sh -c 'echo $$ >modcat.pid; exec MODCAT'")
        listed = 0
        for cols, rows in ((60, 25), (60, 18), (80, 18), (100, 30), (80, 25), (70, 20)):
            listed += 150
            self.wait_for_listing(pane, listed)
            pid = int(self.read("modcat.pid"))
            os.kill(pid, signal.SIGSTOP)
            pane.resize(cols, rows)
            os.kill(pid, signal.SIGCONT)
        self.assertEqual(pane.wait_for_end(), 0)
        self.assertEqual(self.listed(pane), list(range(1, count + 1)))

    def test_suspend_and_resume_repeat_no_line(self):
        count = 2000
        self.make_long_host(count)
        pane = self.pane("PS1='$ ' bash --norc --noprofile -i")
        pane.wait_for(lambda text: "$" in text, "no prompt")
        modcat = os.path.abspath(os.environ.get("MODCAT", "build/modcat"))
        pane.keys("cd %s; %s" % (shlex.quote(self.dir), shlex.quote(modcat)), "Enter")
        for stop in (1, 2):
            self.wait_for_listing(pane, 300 * stop)
            pane.keys("C-z")
            pane.wait_for(lambda text: sum("Stopped" in line for line in text) == stop,
                          "not stopped")
            # fg gives the program's exit status.
            pane.keys("fg" if stop == 1 else "fg; echo rc=$?", "Enter")
        self.assertEqual(pane.wait_for_end(), 0)
        self.assertEqual(self.listed(pane), list(range(1, count + 1)))

    def test_bell_of_the_context_line_rings_the_terminal(self):
        from savehost import catalogue, compile_source
        # Two modules only: the third slot's messages are past the end, and
        # the ending shows the compiled file's context with a bell.
        self.write("MODINFO.MCV", compile_source(catalogue({1: {}, 2: {}}, count=2)))
        pane = self.run_in_pane(args=" SAVE")
        self.assertEqual(self.rc, 90)
        self.assertEqual(pane.flag("window_bell_flag"), "1")
        self.assertTrue(any(",MSG:MODINFO.MCV/" in line for line in pane.text()))


if __name__ == "__main__":
    unittest.main()
