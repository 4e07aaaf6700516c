#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails when a test run left a screen reader, a speech server or a display behind.

scripts/test marks its run with VT_TEST_RUN=<run> in the environment every test and every
process a test starts inherits (the test helpers that build an environment of their own pass it
on). Once the run has ended, no Orca, speech-dispatcher (or one of its output modules), Xvfb or
openbox carrying the mark may still be alive: each is a process a test started and did not
end. They are named, given a few seconds to finish ending, then killed, so the machine is left
as it was; the check still fails. Only this user's processes count: anyone can start a process
with the run's mark in its environment, so one of another user's is named and left alone, and
neither ended nor counted against the run.

Usage: check_left_processes.py RUN [--grace SECONDS] [--proc DIR]
"""

import argparse
import os
import pathlib
import signal
import sys
import time

# Process names as the kernel keeps them (15 characters at most) and as the command line gives
# them (Orca is a Python script).
KINDS = ("orca", "speech-dispatch", "speech-dispatcher", "Xvfb", "openbox")
# speech-dispatcher's output modules: sd_dummy, sd_espeak-ng ...
MODULE_PREFIX = "sd_"


def kind_of(proc):
    try:
        comm = (proc / "comm").read_text().strip()
        argv = [a for a in (proc / "cmdline").read_bytes().split(b"\0") if a]
    except OSError:
        return None
    names = [comm] + [os.path.basename(a.decode(errors="replace")) for a in argv[:2]]
    for name in names:
        if name in KINDS or name.startswith(MODULE_PREFIX):
            return name
    return None


def marked(proc, run):
    try:
        environ = (proc / "environ").read_bytes().split(b"\0")
    except OSError:
        return False
    return ("VT_TEST_RUN=" + run).encode() in environ


def owner_of(proc):
    """The real user of the process, or None when it is gone."""
    try:
        for line in (proc / "status").read_text().splitlines():
            if line.startswith("Uid:"):
                return int(line.split()[1])
    except (OSError, ValueError, IndexError):
        pass
    return None


def left_behind(proc_dir, run):
    """{pid: (kind, uid)} of the marked processes of the kinds above."""
    found = {}
    for proc in pathlib.Path(proc_dir).iterdir():
        if not proc.name.isdigit() or int(proc.name) == os.getpid():
            continue
        if marked(proc, run):
            kind = kind_of(proc)
            owner = owner_of(proc)
            if kind is not None and owner is not None:
                found[int(proc.name)] = (kind, owner)
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("run")
    parser.add_argument("--grace", type=float, default=5.0)
    parser.add_argument("--proc", default="/proc")
    args = parser.parse_args()
    if not args.run:
        return 0
    me = os.getuid()

    def own(found):
        return {pid: kind for pid, (kind, owner) in found.items() if owner == me}

    deadline = time.monotonic() + args.grace
    found = left_behind(args.proc, args.run)
    while own(found) and time.monotonic() < deadline:
        time.sleep(0.1)
        found = left_behind(args.proc, args.run)
    for pid, (kind, owner) in sorted(found.items()):
        if owner != me:
            print(f"carries this run's mark but is another user's (uid {owner}), left alone: {kind} (pid {pid})")
    left = own(found)
    for pid, kind in sorted(left.items()):
        print(f"left behind by a test: {kind} (pid {pid})")
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    return 1 if left else 0


if __name__ == "__main__":
    sys.exit(main())
