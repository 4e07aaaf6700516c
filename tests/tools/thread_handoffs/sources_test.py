#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The reading of the tree's text (tools/thread_handoffs/sources.py): what each mark declares,
as libclang will name it, where each word stands once comments and texts are blanked, and which
files are chosen for calling what a declaration marks. It needs no libclang and no build.

Usage: sources_test.py [BUILD_DIR] [TEST...]
"""

import pathlib
import re
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tools"))
from thread_handoffs.sources import call_pattern, code_of, files_to_parse, marks_in_text  # noqa: E402

MARKED = """
#define VT_RUNS_ON_ITS_OWN_THREAD [[clang::annotate("vt::runs_on_its_own_thread")]]
// VT_RUNS_ON_ITS_OWN_THREAD in a comment marks nothing
void later(VT_RUNS_ON_ITS_OWN_THREAD std::function<void()> work);
class Queue {
 public:
  explicit Queue(VT_RUNS_ON_ITS_OWN_THREAD Job job);
  void post(int order, VT_RUNS_ON_ITS_OWN_THREAD Job job);
  void operator()(VT_RUNS_ON_ITS_OWN_THREAD Job job) const;
  VT_RUNS_ON_ITS_OWN_THREAD virtual void start() = 0;
  VT_RUNS_ON_ITS_OWN_THREAD std::function<void()> on_done;
};
"""


class ThreadHandoffSources(unittest.TestCase):
    def test_reads_what_each_mark_declares(self):
        found = [mark[:3] for mark in marks_in_text(code_of(MARKED))]
        self.assertEqual(
            found,
            [
                ("function", "later", None),
                ("constructor", "Queue", "Queue"),
                ("method", "post", "Queue"),
                ("method", "operator()", "Queue"),
                ("override", "Queue", None),
                ("member", "on_done", "Queue"),
            ],
        )

    def test_keeps_each_words_line_and_column(self):
        text = 'int a; /* one\ntwo */ int b = "x\\"y";\n// VT_RUNS_ON_ITS_OWN_THREAD\nint c;\n'
        code = code_of(text)
        self.assertEqual(len(code), len(text))
        self.assertEqual(code.count("\n"), text.count("\n"))
        for word in ("int a", "int b", "int c"):
            self.assertEqual(code.index(word), text.index(word))
        self.assertNotIn("two", code)
        self.assertNotIn("VT_RUNS_ON_ITS_OWN_THREAD", code)

    def test_names_the_callers_of_each_mark(self):
        texts = {pathlib.Path("a.h"): "struct Later {};\nstruct SoonLater : Later {};\n"}
        cases = [
            (
                ("function", "spawn", None),
                ["vt::spawn(name, work)", "auto start = &vt::spawn;", "std::invoke(spawn, n, w)"],
                ["respawn(x)", "spawn_or_else(x)"],
            ),
            (("method", "run", "KeptThread"), ["thread.run(work)", "thread_->run(work)", "&vt::KeptThread::run"],
             ["run(work)", "rerun(work)"]),
            (("method", "operator()", "Later"), ["Later later; later(work);", "SoonLater{}(work)"], ["later(work)"]),
            (("member", "on_done", "Hooks"), ["hooks.on_done = work;", "hooks->on_done = work;"], ["on_done = work;"]),
            (("constructor", "Queue", "Queue"), ["Queue queue(job);", "std::make_unique<Queue>(job)"], ["Queues q;"]),
        ]
        for (what, name, owner), calls, others in cases:
            pattern = re.compile(call_pattern(what, name, owner, texts))
            for text in calls:
                with self.subTest(name, text=text):
                    self.assertRegex(text, pattern)
            for text in others:
                with self.subTest(name, text=text):
                    self.assertNotRegex(text, pattern)

    def test_chooses_the_files_that_hand_work_to_what_a_declaration_marks(self):
        # A header marks a function and a functor's call operator; the files that name them
        # (by the function's address, by the functor's class) are read, the one that names
        # neither is not.
        with tempfile.TemporaryDirectory() as tmp:
            src = pathlib.Path(tmp)
            (src / "later.h").write_text(
                "#pragma once\n"
                "void later_on(VT_RUNS_ON_ITS_OWN_THREAD Job job);\n"
                "struct Later {\n  void operator()(VT_RUNS_ON_ITS_OWN_THREAD Job job) const;\n};\n",
                encoding="utf-8",
            )
            files = {
                "by_address.cpp": '#include "later.h"\nvoid f() { auto start = &later_on; start(job); }\n',
                "by_functor.cpp": '#include "later.h"\nvoid g(const Later& later) { later(job); }\n',
                "unrelated.cpp": '#include "later.h"\nvoid h() { job(); }\n',
            }
            for name, text in files.items():
                (src / name).write_text(text, encoding="utf-8")
            chosen = [path.name for path in files_to_parse(src)]
            self.assertEqual(chosen, ["by_address.cpp", "by_functor.cpp"])


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("ThreadHandoff"):
        sys.argv.pop(1)  # the build folder the other tests take: this one reads no build
    unittest.main()
