#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""An AT-SPI client listening to the result lists as a screen reader does.

Started by bench_media_list_bench. It subscribes to children-changed events, as a screen reader
is, and to the table events a refilled tree view sends. The bridge (at-spi2-atk) forwards no
children-changed event of an object that manages its descendants, which every table does: what
reaches a screen reader of a refilled list is the table's row-inserted event (first row, number
of rows), with model-changed and visible-data-changed around it.

Prints "ready" once subscribed. Then answers each line read on standard input, once no event has
come for a tenth of a second (the queue is drained):
  count              "<children-changed events> <row-inserted events>" received so far;
  rows SINCE N NAME  the moment (CLOCK_MONOTONIC, ns) the first row-inserted event came that
                     announced N rows from row 0 of the table named NAME, at or after SINCE
                     (same clock); "none" if none came.
Ends at end of input.
"""

import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402

import pyatspi  # noqa: E402

children_changed = 0
# Row-inserted events as (receipt ns, source path, first row, number of rows); the sources by
# path, named only when asked (a name is a round trip to the program, kept out of the timing).
row_inserted = []
sources = {}
names = {}


def on_event(event):
    global children_changed
    now = time.monotonic_ns()
    if event.type.startswith("object:children-changed"):
        children_changed += 1
    elif event.type.startswith("object:row-inserted") and event.source is not None:
        path = event.source.path
        sources.setdefault(path, event.source)
        row_inserted.append((now, path, event.detail1, event.detail2))


def source_name(path):
    if path not in names:
        try:
            names[path] = sources[path].name
        except GLib.Error:
            names[path] = ""
    return names[path]


def answer(line):
    words = line.split(" ", 3)
    if words[0] == "count":
        return f"{children_changed} {len(row_inserted)}"
    if words[0] == "rows" and len(words) == 4:
        since, rows, name = int(words[1]), int(words[2]), words[3]
        for at, path, first, count in row_inserted:
            if at >= since and first == 0 and count == rows and source_name(path) == name:
                return str(at)
        return "none"
    return "unknown"


def reply_when_quiet(line, last):
    """Answers once no event has come for a tenth of a second."""
    total = children_changed + len(row_inserted)
    if total != last[0]:
        last[0] = total
        return True
    sys.stdout.write(answer(line) + "\n")
    sys.stdout.flush()
    return False


def on_input(source, _condition):
    line = source.readline()
    if not line:
        pyatspi.Registry.stop()
        return False
    GLib.timeout_add(100, reply_when_quiet, line.strip(), [children_changed + len(row_inserted)])
    return True


def main():
    pyatspi.Registry.registerEventListener(
        on_event,
        "object:children-changed",
        "object:row-inserted",
        "object:row-deleted",
        "object:model-changed",
        "object:visible-data-changed",
    )
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    sys.stdout.write("ready\n")
    sys.stdout.flush()
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
