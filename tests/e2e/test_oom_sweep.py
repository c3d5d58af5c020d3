"""The out-of-memory ending cannot fail: a test build of the program fails its
Nth allocation (and, in a second pass, every allocation from the Nth on), for
every N of a build run of two batches and of a SAVE run, with the plain and the
terminal display. Each run either completes as without the failure or ends with
exit 90, the whole out-of-memory text, one crash-log line and MODINFO.MSG in
one of the states the batches produce; never exit 80, never a signal."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(__file__))
from hostdir import NORVEX_ONE_LANGUAGE, WINDOWS, HostDirTest, module_blocks  # noqa: E402
from savehost import catalogue, compile_source  # noqa: E402

ALLOCFAIL = os.environ.get("MODCAT_ALLOCFAIL")
MODULES = 14  # two batches: twelve, then two
BATCH = 12

MESSAGE = "There is not enough memory to continue."
ADVICE = ("Please either reduce your memory requirements", "or install more memory, and try again.")
PROMPT = "    << Press any key to proceed >>"
LOG_LINE = re.compile(rb"^\d\d-[A-Z]{3}-\d\d \d\d:\d\d:\d\d " + MESSAGE.encode() + rb"\r\n$")
REWRITE_FILE = re.compile(r"^(TEMP\d{4}\.\$\$\$|junk\$\$\$\$\.jnk)$")
ESCAPE = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b.")


def mdf(n):
    return b"; description\r\nModule Name: Module %d\r\n" % n


def build_host(modules):
    files = {"NORVEX.CFG": NORVEX_ONE_LANGUAGE,
             "MODINFO.MSG": b"".join(module_blocks(n) for n in range(1, MODULES + 1))}
    for n in range(1, modules + 1):
        files["M%02d.MDF" % n] = mdf(n)
        if n % 4 == 1:
            files["M%02d.IBM" % n] = b"help screen of module %d\r\n" % n
    return files


def save_host():
    modules = {n: dict(name=b"Module %d" % n, base=b"MOD%d" % n, ibm=b"ibm %d" % n,
                       asc=b"asc text %d" % n) for n in (1, 2, 5)}
    return {"MODINFO.MCV": compile_source(catalogue(modules))}


@unittest.skipIf(not ALLOCFAIL, "MODCAT_ALLOCFAIL names no test build of the program")
class OutOfMemorySweepTest(HostDirTest):

    def run_one(self, files, args, display, fail=None):
        """Runs the test build in a fresh copy of the host; returns the exit
        status, the display's text (escape sequences taken out), the files
        afterwards, the allocation count and the number refused. Under Wine a
        run the program never began (status 1, not a word, no allocation
        report: Wine on a loaded machine now and then fails to map a new
        process) is made again."""
        for _ in range(3):
            result = self.run_once(files, args, display, fail)
            rc, text, _, count, _ = result
            if not (WINDOWS and rc == 1 and not text and count is None):
                break
        return result

    def run_once(self, files, args, display, fail):
        work = tempfile.mkdtemp(prefix="modcat-oom-", dir=self.dir)
        try:
            for name, data in files.items():
                with open(os.path.join(work, name), "wb") as f:
                    f.write(data)
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "MODCAT_DISPLAY": display,
                   "TERM": "xterm", "LANG": "C.UTF-8",
                   "MODCAT_ALLOC_REPORT": os.path.join(work, ".report")}
            for var in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
                if var in os.environ:
                    env[var] = os.environ[var]
            if fail is not None:
                env["MODCAT_ALLOC_FAIL"] = fail
            # A session of its own: no terminal to take keys from, so the key
            # wait of the ending meets the end of its input.
            r = subprocess.run([os.path.abspath(ALLOCFAIL), *args], cwd=work, env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, start_new_session=True, timeout=60)
            count = refused = None
            report = os.path.join(work, ".report")
            if os.path.exists(report):
                with open(report) as f:
                    count, refused = map(int, f.read().split())
                os.remove(report)
            after = {}
            for name in os.listdir(work):
                with open(os.path.join(work, name), "rb") as f:
                    after[name] = f.read()
            text = ESCAPE.sub("", (r.stdout + r.stderr).decode("utf-8", "replace"))
            return r.returncode, text, after, count, refused
        finally:
            shutil.rmtree(work, True)

    def check_run(self, label, result, clean, msg_states):
        rc, text, after, _, refused = result
        if rc == 0 and refused == 0:
            return
        self.assertEqual(rc, 90, "%s: exit %s\n%s" % (label, rc, text[-2000:]))
        for piece in (MESSAGE,) + ADVICE + (PROMPT,):
            self.assertIn(piece, text, label)
        self.assertRegex(after.get("CATASTRO.TXT", b""), LOG_LINE, label)
        if msg_states:
            self.assertIn(after.get("MODINFO.MSG"), msg_states, label)
        # The rewrite's temporary file and junk link go with the ending.
        self.assertEqual([name for name in after if REWRITE_FILE.match(name)], [], label)
        # Help files SAVE wrote are whole, but for the one being written when
        # memory ran out, which may be cut short.
        cut = [name for name, data in after.items()
               if name not in ("CATASTRO.TXT", "MODINFO.MSG") and data != clean.get(name)]
        self.assertLessEqual(len(cut), 1, "%s: %s" % (label, cut))
        for name in cut:
            self.assertTrue(clean.get(name, b"").startswith(after[name]), "%s: %s" % (label, name))

    def sweep(self, files, args, msg_states):
        for display in ("plain", "terminal"):
            rc, _, clean, total, _ = self.run_one(files, args, display)
            self.assertEqual(rc, 0)
            self.assertGreater(total, 0, "the test build counts no allocation")
            jobs = [(display, "%d%s" % (n, tail)) for tail in ("", "+")
                    for n in range(1, total + 1)]
            # Most of a run in terminal mode is the pauses of the exploding
            # box, so more runs than processors go at once.
            with ThreadPoolExecutor(max_workers=16) as pool:
                results = pool.map(lambda j: self.run_one(files, args, j[0], j[1]), jobs)
                for (disp, fail), result in zip(jobs, results):
                    self.check_run("%s %s fail=%s" % (" ".join(args) or "build", disp, fail),
                                   result, clean, msg_states)

    def test_build_run_of_two_batches(self):
        files = build_host(MODULES)
        # The states MODINFO.MSG may be left in: before, after the first batch
        # (what a run over its twelve modules writes), and after both.
        first = self.run_one(build_host(BATCH), [], "plain")[2]["MODINFO.MSG"]
        last = self.run_one(files, [], "plain")[2]["MODINFO.MSG"]
        states = [files["MODINFO.MSG"], first, last]
        self.assertEqual(len(set(states)), 3)
        self.sweep(files, [], states)

    def test_save_run(self):
        self.sweep(save_host(), ["SAVE"], None)


if __name__ == "__main__":
    unittest.main()
