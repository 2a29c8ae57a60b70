#!/usr/bin/env python3
"""Compares the helper's compile check with the two-step check it replaced (syntax tree,
then compile of the tree, then early_uses) over many Python files: every difference in
the answer is printed. Not part of the test run; run it after changing quorvin_check or
quorvin_early_scan, on each Python version the fast path is enabled for.

usage: verify_check_equivalence.py [PATH...]   (folders are searched for *.py; default:
       the standard library of this interpreter, its test suite included)
"""
import ast
import os
import sys
import sysconfig
import time
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python"))
import quorvin_check  # noqa: E402
import quorvin_early_scan  # noqa: E402


def two_step_check(name, code):
    answer = {"ok": True, "line": 0, "column": 0, "message": "", "early_uses": []}
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            tree = compile(code, name, "exec", flags=ast.PyCF_ONLY_AST, dont_inherit=True)
            compile(tree, name, "exec", dont_inherit=True)
    except SyntaxError as exc:
        answer.update(ok=False, line=exc.lineno or 0, column=exc.offset or 0, message=exc.msg)
        return answer
    except (ValueError, RecursionError, MemoryError, OverflowError) as exc:
        answer.update(ok=False, message="%s: %s" % (type(exc).__name__, exc))
        return answer
    try:
        answer["early_uses"] = quorvin_check.early_uses(tree)
    except RecursionError:
        pass
    return answer


def python_files(paths):
    for path in paths:
        if os.path.isfile(path):
            yield path
            continue
        for folder, _, names in os.walk(path):
            for name in sorted(names):
                if name.endswith(".py"):
                    yield os.path.join(folder, name)


def main(paths):
    files = differences = fast = early = 0
    old_time = new_time = 0.0
    for path in python_files(paths or [sysconfig.get_paths()["stdlib"]]):
        try:
            with open(path, "rb") as f:
                raw = f.read()
            code = raw.decode("utf-8")
        except (OSError, UnicodeDecodeError):
            continue
        files += 1
        start = time.perf_counter()
        old = two_step_check(path, code)
        middle = time.perf_counter()
        new = quorvin_check._check(path, code)
        end = time.perf_counter()
        old_time += middle - start
        new_time += end - middle
        if end - start > 5:
            print("slow: %s (%.1f s, %.1f s)" % (path, middle - start, end - middle), flush=True)
        if old != new:
            differences += 1
            print("DIFFERENT", path, "\n  before:", old, "\n  now:   ", new, flush=True)
        if old["early_uses"]:
            early += 1
        if new["ok"]:
            try:
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore")
                    module = compile(code, path, "exec", dont_inherit=True)
                if not quorvin_early_scan.early_use_possible(module, code):
                    fast += 1
            except (RecursionError, MemoryError):
                pass
    print("%d files, %d different, %d with early uses, %d answered without a syntax tree"
          % (files, differences, early, fast))
    print("two-step check %.0f ms, this check %.0f ms" % (old_time * 1000, new_time * 1000))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
