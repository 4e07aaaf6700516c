# SPDX-License-Identifier: MIT
"""The judgement of work: what a callable handed to a thread holds (each capture by its type,
`this`, the callables it was made of) and what its code reaches there of the toolkit's GUI, and
that a lambda holding a window reference goes straight to the GUI thread."""

import clang.cindex as ci

from .cursors import (
    CALLABLE_TYPES,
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
    function_body,
    kind,
    qualified_name,
    unwrapped,
    within,
)
from .toolkit_types import Types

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


class Work:
    """The part of a file's reading that judges the work its starts are handed (a mixin of
    FileCheck, whose state it shares)."""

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
            return Work.member_object(holder)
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
