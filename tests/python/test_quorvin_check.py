import io
import unittest
from contextlib import redirect_stderr

import quorvin_check as check


def run(code):
    with redirect_stderr(io.StringIO()):
        return check.compile_files({"files": [{"id": "m", "name": "m.py", "code": code}]})["files"][0]


class CompileFiles(unittest.TestCase):
    def test_errors_give_line_and_message(self):
        cases = [
            ("x = 1\ndef f(:\n    pass\n", 2, "invalid syntax"),
            ("class A: pass\n    x = 1\n", 2, "unexpected indent"),
            ("def f():\n\n'''doc'''\n", 3, "expected an indented block"),
            ("return 1\n", 1, "'return' outside function"),  # found after the syntax tree
        ]
        for code, line, message in cases:
            with self.subTest(code=code):
                answer = run(code)
                self.assertFalse(answer["ok"])
                self.assertEqual(answer["line"], line)
                self.assertIn(message, answer["message"])

    def test_nothing_is_executed(self):
        answer = run("import sys\nsys.exit(3)\nraise SystemExit\n")
        self.assertTrue(answer["ok"])
        self.assertEqual(answer["early_uses"], [])

    def test_nul_character_is_a_failure_without_a_line(self):
        answer = run("x = '\0'\n")
        self.assertFalse(answer["ok"])
        self.assertIn("null bytes", answer["message"])

    def test_bad_entries_are_answered_one_by_one(self):
        with redirect_stderr(io.StringIO()):
            files = check.compile_files({"files": [5, {"id": "b", "code": "x = 1"}]})["files"]
        self.assertFalse(files[0]["ok"])
        self.assertTrue(files[1]["ok"])
        with self.assertRaises(ValueError):
            check.compile_files({"files": "nope"})


class EarlyUses(unittest.TestCase):
    def uses(self, code):
        answer = run(code)
        self.assertTrue(answer["ok"], answer)
        return [(u["line"], u["name"], u["defined_line"]) for u in answer["early_uses"]]

    def test_definition_time_uses_of_later_names(self):
        cases = [
            ("def total(shapes: list[Shape]):\n    pass\nclass Shape: pass\n", [(1, "Shape", 3)]),
            ("def f(x=Default()):\n    pass\nclass Default: pass\n", [(1, "Default", 3)]),
            ("@register\ndef f():\n    pass\ndef register(g):\n    return g\n", [(1, "register", 4)]),
            ("def f() -> Shape:\n    pass\nclass Shape: pass\n", [(1, "Shape", 3)]),
            ("class B(A): pass\nclass A: pass\n", [(1, "A", 2)]),
            ("class K:\n    size = Unit()\nclass Unit: pass\n", [(2, "Unit", 3)]),
            ("registry = {Shape: 1}\nclass Shape: pass\n", [(1, "Shape", 2)]),
        ]
        for code, expected in cases:
            with self.subTest(code=code):
                self.assertEqual(self.uses(code), expected)

    def test_uses_that_import_survives(self):
        cases = [
            "def f():\n    return Shape()\nclass Shape: pass\n",          # runs later
            "from __future__ import annotations\ndef f(s: Shape): pass\nclass Shape: pass\n",
            "def f(s: 'Shape'): pass\nclass Shape: pass\n",              # a string
            "class Shape: pass\ndef f(s: Shape = Shape()): pass\n",       # defined first
            "def f(key=lambda s: Shape): pass\nclass Shape: pass\n",      # lambda body
            "def f(x: list = list()): pass\nclass list: pass\n",          # the builtin then
            "def f(): pass\nif __name__ == '__main__':\n    f()\n",
            "import os\ndef f(p=os.sep): pass\n",
        ]
        for code in cases:
            with self.subTest(code=code):
                self.assertEqual(self.uses(code), [])


if __name__ == "__main__":
    unittest.main()
