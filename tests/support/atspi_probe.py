#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads what a screen reader reads from one running program, over AT-SPI.

Started by a test program (see atspi_session.h) with that program's process id. It speaks a
line protocol: one JSON request per line on standard input, one JSON reply per line on standard
output. Requests carry "cmd":

  tree      {"window": title?}           the accessible tree (of one frame or dialog when given);
            when it reads nothing, its "reason" names the windows the program shows
  focused   {}                           the object that has the keyboard focus
  table     {"name": n, "rows": [i...]}  size, selection and cell texts of a table named n
  keys      {"window": xid, "keys": [..]} focuses the X window, then types the keys (xdotool names);
            with "to_grab": true only types them (into an open popup menu)
  hardware_keys {"window": xid, "group": g, "chords": [[keycode..]..]} focuses the X window, makes
            keyboard group g (the layout of a set such as "us,ara") the active one, then presses
            each chord's X key codes in order and lets them go in reverse, by XTest
  label_keys {"title": t}                the Alt key of each showing label of the window, read while
            Alt is held (GTK underlines a label's key only then, and tells it nowhere else)
  quit      {}

Large containers (tables with thousands of rows) are summarised, never enumerated.
"""

import ctypes
import faulthandler
import json
import os
import signal
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402

import pyatspi  # noqa: E402

# Containers with more children than this are summarised (their cells are made on demand).
MAX_CHILDREN = 400
TABLE_ROLES = ("table", "tree table", "tree")
# Fields whose content is read as a screen reader reads it (the first characters only); a spin
# button's is the number it shows.
TEXT_ROLES = ("text", "entry", "paragraph", "spin button")
MAX_TEXT = 4000
# How long a window may take to be given the keyboard focus before keys go to it.
FOCUS_WAIT = 15

PID = int(sys.argv[1])
# How long the program is looked for on the accessibility bus (below the session's START_WAIT).
LOOK_FOR_APP_SECONDS = 17.0
APP = None


TRACE = os.environ.get("VT_ATSPI_TRACE") == "1"


def trace(text):
    if TRACE:
        sys.stderr.write(f"atspi_probe: {text}\n")
        sys.stderr.flush()


def reply(payload):
    trace("reply " + json.dumps(payload)[:200])
    sys.stdout.write(json.dumps(payload) + "\n")
    sys.stdout.flush()


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == PID:
                return app
        except GLib.Error:
            continue
    return None


def safe(fn, default=None):
    try:
        return fn()
    except Exception:  # a child can vanish while it is read
        return default


def states_of(acc):
    return [pyatspi.stateToString(s) for s in safe(lambda: acc.getState().getStates(), [])]


def relations_of(acc):
    out = {}
    for rel in safe(acc.getRelationSet, []) or []:
        kind = str(pyatspi.relationToString(rel.getRelationType())).lower()
        kind = kind.replace("_", "-").replace(" ", "-")
        out[kind] = [safe(lambda t=t: rel.getTarget(t).name, "") for t in range(rel.getNTargets())]
    return out


def actions_of(acc):
    action = safe(acc.queryAction)
    if action is None:
        return [], ""
    names, binding = [], ""
    for i in range(action.nActions):
        names.append(safe(lambda i=i: action.getName(i), ""))
        key = safe(lambda i=i: action.getKeyBinding(i), "") or ""
        if key and not binding:
            binding = key
    return names, binding


def text_of(acc):
    text = safe(acc.queryText)
    if text is None:
        return ""
    return safe(lambda: text.getText(0, min(text.characterCount, MAX_TEXT)), "") or ""


def row_cells(table, row):
    return [safe(lambda c=c: table.getAccessibleAt(row, c).name, "") for c in range(table.nColumns)]


def table_summary(acc, rows=()):
    table = safe(acc.queryTable)
    if table is None:
        return None
    headers = [safe(lambda c=c: table.getColumnHeader(c).name, "") for c in range(table.nColumns)]
    summary = {
        "rows": table.nRows,
        "columns": table.nColumns,
        "selected_rows": list(safe(table.getSelectedRows, []) or []),
        "headers": headers,
    }
    if rows:
        summary["cells"] = {str(r): row_cells(table, r) for r in rows if 0 <= r < table.nRows}
    # The row a screen reader speaks: the one whose cell has the focus (looked for among the
    # selected rows only; cells are made on demand and there may be millions).
    summary["focused_row"] = -1
    for r in summary["selected_rows"]:
        cell = safe(lambda r=r: table.getAccessibleAt(r, 0))
        if cell is not None and "focused" in states_of(cell):
            summary["focused_row"] = r
            summary["focused_cells"] = row_cells(table, r)
            break
    return summary


def left_edge(acc):
    """Where the object starts and how wide it is on the screen: [x, width], or [-1, 0]."""
    component = safe(acc.queryComponent)
    extents = safe(lambda: component.getExtents(pyatspi.DESKTOP_COORDS)) if component else None
    return [extents.x, extents.width] if extents else [-1, 0]


def describe(acc, path, depth):
    role = safe(acc.getRoleName, "")
    actions, binding = actions_of(acc)
    relations = relations_of(acc)
    node = {
        "path": path,
        "depth": depth,
        "role": role,
        "name": safe(lambda: acc.name, "") or "",
        "description": safe(lambda: acc.description, "") or "",
        "states": states_of(acc),
        "label_for": relations.get("label-for", []),
        "labelled_by": relations.get("labelled-by", []),
        "actions": actions,
        "key_binding": binding,
        "child_count": safe(lambda: acc.childCount, 0),
        "extent": left_edge(acc),
    }
    if role in TEXT_ROLES:
        node["text"] = text_of(acc)
        text = safe(acc.queryText)
        if text is not None:
            node["caret"] = safe(lambda: text.caretOffset, -1)
            node["selections"] = safe(text.getNSelections, 0)
    if role in TABLE_ROLES:
        node["table"] = table_summary(acc)
    return node


def walk(acc, path="", depth=0, out=None):
    out = [] if out is None else out
    node = describe(acc, path, depth)
    trace(f"node {path} {node['role']} '{node['name']}' children={node['child_count']}")
    out.append(node)
    if node["role"] in TABLE_ROLES or node["child_count"] > MAX_CHILDREN:
        return out
    for i in range(node["child_count"]):
        child = safe(lambda i=i: acc.getChildAtIndex(i))
        if child is not None:
            walk(child, f"{path}/{i}", depth + 1, out)
    return out


def top_windows(window_title):
    for i in range(APP.childCount):
        win = safe(lambda i=i: APP.getChildAtIndex(i))
        if win is not None and (window_title is None or win.name == window_title):
            yield i, win


def no_window(window_title):
    """Why a tree read nothing: the windows the program shows instead."""
    shown = [repr(safe(lambda w=win: w.name, "")) for _, win in top_windows(None)]
    wanted = f"no window titled {window_title!r}" if window_title is not None else "no window"
    return f"{wanted}; the program shows " + (", ".join(shown) if shown else "none")


def find_focused(acc, path=""):
    if "focused" in states_of(acc):
        return acc, path
    role = safe(acc.getRoleName, "")
    count = safe(lambda: acc.childCount, 0)
    if role in TABLE_ROLES:
        # Rows are not walked (there may be millions), but a focused column header is found.
        table = safe(acc.queryTable)
        for c in range(safe(lambda: table.nColumns, 0) if table is not None else 0):
            header = safe(lambda c=c: table.getColumnHeader(c))
            if header is not None and "focused" in states_of(header):
                return header, f"{path}/header{c}"
        return None, None
    if count > MAX_CHILDREN:
        return None, None
    for i in range(count):
        child = safe(lambda i=i: acc.getChildAtIndex(i))
        if child is not None:
            found, where = find_focused(child, f"{path}/{i}")
            if found is not None:
                return found, where
    return None, None


def find_by_name(roles, name):
    stack = [APP]
    while stack:
        acc = stack.pop()
        role = safe(acc.getRoleName, "")
        if role in roles and (safe(lambda: acc.name, "") == name):
            return acc
        count = safe(lambda: acc.childCount, 0)
        if role in TABLE_ROLES or count > MAX_CHILDREN:
            continue
        for i in range(count):
            child = safe(lambda i=i: acc.getChildAtIndex(i))
            if child is not None:
                stack.append(child)
    return None


def visible_window_titled(title):
    """The program's visible window titled `title`, or None when it shows none now."""
    if title.isascii():
        # Only the program's own mapped window: GTK also makes unmapped helper windows.
        # --all: xdotool's default is to match any one condition, which would take the
        # program's first window whatever its title.
        found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--limit", "1",
                                "--pid", str(PID), "--name", "^" + title + "$"],
                               timeout=10, capture_output=True, text=True)
        return found.stdout.split()[0] if found.returncode == 0 and found.stdout.split() else None
    # xdotool's search misses a title its C locale cannot write (Arabic, Turkish): each visible
    # window of the program is asked for its name, which comes as UTF-8, until one has it.
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(PID), "--name", ""],
                           timeout=10, capture_output=True, text=True)
    for window in found.stdout.split():
        name = subprocess.run(["xdotool", "getwindowname", window], timeout=5, capture_output=True,
                              text=True, errors="replace")
        if name.returncode == 0 and name.stdout.rstrip("\n") == title:
            return window
    return None


