#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The compile launcher passes a compile through, and runs one again only when GCC could not map
its precompiled header."""

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

LAUNCHER = pathlib.Path(__file__).resolve().parents[2] / "tools" / "compile"

# A stand-in compiler: each run appends a line (with what CCACHE_DISABLE was) to the record, and the
# first FAILS runs fail with the given message.
FAKE = """#!/usr/bin/env bash
echo "run ${CCACHE_DISABLE:-cached}" >> "$RECORD"
runs=$(wc -l < "$RECORD")
echo "out $runs"
if [ "$runs" -le "$FAILS" ]; then
  echo "$MESSAGE" >&2
  exit 1
fi
echo "warning $runs" >&2
exit 0
"""

PCH_FAULT = "<command-line>: sorry, unimplemented: PCH allocation failure"


def launch(fails, message):
    with tempfile.TemporaryDirectory() as tmp:
        fake = pathlib.Path(tmp) / "cc"
        fake.write_text(FAKE)
        fake.chmod(0o755)
        record = pathlib.Path(tmp) / "record"
        record.touch()
        env = dict(os.environ, RECORD=str(record), FAILS=str(fails), MESSAGE=message)
        env.pop("CCACHE_DISABLE", None)
        done = subprocess.run([str(LAUNCHER), str(fake), "-c", "unit.cpp"], env=env,
                              capture_output=True, text=True)
        return done, record.read_text().splitlines()


class CompileLauncherTest(unittest.TestCase):
    def test_each_outcome(self):
        cases = [
            # (failed runs, their message, exit code, the runs (the third past ccache), stderr's end)
            (0, PCH_FAULT, 0, ["run cached"], "warning 1"),
            (1, PCH_FAULT, 0, ["run cached", "run cached"], "warning 2"),
            (2, PCH_FAULT, 0, ["run cached", "run cached", "run 1"], "warning 3"),
            (5, PCH_FAULT, 1, ["run cached", "run cached", "run 1"], PCH_FAULT),
            (5, "unit.cpp:3:1: error: expected ';'", 1, ["run cached"], "error: expected ';'"),
        ]
        for fails, message, code, runs, tail in cases:
            with self.subTest(fails=fails, message=message):
                done, record = launch(fails, message)
                self.assertEqual(done.returncode, code)
                self.assertEqual(record, runs)
                self.assertTrue(done.stderr.rstrip().endswith(tail), done.stderr)
                self.assertEqual(done.stdout.split(), [w for r in range(1, len(runs) + 1)
                                                       for w in ("out", str(r))])
                retries = done.stderr.count("compiling again")
                self.assertEqual(retries, len(runs) - 1)


if __name__ == "__main__":
    sys.exit(unittest.main())
