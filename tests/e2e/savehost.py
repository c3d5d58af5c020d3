"""Shared helpers of the SAVE mode tests: catalogues laid out as SAVE mode reads
them (111 leading options, then five options per module), compiled with the
built mcvmake."""

import os
import shutil
import subprocess
import tempfile

from hostdir import FIXTURES, MCVMAKE, block, module_blocks

LEADING = 111
SAVE_FIXTURES = os.path.join(FIXTURES, "save")


def fixture(name):
    with open(os.path.join(SAVE_FIXTURES, name), "rb") as f:
        return f.read()


def leading_blocks(count=LEADING):
    """Options 0 .. count-1, which come before the module options."""
    return b"".join(block("LEAD%03d" % i, b"Leading text %d" % i,
                          alternates=(b"Vorspann %d" % i,)) for i in range(count))


def catalogue(modules, count=200):
    """A message source with the leading options and the options of modules
    1 .. count; modules maps a module number to keyword arguments of
    module_blocks (name, base, ibm, ans, asc)."""
    return leading_blocks() + b"".join(module_blocks(n, **modules.get(n, {}))
                                       for n in range(1, count + 1))


def run_mcvmake(cwd, source="MODINFO.MSG", output="MODINFO.MCV"):
    return subprocess.run([MCVMAKE, source, output], cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)


def compile_source(source, config=None):
    """The compiled file mcvmake makes of a message source, with the languages
    of config (the two-language fixture by default)."""
    work = tempfile.mkdtemp(prefix="modcat-mcvmake-")
    try:
        with open(os.path.join(work, "NORVEX.CFG"), "wb") as f:
            f.write(config if config is not None else fixture("NORVEX.CFG"))
        with open(os.path.join(work, "MODINFO.MSG"), "wb") as f:
            f.write(source)
        r = run_mcvmake(work)
        if r.returncode != 0:
            raise AssertionError("mcvmake failed: %r" % r.stderr)
        with open(os.path.join(work, "MODINFO.MCV"), "rb") as f:
            return f.read()
    finally:
        shutil.rmtree(work, True)


def announcements(saved):
    """The lines SAVE mode prints for the (base name, extension) pairs saved."""
    return "".join("SAVING %s.%s\n" % (base, ext) for base, ext in saved).encode("latin-1")
