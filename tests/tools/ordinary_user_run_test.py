#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An ordinary user's scripts/test, run for a slice of the window, desktop and download tests,
beside another user of the same machine who puts a link at every name where an X server run by
an ordinary user writes its keyboard map (/tmp/server-<N>.xkm; such a link stops the server),
holds silent connections to every loopback port of the runner's it can see, and watches /proc
for the run's processes, their display numbers and their ports: the slice passes, the watcher
reached none of the run's ports, and what it planted was not touched. Both users are uids that
nothing of the machine has, on a machine of the test's own (a /tmp, a loopback and processes of
its own), so no other run meets what they do.

The ordinary user runs the checkout and the build the test was built from, in a mount namespace
of its own: there its account stands in /etc/passwd (a D-Bus daemon refuses a uid it finds no
account for), a folder on their way that other users may not pass is covered by one that holds
only the way to them, the checkout is read-only, and the build is an overlay whose changes (the
build tool's log, ctest's records) stay with the test.

Usage: ordinary_user_run_test.py BUILD_DIR [unittest arguments]"""

import json
import os
import pathlib
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

from test_users import (CHECKOUT, SYSTEM_PYTHON, as_user, on_a_machine_of_its_own, record_right_skip,
                        second_unused_uid, stranger_uid)

BUILD = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 and not sys.argv[1].startswith("-") else "build").resolve()

# A window test on the run's display, two on desktops of their own, and two downloads from
# loopback servers (one with the real yt-dlp): a small slice, for a two-core machine.
SLICE = ("^(DialogsAtspi\\.MessageBoxIsAnAlertReadWholeWithAnOkButtonAndEscape"
         "|TestDesktop\\.KeepsItsSessionBusSocketInItsOwnFolder"
         "|TestDesktopReach\\.TheRunnerReachesTheDesktopAndTheDisplayItCameFrom"
         "|DownloadsFixture\\.TheRealYtdlpDownloadsALoopbackClipIntoTheFolder"
         "|DownloadsFixture\\.AServersReasonPhraseForgesNoLine)$")
# How long the ordinary user's run may take, building nothing, on a loaded machine.
RUN_WAIT = 420
# Display numbers the other user plants a link for before the run starts; any other it reads on
# a command line it plants as it reads it.
PLANTED_DISPLAYS = 1024
# A file of the build smaller than this is the ordinary user's own copy in the overlay, which it
# may write as the build tool does (its log, the stamps it touches); a larger one (an object, a
# program) it may only read.
OWN_COPY_BELOW = 1 << 20

# The other user: plants its links, then until its input says to stop watches every process of
# the runner's it can see, plants a link for each display number on their command lines, reads
# their sockets' tables, and holds four silent connections to each listening port of the
# runner's that its loopback has; then says what it saw and did, and whether its file is as it was.
OTHER = r"""
import json, os, re, select, socket, sys, tempfile
runner, displays = int(sys.argv[1]), int(sys.argv[2])
own = tempfile.mkdtemp(dir="/tmp")
target = os.path.join(own, "kept")
with open(target, "w") as kept:
    kept.write("the other user's\n")
links = set()
def plant(number):
    try:
        os.symlink(target, f"/tmp/server-{number}.xkm")
        links.add(number)
    except OSError:
        pass
for number in range(displays):
    plant(number)
def listening(table):
    # (port, uid) of each listening socket in a /proc/.../net/tcp table
    found = set()
    try:
        with open(table) as rows:
            for row in rows.readlines()[1:]:
                fields = row.split()
                if fields[3] == "0A":
                    found.add((int(fields[1].rsplit(":", 1)[1], 16), int(fields[7])))
    except OSError:
        pass
    return found
print("ready", flush=True)
commands, seen_ports, connected, held = set(), set(), set(), []
while not select.select([sys.stdin], [], [], 0.05)[0]:
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/status") as status:
                uids = next(line for line in status if line.startswith("Uid:")).split()[1:]
            if str(runner) not in uids:
                continue
            with open(f"/proc/{pid}/cmdline", "rb") as line:
                words = line.read().decode(errors="replace").split("\0")
        except (OSError, StopIteration):
            continue
        commands.add(" ".join(words).strip())
        for word in words:
            if re.fullmatch(r":\d+", word):
                plant(int(word[1:]))
        for table in ("tcp", "tcp6"):
            seen_ports |= {port for port, owner in listening(f"/proc/{pid}/net/{table}") if owner == runner}
    for table in ("tcp", "tcp6"):
        for port, owner in listening(f"/proc/self/net/{table}"):
            if owner != runner or port in connected:
                continue
            connected.add(port)
            for _ in range(4):
                try:
                    held.append(socket.create_connection(("127.0.0.1", port), timeout=1))
                except OSError:
                    pass
