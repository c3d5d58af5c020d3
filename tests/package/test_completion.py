"""The shell completion of modcat and mcvmake: installed where bash, zsh and
fish look (for the prefix /usr of the package and /usr/local), offering every
option the programs' --help names, and the values and directories after
them, as the shells themselves complete them. A shell that is not installed
is skipped (CI installs all three)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

MODCAT = os.path.abspath(os.environ.get("MODCAT", "build/modcat"))
MCVMAKE = os.path.abspath(os.environ.get("MCVMAKE", "build/mcvmake"))
BUILD = os.path.dirname(MODCAT)
PROGRAMS = {"modcat": MODCAT, "mcvmake": MCVMAKE}
# Where each shell's own search path holds completions, per prefix.
PLACES = {
    "/usr": {"bash": "share/bash-completion/completions/%s",
             "zsh": "share/zsh/vendor-completions/_%s",
             "fish": "share/fish/vendor_completions.d/%s.fish"},
    "/usr/local": {"bash": "share/bash-completion/completions/%s",
                   "zsh": "share/zsh/site-functions/_%s",
                   "fish": "share/fish/vendor_completions.d/%s.fish"},
}
# (program, what is typed, what the shell makes of it or offers).
VALUE_CASES = (
    ("modcat", "--form", "--format="),
    ("modcat", "--format=j", "--format=json"),
    ("modcat", "--disp", "--display="),
    ("modcat", "--display=te", "--display=terminal"),
    ("modcat", "--color=n", "--color=never"),
    ("modcat", "-C ho", "-C host/"),
    ("modcat", "--directory=ho", "--directory=host/"),
    ("modcat", "SA", "SAVE"),
    ("mcvmake", "--out", "--output="),
    ("mcvmake", "-C ho", "-C host/"),
)


def run(cmd, **kw):
    r = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=60, **kw)
    if r.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (cmd, r.returncode, r.stderr.decode()))
    return r.stdout.decode()


def help_options(program):
    """The options --help names ("--format=FORMAT" as "--format")."""
    found = set()
    for line in run([PROGRAMS[program], "--help"]).splitlines():
        m = re.match(r"^\s+(-\w, )?(--[a-z][a-z-]*)", line)
        if m:
            if m.group(1):
                found.add(m.group(1)[:2])
            found.add(m.group(2))
    return found


class CompletionTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="modcat-completion-")
        cls.roots = {}
        for prefix in PLACES:
            root = os.path.join(cls.tmp, "root" + prefix.replace("/", "-"))
            run(["cmake", "--install", BUILD, "--prefix", prefix],
                env=dict(os.environ, DESTDIR=root))
            cls.roots[prefix] = root + prefix
        cls.work = os.path.join(cls.tmp, "work")
        os.makedirs(os.path.join(cls.work, "host"))
        open(os.path.join(cls.work, "hostfile"), "w").close()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, True)

    def script(self, shell, program, prefix="/usr"):
        return os.path.join(self.roots[prefix], PLACES[prefix][shell] % program)

    def test_installed_where_each_shell_looks(self):
        for prefix, places in PLACES.items():
            for shell, place in places.items():
                for program in PROGRAMS:
                    with self.subTest(prefix=prefix, shell=shell, program=program):
                        self.assertTrue(os.path.isfile(self.script(shell, program, prefix)))
        if shutil.which("zsh"):
            fpath = run(["zsh", "-f", "-c", "print -l $fpath"]).split()
            for prefix in PLACES:
                self.assertIn(os.path.join(prefix, os.path.dirname(PLACES[prefix]["zsh"])), fpath)
        if shutil.which("fish"):
            # XDG_DATA_DIRS as a desktop session or the freedesktop default
            # sets it: fish reads vendor directories from there.
            env = dict(os.environ, HOME=self.tmp, XDG_CONFIG_HOME=self.tmp,
                       XDG_DATA_DIRS="/usr/local/share:/usr/share")
            paths = run(["fish", "-c", "string join \\n $fish_complete_path"], env=env)
            for prefix in PLACES:
                self.assertIn(os.path.join(prefix, os.path.dirname(PLACES[prefix]["fish"])),
                              paths.split())

    # ---- bash ---------------------------------------------------------------

    def bash_complete(self, program, typed):
        """COMPREPLY for the line "program typed" as bash hands it over (the
        words split at blanks and at '=', as COMP_WORDBREAKS does)."""
        words = [program] + re.findall(r"=|[^ =]+", typed)
        if typed.endswith(" "):
            words.append("")
        code = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); '
                '_%s; printf "%%s\\n" "${COMPREPLY[@]}"' % program)
        out = run(["bash", "--norc", "--noprofile", "-c", code, "bash",
                   self.script("bash", program), *words], cwd=self.work)
        return out.splitlines()

    def test_bash(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                out = run(["bash", "--norc", "--noprofile", "-c",
                           'source "$1"; complete -p %s' % program, "bash",
                           self.script("bash", program)])
                self.assertEqual(out, "complete -F _%s %s\n" % (program, program))
                offered = {o.rstrip("=") for o in self.bash_complete(program, "-")} - {"--"}
                self.assertEqual(offered, help_options(program))
        for program, typed, expected in VALUE_CASES:
            with self.subTest(program=program, typed=typed):
                last = re.findall(r"[^ =]+$", typed)[0]
                want = re.findall(r"[^ =]+=?$", expected)[0].rstrip("/")
                self.assertIn(want, self.bash_complete(program, typed), last)
        # Directories only after -C.
        self.assertEqual(self.bash_complete("modcat", "-C "), ["host"])

    # ---- fish ---------------------------------------------------------------

    def fish_complete(self, program, typed):
        out = run(["fish", "--no-config", "-c", 'source $argv[1]; complete -C $argv[2]',
                   self.script("fish", program), "%s %s" % (program, typed)], cwd=self.work)
        return [line.split("\t")[0] for line in out.splitlines()]

    @unittest.skipUnless(shutil.which("fish"), "fish is not installed")
    def test_fish(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                self.assertEqual(set(self.fish_complete(program, "-")), help_options(program))
        for program, typed, expected in VALUE_CASES:
            with self.subTest(program=program, typed=typed):
                # fish offers the option; the '=' comes with its value.
                want = expected.split(" ")[-1].rstrip("=")
                self.assertIn(want, self.fish_complete(program, typed))

    # ---- zsh ----------------------------------------------------------------

    ZSH_DRIVER = r"""
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "fpath=($1 \$fpath); autoload -U compinit; compinit -u -D"
zpty -w z "cd ${(q)2}; dump() { print -r -- \"\$BUFFER\" > ${(q)3}; }; zle -N dump; bindkey '^X' dump"
zpty -w -n z "$4"$'\t\C-x'
for i in {1..200}; do [[ -s $3 ]] && break; sleep 0.1; done
zpty -d z
"""

    def zsh_line(self, program, typed):
        """The command line after a Tab in an interactive zsh."""
        out = os.path.join(self.tmp, "zsh-buffer")
        if os.path.exists(out):
            os.remove(out)
        subprocess.run(["zsh", "-f", "-c", self.ZSH_DRIVER, "zsh",
                        os.path.dirname(self.script("zsh", program)), self.work, out,
                        "%s %s" % (program, typed)],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        with open(out) as f:
            return f.read().rstrip("\n")

    @unittest.skipUnless(shutil.which("zsh"), "zsh is not installed")
    def test_zsh(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                with open(self.script("zsh", program)) as f:
                    text = f.read()
                self.assertTrue(text.startswith("#compdef %s\n" % program))
                named = set(re.findall(r"(?<![\w-])(--?[a-zA-Z][a-z-]*)(?=[+=\[,}'])", text))
                self.assertEqual(named, help_options(program))
        for program, typed, expected in VALUE_CASES:
            with self.subTest(program=program, typed=typed):
                line = self.zsh_line(program, typed)
                self.assertTrue(line.startswith("%s %s" % (program, expected)), line)


if __name__ == "__main__":
    if not shutil.which("bash") or not shutil.which("cmake"):
        print("bash and cmake are needed", file=sys.stderr)
        sys.exit(77)
    unittest.main()
