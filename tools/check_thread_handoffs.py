#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails when a window reference can be copied or dropped off the GUI thread.

Copying or dropping a wxWeakRef changes its window's list of trackers, which the GUI thread
changes too; so a window travels with work as a WindowToken (utils/gui/window_token.h), which
only the GUI thread resolves. Two rules over src/:

1. A lambda that captures a wxWeakRef (an init-capture naming one, or a name the file declares
   as one) is handed straight to the GUI thread: the argument of CallAfter, post or post_later,
   which run and drop it there. Kept anywhere else (a callback, a std::function, a service's
   hook), its copies go wherever the holder sends them.
2. Work handed to a thread (spawn, start_thread, a kept thread's run) names no toolkit type in
   what any of its lambdas capture, and no wxWeakRef anywhere: whatever it holds is copied and
   dropped on the worker.

Usage: check_thread_handoffs.py [SRC_DIR]   (default: the src/ folder beside tools/)
"""

import pathlib
import re
import sys

GUI_THREAD_CALLS = {"CallAfter", "post", "post_later"}
THREAD_STARTS = {"spawn", "start_thread", "spawn_or_else"}
# Kept threads, by the names of the members that hold them.
KEPT_THREADS = re.compile(r"\bKeptThread\s+(\w+)")
WEAK_DECLARATION = re.compile(r"\bwxWeakRef\s*<[^;{}()]*>\s+(\w+)\s*[=({;]")
# A wxWeakRef held through a shared owner is dropped wherever the owner's last copy goes.
SHARED_WEAK_DECLARATION = re.compile(r"\b(\w+)\s*=\s*std::make_shared\s*<\s*wxWeakRef\b")
WINDOW_POINTER_DECLARATION = re.compile(r"\bwx[A-Z]\w*\s*\*\s*(?:const\s+)?(\w+)\s*=")
TOOLKIT_TYPE = re.compile(r"\bwx[A-Z]\w*")


def strip_comments_and_strings(text):
    """The text with comments, string and character literals blanked, offsets kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else text[i:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def matching(text, start, open_char, close_char):
    """The offset just past the bracket that closes the one at `start`."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == open_char:
            depth += 1
        elif text[i] == close_char:
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def split_top_level(text):
    parts, depth, current = [], 0, []
    for c in text:
        if c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        if c == "," and depth == 0:
            parts.append("".join(current).strip())
            current = []
        else:
            current.append(c)
    if "".join(current).strip():
        parts.append("".join(current).strip())
    return parts


class Lambda:
    def __init__(self, start, captures, end):
        self.start = start  # offset of '['
        self.captures = captures  # the capture items
        self.end = end  # offset past the body


def lambdas(text):
    """Every lambda of the text: its capture list and its extent."""
    found = []
    for m in re.finditer(r"\[", text):
        start = m.start()
        if text.startswith("[[", start) or (start > 0 and text[start - 1] == "["):
            continue
        before = text[:start].rstrip()
        if not before or before[-1] not in "(,={;:?" and not before.endswith("return"):
            continue
        close = matching(text, start, "[", "]")
        after = close
        while after < len(text) and text[after].isspace():
            after += 1
        if after >= len(text) or text[after] not in "({m-":
            continue
        if text[after] == "(":
            after = matching(text, after, "(", ")")
        body = text.find("{", after)
        semicolon = text.find(";", after)
        if body < 0 or (0 <= semicolon < body):
            continue
        end = matching(text, body, "{", "}")
        found.append(Lambda(start, split_top_level(text[start + 1 : close - 1]), end))
    return found


def callee(text, start):
    """The function a lambda at `start` is an argument of, or None when it is not one."""
    i = start - 1
    while i >= 0 and text[i].isspace():
        i -= 1
    if i < 0 or text[i] not in "(,":
        return None
    depth = 0
    while i >= 0:
        c = text[i]
        if c in ")]}":
            depth += 1
        elif c in "([{":
            if depth == 0:
                if c != "(":
                    return None
                m = re.search(r"(\w+)\s*$", text[:i])
                return m.group(1) if m else None
            depth -= 1
        elif c == ";" and depth == 0:
            return None
        i -= 1
    return None


def callee_object(text, start):
    """For `object.run(` or `object->run(`, the object's name."""
    m = re.search(r"(\w+)\s*(?:\.|->)\s*run\s*\(\s*$", text[:start])
    return m.group(1) if m else None


def captured_name(item):
    item = item.lstrip("&").strip()
    if "=" in item:
        return item.split("=", 1)[0].strip().lstrip("&").strip(), item.split("=", 1)[1]
    return item, None


def check_file(path, text, problems):
    code = strip_comments_and_strings(text)
    weak_names = set(WEAK_DECLARATION.findall(code)) | set(SHARED_WEAK_DECLARATION.findall(code))
    window_names = weak_names | set(WINDOW_POINTER_DECLARATION.findall(code))
    kept = set(KEPT_THREADS.findall(code))
    all_lambdas = lambdas(code)

    def line(offset):
        return code.count("\n", 0, offset) + 1

    def holds_weak_ref(lam):
        for item in lam.captures:
            name, init = captured_name(item)
            if init is not None and "wxWeakRef" in init:
                return True
            if init is None and name in weak_names:
                return True
        return False

    for lam in all_lambdas:
        if holds_weak_ref(lam) and callee(code, lam.start) not in GUI_THREAD_CALLS:
            problems.append(
                f"{path}:{line(lam.start)}: a lambda holding a wxWeakRef is kept, not handed straight to "
                "the GUI thread: hold the window as a WindowToken"
            )
        called = callee(code, lam.start)
        is_thread_start = called in THREAD_STARTS or (called == "run" and callee_object(code, lam.start) in kept)
        if not is_thread_start:
            continue
        body = code[lam.start : lam.end]
        if "wxWeakRef" in body:
            problems.append(f"{path}:{line(lam.start)}: work handed to a thread names a wxWeakRef")
        for inner in [other for other in all_lambdas if lam.start <= other.start < lam.end]:
            for item in inner.captures:
                name, init = captured_name(item)
                if (init is not None and TOOLKIT_TYPE.search(init)) or (init is None and name in window_names):
                    problems.append(
                        f"{path}:{line(inner.start)}: work handed to a thread captures the toolkit's "
                        f"'{item}': hold a window as a WindowToken"
                    )


def main():
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[1] / "src"
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix in {".cpp", ".h"} and path.is_file():
            check_file(path.relative_to(src), path.read_text(encoding="utf-8"), problems)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
