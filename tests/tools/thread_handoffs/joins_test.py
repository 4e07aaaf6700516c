#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The joins (tools/thread_handoffs/joins.py): what one file's facts hand on reaches the starts
of another's, and a join is made only of every shard's fresh facts.

Usage: joins_test.py BUILD_DIR [TEST...]
"""

import json
import pathlib
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import cases  # noqa: E402

sys.path.insert(0, str(cases.SCRIPT.parent))
from thread_handoffs.joins import joined_starts, pending_problems  # noqa: E402

# The file of the joined tree that starts a thread itself and hands work to another file's.
JOINED_PAGE = """#include <wx/panel.h>
#include "base/threads.h"
#include "elsewhere.h"
struct Page : wxPanel {
  void fetch() { (void)vt::spawn("PageFetch", [this] { Refresh(); }); }
  void load() { run_elsewhere("PageLoad", [this] { Refresh(); }); }
};
"""


def kept_facts(starts=None, edges=(), pending=()):
    """The facts one file keeps, as a shard writes them."""
    return {"starts": starts or {}, "declared": {}, "edges": [list(edge) for edge in edges], "pending": list(pending)}


class ThreadHandoffJoins(unittest.TestCase):
    def test_joins_what_the_files_hand_on_to_each_others_starts(self):
        # spawn_later (file 1) runs its second parameter; hand_on (file 2) passes its first to it,
        # reply_later (file 3) carries its own to it only; file 4 calls hand_on and reply_later
        # with work whose problems hold where it runs or wherever it goes.
        problem, running = ["page.cpp", 4, 1, "captures this"], ["page.cpp", 5, 1, "reaches Refresh"]
        files = [
            kept_facts({"spawn_later": [[1, "run"]]}),
            kept_facts(edges=[("hand_on", 0, ["spawn_later"], 1, False)]),
            kept_facts(edges=[("reply_later", 0, ["spawn_later"], 1, True)]),
            kept_facts(
                pending=[
                    [["hand_on"], 0, [problem], [running]],
                    [["reply_later"], 0, [], [running[:3] + ["its code, carried only"]]],
                    [["unrelated"], 0, [problem[:3] + ["handed to no start"]], []],
                ]
            ),
        ]
        starts = joined_starts(files)
        self.assertEqual(starts, {"spawn_later": {1: "run"}, "hand_on": {0: "run"}, "reply_later": {0: "carry"}})
        # Work only carried to the thread is judged for what it holds, not for what its code does.
        self.assertEqual(pending_problems(files, starts), {tuple(problem), tuple(running)})

    def test_a_join_is_made_only_of_every_shards_fresh_facts(self):
        # A tree of two files in two shards: one file's work is handed to the other's thread.
        # The shard that finds a problem keeps its facts, and the join still says the problem
        # that takes both files; after a shard that could not finish, or with facts older than a
        # header they were read with, the join could not be made.
        with tempfile.TemporaryDirectory() as tmp:
            src, build, facts = (pathlib.Path(tmp) / name for name in ("src", "build", "facts"))
            build.mkdir()
            # The tree's own thread starts: their declarations say what runs on a thread.
            (src / "base").mkdir(parents=True)
            for header in ("threads.h", "thread_annotations.h"):
                (src / "base" / header).write_text((cases.ROOT / "src" / "base" / header).read_text(encoding="utf-8"))
            (src / "elsewhere.h").write_text(cases.ELSEWHERE_HEADER, encoding="utf-8")
            (src / "elsewhere.cpp").write_text(cases.ELSEWHERE_SOURCE, encoding="utf-8")
            (src / "page.cpp").write_text(JOINED_PAGE, encoding="utf-8")
            directory, arguments = cases.like_command(cases.LIKE)

            def build_files(*names):
                commands = [{"directory": directory, "arguments": arguments, "file": str(src / name)} for name in names]
                (build / "compile_commands.json").write_text(json.dumps(commands), encoding="utf-8")

            def run(*options):
                return subprocess.run(
                    [cases.PYTHON, str(cases.SCRIPT), "--build", str(build), "--src", str(src), "--facts", str(facts)]
                    + list(options),
                    capture_output=True,
                    text=True,
                )

            build_files("elsewhere.cpp", "page.cpp")
            shards = [run("--shard", f"{shard}/2") for shard in (1, 2)]
            self.assertEqual([shard.returncode for shard in shards], [0, 1], [s.stdout + s.stderr for s in shards])
            self.assertIn("page.cpp:5:", shards[1].stdout)
            part = run("--merge", "2", "--part", "1/1")
            self.assertEqual(part.returncode, 0, part.stdout + part.stderr)
            joined = run("--merge", "2", "--joined", "1")
            self.assertEqual(joined.returncode, 1, joined.stdout + joined.stderr)
            self.assertIn("page.cpp:6:", joined.stdout)
            self.assertIn("captures this of Page (a wxPanel)", joined.stdout)

            # The second shard stops before it has read its file: its last facts are gone with it.
            build_files("elsewhere.cpp")
            self.assertEqual(run("--shard", "2/2").returncode, 2)
            for options in (("--merge", "2", "--joined", "1"), ("--merge", "2", "--part", "1/1")):
                with self.subTest("a shard that did not finish", join=options[-1]):
                    missing = run(*options)
                    self.assertEqual(missing.returncode, 2, missing.stdout + missing.stderr)
                    self.assertIn("the join could not be made", missing.stderr)
                    self.assertIn("shard 2 of 2 did not finish", missing.stderr)

            build_files("elsewhere.cpp", "page.cpp")
            self.assertEqual(run("--shard", "2/2").returncode, 1)
            with (src / "elsewhere.h").open("a", encoding="utf-8") as header:
                header.write("// changed after the shards read it\n")
            with self.subTest("a header changed since"):
                older = run("--merge", "2", "--joined", "1")
                self.assertEqual(older.returncode, 2, older.stdout + older.stderr)
                self.assertIn("the join could not be made", older.stderr)
                self.assertIn("is older than " + str(src / "elsewhere.h"), older.stderr)


if __name__ == "__main__":
    cases.main()
