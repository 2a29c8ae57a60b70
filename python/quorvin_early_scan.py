"""A cheap, conservative test on a compiled module: could early_uses() find anything?

Building the syntax tree of a large module costs more than compiling it, and almost no
module has an early use. The compiled code already holds what the question needs: the
module code, the class bodies and the comprehensions run while the module is imported,
function bodies do not. This scan reads the names those load (with their lines) and the
names the module binds, and answers False only when no use can come before the binding
the syntax tree would find. Whenever it cannot be sure it answers True, and the exact
analysis decides.

It reads modules whose top level runs straight through (imports, assignments, classes,
functions; no if, for, while, try, with or raise there), so that every class and function
is a statement of the module itself. One if statement may end the module (the entry point,
"if __name__ == ..."), as long as it makes no class or function: the exact analysis reads
only what it binds, and its uses read as plain statements only make the answer more
cautious. What the bytecode cannot show is read from the text
outside class and function bodies: code the compiler dropped (a test on a constant),
match statements, and names bound by an annotation alone.
"""

import builtins
import dis
import re
import sys
import unicodedata

# The code layout read here was checked against the exact analysis on this version only;
# other versions take the exact path, and so does -O (PYTHONOPTIMIZE), which drops asserts.
ENABLED = sys.version_info[:2] == (3, 11) and not sys.flags.optimize

_CO_OPTIMIZED = 0x0001
_CO_FUTURE_ANNOTATIONS = 0x1000000
_COMPREHENSIONS = frozenset(("<listcomp>", "<setcomp>", "<dictcomp>", "<genexpr>"))


def _ops(*names):
    return frozenset(dis.opmap[name] for name in names if name in dis.opmap)


_EXTENDED_ARG = dis.opmap["EXTENDED_ARG"]
_CODE = type(compile("", "", "exec"))
_COPY = dis.opmap.get("COPY", -1)
_LOAD_GLOBAL = dis.opmap["LOAD_GLOBAL"]
_BY_NAME = frozenset(dis.hasname)
_BY_SLOT = frozenset(dis.haslocal + dis.hasfree)
_LOAD_CONST = dis.opmap["LOAD_CONST"]
_MAKE_FUNCTION = dis.opmap["MAKE_FUNCTION"]
_MODULE_LOADS = _ops("LOAD_NAME", "LOAD_GLOBAL", "LOAD_FAST", "LOAD_DEREF", "LOAD_CLASSDEREF",
                     "LOAD_CLOSURE")
_MODULE_STORES = _ops("STORE_NAME", "STORE_GLOBAL")
_MODULE_WRITES = _MODULE_STORES | _ops("DELETE_NAME", "DELETE_GLOBAL", "STORE_FAST",
                                        "DELETE_FAST", "STORE_DEREF", "DELETE_DEREF")
# a branch or a raise at the top level of a module or class: not straight code
_BRANCHES = frozenset(dis.hasjrel + dis.hasjabs)
_REFUSED = bytes(sorted(_BRANCHES | _ops("RAISE_VARARGS")))
_RAISE = dis.opmap["RAISE_VARARGS"]
_REFUSED_READ = re.compile(b"[" + re.escape(_REFUSED) + b"]")
_LOAD_BUILD_CLASS = dis.opmap["LOAD_BUILD_CLASS"]
_IF_READ = re.compile(b"[" + re.escape(_REFUSED + bytes([_LOAD_BUILD_CLASS, dis.opmap["LOAD_CONST"]])) + b"]")
_MODULE_READ = re.compile(
    b"[" + re.escape(bytes(sorted(_BY_NAME | _BY_SLOT | {_LOAD_CONST}))) + b"]")

# Text the compiler may have dropped: a test on a constant (the branch it rules out is not
# compiled, with no trace of a branch), a constant before and/or; and a match statement,
# which the exact analysis reads whole.
_KEYWORDS = re.compile(r"(?:if|elif|while|and|or|not|assert|case)\b")
# (a comment runs to the end of its line: one way to match it, so no backtracking into it)
_CONSTANT_AFTER = re.compile(
    r"(?:\s|\\|#[^\n]*(?![^\n])|\(|\)|[-+~]|\bnot\b)*"
    r"""(?:\d|\.\d|\.\.\.|[rRbBuUfF]{0,2}['"]|(?:True|False|None|__debug__)\b|\))""")
