import os
import sys
import tempfile
import unittest

import quorvin_completion as completion
import quorvin_service as service

try:
    import jedi  # noqa: F401
    HAVE_JEDI = True
except ImportError:
    HAVE_JEDI = False
try:
    import pyflakes  # noqa: F401
    HAVE_PYFLAKES = True
except ImportError:
    HAVE_PYFLAKES = False


@unittest.skipUnless(HAVE_JEDI, "jedi is not installed for this Python")
class Completions(unittest.TestCase):
    def complete(self, source, line, column, **extra):
        params = dict(source=source, line=line, column=column, **extra)
        return completion.completions(params)["completions"]

    def test_candidates_carry_name_kind_rest_and_doc(self):
        found = self.complete("import os\nos.pa", 2, 5)
        path = next(c for c in found if c["name"] == "path")
        self.assertEqual(path["complete"], "th")
        self.assertTrue(path["type"])
        self.assertIsInstance(path["doc"], str)

    def test_limit_keeps_the_first_in_jedis_order(self):
        source = "class K:\n" + "".join("    def m%02d(self): pass\n" % i for i in range(30))
        source += "K().m"
        line = source.count("\n") + 1
        every = self.complete(source, line, 5, limit=100)
        first = self.complete(source, line, 5)
        self.assertEqual(len(every), 30)
        self.assertEqual(first, every[:20])

    def test_positions_outside_the_text_are_moved_inside(self):
        for line, column in [(0, 0), (99, 99), (1, -5)]:
            with self.subTest(line=line, column=column):
                self.assertIsInstance(self.complete("import os\nos.", line, column), list)

    def test_through_the_request_loop(self):
        answer = service.handle_line('{"id": 7, "method": "completions", "params": '
                                     '{"source": "import sys\\nsys.pat", "line": 2, "column": 7}}')
        self.assertEqual(answer["id"], 7)
        self.assertIn("path", [c["name"] for c in answer["result"]["completions"]])
        self.assertTrue(completion.completion_warmup({})["jedi"])


    def test_design_modules_import_and_show_their_own_docstring(self):
        with tempfile.TemporaryDirectory() as design:
            with open(os.path.join(design, "shapes.py"), "w") as f:
                f.write('class Circle:\n    def area(self):\n        """\n'
                        '        || Item ID : a1b2c3 || Created at : 04 Jan 27\n'
                        '        || Item Author : ann || Item Revision : 3\n'
                        '        Area of the circle.\n\n        """\n        return 1\n')
            found = self.complete("from shapes import Circle\nCircle.ar", 2, 9, project=design,
                                  sys_path=[os.path.join(design, "missing")])
        area = next(c for c in found if c["name"] == "area")
        self.assertIn("Area of the circle.", area["doc"])
        self.assertNotIn("Item ID", area["doc"])
        self.assertNotIn("Item Revision", area["doc"])


class OwnDocstring(unittest.TestCase):
    def test_the_merge_lines_go_and_the_items_own_text_stays(self):
        for merged in ["|| Item ID : a1 || Created at : now\n|| Item Author : ann || Item Revision : 2\n"
                       "Area of it.\n|| not ours\n",
                       "    # || Item ID : a1 || Created at : now\nArea of it.\n|| not ours"]:
            with self.subTest(merged=merged):
                self.assertEqual(completion.own_docstring(merged), "Area of it.\n|| not ours")


class Diagnostics(unittest.TestCase):
    SOURCE = "import os\n\ndef other():\n    return nowhere\n\ndef f():\n    return missing_name\n"

    @unittest.skipUnless(HAVE_PYFLAKES, "pyflakes is not installed for this Python")
    def test_warnings_of_the_asked_lines_only(self):
        problems = completion.diagnostics({"source": self.SOURCE, "first_line": 6, "last_line": 7})["problems"]
        self.assertEqual([(p["line"], p["severity"]) for p in problems], [(7, "warning")])
        self.assertIn("missing_name", problems[0]["message"])
        self.assertEqual(problems[0]["column"], 11)

    def test_a_syntax_error_is_an_error_and_nothing_runs(self):
        source = "import os\nos.system('touch made')\ndef f(:\n    pass\n"
        problems = completion.diagnostics({"source": source, "first_line": 3, "last_line": 4})["problems"]
        self.assertEqual([(p["line"], p["severity"]) for p in problems], [(3, "error")])
        outside = completion.diagnostics({"source": source, "first_line": 1, "last_line": 2})["problems"]
        self.assertEqual(outside, [])
        self.assertFalse(os.path.exists("made"))

    def test_wrong_types_are_errors(self):
        for params in [None, {"source": 1}, {"source": "x", "first_line": "1"}]:
            with self.subTest(params=params):
                with self.assertRaises(ValueError):
                    completion.diagnostics(params)


class BadRequests(unittest.TestCase):
    def test_wrong_types_are_errors_not_crashes(self):
        for params in [{"source": 3, "line": 1, "column": 0},
                       {"source": "x", "line": "1", "column": 0},
                       {"source": "x", "line": 1, "column": 0, "limit": None}]:
            with self.subTest(params=params):
                with self.assertRaises(ValueError):
                    completion.completions(params)


class WithoutJedi(unittest.TestCase):
    def test_missing_jedi_is_an_error_that_says_so(self):
        saved = completion._jedi, completion._jedi_error, sys.modules.get("jedi")
        try:
            completion._jedi, completion._jedi_error = None, None
            sys.modules["jedi"] = None  # import now fails
            with self.assertRaises(RuntimeError) as raised:
                completion.completions({"source": "x", "line": 1, "column": 0})
            self.assertIn("jedi is not available", str(raised.exception))
            self.assertFalse(completion.completion_warmup({})["jedi"])
        finally:
            completion._jedi, completion._jedi_error = saved[0], saved[1]
            if saved[2] is None:
                sys.modules.pop("jedi", None)
            else:
                sys.modules["jedi"] = saved[2]


if __name__ == "__main__":
    unittest.main()
