#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The thread hand-off check refuses each way a window, a toolkit object or a window reference
reaches a worker, and passes the forms the code uses to keep them on the GUI thread.

Each case is a small piece of C++ compiled against the real headers with the flags of a real
source file of the program, so its types resolve as they do in the tree. All cases of a table
go into one file (a parse with the toolkit's headers takes seconds), each in a namespace of its
own, and every problem reported is matched to the case it lies in.

Usage: check_thread_handoffs_test.py BUILD_DIR
"""

import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "tools" / "check_thread_handoffs.py"
PYTHON = "/usr/bin/python3"
# A file of the program whose flags reach every layer's headers and the toolkit's.
LIKE = ROOT / "src" / "app" / "downloads" / "download_controller.cpp"
BUILD = None

PRELUDE = """
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <wx/panel.h>
#include <wx/weakref.h>
#include "app/main_frame.h"
#include "base/dispatcher.h"
#include "base/thread_starts.h"
#include "base/threads.h"
#include "player_components/mpv/mpv_layer.h"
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

# A function of another file that hands its work to a thread: its callers' work is a thread's.
ELSEWHERE_HEADER = """
#pragma once
#include <functional>
void run_elsewhere(const char* name, std::function<void()> work);
"""
ELSEWHERE_SOURCE = """
#include "elsewhere.h"
#include "base/threads.h"
void run_elsewhere(const char* name, std::function<void()> work) { (void)vt::spawn(name, std::move(work)); }
"""

REFUSED = {
    "window reference member to a worker": (
        """
struct Controller : std::enable_shared_from_this<Controller> {
  wxWeakRef<vt::app::MainFrame> frame_;
  std::shared_ptr<vt::Dispatcher> dispatcher_;
  void check() {
    (void)spawn("Check", [frame = frame_, dispatcher = dispatcher_] { use(dispatcher); });
  }
};
""",
        "captures 'frame' of type wxWeakRef",
    ),
    "kept thread declared in a header": (
        """
void Searcher::search(wxWindow* results) {
  search_thread_.run([self = shared_from_this(), results] { use(self); });
}
""",
        "captures 'results' of type wxWindow",
    ),
    "this of a window": (
        """
struct Page : wxPanel {
  void fetch() { (void)spawn("PageFetch", [this] { Refresh(); }); }
};
""",
        "captures this of Page (a wxPanel)",
    ),
    "copy default capture": (
        """
void fetch(wxWindow* page) {
  const std::string query = "q";
  (void)spawn("PageFetch", [=] { use(query, page); });
}
""",
        "captures 'page' of type wxWindow",
    ),
    "reference default capture": (
        """
struct Page : wxPanel {
  int rows_ = 0;
  void fetch() { (void)spawn("PageFetch", [&] { ++rows_; }); }
};
""",
        "captures this of Page (a wxPanel)",
    ),
    "weak reference made first": (
        """
struct Page : wxPanel {
  void fetch() {
    auto weak = wxWeakRef<Page>(this);
    (void)spawn("PageFetch", [weak] { use(weak.get()); });
  }
};
""",
        "captures 'weak' of type wxWeakRef<",
    ),
    "bound method": (
        """
struct Page : wxPanel {
  void reload() {}
  void fetch() { (void)spawn("PageFetch", std::bind(&Page::reload, this)); }
};
""",
        "holds this of",
    ),
    "callable built first": (
        """
struct Page : wxPanel {
  void fetch() {
    std::function<void()> work = [page = this] { use(page); };
    (void)spawn("PageFetch", work);
  }
};
""",
        "captures 'page' of type",
    ),
    "callable assigned later": (
        """
void fetch(wxWindow* parent) {
  std::function<void()> work;
  work = [parent] { use(parent); };
  (void)vt::spawn_or_else("PageFetch", std::move(work), [](const std::string&) {});
}
""",
        "captures 'parent' of type wxWindow",
    ),
    "standard thread": (
        """
void fetch() {
  std::thread([label = wxString("x")] { use(label); }).detach();
}
""",
        "captures 'label' of type wxString",
    ),
    "standard async": (
        """
void fetch(wxWindow* parent) {
  auto done = std::async(std::launch::async, [parent] { use(parent); });
  done.wait();
}
""",
        "captures 'parent' of type wxWindow",
    ),
    "mpv property handler": (
        """
struct Player : wxPanel {
  void watch(vt::player::MpvCore& core) {
    core.observe_property("pause", vt::player::MpvFormat::Flag,
                          [this](const std::string&, const vt::player::MpvValue&) { Refresh(); });
  }
};
""",
        "captures this of Player (a wxPanel)",
    ),
    "mpv event handler": (
        """
void watch(vt::player::MpvCore& core, wxWindow* window) {
  core.on_event("end-file", [window](const vt::player::MpvValue&) { use(window); });
}
""",
        "captures 'window' of type wxWindow",
    ),
    "worker handed in to a starting function": (
        """
template <class Work>
void in_background(const std::string& name, Work work) {
  (void)spawn(name, [work] { work(); });
}
struct Page : wxPanel {
  void fetch() { in_background("PageFetch", [this] { Refresh(); }); }
};
""",
        "captures this of Page (a wxPanel)",
    ),
    "worker handed to a starting function of another file": (
        """
struct Page : wxPanel {
  void fetch() { run_elsewhere("PageFetch", [this] { Refresh(); }); }
};
""",
        "captures this of Page (a wxPanel)",
    ),
    "starter member": (
        """
struct Starter {
  std::function<void(const std::string&, std::function<void()>)> start_thread;
};
void fetch(Starter& starter, wxWindow* parent) {
  starter.start_thread("PageFetch", [parent] { use(parent); });
}
""",
        "captures 'parent' of type wxWindow",
    ),
    "window member through this": (
        """
struct Controller {
  wxWeakRef<vt::app::MainFrame> frame_;
  void check() { (void)spawn("Check", [this] { use(frame_.get()); }); }
};
""",
        "names a wxWeakRef",
    ),
    "kept callback": (
        """
void run_update(std::function<void(const std::string&)> speak);
void start(vt::app::MainFrame* window) {
  wxWeakRef<vt::app::MainFrame> frame(window);
  auto speak = [frame](const std::string& text) { if (frame) frame->speak(text); };
  run_update(std::move(speak));
}
""",
        "kept, not handed straight",
    ),
    "callback to a service": (
        """
void start_update(std::function<void(int)> done);
struct Page : wxPanel {
  void update() { start_update([page = wxWeakRef<Page>(this)](int) { if (page) page->Refresh(); }); }
};
""",
        "kept, not handed straight",
    ),
    "shared owner": (
        """
void for_window(std::function<wxWindow*()> find);
void wire() {
  auto frame = std::make_shared<wxWeakRef<wxWindow>>();
  for_window([frame] { return frame->get(); });
}
""",
        "kept, not handed straight",
    ),
    "weak reference made on the worker": (
        """
struct Page : wxPanel {
  std::shared_ptr<vt::Dispatcher> dispatcher_;
  void fetch() {
    (void)spawn("PageFetch", [dispatcher = dispatcher_, page = vt::WindowToken<Page>(this)] {
      dispatcher->post([weak = wxWeakRef<Page>(page.get())] { if (weak) weak->Refresh(); });
    });
  }
};
""",
        "names a wxWeakRef",
    ),
}

ACCEPTED = {
    "posted straight to the GUI thread": """
struct Page : wxPanel {
  std::shared_ptr<vt::Dispatcher> dispatcher_;
  void focus_later(wxWindow* target) {
    wxWeakRef<wxWindow> weak = target;
    CallAfter([weak] { if (weak) weak->SetFocus(); });
    dispatcher_->post([window = wxWeakRef<wxWindow>(target)] { if (window) window->SetFocus(); });
    dispatcher_->post_later(std::chrono::milliseconds(100), [weak] { if (weak) weak->Refresh(); });
  }
};
""",
    "window token to a worker": """
struct Page : wxPanel {
  std::shared_ptr<vt::Dispatcher> dispatcher_;
  wxString label_;
  void show(const std::string&) {}
  void fetch() {
    (void)spawn("PageFetch", [dispatcher = dispatcher_, page = vt::WindowToken<Page>(this)] {
      const std::string text = "wxWeakRef";
      // What the posted calls do runs on the GUI thread: a window reference made there is sound.
      post_to_window(*dispatcher, page, [text](Page& live) { wxWeakRef<Page> again(&live); live.show(text); });
      dispatcher->post([page] { if (wxWeakRef<Page> live(page.get()); live) live->Refresh(); });
    });
  }
};
""",
    "window token in a callback": """
void run_update(std::function<void(const std::string&)> speak);
void start(vt::app::MainFrame* window) {
  const vt::WindowToken<vt::app::MainFrame> frame(window);
  run_update([frame](const std::string& text) { if (auto* live = frame.get()) live->speak(text); });
}
""",
    "copied plain data": """
struct Fetch {
  std::vector<std::string> ids_;
  void start(int count) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    (void)spawn("Fetch", [ids = ids_, count, done, name = std::string("x")] { use(ids, count, name); done->store(true); });
    std::thread([count] { use(count); }).join();
  }
};
""",
    "weak owner of a window reference": """
struct Controller : std::enable_shared_from_this<Controller> {
  wxWeakRef<vt::app::MainFrame> frame_;
  std::shared_ptr<vt::Dispatcher> dispatcher_;
  void answered() {}
  void check() {
    const std::weak_ptr<Controller> weak = weak_from_this();
    (void)spawn("Check", [weak, dispatcher = dispatcher_] {
      dispatcher->post([weak] { if (auto self = weak.lock()) self->answered(); });
    });
  }
};
""",
    "this of a plain class": """
struct Writer {
  int written_ = 0;
  std::shared_ptr<vt::SpawnedThread> thread_;
  void start() { thread_ = spawn("Writer", [this] { ++written_; }); }
};
""",
    "window code that runs where it is": """
struct Page : wxPanel {
  void fetch() {
    (void)vt::spawn_or_else("PageFetch", [] {}, [this](const std::string&) { Refresh(); });
    Bind(wxEVT_SHOW, [this](wxShowEvent&) { Refresh(); });
  }
};
""",
}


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
        text += f"namespace case_{number} {{\n{code}}}\n" if "Searcher::" not in code else code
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


class ThreadHandoffCheck(unittest.TestCase):
    def test_refuses_each_way_a_window_reaches_another_thread(self):
        with tempfile.TemporaryDirectory() as tmp:
            folder = pathlib.Path(tmp)
            path, spans = write_cases(
                folder,
                {n: c for n, (c, _) in REFUSED.items()},
                {"kept_thread_search.h": KEPT_THREAD_HEADER, "elsewhere.h": ELSEWHERE_HEADER},
            )
            (folder / "elsewhere.cpp").write_text(ELSEWHERE_SOURCE, encoding="utf-8")
            result = check(path, folder / "elsewhere.cpp")
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            found, stray = problems_by_case(result.stdout, spans)
            self.assertEqual(stray, [], result.stdout)
            for name, (_, reason) in REFUSED.items():
                with self.subTest(name):
                    self.assertTrue(any(reason in problem for problem in found[name]), f"{found[name]}\n{result.stdout}")

    def test_passes_what_keeps_windows_on_the_gui_thread(self):
        with tempfile.TemporaryDirectory() as tmp:
            path, spans = write_cases(pathlib.Path(tmp), ACCEPTED)
            result = check(path)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_refuses_the_main_window_reference_added_to_the_duplicate_check(self):
        # The duplicate check's worker holds the controller weakly; one capture more hands the
        # header's wxWeakRef<MainFrame> to the worker.
        source = ROOT / "src" / "app" / "downloads" / "download_controller.cpp"
        text = source.read_text(encoding="utf-8")
        changed = re.sub(r'(spawn\("DownloadDuplicateCheck", \[)', r"\1frame = frame_, ", text, count=1)
        self.assertNotEqual(changed, text, "the duplicate check's start was not found")
        with tempfile.TemporaryDirectory() as tmp:
            copy = pathlib.Path(tmp) / "download_controller.cpp"
            copy.write_text(changed, encoding="utf-8")
            result = check(copy, like=source)
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            self.assertIn("captures 'frame' of type wxWeakRef<vt::app::MainFrame>", result.stdout)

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
            [PYTHON, "-S", str(SCRIPT), "--build", str(BUILD), "--src", str(ROOT / "src")],
            capture_output=True,
            text=True,
        )
        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
        self.assertIn("no clang.cindex", result.stderr)
        self.assertIn("python3-clang-14", result.stderr)


if __name__ == "__main__":
    BUILD = pathlib.Path(sys.argv.pop(1)).resolve()
    unittest.main()
