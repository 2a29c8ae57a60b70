"""Checks of merged module texts for Quorvin's Python helper: compile(), never exec.

compile_files(params)
    params: {"files": [{"id": text, "name": text, "code": text}, ...]}
    result: {"files": [{"id", "ok": bool, "line", "column", "message",
                        "early_uses": [{"line", "column", "name", "defined_line"}, ...]},
                       ...]}

A file that compiles may still fail when imported: a module-level name used while a
definition is made (a default value, an annotation, a decorator, a base class, a class
body statement) before the statement that binds it. Those uses are "early_uses".
"""

import ast
import builtins
import warnings

import quorvin_early_scan


def _future_annotations(tree):
    return any(isinstance(node, ast.ImportFrom) and node.module == "__future__"
               and any(alias.name == "annotations" for alias in node.names)
               for node in tree.body)


def _names_loaded(node, skip_lambda_bodies=True):
    """Name loads in an expression that run when it is evaluated."""
    pending = [node]
    while pending:
        current = pending.pop()
        if current is None:
            continue
        if isinstance(current, ast.Name) and isinstance(current.ctx, ast.Load):
            yield current
            continue
        if isinstance(current, ast.Lambda) and skip_lambda_bodies:
            pending.extend(current.args.defaults)
            pending.extend(d for d in current.args.kw_defaults if d is not None)
            continue
        pending.extend(ast.iter_child_nodes(current))


def _definition_time_expressions(statement, annotations):
    """The expressions a top-level statement evaluates while it runs."""
    if isinstance(statement, (ast.FunctionDef, ast.AsyncFunctionDef)):
        found = list(statement.decorator_list)
        args = statement.args
        found += args.defaults + [d for d in args.kw_defaults if d is not None]
        if annotations:
            every = args.posonlyargs + args.args + args.kwonlyargs
            every += [a for a in (args.vararg, args.kwarg) if a is not None]
            found += [a.annotation for a in every if a.annotation is not None]
            if statement.returns is not None:
                found.append(statement.returns)
        return found
    if isinstance(statement, ast.ClassDef):
        found = list(statement.decorator_list) + statement.bases
        found += [k.value for k in statement.keywords]
        for inner in statement.body:
            found += _definition_time_expressions(inner, annotations)
        return found
    # any other statement runs as a whole; function bodies inside it do not
    return [statement]


def _bound_names(statement):
    if isinstance(statement, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
        return {statement.name}
    names = set()
    for node in ast.walk(statement):
        if isinstance(node, ast.Name) and isinstance(node.ctx, (ast.Store, ast.Del)):
            names.add(node.id)
        elif isinstance(node, (ast.Import, ast.ImportFrom)):
            for alias in node.names:
                names.add((alias.asname or alias.name).split(".")[0])
        elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            names.add(node.name)
    return names


def early_uses(tree):
    """Module-level names used at definition time before their first binding."""
    annotations = not _future_annotations(tree)
    first_binding = {}
    for statement in tree.body:
        for name in _bound_names(statement):
            first_binding.setdefault(name, statement.lineno)
    uses = []
    bound = set()
    for statement in tree.body:
        if not isinstance(statement, (ast.If, ast.Try, ast.With, ast.For, ast.While)):
            for expression in _definition_time_expressions(statement, annotations):
                for name in _names_loaded(expression):
                    if (name.id not in bound and name.id in first_binding
                            and first_binding[name.id] > statement.lineno
                            and not hasattr(builtins, name.id)):
                        uses.append({"line": name.lineno, "column": name.col_offset,
                                     "name": name.id, "defined_line": first_binding[name.id]})
        bound |= _bound_names(statement)
    uses.sort(key=lambda use: (use["line"], use["column"]))
    return uses


def _check(name, code):
    answer = {"ok": True, "line": 0, "column": 0, "message": "", "early_uses": []}
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # a warning is no failure of the merge
            module = compile(code, name, "exec", dont_inherit=True)
    except SyntaxError as exc:  # IndentationError and TabError too
        answer.update(ok=False, line=exc.lineno or 0, column=exc.offset or 0, message=exc.msg)
        return answer
    except (ValueError, RecursionError, MemoryError, OverflowError) as exc:
        # a NUL character, nesting too deep for the parser, a text too large
        answer.update(ok=False, message="%s: %s" % (type(exc).__name__, exc))
        return answer
    try:
        possible = quorvin_early_scan.early_use_possible(module, code)
    except Exception:  # noqa: BLE001 - a shortcut that fails leaves the answer to the tree
        possible = True
    if not possible:
        return answer  # the syntax tree costs more than the compile itself
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            tree = compile(code, name, "exec", flags=ast.PyCF_ONLY_AST, dont_inherit=True)
        answer["early_uses"] = early_uses(tree)
    except (RecursionError, MemoryError):
        pass
    return answer


def compile_files(params):
    files = params.get("files") if isinstance(params, dict) else None
    if not isinstance(files, list):
        raise ValueError("params.files must be a list")
    out = []
    for entry in files:
        if not isinstance(entry, dict) or not isinstance(entry.get("code"), str):
            out.append({"id": "", "ok": False, "line": 0, "column": 0,
                        "message": "file entry without a code text", "early_uses": []})
            continue
        name = entry.get("name") if isinstance(entry.get("name"), str) else "<merged>"
        answer = _check(name, entry["code"])
        answer["id"] = entry.get("id", "")
        out.append(answer)
    return {"files": out}
