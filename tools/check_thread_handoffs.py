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
2. What a thread start is given holds no toolkit type: no window or other wx object by value,
   pointer or reference, no wxWeakRef, no `this` of a toolkit class. The starts of our own say
   so where they are declared: a parameter or member marked VT_RUNS_ON_ITS_OWN_THREAD
   (base/thread_annotations.h), which libclang reads as an annotation, runs what it is given on
   a thread of its own. So are marked vt::spawn, vt::spawn_or_else and a KeptThread's run; the
   mpv core's observe_property, on_event and command_async and the log handler given to
   create_core (libmpv's event thread); and the queues of ours with a thread of their own (the
   database writer's submit, the speech library's availability dispatcher and its loop, the
   speech queue, the download workers, the sign-in's loopback server, the usage statistics'
   sender, the tools' update and download threads, the lyrics providers' lookups, the handlers
   of uncaught failures). The mark is read through an interface and its overrides, and through
   std::make_unique and std::make_shared of a marked constructor; a marked method's overrides
   run their bodies on the thread, as the toolkit's wxThread::Entry and wxThreadHelper::Entry
   do. An override that hands a callable parameter to a thread fails the check until its
   interface marks it: the calls through the interface are read by the mark alone. The other
   starts are known by name: std::thread, std::jthread, std::async (std::launch::deferred too:
   the thread that first waits for it runs it, and the check does not follow the future there),
   anything called start_thread, and the C callbacks of libmpv (a callback handed to a function
   of its client API, or to a pointer to one, with its user data: libmpv's threads call it) and
   of curl (the value of a CURLOPT_...FUNCTION or CURLOPT_...DATA option: every transfer of the
   program runs on a worker). Each capture is read by its own type (a smart pointer, container
   or other template by its arguments; a WindowToken passes whatever window it names; a pointer
   made a void* as what it points to), through init-captures, `this`, default captures,
   std::bind, callables kept in a local first (its initialiser, its assignments and what is
   stored into it, by push_back, insert, emplace or an element assigned, in the same function
   are read; a loop over it runs each), callables moved or copied into an init-capture,
   functions handed over by name or address, and work a function of ours returns. Templates of
   ours are read as each use makes them, with the types it gives.
   A function that hands a parameter of its own to a thread start is a start too, wherever it
   is called, through as many functions as hand it on; so is a member that holds work: one
   handed to a start, or called by code that runs on a thread (a work queue's jobs), makes
   whatever is stored in it work for that thread. Each file keeps what the others need of it
   (the functions and members whose values reach a thread, and how it calls the functions it
   does not define), and the join reads them together, with the files that call such a
   function but name no start themselves.
3. The code that runs on the thread (the started callable's own body, the local callables it
   calls, the callables it hands to the standard library, and the functions of the same file
   it calls) names no wxWeakRef and reaches nothing of the toolkit's GUI: no window (of any
   class, its static finders such as FindFocus and GetCapture included), no application object
   (wxTheApp, wxGetApp), no wxTopLevelWindows, clipboard, display, drawing object, wxYield or
   other call of the GUI thread, and no member of a toolkit type, through `this` or any other
   pointer. Values it makes for itself (wxString, wxFileName, wxDateTime, wxURI and their kind)
   are its own. The toolkit's calls that are safe from any thread are listed in one place,
   THREAD_SAFE_TOOLKIT_CALLS. A callable the work only carries back to the GUI thread (it
   copies it into what it posts, as a reply callback) is read for what it holds, not for what
   its body does; a lambda the work posts to the GUI thread may use windows in its body, but
   what it captures is made on the worker.

Known limits (what the check does not read):
- A class of ours that holds a window pointer (or a callable, as the entries of a queue of
  records do) is judged by its own type where it is handed over: only using the window on the
  worker fails.
- Work made by a function of another file (its return value) is judged by its type only.
- A callable the work hands to a function of ours is judged by what it holds and names, not by
  what its body reaches: that function may post it to the GUI thread.
- What the work reaches in functions of other files is not read.
- Work kept in a global or a static variable (not a member) and run later is not followed.
- A marked constructor is read through std::make_unique, std::make_shared and
  std::allocate_shared only: a class built by another call that forwards (emplace,
  std::construct_at) is judged by that call's own declaration.
- A file is chosen for what it calls by the text: a marked declaration's name (a function's, a
  method's with its class in sight, a constructor's class, a member's; for a marked method, its
  class or one derived from it) in a file that includes its header (a mark the text does not
  show, spelled through another macro, fails the check). A call that does not spell the name
  (through a pointer to the function) is read only in a file chosen for another reason; so is a
  header's inline call of what it marks.
- Threads of other libraries are not read: the C speech library's own (src/prism/native, C),
  whose callback is marked where the program hands it over (prism::Context::make_config),
  pthread_create, GLib's, GIO's.

