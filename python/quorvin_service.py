#!/usr/bin/env python3
"""Quorvin's Python helper: answers requests over JSON Lines on stdin/stdout.

Each request is one line {"id", "method", "params"}; each answer is one line
{"id", "result"} or {"id", "error"}. Diagnostics go to stderr, never to stdout,
so the answer stream stays clean. Nothing a request carries may stop the loop.
"""

import ast
import collections
import json
import sys
import textwrap

import quorvin_completion
import quorvin_strings

PROTOCOL_VERSION = 1


def _jedi_available():
    try:
        import jedi  # noqa: F401
    except Exception:
        return False
    return True


def _parse(identifier, code):
    """The syntax tree of `code`, or (None, message) when it cannot be had."""
    try:
        return ast.parse(code), None
    except SyntaxError as exc:
        message = exc.msg if exc.lineno is None else "%s (line %s)" % (exc.msg, exc.lineno)
        print("[AST Error] Module %s: %s" % (identifier, message), file=sys.stderr, flush=True)
        return None, message
    except (ValueError, RecursionError, MemoryError) as exc:
        # null bytes, nesting too deep for the parser, texts too large
        message = "%s: %s" % (type(exc).__name__, exc)
        print("[AST Error] Unexpected: %s" % message, file=sys.stderr, flush=True)
        return None, message


_BLOCK_NODES = (ast.stmt, ast.excepthandler, ast.match_case)


def _statements(tree):
    """The statements of a tree in the order ast.walk meets them (breadth first).

    Statements stand only in the lists of other statements, handlers and match cases, so
    the walk passes over expressions, most of a tree, without losing that order."""
    level = [tree]
    while level:
        below = []
        for node in level:
            for field in node._fields:
                value = getattr(node, field, None)
                if isinstance(value, list):
                    below.extend(child for child in value if isinstance(child, _BLOCK_NODES))
        yield from (node for node in below if isinstance(node, ast.stmt))
        level = below


def _readings(tree):
    """From-imports and the names bound to calls of plain names; a later statement in
    the walk wins."""
    names, plain, on_self = {}, {}, {}
    for node in _statements(tree):
        if isinstance(node, ast.ImportFrom):
            if node.module:
                for alias in node.names:
                    names[alias.name] = node.module
            continue
        if not isinstance(node, ast.Assign):
            continue
        value = node.value
        if not (isinstance(value, ast.Call) and isinstance(value.func, ast.Name)):
            continue
        called = value.func.id
        for target in node.targets:
            if isinstance(target, ast.Name):
                plain[target.id] = called
            elif (isinstance(target, ast.Attribute) and isinstance(target.value, ast.Name)
                  and target.value.id == "self"):
                on_self[target.attr] = called
    return [[name, module] for name, module in names.items()], plain, on_self


def syntax_readings(params):
    """Imports and call assignments of a batch of module texts.

    params: {"modules": [{"id": text, "code": text}, ...]}
    result: {"modules": [{"id", "imports": [[name, module], ...],
                          "assign_plain": {...}, "assign_self": {...}}
                         or {"id", "error": text}, ...]}
    """
    modules = params.get("modules") if isinstance(params, dict) else None
    if not isinstance(modules, list):
        raise ValueError("params.modules must be a list")
    out = []
    for entry in modules:
        if not isinstance(entry, dict):
            out.append({"id": "", "error": "module entry is not an object"})
            continue
        identifier = entry.get("id", "")
        code = entry.get("code", "")
        if not isinstance(identifier, str):
            identifier = str(identifier)
        if not isinstance(code, str):
            out.append({"id": identifier, "error": "code is not a text"})
            continue
        tree, error = _parse(identifier, code)
        if tree is None:
            out.append({"id": identifier, "error": error})
            continue
        try:
            imports, plain, on_self = _readings(tree)
            out.append({"id": identifier, "imports": imports,
                        "assign_plain": plain, "assign_self": on_self})
        except RecursionError as exc:
            print("[AST Error] Unexpected: %s" % exc, file=sys.stderr, flush=True)
            out.append({"id": identifier, "error": "RecursionError: %s" % exc})
    return {"modules": out}


