"""Reading existing Python source into design items, with `ast` only (nothing is executed).

An import reads a module as it stands (the source layout, `read_source_layout`): its items in
the file's order, each text its own lines as written, so the merge gives the file back byte
for byte. The reading below is for files the merge laid out itself, read back by sync.

In that layout a module text becomes: the module's own code (everything before the first definition,
plus later statements that may move up without changing their meaning), its functions
and classes with their members as items, and an entry point for the statements that
must run after the definitions. Every item keeps its code exactly as written (comments
and decorators above it included), cut out of the source by line; its docstring goes
into the item's docstring field.

The merge writes functions before classes, the class's own code before its nested
classes and those before its members, and the entry point last. Whatever would change
meaning under that order is reported with its line, and the module is still read as far
as it goes.
"""

import ast
import gc
import inspect
import re
import textwrap

FUNCTION_NODES = (ast.FunctionDef, ast.AsyncFunctionDef)
DEFINITION_NODES = (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)
ITEM_ID = re.compile(r"^\|\| Item ID : (\w+) \|\|")
ENUM_BASES = ("Enum", "IntEnum", "StrEnum", "Flag", "IntFlag", "ReprEnum")
EXCEPTION_BASE = re.compile(r"(Error|Exception|Warning|Exit|Interrupt)$")


def _dotted(node):
    """'a.b.c' for a Name/Attribute chain (a Call gives its function's name), else ''."""
    if isinstance(node, ast.Call):
        node = node.func
    parts = []
    while isinstance(node, ast.Attribute):
        parts.append(node.attr)
        node = node.value
    if isinstance(node, ast.Name):
        parts.append(node.id)
        return ".".join(reversed(parts))
    return ""


def _last(name):
    return name.rsplit(".", 1)[-1]


# --- names read and bound, for the order checks -------------------------------------------

class _Names(ast.NodeVisitor):
    """Names one statement reads and binds when it runs (function bodies run later)."""

    def __init__(self, lazy_annotations=False):
        self.lazy_annotations = lazy_annotations  # `from __future__ import annotations`: never evaluated
        self.reads = set()
        self.binds = set()
        self.calls_main = False
        self.star = False
        self.calls = set()  # names called as it runs: their bodies run too

    def visit_Name(self, node):
        if isinstance(node.ctx, ast.Load):
            self.reads.add(node.id)
        else:
            self.binds.add(node.id)

    def visit_Call(self, node):
        if isinstance(node.func, ast.Name):
            self.calls.add(node.func.id)
        self.generic_visit(node)

    def needs(self, body_reads):
        """Every name its run may read, through the bodies of what it calls."""
        return self.reads | body_reads.closure(self.calls)

    def _definition_time(self, node):
        for d in node.decorator_list:
            if isinstance(d, ast.Name):
                self.calls.add(d.id)
            self.visit(d)
        if isinstance(node, ast.ClassDef):
            for b in node.bases:
                self.visit(b)
            for k in node.keywords:
                self.visit(k.value)
            for s in node.body:  # a class body runs at once
                self.visit(s)
        else:
            args = node.args
            for d in args.defaults + [d for d in args.kw_defaults if d is not None]:
                self.visit(d)
            if not self.lazy_annotations:
                for a in args.posonlyargs + args.args + args.kwonlyargs + [args.vararg, args.kwarg]:
                    if a is not None and a.annotation is not None:
                        self.visit(a.annotation)
                if node.returns is not None:
                    self.visit(node.returns)
        self.binds.add(node.name)

    def visit_FunctionDef(self, node):
        self._definition_time(node)

    visit_AsyncFunctionDef = visit_FunctionDef
    visit_ClassDef = visit_FunctionDef

    def visit_AnnAssign(self, node):
        self.visit(node.target)
        if node.value is not None:
            self.visit(node.value)
        if not self.lazy_annotations:
            self.visit(node.annotation)

    def visit_Lambda(self, node):
        for d in node.args.defaults + [d for d in node.args.kw_defaults if d is not None]:
            self.visit(d)

    def visit_Import(self, node):
        for alias in node.names:
            if alias.name == "*":
                self.star = True  # binds names nobody can list: any definition's among them
            else:
                self.binds.add(alias.asname or alias.name.split(".")[0])

    visit_ImportFrom = visit_Import

    def visit_Global(self, node):
        pass

    def visit_Compare(self, node):
        names = [n for n in [node.left] + node.comparators]
        if any(isinstance(n, ast.Name) and n.id == "__name__" for n in names) and any(
                isinstance(n, ast.Constant) and n.value == "__main__" for n in names):
            self.calls_main = True
        self.generic_visit(node)