def window_id(request):
    if "window" in request:
        return str(int(request["window"]))
    # A search is tried until the window is there, and again after a failed one: xdotool reads
    # every window of the display, and one destroyed meanwhile (a closed player's frame, a menu,
    # a box) ends it with an X error, BadWindow, the more often the busier the machine.
    deadline = time.monotonic() + 10
    while True:
        window = visible_window_titled(request["title"])
        if window is not None:
            return window
        if time.monotonic() >= deadline:
            raise RuntimeError("no visible window titled " + request["title"])
        time.sleep(0.1)


def focus_window(window):
    # The window manager hands the focus over once it has drawn what closed before; on a busy
    # machine that takes seconds, so the wait is long, and bounded.
    subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=FOCUS_WAIT, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run_keys(request):
    # "to_grab": the keys go where the keyboard is grabbed now (an open popup menu), no window
    # is focused first (that would close the menu).
    if not request.get("to_grab"):
        window = window_id(request)
        focus_window(window)
    keys = [str(k) for k in request.get("keys", [])]
    if keys:
        subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "40"] + keys, timeout=10,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return {}


def run_hardware_keys(request):
    # xdotool sends a key code in the first group and a keysym in the group that has it: a key
    # of a second layout pressed as its user presses it needs XTest and a locked group.
    window = window_id(request)
    focus_window(window)
    x11 = ctypes.CDLL("libX11.so.6")
    xtest = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    display = ctypes.c_void_p(x11.XOpenDisplay(None))
    if not display:
        raise RuntimeError("cannot open the display")
    try:
        use_core_keyboard = 0x100
        if not x11.XkbLockGroup(display, use_core_keyboard, int(request.get("group", 0))):
            raise RuntimeError("the display has no XKB")
        x11.XSync(display, 0)
        for chord in request.get("chords", []):
            codes = [int(code) for code in chord]
            steps = [(code, 1) for code in codes] + [(code, 0) for code in reversed(codes)]
            for code, pressed in steps:
                xtest.XTestFakeKeyEvent(display, code, pressed, 0)
                x11.XSync(display, 0)
                time.sleep(0.04)  # as xdotool's --delay 40: the toolkit sees each step apart
    finally:
        x11.XCloseDisplay(display)
    return {}