def import_lines(params):
    """First and last line (1-based) of every import statement of a text, nested ones too.

    params: {"code": text}
    result: {"ranges": [[first, last], ...]} or {"error": text} when the text does not parse
    """
    code = params.get("code") if isinstance(params, dict) else None
    if not isinstance(code, str):
        raise ValueError("params.code must be a text")
    try:
        tree = ast.parse(code)
        ranges = [[node.lineno, node.end_lineno or node.lineno] for node in ast.walk(tree)
                  if isinstance(node, (ast.Import, ast.ImportFrom))]
    except (SyntaxError, ValueError, RecursionError, MemoryError) as exc:
        return {"error": "%s: %s" % (type(exc).__name__, exc)}
    return {"ranges": sorted(ranges)}


def _entry(node):
    return {"line": node.lineno, "code": ast.unparse(node)}


def _target_name(target):
    """The row name an assignment target gives inside a function, or None."""
    if isinstance(target, ast.Name):
        return target.id
    if isinstance(target, ast.Attribute) and isinstance(target.value, ast.Name):
        if target.value.id in ("self", "cls"):
            return target.attr
        return "%s.%s" % (target.value.id, target.attr)
    return None


_DEFINITIONS = (ast.ClassDef, ast.FunctionDef, ast.AsyncFunctionDef, ast.Lambda)
_FUNCTIONS = (ast.FunctionDef, ast.AsyncFunctionDef)
# Statements that hold no statement: outside functions nothing below them gives an entry.
_SIMPLE_STATEMENTS = frozenset((ast.Return, ast.Delete, ast.Assign, ast.AugAssign, ast.AnnAssign, ast.Raise,
                                ast.Assert, ast.Import, ast.ImportFrom, ast.Global, ast.Nonlocal, ast.Expr,
                                ast.Pass, ast.Break, ast.Continue))


def _class_entries(node):
    """Entries of the plain-name assignments directly in a class body."""
    return [dict(name=target.id, **_entry(statement))
            for statement in node.body if isinstance(statement, ast.Assign)
            for target in statement.targets if isinstance(target, ast.Name)]


def _function_entries(node):
    """Entries one node inside a function gives: assignment targets and calls."""
    if isinstance(node, ast.Assign):
        return [dict(name=name, **_entry(node))
                for name in map(_target_name, node.targets) if name is not None]
    if isinstance(node, ast.Call):
        func = node.func
        return [dict(name=func.id if isinstance(func, ast.Name) else ast.unparse(func), **_entry(node))]
    return []


# Fields that only ever hold leaves giving nothing (contexts, operators): not walked.
_LEAF_FIELDS = frozenset(("ctx", "op", "ops"))
_child_fields = {}


def _fields_of(kind):
    fields = _child_fields.get(kind)
    if fields is None:
        fields = _child_fields[kind] = tuple(name for name in kind._fields if name not in _LEAF_FIELDS)
    return fields


def _variables(tree):
    """Class attributes, names assigned and calls made in functions, and module-level
    assignments, in the order of a breadth-first walk, from one pass over the tree.

    The nodes of a function come as one block where the function stands (a nested function
    is read with its outer one, so its entries are listed once); a breadth-first walk seen
    only inside one subtree is that subtree's own breadth-first walk, so one walk serves.
    Outside functions no expression can give an entry or hold a statement that does, so
    the walk passes over them, and over everything below a simple statement, there.
    """
    blocks = []  # lists of entries, in order; a function's list fills as its nodes come
    pending = collections.deque([(tree, None, False)])
    popleft, push = pending.popleft, pending.append
    while pending:
        node, function, in_definition = popleft()
        kind = type(node)
        if kind is ast.ClassDef:
            blocks.append(_class_entries(node))
        if function is not None:
            # the hot part: every node of every function body
            if kind is ast.Assign or kind is ast.Call:
                function.extend(_function_entries(node))
            for field in _fields_of(kind):
                value = getattr(node, field, None)
                if isinstance(value, list):
                    for item in value:
                        if isinstance(item, ast.AST):
                            push((item, function, True))
                elif isinstance(value, ast.AST):
                    push((value, function, True))
            continue
        if isinstance(node, _FUNCTIONS):
            function = []
            blocks.append(function)
        elif kind is ast.Assign and not in_definition:
            blocks.append([dict(name=target.id, **_entry(node))
                           for target in node.targets if isinstance(target, ast.Name)])
        if kind in _SIMPLE_STATEMENTS:
            continue
        inside = in_definition or isinstance(node, _DEFINITIONS)
        for child in ast.iter_child_nodes(node):
            if function is not None or not isinstance(child, ast.expr):
                push((child, function, inside))
    return [entry for block in blocks for entry in block]