def _names(node, lazy_annotations=False):
    visitor = _Names(lazy_annotations)
    visitor.visit(node)
    return visitor


class _BodyReads:
    """Global names a function body reads when called, followed through the module's
    own functions and classes (a call at definition time runs them)."""

    def __init__(self, definitions):
        self.definitions = definitions  # name -> node
        self.cache = {}

    def closure(self, calls):
        """The names read by calling `calls`, and by what those call in turn."""
        seen, pending, reads = set(calls), list(calls), set(calls)
        while pending:
            found, called = self._direct(pending.pop())
            reads |= found
            for name in called - seen:
                seen.add(name)
                pending.append(name)
        return reads

    def _direct(self, name):
        if name not in self.cache:
            node = self.definitions.get(name)
            found, called = set(), set()
            if node is not None:
                # a class called makes an instance: its methods may run
                for inner in _walk_run_time(node):
                    if isinstance(inner, ast.Name) and isinstance(inner.ctx, ast.Load):
                        found.add(inner.id)
                    elif isinstance(inner, ast.Call) and isinstance(inner.func, ast.Name):
                        called.add(inner.func.id)
                    elif isinstance(inner, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                        called.update(d.id for d in inner.decorator_list if isinstance(d, ast.Name))
            self.cache[name] = (found, called)
        return self.cache[name]


def _walk_run_time(node):
    """The nodes of a function's body, or of the bodies of a class's methods: what may run
    when it is called. The defaults, annotations and decorators of those ran when they were made."""
    for statement in node.body:
        if isinstance(node, ast.ClassDef) and isinstance(statement, DEFINITION_NODES):
            yield from _walk_run_time(statement)
        else:
            yield from _all_nodes(statement)


def _all_nodes(root):
    """The nodes ast.walk gives, in another order, without a generator for every node."""
    found = []
    stack = [root]
    node_type = ast.AST
    while stack:
        node = stack.pop()
        found.append(node)
        for name in node._fields:
            value = getattr(node, name, None)
            if isinstance(value, list):
                stack.extend(item for item in value if isinstance(item, node_type))
            elif isinstance(value, node_type):
                stack.append(value)
    return found


# --- kinds ---------------------------------------------------------------------------------

def _has_yield(node, text):
    if "yield" not in text:
        return False
    pending = list(node.body)
    while pending:
        inner = pending.pop()
        if isinstance(inner, (ast.Yield, ast.YieldFrom)):
            return True
        if isinstance(inner, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef, ast.Lambda)):
            continue
        pending.extend(ast.iter_child_nodes(inner))
    return False


def _is_decorator_function(node):
    inner = {s.name for s in node.body if isinstance(s, FUNCTION_NODES)}
    if not inner:
        return False
    return any(isinstance(s, ast.Return) and isinstance(s.value, ast.Name) and s.value.id in inner
               for s in node.body)


def function_kind(node, text):
    if isinstance(node, ast.AsyncFunctionDef):
        return "Async Function"
    if _has_yield(node, text):
        return "Generator"
    if _is_decorator_function(node):
        return "Decorator"
    return "Function"


def member_kind(node):
    for d in node.decorator_list:
        name = _dotted(d)
        if name in ("property", "functools.cached_property", "cached_property") or \
                name.endswith((".setter", ".getter", ".deleter")):
            return "Property"
    for d in node.decorator_list:
        name = _last(_dotted(d))
        if name == "staticmethod":
            return "Static Method"
        if name == "classmethod":
            return "Class Method"
    if node.name.startswith("__") and node.name.endswith("__") and len(node.name) > 4:
        return "Magic Method"
    return "Method"


def class_kind(node):
    bases = [_last(_dotted(b)) for b in node.bases]
    if any(b in ENUM_BASES or b.endswith("Enum") for b in bases):
        return "Enum"
    if any(b == "BaseException" or EXCEPTION_BASE.search(b) for b in bases):
        return "Exception"
    if any(_last(_dotted(d)) == "dataclass" for d in node.decorator_list):
        return "Dataclass"
    if "ABC" in bases or any(k.arg == "metaclass" and _last(_dotted(k.value)) == "ABCMeta" for k in node.keywords):
        return "Abstract"
    descriptor = False
    for s in node.body:
        if isinstance(s, FUNCTION_NODES):
            if any(_last(_dotted(d)).startswith("abstract") for d in s.decorator_list):
                return "Abstract"
            descriptor = descriptor or s.name in ("__get__", "__set__")
    if descriptor:
        return "Descriptor"
    if "Mixin" in node.name:
        return "Mixin"
    return "Class"


