# SPDX-License-Identifier: MIT
"""The tree's text and build: which files are parsed (those that name a thread start or what a
declaration marks, by reading their text), what the text marks, and each file's flags from the
build's compile commands. Nothing here needs libclang."""

import json
import pathlib
import re
import shlex

# Words of the text that pick a file for parsing: the ways to start a thread that no declaration
# of ours marks (the standard library's, the toolkit's, curl's, a starter member's name). What a
# declaration marks (ANNOTATION) picks the files that call it, by the names it declares.
START_WORDS = re.compile(
    r"\b(?:start_thread|start_thread_|thread|jthread|async|curl_easy_setopt)\b|\bwxThread(?:Helper)?\b(?!\s*::)"
)


INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)

# A file that uses libmpv's client API directly (its headers in sight, its functions called),
# whose callbacks run on libmpv's threads.
LIBMPV_INCLUDE = re.compile(r"^\s*#\s*include\s*<mpv/", re.M)
LIBMPV_CALL = re.compile(r"\blibmpv\s*\(|\bLibMpvFunctions\b|\bmpv_\w+\s*\(")

# The mark a declaration of ours gives a parameter or member whose callables run on a thread of
# their own (base/thread_annotations.h); libclang reads it as cursors.RUNS_ON_ITS_OWN_THREAD.
ANNOTATION = "VT_RUNS_ON_ITS_OWN_THREAD"

# Headers that name a start only to declare it (the starter members a class is given; a header
# that marks a declaration names it to declare it, and is read so without a word here). Any
# other header that names one may start a thread in an inline or template body, so every file
# that includes it is read; the check fails should one of these come to hold a start after all.
DECLARING_HEADERS = {
    "player_components/interaction_controller.h",
    "player_components/lyrics_manager.h",
}


class Commands:
    """Each source file's flags, from compile_commands.json, unity batches resolved."""

    def __init__(self, build):
        path = pathlib.Path(build) / "compile_commands.json"
        if not path.is_file():
            raise SystemExit(
                f"check_thread_handoffs: {path} is missing: configure the build with "
                "CMAKE_EXPORT_COMPILE_COMMANDS=ON and build it first"
            )
        self.by_source = {}
        for entry in json.loads(path.read_text(encoding="utf-8")):
            source = pathlib.Path(entry["directory"], entry["file"]).resolve()
            arguments = entry.get("arguments") or shlex.split(entry["command"])
            if "/Unity/unity_" in str(source):
                for included in INCLUDE.findall(source.read_text(encoding="utf-8")):
                    self.by_source.setdefault(str(pathlib.Path(included).resolve()), (entry["directory"], arguments))
            elif not str(source).endswith(".hxx.cxx"):
                self.by_source.setdefault(str(source), (entry["directory"], arguments))

    def flags(self, source):
        """(directory, clang arguments, unsaved files) for `source`; None when it is not built."""
        found = self.by_source.get(str(pathlib.Path(source).resolve()))
        if found is None:
            return None
        directory, arguments = found
        flags, unsaved = [], []
        index = 1  # past the compiler
        while index < len(arguments):
            argument = arguments[index]
            if argument in ("-o", "-MF", "-MT", "-MQ"):
                index += 2
                continue
            if argument == "-c" or argument in ("-MD", "-MMD", "-Winvalid-pch") or argument.startswith("-fdiagnostics"):
                index += 1
                continue
            if argument == "-include" and index + 1 < len(arguments):
                header = pathlib.Path(directory, arguments[index + 1])
                # GCC's precompiled header sits beside its text; clang cannot read it, so the
                # text is given under a name with no precompiled file beside it.
                stand_in = "/vt-pch" + str(header)
                unsaved.append((stand_in, header.read_text(encoding="utf-8")))
                flags += ["-include", stand_in]
                index += 2
                continue
            if argument.endswith((".cxx", ".cpp", ".cc")) and not argument.startswith("-"):
                index += 1
                continue
            flags.append(argument)
            index += 1
        # GCC's own warning switches mean nothing to clang; the check reads errors only.
        flags.append("-Wno-unknown-warning-option")
        return directory, flags, unsaved


def project_headers(src, path, cache):
    """The headers of src/ that `path` includes, directly or through others."""
    if path in cache:
        return cache[path]
    cache[path] = set()
    found = set()
    try:
        text = path.read_text(encoding="utf-8")
    except OSError:
        return found
    for name in INCLUDE.findall(text):
        header = src / name
        if header.is_file():
            found.add(header)
            found |= project_headers(src, header, cache)
    cache[path] = found
    return found


