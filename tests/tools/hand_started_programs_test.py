#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A test program started by hand on a display with no session bus, as a developer runs one
test, ends with its tests' status and leaves no bus running after it and the display's
properties as it found them: the window-test entry, the entry of the programs that open no
window (one of whose tests asks a file manager over the bus), a program whose test opens a file
dialog (which asks the bus for the files it shows, and then ends the program when that bus goes
unless told not to), and the programs built with ThreadSanitizer and with AddressSanitizer.
Killed while its tests run, as ctest kills one at its time limit, it leaves nothing in its
temporary folder. Given a bus, as scripts/test gives every test its run's, a program uses that
one and starts none.

Usage: hand_started_programs_test.py BUILD_DIR [unittest arguments]"""

import json
import os
import pathlib
import secrets
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BUILD = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 and not sys.argv[1].startswith("-") else "build").resolve()

# Each program with one small test of its: a window program's opens the toolkit (and with it the
# accessibility bridge), the other's asks the session's file manager over the bus.
PROGRAMS = [
    ("window tests", [], "vt_utils_gui_tests", "AccessibleControlsTest.MenuBarTitlesTakeDistinctKeys"),
    ("tests that open no window", [], "vt_platform_tests", "ShellTest.RevealAsksTheFileManagerOverTheBusElseOpensTheFolder"),
    ("a file dialog", [], "vt_app_tests", "ApplicationWiring.AnAnswerTheSavePromptStoresUnticksTheSettingsPagesBox"),
    ("ThreadSanitizer", ["/usr/bin/setarch", "-R"], "vt_threads_tests", "SyncDispatcherTest.RunsAtOnce"),
    ("AddressSanitizer", [], "vt_sanitized_tests", "PlayerWindowTest.AFreshWindowHasItsControllersTimersAndDeadlines"),
]
MARK = "VT_HAND_STARTED"
# How long what a program started may take to end once it has: it waits for them itself.
END_WAIT = 10.0


def marked(mark):
    """The running processes (not those ended and waiting to be read) whose environment holds
    `mark`, with their command lines."""
    found = {}
    for proc in pathlib.Path("/proc").iterdir():
        if not proc.name.isdigit() or int(proc.name) == os.getpid():
            continue
        try:
            if f"{MARK}={mark}".encode() not in (proc / "environ").read_bytes().split(b"\0"):
                continue
            state = (proc / "stat").read_text().rsplit(")", 1)[1].split()[0]
            command = (proc / "cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace").strip()
        except (OSError, IndexError):
            continue
        if state not in ("Z", "X"):
            found[int(proc.name)] = command
    return found


def wait_until_none(mark):
    deadline = time.monotonic() + END_WAIT
    while marked(mark) and time.monotonic() < deadline:
        time.sleep(0.05)
    left = marked(mark)
    for pid in left:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    return left


def root_properties():
    return subprocess.run(["/usr/bin/xprop", "-root"], capture_output=True, text=True, check=True).stdout


def hand_environment(mark, **changes):
    """This environment as a developer's shell has it on this display, with no session bus, no
    accessibility bus, no runtime folder given and no run of scripts/test around it."""
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "XDG_RUNTIME_DIR", "VT_TEST_RUN",
                                  "VT_TEST_PROGRAM_FOLDER")}
    environment[MARK] = mark
    environment.update(changes)
    return environment


def run_program(prefix, program, case, environment):
    """{returncode, output}: the program run with its one test."""
    result = subprocess.run(prefix + [str(BUILD / "tests" / program), f"--gtest_filter={case}"],
                            env=environment, capture_output=True, text=True, timeout=240, cwd=BUILD)
    return {"returncode": result.returncode, "passed": "[  PASSED  ] 1 test." in result.stdout,
            "output": result.stdout[-3000:] + result.stderr[-3000:]}


def without_a_bus(name):
    """On this display: the program `name` of PROGRAMS run with no bus; what it left."""
    _, prefix, program, case = next(entry for entry in PROGRAMS if entry[0] == name)
    before = root_properties()
    mark = secrets.token_hex(8)
    seen = run_program(prefix, program, case, hand_environment(mark))
    seen["left"] = wait_until_none(mark)
    seen["properties"] = {"before": before, "after": root_properties()}
    return seen


def holds_a_home(folder):
    """Whether a test program's home (TestHomeFolder) stands below `folder`, where the program's
    folders come and go while it is read."""
    return any(name.startswith("vt-home-") for _, names, _ in os.walk(folder) for name in names)


def kill_with_descendants(pid):
    """Kills `pid` and every process that descends from it, as ctest ends a test at its time
    limit."""
    parents = {}
    for proc in pathlib.Path("/proc").iterdir():
        try:
            parents[int(proc.name)] = int((proc / "stat").read_text().rsplit(")", 1)[1].split()[1])
        except (ValueError, OSError, IndexError):
            continue
    family = {pid}
    while True:
        more = {child for child, parent in parents.items() if parent in family} - family
        if not more:
            break
        family |= more
    for member in family:
        try:
            os.kill(member, signal.SIGKILL)
        except OSError:
            pass


def killed(name):
    """On this display: the program `name` of PROGRAMS, started by hand in a temporary folder of
    this test's and repeating its test until it is killed, with what it started, once its own
    folders stand there; what it and its watcher left."""
    _, prefix, program, case = next(entry for entry in PROGRAMS if entry[0] == name)
    mark = secrets.token_hex(8)
    with tempfile.TemporaryDirectory() as folder:
        child = subprocess.Popen(prefix + [str(BUILD / "tests" / program), f"--gtest_filter={case}",
                                           "--gtest_repeat=-1"],
                                 env=hand_environment(mark, TMPDIR=folder), stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, cwd=BUILD)
        deadline = time.monotonic() + 60
        while not holds_a_home(folder) and time.monotonic() < deadline:
            time.sleep(0.01)
        kill_with_descendants(child.pid)
        status = child.wait()
        deadline = time.monotonic() + END_WAIT
        while os.listdir(folder) and time.monotonic() < deadline:
            time.sleep(0.05)
        return {"returncode": status, "files": sorted(os.listdir(folder)), "left": wait_until_none(mark)}


def given_a_bus():
    """On this display: the window tests' program run with a bus of this test's; whether it
    started any of its own, and whether its toolkit asked the given one."""
    with tempfile.TemporaryDirectory() as folder:
        given = secrets.token_hex(8)
        bus = subprocess.Popen(
            ["/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1", f"--address=unix:dir={folder}"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            env=hand_environment(given, XDG_RUNTIME_DIR=folder), start_new_session=True)
        try:
            address = bus.stdout.readline().strip()
            mark = secrets.token_hex(8)
            seen = run_program([], "vt_utils_gui_tests", PROGRAMS[0][3],
                               hand_environment(mark, DBUS_SESSION_BUS_ADDRESS=address))
            seen["left"] = wait_until_none(mark)
            seen["names"] = subprocess.run(
                ["/usr/bin/dbus-send", f"--bus={address}", "--print-reply", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"], capture_output=True, text=True).stdout
            return seen
        finally:
            os.killpg(bus.pid, signal.SIGTERM)
            bus.wait()
            bus.stdout.close()
            wait_until_none(given)


def on_own_display(*what):
    """What `what` found, run on a display of its own (xvfb-run's, its key in the test's folder:
    no other test's windows come and go on it, and no other user may open it), kept from
    resetting when its last client goes, as a desktop's display is."""
    result = subprocess.run(
        ["/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24 -noreset -nolisten tcp", sys.executable, __file__,
         str(BUILD), "--inside", *what], capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        raise AssertionError(result.stdout + result.stderr)
    return json.loads(result.stdout.splitlines()[-1])


class HandStartedPrograms(unittest.TestCase):
    maxDiff = None

    def assert_ran(self, seen):
        self.assertEqual(seen["returncode"], 0, seen["output"])
        self.assertTrue(seen["passed"], "the test it was given ran: " + seen["output"])

    def test_a_program_with_no_bus_leaves_none_running_and_the_display_as_it_was(self):
        for name, *_ in PROGRAMS:
            with self.subTest(name):
                seen = on_own_display("without-a-bus", name)
                self.assert_ran(seen)
                # Nothing it started is still running, and the display's properties are as they were.
                self.assertEqual({"left": seen["left"], "properties": seen["properties"]["after"]},
                                 {"left": {}, "properties": seen["properties"]["before"]})

    def test_a_program_killed_while_its_tests_run_leaves_nothing_in_its_temporary_folder(self):
        for name in ("window tests", "tests that open no window"):
            with self.subTest(name):
                seen = on_own_display("killed", name)
                self.assertEqual(seen, {"returncode": -signal.SIGKILL, "files": [], "left": {}})

    def test_a_program_given_a_bus_uses_that_one(self):
        seen = on_own_display("given-a-bus")
        self.assert_ran(seen)
        self.assertEqual(seen["left"], {}, "it started no bus of its own")
        self.assertIn('"org.a11y.Bus"', seen["names"], "its toolkit asked the given bus for the accessibility bus")


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--inside":
        inside = {"without-a-bus": without_a_bus, "killed": killed, "given-a-bus": given_a_bus}[sys.argv[2]]
        found = inside(*sys.argv[3:])
        print(json.dumps(found))
        sys.exit(0)
    unittest.main()