with open(target) as kept:
    unchanged = kept.read() == "the other user's\n"
standing = sum(os.path.islink(f"/tmp/server-{number}.xkm") for number in links)
print(json.dumps({"commands": sorted(commands), "ports seen": sorted(seen_ports), "connected": sorted(connected),
                  "connections held": len(held), "links": len(links), "links standing": standing,
                  "unchanged": unchanged}), flush=True)
"""


def mount(*arguments, fds=()):
    subprocess.run(["mount", "--no-canonicalize", *arguments], check=True, pass_fds=fds)


def others_may_pass(folder):
    return bool(os.stat(folder).st_mode & stat.S_IXOTH)


def reach(folders):
    """Puts each of `folders` within every user's reach at its own place, in this mount namespace:
    the highest folder on the way to one that other users may not pass is covered by a tmpfs
    they may pass, which holds only the way to the folders below it."""
    # Held open before a cover hides them, and bound back by their descriptors.
    held = {folder: os.open(folder, os.O_PATH | os.O_DIRECTORY) for folder in folders}
    covered = []
    for folder in folders:
        for way in reversed(folder.parents):
            if any(way.is_relative_to(cover) for cover in covered):
                break
            if not others_may_pass(way):
                mount("-t", "tmpfs", "-o", "mode=0755", "tmpfs", str(way))
                covered.append(way)
                break
    for folder in sorted(folders, key=lambda path: len(path.parts)):
        if any(folder.is_relative_to(cover) for cover in covered) and not folder.exists():
            folder.mkdir(parents=True)
            mount("--rbind", f"/proc/self/fd/{held[folder]}", str(folder), fds=(held[folder],))
    for fd in held.values():
        os.close(fd)


def own_copy(build, upper, user):
    """The ordinary user's layer over `build`: each folder of the build, and each file smaller
    than OWN_COPY_BELOW with its times, as its own; ctest's records (Testing) start empty and
    open to every user to read, as an earlier ctest left them."""
    for folder, subfolders, files in os.walk(build):
        relative = os.path.relpath(folder, build)
        layer = os.path.normpath(os.path.join(upper, relative))
        if relative != ".":
            os.mkdir(layer)
        os.chmod(layer, 0o755 if relative == "Testing" else stat.S_IMODE(os.stat(folder).st_mode))
        os.chown(layer, user, user)
        if relative == "Testing":
            # An opaque folder: the runner's records below it are not seen through it.
            os.setxattr(layer, "trusted.overlay.opaque", b"y")
            subfolders.clear()
            continue
        for name in files:
            source, copy = os.path.join(folder, name), os.path.join(layer, name)
            info = os.lstat(source)
            if stat.S_ISLNK(info.st_mode):
                os.symlink(os.readlink(source), copy)
                os.lchown(copy, user, user)
            elif stat.S_ISREG(info.st_mode) and info.st_size < OWN_COPY_BELOW:
                shutil.copy2(source, copy)
                os.chown(copy, user, user)
    if not os.path.isdir(os.path.join(upper, "Testing")):
        os.mkdir(os.path.join(upper, "Testing"))
        os.chmod(os.path.join(upper, "Testing"), 0o755)
        os.chown(os.path.join(upper, "Testing"), user, user)


def ordinary_user(user, base, checkout, build):
    """As root, in the ordinary user's own mount namespace: puts its account, the checkout and the
    build in place, then becomes it and runs the slice through scripts/test."""
    for name in ("passwd", "group"):
        mount("--bind", os.path.join(base, "system", name), f"/etc/{name}")
    reach([checkout, build] if not build.is_relative_to(checkout) else [checkout])
    mount("--rbind", str(checkout), str(checkout))
    mount("-o", "remount,bind,ro", str(checkout))
    mount("-t", "overlay", "overlay", "-o",
          f"lowerdir={build},upperdir={base}/build-layer,workdir={base}/build-work", str(build))
    home = os.path.join(base, "home")
    environment = {"PATH": "/usr/local/bin:/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": home, "USER": "vt-ordinary",
                   "LOGNAME": "vt-ordinary", "TMPDIR": os.path.join(home, "tmp"), "VT_BUILD_DIR": str(build),
                   "VT_JOBS": "1", "VT_TEST_JOBS": "2"}
    os.chdir(home)
    command = as_user(user, ["/bin/bash", str(checkout / "scripts" / "test"), "-R", SLICE])
    os.execve(command[0], command, environment)


def machine(user, other, checkout, build):
    """As root on the test's own machine: the other user first, then the ordinary user's run;
    what each did."""
    base = tempfile.mkdtemp(prefix="vt-ordinary-", dir="/tmp")
    os.chmod(base, 0o711)
    system = os.path.join(base, "system")
    os.mkdir(system, 0o755)
    for name, line in (("passwd", f"vt-ordinary:x:{user}:{user}:an ordinary user:{base}/home:/bin/bash"),
                       ("group", f"vt-ordinary:x:{user}:")):
        text = pathlib.Path("/etc", name).read_text()
        pathlib.Path(system, name).write_text(text + ("" if text.endswith("\n") else "\n") + line + "\n")
    for name in ("home", "home/tmp", "build-work"):
        os.mkdir(os.path.join(base, name), 0o700)
        os.chown(os.path.join(base, name), user, user)
    os.mkdir(os.path.join(base, "build-layer"))
    own_copy(str(build), os.path.join(base, "build-layer"), user)
    watcher = subprocess.Popen(as_user(other, [SYSTEM_PYTHON, "-c", OTHER, str(user), str(PLANTED_DISPLAYS)]),
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, cwd="/",
                               env={"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"})
    try:
        if watcher.stdout.readline().strip() != "ready":
            raise SystemExit("the other user did not start")
        with open(os.path.join(base, "run.log"), "w+") as log:
            run = subprocess.run(["unshare", "--mount", "--propagation", "private", "--", SYSTEM_PYTHON, __file__,
                                  "--ordinary", str(user), base, str(checkout), str(build)],
                                 stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, timeout=RUN_WAIT)
            log.seek(0)
            said = log.read()
    finally:
        seen, _ = watcher.communicate("stop\n", timeout=60)
    records = os.stat(os.path.join(base, "build-layer", "Testing"))
    return {"status": run.returncode, "said": said, "other": json.loads(seen),
            "records' mode": oct(stat.S_IMODE(records.st_mode)),
            "records kept": os.path.exists(os.path.join(base, "build-layer", "Testing", "Temporary", "LastTest.log"))}


class OrdinaryUserRun(unittest.TestCase):
    maxDiff = None

    def test_another_user_neither_fails_nor_reaches_an_ordinary_users_run(self):
        if any(mark in str(BUILD) for mark in ",:\\"):
            # An overlay's options take no such folder name.
            missing = f"needs a build folder whose name holds no comma, colon or backslash: {BUILD}"
            record_right_skip(self, missing)
            self.skipTest(missing)
        user = stranger_uid()
        other = second_unused_uid(user)
        result = on_a_machine_of_its_own(
            self, [SYSTEM_PYTHON, __file__, str(BUILD), "--machine", str(user), str(other), str(CHECKOUT)],
            keep=(CHECKOUT, BUILD), timeout=RUN_WAIT + 120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        seen = json.loads(result.stdout)
        said, other_user = seen["said"], seen["other"]
        tail = "\n".join(said.splitlines()[-60:])
        self.assertEqual(seen["status"], 0, tail)
        self.assertNotIn("The run shares /tmp", said, "the ordinary user's run lies behind a wall")
        self.assertIn("100% tests passed, 0 tests failed out of 5", said, tail)
        # ctest's records of the run, every test's output in them, are the runner's alone.
        self.assertEqual({key: seen[key] for key in ("records' mode", "records kept")},
                         {"records' mode": "0o700", "records kept": True})
        # The other user watched the run (it read its command line) and kept its links in place
        # throughout; it reached none of the run's ports, and its file was not written through.
        self.assertTrue(any("scripts/test" in command for command in other_user["commands"]), other_user)
        self.assertEqual({key: other_user[key] for key in ("connected", "unchanged")},
                         {"connected": [], "unchanged": True}, other_user)
        self.assertEqual(other_user["links standing"], other_user["links"])
        self.assertGreaterEqual(other_user["links"], PLANTED_DISPLAYS)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--machine":
        print(json.dumps(machine(int(sys.argv[2]), int(sys.argv[3]), pathlib.Path(sys.argv[4]), BUILD)))
        sys.exit(0)
    if len(sys.argv) == 6 and sys.argv[1] == "--ordinary":
        ordinary_user(int(sys.argv[2]), sys.argv[3], pathlib.Path(sys.argv[4]), pathlib.Path(sys.argv[5]))
    unittest.main()
