#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The run's count of the tests that skipped for a right or a condition it lacks says what it
counts beside ctest's: a case once for all its programs' copies, a Python test's sub-tests apart,
and ctest's skips for another reason apart; a run meant to have every right fails on any."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "tools" / "right_skips.py"

# ctest's own ending, as it prints it.
LOG_TAIL = """
97% tests passed, 0 tests failed out of 40

Total Test time (real) =  12.34 sec

The following tests did not run:
\t  3 - Staging.RefusesAFolderOfAnotherUser (Skipped)
\t 17 - threads.Staging.RefusesAFolderOfAnotherUser (Skipped)
\t 18 - sanitized.Staging.RefusesAFolderOfAnotherUser (Skipped)
\t 21 - Fuse.ServesAStalledFolder (Skipped)
\t 30 - Player.NeedsAnAudioDevice (Skipped)
"""

STAGING = "Staging.RefusesAFolderOfAnotherUser: needs root's right to give a file to another user (chown)"
FUSE = "Fuse.ServesAStalledFolder: needs /dev/fuse (cannot open it: No such file or directory)"
SUB = "left_processes_check_test / test_another_user: needs root's right to act as another user (setpriv --reuid)"

CASES = [
    ("nothing recorded and nothing skipped", "", "",
     ["Skipped for a right or a condition this run lacks: none"]),
    ("a case under three programs, another case, a sub-test and a skip for another reason",
     "\n".join([STAGING, FUSE, SUB, STAGING]), LOG_TAIL,
     ["Skipped for a right or a condition this run lacks: 4 tests as ctest counts them (2 test cases, each "
      "counted again for its copy under sanitized. or threads.), and 1 sub-test of tests that ctest counts "
      "as passed",
      "ctest's count of skipped tests, 5, also holds 1 test skipped for another reason: Player.NeedsAnAudioDevice",
      "  Fuse.ServesAStalledFolder: needs /dev/fuse (cannot open it: No such file or directory)",
      "  Staging.RefusesAFolderOfAnotherUser (also threads.Staging.RefusesAFolderOfAnotherUser, "
      "sanitized.Staging.RefusesAFolderOfAnotherUser): needs root's right to give a file to another user (chown)",
      "  left_processes_check_test / test_another_user (a sub-test): needs root's right to act as another "
      "user (setpriv --reuid)"]),
    ("a sub-test alone, and a skip for another reason", SUB, "The following tests did not run:\n\t 30 - "
     "Player.NeedsAnAudioDevice (Skipped)\n",
     ["Skipped for a right or a condition this run lacks: 0 tests as ctest counts them, and 1 sub-test of "
      "tests that ctest counts as passed",
      "ctest's count of skipped tests, 1, also holds 1 test skipped for another reason: Player.NeedsAnAudioDevice",
      "  left_processes_check_test / test_another_user (a sub-test): needs root's right to act as another "
      "user (setpriv --reuid)"]),
    ("a case ctest did not count as skipped (no log)", FUSE, "",
     ["Skipped for a right or a condition this run lacks: 0 tests as ctest counts them (1 test case)",
      "  Fuse.ServesAStalledFolder (not among the tests ctest counts as skipped): needs /dev/fuse (cannot open "
      "it: No such file or directory)"]),
]


class RightSkips(unittest.TestCase):
    def summarize(self, record, log, *flags):
        with tempfile.TemporaryDirectory() as folder:
            paths = [pathlib.Path(folder) / "record", pathlib.Path(folder) / "ctest.log"]
            paths[0].write_text(record)
            paths[1].write_text(log)
            return subprocess.run([sys.executable, str(SCRIPT), *map(str, paths), *flags], capture_output=True,
                                  text=True)

    def test_says_what_it_counts_beside_ctests_count(self):
        for name, record, log, expected in CASES:
            with self.subTest(name):
                result = self.summarize(record, log)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.splitlines(), expected)

    def test_a_run_meant_to_have_every_right_fails_on_any_skip_recorded(self):
        for record, status in (("", 0), (SUB, 1), (FUSE, 1)):
            with self.subTest(record):
                result = self.summarize(record, "", "--strict")
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                self.assertEqual("VT_NO_RIGHT_SKIPS=1" in result.stdout, status == 1)


if __name__ == "__main__":
    unittest.main()
