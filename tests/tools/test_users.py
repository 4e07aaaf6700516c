# SPDX-License-Identifier: MIT
"""The users the tools' tests play: the run's stranger (tests/support/stranger.h) when a test acts
as another user, a second uid that nothing of the machine has when it needs two, and what a test
that needs root to become one does without it."""

import os
import pathlib
import subprocess
import sys

CHECKOUT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(CHECKOUT / "tools"))
import test_stranger  # noqa: E402  (tools/, beside scripts/test that picks the run's)

WALL = CHECKOUT / "tools" / "test_wall"

# Debian's own: a Python of the toolkit's that the users a test becomes may run (another one, on
# PATH, may lie in the runner's home).
SYSTEM_PYTHON = "/usr/bin/python3"


def stranger_uid():
    """The run's stranger (VT_STRANGER_UID), else one picked for this test."""
    named = os.environ.get("VT_STRANGER_UID", "")
    return int(named) if named.isdigit() else test_stranger.pick()


def second_unused_uid(*taken):
    """A uid that no account, group or process has, and none of `taken`."""
    while True:
        number = test_stranger.pick()
        if number not in taken:
            return number


def let_pass(folder, uid, permissions=1):
    """Lets `uid` pass through `folder`, one of the caller's, by an access-control entry of its
    own: the folder is opened to that user alone, never to every user. `permissions` may give
    it more than search (read 4, write 2, search 1)."""
    test_stranger.let_pass(folder, uid, permissions)


def as_user(uid, command):
    """`command` run as `uid` (its gid the same number, no other group)."""
    return ["/usr/bin/setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", "--"] + list(command)


def skip_without_root(test, missing):
    """Skips `test` (a unittest case) unless this process is root, saying what it misses and
    recording it for the run (VT_RIGHT_SKIPS) as a sub-test of its ctest test (VT_CTEST_NAME)."""
    if os.geteuid() == 0:
        return
    record_right_skip(test, missing)
    test.skipTest(missing)


def record_right_skip(test, missing):
    record = os.environ.get("VT_RIGHT_SKIPS")
    if not record:
        return
    owner = os.environ.get("VT_CTEST_NAME") or pathlib.Path(sys.argv[0]).stem
    # One write of one line, appended: the run's tests write the file side by side.
    line = f"{owner} / {test._testMethodName}: {missing}\n".encode()
    fd = os.open(record, os.O_WRONLY | os.O_APPEND | os.O_CREAT | os.O_CLOEXEC | os.O_NOFOLLOW, 0o600)
    try:
        os.write(fd, line)
    finally:
        os.close(fd)


def skip_without_a_wall(test):
    """Skips `test` (recorded for the run) where root may not make the namespaces of a wall
    (tools/test_wall), as a container's root may not: a condition the run lacks."""
    skip_without_root(test, "needs root's right to make a wall of the test's own (unshare)")
    probe = subprocess.run([str(WALL), "--", "true"], capture_output=True, text=True)
    if probe.stdout:
        missing = "needs a wall this machine refuses to make: " + probe.stdout.strip()
        record_right_skip(test, missing)
        test.skipTest(missing)


def on_a_machine_of_its_own(test, command, keep=(), timeout=None):
    """Runs `command` as root behind a wall of its own (tools/test_wall): a /tmp, a loopback and
    processes of its own stand for the machine's, so that what the users the test plays do there
    meets no other test of the run; the folders of `keep` stay in reach. The ended process, its
    output as text; skips `test` where no wall can be made (skip_without_a_wall)."""
    skip_without_a_wall(test)
    keeps = [argument for folder in keep for argument in ("--keep", str(folder))]
    return subprocess.run([str(WALL), *keeps, "--", *command], capture_output=True, text=True, cwd="/",
                          timeout=timeout)