# --- cutting the source into items ---------------------------------------------------------

def _kept(first, last, skip):
    """The ranges of lines first..last that are in no range of `skip`."""
    kept, start = [], first
    for a, b in sorted(skip):
        if a > b:
            continue
        if min(a - 1, last) >= start:
            kept.append((start, min(a - 1, last)))
        start = max(start, b + 1)
    if start <= last:
        kept.append((start, last))
    return kept


def _string_lines(tree):
    """The lines after the first of every string literal that spans several.

    A node on one line holds no such literal, so its subtree is passed over: most
    statements of a body are one line, and walking them all costs more than the parse.
    """
    lines = set()
    node_type, constant, joined = ast.AST, ast.Constant, ast.JoinedStr
    stack = [tree]
    pop, push = stack.pop, stack.append
    while stack:
        node = pop()
        if isinstance(node, constant):  # no nodes below
            if isinstance(node.value, (str, bytes)) and node.end_lineno and node.end_lineno > node.lineno:
                lines.update(range(node.lineno + 1, node.end_lineno + 1))
            continue
        if isinstance(node, joined) and node.end_lineno and node.end_lineno > node.lineno:
            lines.update(range(node.lineno + 1, node.end_lineno + 1))
        for name in node._fields:
            value = getattr(node, name, None)
            for child in value if isinstance(value, list) else (value,):
                # contexts and operators hold nothing; a node on one line holds no long string
                if isinstance(child, node_type) and child._fields:
                    first = getattr(child, "lineno", None)
                    last = getattr(child, "end_lineno", None)
                    if first is None or last is None or last > first:
                        push(child)
    return lines


class _Module:
    def __init__(self, name, text):
        self.name = name
        self.text = text
        self.lines = text.split("\n")
        self.problems = []
        self.string_lines = None
        self.tree = None

    def report(self, line, text):
        self.problems.append({"line": line, "text": text})

    def _inside_strings(self):
        """Line numbers that continue a string literal (their text is the string's)."""
        if self.string_lines is None:
            self.string_lines = _string_lines(self.tree)
        return self.string_lines

    def cut(self, first, last, column, skip=()):
        """Lines first..last (1-based), without the ranges in `skip`, `column` blanks removed."""
        lines = self.lines
        prefix = " " * column
        # the indentation as written: a definition indented by tabs loses its tabs
        first_text = next((line for line in lines[first - 1:last] if line.strip()), "")
        if column and not first_text[:column].strip() and len(first_text) > column:
            prefix = first_text[:column]
        out = []
        for a, b in _kept(first, last, skip) if skip else ((first, last),):
            for number, line in enumerate(lines[a - 1:b], a):
                if line.startswith(prefix) and line and not line.isspace():
                    kept = line[column:]
                elif not line or line.isspace():
                    kept = ""
                else:
                    kept = line.lstrip(" ")
                if kept != line and number in self._inside_strings():
                    kept = line  # the string's own text: the merge writes it as it stands
                elif line.strip() and "\t" in line[:column] and not line.startswith(prefix):
                    self.report(number, "indentation with tabs cannot be re-indented by the merge")
                out.append(kept)
        return "\n".join(out)


def _docstring(module, node):
    """(docstring, (first, last)) of a docstring standing on lines of its own, else ("", None)."""
    body = node.body
    if not body or not isinstance(body[0], ast.Expr) or not isinstance(body[0].value, ast.Constant) or \
            not isinstance(body[0].value.value, str):
        return "", None
    expr = body[0]
    head = node.lineno if not isinstance(node, ast.Module) else 0
    if expr.lineno == head:
        return "", None
    before = module.lines[expr.lineno - 1][:expr.col_offset]
    after = module.lines[expr.end_lineno - 1][expr.end_col_offset:]
    if before.strip() or (after.strip() and not after.strip().startswith("#")):
        return "", None
    if len(body) > 1 and body[1].lineno == expr.end_lineno:
        return "", None
    first = expr.lineno
    # the blank lines between signature and docstring go with it (the merge writes one there)
    while first - 1 > head and not module.lines[first - 2].strip():
        first -= 1
    text = expr.value.value
    # what ast.get_docstring gives, its common case without the cost of inspect.cleandoc
    text = text.expandtabs().lstrip() if "\n" not in text else inspect.cleandoc(text)
    return text, (first, expr.end_lineno)


