# SPDX-License-Identifier: MIT
"""The facts of the shards kept and joined: each shard keeps what the other files need of its
reading, and the joins read them together with the files that call what they found a start,
but never on missing or stale facts."""

import hashlib
import json
import os
import pathlib
import re
import sys
import time

import clang.cindex as ci

from .cursors import CARRY, RUN, stronger
from .file_check import FileCheck, parse
from .sources import DECLARING_HEADERS, code_of, files_to_parse, project_headers
from .toolkit_types import Types

# The check's own files: facts another version of them kept are not taken in.
CHECK_FILES = sorted(pathlib.Path(__file__).resolve().parent.glob("*.py")) + [
    pathlib.Path(__file__).resolve().parents[1] / "check_thread_handoffs.py"
]

def digest(path):
    return hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()


def check_version():
    """What tells one version of the check from another: the digest of its files."""
    whole = hashlib.sha256()
    for path in CHECK_FILES:
        whole.update(path.name.encode() + b"\0" + digest(path).encode() + b"\0")
    return whole.hexdigest()


class NotMade(Exception):
    """The join could not be made: it would rest on part of the facts."""


def slot_mode(starts, callees, index):
    mode = None
    for callee in callees:
        mode = stronger(mode, starts.get(callee, {}).get(index))
    return mode


def joined_starts(all_facts):
    """Every function parameter (and member) that reaches a thread, and how, the files'
    findings joined: a parameter handed on to another file's starting function is one too."""
    starts = {}

    def add(key, index, mode):
        slots = starts.setdefault(key, {})
        joined = stronger(slots.get(index), mode)
        if joined == slots.get(index):
            return False
        slots[index] = joined
        return True

    for facts in all_facts:
        for key, slots in facts["starts"].items():
            for index, mode in slots:
                add(key, index, mode)
    edges = [edge for facts in all_facts for edge in facts["edges"]]
    changed = True
    while changed:
        changed = False
        for key, parameter, callees, index, carried in edges:
            mode = slot_mode(starts, callees, index)
            if mode and add(key, parameter, CARRY if carried else mode):
                changed = True
    return starts


def pending_problems(all_facts, starts):
    """The problems of calls that are starts by another file's definition."""
    found = set()
    for facts in all_facts:
        for callees, index, problems, running in facts["pending"]:
            mode = slot_mode(starts, callees, index)
            if mode:
                found |= {tuple(problem) for problem in problems}
            if mode == RUN:
                found |= {tuple(problem) for problem in running}
    return found


