#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The end-of-run check finds a speech server, a display or a screen reader that a test of the
run left running, ends it and fails; processes of another run, and those of other kinds, pass."""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "tools" / "check_left_processes.py"


class LeftProcessesCheck(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.children = []

    def tearDown(self):
        for child in self.children:
            if child.poll() is None:
                child.kill()
            child.wait()
        self.dir.cleanup()

    def start(self, name, run):
        """A long sleep under the name of `name`, marked as started by `run`."""
        program = pathlib.Path(self.dir.name) / name
        if not program.exists():
            shutil.copy("/bin/sleep", program)
        child = subprocess.Popen([str(program), "60"], env=dict(os.environ, VT_TEST_RUN=run))
        self.children.append(child)
        return child

    def check(self, run):
        return subprocess.run([sys.executable, str(SCRIPT), run, "--grace", "0.2"], capture_output=True,
                              text=True)

    def test_what_a_test_left_is_named_ended_and_fails_the_run(self):
        for name in ("speech-dispatcher", "sd_espeak-ng", "Xvfb", "orca"):
            with self.subTest(name):
                child = self.start(name, "run-left")
                result = self.check("run-left")
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(f"(pid {child.pid})", result.stdout)
                self.assertEqual(child.wait(timeout=10), -9, "ended by the check")

    def test_other_runs_and_other_kinds_pass(self):
        self.start("speech-dispatcher", "another-run")
        self.start("helper", "run-clean")
        result = self.check("run-clean")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