_IS_BEFORE = re.compile(r"(?<![\w.])is[ \t]+$")
_CONSTANT_WORDS = frozenset(("True", "False", "None", "__debug__"))
_ANNOTATION_TAIL = r"(?:[\s)\\]|#[^\n]*(?![^\n]))*:(?!=)"
# A last top-level if statement: its own lines and those of its elif and else branches
# are the only ones after it that start at the margin. A break or continue there may make
# the compiler drop what follows it, and a binding with it.
_TOP_LEVEL_IF = re.compile(r"(?<![^\n])if\b")
_BRANCH_LINE = re.compile(r"(?:else|elif)\b|#")
_ENDS_A_BLOCK = re.compile(r"\b(?:break|continue)\b")


def early_use_possible(module, text):
    """False when early_uses() of this module's syntax tree is certainly empty."""
    if not ENABLED:
        return True
    if "\r" in text:
        text = text.replace("\r\n", "\n").replace("\r", "\n")  # lines as the compiler counts
    scan = _DefinitionTimeScan(module, _last_if_line(text))
    if scan.refused or _not_compiled_text(text, scan.left_out):
        return True
    annotated = scan.annotations
    return any(name in scan.bound or (annotated and _annotated(name, text))
               for name in scan.candidates())


class _DefinitionTimeScan:
    """The names the definition-time code of a straight-line module uses and binds."""

    def __init__(self, module, last_if=None):
        self.refused = False
        self.uses = {}            # name -> first line of a use
        self.first_binding = {}   # name -> first line of a module-level store
        self.bound = set()        # a superset of the names the module's statements bind
        self.left_out = []        # (first, last) lines of def bodies: they run later
        self._future = bool(module.co_flags & _CO_FUTURE_ANNOTATIONS)
        # an annotation without a value at the top level binds its name without code
        self.annotations = dis.opmap["SETUP_ANNOTATIONS"] in module.co_code[::2]
        self._read_module(module, last_if)
        for code in _nested(module):
            if self.refused:
                return
            if code.co_name in _COMPREHENSIONS or not code.co_flags & _CO_OPTIMIZED:
                self._read_nested(code)
            elif code.co_name == "<lambda>":
                self._bind_locals(code)  # a walrus in a lambda binds the lambda's local

    def _refuse_unless_straight(self, code, last_if=None, positions=None):
        raw = code.co_code[::2]
        if code.co_exceptiontable or (self._future and dis.opmap["SETUP_ANNOTATIONS"] in raw):
            self.refused = True  # compound statements, or annotations kept as text
        elif _REFUSED_READ.search(raw):
            self.refused = last_if is None or not _branches_only_in_last_if(code, raw, positions, last_if)

    def _use(self, name, line):
        if line < self.uses.get(name, line + 1):
            self.uses[name] = line

    def _read_module(self, module, last_if):
        positions = list(module.co_positions())
        self._refuse_unless_straight(module, last_if, positions)
        if self.refused:
            return
        ops = module.co_code[::2]
        args = module.co_code[1::2]
        referenced = set()
        for match in _MODULE_READ.finditer(ops):
            at = match.start()
            op = ops[at]
            arg = args[at] if not at or ops[at - 1] != _EXTENDED_ARG else _argument(ops, args, at)
            if op == _LOAD_CONST:
                self._leave_out_body(module.co_consts[arg], positions[at])
                continue
            if op in _BY_NAME:
                name = module.co_names[arg >> 1 if op == _LOAD_GLOBAL else arg]
                referenced.add(name)
            else:
                name = module._varname_from_oparg(arg)
            line = positions[at][0] or 0
            if op in _MODULE_LOADS:
                self._use(name, line)
            elif op in _MODULE_WRITES:
                self.bound.add(name)
                if op in _MODULE_STORES and not _after_copy(ops, at):
                    # a walrus in a decorator or default binds nothing of its statement
                    if line < self.first_binding.get(name, line + 1):
                        self.first_binding[name] = line
        if not set(module.co_names) <= referenced:
            # names of code the compiler dropped, in a form the text reading missed
            self.refused = True

    def _leave_out_body(self, const, position):
        """A def's body, but not its first line, which may end the header (defaults,
        annotations); the def's position ends where its body ends."""
        if (type(const) is _CODE and const.co_flags & _CO_OPTIMIZED
                and const.co_name not in _COMPREHENSIONS and const.co_name != "<lambda>"):
            first = const.co_firstlineno
            after = next((line for _, _, line in const.co_lines() if line and line > first),
                         None)
            if after is not None and position[1]:
                self.left_out.append((after + 1, position[1]))

    def _read_nested(self, code):
        """A class body or a comprehension lies inside one statement of the module, and a
        binding before any line of a statement comes before all its uses: every name the
        body mentions, in code the compiler kept or dropped, counts as used on its first
        line."""
        is_class = not code.co_flags & _CO_OPTIMIZED
        if is_class:
            self._refuse_unless_straight(code)
            self._leave_out_methods(code)
        line = code.co_firstlineno
        names = code.co_names + code.co_varnames + code.co_cellvars + code.co_freevars
        uses = self.uses
        for name in names:
            if uses.get(name, line + 1) > line:
                uses[name] = line
        if not is_class:
            self.bound.update(names)  # a comprehension's target binds in its statement

    def _leave_out_methods(self, code):
        """Whole defs in a class body: what their headers evaluate is named in the body's
        names already; what is left is the class's own statements (a class made in it
        keeps its statements too)."""
        ops = code.co_code[::2]
        at = ops.find(_MAKE_FUNCTION)
        if at < 0:
            return
        args = code.co_code[1::2]
        positions = list(code.co_positions())
        while at > 0:
            if ops[at - 1] == _LOAD_CONST:
                const = code.co_consts[_argument(ops, args, at - 1)]
                if const.co_flags & _CO_OPTIMIZED:
                    first, last = positions[at][:2]
                    if first and last:
                        self.left_out.append((first, last))
            at = ops.find(_MAKE_FUNCTION, at + 1)

    def _bind_locals(self, code):
        for each in [code] + list(_nested(code)):
            self.bound.update(each.co_varnames, each.co_cellvars, each.co_freevars)

    def candidates(self):
        """Used names with no module-level binding before the line of the use."""
        found = set()
        for name, line in self.uses.items():
            for each in _spellings(name):
                if not each.isidentifier() or hasattr(builtins, each):
                    continue
                bound_at = self.first_binding.get(each)
                if bound_at is None or bound_at >= line:
                    found.add(each)
        return found


