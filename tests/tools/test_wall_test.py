#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The wall round a test run (tools/test_wall), seen from outside while a command runs inside:
no folder it makes in /tmp, no display it opens (its socket in /tmp/.X11-unix, its abstract
name) and no abstract name it binds is seen outside, its loopback serves it, a folder under
/tmp that it was told to keep is there, and its status is the command's. Run by an ordinary
user, it says in one line that there is no wall and runs the command as it is."""

import json
import os
import pathlib
import secrets
import subprocess
import sys
import tempfile
import unittest

from test_users import SYSTEM_PYTHON, as_user, let_pass, record_right_skip, skip_without_root, stranger_uid

WALL = pathlib.Path(__file__).resolve().parents[2] / "tools" / "test_wall"

# The command inside: makes a folder in /tmp as a run does, opens a display, binds an abstract
# name, serves itself on the loopback, reads the kept folder, says what it made and the socket
# inodes its own /proc/net/unix lists, then waits, removes its folder (should the wall fail, it
# leaves nothing in the machine's /tmp) and ends with status 7.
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
print(json.dumps({"folder": folder, "display": number, "loopback": served.recv(1).decode(),
                  "kept": open(sys.argv[1]).read(), "socket file": [socket_file.st_dev, socket_file.st_ino],
                  "inodes": inodes}), flush=True)
sys.stdin.readline()
display.terminate()
display.wait()
os.rmdir(folder)
sys.exit(7)
"""


def outside_names():
    """The abstract names and socket inodes /proc/net/unix lists here."""
    with open("/proc/net/unix") as table:
        rows = [line.split() for line in table.readlines()[1:]]
    return {row[7] for row in rows if len(row) > 7 and row[7].startswith("@")}, {row[6] for row in rows}


class TestWall(unittest.TestCase):
    maxDiff = None

    def test_what_runs_inside_is_seen_by_no_one_outside(self):
        skip_without_root(self, "needs root's right to make a mount and a network namespace (unshare)")
        probe = subprocess.run([str(WALL), "--", "true"], capture_output=True, text=True)
        if probe.stdout:
            # A machine that refuses namespaces to root (a container's): a condition the run lacks.
            missing = "needs a wall this machine refuses to make: " + probe.stdout.strip()
            record_right_skip(self, missing)
            self.skipTest(missing)
        tag = secrets.token_hex(6)
        with tempfile.TemporaryDirectory() as kept:
            pathlib.Path(kept, "note").write_text("kept")
            inside = subprocess.Popen([str(WALL), "--keep", kept, "--", SYSTEM_PYTHON, "-c", INSIDE,
                                       os.path.join(kept, "note"), tag],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            try:
                seen = json.loads(inside.stdout.readline())
                names, inodes = outside_names()
                # A display of the same number may be open outside: its socket is another one.
                try:
                    outside = os.stat(f"/tmp/.X11-unix/X{seen['display']}")
                    socket_file = [outside.st_dev, outside.st_ino]
                except FileNotFoundError:
                    socket_file = None
                self.assertEqual(
                    {"folder": os.path.exists(seen["folder"]), "display's socket": socket_file == seen["socket file"],
                     "abstract name": f"@vt-wall-probe-{tag}" in names,
                     "its sockets": sorted(set(seen["inodes"]) & inodes),
                     "loopback": seen["loopback"], "kept": seen["kept"]},
                    {"folder": False, "display's socket": False, "abstract name": False, "its sockets": [],
                     "loopback": "x", "kept": "kept"})
            finally:
                out, _ = inside.communicate("go\n", timeout=60)
            self.assertEqual(inside.returncode, 7, "the status is the command's")
            self.assertEqual(out, "", "inside, the wall says nothing")

    def test_an_ordinary_user_is_told_there_is_no_wall_and_the_command_runs(self):
        skip_without_root(self, "needs root's right to act as another user (setpriv --reuid)")
        user = stranger_uid()
        with tempfile.TemporaryDirectory() as folder:
            let_pass(folder, user)
            wall = pathlib.Path(folder, "test_wall")
            wall.write_bytes(WALL.read_bytes())
            wall.chmod(0o755)
            result = subprocess.run(as_user(user, [str(wall), "--", "sh", "-c", "echo ran; exit 5"]),
                                    capture_output=True, text=True, cwd="/")
        self.assertEqual(result.returncode, 5, result.stderr)
        self.assertEqual(result.stdout.splitlines(),
                         ["The run shares /tmp and the loopback with this machine's other users: only root can "
                          "wall them off.", "ran"])


if __name__ == "__main__":
    unittest.main()