def _split_item_id(docstring):
    """A block the merge wrote carries the item's identifier; the docstring follows it."""
    lines = docstring.split("\n")
    match = ITEM_ID.match(lines[0]) if lines else None
    if not match:
        return "", docstring
    rest = lines[2:] if len(lines) > 1 and lines[1].startswith("|| Item Author") else lines[1:]
    return match.group(1), "\n".join(rest).strip()


def _start(node):
    decorators = getattr(node, "decorator_list", None)
    return decorators[0].lineno if decorators else node.lineno


class _AfterMembers:
    """Class statements that must run after members above them. The merge writes a class's
    own code before its members, so such a statement stays in the code of the member above
    it, and so do the statements between them."""

    def __init__(self, lazy_annotations):
        self.lazy_annotations = lazy_annotations
        self.bound = set()  # names of the members above, and what the statements kept with them bind
        self.read = set()  # what those read when the class body runs
        self.unread = []  # members not yet in those sets: most classes never need them

    def add_member(self, first, last):
        self.unread.extend((first,) if first is last else (first, last))

    def statements_to_keep(self, units, position):
        """How many of the statements right after `position` stay with the member above."""
        run = []
        while position + len(run) < len(units) and not isinstance(units[position + len(run)][0],
                                                                   DEFINITION_NODES):
            run.append(_names(ast.Module(body=units[position + len(run)][2], type_ignores=[]),
                              self.lazy_annotations))
        if not run:
            return 0
        for node in self.unread:
            names = _names(node, self.lazy_annotations)
            self.bound |= names.binds
            self.read |= names.reads
        self.unread = []
        taken = 0
        while True:  # what is kept binds and reads more: the statements after it may need it
            bound, read = set(self.bound), set(self.read)
            for names in run[:taken]:
                bound |= names.binds
                read |= names.reads
            more = max((i + 1 for i in range(taken, len(run))
                        if (run[i].reads | run[i].binds) & bound or run[i].binds & read), default=taken)
            if more == taken:
                break
            taken = more
        for names in run[:taken]:
            self.bound |= names.binds
            self.read |= names.reads
        return taken