def code_of(text):
    """The text with comments and string literals blanked (each character but the line ends), so
    a word in a comment starts nothing and every other word keeps its line and column."""
    return re.sub(
        r'//[^\n]*|/\*.*?\*/|R"([^(]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
        lambda found: BLANK.sub(" ", found.group(0)),
        text,
        flags=re.S,
    )


BLANK = re.compile(r"[^\n]")

MARK = re.compile(r"\b" + ANNOTATION + r"\b")
CLASS_HEAD = re.compile(r"\b(?:class|struct|union)\s+(\w+)")
LAST_IDENTIFIER = re.compile(r"(\w+)\s*$")

# An operator's name before its parameters: `operator()(`, `operator=(`, `operator[](`.
OPERATOR_BEFORE = re.compile(r"\boperator\s*(\(\s*\)|\[\s*\]|[^\w\s()\[\]{};,]+)\s*$")


def identifier_before(text, index):
    found = LAST_IDENTIFIER.search(text[max(0, index - 200) : index])
    return found.group(1) if found else ""


def function_name_before(text, index):
    """The name of the function whose parameters open at `index`, an operator's as libclang
    spells it (operator())."""
    found = OPERATOR_BEFORE.search(text[max(0, index - 200) : index])
    if found:
        return "operator" + re.sub(r"\s+", "", found.group(1))
    return identifier_before(text, index)


def unmatched_opener(text, position):
    """The bracket that encloses `position` and its index, or (";", index) when a statement
    ends first."""
    depth = {"(": 0, "{": 0, "[": 0}
    closers = {")": "(", "}": "{", "]": "["}
    for index in range(position - 1, -1, -1):
        char = text[index]
        if char in closers:
            depth[closers[char]] += 1
        elif char in depth:
            if depth[char] == 0:
                return char, index
            depth[char] -= 1
        elif char == ";" and not any(depth.values()):
            return ";", index
    return None, -1


def enclosing_class(text, position):
    """The name of the class whose braces hold `position`, or None."""
    depth = 0
    for index in range(position - 1, -1, -1):
        char = text[index]
        if char == "}":
            depth += 1
        elif char == "{":
            if depth:
                depth -= 1
                continue
            head_start = max(text.rfind(";", 0, index), text.rfind("}", 0, index), text.rfind("{", 0, index)) + 1
            head = text[head_start:index]
            heads = list(CLASS_HEAD.finditer(head))
            if heads and "(" not in head[heads[-1].end() :]:
                return heads[-1].group(1)
    return None


def declared_after(text, position):
    """("method" or "member", name) of the declaration that a mark outside parentheses begins."""
    angle, index = 0, position
    while index < len(text):
        char = text[index]
        if char == "<":
            angle += 1
        elif char == ">":
            angle = max(0, angle - 1)
        elif char == "(" and angle == 0:
            return "method", identifier_before(text, index)
        elif char == "(":
            depth = 0
            while index < len(text):
                depth += {"(": 1, ")": -1}.get(text[index], 0)
                if depth == 0:
                    break
                index += 1
        elif char in ";={" and angle == 0:
            return "member", identifier_before(text, index)
        index += 1
    return "member", ""


def marks_in_text(code):
    """What the marks of a file's code declare, as (what, name, class, offset of the mark): a
    function's, a method's or a constructor's parameter by the function's name (an operator's as
    libclang spells it), a member by its name, a method whose overrides run on the thread
    ("override") by its class."""
    found = []
    for mark in MARK.finditer(code):
        line = code[code.rfind("\n", 0, mark.start()) + 1 : mark.start()]
        if line.lstrip().startswith("#"):
            continue  # the mark's own definition
        opener, index = unmatched_opener(code, mark.start())
        if opener == "(":
            name, owner = function_name_before(code, index), enclosing_class(code, index)
            found.append(
                ("constructor" if name == owner else "method" if owner else "function", name, owner, mark.start())
            )
            continue
        owner = enclosing_class(code, mark.start())
        what, name = declared_after(code, mark.end())
        if what == "method" and owner:
            found.append(("override", owner, None, mark.start()))
        elif name:
            found.append((what, name, owner, mark.start()))
    return found


def marked_names(code):
    """The (what, name, class) of each mark of a file's code (marks_in_text)."""
    return {found[:3] for found in marks_in_text(code)}


MARKS_IN_TEXT = {}  # file -> what its text marks, with the line and column of each mark (text_marks)


