import ast
import base64
import io
import unittest
from contextlib import redirect_stderr
from unittest import mock

import quorvin_check as check
import quorvin_early_scan


def run(code):
    with redirect_stderr(io.StringIO()):
        return check.compile_files({"files": [{"id": "m", "name": "m.py", "code": code}]})["files"][0]


class CompileFiles(unittest.TestCase):
    def test_errors_give_line_and_message(self):
        cases = [
            ("x = 1\ndef f(:\n    pass\n", 2, "invalid syntax"),
            ("class A: pass\n    x = 1\n", 2, "unexpected indent"),
            ("def f():\n\n'''doc'''\n", 3, "expected an indented block"),
            ("return 1\n", 1, "'return' outside function"),  # found by the compiler
            ("for x in y:\n    pass\nelse:\n    break\n", 4, "'break' outside loop"),
            ("pass\nnonlocal x\n", 2, "nonlocal declaration not allowed at module level"),
            ("x = 1\nglobal x\n", 2, "assigned to before global declaration"),
            ("def f(a, a): pass\n", 1, "duplicate argument 'a'"),
            ("from __future__ import nope\n", 1, "future feature nope is not defined"),
            ("x = " + "(" * 250 + ")" * 250 + "\n", 1, "too many nested parentheses"),
        ]
        for code, line, message in cases:
            with self.subTest(code=code):
                answer = run(code)
                self.assertFalse(answer["ok"])
                self.assertEqual(answer["line"], line)
                self.assertIn(message, answer["message"])

    def test_deep_expression_that_python_compiles_is_accepted(self):
        # deeper than a syntax-tree object may be checked, not deeper than Python compiles
        code = "x = " + "+".join(["a"] * 1500) + "\n"
        try:
            compile(code, "m.py", "exec", dont_inherit=True)
            compiles = True
        except (SyntaxError, RecursionError, MemoryError):
            compiles = False
        self.assertEqual(run(code)["ok"], compiles)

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
            "class A:\n    Later = 1\n    x = Later\nclass Later: pass\n",    # bound in the class
            "xs = [s * 2 for s in range(3)]\ns = 1\n",                      # the comprehension's own
            "from __future__ import annotations\nclass A:\n    x: Later\nclass Later: pass\n",
        ]
        for code in cases:
            with self.subTest(code=code):
                self.assertEqual(self.uses(code), [])


    def test_each_use_says_what_it_is(self):
        code = ("@deco\ndef f(a: Ann, b=Default()): pass\nclass B(Base): pass\nx = Value\n"
                "def deco(g): return g\nclass Ann: pass\nclass Default: pass\nclass Base: pass\nValue = 1\n")
        self.assertEqual([(u["name"], u["use"]) for u in run(code)["early_uses"]],
                         [("deco", "decorator"), ("Ann", "annotation"), ("Default", "default value"),
                          ("Base", "base class"), ("Value", "statement")])


class WrittenBytes(unittest.TestCase):
    def answer(self, code, raw):
        entry = {"id": "m", "name": "m.py", "code": code, "bytes": base64.b64encode(raw).decode()}
        with redirect_stderr(io.StringIO()):
            return check.compile_files({"files": [entry]})["files"][0]

    def test_bytes_are_compiled_as_python_reads_the_file(self):
        code = "# -*- coding: latin-1 -*-\nname = 'café'\n"
        self.assertTrue(self.answer(code, code.encode("latin-1"))["ok"])
        # the UTF-8 bytes under a latin-1 declaration read back as other text
        self.assertFalse(self.answer(code, code.encode("utf-8"))["ok"])
        ascii_code = "# coding: ascii\nname = 'café'\n"
        failed = self.answer(ascii_code, ascii_code.encode("utf-8"))
        self.assertFalse(failed["ok"])
        self.assertIn("ascii", failed["message"])


