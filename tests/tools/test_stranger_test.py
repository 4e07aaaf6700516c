#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The run's stranger (tools/test_stranger.py) is an id no user has a way to: no account or
group names it, no process runs as it, and it lies in no user's range of subordinate ids, as
whose any id that user may run processes and own files."""

import os
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools"))
import test_stranger  # noqa: E402


class TestStranger(unittest.TestCase):
    def test_an_id_in_a_users_subordinate_range_is_taken(self):
        with tempfile.TemporaryDirectory() as folder:
            uids = pathlib.Path(folder, "subuid")
            gids = pathlib.Path(folder, "subgid")
            uids.write_text("alice:1073741824:65536\n# a note\nbob:x:5\ncarol:2000000000:\n")
            gids.write_text("1000:1500000000:10\n")
            tables = (str(uids), str(gids))
            cases = {1073741824: True, 1073741824 + 65535: True, 1073741824 + 65536: False, 1073741823: False,
                     1500000009: True, 1500000010: False, 2000000000: False, 5: False}
            self.assertEqual({number: test_stranger.subordinate(number, tables) for number in cases}, cases)
            self.assertFalse(test_stranger.subordinate(1073741824, (os.path.join(folder, "none"),)))

            # Picked from the machine's ranges, none of the ranges' ids is unused.
            original = test_stranger.SUBORDINATE_RANGES
            test_stranger.SUBORDINATE_RANGES = tables
            try:
                self.assertEqual([test_stranger.unused(number) for number in (1073741824, 1500000009)],
                                 [False, False])
            finally:
                test_stranger.SUBORDINATE_RANGES = original

    def test_the_runners_own_ids_are_taken(self):
        self.assertFalse(test_stranger.unused(os.getuid()), "this process runs as it")
        self.assertFalse(test_stranger.unused(0), "root is an account")


if __name__ == "__main__":
    unittest.main()