def _argument(ops, args, at):
    arg = args[at]
    shift = 8
    at -= 1
    while at >= 0 and ops[at] == _EXTENDED_ARG:
        arg |= args[at] << shift
        shift += 8
        at -= 1
    return arg


def _last_if_line(text):
    """The first line of an if statement that ends the module, or None."""
    start = len(text)
    while True:
        start = text.rfind("if", 0, start)
        if start < 0:
            return None
        if _TOP_LEVEL_IF.match(text, start):
            break
    rest = text[start:]
    for line in rest.split("\n")[1:]:
        if line[:1] not in ("", " ", "\t") and not _BRANCH_LINE.match(line):
            return None
    if _ENDS_A_BLOCK.search(rest):
        return None
    return text.count("\n", 0, start) + 1


def _branches_only_in_last_if(module, ops, positions, first_line):
    """Whether every branch of the module's code lies on the lines of its last if
    statement, and nothing there raises or makes a class or function."""
    args = module.co_code[1::2]
    for match in _IF_READ.finditer(ops):
        at = match.start()
        op = ops[at]
        line = positions[at][0]
        inside = line is not None and line >= first_line
        if op == _RAISE or (op in _BRANCHES and not inside):
            return False
        if not inside:
            continue
        if op == _LOAD_BUILD_CLASS:
            return False
        if op == _LOAD_CONST:
            const = module.co_consts[_argument(ops, args, at)]
            if (type(const) is _CODE and const.co_flags & _CO_OPTIMIZED
                    and const.co_name not in _COMPREHENSIONS and const.co_name != "<lambda>"):
                return False
    return True


