#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The folders of a test run, for scripts/test: made in BASE for the run, each the runner's alone,
and gone with it; and those of a test program started by hand, gone with the program.

  run_folders.py run BASE -- COMMAND [ARG]...
  run_folders.py watch

`run` makes the run's runtime folder (BASE/vt-runtime-XXXXXX) and its scratch (BASE/vt-run-XXXXXX),
mode 0700, runs COMMAND with XDG_RUNTIME_DIR and TMPDIR naming them, then removes both and exits
with COMMAND's status (128 + N when a signal N ended it).

`watch` reads the paths of folders, each ended by a NUL, on its input, which a test program
started outside a run holds open (tests/support/test_runtime.h): once the input ends, as it does
when the program ends however it ends (killed at ctest's time limit, by a key), it removes each
folder that is still there, as `run` removes the run's.

Nobody else may make anything in a folder of the run's, and what a test left in one is removed
whatever its mode: a folder a test made read-only is opened up first, a link is removed and never
followed, and a mount is never entered (a stalled one would hold the removal). What still stays
(a mount, another user's entry the runner may not remove) is named with its owner and the reason,
and left: it says nothing of how the tests went, so the status stays the tests'.
"""

import os
import signal
import stat
import subprocess
import sys
import tempfile

OPEN_FOLDER = os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC
OPEN_PATH = os.O_PATH | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC


# What a key at the terminal sends the whole foreground group.
KEYS_SIGNALS = (signal.SIGINT, signal.SIGQUIT)


def default_key_signals():
    for number in KEYS_SIGNALS:
        signal.signal(number, signal.SIG_DFL)


def make_folders(base):
    """(runtime folder, scratch folder), both made fresh in `base` with mode 0700."""
    runtime = tempfile.mkdtemp(prefix="vt-runtime-", dir=base)
    scratch = tempfile.mkdtemp(prefix="vt-run-", dir=base)
    for folder in (runtime, scratch):
        os.chmod(folder, 0o700)
    return runtime, scratch


def unescaped(field):
    """A path of /proc/self/mountinfo, whose spaces, tabs, newlines and backslashes are octal."""
    out, at = [], 0
    while at < len(field):
        if field[at] == "\\" and field[at + 1 : at + 4].isdigit():
            out.append(chr(int(field[at + 1 : at + 4], 8)))
            at += 4
        else:
            out.append(field[at])
            at += 1
    return "".join(out)


def mounts_below(folder):
    """The mount points inside `folder` (the folder itself not included)."""
    inside = folder.rstrip("/") + "/"
    found = set()
    try:
        with open("/proc/self/mountinfo", encoding="utf-8", errors="surrogateescape") as table:
            for line in table:
                fields = line.split(" ")
                if len(fields) > 4 and unescaped(fields[4]).startswith(inside):
                    found.add(unescaped(fields[4]))
    except OSError:
        pass
    return found


def owner_text(uid):
    return "the runner's" if uid == os.geteuid() else f"uid {uid}'s"


class Removal:
    """Removes a tree of the runner's; `stays` lists (path, why) for what it could not."""

    def __init__(self, mounts):
        self.mounts = mounts
        self.stays = []

    def stay(self, path, why):
        self.stays.append((path, why))

    def remove_entry(self, parent_fd, name, path):
        """Removes `name` in the folder `parent_fd`; True when it is gone."""
        if path in self.mounts:
            self.stay(path, "a mount point: not entered")
            return False
        try:
            info = os.lstat(name, dir_fd=parent_fd)
        except FileNotFoundError:
            return True
        except OSError as error:
            self.stay(path, error.strerror)
            return False
        if stat.S_ISDIR(info.st_mode):
            if not self.empty_folder(parent_fd, name, path):
                return False
            return self.unlinked(os.rmdir, parent_fd, name, path, info.st_uid)
        return self.unlinked(os.unlink, parent_fd, name, path, info.st_uid)

    def unlinked(self, remove, parent_fd, name, path, owner):
        """Whether `remove` (os.unlink, os.rmdir) took `name` away, or it was gone already."""
        try:
            remove(name, dir_fd=parent_fd)
            return True
        except FileNotFoundError:
            return True
        except OSError as error:
            self.stay(path, f"{owner_text(owner)}: {error.strerror}")
            return False

    def empty_folder(self, parent_fd, name, path):
        """Removes what the folder `name` holds; True when all of it went."""
        try:
            handle = os.open(name, OPEN_PATH, dir_fd=parent_fd)
        except OSError as error:
            self.stay(path, error.strerror)
            return False
        try:
            info = os.stat(handle)
            try:
                # A folder of the runner's that a test made read-only, or closed, is opened up by
                # its handle: its name may meanwhile be swapped for a link, the handle not.
                if info.st_uid == os.geteuid() and info.st_mode & 0o700 != 0o700:
                    os.chmod(f"/proc/self/fd/{handle}", stat.S_IMODE(info.st_mode) | 0o700)
                fd = os.open(".", OPEN_FOLDER, dir_fd=handle)
            except OSError as error:
                self.stay(path, f"{owner_text(info.st_uid)}: {error.strerror}")
                return False
        finally:
            os.close(handle)
        try:
            all_gone = True
            for entry in os.listdir(fd):
                all_gone = self.remove_entry(fd, entry, os.path.join(path, entry)) and all_gone
            return all_gone
        finally:
            os.close(fd)

    def remove_tree(self, folder):
        parent, name = os.path.split(os.path.abspath(folder))
        try:
            parent_fd = os.open(parent, OPEN_FOLDER)
        except OSError as error:
            self.stay(folder, error.strerror)
            return
        try:
            self.remove_entry(parent_fd, name, os.path.join(parent, name))
        finally:
            os.close(parent_fd)


def remove_folders(folders):
    """Removes each folder with all it holds; the (path, why) of what stays."""
    removal = Removal(set().union(*(mounts_below(folder) for folder in folders)))
    for folder in folders:
        removal.remove_tree(folder)
    return removal.stays


def run(base, command):
    runtime, scratch = make_folders(base)
    environment = dict(os.environ, XDG_RUNTIME_DIR=runtime, TMPDIR=scratch)
    # As a shell runs a command: a key's interrupt reaches the command from the terminal, and the
    # folders are removed once it has ended; a termination sent here is passed on to it.
    for number in KEYS_SIGNALS:
        signal.signal(number, signal.SIG_IGN)
    try:
        child = subprocess.Popen(command, env=environment, preexec_fn=default_key_signals)
    except OSError as error:
        print(f"cannot start {command[0]}: {error.strerror}", file=sys.stderr)
        child = None
    if child is not None:
        for number in (signal.SIGTERM, signal.SIGHUP):
            signal.signal(number, lambda received, _frame: child.send_signal(received))
        returncode = child.wait()
        status = 128 - returncode if returncode < 0 else returncode
    else:
        status = 127
    say_what_stays("The run's folders", remove_folders([runtime, scratch]))
    return status


def say_what_stays(whose, stays):
    if stays:
        print(f"{whose} could not be removed whole; what stays, for its owner or root to remove:")
        for path, why in stays:
            print(f"  {path} ({why})")


def watch(source):
    folders = [os.fsdecode(name) for name in source.read().split(b"\0") if name]
    say_what_stays("A test program's folders", remove_folders([f for f in folders if os.path.lexists(f)]))
    return 0


def main(argv):
    if len(argv) >= 5 and argv[1] == "run" and argv[3] == "--":
        return run(argv[2], argv[4:])
    if len(argv) == 2 and argv[1] == "watch":
        return watch(sys.stdin.buffer)
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
