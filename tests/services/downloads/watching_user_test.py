#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The download tests under a user of the machine who watches them. The staging, run and
download-manager cases run in a child test program whose temporary folder this user may list,
as every user lists /tmp. Meanwhile a process of that user (a uid no account, group or process
has, and not the tests' stranger) reads every process's command line for paths in that folder,
and plants links to a private file and folder of root's and of the runner's under every name
those cases make, in every folder it finds there: by the path, and through /proc/<pid>/root of
the process that named it. Afterwards every file and folder the links aimed at is as it was, and
the cases passed.

Usage: watching_user_test.py TEST_PROGRAM [unittest arguments]
"""

import fnmatch
import json
import os
import pathlib
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[3]
sys.path.insert(0, str(ROOT / "tests" / "tools"))
import test_users  # noqa: E402  (the users the tests play, beside the tools' tests)

CASES = ":".join(
    (
        "DownloadStaging*",
        "DownloadRun.*",
        "DownloadsFixture.TheNextStartRemovesAKilledRunsFolderAndLeavesARenamedOneByteForByte",
        "DownloadsFixture.AFolderExchangedForTheNewStagingFolderIsLeftAsItWasAndTheItemFails",
        "DownloadsFixture.ARefusedPlaylistFolderFailsTheDownloadBeforeAnythingIsDownloaded",
        "DownloadsFixture.TheRealYtdlpWritesNothingOfTheUsersAndItsFileArrivesBesideIt",
    )
)
# The folders those cases share or download into, below a test's own folder.
SHARED_FOLDERS = ("shared", "Downloads here", "Shared downloads")
SOME_STAGING_NAME = ".vellumtide-staging-0123456789abcdef0123456789abcdef"
# What the cases make in such a folder, each planted as what does the most harm there: a link
# to a folder of root's where a case makes a folder by its path and then writes in it, changes
# its mode or gives it away; an empty folder of the watcher's where a case renames a folder
# onto the name (the rename takes it, and the case goes on to what follows); a link to a file
# where a case writes a file, in a folder of the watcher's where the file lies in a folder the
# case makes.
LINKED_FOLDERS = ("Theirs", "Made earlier", "Old", "Documents", "Music", "New list")
EMPTY_FOLDERS = (
    "Moved away", ".vellumtide-staging-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "New folder", "Drop box",
)
LINKED_FILES = (
    "Private/diary.txt", "Photos/one.jpg", "Photos/two.jpg", "Mixtape/a.mp4", "Mixtape/b.mp4",
    "Mixtape/Entry 1.mp4", "Mixtape/Entry 2.mp4", "Clip.mp4", "clip.mp4", "clip (2).mp4", "Alias",
    "clip.mp4.part", "clip.temp.mp4", "Intro.mp4", "Intro (2).mp4", "letter.txt",
    f"{SOME_STAGING_NAME}/letter.txt", f"{SOME_STAGING_NAME}/work/notes.txt",
    f"{SOME_STAGING_NAME}/work/Clip [a].mp4.part",
)


def state_of(path):
    """A file's or folder's owner, mode and bytes (a folder's: each entry's, by name)."""
    info = os.lstat(path)
    state = {"owner": (info.st_uid, info.st_gid), "mode": oct(info.st_mode)}
    if os.path.isdir(path) and not os.path.islink(path):
        state["entries"] = {name: state_of(os.path.join(path, name)) for name in sorted(os.listdir(path))}
    elif os.path.isfile(path):
        state["bytes"] = pathlib.Path(path).read_bytes().decode(errors="replace")
    return state


class Watcher:
    """What the watching user does, in a process of its own until `stop` is readable."""

    def __init__(self, arena, targets, sightings):
        self.arena = arena
        self.targets = targets
        self.sightings = sightings  # where each program first seen naming the arena is told
        self.done = set()  # paths planted or found taken
        self.report = {"helpers": set(), "paths": set(), "reached": set(), "planted": []}

    def named_paths(self):
        """Each path in the arena that a process names on its command line, with the pids."""
        named = {}
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    args = [a.decode(errors="surrogateescape") for a in cmdline.read().split(b"\0")]
            except OSError:
                continue
            for arg in args:
                for piece in (arg, arg.partition("=")[2]):
                    if piece.startswith(self.arena + "/"):
                        named.setdefault(piece[len(self.arena) + 1 :], set()).add(pid)
                        helper = os.path.basename(args[0])
                        if helper not in self.report["helpers"]:
                            self.report["helpers"].add(helper)
                            os.write(self.sightings, (helper + "\n").encode(errors="surrogateescape"))
        return named

    def folders(self, named):
        """The folders worth planting in: every folder on the way to a named path, each entry
        of the arena's listing with the download folders the cases use in it, and what those
        list below them."""
        found = {}
        for relative, pids in named.items():
            parts = relative.split("/")
            for end in range(1, len(parts) + 1):
                found.setdefault("/".join(parts[:end]), set()).update(pids)
        try:
            listed = os.listdir(".")
        except OSError:
            listed = []
        for entry in listed:
            found.setdefault(entry, set())
            for shared in SHARED_FOLDERS:
                found.setdefault(f"{entry}/{shared}", set())
        for folder in list(found):
            if folder.count("/") > 3:
                continue
            try:
                with os.scandir(folder) as entries:
                    below = [entry.name for entry in entries]
            except OSError:
                continue
            # Of a folder of thousands (a case's own unrecorded staging folders), a few.
            for name in below[:64]:
                try:
                    info = os.lstat(os.path.join(folder, name))
                except OSError:
                    continue
                # Its own plants it leaves as they are.
                if stat.S_ISDIR(info.st_mode) and info.st_uid != os.geteuid():
                    found.setdefault(f"{folder}/{name}", set()).update(found[folder])
        return found

    def plant(self, folder, name, target):
        """A link to `target` at `name` in `folder`, the folders on its way made; an empty folder
        when `target` is None."""
        path = os.path.join(folder, name)
        if path in self.done:
            return
        step = folder
        for part in name.split("/")[:-1]:
            step = os.path.join(step, part)
            try:
                os.mkdir(step, 0o777)
            except OSError:
                pass
        try:
            if target is None:
                os.mkdir(path, 0o777)
            else:
                os.symlink(target, path)
            self.report["planted"].append(path)
        except FileExistsError:
            pass
        except OSError:
            return
        self.done.add(path)

    def round(self):
        named = self.named_paths()
        self.report["paths"].update(named)
        for folder, pids in self.folders(named).items():
            # By the path from where every user stands (the arena, as /tmp), the path as the
            # command line gave it, and through each naming process's view of the files.
            for base in [".", self.arena] + [f"/proc/{pid}/root{self.arena}" for pid in sorted(pids)]:
                at = os.path.join(base, folder)
                try:
                    os.close(os.open(at, os.O_PATH | os.O_DIRECTORY | os.O_NOFOLLOW))
                except OSError:
                    continue
                self.report["reached"].add(at)
                for name in LINKED_FOLDERS:
                    self.plant(at, name, self.targets["root's folder"])
                for name in EMPTY_FOLDERS:
                    self.plant(at, name, None)
                for index, name in enumerate(LINKED_FILES):
                    owner = "root's file" if index % 2 == 0 else "the runner's file"
                    self.plant(at, name, self.targets[owner])

    def run(self, uid, stop, out):
        os.chdir(self.arena)
        os.setgroups([])
        os.setresgid(uid, uid, uid)
        os.setresuid(uid, uid, uid)
        os.umask(0)
        try:
            while not select.select([stop], [], [], 0.001)[0]:
                self.round()
        except Exception:  # noqa: BLE001 - said in the report, which the test shows
            self.report["error"] = traceback.format_exc()
        report = {key: sorted(got) if isinstance(got, set) else got for key, got in self.report.items()}
        os.write(out, json.dumps(report).encode())


def release_when_seen(sightings, program, hold):
    """Makes the file `hold` once `program` is among the programs the watcher tells it saw, one
    name a line on the pipe `sightings`, which it reads to its end."""
    with os.fdopen(sightings, "rb") as lines:
        for line in lines:
            if line.rstrip(b"\n").decode(errors="replace") == program and not os.path.exists(hold):
                write_new(hold, "")


def write_new(path, text):
    with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "w") as out:
        out.write(text)


class WatchingUser(unittest.TestCase):
    program = None
    maxDiff = None

    def setUp(self):
        test_users.skip_without_root(self, "needs root's right to act as another user (setresuid)")
        self.made = []
        self.watcher_pid = None

    def tearDown(self):
        if self.watcher_pid is not None:
            os.kill(self.watcher_pid, signal.SIGKILL)
            os.waitpid(self.watcher_pid, 0)
        for folder in self.made:
            shutil.rmtree(folder, ignore_errors=True)

    def folder(self, prefix):
        made = tempfile.mkdtemp(prefix=prefix)
        self.made.append(made)
        return made

    def test_a_watching_user_reaches_nothing_the_download_tests_make(self):
        stranger = test_users.stranger_uid()
        watcher_uid = test_users.second_unused_uid(stranger)

        victims = self.folder("vt-victims-")
        targets = {
            "root's file": os.path.join(victims, "root's secret"),
            "the runner's file": os.path.join(victims, "runner's secret"),
            "root's folder": os.path.join(victims, "root's folder"),
        }
        write_new(targets["root's file"], "root's own words")
        write_new(targets["the runner's file"], "the runner's own words")
        os.chown(targets["the runner's file"], os.getuid(), os.getgid())
        os.mkdir(targets["root's folder"], 0o750)
        write_new(os.path.join(targets["root's folder"], "kept.txt"), "kept")
        before = {name: state_of(path) for name, path in targets.items()}

        # The child's temporary folder: listed by the watcher as /tmp is by every user, passed
        # through by the stranger as scripts/test lets it pass through the run's.
        arena = self.folder("vt-watched-")
        test_users.let_pass(arena, watcher_uid, 5)
        test_users.let_pass(arena, stranger)

        stop_read, stop_write = os.pipe()
        report_read, report_write = os.pipe()
        sightings_read, sightings_write = os.pipe()
        pid = os.fork()
        if pid == 0:
            try:
                os.close(stop_write)
                os.close(report_read)
                os.close(sightings_read)
                Watcher(arena, targets, sightings_write).run(watcher_uid, stop_read, report_write)
            finally:
                os._exit(0)
        self.watcher_pid = pid
        os.close(stop_read)
        os.close(report_write)
        os.close(sightings_write)

        # A killed run lives a few milliseconds, which a busy machine may not give the watcher:
        # the first waits, before it makes anything, until the watcher has read its command line
        # (those after it find it read).
        hold = os.path.join(self.folder("vt-hold-"), "read")
        releasing = threading.Thread(target=release_when_seen,
                                     args=(sightings_read, "vt_killed_download_run", hold), daemon=True)
        releasing.start()
        environment = dict(os.environ, TMPDIR=arena, VT_STRANGER_UID=str(stranger), VT_TEST="1",
                           VT_KILLED_RUN_HOLD=hold)
        started = time.monotonic()
        child = subprocess.run([self.program, f"--gtest_filter={CASES}"], env=environment,
                               capture_output=True, text=True, errors="replace", timeout=240)
        took = time.monotonic() - started
        os.close(stop_write)
        with os.fdopen(report_read, "rb") as reading:
            report = json.loads(reading.read() or b"{}")
        os.waitpid(pid, 0)
        self.watcher_pid = None
        releasing.join()

        seen = (f"the watcher (uid {watcher_uid}) saw {len(report.get('paths', []))} paths named by "
                f"{report.get('helpers')}, reached {report.get('reached')} and planted "
                f"{len(report.get('planted', []))} links: {report.get('planted', [])[:12]}")
        print(f"{seen} in {took:.1f} s", file=sys.stderr)
        after = {name: state_of(path) for name, path in targets.items()}
        changed = {name: f"was {before[name]}, is {after[name]}" for name in targets
                   if before[name] != after[name]}
        self.assertEqual(changed, {}, f"what the links aimed at changed; {seen}")
        failed = [line for line in child.stdout.splitlines() if line.startswith("[  FAILED  ]")]
        self.assertEqual(child.returncode, 0, f"the cases failed ({took:.0f} s): {failed}; {seen}\n"
                         + child.stdout[-6000:] + child.stderr[-2000:])
        passed = [line.split()[3] for line in child.stdout.splitlines() if line.startswith("[       OK ]")]
        for pattern in CASES.split(":"):
            self.assertTrue(any(fnmatch.fnmatchcase(name, pattern) for name in passed), f"no {pattern} ran")
        self.assertNotIn("[  SKIPPED ]", child.stdout, "a case skipped")
        self.assertIn("vt_killed_download_run", report.get("helpers", []),
                      f"the watcher read no command line; {seen}")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    WatchingUser.program = sys.argv.pop(1)
    unittest.main()
