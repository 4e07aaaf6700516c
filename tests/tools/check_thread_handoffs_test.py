#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The thread hand-off check as its command runs: a window added to a worker of a real source
fails it, a file it cannot read makes it unable to say (exit status 2), and so does a Python
without libclang. Its parts have their own tests beside them, in thread_handoffs/.

Usage: check_thread_handoffs_test.py BUILD_DIR [TEST...]
"""

import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "thread_handoffs"))
import cases  # noqa: E402
from cases import PYTHON, ROOT, SCRIPT, check  # noqa: E402

# A window added to the work of a real worker of the tree: the source, what is changed in it, the
# files of the helpers its work goes through, and the reason the check gives.
REAL_SOURCES = {
    "the main window reference added to the duplicate check": (
        "src/app/downloads/download_controller.cpp",
        r'(spawn\("DownloadDuplicateCheck", \[)',
        r"\1frame = frame_, ",
        [],
        "captures 'frame' of type wxWeakRef<vt::app::MainFrame>",
    ),
    "the comment dialog added to the comment poster's work": (
        "src/ui/dialogs/comments/comments_dialog.cpp",
        r'("CommentPoster", this,\s*\[)',
        r"\1this, ",
        [],
        "captures this of CommentsDialog (a wxDialog)",
    ),
    "the focused window refreshed in the caption's completion, on libmpv's event thread": (
        "src/player_components/subtitle_source_caption.cpp",
        r"(\n( *)if \(error\) failure = error->what\(\);\n)",
        r"\1\2if (wxWindow* focus = wxWindow::FindFocus()) focus->Refresh();\n",
        [],
        "reaches wxWindowBase::FindFocus (a window)",
    ),
    "the History page added to its read": (
        "src/ui/panels/history_panel.cpp",
        r"(read = \[)(store = store_)",
        r"\1this, \2",
        ["src/ui/panels/list_page_reads.cpp"],
        "captures this of HistoryPanel (a wxPanel)",
    ),
}


class ThreadHandoffCheck(unittest.TestCase):
    def test_refuses_a_window_added_to_the_work_of_real_sources(self):
        # One capture more in a worker of the tree: each source is read as it stands (with its
        # own flags, and the helper of another file its work goes through) but for that capture.
        for name, (source, pattern, replacement, others, reason) in REAL_SOURCES.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                text = (ROOT / source).read_text(encoding="utf-8")
                changed = re.sub(pattern, replacement, text, count=1)
                self.assertNotEqual(changed, text, f"the worker of {source} was not found")
                copy = pathlib.Path(tmp) / pathlib.Path(source).name
                copy.write_text(changed, encoding="utf-8")
                result = check(copy, *(ROOT / other for other in others), like=ROOT / source)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(reason, result.stdout)

    def test_a_file_it_cannot_read_fails_the_check(self):
        with tempfile.TemporaryDirectory() as tmp:
            broken = pathlib.Path(tmp) / "broken.cpp"
            broken.write_text("#include <string>\nvoid f() { std::strin g; }\n", encoding="utf-8")
            result = check(broken)
            self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
            self.assertIn("could not be read as the compiler reads it", result.stdout)

    def test_a_python_without_libclang_is_told_so(self):
        # -S leaves out the site packages, where Debian puts clang.cindex.
        result = subprocess.run(
            [PYTHON, "-S", str(SCRIPT), "--build", str(cases.BUILD), "--src", str(ROOT / "src")],
            capture_output=True,
            text=True,
        )
        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
        self.assertIn("no clang.cindex", result.stderr)
        self.assertIn("python3-clang-14", result.stderr)


if __name__ == "__main__":
    cases.main()
