# SPDX-License-Identifier: MIT
"""One parsed file read as a whole: its declarations and calls walked once (the templates of
ours as their uses make them), what is stored in members and locals, and the facts the other
files need of it; its starts are found by Starts and its work judged by Work."""

import os

import clang.cindex as ci

from .cursors import (
    CLASSES,
    FUNCTIONS,
    NAMES,
    RUN,
    RUNS_ON_ITS_OWN_THREAD,
    TEMPLATE_PARAMETERS,
    TYPED_KINDS,
    K,
    T,
    children,
    decl_key,
    file_of,
    function_pointer,
    kind,
    marked,
    place,
    stronger,
    unwrapped,
)
from .starts import Starts
from .toolkit_types import Types
from .work import Work

# The members of a container that store what they are given.
STORING_METHODS = {
    "push_back", "emplace_back", "push_front", "emplace_front", "push", "emplace", "insert",
    "emplace_hint", "try_emplace", "insert_or_assign", "assign",
}


class FileCheck(Starts, Work):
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
