#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""An AT-SPI client subscribed to children-changed events, as a screen reader is.

Started by bench_media_list_bench. Prints "ready" once subscribed; then, for every line read
on standard input, prints how many children-changed events it has received so far, once
none has come for a tenth of a second. Ends at
end of input.
"""

import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402

import pyatspi  # noqa: E402

received = 0


def on_event(_event):
    global received
    received += 1


def reply_when_quiet(last):
    """Answers once no event has come for a tenth of a second (the queue is drained)."""
    if received != last[0]:
        last[0] = received
        return True
    sys.stdout.write(f"{received}\n")
    sys.stdout.flush()
    return False


def on_input(source, _condition):
    line = source.readline()
    if not line:
        pyatspi.Registry.stop()
        return False
    GLib.timeout_add(100, reply_when_quiet, [received])
    return True


def main():
    pyatspi.Registry.registerEventListener(on_event, "object:children-changed")
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    sys.stdout.write("ready\n")
    sys.stdout.flush()
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
