"""Shared helpers of the end-to-end tests: a fresh host directory, running the
built program in it, and the written form of message-source blocks."""

import os
import shutil
import subprocess
import tempfile
import unittest

MODCAT = os.path.abspath(os.environ.get("MODCAT", "build/modcat"))
MCVMAKE = os.path.abspath(os.environ.get("MCVMAKE", "build/mcvmake"))
FIXTURES = os.path.abspath(os.environ.get("MODCAT_FIXTURES", "tests/fixtures"))

NORVEX_ONE_LANGUAGE = b"NLingo=1\r\nLNG=English/ANSI\r\n"

# The programs are the Windows build, run under Wine (make windows-test).
WINDOWS = os.environ.get("MODCAT_TARGET") == "windows"
# The bound of one run: a build of a thousand modules takes some seconds
# natively and over a minute under Wine on a loaded machine.
RUN_TIMEOUT = 600 if WINDOWS else 120


# The Windows build's stand-in for a user at the console (tests/windows/ctrlevent.cpp).
CTRLEVENT = os.environ.get("MODCAT_CTRLEVENT")


def posix_only(reason):
    """Skips a test the Windows build cannot be held to, saying why."""
    return unittest.skipIf(WINDOWS, "not on Windows: " + reason)


def windows_only(reason):
    """Skips the Windows counterpart of a POSIX test elsewhere, saying why."""
    return unittest.skipUnless(WINDOWS, "Windows only: " + reason)


def shown_path(path):
    """A directory as the program names it: under Wine, the Linux root is
    drive Z: and the separator is a backslash."""
    if WINDOWS:
        return "Z:" + path.replace("/", "\\")
    return path


def file_name(dos_bytes):
    """The name on disk of a file the program names with these bytes: on
    Windows each byte is a character of code page 437, kept as UTF-16, which
    Wine stores in UTF-8."""
    if WINDOWS:
        return dos_bytes.decode("cp437").encode("utf-8")
    return dos_bytes


def plain_env(extra=None):
    """The environment of a run: plain display, no screen dump, no MCVPATH."""
    env = dict(os.environ)
    env["MODCAT_DISPLAY"] = "plain"
    env.pop("MODCAT_SCREEN_DUMP", None)
    env.pop("MCVPATH", None)
    if extra:
        env.update(extra)
    return env


def tree(root):
    """Every folder (name/: None) and file (its bytes) under root, by the path
    relative to it."""
    out = {}
    for where, dirs, files in os.walk(root):
        for d in dirs:
            out[os.path.relpath(os.path.join(where, d), root) + "/"] = None
        for f in files:
            path = os.path.join(where, f)
            with open(path, "rb") as fh:
                out[os.path.relpath(path, root)] = fh.read()
    return out


class HostDirTest(unittest.TestCase):
    """Each test runs in a fresh temporary host directory."""

    def setUp(self):
        self.fresh_dir()

    def fresh_dir(self):
        """Makes a new empty host directory the one the test works in (a
        subtest that needs its own); each is removed when the test ends."""
        self.dir = tempfile.mkdtemp(prefix="modcat-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def files(self):
        return sorted(os.listdir(self.dir))

    def run_modcat(self, *args, env=None, stdin=subprocess.DEVNULL):
        return subprocess.run([MODCAT, *args], cwd=self.dir, env=plain_env(env), stdin=stdin,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=RUN_TIMEOUT)


def escape(text):
    """A text in the written form of a message source: CR dropped, LF as CR LF,
    a tilde before each '}' and '~'."""
    if isinstance(text, str):
        text = text.encode("latin-1")
    out = bytearray()
    for b in text:
        if b == 0x0D:
            continue
        if b == 0x0A:
            out += b"\r"
        elif b in (0x7D, 0x7E):
            out += b"~"
        out.append(b)
    return bytes(out)


def block(name, text=b"", rest=b" T", alternates=(), leading=b""):
    """One option block as the rewriter writes it."""
    out = leading + b"\r\n" + name.encode() + b" {" + escape(text) + b"}"
    for alt in alternates:
        out += b","
        if alt is not None:
            out += b"{" + escape(alt) + b"}"
    return out + rest + b"\r\n\r\n"


def module_blocks(n, name=b"", base=b"", ibm=b"", ans=b"", asc=b""):
    """The five options of module n, types S and T."""
    return (block("NAM%03d" % n, name, b" S 27") + block("MOD%03d" % n, base, b" S 8") +
            block("HLP%03dI" % n, ibm) + block("HLP%03dA" % n, ans) + block("HLP%03dC" % n, asc))


def screen_cell(dump, col, row):
    """(character, attribute) of a cell of a 4000-byte screen dump."""
    off = (row * 80 + col) * 2
    return dump[off], dump[off + 1]


def screen_text(dump, row, first=0, last=79):
    return bytes(dump[(row * 80 + c) * 2] for c in range(first, last + 1)).decode("latin-1")