def _may_give_entries(text):
    """False when a text cannot give an entry, whatever it parses to: an entry needs an
    assignment ("=") or a call ("(") inside a function ("def")."""
    return "=" in text or ("(" in text and "def" in text)


def body_variables(params):
    """Variables and calls of a batch of item bodies, read as top-level statements.

    params: {"bodies": [text, ...]}
    result: {"bodies": [[{"name", "line", "code"}, ...], ...]}, one list per text;
    a text that is blank or does not parse gives an empty list.
    """
    bodies = params.get("bodies") if isinstance(params, dict) else None
    if not isinstance(bodies, list):
        raise ValueError("params.bodies must be a list")
    out = []
    for index, text in enumerate(bodies):
        if not isinstance(text, str) or not text.strip() or not _may_give_entries(text):
            out.append([])
            continue
        # a body cut from a method keeps its indentation; parse it as module text
        tree, _ = _parse("body %d" % index, textwrap.dedent(text))
        if tree is None:
            out.append([])
            continue
        try:
            out.append(_variables(tree))
        except RecursionError as exc:
            print("[AST Error] Unexpected: %s" % exc, file=sys.stderr, flush=True)
            out.append([])
    return {"bodies": out}


def ping(params):
    return {"protocol": PROTOCOL_VERSION, "python": sys.version.split()[0],
            "jedi": _jedi_available()}


def read_sources(params):
    # the readers are imported on first use: every helper start would pay for them
    import quorvin_import
    return quorvin_import.read_sources(params)


def compile_files(params):
    import quorvin_check
    return quorvin_check.compile_files(params)


METHODS = {
    "ping": ping,
    "import_lines": import_lines,
    "syntax_readings": syntax_readings,
    "body_variables": body_variables,
    "read_sources": read_sources,
    "compile_files": compile_files,
}
METHODS.update(quorvin_completion.METHODS)
METHODS.update(quorvin_strings.METHODS)


def handle_line(line):
    """The answer object for one request line (None for a blank line)."""
    if not line.strip():
        return None
    try:
        request = json.loads(line)
    except ValueError as exc:
        return {"id": None, "error": "invalid request: %s" % exc}
    if not isinstance(request, dict):
        return {"id": None, "error": "invalid request: not an object"}
    request_id = request.get("id")
    method = METHODS.get(request.get("method"))
    if method is None:
        return {"id": request_id, "error": "unknown method: %s" % request.get("method")}
    try:
        return {"id": request_id, "result": method(request.get("params") or {})}
    except Exception as exc:  # one bad request must not end the service
        return {"id": request_id, "error": "%s: %s" % (type(exc).__name__, exc)}


def _widen_pipes():
    """Room for a batch of texts in each pipe (Linux; elsewhere the pipes stay as they
    are): the app may be busy with the last answer while the next request should flow in."""
    try:
        import fcntl
        set_size = fcntl.F_SETPIPE_SZ
    except (ImportError, AttributeError):
        return
    for fd in (0, 1):
        try:
            fcntl.fcntl(fd, set_size, 1 << 20)
        except OSError:
            pass  # no pipe (a terminal, a file) or a lower limit: only slower


def main():
    _widen_pipes()
    # Our own encoding on both streams: the app always speaks UTF-8, whatever the locale.
    stdin = open(sys.stdin.fileno(), "r", encoding="utf-8", errors="replace", closefd=False)
    stdout = open(sys.stdout.fileno(), "w", encoding="utf-8", closefd=False)
    # Whatever a library prints must not end up in the answer stream.
    sys.stdout = sys.stderr
    # the greeting: the app names an interpreter that prints anything else at once
    stdout.write(json.dumps({"quorvin_helper": PROTOCOL_VERSION}) + "\n")
    stdout.flush()
    for line in stdin:
        answer = handle_line(line)
        if answer is None:
            continue
        stdout.write(json.dumps(answer, ensure_ascii=True) + "\n")
        stdout.flush()


if __name__ == "__main__":
    main()
