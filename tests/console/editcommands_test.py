#!/usr/bin/env python3
"""The draw of the held-module edits finds a function that takes a device however it is declared.

    editcommands_test.py CLANG FOLDER

FOLDER takes the lists the draw writes.

Runs editcommands.py on the headers under data/editcommands: every way of declaring a function
that can change a device is found, drawn where the draw can give its arguments and named otherwise;
what cannot change one is not found; a header the compiler cannot read is named by its file, and a
function whose types it cannot tell by its name.
"""

import os
import re
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CLANG = "clang++"
FOLDER = "."


def draw(root):
    """The names drawn and the names left undrawn for the headers under root."""
    out = os.path.join(FOLDER, root)
    os.makedirs(out, exist_ok=True)
    files = {k: os.path.join(out, k + ".inc") for k in ("commands", "includes", "undrawn")}
    command = [sys.executable, os.path.join(HERE, "editcommands.py"), "--clang", CLANG,
               "--source", os.path.join(HERE, "data", "editcommands", root),
               "--include", os.path.join(HERE, "data", "editcommands", root, "src")]
    for key, path in files.items():
        command += ["--" + key, path]
    subprocess.run(command, check=True)
    with open(files["commands"], encoding="utf-8") as f:
        drawn = re.findall(r'^\{"([^"]*)"', f.read(), re.M)
    with open(files["undrawn"], encoding="utf-8") as f:
        undrawn = re.findall(r'^"(.*)",$', f.read(), re.M)
    return drawn, undrawn


class Draw(unittest.TestCase):
    def test_every_declaration_of_a_function_that_takes_a_device(self):
        drawn, undrawn = draw("drawn")
        self.assertEqual(sorted(drawn), sorted([
            "Marked", "ByPointer", "Inline", "Spaced", "Broken", "Returns",
            "Editor::Edit", "Editor::View", "TDevice::Change", "TProject::Rename"]))
        # Found, but the draw cannot give a selection of its own kind, a context nor an edit to run;
        # and a function whose parameter the draw cannot tell the whole of is named as such.
        self.assertEqual(sorted(undrawn), ["LaterDevice", "Takes", "ThroughContext",
                                           "the draw could not read the types of Unknown: outside (Outside &)"])

    def test_a_header_the_compiler_cannot_read_is_named(self):
        drawn, undrawn = draw("unread")
        self.assertTrue(any(n.startswith("the compiler could not read: ") and "device.h" in n and "missing.h" in n
                            for n in undrawn), undrawn)


if __name__ == "__main__":
    if len(sys.argv) > 2:
        CLANG = sys.argv.pop(1)
        FOLDER = sys.argv.pop(1)
    unittest.main()
