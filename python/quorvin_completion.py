"""Completion for Quorvin's Python helper, on jedi.

jedi is imported on first need (about a tenth of a second) and kept; the first
completion after that warms its caches, so the app asks for `completion_warmup`
when the first editor opens.
"""

import sys

_jedi = None
_jedi_error = None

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


def _docstring(completion):
    try:
        return completion.docstring()
    except Exception:  # jedi may fail on odd compiled objects; a row without help is fine
        return ""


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
    found = jedi.Script(code=source).complete(line, column)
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


METHODS = {
    "completions": completions,
    "completion_warmup": completion_warmup,
}
