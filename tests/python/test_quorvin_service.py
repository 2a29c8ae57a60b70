import io
import json
import os
import subprocess
import sys
import unittest
from contextlib import redirect_stderr

import quorvin_service as service

SCRIPT = os.path.join(os.path.dirname(service.__file__), "quorvin_service.py")


def readings(code, identifier="m1"):
    with redirect_stderr(io.StringIO()) as err:
        result = service.syntax_readings({"modules": [{"id": identifier, "code": code}]})
    return result["modules"][0], err.getvalue()


class SyntaxReadings(unittest.TestCase):
    def test_from_imports_map_names_not_aliases_and_later_wins(self):
        code = ("from shapes import Circle as C, Square\n"
                "def f():\n"
                "    from tools import Square\n"
                "from . import rel\n"
                "from .pkg import inner\n")
        module, _ = readings(code)
        self.assertEqual(dict(module["imports"]),
                         {"Circle": "shapes", "Square": "tools", "inner": "pkg"})

    def test_assignments_of_calls_of_plain_names(self):
        cases = [
            ("w = Worker()", {"w": "Worker"}, {}),
            ("self.worker = Worker(1)", {}, {"worker": "Worker"}),
            ("a = b = Make()", {"a": "Make", "b": "Make"}, {}),
            ("x = mod.Make()", {}, {}),            # not a plain name
            ("x = 3", {}, {}),
            ("other.w = Worker()", {}, {}),        # attribute of something else
            ("a, b = Pair()", {}, {}),             # tuple targets are not names
            ("w = One()\nclass K:\n    def m(self):\n        w = Two()\n", {"w": "Two"}, {}),
        ]
        for code, plain, on_self in cases:
            with self.subTest(code=code):
                module, _ = readings(code)
                self.assertEqual(module["assign_plain"], plain)
                self.assertEqual(module["assign_self"], on_self)

    def test_bad_module_is_an_error_of_its_own(self):
        with redirect_stderr(io.StringIO()) as err:
            result = service.syntax_readings({"modules": [
                {"id": "bad", "code": "def broken(:\n"},
                {"id": "nul", "code": "x = 1\0"},
                {"id": "num", "code": 5},
                {"id": "good", "code": "from a import b\n"},
            ]})
        out = result["modules"]
        self.assertIn("error", out[0])
        self.assertIn("error", out[1])
        self.assertIn("error", out[2])
        self.assertEqual(out[3]["imports"], [["b", "a"]])
        lines = err.getvalue().splitlines()
        self.assertTrue(lines[0].startswith("[AST Error] Module bad: "), lines)
        # null bytes are a SyntaxError or a ValueError depending on the Python version
        self.assertTrue(lines[1].startswith("[AST Error] "), lines)

    def test_deep_nesting_does_not_crash(self):
        module, _ = readings("x = " + "(" * 5000 + ")" * 5000)
        self.assertIn("error", module)


def variables(text):
    with redirect_stderr(io.StringIO()):
        return service.body_variables({"bodies": [text]})["bodies"][0]


class BodyVariables(unittest.TestCase):
    def test_entries_of_each_construct(self):
        cases = [
            ("top-level call assignment", "engine = Engine()",
             [("engine", 1, "engine = Engine()")]),
            ("indented body, normalised quoting", "    x = 'a'\n    y=x",
             [("x", 1, "x = 'a'"), ("y", 2, "y = x")]),
            ("class attributes, names only", "class K:\n    a = 1\n    b, c = 2, 3\n    d: int = 4\n    e = 5",
             [("a", 2, "a = 1"), ("e", 5, "e = 5")]),
            ("function: targets and calls", "def f(self):\n    self.w = make()\n    cls.n = 0\n"
             "    obj.attr = 1\n    v = 2\n    t[0] = 3\n    self.save()\n    items.append(v)",
             [("w", 2, "self.w = make()"), ("n", 3, "cls.n = 0"), ("obj.attr", 4, "obj.attr = 1"),
              ("v", 5, "v = 2"), ("self.save", 7, "self.save()"), ("items.append", 8, "items.append(v)"),
              ("make", 2, "make()")]),
            ("augmented and annotated give nothing", "x += 1\ny: int = 0\ndef g():\n    z += 1",
             []),
            ("nested function listed once", "def outer():\n    def inner():\n        a = run()\n",
             [("a", 3, "a = run()"), ("run", 3, "run()")]),
            ("module assignment inside if", "if flag:\n    x = 1", [("x", 2, "x = 1")]),
            ("assignment inside a class method is not top level", "class K:\n    def m(self):\n        q = 1",
             [("q", 3, "q = 1")]),
            ("does not parse", "def broken(:\n", []),
            ("blank", "  \n", []),
        ]
        for label, text, expected in cases:
            with self.subTest(label):
                got = [(e["name"], e["line"], e["code"]) for e in variables(text)]
                self.assertEqual(sorted(got), sorted(expected))

    def test_batch_keeps_one_list_per_text(self):
        with redirect_stderr(io.StringIO()):
            out = service.body_variables({"bodies": ["a = 1", 5, "b = (", "c = 2"]})["bodies"]
        self.assertEqual([[e["name"] for e in entries] for entries in out], [["a"], [], [], ["c"]])
        with self.assertRaises(ValueError):
            service.body_variables({"bodies": "a = 1"})

    def test_deep_nesting_gives_no_entries(self):
        self.assertEqual(variables("x = " + "(" * 5000 + ")" * 5000), [])


class Protocol(unittest.TestCase):
    def test_request_lines(self):
        cases = [
            ('{"id": 1, "method": "ping"}', 1, "result"),
            ('{"id": 2, "method": "nope"}', 2, "error"),
            ('{"id": 3, "method": "syntax_readings", "params": {"modules": 4}}', 3, "error"),
            ('not json', None, "error"),
            ('[1, 2]', None, "error"),
        ]
        for line, request_id, key in cases:
            with self.subTest(line=line):
                answer = service.handle_line(line)
                self.assertEqual(answer["id"], request_id)
                self.assertIn(key, answer)
        self.assertIsNone(service.handle_line("   \n"))

    def test_process_answers_every_line_in_order_and_survives_garbage(self):
        requests = [
            "garbage",
            json.dumps({"id": 7, "method": "syntax_readings",
                        "params": {"modules": [{"id": "m", "code": "from ü import ß\n"}]}}),
            json.dumps({"id": 8, "method": "ping"}),
        ]
        done = subprocess.run([sys.executable, SCRIPT], input="\n".join(requests) + "\n",
                              capture_output=True, text=True, encoding="utf-8", timeout=30)
        greeting, *answers = [json.loads(l) for l in done.stdout.splitlines()]
        self.assertEqual(greeting, {"quorvin_helper": service.PROTOCOL_VERSION})
        self.assertEqual([a["id"] for a in answers], [None, 7, 8])
        self.assertEqual(answers[1]["result"]["modules"][0]["imports"], [["ß", "ü"]])
        self.assertEqual(done.returncode, 0)


if __name__ == "__main__":
    unittest.main()