def _after_copy(ops, at):
    at -= 1
    while at >= 0 and ops[at] == _EXTENDED_ARG:
        at -= 1
    return at >= 0 and ops[at] == _COPY


def _nested(code):
    """The code objects made inside a class body, a comprehension or a lambda, outermost
    first; function bodies are not entered."""
    pending = [c for c in code.co_consts if type(c) is _CODE]
    while pending:
        each = pending.pop()
        yield each
        if (each.co_name in _COMPREHENSIONS or each.co_name == "<lambda>"
                or not each.co_flags & _CO_OPTIMIZED):
            pending.extend(c for c in each.co_consts if type(c) is _CODE)


def _spellings(name):
    """The name, and the names it may be the mangled form of inside a class
    (__x becomes _Class__x)."""
    found = [name]
    if name[:1] == "_" and name[1:2] != "_" and not name.endswith("__"):
        at = name.find("__", 2)
        while at > 0:
            if len(name) > at + 2:
                found.append(name[at:])
            at = name.find("__", at + 1)
    return found


def _not_compiled_text(text, left_out):
    """Statements of the module and of its classes that the compiler may not have turned
    into code as written."""
    text = _statement_text(text, left_out)
    for match in _KEYWORDS.finditer(text):
        start = match.start()
        if start and (text[start - 1].isalnum() or text[start - 1] in "_."):
            continue  # part of a longer name
        word = match.group()
        if word == "case":
            if not text[text.rfind("\n", 0, start) + 1:start].strip(" \t\f"):
                return True
            continue
        if word == "not" and _IS_BEFORE.search(text, max(0, start - 8), start):
            continue  # "is not None" tests nothing constant
        if _CONSTANT_AFTER.match(text, match.end()):
            return True
        if word in ("and", "or") and _constant_before(text, start):
            return True
    return False


def _constant_before(text, end):
    """Whether the operand before an and/or at `end` may be a constant."""
    at = end - 1
    while at >= 0 and text[at] in " \t\f\\)\n":
        if text[at] == "\n" and "#" in text[text.rfind("\n", 0, at) + 1:at]:
            return True  # a comment between them: assume the worst
        at -= 1
    if at < 0:
        return False
    if text[at] in "'\"(" or text.endswith("...", 0, at + 1):
        return True
    start = at
    while start >= 0 and (text[start].isalnum() or text[start] in "_."):
        start -= 1
    token = text[start + 1:at + 1]
    return (token[:1].isdigit() or (token[:1] == "." and token[1:2].isdigit())
            or token in _CONSTANT_WORDS)


def _statement_text(text, left_out):
    """The text without the lines of def bodies."""
    if not left_out:
        return text
    lines = text.split("\n")
    pieces = []
    at = 0  # index of the next line to keep
    for first, last in sorted(left_out):
        if first - 1 > at:
            pieces.append("\n".join(lines[at:first - 1]))
        at = max(at, last)
    pieces.append("\n".join(lines[at:]))
    return "\n".join(pieces)


def _annotated(name, text):
    """An annotation without a value binds a name and leaves no trace in the bytecode:
    the name at the start of a statement (or in parentheses there), then a colon."""
    if not text.isascii():
        text = unicodedata.normalize("NFKC", text)  # as the compiler spells names
    for match in re.finditer(re.escape(name) + _ANNOTATION_TAIL, text):
        before = match.start() - 1
        if before >= 0 and (text[before].isalnum() or text[before] in "_."):
            continue
        while before >= 0 and text[before] in " \t\f(\\":
            before -= 1
        if before < 0 or text[before] in "\n;:":
            return True
    return False
