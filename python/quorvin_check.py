"""Checks of merged module texts for Quorvin's Python helper: compile(), never exec.

compile_files(params)
    params: {"files": [{"id": text, "name": text, "code": text, "bytes": base64}, ...]}
    result: {"files": [{"id", "ok": bool, "line", "column", "message",
                        "early_uses": [{"line", "column", "name", "defined_line", "use"}, ...]},
                       ...]}

"bytes", when given, are the file as it is written (a module that declares an encoding):
they are compiled as Python reads the file, and must read back as "code".

A file that compiles may still fail when imported: a module-level name used while a
definition is made (a default value, an annotation, a decorator, a base class, a class
body statement) before the statement that binds it. Those uses are "early_uses"; "use"
says which of these it is.
"""

import ast
import base64
import binascii
import builtins
import importlib.util
import warnings

import quorvin_early_scan


def _future_annotations(tree):
    return any(isinstance(node, ast.ImportFrom) and node.module == "__future__"
               and any(alias.name == "annotations" for alias in node.names)
               for node in tree.body)


_COMPREHENSIONS = (ast.ListComp, ast.SetComp, ast.DictComp, ast.GeneratorExp)


def _names_loaded(node, skip_lambda_bodies=True):
    """Name loads in an expression that run when it is evaluated."""
    pending = [(node, frozenset())]
    while pending:
        current, own = pending.pop()
        if current is None:
            continue
        if isinstance(current, ast.Name) and isinstance(current.ctx, ast.Load):
            if current.id not in own:
                yield current
            continue
        if isinstance(current, ast.Lambda) and skip_lambda_bodies:
            pending.extend((d, own) for d in current.args.defaults)
            pending.extend((d, own) for d in current.args.kw_defaults if d is not None)
            continue
        if isinstance(current, _COMPREHENSIONS):
            # the first iterable runs where the comprehension stands; the rest runs in its
            # own scope, where its targets are bound (a generator's rest mostly runs at once)
            generators = current.generators
            pending.append((generators[0].iter, own))
            targets = own | {n.id for g in generators for n in ast.walk(g.target) if isinstance(n, ast.Name)}
            rest = [current.key, current.value] if isinstance(current, ast.DictComp) else [current.elt]
            rest += [g.iter for g in generators[1:]] + [i for g in generators for i in g.ifs]
            pending.extend((r, targets) for r in rest)
            continue
        pending.extend((child, own) for child in ast.iter_child_nodes(current))


def _definition_time_expressions(statement, annotations, local=frozenset()):
    """(expression, use, names bound before it in its class body) for what a top-level
    statement evaluates while it runs."""
    if isinstance(statement, (ast.FunctionDef, ast.AsyncFunctionDef)):
        found = [(d, "decorator") for d in statement.decorator_list]
        args = statement.args
        found += [(d, "default value") for d in args.defaults + [d for d in args.kw_defaults if d is not None]]
        if annotations:
            every = args.posonlyargs + args.args + args.kwonlyargs
            every += [a for a in (args.vararg, args.kwarg) if a is not None]
            found += [(a.annotation, "annotation") for a in every if a.annotation is not None]
            if statement.returns is not None:
                found.append((statement.returns, "annotation"))
        return [(expression, use, local) for expression, use in found]
    if isinstance(statement, ast.ClassDef):
        found = [(d, "decorator", local) for d in statement.decorator_list]
        found += [(b, "base class", local) for b in statement.bases]
        found += [(k.value, "base class", local) for k in statement.keywords]
        # a class body sees the names bound before in that body (not those of an outer one)
        bound_here = set()
        for inner in statement.body:
            found += _definition_time_expressions(inner, annotations, frozenset(bound_here))
            bound_here |= _bound_names(inner)
        return found
    if isinstance(statement, ast.AnnAssign) and not annotations:
        return [(statement.value, "statement", local)] if statement.value is not None else []
    # any other statement runs as a whole; function bodies inside it do not
    return [(statement, "statement", local)]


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
            for expression, use, local in _definition_time_expressions(statement, annotations):
                for name in _names_loaded(expression):
                    if (name.id not in bound and name.id not in local and name.id in first_binding
                            and first_binding[name.id] > statement.lineno
                            and not hasattr(builtins, name.id)):
                        uses.append({"line": name.lineno, "column": name.col_offset, "name": name.id,
                                     "defined_line": first_binding[name.id], "use": use})
        bound |= _bound_names(statement)
    uses.sort(key=lambda use: (use["line"], use["column"]))
    return uses


def _as_written(code, data):
    """The bytes of the file when they are given, checked to read back as the text."""
    raw = base64.b64decode(data, validate=True)
    if importlib.util.decode_source(raw) != code:
        raise ValueError("the file does not read back as the module's text under its coding declaration")
    return raw


def _check(name, code, data=None):
    answer = {"ok": True, "line": 0, "column": 0, "message": "", "early_uses": []}
    try:
        source = code if data is None else _as_written(code, data)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # a warning is no failure of the merge
            module = compile(source, name, "exec", dont_inherit=True)
    except SyntaxError as exc:  # IndentationError and TabError too
        answer.update(ok=False, line=exc.lineno or 0, column=exc.offset or 0, message=exc.msg)
        return answer
    except (ValueError, LookupError, binascii.Error, RecursionError, MemoryError, OverflowError) as exc:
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
        data = entry.get("bytes") if isinstance(entry.get("bytes"), str) else None
        answer = _check(name, entry["code"], data)
        answer["id"] = entry.get("id", "")
        out.append(answer)
    return {"files": out}
