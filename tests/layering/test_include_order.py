#!/usr/bin/env python3
"""The #include lines of src/ against the layers src/layers.txt names.

A unit may include headers of its own subsystem and of the subsystems below it;
an include that points upwards, at a header that is not there, or from a file
outside every subsystem, is a fault.
"""

import os
import pathlib
import re
import shutil
import tempfile
import unittest

SOURCE = pathlib.Path(os.environ.get("MODCAT_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
LAYER_LINE = re.compile(r"^[a-z/]+( < [a-z/]+)+$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_line(path):
    lines = [line for line in path.read_text().splitlines() if LAYER_LINE.match(line)]
    if len(lines) != 1:
        raise AssertionError(f"{path.name} holds {len(lines)} layer lines, not one")
    return lines[0]


def layers(path):
    return layer_line(path).split(" < ")


def layer_of(rel, order):
    """Index of the subsystem a path below src/ belongs to (the deepest that matches)."""
    found = None
    for i, sub in enumerate(order):
        if rel.startswith(sub + "/") and (found is None or len(sub) > len(order[found])):
            found = i
    return found


def faults(src, order):
    out = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        rel = path.relative_to(src).as_posix()
        mine = layer_of(rel, order)
        if mine is None:
            out.append(f"{rel}: in no layer")
            continue
        for target in INCLUDE.findall(path.read_text(errors="replace")):
            theirs = layer_of(target, order)
            if theirs is None or not (src / target).is_file():
                out.append(f"{rel}: includes {target}, no header of a layer")
            elif theirs > mine:
                out.append(f"{rel}: includes {target}, above {order[mine]}")
    return out


class IncludeOrderTest(unittest.TestCase):
    def setUp(self):
        self.order = layers(SOURCE / "src" / "layers.txt")

    def test_the_readme_quotes_the_layers(self):
        self.assertEqual(layer_line(SOURCE / "README.md"),
                         layer_line(SOURCE / "src" / "layers.txt"))

    def test_every_subsystem_is_a_layer(self):
        folders = {p.relative_to(SOURCE / "src").as_posix()
                   for p in (SOURCE / "src").rglob("*")
                   if p.is_dir() and any(f.suffix == ".cpp" for f in p.iterdir())}
        self.assertEqual(folders, set(self.order))

    def test_the_tree_keeps_the_order(self):
        self.assertEqual(faults(SOURCE / "src", self.order), [])

    def test_an_upward_include_is_found(self):
        # The check itself, on a copy of the tree with one include planted in
        # the lowest layer that points at the top one.
        with tempfile.TemporaryDirectory() as tmp:
            src = pathlib.Path(tmp) / "src"
            shutil.copytree(SOURCE / "src", src)
            low = sorted((src / self.order[0]).glob("*.cpp"))[0]
            top = sorted((src / self.order[-1]).glob("*.h"))[0]
            target = top.relative_to(src).as_posix()
            low.write_text(f'#include "{target}"\n' + low.read_text())
            before = set(faults(SOURCE / "src", self.order))
            found = [f for f in faults(src, self.order) if f not in before]
            self.assertEqual(found, [f"{low.relative_to(src).as_posix()}: includes {target}, "
                                     f"above {self.order[0]}"])


if __name__ == "__main__":
    unittest.main()