class EarlyUsesWithoutSyntaxTree(unittest.TestCase):
    """Most modules are answered from their compiled code; that must never hide an early
    use the syntax tree shows, also where the compiler dropped or reshaped code."""

    CASES = [
        # code the compiler drops: a constant test, code after raise; a match is read whole
        ("x = Later if 0 else 1\nLater = 5\ny = Later\n", [(1, "Later", 2)]),
        ("x = 0 and Later\nLater = 1\n", [(1, "Later", 2)]),
        ("class A:\n    x = Later if 0 else 2\n    Later = 1\nclass Later: pass\n",
         [(2, "Later", 4)]),
        ("class A:\n    x = Later\nif False:\n    Later = 1\n", [(2, "Later", 3)]),
        ("class A:\n    if False:\n        def m(self):\n            return Later\n"
         "class Later: pass\n", [(4, "Later", 5)]),
        ("class A:\n    if True:\n        def m(self):\n            return Later\n"
         "class Later: pass\n", [(4, "Later", 5)]),
        ("class A:\n    match 1:\n        case _:\n            def m(self):\n"
         "                return Later\nclass Later: pass\n", [(5, "Later", 6)]),
        ("raise SystemExit\nclass A(Later): pass\nclass Later: pass\n", [(2, "Later", 3)]),
        ("def f(x=Later if __debug__ else 1): pass\nclass Later: pass\n", [(1, "Later", 2)]),
        ("def f(x=(Later\n         if 0 else 1)): return x\nclass Later: pass\n",
         [(1, "Later", 3)]),
        # bindings the bytecode shows differently, or stores that bind nothing there
        ("class A:\n    x = Later\nLater: int\n", [(2, "Later", 3)]),
        ("class A:\n    x = Later\n(Later): int\n", [(2, "Later", 3)]),
        ("class A:\n    x = Later\ndel Later\n", [(2, "Later", 3)]),
        ("try:\n    pass\nexcept Exception as Later:\n    pass\nclass A:\n    x = Later\n"
         "class Later: pass\n", [(6, "Later", 7)]),
        ("@(Later := staticmethod)\ndef f(): pass\nclass A:\n    x = Later\nclass Later: pass\n",
         [(4, "Later", 5)]),
        ("class A:\n    x = Later\nif True:\n    def g():\n        global Later\n"
         "        Later = 1\n", [(2, "Later", 3)]),
        ("class A:\n    x = Later\nf = lambda: (Later := 1)\n", [(2, "Later", 3)]),
        ("class A:\n    x = i\ny = [i for i in range(3)]\n", [(2, "i", 3)]),
        ("class A:\n    x = __Later\n__Later = 1\n", [(2, "__Later", 3)]),
        ("x = (1,\n     b); b = 2\n", [(2, "b", 2)]),
        ("x = [b]; b = 1\n", []),
        # annotations, decorators, nested classes, comprehensions, conditional definitions
        ("from __future__ import annotations\nclass A:\n    x: Later = Later\nclass Later: pass\n",
         [(3, "Later", 4)]),
        ("from __future__ import annotations\ndef f(a: Later) -> Later: pass\n"
         "class Later: pass\n", []),
        ("@register\n@register\ndef f(): pass\ndef register(g): return g\n",
         [(1, "register", 4), (2, "register", 4)]),
        ("class A:\n    class B(Later):\n        pass\nclass Later: pass\n", [(2, "Later", 4)]),
        ("class A:\n    def f(self, x=Later, *, y=Other): pass\nclass Later: pass\nOther = 1\n",
         [(2, "Later", 3), (2, "Other", 4)]),
        ("def f(x=tuple(Later for _ in ())): pass\nclass Later: pass\n", [(1, "Later", 2)]),
        ("class A(Later): pass\nif True:\n    class Later: pass\n", [(1, "Later", 2)]),
        ("class A(join): pass\nfrom os.path import *\njoin = 1\n", [(1, "join", 3)]),
        ("from os.path import *\nclass A(join): pass\n", []),
        # an if statement that ends the module binds what the tree walk finds in it
        ("class A(Later): pass\nif __name__ == '__main__':\n    Later = 1\n", [(1, "Later", 2)]),
        ("class A:\n    x = i\nif __name__ == '__main__':\n    y = [i for i in range(3)]\n",
         [(2, "i", 3)]),
        ("class A:\n    x = Later\nif __name__ == '__main__':\n    f = lambda: (Later := 1)\n",
         [(2, "Later", 3)]),
        ("class A:\n    x = Later\nif __name__ == '__main__':\n    def g():\n        Later = 1\n",
         [(2, "Later", 3)]),
        ("class A:\n    x = Later\nif __name__ == '__main__':\n    class B:\n        Later = 1\n",
         [(2, "Later", 3)]),
        ("class A:\n    x = Later\nif __name__ == '__main__':\n    for i in ():\n        break\n"
         "        (lambda: (Later := 1))\n", [(2, "Later", 3)]),
        ("class A:\n    x = Later\nif __name__ == '__main__':\n    pass\nelse:\n    Later = 1\n",
         [(2, "Later", 3)]),
        ("x = 1 if y else 2\nclass A(Later): pass\nif x:\n    pass\nclass Later: pass\n",
         [(2, "Later", 5)]),
        ("x = '''\nif y:\n'''\nclass A(Later): pass\nclass Later: pass\n", [(4, "Later", 5)]),
        ("if __name__ == '__main__':\n    print(Later)\n", []),
        ("import os\nclass A:\n    sep = os.sep\n    def f(self):\n        return Later\n"
         "class Later: pass\n", []),
        # comments full of parentheses and signs after a test or a name: read in linear time
        ("x = 1 and (  #" + "#-( " * 40 + "\n     2)\n", []),
        ("from os.path import *\nx: int\nclass A(join): pass\njoin  #" + "#)( " * 40 + "\n", []),
    ]

    def test_answers_are_those_of_the_syntax_tree(self):
        for code, expected in self.CASES:
            with self.subTest(code=code):
                answer = run(code)
                self.assertTrue(answer["ok"], answer)
                found = [(u["line"], u["name"], u["defined_line"]) for u in answer["early_uses"]]
                self.assertEqual(found, expected)
                self.assertEqual(answer["early_uses"], check.early_uses(ast.parse(code)))

    def test_plain_module_is_answered_without_its_syntax_tree(self):
        if not quorvin_early_scan.ENABLED:
            self.skipTest("the compiled-code reading is not enabled on this Python")
        plain = ("import math\nclass Base: pass\nclass A(Base):\n    '''Doc.'''\n    x = 1\n"
                 "    def m(self, a, b=math.pi):\n        return Later(a + b)\nclass Later: pass\n")
        with mock.patch.object(check, "early_uses", wraps=check.early_uses) as exact:
            self.assertEqual(run(plain)["early_uses"], [])
            entry_point = "if __name__ == '__main__':\n    for a in (1, 2):\n        print(A(a))\n"
            self.assertEqual(run(plain + entry_point)["early_uses"], [])
            exact.assert_not_called()
            self.assertTrue(run("class A(Later): pass\nclass Later: pass\n")["early_uses"])
            exact.assert_called_once()


if __name__ == "__main__":
    unittest.main()