class _Reader:
    def __init__(self, name, text, with_ids):
        self.module = _Module(name, text)
        self.with_ids = with_ids
        self.lazy_annotations = False

    def _names(self, node):
        return _names(node, self.lazy_annotations)

    def _docstring(self, node, keep_in_code):
        """(docstring, item id, the lines to cut from the code). The block a merge with
        docstrings wrote is cut; a docstring as written stays in the code as well (when
        `keep_in_code`): a merge without docstrings leaves the field out, and programs read
        their docstrings (doctest examples, `__doc__`, help texts)."""
        docstring, lines = _docstring(self.module, node)
        item_id = ""
        if self.with_ids and docstring:
            item_id, docstring = _split_item_id(docstring)
        cut = lines and (item_id or not keep_in_code)
        return docstring, item_id, [lines] if cut else []

    def item(self, node, kind, first, column, children_of=None, last=None):
        """One item: the source lines first..end of `node` (or of `last`), minus its members' lines."""
        module = self.module
        docstring, item_id, skip = self._docstring(node, True)
        if node.decorator_list:
            # the merge writes an empty line between decorators and signature
            skip.extend((n, n) for n in range(node.decorator_list[-1].end_lineno + 1, node.lineno)
                        if not module.lines[n - 1].strip())
        children = []
        if children_of is not None:
            children, member_ranges = children_of(node)
            skip.extend(member_ranges)
        code = module.cut(first, (last or node).end_lineno, column, skip).strip("\n")
        item = {"kind": kind, "title": node.name, "code": code, "line": node.lineno}
        # empty fields stay out: a large package's answer is read faster without them
        if docstring:
            item["docstring"] = docstring
        if item_id:
            item["item_id"] = item_id
        if children:
            item["children"] = children
        return item

    def _first_line(self, node, previous_end):
        """Where a definition's lines begin: the comment lines right above it join it (the
        merge writes an item's comments there); comments a blank line away stay above."""
        start = _start(node)
        lines = self.module.lines
        number = start - 1
        while number > previous_end and lines[number - 1].strip().startswith("#"):
            number -= 1
        return number + 1

    def class_members(self, node, level):
        column = node.body[0].col_offset if node.body else 0
        children, ranges, seen = [], [], []
        units = self._units(node.body, node.body[0].lineno - 1 if node.body else node.lineno)
        after = _AfterMembers(self.lazy_annotations)
        position = 0
        while position < len(units):
            statement, first, _ = units[position]
            position += 1
            if isinstance(statement, FUNCTION_NODES):
                kind = member_kind(statement)
                end_statement = statement
                if kind == "Property":
                    # the setter and deleter of a property stay with its getter
                    while position < len(units) and isinstance(units[position][0], FUNCTION_NODES) and \
                            units[position][0].name == statement.name and member_kind(units[position][0]) == "Property":
                        end_statement = units[position][0]
                        position += 1
                after.add_member(statement, end_statement)
                taken = after.statements_to_keep(units, position)
                last = units[position + taken - 1][2][-1] if taken else end_statement
                children.append(self.item(statement, kind, first, column, last=last))
                ranges.append((first, last.end_lineno))
                seen.append(("member", statement, end_statement))
                seen.extend(("member", u[0], u[2][-1]) for u in units[position:position + taken])
                position += taken
            elif isinstance(statement, ast.ClassDef) and level == 0:
                children.append(self.item(statement, "Nested Class", first, column,
                                          lambda n: self.class_members(n, 1)))
                ranges.append((first, statement.end_lineno))
                seen.append(("nested", statement, statement))
                after.add_member(statement, statement)
            else:
                seen.append(("code", statement, statement))
        self._check_class_order(seen)
        return children, ranges

    def _check_class_order(self, seen):
        """The merge writes class code, then nested classes, then members."""
        rank = {"code": 0, "nested": 1, "member": 2}
        highest = -1
        for index, (kind, statement, last) in enumerate(seen):
            if rank[kind] >= highest:
                highest = rank[kind]
                continue  # nothing above it is written after it
            names = self._names(statement)
            for earlier_kind, earlier, earlier_last in seen[:index]:
                if rank[earlier_kind] <= rank[kind]:
                    continue
                earlier_names = self._names(earlier)
                defined = earlier_names.binds | self._names(earlier_last).binds
                if (names.reads | names.binds) & defined or names.binds & earlier_names.reads:
                    self.module.report(statement.lineno, "a class statement that uses or rebinds %s defined above "
                                       "it; the merge writes it before that definition"
                                       % getattr(earlier, "name", sorted(defined)[0] if defined else "a name"))
                    break

    def _units(self, body, previous_end):
        """Statements with the line their text begins at; simple statements sharing a
        line are one unit."""
        units = []
        for statement in body:
            if units and statement.lineno <= previous_end and not isinstance(statement, DEFINITION_NODES):
                units[-1][2].append(statement)
            else:
                units.append((statement, self._first_line(statement, previous_end), [statement]))
            previous_end = statement.end_lineno
        return units

    def read(self):
        module = self.module
        tree = ast.parse(module.text)
        module.tree = tree
        # a merge with docstrings writes its block first: a __future__ import must still follow
        # a docstring right away, so that module's docstring is only in the field
        futures = {a.name for s in tree.body if isinstance(s, ast.ImportFrom) and s.module == "__future__"
                   for a in s.names}
        future = bool(futures)
        self.lazy_annotations = "annotations" in futures
        docstring, item_id, skip = self._docstring(tree, not future)
        if future and skip and not item_id:
            module.report(skip[0][0] if skip[0][0] > 0 else 1,
                          "the module's docstring stands before a __future__ import, which must follow the block a "
                          "merge with docstrings writes: it is kept in the docstring field only, and a merge "
                          "without docstrings leaves it out")
        units = self._units(tree.body, 0)
        first_definition = next((i for i, u in enumerate(units) if isinstance(u[0], DEFINITION_NODES)), len(units))
        head_end = units[first_definition][1] - 1 if first_definition < len(units) else len(module.lines)
        module_code = [module.cut(1, head_end, 0, skip).rstrip("\n ")] if head_end >= 1 else []

        later = units[first_definition:]
        definitions = {u[0].name: u[0] for u in later if isinstance(u[0], DEFINITION_NODES)}
        body_reads = _BodyReads(definitions)
        functions, classes, entry = [], [], []
        defined = set()  # names bound by definitions and by statements that must follow them
        entry_reads = set()  # what the entry point reads when it runs
        definition_reads = set()  # what the definitions above read when they were made
        unread = []
        # in a merged file the entry point is everything after the last definition
        last_definition = max((i for i, u in enumerate(later) if isinstance(u[0], DEFINITION_NODES)), default=-1)
        for index, (statement, first, group) in enumerate(later):
            if isinstance(statement, ast.ClassDef):
                classes.append(self.item(statement, class_kind(statement), first, 0,
                                         lambda n: self.class_members(n, 0)))
            elif isinstance(statement, FUNCTION_NODES):
                text = "\n".join(module.lines[statement.lineno - 1:statement.end_lineno])
                functions.append(self.item(statement, function_kind(statement, text), first, 0))
            if isinstance(statement, DEFINITION_NODES):
                defined.add(statement.name)
                unread.append(statement)
                continue
            while unread:  # read lazily: most modules have no statement between definitions
                definition_reads |= self._names(unread.pop()).needs(body_reads)
            names = self._names(ast.Module(body=group, type_ignores=[]))
            text = module.cut(first, group[-1].end_lineno, 0).strip("\n")
            if names.star:
                names.binds |= set(definitions)
            if names.calls_main or (self.with_ids and index > last_definition) or \
                    (names.reads | names.binds) & defined or \
                    names.binds & (entry_reads | definition_reads):
                defined |= names.binds
                entry_reads |= names.needs(body_reads)
                entry.append((statement, names, text))
            else:
                module_code.append(text)
        if entry:
            self._check_entry_order(later, entry, body_reads)
        self._check_function_order(later)
        if later:
            # comments after the last statement end the merged file too, at the column of the
            # item they end (the same column when the merged file is read back)
            tail = textwrap.dedent(module.cut(later[-1][2][-1].end_lineno + 1, len(module.lines), 0)).strip("\n")
            if tail:
                if entry:
                    entry[-1] = entry[-1][:2] + (entry[-1][2] + "\n" + tail,)
                else:
                    _last_written(functions, classes)["code"] += "\n" + tail

        code = "\n".join(module_code).strip("\n")
        if not code.strip():
            # a module without code of its own would be written as no file at all
            code = code + "\n" if code else "\n"
        result = {"code": code, "docstring": docstring, "item_id": item_id,
                  "functions": functions, "classes": classes, "problems": module.problems}
        if entry:
            result["entry"] = {"code": "\n".join(text for _, _, text in entry), "line": entry[0][0].lineno}
        return result

    def _check_function_order(self, units):
        """The merge writes every function before every class."""
        classes = set()
        for statement, _, _ in units:
            if isinstance(statement, ast.ClassDef):
                classes.add(statement.name)
            elif classes and isinstance(statement, FUNCTION_NODES):
                used = self._names(statement).reads & classes
                if used:
                    self.module.report(statement.lineno, "function %s uses class %s when it is defined; the merge "
                                       "writes functions before classes" % (statement.name, sorted(used)[0]))
                if statement.name in classes:
                    self.module.report(statement.lineno, "function %s rebinds the name of a class above it"
                                       % statement.name)

    def _check_entry_order(self, units, entry, body_reads):
        """The entry point runs after every definition: report a definition below one of
        its statements that needs what the statement binds."""
        position = {id(u[0]): i for i, u in enumerate(units)}
        for statement, names, _ in entry:
            for later, _, _ in units[position[id(statement)] + 1:]:
                if not isinstance(later, DEFINITION_NODES):
                    continue
                needs = self._names(later).needs(body_reads) | {later.name}
                if names.binds & needs:
                    self.module.report(statement.lineno, "a statement that must run after the definitions, while "
                                       "%s (line %d) needs it before" % (later.name, later.lineno))
                    break


