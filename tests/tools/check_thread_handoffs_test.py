#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The thread hand-off check passes what runs and drops its window reference on the GUI thread
and refuses each way a window reference reaches a worker."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "tools" / "check_thread_handoffs.py"

ACCEPTED = {
    "posted": """
void Page::focus_later(wxWindow* target) {
  wxWeakRef<wxWindow> weak = target;
  CallAfter([weak] { if (weak) weak->SetFocus(); });
  dispatcher_->post([window = wxWeakRef<wxWindow>(target)] { if (window) window->SetFocus(); });
  dispatcher_->post_later(100, [weak] { if (weak) weak->Refresh(); });
}
""",
    "token to a worker": """
void Page::fetch() {
  spawn("PageFetch", [dispatcher = dispatcher_, page = WindowToken<Page>(this)] {
    // a wxWeakRef<Page> in a comment is no reference
    const std::string text = "wxWeakRef";
    post_to_window(*dispatcher, page, [](Page& live) { live.Refresh(); });
  });
}
""",
    "token in a callback": """
void Settings::start() {
  const WindowToken<MainFrame> frame(&frame_);
  run_update([frame](const std::string& text) { if (auto* window = frame.get()) window->speak(text); });
  values[index] = [frame] { return frame.get(); }();
}
""",
}

REFUSED = {
    "kept callback": ("""
void Settings::start() {
  wxWeakRef<MainFrame> frame(&frame_);
  auto speak = [frame](const std::string& text) { if (frame) frame->speak(text); };
  run_update(std::move(speak));
}
""", "kept, not handed straight"),
    "callback to a service": ("""
void Page::update() {
  host.start_update(channel, [page = wxWeakRef<Page>(this)](const Result& result) { if (page) page->done(result); });
}
""", "kept, not handed straight"),
    "shared owner": ("""
void App::wire() {
  auto frame = std::make_shared<wxWeakRef<MainFrame>>();
  host = Host::for_window([frame] { return frame->get(); });
}
""", "kept, not handed straight"),
    "post from a worker": ("""
void Page::fetch() {
  spawn("PageFetch", [dispatcher = dispatcher_, this] {
    dispatcher->post([page = wxWeakRef<Page>(this)] { if (page) page->Refresh(); });
  });
}
""", "names a wxWeakRef"),
    "window pointer to a worker": ("""
void Page::fetch() {
  wxWindow* parent = GetParent();
  (void)vt::spawn("PageFetch", [parent, data = data_] { use(data); });
}
""", "captures the toolkit's 'parent'"),
    "toolkit value to a kept thread": ("""
class Searcher { KeptThread search_thread_{"YouTubeSearch"}; void go(); };
void Searcher::go() {
  search_thread_.run([label = wxString("x")] { use(label); });
}
""", "captures the toolkit's"),
}


def run_check(files):
    with tempfile.TemporaryDirectory() as tmp:
        src = pathlib.Path(tmp) / "src"
        for name, text in files.items():
            path = src / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        return subprocess.run([sys.executable, str(SCRIPT), str(src)], capture_output=True, text=True)


class ThreadHandoffCheck(unittest.TestCase):
    def test_accepts_references_dropped_on_the_gui_thread_and_tokens_anywhere(self):
        result = run_check({f"ui/{name.replace(' ', '_')}.cpp": text for name, text in ACCEPTED.items()})
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_refuses_each_way_a_reference_reaches_another_thread(self):
        for name, (text, reason) in REFUSED.items():
            with self.subTest(name):
                result = run_check({"app/case.cpp": text})
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn("app/case.cpp:", result.stdout)
                self.assertIn(reason, result.stdout)


if __name__ == "__main__":
    unittest.main()