class Reading:
    """The files read so far: their problems, and the facts the merge joins."""

    def __init__(self, src, roots, flags_of):
        self.src, self.roots, self.flags_of = src, roots, flags_of
        self.index = ci.Index.create()
        self.types = Types()
        self.problems = set()
        self.unreadable = []
        self.facts = []
        self.files = {}
        self.sources = []  # the files this run read
        self.read_before = set()  # and those the facts it took in were read from
        self.candidates = None

    def ours(self, name):
        path = os.path.realpath(name)
        return any(path.startswith(str(root).rstrip("/") + "/") for root in self.roots)

    def read(self, files, known_starts=None):
        for source in files:
            begun = time.monotonic()
            tu, errors = parse(self.index, source, self.flags_of)
            self.sources.append(str(source))
            self.files[str(source)] = digest(source)
            # What was found holds only for the headers of ours it read as they stand.
            for inclusion in tu.get_includes():
                header = inclusion.include.name if inclusion.include else None
                if header and self.ours(header):
                    path = str(pathlib.Path(header).resolve())
                    if path not in self.files:
                        self.files[path] = digest(path)
            if errors:
                self.unreadable.append(str(source))
                for error in errors[:10]:
                    print(f"{source}: could not be read as the compiler reads it: {error}")
                continue
            check = FileCheck(tu, self.roots, self.types, [self.src / name for name in DECLARING_HEADERS], known_starts)
            self.problems |= check.run()
            self.facts.append(check.facts())
            print(f"parsed {source} in {time.monotonic() - begun:.1f} s", file=sys.stderr)

    def save(self, path, what, **more):
        """Keeps the facts of this run, its problems included: the joins run whatever it found.
        Written whole or not at all."""
        path = pathlib.Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        record = {
            "check": check_version(),
            "what": list(what),
            "sources": self.sources,
            "unreadable": self.unreadable,
            "files": self.files,
            "facts": self.facts,
            "problems": sorted(map(list, self.problems)),
            **more,
        }
        written = path.with_name(path.name + ".partial")
        written.write_text(json.dumps(record), encoding="utf-8")
        os.replace(written, path)

    def load(self, path, what, name):
        """Takes in the facts a shard (or a part of the join) kept; NotMade when they are
        missing, unfinished, made by another check, or older than the tree (a file read has
        changed since). Returns the record, for what else it must match."""
        path = pathlib.Path(path)
        if not path.is_file():
            raise NotMade(f"{path} is missing: {name} did not finish")
        try:
            record = json.loads(path.read_text(encoding="utf-8"))
        except (OSError, ValueError) as error:
            raise NotMade(f"{path} cannot be read ({error}): run {name} again")
        if record.get("check") != check_version() or record.get("what") != list(what):
            raise NotMade(f"{path} was made by another version of the check: run {name} again")
        if record.get("unreadable"):
            raise NotMade(f"{name} could not read {', '.join(record['unreadable'])}")
        for file, recorded in record["files"].items():
            if not pathlib.Path(file).is_file() or digest(file) != recorded:
                raise NotMade(f"{path} is older than {file}: run {name} again")
        self.files.update(record["files"])
        self.facts += record["facts"]
        self.read_before |= set(record["sources"])
        return record

    def unread_callers(self, starts):
        """The files of the tree that call a function (or store into a member) whose values the
        facts send to a thread, and that nobody has read: they name no start themselves."""
        if self.candidates is None:
            cache = {}
            self.candidates = [
                (str(source), {str(h) for h in project_headers(self.src, source, cache)},
                 code_of(source.read_text(encoding="utf-8")))
                for source in sorted(self.src.rglob("*.cpp"))
                if self.flags_of(source) is not None
            ]
        declared = {}
        for facts in self.facts:
            declared.update(facts["declared"])
        read = self.read_before | set(self.sources)
        unread = set()
        for key, (name, header) in declared.items():
            if key not in starts or not header.endswith(".h"):
                continue
            # A member is named after an object (`hooks.fetch = ...`), a function by itself.
            word = re.compile((r"(?:\.|->)\s*" if key.startswith("field:") else r"\b") + re.escape(name) + r"\b")
            for source, headers, text in self.candidates:
                if source not in read and header in headers and word.search(text):
                    unread.add(source)
        return [pathlib.Path(source) for source in sorted(unread)]

    def join_part(self, part, parts):
        """The K-th of M parts of the join: reads its share of the files that call what the
        shards found a start, and those its own reading brings in. What their calls give to
        starts only another part's reading shows is said by the whole join."""
        starts = joined_starts(self.facts)
        first = self.unread_callers(starts)
        share = first[part - 1 :: parts]
        others = {str(source) for source in first} - {str(source) for source in share}
        while share:
            self.read(share, starts)
            starts = joined_starts(self.facts)
            share = [source for source in self.unread_callers(starts) if str(source) not in others]
        return [str(source) for source in first[part - 1 :: parts]]

    def join_all(self):
        """Reads what nobody has read that calls a start, until nothing more does, then says the
        problems of every call that is a start by another file's reading."""
        while True:
            starts = joined_starts(self.facts)
            unread = self.unread_callers(starts)
            if not unread:
                break
            self.read(unread, starts)
        self.problems |= pending_problems(self.facts, starts)

    def report(self):
        shown_lines = set()
        for name, line, column, text in sorted(self.problems):
            if (name, line, text) in shown_lines:
                continue
            shown_lines.add((name, line, text))
            try:
                shown = pathlib.Path(name).resolve().relative_to(self.src)
            except ValueError:
                shown = name
            print(f"{shown}:{line}:{column}: {text}")
        if self.unreadable:
            return 2
        return 1 if self.problems else 0


def shard_of(src, shard, shards):
    return files_to_parse(src)[shard - 1 :: shards]
