# SPDX-License-Identifier: MIT
"""The starts and the marks: which calls hand work to another thread (the standard library's
threads, the toolkit's, libmpv's and curl's callbacks, and every declaration of ours marked
VT_RUNS_ON_ITS_OWN_THREAD, through an interface, a call operator, std::make_unique or
std::invoke), which functions and members of ours become starts by what they do with their
parameters, and whether each mark stands where the callers see it."""

import os
import re

import clang.cindex as ci

from .cursors import (
    CARRY,
    CLASSES,
    FUNCTIONS,
    NAMES,
    RUN,
    K,
    T,
    call_arguments,
    children,
    decl_key,
    file_of,
    first_declaration,
    function_named,
    function_pointer,
    kind,
    marked,
    overridden_methods,
    parameters_of,
    place,
    qualified_name,
    stronger,
    unwrapped,
)
from .sources import ANNOTATION, text_marks
from .toolkit_types import Types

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


class Starts:
    """The part of a file's reading that finds its starts and judges its marks (a mixin of
    FileCheck, whose state it shares)."""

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