def _last_written(functions, classes):
    """The item whose code the merge writes last, when there is no entry point."""
    if classes:
        item = classes[-1]
        members = [c for c in item.get("children", ()) if c["kind"] != "Nested Class"]
        nested = [c for c in item.get("children", ()) if c["kind"] == "Nested Class"]
        if members:
            return members[-1]
        if nested:
            return nested[-1]["children"][-1] if nested[-1].get("children") else nested[-1]
        return item
    return functions[-1]  # a module with definitions has one or the other



# --- the source layout: the file as it was read -------------------------------------------

METADATA_ID = re.compile(r"^[ \t]*# \|\| Item ID : (\w+) \|\|")
METADATA_AUTHOR = re.compile(r"^[ \t]*# \|\| Item Author : ")
MEMBER_NODES = FUNCTION_NODES


def _is_blank(line):
    return not line.strip()


def _is_comment(line):
    return line.lstrip().startswith("#")


class _SourceReader:
    """Cuts a module into items by whole lines, so that the items' texts one after the other,
    in sibling order, give back the file byte for byte. Each item's text runs from the line
    after the statement before it (its blank lines and comments) to its own last line;
    statements between definitions are items of their own ("Module Code", or "Module Entry
    Point" for a check of __name__), a class statement between members stays with the member
    above it."""

    def __init__(self, name, text, with_ids):
        self.text = text
        self.lines = text.split("\n")
        self.with_ids = with_ids
        self.string_lines = None

    def _code(self, first, last, skip=None):
        """Lines first..last with their line ends (the file's last line has none of its own),
        less the lines of `skip` (first, last)."""
        lines = self.lines[first - 1:skip[0] - 1] + self.lines[skip[1]:last] if skip else \
            self.lines[first - 1:last]
        return "\n".join(lines) + ("\n" if lines and last < len(self.lines) else "")

    def _metadata(self, first, start):
        """The identifier of the two comment lines a merge with docstrings wrote right above
        line `start`, and `start` less those lines ("" and `start` when there are none)."""
        if not self.with_ids or start - 2 < first:
            return "", None
        match = METADATA_ID.match(self.lines[start - 3]) if start - 3 >= 0 else None
        if not match or not METADATA_AUTHOR.match(self.lines[start - 2]):
            return "", None
        return match.group(1), (start - 2, start - 1)

    def _item(self, kind, title, node, first, last, start, docstring=""):
        item_id, cut = self._metadata(first, start)
        code = self._code(first, last, cut)
        if self.with_ids and "# || Item ID : " in code:
            code = self._without_stale_metadata(code, start - first - (2 if cut else 0))
        item = {"kind": kind, "title": title, "code": code, "line": node.lineno}
        if docstring:
            item["docstring"] = docstring
        if item_id:
            item["item_id"] = item_id
        return item

    @staticmethod
    def _without_stale_metadata(code, above):
        """The code less the comment pairs a merge wrote above an item the user deleted since:
        among the `above` lines before the item's own, they are the program's, not the user's."""
        lines = code.split("\n")
        kept, index = [], 0
        while index < len(lines):
            if index + 1 < min(above, len(lines)) and METADATA_ID.match(lines[index]) and \
                    METADATA_AUTHOR.match(lines[index + 1]):
                index += 2
                continue
            kept.append(lines[index])
            index += 1
        return "\n".join(kept)

    def _docstring(self, node):
        text = ast.get_docstring(node, clean=False) if node.body else None
        if not isinstance(text, str):
            return ""
        return text.expandtabs().lstrip() if "\n" not in text else inspect.cleandoc(text)

    def _header_end(self, node, start):
        """The last line of a definition's header when its first body statement starts at `start`."""
        number = start - 1
        while number > node.lineno and (_is_blank(self.lines[number - 1]) or _is_comment(self.lines[number - 1])):
            number -= 1
        return number

    def read(self):
        tree = ast.parse(self.text)
        segments = []  # [is_definition, [statements]]
        for statement in tree.body:
            if isinstance(statement, DEFINITION_NODES):
                segments.append([True, [statement]])
            elif segments and not segments[-1][0]:
                segments[-1][1].append(statement)
            else:
                segments.append([False, [statement]])
        count = len(self.lines)
        docstring = self._docstring(tree)
        if not any(is_definition for is_definition, _ in segments):
            return {"code": self.text, "docstring": docstring, "layout": "source", "items": [], "problems": []}
        if not segments[0][0]:
            head_end = segments.pop(0)[1][-1].end_lineno
        else:
            # the comments right above the first definition are its own; what stands above them is the module's
            head_end = _start(segments[0][1][0]) - 1
            while head_end >= 1 and _is_comment(self.lines[head_end - 1]):
                head_end -= 1
            while head_end >= 1 and _is_blank(self.lines[head_end - 1]):
                head_end -= 1
        items = []
        previous_end = head_end
        for index, (is_definition, statements) in enumerate(segments):
            last = count if index == len(segments) - 1 else statements[-1].end_lineno
            first = previous_end + 1
            node = statements[0]
            if isinstance(node, ast.ClassDef):
                items.append(self._class(node, class_kind(node), first, last, 0))
            elif is_definition:
                text = self._code(node.lineno, node.end_lineno)
                items.append(self._item(function_kind(node, text), node.name, node, first, last, _start(node),
                                        self._docstring(node)))
            else:
                main = any(_names(s).calls_main for s in statements)
                items.append(self._item("Entry Point", "Module Entry Point" if main else "Module Code", node,
                                        first, last, node.lineno))
            previous_end = statements[-1].end_lineno
        return {"code": self._code(1, head_end) if head_end else "", "docstring": docstring, "layout": "source",
                "items": items, "problems": []}

    def _class(self, node, kind, first, last, level):
        body = node.body
        members = [i for i, s in enumerate(body)
                   if isinstance(s, MEMBER_NODES) or (isinstance(s, ast.ClassDef) and level == 0)]
        if not members:
            return self._item(kind, node.name, node, first, last, _start(node), self._docstring(node))
        head_last = body[members[0] - 1].end_lineno if members[0] > 0 else \
            self._header_end(node, _start(body[members[0]]))
        item = self._item(kind, node.name, node, first, head_last, _start(node), self._docstring(node))
        children = []
        previous_end = head_last
        position = members[0]
        while position < len(body):
            member = body[position]
            position += 1
            member_kind_ = "Nested Class" if isinstance(member, ast.ClassDef) else member_kind(member)
            if member_kind_ == "Property":
                # the setter and deleter of a property stay with its getter
                while position < len(body) and isinstance(body[position], FUNCTION_NODES) and \
                        body[position].name == member.name and member_kind(body[position]) == "Property":
                    position += 1
            # a class statement after a member stays with it: it may use the member
            while position < len(body) and not (isinstance(body[position], MEMBER_NODES) or
                                                (isinstance(body[position], ast.ClassDef) and level == 0)):
                position += 1
            end = last if position == len(body) else body[position - 1].end_lineno
            if member_kind_ == "Nested Class":
                children.append(self._class(member, member_kind_, previous_end + 1, end, 1))
            else:
                children.append(self._item(member_kind_, member.name, member, previous_end + 1, end, _start(member),
                                           self._docstring(member)))
            previous_end = end
        item["children"] = children
        return item


