#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Fails when a window, another toolkit object or a window reference can reach another thread.

Copying or dropping a wxWeakRef changes its window's list of trackers, which the GUI thread
changes too; a window pointer or any toolkit object used off the GUI thread races with the
toolkit itself. So a window travels with work as a WindowToken (utils/gui/window_token.h), which
only the GUI thread resolves. The check reads the code as the compiler does (libclang, with each
file's own flags from the build's compile_commands.json), so it sees types, not spellings:

1. A lambda that captures a wxWeakRef (by itself, or inside a standard container or smart
   pointer) is handed straight to the GUI thread: the argument of CallAfter or of a
   dispatcher's post or post_later, which run and drop it there. Kept anywhere else (a
   callback, a std::function, a service's hook), its copies go wherever the holder sends them.
2. What a thread start is given (vt::spawn, vt::spawn_or_else, a KeptThread's run, anything
   called start_thread, std::thread, std::jthread, std::async, and the mpv core's
   observe_property and on_event, whose handlers run on libmpv's event thread) holds no
   toolkit type: no window or other wx object by value, pointer or reference, no wxWeakRef, no
   `this` of a toolkit class. Each capture is read by its own type (a smart pointer, container
   or other template by its arguments; a WindowToken passes whatever window it names), through
   init-captures, `this`, default captures, std::bind and callables kept in a local first (its
   initialiser and assignments in the same function are read). The worker's own code names no
   wxWeakRef and reaches no member of a toolkit type through `this`; a lambda it posts to the GUI
   thread may use windows in its body, but what it captures is made on the worker.
   A function that hands a parameter of its own to a thread start is a start too, wherever it
   is called: each file keeps what the others need of it (the functions whose parameters reach
   a thread, and how it calls the functions it does not define), and the join reads them
   together, with the files that call such a function but name no start themselves.

Files are chosen by a reading of the text (any that names a thread start, or includes a header
that may hold one), then each is parsed on its own: the build compiles unity batches with GCC's
precompiled header, which clang cannot read, so the header's text stands in for it. Parse errors
fail the check: a file the compiler could not read is a file the check did not see.

Usage (exit status 0: sound, 1: problems found, 2: the check could not be made):
  check_thread_handoffs.py --build BUILD --src SRC                 the whole tree, joined
  check_thread_handoffs.py --build BUILD --src SRC --shard K/N     the K-th of N shards of the
      files, whose facts it keeps in BUILD/thread_handoffs/
  check_thread_handoffs.py --build BUILD --src SRC --merge N [--part K/M]
      joins the N shards' facts (the K-th of M parts of the files the join reads)
  check_thread_handoffs.py --build BUILD --src SRC --list          the files it would parse
  check_thread_handoffs.py --build BUILD --src SRC --like SOURCE FILE...
      reads FILE... (fixtures outside the tree) with the flags SOURCE is compiled with
"""

import argparse
import hashlib
import json
import os
import pathlib
import re
import shlex
import sys
import time

try:
    import clang.cindex as ci
except ImportError:
    sys.stderr.write(
        "check_thread_handoffs: this Python has no clang.cindex (Debian's python3-clang-14); "
        "run the check with /usr/bin/python3 after scripts/install-deps\n"
    )
    sys.exit(2)

K = ci.CursorKind
T = ci.TypeKind

# Words of the text that pick a file for parsing: every way in this code base to start a thread.
START_WORDS = re.compile(
    r"\b(?:spawn|spawn_or_else|start_thread|start_thread_|KeptThread|thread|jthread|async|"
    r"observe_property|on_event)\b"
)
RUN_CALL = re.compile(r"(?:\.|->)\s*run\s*\(")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
# Headers that name a start only to declare it (the starts themselves, the starter members and
# callbacks a class is given). Any other header that names one may start a thread in an inline
# or template body, so every file that includes it is read; the check fails should one of
# these come to hold a start after all.
DECLARING_HEADERS = {
    "base/threads.h",
    "base/thread_starts.h",
    "player_components/interaction_controller.h",
    "player_components/lyrics_manager.h",
    "player_components/mpv/libmpv_library.h",
    "player_components/mpv/mpv_layer.h",
    "prism/availability_dispatcher.h",
}

# Thread starts by the qualified name of what they call; None: every argument reaches the thread.
STARTS = {
    "vt::spawn": None,
    "vt::spawn_or_else": {0, 1},  # the third runs on the calling thread when no thread starts
    "vt::KeptThread::run": None,
    "std::thread::thread": None,
    "std::jthread::jthread": None,
    "std::async": None,
}
STARTER_NAMES = {"start_thread", "start_thread_"}
MPV_ENTRY_POINTS = {"observe_property", "on_event"}
MPV_CORE = "vt::player::MpvCore"
ADVICE = "copy plain data, and hold a window as a WindowToken"
# The calls that run what they are given on the GUI thread, and drop it there: by the class that
# declares them.
GUI_THREAD_CALLS = {"CallAfter": "wxEvtHandler", "post": "vt::Dispatcher", "post_later": "vt::Dispatcher"}
# And the one that runs it there only while a window lives (its body may use windows).
POST_TO_WINDOW = "vt::post_to_window"
FUNCTIONS = {K.FUNCTION_DECL, K.CXX_METHOD, K.CONSTRUCTOR, K.DESTRUCTOR, K.FUNCTION_TEMPLATE, K.CONVERSION_FUNCTION}
CALLABLE_TYPES = {"std::function", "std::move_only_function", "std::_Bind", "std::_Bind_front", "std::packaged_task"}


def kind(cursor):
    """The cursor's kind, or None for the kinds libclang 14's binding does not know."""
    try:
        return cursor.kind
    except ValueError:
        return None


def children(cursor):
    return list(cursor.get_children())


def qualified_name(decl):
    parts = []
    while decl is not None and kind(decl) not in (K.TRANSLATION_UNIT, None):
        name = decl.spelling
        # Inline namespaces of the standard library (std::__cxx11) are no part of the name.
        if name and not (kind(decl) == K.NAMESPACE and name.startswith("__")):
            parts.append(name)
        decl = decl.semantic_parent
    return "::".join(reversed(parts))


def file_of(cursor):
    location = cursor.location
    return location.file.name if location.file else None


def place(cursor):
    location = cursor.location
    return (location.file.name if location.file else "?", location.line, location.column)


def within(cursor, outer):
    """True when `cursor` is written inside `outer`'s extent."""
    location, extent = cursor.location, outer.extent
    if not location.file or not extent.start.file or location.file.name != extent.start.file.name:
        return False
    return extent.start.offset <= location.offset <= extent.end.offset


class Types:
    """What the check says of a type, asked once per declaration."""

    def __init__(self):
        self.toolkit_classes = {}

    @staticmethod
    def bare(type_):
        """The type without references, pointers, arrays and qualifiers."""
        type_ = type_.get_canonical()
        for _ in range(16):
            if type_.kind in (T.LVALUEREFERENCE, T.RVALUEREFERENCE, T.POINTER):
                type_ = type_.get_pointee().get_canonical()
            elif type_.kind in (T.CONSTANTARRAY, T.INCOMPLETEARRAY, T.VARIABLEARRAY, T.DEPENDENTSIZEDARRAY):
                type_ = type_.element_type.get_canonical()
            else:
                break
        return type_

    @staticmethod
    def from_toolkit(decl):
        path = file_of(decl) or ""
        return "/wx/" in path or "/wx-" in path

    def toolkit_class(self, decl):
        """The toolkit class `decl` is or derives from, or None."""
        decl = decl.get_definition() or decl
        key = decl.get_usr() or place(decl)
        if key in self.toolkit_classes:
            return self.toolkit_classes[key]
        self.toolkit_classes[key] = None
        found = None
        if self.from_toolkit(decl):
            found = decl.spelling or decl.type.spelling
        else:
            for base in children(decl):
                if kind(base) == K.CXX_BASE_SPECIFIER:
                    base_decl = self.bare(base.type).get_declaration()
                    if kind(base_decl) not in (K.NO_DECL_FOUND, None):
                        found = self.toolkit_class(base_decl)
                        if found:
                            break
        self.toolkit_classes[key] = found
        return found

    def problem(self, type_, depth=0):
        """Why `type_` may not cross to another thread, or None.

        Returns ("weak", spelling) for a wxWeakRef and ("toolkit", spelling) for any other
        toolkit type or a class derived from one."""
        if depth > 8:
            return None
        type_ = self.bare(type_)
        if type_.kind in (T.FUNCTIONPROTO, T.FUNCTIONNOPROTO, T.MEMBERPOINTER):
            return None
        decl = type_.get_declaration()
        if kind(decl) in (K.NO_DECL_FOUND, None):
            return None
        name = qualified_name(decl)
        if name == "vt::WindowToken":
            return None
        if name == "wxWeakRef" or name == "wxWeakRefDynamic":
            return ("weak", type_.spelling)
        if self.from_toolkit(decl):
            return ("toolkit", type_.spelling)
        if kind(decl) in (K.CLASS_DECL, K.STRUCT_DECL, K.CLASS_TEMPLATE, K.UNION_DECL):
            derived = self.toolkit_class(decl)
            if derived:
                return ("toolkit", f"{type_.spelling} (a {derived})")
        # A container, smart pointer or other template holds what its arguments are.
        for index in range(max(type_.get_num_template_arguments(), 0)):
            argument = type_.get_template_argument_type(index)
            if argument.kind == T.INVALID:
                continue
            inner = self.problem(argument, depth + 1)
            if inner:
                return (inner[0], f"{type_.spelling}, by its {inner[1]}")
        return None

    def callable(self, type_):
        """True for a type that is itself work to run: a lambda, std::function, std::bind."""
        type_ = self.bare(type_)
        decl = type_.get_declaration()
        if type_.spelling.startswith("(lambda at") or (decl.spelling == "" and kind(decl) == K.CLASS_DECL):
            return True
        return qualified_name(decl) in CALLABLE_TYPES if kind(decl) not in (K.NO_DECL_FOUND, None) else False


class FileCheck:
    """Reads one parsed file: its lambdas, its thread starts and what reaches them."""

    def __init__(self, tu, roots, types, declaring=(), known_starts=None):
        self.tu = tu
        self.roots = tuple(str(root).rstrip("/") + "/" for root in roots)
        self.declaring = {str(path) for path in declaring}
        self.types = types
        self.problems = set()
        self.calls = []  # (call, function it is in, parents)
        self.lambdas = []  # (lambda, function it is in, parents)
        self.functions = {}  # key -> function definition
        # function key -> parameter indexes that reach a thread (other files' findings included)
        self.start_parameters = {key: set(indexes) for key, indexes in (known_starts or {}).items()}
        self.found_starts = {}  # the same, as this file's own definitions show them
        self.declared = {}  # function key -> (name, the file that declares it first)
        self.checked = set()
        # While a call's argument is read as if the call were a start (it may be one by another
        # file's definition): the problems it would have, and the parameters it comes from.
        self.supposed = None
        self.edges = set()  # (function key, parameter, callee keys, argument index)
        self.pending = []  # (callee keys, argument index, problems)
        self.usings = {}  # place -> using-declaration of our code

    # -- walking ----------------------------------------------------------------------------
    def ours(self, cursor):
        name = file_of(cursor)
        return bool(name) and os.path.realpath(name).startswith(self.roots)

    def run(self):
        for top in self.tu.cursor.get_children():
            if self.ours(top):
                self.walk(top, None, [])
        self.check_rule_one()
        self.check_starts()
        self.suppose_starts()
        return self.problems

    def walk(self, cursor, function, parents):
        k = kind(cursor)
        if k in FUNCTIONS and cursor.is_definition():
            function = cursor
            self.functions[self.function_key(cursor)] = cursor
        if k == K.USING_DECLARATION:
            self.usings[place(cursor)] = cursor
        if k == K.CALL_EXPR:
            self.calls.append((cursor, function, parents))
        elif k == K.LAMBDA_EXPR:
            self.lambdas.append((cursor, function, parents))
        inner = parents + [cursor]
        for child in cursor.get_children():
            self.walk(child, function, inner)

    @staticmethod
    def function_key(function):
        decl = function.canonical if function.canonical is not None else function
        return function.get_usr() if kind(function) != K.FUNCTION_TEMPLATE else "template:" + str(place(decl))

    def callee_keys(self, ref):
        if ref is None or kind(ref) not in FUNCTIONS:
            return []
        keys = [ref.get_usr()] if kind(ref) != K.FUNCTION_TEMPLATE else [self.function_key(ref)]
        template = ci.conf.lib.clang_getSpecializedCursorTemplate(ref)
        if template is not None and kind(template) == K.FUNCTION_TEMPLATE:
            keys.append(self.function_key(template))
        return keys

    def report(self, cursor, text):
        name, line, column = place(cursor)
        (self.problems if self.supposed is None else self.supposed["problems"]).add((name, line, column, text))

    def reaches_a_start(self, function, index):
        key = self.function_key(function)
        declaration = function.canonical if function.canonical is not None else function
        # Where its callers are looked for, should it turn out a start by another file's reading.
        self.declared[key] = (function.spelling, os.path.realpath(file_of(declaration) or ""))
        if self.supposed is not None:
            self.supposed["parameters"].add((key, index))
            return
        self.start_parameters.setdefault(key, set()).add(index)
        self.found_starts.setdefault(key, set()).add(index)

    def suppose_starts(self):
        """Reads the callable arguments of every other call as if the call were a start: a
        function defined in another file may hand them to a thread. Whoever merges the files'
        findings decides."""
        for call, function, parents in self.calls:
            if not self.ours(call) or self.start_arguments(call):
                continue
            keys = [key for ref in self.callees(call) for key in self.callee_keys(ref)]
            if not keys:
                continue
            for index, argument in enumerate(call.get_arguments()):
                if not self.maybe_work(argument):
                    continue
                self.supposed = {"problems": set(), "parameters": set()}
                try:
                    self.check_work(argument, function, set())
                finally:
                    supposed, self.supposed = self.supposed, None
                for key, parameter in supposed["parameters"]:
                    self.edges.add((key, parameter, tuple(keys), index))
                if supposed["problems"]:
                    self.pending.append((tuple(keys), index, sorted(supposed["problems"])))

    def maybe_work(self, argument):
        """Whether an argument may be work to run: a callable, or of a type not known yet."""
        type_ = argument.type
        if type_.kind in (T.UNEXPOSED, T.DEPENDENT, T.INVALID) or "<dependent" in type_.spelling:
            return True
        return self.types.callable(type_)

    def facts(self):
        """What other files need of this one's reading."""
        return {
            "starts": {key: sorted(indexes) for key, indexes in self.found_starts.items()},
            "declared": self.declared,
            "edges": [[key, parameter, list(keys), index] for key, parameter, keys, index in sorted(self.edges)],
            "pending": [[list(keys), index, [list(p) for p in problems]] for keys, index, problems in self.pending],
        }

    # -- rule 1 -----------------------------------------------------------------------------
    def straight_callee(self, parents):
        """The call a lambda is handed to as it stands (through the conversions to the
        parameter's type only), or None."""
        for node in reversed(parents):
            k = kind(node)
            if k == K.UNEXPOSED_EXPR or k is None:
                continue
            if k == K.CALL_EXPR:
                ref = node.referenced
                if ref is not None and kind(ref) == K.CONSTRUCTOR and qualified_name(ref.semantic_parent) in CALLABLE_TYPES:
                    continue
                return node
            return None
        return None

    def gui_thread_call(self, call):
        if call is None:
            return False
        name = call.spelling
        if name not in GUI_THREAD_CALLS:
            return False
        ref = call.referenced
        owner = ref.semantic_parent if ref is not None else None
        if owner is None or kind(owner) in (None, K.TRANSLATION_UNIT):
            return False
        wanted = GUI_THREAD_CALLS[name]
        return self.class_is_or_derives(owner, wanted)

    def class_is_or_derives(self, decl, wanted, depth=0):
        if depth > 12 or decl is None:
            return False
        decl = decl.get_definition() or decl
        if qualified_name(decl) == wanted:
            return True
        for base in children(decl):
            if kind(base) == K.CXX_BASE_SPECIFIER:
                base_decl = Types.bare(base.type).get_declaration()
                if kind(base_decl) not in (K.NO_DECL_FOUND, None) and self.class_is_or_derives(base_decl, wanted, depth + 1):
                    return True
        return False

    def check_rule_one(self):
        for lam, function, parents in self.lambdas:
            if not self.ours(lam):
                continue
            held = None
            for capture, type_ in self.captured_values(lam):
                found = self.types.problem(type_)
                if found and found[0] == "weak":
                    held = found[1]
                    break
            if held and not self.gui_thread_call(self.straight_callee(parents)):
                self.report(
                    lam,
                    f"a lambda holding a wxWeakRef ({held}) is kept, not handed straight to the GUI "
                    "thread: hold the window as a WindowToken",
                )

    # -- captures ---------------------------------------------------------------------------
    @staticmethod
    def lambda_body(lam):
        for child in reversed(children(lam)):
            if kind(child) == K.COMPOUND_STMT:
                return child
        return None

    @staticmethod
    def capture_items(lam):
        """The items of the capture list, each as its tokens."""
        tokens = [token.spelling for token in lam.get_tokens()]
        if not tokens or tokens[0] != "[":
            return []
        items, current, depth = [], [], 0
        for token in tokens:
            if token in ("[", "(", "{", "<"):
                depth += 1
            elif token in ("]", ")", "}", ">", ">>"):
                depth -= 2 if token == ">>" else 1
                if depth <= 0:
                    break
            if depth == 1 and token == ",":
                items.append(current)
                current = []
            elif not (depth == 1 and token == "[" and not current and not items):
                current.append(token)
        if current:
            items.append(current)
        return items

    def captured_values(self, lam):
        """(cursor, type) of what the lambda copies or refers to from outside it: the
        explicit and init-captures, and the outside variables its body names (the default
        captures take those)."""
        body = self.lambda_body(lam)
        found = []
        for child in children(lam):
            if child == body:
                break
            if kind(child) == K.VARIABLE_REF:
                found.append((child, child.type))
        if body is not None:
            for node in body.walk_preorder():
                if kind(node) == K.DECL_REF_EXPR:
                    ref = node.referenced
                    if ref is not None and kind(ref) in (K.VAR_DECL, K.PARM_DECL) and not within(ref, lam):
                        found.append((node, ref.type))
        return found

    def this_capture(self, lam):
        """The lambda's cursor that shows it holds `this` (or None): named in its captures,
        or used in its body under a default capture."""
        items = self.capture_items(lam)
        if ["this"] in items or ["*", "this"] in items:
            return lam
        if not items or items[0] not in (["="], ["&"]):
            return None
        body = self.lambda_body(lam)
        for node in body.walk_preorder() if body is not None else []:
            k = kind(node)
            if k == K.CXX_THIS_EXPR:
                return node
            if k == K.MEMBER_REF_EXPR and not children(node):
                ref = node.referenced
                if ref is not None and kind(ref) in (K.FIELD_DECL, K.CXX_METHOD) and not ref.is_static_method():
                    return node
        return None

    def this_class(self, function):
        """The class whose `this` a function's code sees, or None."""
        while function is not None and kind(function) in FUNCTIONS:
            parent = function.semantic_parent
            if kind(parent) in (K.CLASS_DECL, K.STRUCT_DECL, K.CLASS_TEMPLATE, K.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION):
                return parent
            return None
        return None

    # -- rule 2 -----------------------------------------------------------------------------
    def callees(self, call):
        """What a call may call: the function it names, or in a template, where the name is
        looked up only once the template is used, each function of that name in sight."""
        ref = call.referenced
        if ref is not None and kind(ref) in FUNCTIONS:
            return [ref]
        node = call
        for _ in range(4):
            parts = children(node)
            if not parts:
                break
            node = parts[0]
            if kind(node) == K.OVERLOADED_DECL_REF:
                return self.overloads(node)
        return []

    def overloads(self, reference):
        found = []
        count = ci.conf.lib.clang_getNumOverloadedDecls(reference)
        for decl in (ci.conf.lib.clang_getOverloadedDecl(reference, i) for i in range(count)):
            using = self.usings.get(place(decl)) if kind(decl) == K.UNEXPOSED_DECL else None
            if using is None:
                found.append(decl)
                continue
            # A name brought in by a using-declaration stands for what that declaration names.
            for part in children(using):
                if kind(part) == K.OVERLOADED_DECL_REF:
                    found += self.overloads(part)
                elif part.referenced is not None and kind(part.referenced) in FUNCTIONS:
                    found.append(part.referenced)
        return found

    def start_arguments(self, call):
        """The argument indexes of `call` that reach another thread, or None when it is no start."""
        for ref in self.callees(call):
            found = self.start_arguments_of(call, ref)
            if found:
                return found
        return self.starter_member_arguments(call)

    def start_arguments_of(self, call, ref):
        if kind(ref) in FUNCTIONS:
            name = qualified_name(ref)
            if name in STARTS:
                if kind(ref) == K.CONSTRUCTOR and self.copies_the_thread(call):
                    return None
                return STARTS[name] if STARTS[name] is not None else set(range(len(list(call.get_arguments()))))
            if ref.spelling in MPV_ENTRY_POINTS and self.class_is_or_derives(ref.semantic_parent, MPV_CORE):
                return set(range(len(list(call.get_arguments()))))
            if ref.spelling in STARTER_NAMES:
                return set(range(len(list(call.get_arguments()))))
            indexes = set()
            for key in self.callee_keys(ref):
                indexes |= self.start_parameters.get(key, set())
            if indexes:
                return indexes
        return None

    def starter_member_arguments(self, call):
        if call.spelling == "operator()":
            # A callable kept under a starter's name (a std::function member called start_thread).
            for node in call.walk_preorder():
                if kind(node) in (K.MEMBER_REF_EXPR, K.DECL_REF_EXPR) and node.spelling in STARTER_NAMES:
                    return set(range(len(list(call.get_arguments()))))
                if kind(node) in (K.MEMBER_REF_EXPR, K.DECL_REF_EXPR):
                    break
        return None

    def copies_the_thread(self, call):
        arguments = list(call.get_arguments())
        return len(arguments) == 1 and qualified_name(Types.bare(arguments[0].type).get_declaration()) in (
            "std::thread",
            "std::jthread",
        )

    def check_starts(self):
        # A function that hands its parameter to a start is a start for the calls this file
        # makes of it: go round until no new one is found.
        while True:
            before = sum(len(v) for v in self.start_parameters.values())
            for call, function, parents in self.calls:
                indexes = self.start_arguments(call)
                if not indexes:
                    continue
                if os.path.realpath(file_of(call) or "") in self.declaring:
                    self.report(call, "a thread starts in a header the check reads as declarations only: "
                                "take it off DECLARING_HEADERS")
                arguments = list(call.get_arguments())
                for index in sorted(indexes):
                    if index < len(arguments) and (call.hash, index) not in self.checked:
                        self.checked.add((call.hash, index))
                        self.check_work(arguments[index], function, set())
            if sum(len(v) for v in self.start_parameters.values()) == before:
                break

    def check_type(self, cursor, type_, what):
        found = self.types.problem(type_)
        if found:
            self.report(cursor, f"work handed to a thread {what} {found[1]}: {ADVICE}")

    def check_work(self, expression, function, seen):
        """Reads an expression handed to a thread start."""
        k = kind(expression)
        parts = children(expression) if k in (K.UNEXPOSED_EXPR, None) else []
        if len(parts) == 1 and parts[0].type.get_canonical() == expression.type.get_canonical():
            # A cast that changes nothing but the value's category: what it casts is what goes.
            self.check_work(parts[0], function, seen)
            return
        if k == K.LAMBDA_EXPR:
            self.check_worker_lambda(expression, function, seen)
            return
        if k is not None and self.types.problem(expression.type) is None and qualified_name(
            Types.bare(expression.type).get_declaration()
        ) == "vt::WindowToken":
            return
        if k == K.CXX_THIS_EXPR:
            self.check_type(expression, expression.type, "holds this of type")
            return
        if k not in (K.MEMBER_REF_EXPR, K.DECL_REF_EXPR) and self.plain_value(expression.type):
            # A value that is no work to run carries what its type holds, whatever it was made of
            # (a text converted from a toolkit string is a text).
            self.check_type(expression, expression.type, "is handed a value of type")
            return
        if k == K.MEMBER_REF_EXPR:
            ref = expression.referenced
            if ref is not None and kind(ref) == K.FIELD_DECL:
                # The member's value is handed over, read here; what holds it stays here.
                self.check_type(expression, ref.type, f"holds the member '{ref.spelling}' of type")
                return
        if k == K.DECL_REF_EXPR:
            ref = expression.referenced
            if ref is not None and kind(ref) in (K.VAR_DECL, K.PARM_DECL):
                self.check_type(expression, ref.type, f"holds '{ref.spelling}' of type")
                self.trace(expression, ref, function, seen)
                return
        for child in expression.get_children():
            self.check_work(child, function, seen)

    def plain_value(self, type_):
        canonical = type_.get_canonical()
        if canonical.kind in (T.UNEXPOSED, T.DEPENDENT, T.INVALID) or "<dependent" in type_.spelling:
            return False
        return not self.types.callable(type_)

    def check_this(self, cursor, function, how):
        owner = self.this_class(function)
        if owner is not None:
            derived = self.types.toolkit_class(owner)
            if derived:
                self.report(cursor, f"work handed to a thread {how} this of {owner.spelling} (a {derived}): {ADVICE}")

    def trace(self, use, variable, function, seen):
        """Follows a callable kept in a local to what it was made of, and a parameter to the
        function's own callers."""
        key = variable.get_usr() or str(place(variable))
        if key in seen:
            return
        seen = seen | {key}
        if kind(variable) == K.PARM_DECL:
            owner = variable.semantic_parent
            if owner is not None and kind(owner) in FUNCTIONS and owner.is_definition():
                parameters = list(owner.get_arguments()) if kind(owner) != K.FUNCTION_TEMPLATE else [
                    c for c in children(owner) if kind(c) == K.PARM_DECL
                ]
                for index, parameter in enumerate(parameters):
                    if parameter == variable:
                        self.reaches_a_start(owner, index)
            return
        if not self.types.callable(variable.type) and not variable.type.spelling.startswith("auto"):
            return
        for child in children(variable):
            if kind(child) not in (K.TYPE_REF, K.NAMESPACE_REF, K.TEMPLATE_REF):
                self.check_work(child, function, seen)
        if function is None:
            return
        # Assignments to it in the same function.
        for node in function.walk_preorder():
            if kind(node) == K.CALL_EXPR and node.spelling == "operator=":
                arguments = list(node.get_arguments())
                nodes = children(node)
                target = nodes[0] if nodes else None
                while target is not None and kind(target) in (K.UNEXPOSED_EXPR, None) and children(target):
                    target = children(target)[0]
                if target is not None and kind(target) == K.DECL_REF_EXPR and target.referenced == variable:
                    for value in nodes[1:] if not arguments else arguments[-1:]:
                        self.check_work(value, function, seen)
            elif kind(node) == K.BINARY_OPERATOR:
                parts = children(node)
                if len(parts) == 2 and kind(parts[0]) == K.DECL_REF_EXPR and parts[0].referenced == variable:
                    tokens = [t.spelling for t in node.get_tokens()]
                    if "=" in tokens:
                        self.check_work(parts[1], function, seen)

    def check_worker_lambda(self, lam, function, seen):
        # What it holds: each capture by its type, callables it holds by what they were made of.
        for capture, type_ in self.captured_values(lam):
            self.check_type(capture, type_, f"captures '{capture.spelling}' of type")
            ref = capture.referenced
            if ref is not None and kind(ref) in (K.VAR_DECL, K.PARM_DECL) and not within(ref, lam):
                self.trace(capture, ref, function, seen)
        this = self.this_capture(lam)
        if this is not None:
            self.check_this(this, function, "captures")
        # Its own code: no wxWeakRef made or used, no toolkit member reached. Lambdas it hands to
        # the GUI thread run there: only what they capture is made on the worker.
        body = self.lambda_body(lam)
        if body is not None:
            self.check_worker_code(body, lam, function)

    def check_worker_code(self, node, lam, function, parents=()):
        for child in node.get_children():
            k = kind(child)
            if k == K.LAMBDA_EXPR:
                callee = self.straight_callee(list(parents) + [node])
                on_gui = self.gui_thread_call(callee) or (
                    callee is not None and any(qualified_name(ref) == POST_TO_WINDOW for ref in self.callees(callee))
                )
                inner_body = self.lambda_body(child)
                for part in children(child):
                    if part != inner_body:
                        self.check_worker_code_node(part, lam)
                        self.check_worker_code(part, lam, function, tuple(parents) + (node, child))
                if not on_gui and inner_body is not None:
                    self.check_worker_code(inner_body, lam, function, tuple(parents) + (node, child))
                continue
            self.check_worker_code_node(child, lam)
            self.check_worker_code(child, lam, function, tuple(parents) + (node,))

    @staticmethod
    def through_this(member):
        """True for a member named through `this`, written or not."""
        parts = children(member)
        while parts and kind(parts[0]) in (K.UNEXPOSED_EXPR, None) and children(parts[0]):
            parts = children(parts[0])
        return not parts or kind(parts[0]) == K.CXX_THIS_EXPR

    def check_worker_code_node(self, node, lam):
        k = kind(node)
        if k in (K.TYPE_REF, K.TEMPLATE_REF, K.NAMESPACE_REF, K.OVERLOADED_DECL_REF, None):
            return
        found = self.types.problem(node.type) if k not in (K.CALL_EXPR,) or node.type.kind != T.VOID else None
        if found and found[0] == "weak":
            self.report(node, f"work handed to a thread names a wxWeakRef ({found[1]})")
            return
        if k == K.MEMBER_REF_EXPR and self.through_this(node):
            ref = node.referenced
            if ref is not None and kind(ref) == K.FIELD_DECL:
                member = self.types.problem(ref.type)
                if member:
                    self.report(node, f"work handed to a thread reaches the member '{ref.spelling}' of type {member[1]}")


# -- the build's compile commands -------------------------------------------------------------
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
    """The text with comments and string literals blanked: a word in a comment starts nothing."""
    return re.sub(
        r'//[^\n]*|/\*.*?\*/|R"([^(]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
        " ",
        text,
        flags=re.S,
    )


def holds_a_start(text, kept_thread_in_sight):
    return bool(START_WORDS.search(text)) or (kept_thread_in_sight and bool(RUN_CALL.search(text)))


def files_to_parse(src):
    """The source files that name a thread start or include a header that may hold one (the
    callers of an inline or template function that starts a thread name no start themselves)."""
    cache = {}
    sources = sorted(p for p in src.rglob("*.cpp") if p.is_file())
    texts = {p: code_of(p.read_text(encoding="utf-8")) for p in sorted(src.rglob("*")) if p.suffix in (".cpp", ".h")}
    starting_headers = {
        path
        for path, text in texts.items()
        if path.suffix == ".h"
        and str(path.relative_to(src)) not in DECLARING_HEADERS
        and holds_a_start(text, "KeptThread" in text)
    }
    chosen = []
    for source in sources:
        headers = project_headers(src, source, cache)
        kept = "KeptThread" in texts[source] or any("KeptThread" in texts.get(h, "") for h in headers)
        if holds_a_start(texts[source], kept) or headers & starting_headers:
            chosen.append(source)
    unread = starting_headers - {h for source in chosen for h in project_headers(src, source, cache)}
    if unread:
        raise SystemExit(
            "check_thread_handoffs: no source file includes "
            + ", ".join(str(h.relative_to(src)) for h in sorted(unread))
            + ", which may start a thread"
        )
    return chosen


def parse(index, source, flags_of):
    found = flags_of(source)
    if found is None:
        raise SystemExit(f"check_thread_handoffs: {source} is not in compile_commands.json: is it built?")
    directory, flags, unsaved = found
    previous = os.getcwd()
    os.chdir(directory)
    try:
        tu = index.parse(str(source), args=flags, unsaved_files=unsaved)
    finally:
        os.chdir(previous)
    errors = [d for d in tu.diagnostics if d.severity >= ci.Diagnostic.Error]
    return tu, errors


def digest(path):
    return hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()


class Reading:
    """The files read so far: their problems, and the facts the merge joins."""

    def __init__(self, src, roots, flags_of):
        self.src, self.roots, self.flags_of = src, roots, flags_of
        self.index = ci.Index.create()
        self.types = Types()
        self.problems = set()
        self.unreadable = False
        self.facts = []
        self.files = {}

    def read(self, files, known_starts=None):
        for source in files:
            begun = time.monotonic()
            tu, errors = parse(self.index, source, self.flags_of)
            self.files[str(source)] = digest(source)
            if errors:
                self.unreadable = True
                for error in errors[:10]:
                    print(f"{source}: could not be read as the compiler reads it: {error}")
                continue
            check = FileCheck(tu, self.roots, self.types, [self.src / name for name in DECLARING_HEADERS], known_starts)
            self.problems |= check.run()
            self.facts.append(check.facts())
            print(f"parsed {source} in {time.monotonic() - begun:.1f} s", file=sys.stderr)

    def save(self, path):
        path = pathlib.Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        record = {"files": self.files, "facts": self.facts, "problems": sorted(map(list, self.problems))}
        path.write_text(json.dumps(record), encoding="utf-8")

    def load(self, path):
        path = pathlib.Path(path)
        if not path.is_file():
            raise SystemExit(f"check_thread_handoffs: {path} is missing: its shard has not run")
        record = json.loads(path.read_text(encoding="utf-8"))
        for name, recorded in record["files"].items():
            if not pathlib.Path(name).is_file() or digest(name) != recorded:
                raise SystemExit(f"check_thread_handoffs: {path} is older than {name}: run its shard again")
        self.files.update(record["files"])
        self.facts += record["facts"]

    def joined_starts(self):
        """Every function parameter that reaches a thread, the files' findings joined: a
        parameter handed on to another file's starting function is one too."""
        starts = {}
        for facts in self.facts:
            for key, indexes in facts["starts"].items():
                starts.setdefault(key, set()).update(indexes)
        edges = [edge for facts in self.facts for edge in facts["edges"]]
        changed = True
        while changed:
            changed = False
            for key, parameter, callees, index in edges:
                if any(index in starts.get(callee, ()) for callee in callees) and parameter not in starts.get(key, ()):
                    starts.setdefault(key, set()).add(parameter)
                    changed = True
        return starts

    def join(self, part=1, parts=1):
        """Adds the problems of calls that are starts by another file's definition, and reads
        the files that call such a function without naming a start (they were not read). A
        join in parts reads its share of those files (and all that their reading brings in);
        the first part says the problems of the files read before."""
        cache = {}
        loaded = len(self.facts)
        first_round = True
        while True:
            starts = self.joined_starts()
            for number, facts in enumerate(self.facts):
                if number < loaded and part != 1:
                    continue
                for callees, index, problems in facts["pending"]:
                    if any(index in starts.get(callee, ()) for callee in callees):
                        self.problems |= {tuple(problem) for problem in problems}
            declared = {}
            for facts in self.facts:
                declared.update(facts["declared"])
            unread = set()
            for key, (name, header) in declared.items():
                if key not in starts or not header.endswith(".h"):
                    continue
                word = re.compile(r"\b" + re.escape(name) + r"\b")
                for source in sorted(self.src.rglob("*.cpp")):
                    if str(source) in self.files or self.flags_of(source) is None:
                        continue
                    headers = {str(h) for h in project_headers(self.src, source, cache)}
                    if header in headers and word.search(code_of(source.read_text(encoding="utf-8"))):
                        unread.add(source)
            if not unread:
                return
            unread = sorted(unread)[part - 1 :: parts] if first_round else sorted(unread)
            first_round = False
            if not unread:
                return
            self.read(unread, starts)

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


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--src", required=True)
    parser.add_argument("--shard", help="K/N: read the K-th of N shards of the files, and keep its facts")
    parser.add_argument("--merge", type=int, metavar="N", help="join the facts of N shards")
    parser.add_argument("--part", default="1/1", help="K/M: the K-th of M parts of the join")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--like", nargs="+", metavar=("SOURCE", "FILE"))
    options = parser.parse_args(argv)
    src = pathlib.Path(options.src).resolve()
    commands = Commands(options.build)
    facts_folder = pathlib.Path(options.build) / "thread_handoffs"
    started = time.monotonic()
    if options.like:
        like, files = pathlib.Path(options.like[0]).resolve(), [pathlib.Path(f).resolve() for f in options.like[1:]]
        if commands.flags(like) is None:
            raise SystemExit(f"check_thread_handoffs: {like} is not in compile_commands.json")
        reading = Reading(src, [src] + sorted({f.parent for f in files}), lambda source: commands.flags(like))
        reading.read(files)
        # The files given are the whole program here: other callers in the tree are not looked for.
        starts = reading.joined_starts()
        for facts in reading.facts:
            for callees, index, problems in facts["pending"]:
                if any(index in starts.get(callee, ()) for callee in callees):
                    reading.problems |= {tuple(problem) for problem in problems}
        status = reading.report()
    else:
        reading = Reading(src, [src], commands.flags)
        if options.merge:
            for shard in range(1, options.merge + 1):
                reading.load(facts_folder / f"shard-{shard}-of-{options.merge}.json")
            reading.join(*(int(n) for n in options.part.split("/")))
        else:
            files = files_to_parse(src)
            shard, shards = (int(n) for n in (options.shard or "1/1").split("/"))
            files = files[shard - 1 :: shards]
            if options.list:
                print("\n".join(str(f) for f in files))
                return 0
            reading.read(files)
            if options.shard:
                reading.save(facts_folder / f"shard-{shard}-of-{shards}.json")
            else:
                reading.join()
        status = reading.report()
    print(f"{len(reading.files)} files read in {time.monotonic() - started:.1f} s", file=sys.stderr)
    return status


if __name__ == "__main__":
    try:
        sys.exit(main())
    except SystemExit as stop:
        if isinstance(stop.code, str):
            # The check could not be made (no build, a file not built): no finding, no pass.
            sys.stderr.write(stop.code + "\n")
            sys.exit(2)
        raise
    except BaseException:
        # A fault of the check itself is no finding: say so, apart from exit status 1.
        import traceback

        traceback.print_exc()
        sys.exit(2)
