# SPDX-License-Identifier: MIT
"""What the check says of a type: whether it is, holds or derives from the toolkit's GUI, a
window reference, or work to run; in a class template's code, as a use of it gives its
parameters."""

import re

from .cursors import CALLABLE_TYPES, CLASSES, K, T, children, file_of, kind, place, qualified_name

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
