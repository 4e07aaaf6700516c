#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The include-direction check accepts the layer order and refuses every wrong-way include."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "tools" / "check_includes.py"

# A small tree with one file per unit, each including only what it may.
GOOD_TREE = {
    "base/json.h": "#pragma once\n#include <string>\n",
    "core/config.h": '#include "base/json.h"\n',
    "platform/shell.h": '#include "core/config.h"\n',
    "platform/gui/accessible_name.cpp": '#include <gtk/gtk.h>\n#include "platform/shell.h"\n',
    "utils/diagnostics.cpp": '#include <wx/version.h>\n#include "platform/shell.h"\n',
    "utils/gui/wx_text.h": '#include <wx/string.h>\n#include "utils/diagnostics.cpp"\n'
                           '#include "platform/gui/accessible_name.cpp"\n',
    "prism/native/prism.h": "#pragma once\n",
    "prism/native/prism.c": '#include "prism.h"\n',
    "prism/common.h": '#include "prism/native/prism.h"\n#include "utils/diagnostics.cpp"\n',
    "persistence/schema.h": '#include "base/json.h"\n#include "missing/generated.h"\n',
    "services/http_client.h": '#include "persistence/schema.h"\n#include "prism/common.h"\n',
    "services/youtube/api.h": '#include "services/http_client.h"\n#include "services/sign_in/token.h"\n',
    "services/sign_in/token.h": '#include "services/youtube/api.h"\n',
    "ui/lists/list.h": '#include "services/youtube/api.h"\n#include "utils/gui/wx_text.h"\n',
    "app/main_frame.h": '#include "ui/lists/list.h"\n#include "app/search/search_page.h"\n',
    "app/search/search_page.h": '#include "app/main_frame.h"\n#include "app/wiring/ports.h"\n',
    "app/wiring/ports.h": '#include "app/search/search_page.h"\n',
    "main.cpp": '#include "app/main_frame.h"\n',
}


def run_check(tree):
    with tempfile.TemporaryDirectory() as tmp:
        src = pathlib.Path(tmp) / "src"
        for name, text in tree.items():
            path = src / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        return subprocess.run([sys.executable, str(SCRIPT), str(src)], capture_output=True, text=True)


class CheckIncludesTest(unittest.TestCase):
    def test_the_layer_order_passes(self):
        result = run_check(GOOD_TREE)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_each_wrong_way_include_fails_and_is_named(self):
        planted = [
            ("base/planted.h", '#include "core/config.h"\n'),  # base including core
            ("core/config.cpp", '#include "utils/diagnostics.cpp"\n'),  # core including utils
            ("platform/planted.cpp", '#include "utils/diagnostics.cpp"\n'),  # platform including utils
            ("utils/planted.cpp", '#include "utils/gui/wx_text.h"\n'),  # toolkit-free including GUI
            ("utils/planted.h", "#include <wx/window.h>\n"),  # toolkit header below the GUI layers
            ("platform/planted.h", '#include "platform/gui/accessible_name.cpp"\n'),
            ("persistence/planted.h", '#include "prism/common.h"\n'),  # between siblings
            ("services/youtube/planted.h", '#include "ui/lists/list.h"\n'),
            ("services/planted.h", "#pragma once\n"),  # loose beside the HTTP client
            ("services/attic/planted.h", "#pragma once\n"),  # a folder services does not have
            ("prism/native/planted.c", '#include "base/json.h"\n'),  # the C library stays alone
            ("ui/planted.h", '#include "app/main_frame.h"\n'),
            ("planted.cpp", '#include "core/config.h"\n'),  # a module loose at the top of src/
            ("app/planted.cpp", '#include "app/main_frame.h"\n'),  # in none of app's folders
            ("app/attic/planted.h", "#pragma once\n"),  # a folder app does not have
        ]
        for name, text in planted:
            with self.subTest(name=name):
                result = run_check({**GOOD_TREE, name: text})
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(f"src/{name}:1:", result.stdout)
                self.assertEqual(len(result.stdout.splitlines()), 1, result.stdout)

    def test_the_real_tree_passes(self):
        result = subprocess.run([sys.executable, str(SCRIPT)], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
