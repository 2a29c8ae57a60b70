#!/usr/bin/env python3
"""Quorvin's Python helper: answers requests over JSON Lines on stdin/stdout.

Each request is one line {"id", "method", "params"}; each answer is one line
{"id", "result"} or {"id", "error"}. Diagnostics go to stderr, never to stdout,
so the answer stream stays clean. Nothing a request carries may stop the loop.
"""

import ast
import json
import sys
import textwrap

import quorvin_import
import quorvin_check
import quorvin_completion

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


def _imports(tree):
    # ast.walk is breadth-first, so a later statement in that walk wins
    names = {}
    for node in ast.walk(tree):
        if isinstance(node, ast.ImportFrom) and node.module:
            for alias in node.names:
                names[alias.name] = node.module
    return [[name, module] for name, module in names.items()]


def _assignments(tree):
    plain, on_self = {}, {}
    for node in ast.walk(tree):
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
    return plain, on_self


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
            plain, on_self = _assignments(tree)
            out.append({"id": identifier, "imports": _imports(tree),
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


def _variables(tree):
    entries = []
    # Nodes already read as part of an enclosing function: a nested function is walked
    # with its outer one and would otherwise list its assignments and calls twice.
    in_function = set()
    outside = set()  # assignments not inside any class or function definition
    pending = [tree]
    while pending:
        for child in ast.iter_child_nodes(pending.pop()):
            if isinstance(child, (ast.ClassDef, ast.FunctionDef, ast.AsyncFunctionDef, ast.Lambda)):
                continue
            if isinstance(child, ast.Assign):
                outside.add(id(child))
            pending.append(child)
    # ast.walk is breadth-first
    for node in ast.walk(tree):
        if isinstance(node, ast.ClassDef):
            for statement in node.body:
                if isinstance(statement, ast.Assign):
                    for target in statement.targets:
                        if isinstance(target, ast.Name):
                            entries.append(dict(name=target.id, **_entry(statement)))
        elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            if id(node) in in_function:
                continue
            for inner in ast.walk(node):
                in_function.add(id(inner))
                if isinstance(inner, ast.Assign):
                    for target in inner.targets:
                        name = _target_name(target)
                        if name is not None:
                            entries.append(dict(name=name, **_entry(inner)))
                elif isinstance(inner, ast.Call):
                    func = inner.func
                    name = func.id if isinstance(func, ast.Name) else ast.unparse(func)
                    entries.append(dict(name=name, **_entry(inner)))
        elif isinstance(node, ast.Assign) and id(node) in outside:
            for target in node.targets:
                if isinstance(target, ast.Name):
                    entries.append(dict(name=target.id, **_entry(node)))
    return entries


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
        if not isinstance(text, str) or not text.strip():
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


METHODS = {
    "ping": ping,
    "import_lines": import_lines,
    "syntax_readings": syntax_readings,
    "body_variables": body_variables,
    "read_sources": quorvin_import.read_sources,
    "compile_files": quorvin_check.compile_files,
}
METHODS.update(quorvin_completion.METHODS)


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


def main():
    # Our own encoding on both streams: the app always speaks UTF-8, whatever the locale.
    stdin = open(sys.stdin.fileno(), "r", encoding="utf-8", errors="replace", closefd=False)
    stdout = open(sys.stdout.fileno(), "w", encoding="utf-8", closefd=False)
    # Whatever a library prints must not end up in the answer stream.
    sys.stdout = sys.stderr
    for line in stdin:
        answer = handle_line(line)
        if answer is None:
            continue
        stdout.write(json.dumps(answer, ensure_ascii=True) + "\n")
        stdout.flush()


if __name__ == "__main__":
    main()