Files are chosen by a reading of the text (any that names a thread start or what a declaration
marks, uses libmpv's client API, or includes a header that may do so), then each is parsed on
its own: the build compiles unity batches with GCC's precompiled header, which clang cannot
read, so the header's text stands in for it. Parse errors fail the check: a file the compiler
could not read is a file the check did not see. A shard keeps its facts even when it finds
problems; a join that lacks one shard's facts, or finds them older than the tree or the check,
could not be made (no finding, no pass).

Usage (exit status 0: sound, 1: problems found, 2: the check could not be made):
  check_thread_handoffs.py --build BUILD --src SRC                 the whole tree, joined
  check_thread_handoffs.py --build BUILD --src SRC --shard K/N     the K-th of N shards of the
      files, whose facts it keeps in BUILD/thread_handoffs/ (or --facts FOLDER)
  check_thread_handoffs.py --build BUILD --src SRC --merge N      joins the N shards' facts
  check_thread_handoffs.py --build BUILD --src SRC --merge N --part K/M
      the K-th of M parts of that join: reads its share of the files that call what the shards
      found a start (and what their reading brings in), and keeps its facts
  check_thread_handoffs.py --build BUILD --src SRC --merge N --joined M
      joins the N shards' and the M parts' facts: says what only all of them together show
  check_thread_handoffs.py --build BUILD --src SRC --list          the files it would parse
  check_thread_handoffs.py --build BUILD --src SRC --like SOURCE FILE...
      reads FILE... (fixtures outside the tree) with the flags SOURCE is compiled with
"""

import argparse
import ctypes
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
# their own (base/thread_annotations.h), and what libclang reads of it.
ANNOTATION = "VT_RUNS_ON_ITS_OWN_THREAD"
RUNS_ON_ITS_OWN_THREAD = "vt::runs_on_its_own_thread"
# Headers that name a start only to declare it (the starter members a class is given; a header
# that marks a declaration names it to declare it, and is read so without a word here). Any
# other header that names one may start a thread in an inline or template body, so every file
# that includes it is read; the check fails should one of these come to hold a start after all.
DECLARING_HEADERS = {
    "player_components/interaction_controller.h",
    "player_components/lyrics_manager.h",
}

# How a value reaches a thread: it runs there, or it is only carried there (copied and dropped
# on the thread, run elsewhere: a reply callback the work posts back to the GUI thread).
RUN, CARRY = "run", "carry"

# Thread starts of the standard library, by the qualified name of what they call; None: every
# argument reaches the thread. Ours (vt::spawn, a KeptThread's run, the mpv core's handlers, the
# queues with a thread of their own) say it where they are declared.
STARTS = {
    "std::thread::thread": None,
    "std::jthread::jthread": None,
    "std::async": None,  # std::launch::deferred too: the thread that waits for it runs it
}
STARTER_NAMES = {"start_thread", "start_thread_"}
# The toolkit's methods whose overrides run on a thread of their own.
FOREIGN_THREAD_METHODS = {"wxThread::Entry", "wxThreadHelper::Entry"}
# curl's options whose value its transfer calls (a callback) or hands to its callbacks (their
# data): the program runs every transfer on a worker.
CURL_SETOPT = "curl_easy_setopt"
CURL_THREAD_OPTIONS = re.compile(r"CURLOPT_\w*(?:FUNCTION|DATA)$")
# The standard library's calls that hand their arguments (past the first N) to a constructor of
# the class they make.
FORWARDING_MAKERS = {"std::make_unique": 0, "std::make_shared": 0, "std::allocate_shared": 1}
# The standard library's calls that call the function they are handed first with the rest.
INVOKERS = {"std::invoke", "std::invoke_r"}
THREADS = ("std::thread", "std::jthread")
ADVICE = "copy plain data, and hold a window as a WindowToken"
GUI_ADVICE = "post what needs it to the GUI thread"
# The calls that run what they are given on the GUI thread, and drop it there: by the class that
# declares them.
GUI_THREAD_CALLS = {
    "CallAfter": "wxEvtHandler",
    "post": "vt::Dispatcher",
    "post_later": "vt::Dispatcher",
    "post_after_paint": "vt::Dispatcher",
    "post_before_paint": "vt::Dispatcher",
}
# And the one that runs it there only while a window lives (its body may use windows).
POST_TO_WINDOW = "vt::post_to_window"
# The calls of the toolkit that are safe from any thread, by the class that declares them (None:
# a function of no class). Our WxDispatcher posts through the first three.
THREAD_SAFE_TOOLKIT_CALLS = {
    "GetInstance": "wxAppConsoleBase",  # the application object, for what follows (wxTheApp)
    "CallAfter": "wxEvtHandler",
    "QueueEvent": "wxEvtHandler",
    "wxQueueEvent": None,
    "wxWakeUpIdle": None,
    "wxIsMainThread": None,
    "IsMain": "wxThread",
}
# The toolkit's GUI: the classes whose objects belong to the GUI thread, by the class they are or
# derive from, nearest first.
GUI_CLASSES = {
    "wxWindowBase": "a window",
    "wxAppConsoleBase": "the application object",
    "wxEvtHandler": "an event handler of the GUI",
    "wxWindowList": "the list of windows",
    "wxClipboardBase": "the clipboard",
    "wxDisplay": "the display",
    "wxDC": "a drawing context",
    "wxGDIObject": "a drawing object",
    "wxGraphicsObject": "a drawing object",
    "wxGraphicsRenderer": "a drawing object",
    "wxImageList": "a drawing object",
    "wxSizer": "a window's layout",
    "wxSizerItem": "a window's layout",
    "wxCaret": "a window's caret",
    "wxToolTip": "a window's tip",
    "wxSystemSettingsNative": "the desktop's settings",
}
GUI_CLASS_NAMES = frozenset(GUI_CLASSES)
# Functions of no class that only the GUI thread may call.
GUI_FUNCTIONS = {
    "wxYield", "wxSafeYield", "wxBell", "wxBeginBusyCursor", "wxEndBusyCursor", "wxIsBusy",
    "wxMessageBox", "wxInfoMessageBox", "wxGetTextFromUser", "wxGetPasswordFromUser",
    "wxGetNumberFromUser", "wxGetSingleChoice", "wxGetSingleChoiceIndex", "wxGetSelectedChoices",
    "wxFileSelector", "wxFileSelectorEx", "wxLoadFileSelector", "wxSaveFileSelector", "wxDirSelector",
    "wxGetColourFromUser", "wxGetFontFromUser", "wxGetMousePosition", "wxGetMouseState",
    "wxGetKeyState", "wxSetCursor", "wxGetDisplaySize", "wxDisplaySize", "wxGetDisplaySizeMM",
    "wxDisplaySizeMM", "wxGetClientDisplayRect", "wxClientDisplayRect", "wxDisplayDepth",
    "wxColourDisplay", "wxGetDisplayPPI", "wxGetActiveWindow", "wxFindWindowAtPoint",
    "wxFindWindowAtPointer", "wxGenericFindWindowAtPoint", "wxGetTopLevelParent",
    "wxFindWindowByLabel", "wxFindWindowByName", "wxFindMenuItemId",
}
# The members of a container that store what they are given.
STORING_METHODS = {
    "push_back", "emplace_back", "push_front", "emplace_front", "push", "emplace", "insert",
    "emplace_hint", "try_emplace", "insert_or_assign", "assign",
}
FUNCTIONS = {K.FUNCTION_DECL, K.CXX_METHOD, K.CONSTRUCTOR, K.DESTRUCTOR, K.FUNCTION_TEMPLATE, K.CONVERSION_FUNCTION}
CLASSES = {K.CLASS_DECL, K.STRUCT_DECL, K.CLASS_TEMPLATE, K.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION, K.UNION_DECL}
NAMES = {K.TYPE_REF, K.NAMESPACE_REF, K.TEMPLATE_REF, None}
# The declarations and expressions whose types show the uses of a class template.
TYPED_KINDS = {K.VAR_DECL, K.FIELD_DECL, K.PARM_DECL, K.CALL_EXPR, K.CXX_NEW_EXPR, K.CXX_BASE_SPECIFIER}
TEMPLATE_PARAMETERS = {K.TEMPLATE_TYPE_PARAMETER, K.TEMPLATE_NON_TYPE_PARAMETER, K.TEMPLATE_TEMPLATE_PARAMETER}
CALLABLE_TYPES = {"std::function", "std::move_only_function", "std::_Bind", "std::_Bind_front", "std::packaged_task"}
SCRIPT = pathlib.Path(__file__).resolve()


def kind(cursor):
    """The cursor's kind, or None for the kinds libclang 14's binding does not know."""
    try:
        return cursor.kind
    except ValueError:
        return None


def children(cursor):
    return list(cursor.get_children())


NAMES_SEEN = {}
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


def qualified_name(decl):
    usr = decl.get_usr() if decl is not None and kind(decl) not in (K.TRANSLATION_UNIT, None) else None
    if usr and usr in NAMES_SEEN:
        return NAMES_SEEN[usr]
    name = spelled_name(decl)
    if usr:
        NAMES_SEEN[usr] = name
    return name


def spelled_name(decl):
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


def decl_key(decl):
    return decl.get_usr() or str(place(decl))


def stronger(first, second):
    """The mode of a value that reaches a thread both ways."""
    if first is None or second is None:
        return first or second
    return RUN if RUN in (first, second) else CARRY


def unwrapped(cursor):
    """The expression under the casts that change nothing a reader sees."""
    while cursor is not None and kind(cursor) in (K.UNEXPOSED_EXPR, K.PAREN_EXPR, None):
        parts = children(cursor)
        if len(parts) != 1:
            break
        cursor = parts[0]
    return cursor


def function_body(function):
    for child in reversed(children(function)):
        if kind(child) == K.COMPOUND_STMT:
            return child
    return None


def marked(cursor):
    """True when the declaration says its callables run on a thread of their own."""
    return any(kind(c) == K.ANNOTATE_ATTR and c.spelling == RUNS_ON_ITS_OWN_THREAD for c in cursor.get_children())


def parameters_of(function):
    if kind(function) == K.FUNCTION_TEMPLATE:
        return [child for child in children(function) if kind(child) == K.PARM_DECL]
    return list(function.get_arguments())


def operator_called_on_its_object(call):
    """True for a member operator called as an operator (`later(job)`, `slot = work`): libclang's
    arguments then begin with the object it is called on, which its parameters do not name. The
    same operator called by name (`later.operator()(job)`) names the object through its member."""
    ref = call.referenced
    if ref is None or kind(ref) != K.CXX_METHOD or not call.spelling.startswith("operator"):
        return False
    for child in children(call)[:2]:
        node = unwrapped(child)
        if node is not None and kind(node) == K.DECL_REF_EXPR and node.referenced == ref:
            return True
    return False


def function_pointer(type_):
    """True for a pointer or reference to a function."""
    type_ = type_.get_canonical()
    if type_.kind in (T.POINTER, T.LVALUEREFERENCE, T.RVALUEREFERENCE):
        type_ = type_.get_pointee().get_canonical()
    return type_.kind in (T.FUNCTIONPROTO, T.FUNCTIONNOPROTO)


def function_named(expression):
    """The function (or static method) an expression names, by itself or by its address, or
    None."""
    node = unwrapped(expression)
    if node is not None and kind(node) == K.UNARY_OPERATOR:
        parts = [unwrapped(part) for part in children(node)]
        node = parts[0] if len(parts) == 1 else None
    if node is None or kind(node) != K.DECL_REF_EXPR or node.referenced is None:
        return None
    return node.referenced if kind(node.referenced) in (K.FUNCTION_DECL, K.CXX_METHOD) else None


def first_declaration(function):
    """The declaration of a function that its callers see first (its canonical one)."""
    return function.canonical if function.canonical is not None else function


def call_arguments(call):
    """A call's arguments, one for each parameter of what it calls (the object an operator is
    called on left out)."""
    arguments = list(call.get_arguments())
    if arguments and operator_called_on_its_object(call):
        return arguments[1:]
    return arguments


_OVERRIDDEN_READY = []


def overridden_methods(method):
    """The methods `method` overrides, directly or through others."""
    if kind(method) != K.CXX_METHOD or not method.is_virtual_method():
        return []
    lib = ci.conf.lib
    if not _OVERRIDDEN_READY:
        lib.clang_getOverriddenCursors.argtypes = [
            ci.Cursor, ctypes.POINTER(ctypes.POINTER(ci.Cursor)), ctypes.POINTER(ctypes.c_uint)
        ]
        lib.clang_getOverriddenCursors.restype = None
        lib.clang_disposeOverriddenCursors.argtypes = [ctypes.POINTER(ci.Cursor)]
        lib.clang_disposeOverriddenCursors.restype = None
        _OVERRIDDEN_READY.append(True)
    found, stack, seen = [], [method], set()
    while stack:
        current = stack.pop()
        cursors, count = ctypes.POINTER(ci.Cursor)(), ctypes.c_uint()
        lib.clang_getOverriddenCursors(current, ctypes.byref(cursors), ctypes.byref(count))
        for number in range(count.value):
            base = ci.Cursor.from_buffer_copy(cursors[number])
            base._tu = method._tu
            if decl_key(base) not in seen:
                seen.add(decl_key(base))
                found.append(base)
                stack.append(base)
        if count.value:
            lib.clang_disposeOverriddenCursors(cursors)
    return found


QUALIFIERS = re.compile(r"^(?:(?:const|volatile)\s+)+")


class Types:
    """What the check says of a type, asked once per declaration."""

    def __init__(self):
        self.toolkit_classes = {}
        self.derived = {}
        self.problems = {}
        # While a class template's code is read as a use makes it: its type parameters (by their
        # canonical spelling, type-parameter-0-0) and the types that use gives them.
        self.bindings = {}
        self.binding_key = ""

    def bind(self, bindings):
        """Reads what follows with the template's parameters as `bindings` give them ({} ends it)."""
        self.bindings = dict(bindings)
        self.binding_key = ";".join(f"{name}={type_.spelling}" for name, type_ in sorted(self.bindings.items()))

    def bound(self, type_):
        """The bare type, a template's parameter as the use being read gives it."""
        type_ = self.bare(type_)
        for _ in range(4):
            argument = self.bindings.get(QUALIFIERS.sub("", type_.spelling)) if self.bindings else None
            if argument is None:
                break
            type_ = self.bare(argument)
        return type_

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

    @staticmethod
    def dependent(type_):
        return type_.get_canonical().kind in (T.UNEXPOSED, T.DEPENDENT, T.INVALID) or "<dependent" in type_.spelling

    def toolkit_class(self, decl):
        """The toolkit class `decl` is or derives from, or None."""
        decl = decl.get_definition() or decl
        key = (decl.get_usr() or place(decl), self.binding_key)
        if key in self.toolkit_classes:
            return self.toolkit_classes[key]
        self.toolkit_classes[key] = None
        found = None
        if self.from_toolkit(decl):
            found = decl.spelling or decl.type.spelling
        else:
            for base in children(decl):
                if kind(base) == K.CXX_BASE_SPECIFIER:
                    base_decl = self.bound(base.type).get_declaration()
                    if kind(base_decl) not in (K.NO_DECL_FOUND, None):
                        found = self.toolkit_class(base_decl)
                        if found:
                            break
        self.toolkit_classes[key] = found
        return found

    def derives(self, decl, wanted, depth=0):
        """The first of the qualified names `wanted` (a frozenset) that `decl` is or derives
        from, nearest first, or None."""
        if decl is None or depth > 12 or kind(decl) in (None, K.NO_DECL_FOUND):
            return None
        decl = decl.get_definition() or decl
        key = (decl.get_usr() or str(place(decl)), wanted, self.binding_key)
        if key in self.derived:
            return self.derived[key]
        self.derived[key] = None
        name = qualified_name(decl)
        found = name if name in wanted else None
        if found is None:
            for base in children(decl):
                if kind(base) != K.CXX_BASE_SPECIFIER:
                    continue
                base_type = self.bound(base.type)
                found = self.derives(base_type.get_declaration(), wanted, depth + 1)
                # A mixin of the toolkit derives from its argument (wxNavigationEnabled<wxWindow>),
                # which its use names but its declaration does not.
                if not found and self.from_toolkit(base_type.get_declaration()):
                    for index in range(max(base_type.get_num_template_arguments(), 0)):
                        argument = base_type.get_template_argument_type(index)
                        if argument.kind != T.INVALID:
                            found = self.derives(self.bound(argument).get_declaration(), wanted, depth + 1)
                            if found:
                                break
                if found:
                    break
        self.derived[key] = found
        return found

    def gui_class(self, decl):
        """What of the toolkit's GUI the class `decl` is, or None."""
        if kind(decl) not in CLASSES:
            return None
        found = self.derives(decl, GUI_CLASS_NAMES)
        return GUI_CLASSES[found] if found else None

    def gui_type(self, type_, depth=0):
        """The spelling of `type_` when a value of it is (or holds) an object of the GUI."""
        if depth > 4:
            return None
        type_ = self.bound(type_)
        decl = type_.get_declaration()
        if kind(decl) in (K.NO_DECL_FOUND, None):
            return None
        what = self.gui_class(decl)
        if what:
            return f"{type_.spelling} ({what})"
        for index in range(max(type_.get_num_template_arguments(), 0)):
            argument = type_.get_template_argument_type(index)
            if argument.kind != T.INVALID and self.gui_type(argument, depth + 1):
                return f"{type_.spelling} (holding {self.gui_type(argument, depth + 1)})"
        return None

    def problem(self, type_, depth=0):
        """Why `type_` may not cross to another thread, or None.

        Returns ("weak", spelling) for a wxWeakRef and ("toolkit", spelling) for any other
        toolkit type or a class derived from one."""
        if depth == 0:
            # Most types are sound: those are asked once; a problem is spelled as this use writes it.
            key = (type_.get_canonical().spelling, self.binding_key)
            if key in self.problems:
                return None
            found = self.problem(type_, 1)
            if found is None:
                self.problems[key] = None
            return found
        if depth > 8:
            return None
        type_ = self.bound(type_)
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
        if kind(decl) in CLASSES:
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

    def holds_work(self, type_, depth=0):
        """True for a type that is work to run or holds some (an optional or a container of
        callables), or whose type is not known yet."""
        if self.dependent(type_) or type_.spelling.startswith(("auto", "const auto")):
            return True
        if self.callable(type_):
            return True
        if depth > 3:
            return False
        type_ = self.bare(type_)
        if type_.get_num_template_arguments() <= 0:
            return False
        for index in range(type_.get_num_template_arguments()):
            argument = type_.get_template_argument_type(index)
            if argument.kind != T.INVALID and not self.dependent(argument) and self.holds_work(argument, depth + 1):
                return True
        return False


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
        self.stores = []  # (member that holds work, the value stored in it, function it is in)
        self.functions = {}  # key -> function definition
        # function (or member) key -> {parameter index: mode} of what reaches a thread (other
        # files' findings included); a member is a function of one parameter, its value.
        self.start_parameters = {key: dict(slots) for key, slots in (known_starts or {}).items()}
        self.found_starts = {}  # the same, as this file's own definitions show them
        self.declared = {}  # function key -> (name, the file that declares it first)
        self.checked = set()
        # While a call's argument is read as if the call were a start (it may be one by another
        # file's definition): the problems it would have (those of its code only if it runs),
        # and the parameters it comes from.
        self.supposed = None
        self.edges = set()  # (function key, parameter, callee keys, argument index, carried only)
        self.pending = []  # (callee keys, argument index, problems, problems if it runs)
        self.usings = {}  # place -> using-declaration of our code
        self.instances = set()  # the template instances of our code read, as their uses make them
        # While a function the work calls is read: what its code does on the worker, kept for
        # every other work that calls it.
        self.collectors = []
        self.reached = {}
        self.reading = set()
        self.assignments = {}  # function hash -> {variable key: values assigned to it}
        self.invoked = {}  # code hash -> keys of the local callables it calls
        self.runs = {}  # (variable key, code hash) -> whether that code calls the callable
        self.our_files = {}
        self.marks = {}  # function key -> the indexes of its parameters its declarations mark
        # While a value stored in a member that runs on a thread (no mark says so), or handed to
        # a method that runs it there, is read: ("member", the member) or ("method", the method).
        self.keeping = None
        self.marks_parsed = {}  # file -> the names its marks declare, as the parse reads them
        self.thread_methods = []  # definitions of methods that run on a thread of their own
        self.types_seen = None  # the types of this file's code, once a class template asks
        self.uses_found = {}  # class template key -> its uses (template_uses)

    # -- walking ----------------------------------------------------------------------------
    def ours(self, cursor):
        name = file_of(cursor)
        if not name:
            return False
        return self.ours_path(name)

    def ours_path(self, name):
        found = self.our_files.get(name)
        if found is None:
            found = self.our_files[name] = os.path.realpath(name).startswith(self.roots)
        return found

    def run(self):
        for top in self.tu.cursor.get_children():
            if self.ours(top):
                self.walk(top, None, [])
        self.check_marks_compiled()
        self.check_rule_one()
        for method in self.thread_methods:
            self.check_thread_method_as_used(method)
        self.check_starts()
        self.suppose_starts()
        return self.problems

    def walk(self, cursor, function, parents):
        k = kind(cursor)
        if k in FUNCTIONS and cursor.is_definition():
            function = cursor
            self.functions[self.function_key(cursor)] = cursor
            if k == K.CONSTRUCTOR:
                self.note_member_initialisers(cursor)
            elif k == K.CXX_METHOD and self.runs_on_its_own_thread(cursor):
                self.thread_methods.append(cursor)
        if k == K.USING_DECLARATION:
            self.usings[place(cursor)] = cursor
        if k == K.ANNOTATE_ATTR and cursor.spelling == RUNS_ON_ITS_OWN_THREAD and parents:
            self.check_mark_in_sight(parents[-1], cursor)
        elif k == K.PARM_DECL and marked(cursor):
            self.check_mark_seen_by_callers(cursor)
        if k == K.CALL_EXPR:
            self.calls.append((cursor, function, parents))
            self.note_stores(cursor, function)
            self.instantiate(cursor.referenced)
        elif k == K.LAMBDA_EXPR:
            self.lambdas.append((cursor, function, parents))
        elif k == K.BINARY_OPERATOR:
            self.note_assignment(cursor, function)
        elif k == K.INIT_LIST_EXPR:
            self.note_aggregate(cursor, function)
        elif k == K.FIELD_DECL:
            if marked(cursor):
                # What is stored in it runs on a thread: its declaration says so.
                self.start_parameters.setdefault(self.field_key(cursor), {})[0] = RUN
            if self.types.holds_work(cursor.type):
                for value in self.initialisers(cursor):
                    self.stores.append((cursor, value, cursor))
        inner = parents + [cursor]
        for child in cursor.get_children():
            self.walk(child, function, inner)

    def check_mark_in_sight(self, declaration, mark):
        """The files that hand work to a marked declaration are chosen by reading the text for
        the name it marks: a mark that reading does not find (one spelled through another macro)
        would leave its callers unread. The mark is looked for where it is written (a later
        declaration inherits the first one's)."""
        owner = declaration.semantic_parent
        if kind(declaration) == K.PARM_DECL:
            if owner is None or kind(owner) not in FUNCTIONS:
                return
            name = owner.semantic_parent.spelling if kind(owner) == K.CONSTRUCTOR else owner.spelling
        elif kind(declaration) == K.CXX_METHOD:
            name = owner.spelling if owner is not None else ""
        elif kind(declaration) == K.FIELD_DECL:
            name = declaration.spelling
        else:
            return
        path = file_of(mark)
        if not name or not path:
            return
        self.marks_parsed.setdefault(os.path.realpath(path), set()).add(name)
        if name not in {found[1] for found in text_marks(path)}:
            self.report(
                declaration,
                f"'{declaration.spelling or name}' is marked to run on a thread of its own where the text does not "
                f"show it: write {ANNOTATION} itself before it, as the files that call it are chosen by that",
            )

    def check_mark_seen_by_callers(self, parameter):
        """A mark counts where the callers see it: on the first declaration of its function, and
        for an override, on the interface's. One written on a later declaration alone (the
        definition in its source file) is seen by no caller of another file, and one on an
        override alone by no call through the interface."""
        owner = parameter.semantic_parent
        if owner is None or kind(owner) not in FUNCTIONS or not self.ours(parameter):
            return
        if ci.conf.lib.clang_getSpecializedCursorTemplate(owner) is not None:
            return  # a template as a use makes it: its own declarations are read for it
        parameters = parameters_of(owner)
        index = next((number for number, each in enumerate(parameters) if each == parameter), None)
        if index is None:
            return
        name = qualified_name(owner)
        first = first_declaration(owner)
        if first != owner:
            declared = parameters_of(first)
            if index < len(declared) and not marked(declared[index]):
                self.report(
                    parameter,
                    f"'{parameter.spelling}' of {name} is marked {ANNOTATION} here, but not where {name} is first "
                    f"declared ({self.shown(first)}), the declaration its callers see: mark it there",
                )
        for base in overridden_methods(owner):
            declared = parameters_of(first_declaration(base))
            if index < len(declared) and not marked(declared[index]):
                self.report(
                    parameter,
                    f"'{parameter.spelling}' of {name} is marked {ANNOTATION} on the override alone, but not where "
                    f"{qualified_name(base)} is declared ({self.shown(base)}), the declaration the calls through the "
                    "interface see: mark it there",
                )

    def shown(self, cursor):
        """Where a declaration stands, as a reader finds it: its file (from the tree's folder) and
        its line."""
        path, line, _ = place(cursor)
        real = os.path.realpath(path)
        for root in self.roots:
            if real.startswith(root):
                real = real[len(root) :]
                break
        return f"{real}:{line}"

    def check_marks_compiled(self):
        """The marks the text of each file of ours shows and the parse does not read (an #if that
        is off for these flags leaves them out): the files that call what they mark are chosen
        by the text, but their calls are judged by the parse, so what such a mark says goes
        unread. The declaration the flags compile must carry the mark too."""
        paths = {file_of(self.tu.cursor) or self.tu.spelling}
        for inclusion in self.tu.get_includes():
            header = inclusion.include.name if inclusion.include else None
            if header:
                paths.add(header)
        for path in sorted(paths):
            if not path or not self.ours_path(path):
                continue
            parsed = self.marks_parsed.get(os.path.realpath(path), set())
            for what, name, owner, line, column in text_marks(path):
                if name not in parsed:
                    self.report_at(
                        path,
                        line,
                        column,
                        f"'{name}' is marked {ANNOTATION} in the text, but the code these flags compile does not "
                        "carry the mark (an #if that is off leaves it out), so the calls of what it marks are read "
                        "unmarked: give the declaration that is compiled the mark too",
                    )

    def instantiate(self, ref):
        """Reads a template of ours as this use makes it: its code with the types it is given (a
        window for a template parameter, a lambda for a callable one)."""
        if ref is None or kind(ref) not in FUNCTIONS or kind(ref) == K.FUNCTION_TEMPLATE:
            return
        if ci.conf.lib.clang_getSpecializedCursorTemplate(ref) is None:
            return
        definition = ref if ref.is_definition() else ref.get_definition()
        if definition is None or definition.hash in self.instances or not self.ours(definition):
            return
        self.instances.add(definition.hash)
        self.walk(definition, None, [])

    @staticmethod
    def function_key(function):
        decl = function.canonical if function.canonical is not None else function
        return function.get_usr() if kind(function) != K.FUNCTION_TEMPLATE else "template:" + str(place(decl))

    @staticmethod
    def field_key(field):
        return "field:" + decl_key(field)

    def callee_keys(self, ref):
        if ref is None or kind(ref) not in FUNCTIONS:
            return []
        keys = [ref.get_usr()] if kind(ref) != K.FUNCTION_TEMPLATE else [self.function_key(ref)]
        template = ci.conf.lib.clang_getSpecializedCursorTemplate(ref)
        if template is not None and kind(template) == K.FUNCTION_TEMPLATE:
            keys.append(self.function_key(template))
        return keys

    # -- what it finds, kept or handed on ---------------------------------------------------
    def emit(self, event):
        if self.collectors:
            self.collectors[-1].append(event)
            return
        what = event[0]
        if what == "problem":
            _, problem, runs_only = event
            if self.supposed is None:
                self.problems.add(problem)
            else:
                self.supposed["run" if runs_only else "any"].add(problem)
        else:
            _, key, index, mode = event
            if self.supposed is not None:
                self.supposed["parameters"].add((key, index, mode))
                return
            for slots in (self.start_parameters.setdefault(key, {}), self.found_starts.setdefault(key, {})):
                slots[index] = stronger(slots.get(index), mode)

    def report(self, cursor, text, runs_only=False):
        """A problem; `runs_only`: one of the code of work, which holds only where it runs."""
        name, line, column = place(cursor)
        self.emit(("problem", (name, line, column, text), runs_only))

    def report_at(self, name, line, column, text):
        self.emit(("problem", (name, line, column, text), False))

    def marked_parameters(self, function):
        """The indexes of the parameters that the declarations of `function` its callers see mark
        as running on a thread of their own: its first declaration, the template it is made of,
        what it overrides. A mark on a later declaration alone (the definition) fails the check
        where it stands (check_mark_seen_by_callers)."""
        key = decl_key(function)
        found = self.marks.get(key)
        if found is None:
            found = set()
            declarations = [first_declaration(function)]
            template = ci.conf.lib.clang_getSpecializedCursorTemplate(function)
            if template is not None and kind(template) in FUNCTIONS:
                declarations.append(first_declaration(template))
            declarations += [first_declaration(base) for base in overridden_methods(function)]
            for declaration in declarations:
                for index, parameter in enumerate(parameters_of(declaration)):
                    if marked(parameter):
                        found.add(index)
            self.marks[key] = found
        return found

    @staticmethod
    def runs_on_its_own_thread(method):
        """Whether a method's body runs on a thread of its own: it overrides one whose
        declaration says so, or a thread's entry of the toolkit."""
        declarations = [method] + ([method.canonical] if method.canonical is not None else [])
        return any(marked(declaration) for declaration in declarations) or any(
            marked(base) or qualified_name(base) in FOREIGN_THREAD_METHODS for base in overridden_methods(method)
        )

    def reaches_a_start(self, function, index, mode):
        if qualified_name(function) in STARTS or index in self.marked_parameters(function):
            return  # a start by its name or its declaration: its callers are read for calling it
        parameters = parameters_of(function)
        parameter = parameters[index] if index < len(parameters) else None
        kept = self.kept_by(function) if mode == RUN and parameter is not None else None
        if kept and self.types.holds_work(parameter.type):
            # A class of ours that keeps what it is handed and runs it on a thread: only the
            # declaration can say so to every caller, whatever shape its queue takes.
            declared = parameters_of(first_declaration(function))
            where = declared[index] if index < len(declared) else parameter
            self.report(
                where,
                f"'{parameter.spelling}' of {qualified_name(function)} is {kept}, which runs it on a thread of its "
                f"own, but its declaration does not say so: mark the parameter {ANNOTATION} where "
                f"{function.spelling} is declared",
            )
        bases = overridden_methods(function) if mode == RUN and parameter is not None else []
        if bases and self.types.holds_work(parameter.type):
            # Calls through the interface name the interface's method, never this one: only its
            # declaration can say that the work they hand it runs on a thread.
            self.report(
                parameter,
                f"'{parameter.spelling}' of {qualified_name(function)} runs on another thread, but "
                f"{', '.join(sorted({qualified_name(base) for base in bases}))} does not say so: mark the "
                f"parameter {ANNOTATION} where the interface declares it",
            )
            return
        key = self.function_key(function)
        declaration = first_declaration(function)
        # Where its callers are looked for, should it turn out a start by another file's reading:
        # by its name, an operator's by its class (its callers name the object, never the
        # operator); a lambda's calls are all in the code that holds it.
        name = function.spelling
        if name.startswith("operator") and kind(function.semantic_parent) in CLASSES:
            name = function.semantic_parent.spelling
        if name:
            self.declared[key] = (name, os.path.realpath(file_of(declaration) or ""))
        self.emit(("start", key, index, mode))

    def kept_by(self, function):
        """How `function`'s parameter is kept for a thread while a store into a member no mark
        names, or a call of a method of its own class, is read (or None): the function is then
        part of a class's queue, whose interface must say what runs on its thread."""
        if self.keeping is None or not self.ours(function):
            return None
        how, what = self.keeping
        if kind(function) not in (K.CXX_METHOD, K.CONSTRUCTOR):
            return None
        owner = decl_key(function.semantic_parent)
        if how == "member":
            # A member of its class, or of a class it holds its state in (DispatchLoop::State).
            holder = what.semantic_parent
            for _ in range(4):
                if holder is None or kind(holder) not in CLASSES:
                    return None
                if decl_key(holder) == owner:
                    return f"kept in the member '{what.spelling}'"
                holder = holder.semantic_parent
            return None
        if decl_key(what.semantic_parent) == owner:
            return f"handed to {qualified_name(what)}"
        return None

    def member_reaches_a_start(self, field, mode):
        if marked(field):
            return  # a start by its declaration, read in every file that stores into it
        key = self.field_key(field)
        self.declared[key] = (field.spelling, os.path.realpath(file_of(field) or ""))
        self.emit(("start", key, 0, mode))

    def suppose(self, keys, index, argument, function):
        """Reads `argument` as if it ran on a thread, keeping what it would find for the join."""
        self.supposed = {"any": set(), "run": set(), "parameters": set()}
        try:
            self.check_work(argument, function, frozenset(), RUN)
        finally:
            supposed, self.supposed = self.supposed, None
        for key, parameter, mode in supposed["parameters"]:
            self.edges.add((key, parameter, tuple(keys), index, mode == CARRY))
        if supposed["any"] or supposed["run"]:
            self.pending.append((tuple(keys), index, sorted(supposed["any"]), sorted(supposed["run"])))

    def suppose_starts(self):
        """Reads the callable arguments of every other call of a function of ours as if the call
        were a start, and every value stored in a member that holds work as if the member were
        one: a function defined in another file may hand them to a thread, and a member be run
        on one. Whoever merges the files' findings decides."""
        for call, function, parents in self.calls:
            if not self.ours(call) or self.start_arguments(call):
                continue
            invoked = self.invoked_through(call)
            refs, first = ([invoked[0]], invoked[1]) if invoked is not None else (self.callees(call), 0)
            # The toolkit's and the standard library's functions start no thread of ours.
            keys = [key for ref in refs if self.ours(ref) for key in self.callee_keys(ref)]
            if not keys:
                continue
            for index, argument in enumerate(call_arguments(call)[first:]):
                if self.maybe_work(argument):
                    self.suppose(keys, index, argument, function)
        for field, value, function in self.stores:
            key = self.field_key(field)
            if key not in self.start_parameters and self.ours(value):
                self.suppose([key], 0, value, function)

    def maybe_work(self, argument):
        """Whether an argument may be work to run: a callable (a function named included), or
        of a type not known yet."""
        type_ = argument.type
        if Types.dependent(type_):
            return True
        if type_.get_canonical().kind == T.POINTER and type_.get_canonical().get_pointee().kind in (
            T.FUNCTIONPROTO,
            T.FUNCTIONNOPROTO,
        ):
            return True
        return self.types.callable(type_)

    def facts(self):
        """What other files need of this one's reading."""
        return {
            "starts": {
                key: sorted([index, mode] for index, mode in slots.items()) for key, slots in self.found_starts.items()
            },
            "declared": self.declared,
            "edges": [list(edge[:2]) + [list(edge[2])] + list(edge[3:]) for edge in sorted(self.edges)],
            "pending": [
                [list(keys), index, [list(p) for p in problems], [list(p) for p in running]]
                for keys, index, problems, running in self.pending
            ],
        }

    # -- members that hold work ------------------------------------------------------------
    def member_held(self, expression, function=None, depth=0):
        """The member of ours that holds work which `expression` names (through the element of
        a container it is too, or a local reference or pointer to it), or None."""
        node = unwrapped(expression)
        if node is not None and kind(node) == K.CALL_EXPR and node.spelling in ("operator[]", "at"):
            parts = children(node)
            node = unwrapped(parts[0]) if parts else None
            if node is not None and kind(node) == K.MEMBER_REF_EXPR and node.spelling in ("operator[]", "at"):
                parts = children(node)
                node = unwrapped(parts[0]) if parts else None
        if node is not None and depth < 4:
            through = self.member_through_a_local(node, function, depth)
            if through is not None:
                return through
        if node is None or kind(node) != K.MEMBER_REF_EXPR:
            return None
        ref = node.referenced
        if ref is None or kind(ref) != K.FIELD_DECL or not self.types.holds_work(ref.type):
            return None
        return ref

    def member_through_a_local(self, node, function, depth):
        """The member a local reference (`auto& slot = hooks.on_done`) or a local pointer
        (`auto* slot = &hooks.on_done`, written through as `*slot`) names, or None."""
        if kind(node) == K.UNARY_OPERATOR:
            tokens = [token.spelling for token in node.get_tokens()]
            operand = [unwrapped(part) for part in children(node)]
            if not tokens or tokens[0] != "*" or len(operand) != 1 or operand[0] is None:
                return None
            variable = operand[0].referenced if kind(operand[0]) == K.DECL_REF_EXPR else None
            if variable is None or kind(variable) != K.VAR_DECL or not self.local(variable):
                return None
            if variable.type.get_canonical().kind != T.POINTER:
                return None
            for value in self.initialisers(variable) + self.assigned(variable, function or variable.semantic_parent):
                value = unwrapped(value)
                parts = children(value) if value is not None and kind(value) == K.UNARY_OPERATOR else []
                if len(parts) == 1 and [t.spelling for t in value.get_tokens()][:1] == ["&"]:
                    found = self.member_held(parts[0], function, depth + 1)
                    if found is not None:
                        return found
            return None
        if kind(node) != K.DECL_REF_EXPR or node.referenced is None or kind(node.referenced) != K.VAR_DECL:
            return None
        variable = node.referenced
        if variable.type.get_canonical().kind not in (T.LVALUEREFERENCE, T.RVALUEREFERENCE) or not self.local(variable):
            return None
        for value in self.initialisers(variable):
            found = self.member_held(value, function, depth + 1)
            if found is not None:
                return found
        return None

    def note_stores(self, call, function):
        name = call.spelling
        parts = children(call)
        if not parts:
            return
        if name == "operator=":
            field = self.member_held(parts[0], function)
            arguments = list(call.get_arguments())
            if field is not None:
                self.stores.append((field, arguments[-1] if arguments else parts[-1], function))
        elif name in STORING_METHODS and kind(parts[0]) == K.MEMBER_REF_EXPR:
            objects = children(parts[0])
            field = self.member_held(objects[0], function) if objects else None
            if field is not None:
                for argument in call.get_arguments():
                    if self.maybe_work(argument) or self.types.holds_work(argument.type):
                        self.stores.append((field, argument, function))

    def note_assignment(self, operator, function):
        parts = children(operator)
        if len(parts) != 2:
            return
        field = self.member_held(parts[0], function)
        if field is not None and "=" in [t.spelling for t in operator.get_tokens()]:
            self.stores.append((field, parts[1], function))

    def note_aggregate(self, braces, function):
        """A member of an aggregate of ours filled where it is made: by its designator
        (`Options options{.on_availability = work}`) or its place."""
        type_ = braces.type.get_canonical()
        if type_.kind != T.RECORD:
            return
        decl = type_.get_declaration()
        if kind(decl) not in CLASSES or not self.ours(decl):
            return
        decl = decl.get_definition() or decl
        values = [part for part in children(braces) if kind(part) not in NAMES]
        fields = [part for part in children(decl) if kind(part) == K.FIELD_DECL]
        designated = []
        for value in values:
            parts = children(value) if kind(value) in (K.UNEXPOSED_EXPR, None) else []
            designators = [part for part in parts if kind(part) == K.MEMBER_REF]
            if designators and len(parts) > len(designators):
                designated.append((designators[-1].referenced, parts[-1]))
        if not designated and not any(kind(part) == K.CXX_BASE_SPECIFIER for part in children(decl)):
            designated = list(zip(fields, values))
        for field, value in designated:
            if field is not None and kind(field) == K.FIELD_DECL and self.types.holds_work(field.type):
                self.stores.append((field, value, function))

    def note_member_initialisers(self, constructor):
        parts = children(constructor)
        for number, part in enumerate(parts[:-1]):
            ref = part.referenced if kind(part) == K.MEMBER_REF else None
            if ref is not None and kind(ref) == K.FIELD_DECL and self.types.holds_work(ref.type):
                value = parts[number + 1]
                if kind(value) not in NAMES and kind(value) not in (K.MEMBER_REF, K.COMPOUND_STMT):
                    self.stores.append((ref, value, constructor))

    @staticmethod
    def initialisers(variable):
        return [child for child in children(variable) if kind(child) not in NAMES]

    def assigned(self, variable, function):
        """The values assigned to a local in the function it belongs to: by `=`, stored into it,
        swapped into it (`turn.swap(state_->ready)`), and for a loop's variable, its range."""
        if function is None:
            return []
        index = self.assignments.get(function.hash)
        if index is None:
            index = self.assignments[function.hash] = {}
            for node in function.walk_preorder():
                k = kind(node)
                if k == K.CALL_EXPR and node.spelling == "operator=":
                    nodes = children(node)
                    target = self.local_container(nodes[0]) if nodes else None
                    if target is not None:
                        arguments = list(node.get_arguments())
                        index.setdefault(decl_key(target), []).extend(nodes[1:] if not arguments else arguments[-1:])
                elif k == K.CALL_EXPR and node.spelling in STORING_METHODS:
                    # Stored into a local container (jobs.push_back(work)): one of its values.
                    nodes = children(node)
                    member = unwrapped(nodes[0]) if nodes else None
                    objects = children(member) if member is not None and kind(member) == K.MEMBER_REF_EXPR else []
                    target = self.local_container(objects[0]) if objects else None
                    if target is not None:
                        index.setdefault(decl_key(target), []).extend(node.get_arguments())
                elif k == K.CALL_EXPR and node.spelling == "swap":
                    nodes = children(node)
                    member = unwrapped(nodes[0]) if nodes else None
                    arguments = list(node.get_arguments())
                    if member is not None and kind(member) == K.MEMBER_REF_EXPR and children(member):
                        sides = [children(member)[0]] + arguments[:1]
                    else:
                        sides = arguments[:2]
                    if len(sides) == 2:
                        for side, other in (sides, sides[::-1]):
                            target = self.local_container(side)
                            if target is not None:
                                index.setdefault(decl_key(target), []).append(other)
                elif k == K.CXX_FOR_RANGE_STMT:
                    parts = children(node)
                    if len(parts) >= 2 and kind(parts[0]) == K.VAR_DECL:
                        index.setdefault(decl_key(parts[0]), []).append(parts[1])
                elif k == K.BINARY_OPERATOR:
                    parts = children(node)
                    if len(parts) == 2 and kind(parts[0]) == K.DECL_REF_EXPR and parts[0].referenced is not None:
                        variable_type = parts[0].referenced.type
                        if (
                            self.types.holds_work(variable_type) or function_pointer(variable_type)
                        ) and "=" in [t.spelling for t in node.get_tokens()]:
                            index.setdefault(decl_key(parts[0].referenced), []).append(parts[1])
        return index.get(decl_key(variable), [])

    @staticmethod
    def local_container(expression):
        """The variable `expression` names, itself or by an element (jobs[0]), or None."""
        node = unwrapped(expression)
        if node is not None and kind(node) == K.CALL_EXPR and node.spelling in ("operator[]", "at"):
            parts = children(node)
            node = unwrapped(parts[0]) if parts else None
            if node is not None and kind(node) == K.MEMBER_REF_EXPR and node.spelling == "at":
                parts = children(node)
                node = unwrapped(parts[0]) if parts else None
        if node is None or kind(node) != K.DECL_REF_EXPR or node.referenced is None:
            return None
        return node.referenced if kind(node.referenced) in (K.VAR_DECL, K.PARM_DECL) else None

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
        return self.class_is_or_derives(owner, GUI_THREAD_CALLS[name])

    def class_is_or_derives(self, decl, wanted):
        return self.types.derives(decl, frozenset([wanted])) is not None

    def on_gui_thread(self, callee):
        return self.gui_thread_call(callee) or (
            callee is not None and any(qualified_name(ref) == POST_TO_WINDOW for ref in self.callees(callee))
        )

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

    @staticmethod
    def local(variable):
        """True for a parameter or a variable of a function's own (which a lambda captures), not
        a global or a static."""
        if kind(variable) == K.PARM_DECL:
            return True
        try:
            if variable.storage_class in (ci.StorageClass.STATIC, ci.StorageClass.EXTERN):
                return False
        except ValueError:
            pass
        return kind(variable.semantic_parent) in FUNCTIONS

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
                    if (
                        ref is not None
                        and kind(ref) in (K.VAR_DECL, K.PARM_DECL)
                        and not within(ref, lam)
                        and self.local(ref)
                    ):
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
        """The class whose `this` a function's code sees (or a member's initialiser), or None."""
        if function is not None and kind(function) == K.FIELD_DECL:
            return function.semantic_parent
        while function is not None and kind(function) in FUNCTIONS:
            parent = function.semantic_parent
            if kind(parent) in CLASSES:
                return parent
            return None
        return None

    # -- rule 2 -----------------------------------------------------------------------------
    def callees(self, call):
        """What a call may call: the function it names, or in a template, where the name is
        looked up only once the template is used, each function of that name in sight; through
        a variable that points to a function, what it is given."""
        ref = call.referenced
        if ref is not None and kind(ref) in FUNCTIONS:
            return [ref]
        if ref is not None and kind(ref) == K.VAR_DECL and function_pointer(ref.type):
            return self.functions_held(ref)
        node = call
        for _ in range(4):
            parts = children(node)
            if not parts:
                break
            node = parts[0]
            if kind(node) == K.OVERLOADED_DECL_REF:
                return self.overloads(node)
        return []

    def functions_held(self, variable):
        """The functions a variable of a function's pointer (or reference) type is given: its
        initialiser, and for a local, what its function assigns to it."""
        values = self.initialisers(variable)
        if self.local(variable) and kind(variable.semantic_parent) in FUNCTIONS:
            values += self.assigned(variable, variable.semantic_parent)
        return [target for target in map(function_named, values) if target is not None]

    def invoked_through(self, call):
        """(the function, the index of its first argument) of std::invoke's call of a function it
        is handed by name, address or a variable that points to it (an object comes first for a
        method), or None."""
        ref = call.referenced
        if ref is None or kind(ref) not in FUNCTIONS or qualified_name(ref) not in INVOKERS:
            return None
        arguments = call_arguments(call)
        target = function_named(arguments[0]) if arguments else None
        if target is None and arguments:
            named = unwrapped(arguments[0])
            variable = named.referenced if named is not None and kind(named) == K.DECL_REF_EXPR else None
            held = self.functions_held(variable) if variable is not None and kind(variable) == K.VAR_DECL else []
            target = held[0] if held else None
        if target is None:
            return None
        method = kind(target) == K.CXX_METHOD and not target.is_static_method()
        return target, 2 if method else 1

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

    @staticmethod
    def arguments_of(call):
        arguments = call_arguments(call)
        if arguments or call.referenced is not None:
            return arguments
        # A thread made in a template, whose constructor is chosen only once it is used.
        return [child for child in children(call) if kind(child) not in NAMES]

    def start_arguments(self, call):
        """{argument index: mode} of `call`'s arguments that reach another thread, or None when
        it is no start."""
        invoked = self.invoked_through(call)
        if invoked is not None:
            target, first = invoked
            count = len(call_arguments(call))
            found = self.start_arguments_of(call, target) or {}
            return {index + first: mode for index, mode in found.items() if index + first < count} or None
        for ref in self.callees(call):
            found = self.start_arguments_of(call, ref)
            if found:
                return found
        if call.referenced is None and qualified_name(Types.bare(call.type).get_declaration()) in THREADS:
            if not self.copies_the_thread(call):
                return {index: RUN for index in range(len(self.arguments_of(call)))}
        return self.foreign_callback_arguments(call) or self.starter_member_arguments(call)

    def start_arguments_of(self, call, ref):
        if kind(ref) in FUNCTIONS:
            name = qualified_name(ref)
            if name in STARTS:
                if kind(ref) == K.CONSTRUCTOR and self.copies_the_thread(call):
                    return None
                indexes = STARTS[name] if STARTS[name] is not None else range(len(self.arguments_of(call)))
                return {index: RUN for index in indexes}
            marks = self.marked_parameters(ref)
            if marks:
                return {index: RUN for index in marks}
            forwarded = self.forwarded_marks(call, ref)
            if forwarded:
                return forwarded
            if ref.spelling in STARTER_NAMES:
                return {index: RUN for index in range(len(call_arguments(call)))}
            slots = {}
            for key in self.callee_keys(ref):
                for index, mode in self.start_parameters.get(key, {}).items():
                    slots[index] = stronger(slots.get(index), mode)
            if slots:
                return slots
        return None

    def forwarded_marks(self, call, ref):
        """The arguments a standard maker (std::make_unique) hands to a constructor that marks
        them as running on a thread of their own."""
        offset = FORWARDING_MAKERS.get(qualified_name(ref))
        if offset is None:
            return None
        made = Types.bare(call.type)
        if made.get_num_template_arguments() < 1:
            return None
        decl = made.get_template_argument_type(0).get_canonical().get_declaration()
        if kind(decl) not in CLASSES:
            return None
        decl = decl.get_definition() or decl
        count = len(list(call.get_arguments())) - offset
        slots = {}
        for constructor in children(decl):
            if kind(constructor) == K.CONSTRUCTOR and len(parameters_of(constructor)) >= count:
                for index in self.marked_parameters(constructor):
                    if index < count:
                        slots[index + offset] = RUN
        return slots

    def foreign_callback_arguments(self, call):
        """{argument index: RUN} of a call that hands a callback (and its data) to curl or to
        libmpv, whose threads call it, or None."""
        ref = call.referenced
        if ref is None:
            return None
        if kind(ref) == K.FUNCTION_DECL and ref.spelling == CURL_SETOPT:
            arguments = list(call.get_arguments())
            option = unwrapped(arguments[1]) if len(arguments) == 3 else None
            if option is not None and kind(option) == K.DECL_REF_EXPR and CURL_THREAD_OPTIONS.match(option.spelling):
                return {2: RUN}
            return None
        if not self.libmpv_function(ref):
            return None
        function_type = ref.type.get_canonical()
        if function_type.kind == T.POINTER:
            function_type = function_type.get_pointee().get_canonical()
        if function_type.kind != T.FUNCTIONPROTO:
            return None
        callbacks, data = set(), set()
        for index, type_ in enumerate(function_type.argument_types()):
            type_ = type_.get_canonical()
            if type_.kind == T.POINTER and type_.get_pointee().kind in (T.FUNCTIONPROTO, T.FUNCTIONNOPROTO):
                callbacks.add(index)
            elif type_.kind == T.POINTER and type_.get_pointee().kind == T.VOID:
                data.add(index)
        # The user data of a call that sets a callback is what that callback is given.
        return {index: RUN for index in callbacks | data} if callbacks else None

    @staticmethod
    def libmpv_function(ref):
        """A function of libmpv's client API, or a pointer to one (decltype(&::mpv_...))."""
        if kind(ref) == K.FUNCTION_DECL:
            return "/mpv/" in (file_of(ref) or "")
        return kind(ref) in (K.FIELD_DECL, K.VAR_DECL) and "(&::mpv_" in ref.type.spelling.replace(" ", "")

    def starter_member_arguments(self, call):
        if call.spelling == "operator()":
            # A callable kept under a starter's name (a std::function member called start_thread).
            for node in call.walk_preorder():
                if kind(node) in (K.MEMBER_REF_EXPR, K.DECL_REF_EXPR) and node.spelling in STARTER_NAMES:
                    return {index: RUN for index in range(len(call_arguments(call)))}
                if kind(node) in (K.MEMBER_REF_EXPR, K.DECL_REF_EXPR):
                    break
        return None

    def copies_the_thread(self, call):
        arguments = self.arguments_of(call)
        return len(arguments) == 1 and qualified_name(Types.bare(arguments[0].type).get_declaration()) in THREADS

    def start_count(self):
        return sum(len(slots) + sum(mode == RUN for mode in slots.values()) for slots in self.start_parameters.values())

    def check_starts(self):
        # A function that hands its parameter to a start is a start for the calls this file
        # makes of it, and a member that holds work for a thread is one for what is stored in
        # it: go round until no new one is found.
        while True:
            before = self.start_count()
            for call, function, parents in self.calls:
                slots = self.start_arguments(call)
                if not slots:
                    continue
                if os.path.realpath(file_of(call) or "") in self.declaring:
                    self.report(call, "a thread starts in a header the check reads as declarations only: "
                                "take it off DECLARING_HEADERS")
                arguments = self.arguments_of(call)
                callee = call.referenced
                method = callee is not None and kind(callee) in (K.CXX_METHOD, K.CONSTRUCTOR) and self.ours(callee)
                for index, mode in sorted(slots.items()):
                    if index < len(arguments) and (call.hash, index, mode) not in self.checked:
                        self.checked.add((call.hash, index, mode))
                        # A method hands a parameter of its own to one of its class that marks
                        # it (a queue's public submit to its private put): the interface must
                        # say so too.
                        marks = method and index in self.marked_parameters(callee)
                        self.check_work_as_used(arguments[index], function, mode, ("method", callee) if marks else None)
            for number, (field, value, function) in enumerate(self.stores):
                mode = self.start_parameters.get(self.field_key(field), {}).get(0)
                if mode and ("store", number, mode) not in self.checked:
                    self.checked.add(("store", number, mode))
                    # A member no declaration marks is known to run on a thread by the code
                    # that runs it: the functions that fill it from their parameters must say so.
                    self.check_work_as_used(value, function, mode, ("member", field) if not marked(field) else None)
            if self.start_count() == before:
                break

    def check_work_as_used(self, expression, function, mode, keeping):
        """Reads work handed to a start (or stored for one), in a class template's code as each
        use of the template makes it: a method reached only through a virtual is never made by
        a call this file reads."""
        self.keeping = keeping
        try:
            uses = self.template_uses(self.class_template_of(function)) if function is not None else []
            if not uses:
                self.check_work(expression, function, frozenset(), mode)
            for _, bindings in uses:
                self.types.bind(bindings)
                try:
                    self.check_work(expression, function, frozenset(), mode)
                finally:
                    self.types.bind({})
        finally:
            self.keeping = None

    @staticmethod
    def class_template_of(function):
        """The class template whose code `function` is (a method of it, or of a class in it), or
        None."""
        owner = function.semantic_parent if kind(function) in FUNCTIONS else None
        for _ in range(4):
            if owner is None or kind(owner) not in CLASSES:
                return None
            if kind(owner) in (K.CLASS_TEMPLATE, K.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION):
                return owner
            owner = owner.semantic_parent
        return None

    def check_type(self, cursor, type_, what):
        found = self.types.problem(type_)
        if found:
            self.report(cursor, f"work handed to a thread {what} {found[1]}: {ADVICE}")

    def check_work(self, expression, function, seen, mode):
        """Reads an expression handed to a thread start (`mode`: whether it runs there or is
        only carried there)."""
        k = kind(expression)
        named = unwrapped(expression)
        if named is not None and kind(named) == K.UNARY_OPERATOR and named.type.get_canonical().kind == T.POINTER:
            # A function handed over by its address (a C callback), as by its name; the address
            # of a method (a member pointer) is no callback of its own.
            operand = [unwrapped(part) for part in children(named)]
            if len(operand) == 1 and operand[0] is not None and kind(operand[0]) == K.DECL_REF_EXPR:
                target = operand[0].referenced
                if target is not None and (
                    kind(target) == K.FUNCTION_DECL or (kind(target) == K.CXX_METHOD and target.is_static_method())
                ):
                    named = operand[0]
        if named is not None and kind(named) == K.DECL_REF_EXPR and named.referenced is not None and kind(
            named.referenced
        ) in (K.FUNCTION_DECL, K.CXX_METHOD):
            # A function handed over by its name: its code is the work's.
            if mode == RUN:
                self.read_as_work(named.referenced, named)
            return
        parts = children(expression) if k in (K.UNEXPOSED_EXPR, None) else []
        if len(parts) == 1 and parts[0].type.get_canonical() == expression.type.get_canonical():
            # A cast that changes nothing but the value's category: what it casts is what goes.
            self.check_work(parts[0], function, seen, mode)
            return
        if k in (K.UNEXPOSED_EXPR, None, K.CSTYLE_CAST_EXPR, K.CXX_STATIC_CAST_EXPR, K.CXX_REINTERPRET_CAST_EXPR):
            # A pointer made a void* (a C callback's user data) is what it pointed to.
            canonical = expression.type.get_canonical()
            if canonical.kind == T.POINTER and canonical.get_pointee().kind == T.VOID:
                operand = [part for part in children(expression) if kind(part) not in NAMES]
                if len(operand) == 1 and operand[0].type.get_canonical().kind == T.POINTER:
                    self.check_work(operand[0], function, seen, mode)
                    return
        if k == K.LAMBDA_EXPR:
            self.check_worker_lambda(expression, function, seen, mode)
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
                # The member's value is handed over, read here; what holds it stays here. What is
                # stored in it is work for the thread too.
                self.check_type(expression, ref.type, f"holds the member '{ref.spelling}' of type")
                if self.types.holds_work(ref.type):
                    self.member_reaches_a_start(ref, mode)
                return
        if k == K.DECL_REF_EXPR:
            ref = expression.referenced
            if ref is not None and kind(ref) in (K.VAR_DECL, K.PARM_DECL):
                self.check_type(expression, ref.type, f"holds '{ref.spelling}' of type")
                self.trace(expression, ref, function, seen, mode)
                return
        callee = None
        if k == K.CALL_EXPR:
            self.check_returned_work(expression, seen, mode)
            callee = expression.referenced
        for child in expression.get_children():
            named = unwrapped(child)
            if callee is not None and named is not None and kind(named) == K.DECL_REF_EXPR:
                if named.referenced == callee:
                    continue  # the function called, here, not handed over
            self.check_work(child, function, seen, mode)

    def plain_value(self, type_):
        return not self.types.holds_work(type_)

    def check_thread_method_as_used(self, method):
        """A thread's method of a class template is read as each use of the template makes it
        (the use's types for its parameters: a window for `Window`, a window class for a base),
        as nothing calls it by name to make it; with no use in sight, as it is written."""
        template = method.semantic_parent
        if kind(template) not in (K.CLASS_TEMPLATE, K.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION):
            self.check_thread_method(method)
            return
        uses = self.template_uses(template)
        if not uses:
            self.check_thread_method(method)
        for spelling, bindings in uses:
            self.types.bind(bindings)
            try:
                self.check_thread_method(method, spelling)
            finally:
                self.types.bind({})

    def template_uses(self, template):
        """(spelling, bindings) of each use of a class template of ours in this file's types: a
        variable's, a member's, a base's, what a call or new gives (std::make_unique<T<A>>())."""
        if template is None:
            return []
        wanted = decl_key(template)
        if wanted in self.uses_found:
            return self.uses_found[wanted]
        if self.types_seen is None:
            self.types_seen = []
            for top in self.tu.cursor.get_children():
                if not self.ours(top):
                    continue
                for node in top.walk_preorder():
                    if kind(node) in TYPED_KINDS:
                        self.types_seen.append(node.type)
                    elif kind(node) in (K.TYPEDEF_DECL, K.TYPE_ALIAS_DECL):
                        self.types_seen.append(node.underlying_typedef_type)
        parameters = [part for part in children(template) if kind(part) in TEMPLATE_PARAMETERS]
        found = {}

        def visit(type_, depth):
            type_ = Types.bare(type_)
            if depth > 4 or type_.kind == T.INVALID:
                return
            decl = type_.get_declaration()
            count = type_.get_num_template_arguments()
            if kind(decl) in CLASSES and count > 0:
                made_of = ci.conf.lib.clang_getSpecializedCursorTemplate(decl)
                if made_of is not None and decl_key(made_of) == wanted and type_.spelling not in found:
                    bindings = {}
                    for index, parameter in enumerate(parameters[:count]):
                        argument = type_.get_template_argument_type(index)
                        if kind(parameter) == K.TEMPLATE_TYPE_PARAMETER and argument.kind != T.INVALID:
                            bindings[parameter.type.get_canonical().spelling] = argument
                    if bindings and not any(Types.dependent(argument) for argument in bindings.values()):
                        found[type_.spelling] = bindings
            for index in range(max(count, 0)):
                argument = type_.get_template_argument_type(index)
                if argument.kind != T.INVALID:
                    visit(argument, depth + 1)

        for type_ in self.types_seen:
            visit(type_, 0)
        self.uses_found[wanted] = sorted(found.items())
        return self.uses_found[wanted]

    def check_thread_method(self, method, as_used=None):
        """A method whose body runs on a thread of its own (a wxThread's Entry, an override of a
        method whose declaration says so) is read as work: its `this` and its code."""
        owner = method.semantic_parent
        what = self.types.gui_class(owner) if kind(owner) in CLASSES else None
        if what:
            self.report(
                method,
                f"{owner.spelling}::{method.spelling} runs on another thread in this of {as_used or owner.spelling} "
                f"({what}): {ADVICE}",
            )
        body = function_body(method)
        if body is not None:
            self.check_worker_code(body, method, body, True)

    def check_returned_work(self, call, seen, mode):
        """Work a function of ours makes and returns is read where it is made."""
        ref = call.referenced
        if ref is None or kind(ref) not in (K.FUNCTION_DECL, K.CXX_METHOD, K.CONVERSION_FUNCTION):
            return
        definition = ref if ref.is_definition() else ref.get_definition()
        if definition is None or not self.ours(definition):
            return
        key = "returned:" + self.function_key(definition)
        if key in seen:
            return
        for value in self.returned(definition):
            self.check_work(value, definition, seen | {key}, mode)

    @staticmethod
    def returned(function):
        """What a function's return statements give (those of its lambdas aside)."""
        found = []
        stack = [function]
        while stack:
            for child in stack.pop().get_children():
                k = kind(child)
                if k == K.RETURN_STMT:
                    found += children(child)
                elif k != K.LAMBDA_EXPR:
                    stack.append(child)
        return found

    def check_this(self, cursor, function, how):
        owner = self.this_class(function)
        if owner is not None:
            derived = self.types.toolkit_class(owner)
            if derived:
                self.report(cursor, f"work handed to a thread {how} this of {owner.spelling} (a {derived}): {ADVICE}")

    def trace(self, use, variable, function, seen, mode):
        """Follows a callable kept in a local to what it was made of, and a parameter to the
        function's own callers."""
        key = decl_key(variable)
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
                        self.reaches_a_start(owner, index, mode)
            return
        if not self.types.holds_work(variable.type):
            return
        for value in self.initialisers(variable) + self.assigned(variable, function):
            self.check_work(value, function, seen, mode)

    def check_worker_lambda(self, lam, function, seen, mode):
        # What it holds: each capture by its type, callables it holds by what they were made of,
        # and whether they run on the thread (named in its code) or are only carried there.
        body = self.lambda_body(lam)
        followed = set()
        for capture, type_ in self.captured_values(lam):
            self.check_type(capture, type_, f"captures '{capture.spelling}' of type")
            ref = capture.referenced
            if ref is None or kind(ref) not in (K.VAR_DECL, K.PARM_DECL) or decl_key(ref) in followed:
                continue
            followed.add(decl_key(ref))
            how = mode
            if mode == RUN and self.types.holds_work(ref.type) and body is not None:
                how = RUN if self.runs_on_the_thread(ref, body) else CARRY
            if not within(ref, lam):
                self.trace(capture, ref, function, seen, how)
            elif kind(capture) == K.VARIABLE_REF and self.types.holds_work(ref.type):
                # An init-capture: what it is made of (a callable moved or copied into it).
                for value in self.initialisers(ref):
                    self.check_work(value, function, seen, how)
        this = self.this_capture(lam)
        if this is not None:
            self.check_this(this, function, "captures")
        # Its own code, where it runs on the thread.
        if mode == RUN and body is not None:
            self.check_worker_code(body, function, body, True)

    def uses(self, variable, scope):
        """Where `scope` names `variable`, with the nodes above each, outside the lambdas it
        hands to the GUI thread."""
        key = decl_key(variable)
        found = []

        def visit(node, parents):
            for child in node.get_children():
                k = kind(child)
                if k == K.LAMBDA_EXPR and self.on_gui_thread(self.straight_callee(list(parents) + [node])):
                    continue
                if k == K.DECL_REF_EXPR and child.referenced is not None and decl_key(child.referenced) == key:
                    found.append((child, parents + (node,)))
                visit(child, parents + (node,))

        visit(scope, ())
        return found

    def runs_on_the_thread(self, variable, scope, depth=0):
        """Whether the work whose code is `scope` calls the callable `variable` (or hands it to
        what calls it), rather than only carrying it into what it posts to the GUI thread."""
        key = (decl_key(variable), scope.hash)
        if key in self.runs:
            return self.runs[key]
        if depth > 6:
            return True
        self.runs[key] = False  # while it is read: a cycle calls nothing more
        found = any(self.use_runs(use, parents, scope, depth) for use, parents in self.uses(variable, scope))
        self.runs[key] = found
        return found

    def use_runs(self, use, parents, scope, depth):
        node = use
        for parent in reversed(parents):
            k = kind(parent)
            if k in (K.UNEXPOSED_EXPR, K.PAREN_EXPR, None):
                node = parent
                continue
            if k == K.VAR_DECL:
                # Copied into a local: what becomes of the copy.
                return self.runs_on_the_thread(parent, scope, depth + 1)
            if k == K.CXX_FOR_RANGE_STMT:
                # Walked by a loop (for (auto& job : jobs)): what becomes of each element.
                parts = children(parent)
                if parts and kind(parts[0]) == K.VAR_DECL and parts[0] != node:
                    return self.runs_on_the_thread(parts[0], scope, depth + 1)
                return False
            if k == K.LAMBDA_EXPR:
                # Moved into an init-capture of a lambda the work keeps: what that lambda does with
                # it (a plain capture's uses are its body's, read as the work's own).
                parts = children(parent)
                for number, part in enumerate(parts):
                    if part == node and number > 0 and kind(parts[number - 1]) == K.VARIABLE_REF:
                        body = self.lambda_body(parent)
                        inner = parts[number - 1].referenced
                        if inner is None or body is None:
                            return False
                        return self.runs_on_the_thread(inner, body, depth + 1)
                return False
            if k != K.CALL_EXPR:
                return False
            ref = parent.referenced
            parts = children(parent)
            if ref is not None and (
                qualified_name(ref) in ("std::move", "std::forward")
                or (kind(ref) == K.CONSTRUCTOR and qualified_name(ref.semantic_parent) in CALLABLE_TYPES)
            ):
                node = parent
                continue
            if parts and parts[0] == node:
                if parent.spelling == "operator()" or (ref is not None and kind(ref) in (K.VAR_DECL, K.PARM_DECL)):
                    return True  # called (in a template, by the variable's own name)
                if parent.spelling in ("operator*", "operator->", "value"):
                    node = parent
                    continue
                return False  # tested, compared, asked
            arguments = call_arguments(parent)
            index = next((number for number, argument in enumerate(arguments) if argument == node), None)
            if index is None or self.on_gui_thread(parent) or self.start_arguments(parent):
                return False
            if parent.spelling == "operator()":
                return True  # handed to a callable of the work's, which may call it
            callees = self.callees(parent)
            if not callees:
                return True
            for callee in callees:
                definition = callee if callee.is_definition() else callee.get_definition()
                if definition is None or not self.ours(definition) or kind(definition) == K.FUNCTION_TEMPLATE:
                    return True  # a function it cannot read may call it
                parameters = list(definition.get_arguments())
                body = function_body(definition)
                if index >= len(parameters) or body is None:
                    return True
                if self.runs_on_the_thread(parameters[index], body, depth + 1):
                    return True
            return False
        return False

    # -- rule 3: the code that runs on the thread -------------------------------------------
    def check_worker_code(self, node, function, scope, runs, parents=(), via=None):
        """Reads code that runs on the thread (`runs`; else code the work holds that may run
        elsewhere, read only for the wxWeakRefs and the toolkit members it names)."""
        for child in node.get_children():
            k = kind(child)
            if k == K.LAMBDA_EXPR:
                chain = tuple(parents) + (node,)
                where = self.where_it_runs(child, chain, scope)
                inner_body = self.lambda_body(child)
                for part in children(child):
                    # Its captures are made here.
                    if part != inner_body and not self.check_worker_code_node(part, function, runs, via):
                        self.check_worker_code(part, function, scope, runs, chain + (child,), via)
                if inner_body is not None and where != "gui":
                    self.check_worker_code(inner_body, function, scope, runs and where == "here", chain + (child,), via)
                continue
            if self.check_worker_code_node(child, function, runs, via):
                continue
            self.check_worker_code(child, function, scope, runs, tuple(parents) + (node,), via)

    def where_it_runs(self, lam, chain, scope):
        """Where a lambda made by the work runs: "gui" (handed straight to the GUI thread),
        "here" (called by the work, or by the standard library for it), else "elsewhere"."""
        callee = self.straight_callee(list(chain))
        if callee is not None:
            if self.on_gui_thread(callee):
                return "gui"
            if callee.spelling == "operator()" and children(callee) and within(lam, children(callee)[0]):
                return "here"
            refs = self.callees(callee)
            if refs and all(qualified_name(ref).startswith("std::") for ref in refs):
                return "here"
            return "elsewhere"
        for node in reversed(chain):
            if kind(node) == K.VAR_DECL:
                return "here" if decl_key(node) in self.invoked_locals(scope) else "elsewhere"
            if kind(node) not in (K.UNEXPOSED_EXPR, K.CALL_EXPR, None):
                break
        return "elsewhere"

    def invoked_locals(self, scope):
        found = self.invoked.get(scope.hash)
        if found is None:
            found = self.invoked[scope.hash] = set()
            for node in scope.walk_preorder():
                if kind(node) == K.CALL_EXPR and node.spelling == "operator()":
                    parts = children(node)
                    target = unwrapped(parts[0]) if parts else None
                    if target is not None and kind(target) == K.DECL_REF_EXPR and target.referenced is not None:
                        found.add(decl_key(target.referenced))
                elif kind(node) == K.CALL_EXPR and node.referenced is not None and kind(node.referenced) == K.VAR_DECL:
                    found.add(decl_key(node.referenced))  # in a template, called by its own name
        return found

    @staticmethod
    def member_object(member):
        """How a member is reached: "this", "value" (of a variable of the work's own) or
        "pointer" (through any other pointer or reference)."""
        parts = children(member)
        while parts and kind(parts[0]) in (K.UNEXPOSED_EXPR, K.PAREN_EXPR, None) and children(parts[0]):
            parts = children(parts[0])
        if not parts or kind(parts[0]) == K.CXX_THIS_EXPR:
            return "this"
        holder = parts[0]
        by_value = holder.type.get_canonical().kind not in (T.POINTER, T.LVALUEREFERENCE, T.RVALUEREFERENCE)
        if kind(holder) == K.DECL_REF_EXPR and holder.referenced is not None:
            variable_type = holder.referenced.type.get_canonical().kind
            if variable_type not in (T.POINTER, T.LVALUEREFERENCE, T.RVALUEREFERENCE):
                return "value"
        if kind(holder) == K.MEMBER_REF_EXPR and by_value:
            return FileCheck.member_object(holder)
        if kind(holder) == K.CALL_EXPR and by_value and holder.spelling != "operator->":
            return "value"
        return "pointer"

    def check_worker_code_node(self, node, function, runs, via):
        """Reports what one node of the work's code must not do; True when it did (its parts
        are then not read again)."""
        k = kind(node)
        if k in NAMES or k == K.OVERLOADED_DECL_REF:
            return False
        where = f" (in '{via}', which the work calls)" if via else ""
        found = self.types.problem(node.type) if k not in (K.CALL_EXPR,) or node.type.kind != T.VOID else None
        if found and found[0] == "weak":
            self.report(node, f"work handed to a thread names a wxWeakRef ({found[1]}){where}", True)
            return True
        if k == K.MEMBER_REF_EXPR:
            ref = node.referenced
            if ref is not None and kind(ref) == K.FIELD_DECL:
                member = self.types.problem(ref.type)
                how = self.member_object(node) if member else None
                if how == "this" or (runs and how == "pointer"):
                    self.report(
                        node,
                        f"work handed to a thread reaches the member '{ref.spelling}' of type {member[1]}{where}",
                        True,
                    )
                    return True
        if not runs:
            return False
        if k == K.CALL_EXPR:
            reached, by_result = self.gui_reach(node)
            if reached:
                self.report(node, f"work handed to a thread reaches {reached}{where}: {GUI_ADVICE}", True)
                # What gives a window may have been handed one (a reference, a token): read on.
                if not by_result:
                    return True
            self.note_invoked_members(node, function)
            self.follow(node)
        elif k == K.DECL_REF_EXPR:
            ref = node.referenced
            if ref is not None and kind(ref) == K.VAR_DECL and Types.from_toolkit(ref):
                made = self.types.gui_type(ref.type)
                if made:
                    text = f"work handed to a thread reaches {ref.spelling}, {made}{where}: {GUI_ADVICE}"
                    self.report(node, text, True)
                    return True
        return False

    def thread_safe(self, ref):
        owner = THREAD_SAFE_TOOLKIT_CALLS.get(ref.spelling, False)
        if owner is False:
            return False
        if owner is None:
            return kind(ref) == K.FUNCTION_DECL and Types.from_toolkit(ref)
        return self.class_is_or_derives(ref.semantic_parent, owner)

    def gui_reach(self, call):
        """What of the toolkit's GUI a call reaches (or None), and whether only by what it
        gives."""
        ref = call.referenced
        if ref is None and self.types.bindings:
            return self.dependent_gui_reach(call), False
        if ref is None or kind(ref) not in FUNCTIONS or self.thread_safe(ref):
            return None, False
        owner = ref.semantic_parent
        toolkit = Types.from_toolkit(ref)
        what = self.types.gui_class(owner) if kind(owner) in CLASSES else None
        # Our own classes' static helpers need no object; the toolkit's (the finders) read its
        # state.
        if what and (toolkit or kind(ref) == K.CONSTRUCTOR or not ref.is_static_method()):
            return f"{owner.spelling}::{ref.spelling} ({what})", False
        if toolkit and kind(ref) == K.FUNCTION_DECL and ref.spelling in GUI_FUNCTIONS:
            return f"{ref.spelling} (a call of the GUI thread)", False
        if kind(ref) not in (K.CONSTRUCTOR, K.DESTRUCTOR):
            made = self.types.gui_type(call.type)
            if made:
                return f"{ref.spelling}, which gives {made}", True
        return None, False

    def dependent_gui_reach(self, call):
        """What of the toolkit's GUI a call of a class template's code reaches once a use gives
        its parameters (`page_->Refresh()` with a window for `Window`), or None."""
        parts = children(call)
        member = parts[0] if parts else None
        if member is None or kind(member) != K.MEMBER_REF_EXPR:
            return None
        objects = children(member)
        names = [token.spelling for token in member.get_tokens() if token.kind == ci.TokenKind.IDENTIFIER]
        if not objects or not names:
            return None
        type_ = self.types.bound(objects[0].type)
        decl = type_.get_declaration()
        what = self.types.gui_class(decl) if kind(decl) in CLASSES else None
        if what is None or (names[-1] in THREAD_SAFE_TOOLKIT_CALLS and Types.from_toolkit(decl)):
            return None
        return f"{type_.spelling}::{names[-1]} ({what})"

    def note_invoked_members(self, call, function):
        """A member that holds work and is called here runs on the thread: whatever is stored
        in it is work for the thread (a work queue's jobs)."""
        if call.spelling != "operator()":
            return
        parts = children(call)
        if parts:
            for field in self.members_in(parts[0], function, frozenset()):
                self.member_reaches_a_start(field, RUN)

    def members_in(self, expression, function, seen):
        for node in expression.walk_preorder():
            k = kind(node)
            ref = node.referenced if k in (K.MEMBER_REF_EXPR, K.DECL_REF_EXPR) else None
            if ref is None:
                continue
            if k == K.MEMBER_REF_EXPR and kind(ref) == K.FIELD_DECL and self.types.holds_work(ref.type):
                yield ref
            elif k == K.DECL_REF_EXPR and kind(ref) == K.VAR_DECL and decl_key(ref) not in seen:
                if self.types.holds_work(ref.type):
                    for value in self.initialisers(ref) + self.assigned(ref, function):
                        yield from self.members_in(value, function, seen | {decl_key(ref)})

    def follow(self, call):
        """Reads a function of the same file the work calls as code of the work, once."""
        self.read_as_work(call.referenced, call, same_file=True)

    def read_as_work(self, ref, use, same_file=False):
        """Reads the code of a function of ours (called by the work: of the same file) as the
        work's own, once."""
        if ref is None or kind(ref) not in FUNCTIONS or kind(ref) == K.FUNCTION_TEMPLATE:
            return
        definition = ref if ref.is_definition() else ref.get_definition()
        if definition is None or not self.ours(definition) or (same_file and file_of(definition) != file_of(use)):
            return
        if self.types.callable(definition.semantic_parent.type):
            return  # a lambda's own code, read where the lambda is handed over
        # Read again for each use of a class template its code is read as (Types.bind).
        key = self.function_key(definition) + self.types.binding_key
        if key in self.reading:
            return
        if key not in self.reached:
            body = function_body(definition)
            self.reading.add(key)
            self.collectors.append([])
            try:
                if body is not None:
                    self.check_worker_code(body, definition, body, True, (), definition.spelling)
            finally:
                self.reached[key] = self.collectors.pop()
                self.reading.discard(key)
        for event in self.reached[key]:
            self.emit(event)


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
                (re.compile(call_pattern(what, name, owner, texts)), re.compile(rf"\b{re.escape(owner)}\b") if owner and what
                 in ("method", "member") else None, what, name)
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
            "check": digest(SCRIPT),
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
        if record.get("check") != digest(SCRIPT) or record.get("what") != list(what):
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


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--src", required=True)
    parser.add_argument("--shard", help="K/N: read the K-th of N shards of the files, and keep its facts")
    parser.add_argument("--merge", type=int, metavar="N", help="join the facts of N shards")
    parser.add_argument("--part", help="K/M: with --merge, the K-th of M parts of the join, which keeps its facts")
    parser.add_argument(
        "--joined", type=int, metavar="M", help="with --merge: the whole join, of the M parts' facts too"
    )
    parser.add_argument("--facts", help="the folder of the shards' facts (BUILD/thread_handoffs)")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--like", nargs="+", metavar=("SOURCE", "FILE"))
    options = parser.parse_args(argv)
    src = pathlib.Path(options.src).resolve()
    commands = Commands(options.build)
    facts_folder = pathlib.Path(options.facts or pathlib.Path(options.build) / "thread_handoffs")
    started = time.monotonic()
    if options.like:
        like, files = pathlib.Path(options.like[0]).resolve(), [pathlib.Path(f).resolve() for f in options.like[1:]]
        if commands.flags(like) is None:
            raise SystemExit(f"check_thread_handoffs: {like} is not in compile_commands.json")
        reading = Reading(src, [src] + sorted({f.parent for f in files}), lambda source: commands.flags(like))
        reading.read(files)
        # The files given are the whole program here: other callers in the tree are not looked for.
        reading.problems |= pending_problems(reading.facts, joined_starts(reading.facts))
        status = reading.report()
    elif options.merge:
        reading = Reading(src, [src], commands.flags)
        part, parts = (int(n) for n in (options.part or "1/1").split("/"))
        kept = facts_folder / f"join-{part}-of-{parts}.json"
        if options.part:
            # A part that does not finish leaves no facts, never the last run's.
            kept.unlink(missing_ok=True)
        reasons = []
        for shard in range(1, options.merge + 1):
            try:
                record = reading.load(facts_folder / f"shard-{shard}-of-{options.merge}.json", ("shard", shard,
                                      options.merge), f"shard {shard} of {options.merge}")
                if record["sources"] != [str(source) for source in shard_of(src, shard, options.merge)]:
                    raise NotMade(f"shard {shard} of {options.merge} read other files than the tree gives it now: "
                                  "run it again")
            except NotMade as reason:
                reasons.append(str(reason))
        first = reading.unread_callers(joined_starts(reading.facts)) if not reasons else None
        for part_of in range(1, (options.joined or 0) + 1):
            name = f"part {part_of} of {options.joined} of the join"
            try:
                record = reading.load(facts_folder / f"join-{part_of}-of-{options.joined}.json",
                                      ("join", part_of, options.joined), name)
                if first is not None and record.get("share") != [str(s) for s in first[part_of - 1 :: options.joined]]:
                    raise NotMade(f"{name} read other files than the shards' facts give it now: run it again")
            except NotMade as reason:
                reasons.append(str(reason))
        if reasons:
            raise SystemExit(
                "check_thread_handoffs: the join could not be made, it would rest on part of the facts:\n  "
                + "\n  ".join(reasons)
            )
        if options.part:
            share = reading.join_part(part, parts)
            reading.save(kept, ("join", part, parts), share=share)
        else:
            reading.join_all()
        status = reading.report()
    else:
        reading = Reading(src, [src], commands.flags)
        shard, shards = (int(n) for n in (options.shard or "1/1").split("/"))
        kept = facts_folder / f"shard-{shard}-of-{shards}.json"
        if options.shard and not options.list:
            # A shard that does not finish leaves no facts, never the last run's.
            kept.unlink(missing_ok=True)
        files = shard_of(src, shard, shards)
        if options.list:
            print("\n".join(str(f) for f in files))
            return 0
        reading.read(files)
        if options.shard:
            reading.save(kept, ("shard", shard, shards))
        else:
            reading.join_all()
        status = reading.report()
    print(f"{len(reading.sources)} files read in {time.monotonic() - started:.1f} s", file=sys.stderr)
    return status


if __name__ == "__main__":
    try:
        sys.exit(main())
    except SystemExit as stop:
        if isinstance(stop.code, str):
            # The check could not be made (no build, a file not built, a join on part of the
            # facts): no finding, no pass.
            sys.stderr.write(stop.code + "\n")
            sys.exit(2)
        raise
    except BaseException:
        # A fault of the check itself is no finding: say so, apart from exit status 1.
        import traceback

        traceback.print_exc()
        sys.exit(2)
