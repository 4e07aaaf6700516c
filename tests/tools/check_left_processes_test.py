#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The end-of-run check finds a speech server, a display or a screen reader that a test of the
run left running, ends it and fails; processes of another run, those of other kinds, and those of
another user that carry the run's mark (anyone can set it) pass, named and left running."""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

from test_users import as_user, let_pass, skip_without_root, stranger_uid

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

    def start(self, name, run, user=None):
        """A long sleep under the name of `name`, marked as started by `run`; as `user`'s (a uid)
        when given, who may pass through the test's folder to it (and no one else)."""
        program = pathlib.Path(self.dir.name) / name
        if not program.exists():
            shutil.copy("/bin/sleep", program)
            os.chmod(program, 0o755)
        command = [str(program), "60"]
        if user is not None:
            let_pass(self.dir.name, user)
            command = as_user(user, command)
        child = subprocess.Popen(command, env=dict(os.environ, VT_TEST_RUN=run))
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


    def test_another_users_process_with_the_runs_mark_is_named_and_left_alone(self):
        skip_without_root(self, "needs root's right to act as another user (setpriv --reuid)")
        stranger = stranger_uid()
        theirs = self.start("orca", "run-planted", user=stranger)
        mine = self.start("Xvfb", "run-planted")
        result = self.check("run-planted")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn(f"left behind by a test: Xvfb (pid {mine.pid})", result.stdout)
        self.assertIn(f"is another user's (uid {stranger}), left alone: orca (pid {theirs.pid})", result.stdout)
        self.assertIsNone(theirs.poll(), "another user's process is not ended")
        self.assertEqual(mine.wait(timeout=10), -9, "this user's is ended")
        theirs.kill()
        self.assertEqual(self.check("run-planted").returncode, 0)


if __name__ == "__main__":
    unittest.main()
