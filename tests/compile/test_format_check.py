#!/usr/bin/env python3
"""A format that does not match its arguments is a compile error.

Each case is compiled on its own (syntax only) against the program's headers:
the well-formed ones must compile, the others must fail with the fault the
checker names, so a failure for any other reason (a missing header, a typo
here) is no pass.
"""

import os
import pathlib
import subprocess
import tempfile
import unittest

SOURCE = pathlib.Path(os.environ.get("MODCAT_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
CXX = os.environ.get("CXX", "c++")

PRELUDE = """
#include <string>
#include "console/conprintf.h"
#include "console/explode.h"
#include "failure/fatal.h"
#include "failure/spr.h"
#include "util/stdfmt.h"
#include "util/warnings.h"
enum class Tone : unsigned char { kLow };
void use(int n, unsigned u, char c, const char* s, const std::string& t, Tone e) {
  (void)n; (void)u; (void)c; (void)s; (void)t; (void)e;
"""

# (what, statement, the fault named, or None when it must compile)
CASES = [
    ("printf rules, every kind", 'failure::spr("%s %d %u %x %c %% %q %5.2s %-*d", s, n, u, e, c, t, n, n);', None),
    ("console rules, every kind", 'console::conprintf("%s %3.3d %-5s %x %c %5-d %%", t, n, s, u, c);', None),
    ("a format known at run time", 'util::format_string(util::runtime_format(s), s, n);', None),
    ("a table of formats, checked by static_assert",
     'static_assert(util::format_fault<util::PrintfRules, int>("%s") == util::FmtFault::kWantsText);',
     None),
    ("spr: a number for %s", 'failure::spr("%s", n);', "a_directive_wants_a_text_argument"),
    ("fatal: a text for %d", 'failure::fatal("BAD %d", s);', "a_directive_wants_a_number_argument"),
    ("warn: a text for a '*' width", 'util::warn("%*d", s, n);', "a_directive_wants_a_number_argument"),
    ("format_string: a value too many", 'util::format_string("%d", n, n);', "an_argument_no_directive_takes"),
    ("format_into: a value too few", 'char b[8]; util::format_into(b, 8, "%d %s", n);', "more_directives_than_arguments"),
    ("conprintf: a char for %s", 'console::conprintf("%s", c);', "a_directive_wants_a_text_argument"),
    ("conprintf: an abandoned directive takes nothing", 'console::conprintf("%5-d", n);', "an_argument_no_directive_takes"),
    ("printat: console rules too", 'console::printat(0, 0, "%d", s);', "a_directive_wants_a_number_argument"),
]


def compile_case(statement):
    with tempfile.TemporaryDirectory() as tmp:
        path = pathlib.Path(tmp) / "case.cpp"
        path.write_text(PRELUDE + "  " + statement + "\n}\n")
        return subprocess.run([CXX, "-std=c++20", "-fsyntax-only", f"-I{SOURCE / 'src'}", str(path)],
                              capture_output=True, text=True)


class FormatCheckTest(unittest.TestCase):
    def test_cases(self):
        for what, statement, fault in CASES:
            with self.subTest(what):
                r = compile_case(statement)
                if fault is None:
                    self.assertEqual(r.returncode, 0, r.stderr)
                else:
                    self.assertNotEqual(r.returncode, 0, "compiled")
                    self.assertIn(f"fmt_fault::{fault}", r.stderr)


if __name__ == "__main__":
    unittest.main()
