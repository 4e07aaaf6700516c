#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The run's folders, as scripts/test makes and removes them (tools/run_folders.py), run by an
ordinary user while another user tries to put something in them and to keep them: nothing of
the other user's gets in, nothing of the run's stays in /tmp, what a test left read-only goes
too, and the run's status is the tests'. Both users are uids nothing of the machine has, in a
/tmp of the test's own (a tmpfs in a mount namespace of its own), so no other user of the
machine sees any of it."""

import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

from test_users import SYSTEM_PYTHON, as_user, second_unused_uid, skip_without_root, stranger_uid

TOOL = pathlib.Path(__file__).resolve().parents[2] / "tools" / "run_folders.py"

# The run's command: says where its folders are, leaves in each a read-only folder with a file
# in it (as a test killed at its time limit can), waits while the other user tries its hand,
# and ends with the status the tests had.
RUN = r"""
import json, os, sys
folders = [os.environ["XDG_RUNTIME_DIR"], os.environ["TMPDIR"]]
for folder in folders:
    os.makedirs(os.path.join(folder, "test", "read-only"))
    open(os.path.join(folder, "test", "read-only", "file"), "w").close()
    os.chmod(os.path.join(folder, "test", "read-only"), 0o500)
    os.chmod(os.path.join(folder, "test"), 0)
print(json.dumps(folders), flush=True)
sys.stdin.readline()
sys.exit(3)
"""

# The other user: what it managed to make in each folder, and whether it could stand in one (a
# process of its own kept there, as a shell's working folder is, until the run has ended).
OTHER = r"""
import json, os, sys, tempfile
made = []
own = tempfile.mkdtemp(dir="/tmp")
open(os.path.join(own, "file"), "w").close()
for folder in sys.argv[1:]:
    attempts = {
        "a folder with a file": lambda: (os.mkdir(os.path.join(folder, "theirs")),
                                         open(os.path.join(folder, "theirs", "kept"), "w").close()),
        "a file": lambda: open(os.path.join(folder, "planted"), "x").close(),
        "a link": lambda: os.symlink("/etc", os.path.join(folder, "link")),
        "a pipe": lambda: os.mkfifo(os.path.join(folder, "pipe")),
        "a hard link": lambda: os.link(os.path.join(own, "file"), os.path.join(folder, "hard")),
    }
    for what, attempt in attempts.items():
        try:
            attempt()
            made.append(f"{what} in {folder}")
        except OSError:
            pass
kept = None
for folder in sys.argv[1:]:
    try:
        os.chdir(folder)
        kept = folder
        break
    except OSError:
        pass
print(json.dumps({"made": made, "kept": kept}), flush=True)
if kept:
    sys.stdin.readline()
"""


def inside(runner, other, mount):
    """In the test's own mount namespace, as root: the run and the other user on a fresh /tmp;
    with `mount`, a file system mounted in the run's scratch while it runs (as a test that left
    one would)."""
    # Read before the fresh /tmp hides where it lies, as a checkout under /tmp does.
    tool = pathlib.Path(TOOL_SOURCE).read_bytes()
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777,nosuid,nodev", "tmpfs", "/tmp"], check=True)
    tools = pathlib.Path("/tmp/.tools")
    tools.mkdir(mode=0o755)
    (tools / "run_folders.py").write_bytes(tool)
    (tools / "run_folders.py").chmod(0o644)
    environment = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}
    run = subprocess.Popen(
        as_user(runner, [SYSTEM_PYTHON, str(tools / "run_folders.py"), "run", "/tmp", "--", SYSTEM_PYTHON, "-c", RUN]),
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=environment, cwd="/")
    folders = json.loads(run.stdout.readline())
    attacker = subprocess.Popen(as_user(other, [SYSTEM_PYTHON, "-c", OTHER] + folders), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True, env=environment, cwd="/")
    attack = json.loads(attacker.stdout.readline())
    if mount:
        os.mkdir(os.path.join(folders[1], "test", "mounted"))
        subprocess.run(["mount", "-t", "tmpfs", "tmpfs", os.path.join(folders[1], "test", "mounted")], check=True)
    said, _ = run.communicate("go\n", timeout=60)
    attacker.communicate("", timeout=60)
    left = []
    for entry in os.scandir("/tmp"):
        info = entry.stat(follow_symlinks=False)
        if info.st_uid == runner or entry.name.startswith(("vt-run-", "vt-runtime-")):
            left.append(entry.name)
    return {"folders": folders, "status": run.returncode, "said": said, "left": left, **attack}


class RunFolders(unittest.TestCase):
    maxDiff = None

    def run_beside_another_user(self, mount=False):
        skip_without_root(self, "needs root's right to act as two other users on a /tmp of its own (setpriv, unshare)")
        runner = stranger_uid()
        other = second_unused_uid(runner)
        # The tool as a checkout under /tmp holds it, wherever this one lies (test_wall binds such
        # a checkout back into the run's /tmp).
        with tempfile.TemporaryDirectory(dir="/tmp") as checkout:
            tool = shutil.copy(TOOL, checkout)
            result = subprocess.run(
                ["unshare", "--mount", "--propagation", "private", "--", sys.executable, __file__, "--inside",
                 str(runner), str(other), tool, "mount" if mount else "none"], capture_output=True, text=True,
                timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return json.loads(result.stdout)

    def test_another_user_puts_nothing_in_the_runs_folders_nor_keeps_them(self):
        seen = self.run_beside_another_user()
        # The other user made nothing in the run's folders nor stood in one; nothing of the
        # run's stays in /tmp, nothing stayed to be named, and the status is the tests'.
        self.assertEqual({key: seen[key] for key in ("made", "kept", "left", "said", "status")},
                         {"made": [], "kept": None, "left": [], "said": "", "status": 3}, seen["folders"])

    def test_what_cannot_be_removed_is_named_and_the_status_stays_the_tests(self):
        seen = self.run_beside_another_user(mount=True)
        runtime, scratch = seen["folders"]
        mounted = os.path.join(scratch, "test", "mounted")
        # The mount is not entered; the folders that hold it stay, the rest goes.
        self.assertEqual({key: seen[key] for key in ("left", "said", "status")},
                         {"left": [os.path.basename(scratch)], "status": 3,
                          "said": "The run's folders could not be removed whole; what stays, for its owner or root "
                                  f"to remove:\n  {mounted} (a mount point: not entered)\n"})


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "--inside":
        TOOL_SOURCE = sys.argv[4]
        print(json.dumps(inside(int(sys.argv[2]), int(sys.argv[3]), sys.argv[5] == "mount")))
        sys.exit(0)
    unittest.main()