def text_marks(path):
    """(what, name, class, line, column) of each mark the text of a file shows (marks_in_text)."""
    found = MARKS_IN_TEXT.get(path)
    if found is None:
        found = MARKS_IN_TEXT[path] = []
        try:
            raw = pathlib.Path(path).read_text(encoding="utf-8")
        except OSError:
            return found
        if ANNOTATION in raw:
            code = code_of(raw)
            for what, name, owner, offset in marks_in_text(code):
                line_start = code.rfind("\n", 0, offset) + 1
                found.append((what, name, owner, code.count("\n", 0, offset) + 1, offset - line_start + 1))
    return found


def derived_classes(name, texts):
    """The classes of the tree that derive from `name`, through others: an override of a marked
    method is defined where one of them is named."""
    found, wanted = set(), [name]
    while wanted:
        base = re.escape(wanted.pop())
        head = re.compile(rf"\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:[^{{;]*\b{base}\b")
        for text in texts.values():
            for derived in head.findall(text):
                if derived not in found:
                    found.add(derived)
                    wanted.append(derived)
    return found


def call_pattern(what, name, owner, texts):
    """How a file that hands something to a marked declaration names it: a function or a method
    by its name, called or not (its address taken, std::invoke), an operator by its class, as its
    callers name only the object."""
    word = re.escape(name)
    if what == "constructor":
        return rf"\b{word}\s*(?:[({{]|>\s*\()|\b{word}\s+\w+\s*[({{]"
    if what == "member":
        return rf"(?:\.|->)\s*{word}\b"
    if what == "override" or (what == "method" and name.startswith("operator") and owner):
        base = name if what == "override" else owner
        names = sorted({base} | derived_classes(base, texts))
        return r"\b(?:" + "|".join(map(re.escape, names)) + r")\b"
    if what == "method":
        return rf"(?:\.|->|::)\s*{word}\b"
    return rf"\b{word}\b"


def files_to_parse(src):
    """The source files that name a thread start, call what a declaration of ours marks, or
    include a header that may do either (the callers of an inline or template function that
    starts a thread name no start themselves)."""
    cache = {}
    sources = sorted(p for p in src.rglob("*.cpp") if p.is_file())
    raw = {p: p.read_text(encoding="utf-8") for p in sorted(src.rglob("*")) if p.suffix in (".cpp", ".h")}
    texts = {p: code_of(text) for p, text in raw.items()}
    # The marked declarations of each file: who calls them, with the class that declares them in
    # sight (a method or member of that class).
    marks = {}
    for path, text in texts.items():
        names = marked_names(text) if ANNOTATION in text else set()
        if names:
            marks[path] = [
                (
                    re.compile(call_pattern(what, name, owner, texts)),
                    re.compile(rf"\b{re.escape(owner)}\b") if owner and what in ("method", "member") else None,
                    what,
                    name,
                )
                for what, name, owner in sorted(names, key=lambda n: (n[0], n[1], n[2] or ""))
            ]

    def calls_a_mark(path, headers):
        text = texts[path]
        for header, patterns in marks.items():
            if header not in headers and header != path:
                continue
            for call, owner, what, name in patterns:
                if header == path and path.suffix == ".h":
                    continue  # a header names what it marks to declare it
                if call.search(text) and (
                    owner is None or any(owner.search(texts.get(h, "")) for h in [path, *headers])
                ):
                    return True
        return False

    def holds_a_start(path, headers):
        return bool(START_WORDS.search(texts[path])) or calls_a_mark(path, headers)

    starting_headers = {
        path
        for path in texts
        if path.suffix == ".h"
        and str(path.relative_to(src)) not in DECLARING_HEADERS
        and holds_a_start(path, project_headers(src, path, cache))
    }
    chosen = []
    for source in sources:
        headers = project_headers(src, source, cache)
        # libmpv's callbacks run on its threads: every file that uses its API is read.
        libmpv = LIBMPV_CALL.search(texts[source]) and any(LIBMPV_INCLUDE.search(raw[h]) for h in [source, *headers])
        if holds_a_start(source, headers) or libmpv or headers & starting_headers:
            chosen.append(source)
    unread = starting_headers - {h for source in chosen for h in project_headers(src, source, cache)}
    if unread:
        raise SystemExit(
            "check_thread_handoffs: no source file includes "
            + ", ".join(str(h.relative_to(src)) for h in sorted(unread))
            + ", which may start a thread"
        )
    return chosen
