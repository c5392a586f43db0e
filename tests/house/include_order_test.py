"""The house: every module of src/ includes only modules below it in the order
declared once in the top CMakeLists.txt, and only through their interface
header. A failure names the file, the line and the include."""

import os
import re
import shutil
import tempfile
import unittest
from pathlib import Path

SOURCE_DIR = Path(os.environ.get("VARILUME_SOURCE_DIR", Path(__file__).resolve().parents[2]))

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
MODULE_LIST = re.compile(r"set\(VARILUME_MODULES\s+([^)]*)\)")


def declared_modules(top):
    """The module names, lowest first, as the top CMakeLists.txt declares them."""
    text = (top / "CMakeLists.txt").read_text()
    found = MODULE_LIST.search(text)
    if found is None:
        raise AssertionError("CMakeLists.txt declares no VARILUME_MODULES")
    return found.group(1).split()


def include_faults(top):
    """Every include of src/ that points up the order or past an interface,
    as 'path:line: text' strings."""
    modules = declared_modules(top)
    rank = {name: position for position, name in enumerate(modules)}
    src = top / "src"
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(src)
        # Files directly in src/ (the entry point) stand above every module.
        own = relative.parts[0] if len(relative.parts) > 1 else None
        if own is not None and own not in rank:
            faults.append(f"src/{relative}: folder '{own}' is not a declared module")
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if match is None:
                continue
            target = match.group(1)
            parts = target.split("/")
            if len(parts) != 2 or parts[0] not in rank:
                continue  # not a module header (a system or test header)
            other = parts[0]
            where = f"src/{relative}:{number}: {line.strip()}"
            if own == other:
                continue
            if own is not None and rank[other] > rank[own]:
                faults.append(f"{where} ('{own}' may not include '{other}', which stands above it)")
            elif parts[1] != f"{other}.h":
                faults.append(f"{where} (only {other}/{other}.h is the interface of '{other}')")
    return faults


class IncludeOrderTest(unittest.TestCase):
    def test_modules_include_only_modules_below_them(self):
        faults = include_faults(SOURCE_DIR)
        self.assertEqual(faults, [], "\n" + "\n".join(faults))

    def test_every_module_folder_is_declared(self):
        folders = {p.name for p in (SOURCE_DIR / "src").iterdir() if p.is_dir()}
        self.assertEqual(folders - set(declared_modules(SOURCE_DIR)), set())

    def test_a_planted_upward_include_is_named_with_its_file_and_line(self):
        with tempfile.TemporaryDirectory() as scratch:
            top = Path(scratch)
            shutil.copy(SOURCE_DIR / "CMakeLists.txt", top)
            shutil.copytree(SOURCE_DIR / "src", top / "src")
            planted = top / "src" / "expr" / "planted.cpp"
            planted.write_text('// a shortcut\n#include "expr/expr.h"\n#include "ui/ui.h"\n')
            inner = top / "src" / "frame" / "planted.cpp"
            inner.write_text('#include "view/view_internal.h"\n')
            faults = include_faults(top)
        self.assertEqual(len(faults), 2, faults)
        self.assertTrue(faults[0].startswith('src/expr/planted.cpp:3: #include "ui/ui.h"'), faults)
        self.assertIn("src/frame/planted.cpp:1:", faults[1])
        self.assertIn("interface", faults[1])


if __name__ == "__main__":
    unittest.main()