def underlined_key(acc):
    """The underlined character of a label, lower-case; "" when none is."""
    text = safe(acc.queryText)
    if text is None:
        return ""
    i = 0
    while i < text.characterCount:
        attrs, start, end = safe(lambda i=i: text.getAttributeRun(i, False), ([], i, i + 1))
        if any(a.startswith("underline:") and a != "underline:none" for a in attrs):
            return (safe(lambda: text.getText(start, start + 1), "") or "").lower()
        i = max(end, i + 1)
    return ""


def showing_labels(acc, path, out):
    role = safe(acc.getRoleName, "")
    if role == "label" and "showing" in states_of(acc):
        out.append((acc, path))
    count = safe(lambda: acc.childCount, 0)
    if role in TABLE_ROLES or count > MAX_CHILDREN:
        return
    for i in range(count):
        child = safe(lambda i=i: acc.getChildAtIndex(i))
        if child is not None:
            showing_labels(child, f"{path}/{i}", out)


def label_keys(request):
    labels = []
    for i, win in top_windows(request.get("title")):
        showing_labels(win, f"/{i}", labels)
    window = window_id(request)
    focus_window(window)
    keys = {}
    subprocess.run(["xdotool", "keydown", "alt"], timeout=5, check=True)
    try:
        # GTK shows the underlines a moment after Alt goes down; a window without any keeps
        # none, so the wait is bounded.
        for _ in range(40):
            GLib.usleep(50000)
            for acc, path in labels:
                key = underlined_key(acc)
                if key:
                    keys[path] = key
            if keys:
                GLib.usleep(100000)
                for acc, path in labels:
                    key = underlined_key(acc)
                    if key:
                        keys[path] = key
                break
    finally:
        subprocess.run(["xdotool", "keyup", "alt"], timeout=5, check=True)
    return {"keys": keys}