def read_source_layout(name, text, with_ids=False):
    """The items of one module text in the source layout; {"error": ...} when it does not parse."""
    try:
        return _SourceReader(name, text, with_ids).read()
    except SyntaxError as exc:
        return {"error": "%s (line %s)" % (exc.msg, exc.lineno)}
    except (ValueError, RecursionError, MemoryError) as exc:
        return {"error": "%s: %s" % (type(exc).__name__, exc)}


def read_module(name, text, with_ids=False):
    """The items of one module text; {"error": ...} when it does not parse."""
    text = text.replace("\r\n", "\n").replace("\r", "\n")  # the line ends Python reads
    reader = _Reader(name, text, with_ids)
    try:
        return reader.read()
    except SyntaxError as exc:
        return {"error": "%s (line %s)" % (exc.msg, exc.lineno)}
    except (ValueError, RecursionError, MemoryError) as exc:
        return {"error": "%s: %s" % (type(exc).__name__, exc)}


def read_sources(params):
    """Items of a batch of module texts.

    params: {"modules": [{"name": text, "code": text, "layout": "source"?}, ...], "with_ids": bool}
    result: {"modules": [{"name", "code", "docstring", "item_id", "functions": [item...],
                          "classes": [item...], "entry": {"code", "line"}?, "problems": [{"line", "text"}]}
                         or {"name", "error"}, ...]}
    item: {"kind", "title", "code", "line", "docstring"?, "item_id"?, "children": [item...]?}
    With "layout": "source" a module reads as {"name", "code", "docstring", "layout": "source",
    "items": [item...], "problems"}: its items in the file's order, their texts as written.
    """
    modules = params.get("modules") if isinstance(params, dict) else None
    if not isinstance(modules, list):
        raise ValueError("params.modules must be a list")
    with_ids = bool(params.get("with_ids"))
    out = []
    # the trees are thrown away module by module: collecting cycles meanwhile only costs time
    collecting = gc.isenabled()
    gc.disable()
    try:
        for entry in modules:
            out.append(_read_entry(entry, with_ids))
    finally:
        if collecting:
            gc.enable()
    return {"modules": out}


def _read_entry(entry, with_ids):
    name = entry.get("name", "") if isinstance(entry, dict) else ""
    code = entry.get("code") if isinstance(entry, dict) else None
    if not isinstance(code, str):
        return {"name": str(name), "error": "code is not a text"}
    if entry.get("layout") == "source":
        if "\r" in code.replace("\r\n", ""):
            code = code.replace("\r\n", "\n").replace("\r", "\n")  # a lone CR ends a line for Python only
        result = read_source_layout(name, code, with_ids)
    else:
        result = read_module(name, code, with_ids)
    result["name"] = name
    return result
