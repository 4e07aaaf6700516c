#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The wall round a test run (tools/test_wall), seen from outside while a command runs inside, as
root and as an ordinary user: no folder it makes in /tmp, no display it opens (its socket in
/tmp/.X11-unix, its abstract name) and no abstract name it binds is seen outside, its loopback
serves it, it sees none of the machine's processes, a process it leaves running ends with it, a
folder under /tmp that it was told to keep is there, root keeps its rights and anyone else has
none, and its status is the command's. Where no wall can be made, it says so in one line and runs
the command as it is."""

import json
import os
import pathlib
import secrets
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from test_users import WALL, SYSTEM_PYTHON, as_user, let_pass, skip_without_a_wall, skip_without_root, stranger_uid

# The command inside: makes a folder in /tmp as a run does, opens a display, binds an abstract
# name, serves itself on the loopback, reads the kept folder, leaves a process running, says what
# it made, the socket inodes its own /proc/net/unix lists, whether it sees the process outside
# and its capabilities, then waits, removes its folder (should the wall fail,
# it leaves nothing in the machine's /tmp) and ends with status 7. The mark is made here, so that
# the command lines of the wall's own processes do not hold it.
INSIDE = r"""
import json, os, socket, subprocess, sys, tempfile
folder = tempfile.mkdtemp(prefix="vt-run-", dir="/tmp")
display = subprocess.Popen(["/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
number = display.stdout.readline().strip()
name = "\0vt-wall-probe-" + sys.argv[2]
bound = socket.socket(socket.AF_UNIX)
bound.bind(name)
server = socket.create_server(("127.0.0.1", 0))
client = socket.create_connection(server.getsockname(), timeout=10)
served, _ = server.accept()
client.sendall(b"x")
with open("/proc/net/unix") as table:
    inodes = [line.split()[6] for line in table.readlines()[1:]]
socket_file = os.stat(f"/tmp/.X11-unix/X{number}")
subprocess.Popen([sys.executable, "-c", "import time; time.sleep(600)", "left-" + sys.argv[2]],
                 start_new_session=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
seen = []
for pid in filter(str.isdigit, os.listdir("/proc")):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as command:
            seen.append(command.read())
    except OSError:
        pass
with open("/proc/self/status") as status:
    rights = {line.split(":")[0]: line.split()[1] for line in status if line.startswith(("CapEff", "CapBnd"))}
print(json.dumps({"folder": folder, "display": number, "loopback": served.recv(1).decode(),
                  "kept": open(sys.argv[1]).read(), "socket file": [socket_file.st_dev, socket_file.st_ino],
                  "inodes": inodes, "sees outside": any(("outside-" + sys.argv[2]).encode() in command for command in seen),
                  "rights": rights}), flush=True)
sys.stdin.readline()
display.terminate()
display.wait()
os.rmdir(folder)
sys.exit(7)
"""

# Waits on a line of its input, marked by its last argument.
OUTSIDE = "import sys; sys.stdin.readline()"


def outside_names():
    """The abstract names and socket inodes /proc/net/unix lists here."""
    with open("/proc/net/unix") as table:
        rows = [line.split() for line in table.readlines()[1:]]
    return {row[7] for row in rows if len(row) > 7 and row[7].startswith("@")}, {row[6] for row in rows}


def marked_processes(mark):
    """The processes of this machine whose command line holds `mark`."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as command:
                if mark.encode() in command.read():
                    found.append(int(pid))
        except OSError:
            pass
    return found


def own_rights():
    with open("/proc/self/status") as status:
        return {line.split(":")[0]: line.split()[1] for line in status if line.startswith(("CapEff", "CapBnd"))}


class TestWall(unittest.TestCase):
    maxDiff = None

    def test_what_runs_inside_is_seen_by_no_one_outside(self):
        skip_without_a_wall(self)
        user = stranger_uid()
        no_rights = {"CapEff": "0000000000000000", "CapBnd": "0000000000000000"}
        for runner, rights in ((0, own_rights()), (user, no_rights)):
            with self.subTest(runner="root" if runner == 0 else "an ordinary user"):
                self.check_the_wall(runner, rights)

    def check_the_wall(self, runner, rights):
        tag = secrets.token_hex(6)
        with tempfile.TemporaryDirectory() as kept:
            if runner:
                let_pass(kept, runner, 5)
            wall = pathlib.Path(kept, "test_wall")
            shutil.copyfile(WALL, wall)
            wall.chmod(0o755)
            pathlib.Path(kept, "note").write_text("kept")
            outside = subprocess.Popen([SYSTEM_PYTHON, "-c", OUTSIDE, "outside-" + tag], stdin=subprocess.PIPE)
            command = [str(wall), "--keep", kept, "--", SYSTEM_PYTHON, "-c", INSIDE, os.path.join(kept, "note"), tag]
            inside = subprocess.Popen(as_user(runner, command) if runner else command, cwd="/",
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            try:
                line = inside.stdout.readline()
                self.assertTrue(line, "the command inside said nothing")
                seen = json.loads(line)
                names, inodes = outside_names()
                # A display of the same number may be open outside: its socket is another one.
                try:
                    display = os.stat(f"/tmp/.X11-unix/X{seen['display']}")
                    socket_file = [display.st_dev, display.st_ino]
                except FileNotFoundError:
                    socket_file = None
                self.assertEqual(
                    {"folder": os.path.exists(seen["folder"]), "display's socket": socket_file == seen["socket file"],
                     "abstract name": f"@vt-wall-probe-{tag}" in names,
                     "its sockets": sorted(set(seen["inodes"]) & inodes), "sees outside": seen["sees outside"],
                     "loopback": seen["loopback"], "kept": seen["kept"], "rights": seen["rights"]},
                    {"folder": False, "display's socket": False, "abstract name": False, "its sockets": [],
                     "sees outside": False, "loopback": "x", "kept": "kept", "rights": rights})
            finally:
                out, _ = inside.communicate("go\n", timeout=60)
                outside.communicate(b"go\n", timeout=60)
            self.assertEqual(inside.returncode, 7, "the status is the command's")
            self.assertEqual(out, "", "inside, the wall says nothing")
            # The wall's first process is ended as its command ends, and what it left with it.
            deadline = time.monotonic() + 30
            while marked_processes("left-" + tag) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertEqual(marked_processes("left-" + tag), [], "a process the command left outlived the wall")

    def test_where_no_wall_can_be_made_it_says_so_and_the_command_runs(self):
        skip_without_root(self, "needs root's right to make a user namespace that may make none (bwrap)")
        user = stranger_uid()
        with tempfile.TemporaryDirectory() as folder:
            let_pass(folder, user)
            wall = pathlib.Path(folder, "test_wall")
            shutil.copyfile(WALL, wall)
            wall.chmod(0o755)
            # An ordinary user where user namespaces are turned off, as some machines have them.
            result = subprocess.run(
                ["bwrap", "--dev-bind", "/", "/", "--unshare-user", "--uid", str(user), "--gid", str(user),
                 "--disable-userns", "--", str(wall), "--", "sh", "-c", "echo ran; exit 5"],
                capture_output=True, text=True, cwd="/")
        self.assertEqual(result.returncode, 5, result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(lines[1:], ["ran"], result.stdout)
        self.assertRegex(lines[0], r"^The run shares /tmp, the loopback and its processes with this machine's other "
                                   r"users: no wall can be made here \(bwrap: .+\)\.$")


if __name__ == "__main__":
    unittest.main()
