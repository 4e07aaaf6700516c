# SPDX-License-Identifier: MIT
"""How the check reads libclang's cursors: their kinds, names and places, a call's arguments and
what it calls through, what a method overrides, and a declaration's mark."""

import ctypes

import clang.cindex as ci

K = ci.CursorKind
T = ci.TypeKind

# What libclang reads of the mark a declaration of ours gives a parameter or member whose
# callables run on a thread of their own (base/thread_annotations.h).
RUNS_ON_ITS_OWN_THREAD = "vt::runs_on_its_own_thread"
# How a value reaches a thread: it runs there, or it is only carried there (copied and dropped
# on the thread, run elsewhere: a reply callback the work posts back to the GUI thread).
RUN, CARRY = "run", "carry"

FUNCTIONS = {K.FUNCTION_DECL, K.CXX_METHOD, K.CONSTRUCTOR, K.DESTRUCTOR, K.FUNCTION_TEMPLATE, K.CONVERSION_FUNCTION}
CLASSES = {K.CLASS_DECL, K.STRUCT_DECL, K.CLASS_TEMPLATE, K.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION, K.UNION_DECL}
NAMES = {K.TYPE_REF, K.NAMESPACE_REF, K.TEMPLATE_REF, None}

# The declarations and expressions whose types show the uses of a class template.
TYPED_KINDS = {K.VAR_DECL, K.FIELD_DECL, K.PARM_DECL, K.CALL_EXPR, K.CXX_NEW_EXPR, K.CXX_BASE_SPECIFIER}
TEMPLATE_PARAMETERS = {K.TEMPLATE_TYPE_PARAMETER, K.TEMPLATE_NON_TYPE_PARAMETER, K.TEMPLATE_TEMPLATE_PARAMETER}
CALLABLE_TYPES = {"std::function", "std::move_only_function", "std::_Bind", "std::_Bind_front", "std::packaged_task"}


def kind(cursor):
    """The cursor's kind, or None for the kinds libclang 14's binding does not know."""
    try:
        return cursor.kind
    except ValueError:
        return None


def children(cursor):
    return list(cursor.get_children())


NAMES_SEEN = {}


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
