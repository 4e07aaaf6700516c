#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Where no wall can be made, another user of the machine can stop every X server an ordinary
user's run starts, by a link at the fixed name where such a server writes its keyboard map
(/tmp/server-<display>.xkm). The run then says so, naming the link and its owner: the run's own
display (tools/on_display, after xvfb-run went on with a dead server) and a test's desktop of its
own (tests/support/test_desktop.h), rather than a toolkit that cannot start or the first line of
the server's log. Both users are uids that nothing of the machine has, on a machine of the test's
own (a /tmp, a loopback and processes of its own), so the links meet no other run.

Usage: x_keymap_link_test.py BUILD_DIR [unittest arguments]"""

import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

from test_users import (CHECKOUT, SYSTEM_PYTHON, as_user, on_a_machine_of_its_own, second_unused_uid,
                        stranger_uid)

BUILD = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 and not sys.argv[1].startswith("-") else "build").resolve()
DISPLAYS = 1024

PLANT = r"""
import os, sys
target = sys.argv[1]
for number in range(int(sys.argv[2])):
    os.symlink(target, f"/tmp/server-{number}.xkm")
"""


def machine(user, other, checkout, build):
    """As root on the test's own machine: the other user's links, then the ordinary user's
    display and desktop; what each said."""
    folder = tempfile.mkdtemp(prefix="vt-keymap-", dir="/tmp")
    os.chown(folder, user, user)
    for name, source in (("on_display", checkout / "tools" / "on_display"),
                         ("vt_desktop_session", build / "tests" / "support" / "vt_desktop_session")):
        shutil.copyfile(source, os.path.join(folder, name))
        os.chmod(os.path.join(folder, name), 0o755)
    target = os.path.join(tempfile.mkdtemp(prefix="vt-other-", dir="/tmp"), "kept")
    subprocess.run(as_user(other, [SYSTEM_PYTHON, "-c", PLANT, target, str(DISPLAYS)]), check=True, cwd="/")
    environment = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": folder, "TMPDIR": folder}
    log = os.path.join(folder, "xvfb-run.log")
    display = subprocess.run(
        as_user(user, ["xvfb-run", "-a", "-e", log, os.path.join(folder, "on_display"), log, "echo", "ran"]),
        capture_output=True, text=True, cwd=folder, env=environment, timeout=120)
    desktop = subprocess.run(
        as_user(user, [os.path.join(folder, "vt_desktop_session"), "/bin/true", "no window"]),
        capture_output=True, text=True, cwd=folder, env=environment, stdin=subprocess.DEVNULL, timeout=120)
    return {"target": target, "display": [display.returncode, display.stdout, display.stderr],
            "desktop": [desktop.returncode, desktop.stdout]}


class KeymapLink(unittest.TestCase):
    maxDiff = None

    def test_a_link_that_stops_an_x_server_is_named_as_the_cause(self):
        user = stranger_uid()
        other = second_unused_uid(user)
        result = on_a_machine_of_its_own(
            self, [SYSTEM_PYTHON, __file__, str(BUILD), "--machine", str(user), str(other), str(CHECKOUT)],
            keep=(CHECKOUT, BUILD), timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        seen = json.loads(result.stdout)
        link = f"a link of uid {other}'s stands there (to {seen['target']})"
        status, out, said = seen["display"]
        self.assertEqual((status, out), (1, ""), said)
        self.assertRegex(said, r"^The run's X server \(Xvfb, started by xvfb-run\) does not answer on :\d+: ")
        self.assertIn(f"it could not write its keyboard map to /tmp/server-99.xkm: {link} (and so for 9 more display "
                      "numbers)", said)
        self.assertIn("An X server run by any user but root writes its keyboard map to that fixed name in /tmp",
                      said)
        status, said = seen["desktop"]
        self.assertEqual(status, 1, said)
        self.assertTrue(said.startswith("error: the desktop did not start: Xvfb did not start: it could not write its "
                                        f"keyboard map to /tmp/server-0.xkm: {link}. An X server run by any user but "
                                        "root writes its keyboard map to that fixed name in /tmp"), said)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--machine":
        print(json.dumps(machine(int(sys.argv[2]), int(sys.argv[3]), pathlib.Path(sys.argv[4]), BUILD)))
        sys.exit(0)
    unittest.main()