def handle(request):
    cmd = request.get("cmd")
    if APP is not None:
        safe(APP.clear_cache)
    if cmd == "tree":
        nodes = []
        for i, win in top_windows(request.get("window")):
            walk(win, f"/{i}", 0, nodes)
        if not nodes:
            return {"nodes": nodes, "reason": no_window(request.get("window"))}
        return {"nodes": nodes}
    if cmd == "focused":
        for i, win in top_windows(None):
            found, where = find_focused(win, f"/{i}")
            if found is not None:
                return {"node": describe(found, where, 0)}
        return {"node": None}
    if cmd == "table":
        acc = find_by_name(TABLE_ROLES, request["name"])
        if acc is None:
            return {"error": "no table named " + request["name"]}
        return {"table": table_summary(acc, tuple(int(r) for r in request.get("rows", [])))}
    if cmd == "keys":
        return run_keys(request)
    if cmd == "hardware_keys":
        return run_hardware_keys(request)
    if cmd == "label_keys":
        return label_keys(request)
    if cmd == "quit":
        return {}
    return {"error": "unknown command " + str(cmd)}


def main():
    global APP
    faulthandler.register(signal.SIGUSR1)  # a stuck reader shows where it waits
    trace("looking for process %d" % PID)
    # The bridge registers the program once its toolkit is up, which on busy cores takes
    # seconds. The session waits START_WAIT (20 s) for this reader's first line; the reader
    # looks for nearly as long, so a slow start is seen rather than taken for a missing program.
    deadline = time.monotonic() + LOOK_FOR_APP_SECONDS
    while True:
        APP = find_app()
        if APP is not None or time.monotonic() >= deadline:
            break
        GLib.usleep(25000)
    if APP is None:
        reply({"ok": False, "error": f"no accessible application with process id {PID}"})
        return 1
    # Leave libatspi's cache as it is: with set_cache_mask(NONE), calls for a window's children
    # go unanswered. Names and states are read fresh because the cache follows the program's
    # change events. Focus is read from states, not from event listeners, so no main loop runs.
    reply({"ok": True, "ready": True, "application": APP.name})
    for line in sys.stdin:
        if not line.strip():
            continue
        trace("request " + line.strip())
        try:
            request = json.loads(line)
            answer = handle(request)
            answer.setdefault("ok", "error" not in answer)
        except Exception as error:  # every failure goes back to the test as text
            request, answer = {}, {"ok": False, "error": f"{type(error).__name__}: {error}"}
        reply(answer)
        if request.get("cmd") == "quit":
            break
    return 0


if __name__ == "__main__":
    sys.exit(main())
