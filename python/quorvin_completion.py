"""Completion for Quorvin's Python helper, on jedi.

jedi is imported on first need (about a tenth of a second) and kept; the first
completion after that warms its caches, so the app asks for `completion_warmup`
when the first editor opens.
"""

import ast
import os
import re
import sys

_jedi = None
_jedi_error = None
_projects = {}

# The lines a merge writes about every item (at the top of its documentation, or as a
# comment): the item's own documentation is the rest.
_MERGE_INFO = re.compile(r"^\s*(#\s*)?\|\| Item (ID|Author) : .*\|\| (Created at|Item Revision) : .*$")

# Documentation is looked up only for the rows the editor shows.
DEFAULT_LIMIT = 20


def _load_jedi():
    global _jedi, _jedi_error
    if _jedi is None and _jedi_error is None:
        try:
            import jedi
            _jedi = jedi
        except Exception as exc:  # not installed, or broken
            _jedi_error = "jedi is not available for %s (%s)" % (sys.executable, exc)
    if _jedi is None:
        raise RuntimeError(_jedi_error)
    return _jedi


def _position(source, line, column):
    """(line, column) moved inside the text: jedi refuses positions past it."""
    lines = source.split("\n")
    line = min(max(1, line), len(lines))
    column = min(max(0, column), len(lines[line - 1]))
    return line, column


def own_docstring(text):
    """The documentation without the merge's item information lines."""
    lines = [line for line in text.split("\n") if not _MERGE_INFO.match(line)]
    return "\n".join(lines).strip("\n")


def _docstring(completion):
    try:
        return own_docstring(completion.docstring())
    except Exception:  # jedi may fail on odd compiled objects; a row without help is fine
        return ""


def _project(params):
    """The jedi project of a request: its folder and further import folders, kept."""
    folder = params.get("project")
    if not isinstance(folder, str) or not folder:
        return None
    extra = params.get("sys_path") or []
    if not isinstance(extra, list) or not all(isinstance(p, str) for p in extra):
        raise ValueError("params.sys_path must be a list of texts")
    key = (folder, tuple(extra))
    if key not in _projects:
        jedi = _load_jedi()
        _projects[key] = jedi.Project(folder, added_sys_path=[p for p in extra if os.path.isdir(p)])
    return _projects[key]


def completions(params):
    """Candidates at a position of a source text.

    params: {"source": text, "line": from 1, "column": from 0, "limit": rows (20)}
    result: {"completions": [{"name", "type", "complete", "doc"}, ...]} in jedi's order,
    at most `limit` of them.
    """
    if not isinstance(params, dict):
        raise ValueError("params must be an object")
    source = params.get("source")
    line = params.get("line")
    column = params.get("column")
    limit = params.get("limit", DEFAULT_LIMIT)
    if not isinstance(source, str):
        raise ValueError("params.source must be a text")
    if not isinstance(line, int) or not isinstance(column, int) or not isinstance(limit, int):
        raise ValueError("params.line, params.column and params.limit must be integers")
    jedi = _load_jedi()
    line, column = _position(source, line, column)
    project = _project(params)
    path = params.get("path") if isinstance(params.get("path"), str) and params.get("path") else None
    found = jedi.Script(code=source, path=path, project=project).complete(line, column)
    out = []
    for completion in found[:max(0, limit)]:
        out.append({"name": completion.name, "type": completion.type or "",
                    "complete": completion.complete or "", "doc": _docstring(completion)})
    return {"completions": out}


def completion_warmup(params):
    """Imports jedi and runs one completion, so the first real one is fast."""
    try:
        jedi = _load_jedi()
    except RuntimeError as exc:
        return {"jedi": False, "error": str(exc)}
    jedi.Script(code="import os\nos.pa").complete(2, 5)
    return {"jedi": True}


def _in_range(line, first, last):
    return first <= line <= last


def diagnostics(params):
    """Compile errors and pyflakes warnings of lines `first_line`..`last_line` of a text.

    params: {"source": text, "first_line": from 1, "last_line": from 1}
    result: {"problems": [{"line", "column" (from 0), "message", "severity"}, ...]}
    with severity "error" (does not compile) or "warning". Nothing is run.
    """
    if not isinstance(params, dict) or not isinstance(params.get("source"), str):
        raise ValueError("params.source must be a text")
    source = params["source"]
    first = params.get("first_line", 1)
    last = params.get("last_line", source.count("\n") + 1)
    if not isinstance(first, int) or not isinstance(last, int):
        raise ValueError("params.first_line and params.last_line must be integers")
    problems = []
    try:
        tree = ast.parse(source, "<item>")
        compile(tree, "<item>", "exec", dont_inherit=True)
    except SyntaxError as exc:
        line = exc.lineno or 1
        if _in_range(line, first, last):
            problems.append({"line": line, "column": max(0, (exc.offset or 1) - 1),
                             "message": exc.msg, "severity": "error"})
        return {"problems": problems}
    except (ValueError, RecursionError, MemoryError) as exc:  # NUL characters, deep nesting
        return {"problems": [{"line": first, "column": 0, "message": str(exc), "severity": "error"}]}
    try:
        from pyflakes import checker
    except ImportError:
        return {"problems": problems}
    lines = source.split("\n")
    for message in checker.Checker(tree, filename="<item>").messages:
        if _in_range(message.lineno, first, last):
            # the syntax tree counts UTF-8 bytes; the editor counts characters
            text = lines[message.lineno - 1] if message.lineno <= len(lines) else ""
            column = len(text.encode("utf-8")[:getattr(message, "col", 0) or 0].decode("utf-8", "ignore"))
            problems.append({"line": message.lineno, "column": column,
                             "message": message.message % message.message_args, "severity": "warning"})
    problems.sort(key=lambda p: (p["line"], p["column"]))
    return {"problems": problems}


METHODS = {
    "completions": completions,
    "completion_warmup": completion_warmup,
    "diagnostics": diagnostics,
}
