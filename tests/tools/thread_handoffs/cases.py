# SPDX-License-Identifier: MIT
"""What the thread hand-off check's tests share: the fixtures their cases are compiled with, a
run of the check on them, and the tables of cases.

Each case is a small piece of C++ compiled against the real headers with the flags of a real
source file of the program, so its types resolve as they do in the tree. All cases of a table
go into one file (a parse with the toolkit's headers takes seconds), each in a namespace of its
own, and every problem reported is matched to the case it lies in.
"""

import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[3]
SCRIPT = ROOT / "tools" / "check_thread_handoffs.py"
PYTHON = "/usr/bin/python3"
# A file of the program whose flags reach every layer's headers and the toolkit's.
LIKE = ROOT / "src" / "app" / "downloads" / "download_controller.cpp"
BUILD = None  # the build folder, the first argument of each test file

PRELUDE = """
#include <curl/curl.h>
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/datetime.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/thread.h>
#include <wx/uri.h>
#include <wx/weakref.h>
#include "app/main_frame.h"
#include "base/dispatcher.h"
#include "base/thread_annotations.h"
#include "base/thread_starts.h"
#include "base/threads.h"
#include "persistence/async_writes.h"
#include "player_components/mpv/backend_controller.h"
#include "player_components/mpv/libmpv_library.h"
#include "player_components/mpv/mpv_layer.h"
#include "prism/availability_dispatcher.h"
#include "prism/context.h"
#include "prism/speech.h"
#include "services/downloads/workers.h"
#include "services/lyrics/providers.h"
#include "utils/gui/window_token.h"
#include "utils/gui/wx_dispatcher.h"
using vt::spawn;
template <class... Values>
void use(const Values&...) {}
"""

# A kept thread declared in a class's header and started in its source file, as the search
# service's is: the header is not where the start is.
KEPT_THREAD_HEADER = """
#pragma once
#include <memory>
#include <wx/window.h>
#include "base/threads.h"
class Searcher : public std::enable_shared_from_this<Searcher> {
 public:
  void search(wxWindow* results);
 private:
  vt::KeptThread search_thread_{"YouTubeSearch"};
};
"""

# A function whose first declaration, in its header, says nothing of a thread: a mark on its
# definition alone is seen by no caller of another file.
DEFINITION_MARK_HEADER = """
#pragma once
#include <functional>
namespace marks {
void later_on(std::function<void()> work);
}
"""

# A function of another file that hands its work to a thread: its callers' work is a thread's.
ELSEWHERE_HEADER = """
#pragma once
#include <functional>
void run_elsewhere(const char* name, std::function<void()> work);
void run_moved_elsewhere(const char* name, std::function<void()> work);
"""
ELSEWHERE_SOURCE = """
#include "elsewhere.h"
#include "base/threads.h"
void run_elsewhere(const char* name, std::function<void()> work) { (void)vt::spawn(name, std::move(work)); }
void run_moved_elsewhere(const char* name, std::function<void()> work) {
  (void)vt::spawn(name, [name, work = std::move(work)] { if (name) work(); });
}
"""
# The database writer's queue, whose thread runs what `submit` is given.
WORK_QUEUE_SOURCE = ROOT / "src" / "persistence" / "async_writes.cpp"
# The headers the cases may include, by name.
HEADERS = {
    "kept_thread_search.h": KEPT_THREAD_HEADER,
    "elsewhere.h": ELSEWHERE_HEADER,
    "definition_marks.h": DEFINITION_MARK_HEADER,
}


def like_command(source):
    """The folder and compiler arguments the build compiles `source` with (its unity batch's)."""
    sys.path.insert(0, str(SCRIPT.parent))
    from thread_handoffs.sources import Commands

    return Commands(BUILD).by_source[str(source.resolve())]


def check(*files, like=LIKE):
    result = subprocess.run(
        [PYTHON, str(SCRIPT), "--build", str(BUILD), "--src", str(ROOT / "src"), "--like", str(like), *map(str, files)],
        capture_output=True,
        text=True,
    )
    return result


def write_cases(folder, cases, headers=None):
    """One file of cases, each in its namespace; returns the file and each case's lines."""
    text, spans = PRELUDE, {}
    for name, header in (headers or {}).items():
        (folder / name).write_text(header, encoding="utf-8")
        text += f'#include "{name}"\n'
    for number, (name, code) in enumerate(cases.items()):
        first = text.count("\n") + 1
        # A case that defines what a header declares stands at file scope.
        at_file_scope = "Searcher::" in code or code.lstrip().startswith("// at file scope")
        text += code if at_file_scope else f"namespace case_{number} {{\n{code}}}\n"
        spans[name] = (first, text.count("\n"))
    path = folder / "cases.cpp"
    path.write_text(text, encoding="utf-8")
    return path, spans


def problems_by_case(output, spans):
    found = {name: [] for name in spans}
    stray = []
    for line in output.splitlines():
        m = re.match(r".*cases\.cpp:(\d+):\d+: (.*)", line)
        if not m:
            continue
        number = int(m.group(1))
        owner = [name for name, (first, last) in spans.items() if first <= number <= last]
        (found[owner[0]] if owner else stray).append(m.group(2))
    return found, stray


class Tables(unittest.TestCase):
    """A table of refused cases (each with the reason the check gives) and one of passing cases,
    read with the fixtures' headers, the other file of the tree's helper and the writer's queue."""

    def assert_each_refused(self, table):
        with tempfile.TemporaryDirectory() as tmp:
            folder = pathlib.Path(tmp)
            path, spans = write_cases(folder, {n: c for n, (c, _) in table.items()}, HEADERS)
            (folder / "elsewhere.cpp").write_text(ELSEWHERE_SOURCE, encoding="utf-8")
            result = check(path, folder / "elsewhere.cpp", WORK_QUEUE_SOURCE)
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            found, stray = problems_by_case(result.stdout, spans)
            self.assertEqual(stray, [], result.stdout)
            for name, (_, reason) in table.items():
                with self.subTest(name):
                    said = any(reason in problem for problem in found[name])
                    self.assertTrue(said, f"{found[name]}\n{result.stdout}")

    def assert_all_passed(self, table):
        with tempfile.TemporaryDirectory() as tmp:
            folder = pathlib.Path(tmp)
            path, _ = write_cases(folder, table, HEADERS)
            (folder / "elsewhere.cpp").write_text(ELSEWHERE_SOURCE, encoding="utf-8")
            result = check(path, folder / "elsewhere.cpp", WORK_QUEUE_SOURCE)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


def main():
    """Runs the tests of the file that calls it: check_thread_handoffs... BUILD_DIR [TEST...]."""
    global BUILD
    BUILD = pathlib.Path(sys.argv.pop(1)).resolve()
    unittest.main(module="__main__")
