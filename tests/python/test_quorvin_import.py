import unittest

import quorvin_import as reader


def read(code):
    return reader.read_module("m", code)


class StatementPlacement(unittest.TestCase):
    """Statements after the first definition go where the merge keeps their meaning."""

    def cases(self):
        return [
            # (source, module code, entry point code or None, reported lines)
            ("def f():\n    return X\n\nX = 1\n", "X = 1", None, []),
            ("def f():\n    return 1\n\nY = f()\n", "\n", "Y = f()", []),
            ("def f():\n    return 1\n\nfrom _speedups import *\n", "\n", "from _speedups import *", []),
            ("import re\n\ndef f():\n    return 1\n\nA = f()\nB = 2\nA = B\n", "import re\nB = 2", "A = f()\nA = B", []),
            # a function called later reads its defaults no more: they were read when it was made
            ("class T:\n    def year(self):\n        return fs()\n\nc = T()\nW = 20\n\ndef fs(w=W):\n    return w\n",
             "W = 20", "c = T()", []),
            # a call at definition time runs the body: what it reads must exist by then
            ("def deco(fn):\n    REGISTRY.append(fn)\n    return fn\n\nREGISTRY = make(deco)\n\n"
             "@deco\ndef g():\n    pass\n", "\n", "REGISTRY = make(deco)", [5]),
        ]

    def test_placement(self):
        for source, code, entry, lines in self.cases():
            with self.subTest(source=source):
                result = read(source)
                self.assertEqual(result["code"], code)
                self.assertEqual(result.get("entry", {}).get("code"), entry)
                self.assertEqual([p["line"] for p in result["problems"]], lines)

    def test_class_statements_stay_after_the_members_they_need(self):
        cases = [
            # (class body, {member: code}, class code)
            ("    def a(self):\n        pass\n    b = a\n    c = b\n    X = 1\n",
             {"a": "def a(self):\n    pass\nb = a\nc = b"}, "class C:\n    X = 1"),
            # what lies between is kept too, and a later rebinding of a name the kept code read
            ("    k = 1\n    def a(self):\n        pass\n    n = 2\n    b = a(k)\n    k = 3\n",
             {"a": "def a(self):\n    pass\nn = 2\nb = a(k)\nk = 3"}, "class C:\n    k = 1"),
            ("    def a(self):\n        pass\n    X = 1\n", {"a": "def a(self):\n    pass"}, "class C:\n    X = 1"),
        ]
        for body, members, code in cases:
            with self.subTest(body=body):
                cls = read("class C:\n" + body)["classes"][0]
                self.assertEqual({c["title"]: c["code"] for c in cls["children"]}, members)
                self.assertEqual(cls["code"], code)
                self.assertEqual(read("class C:\n" + body)["problems"], [])

    def test_comments_after_the_last_statement_end_the_last_item_written(self):
        cases = [
            ("def f():\n    return 1\n    # cannot get here\n", lambda r: r["functions"][0]["code"],
             "def f():\n    return 1\n# cannot get here"),
            ("class A:\n    def m(self):\n        pass\n\n# end\n", lambda r: r["classes"][0]["children"][0]["code"],
             "def m(self):\n    pass\n# end"),
            ("def f():\n    pass\n\nf()\n# done\n", lambda r: r["entry"]["code"], "f()\n# done"),
        ]
        for source, where, code in cases:
            with self.subTest(source=source):
                self.assertEqual(where(read(source)), code)

    def test_annotations_are_read_when_python_evaluates_them(self):
        body = "class P:\n    pass\n\ndef f(x: P) -> P:\n    return x\n\nclass Q:\n    y: P = None\n"
        cases = [(body, [4]), ("from __future__ import annotations\n" + body, [])]
        for source, lines in cases:
            with self.subTest(source=source):
                self.assertEqual([p["line"] for p in read(source)["problems"]], lines)

    def test_docstrings_stay_in_the_code(self):
        cases = [
            # (source, module code, function code); the fields hold the docstrings too
            ('"""Doc."""\nimport os\n\ndef f():\n    """F."""\n    return 1\n',
             '"""Doc."""\nimport os', 'def f():\n    """F."""\n    return 1'),
            # a merge with docstrings writes its block first: the __future__ import must follow it
            ('"""Doc."""\nfrom __future__ import annotations\n\ndef f():\n    """F."""\n',
             "from __future__ import annotations", 'def f():\n    """F."""'),
        ]
        for source, code, function in cases:
            with self.subTest(source=source):
                result = read(source)
                self.assertEqual((result["code"], result["docstring"]), (code, "Doc."))
                self.assertEqual((result["functions"][0]["code"], result["functions"][0]["docstring"]),
                                 (function, "F."))

    def test_string_lines_come_in_as_they_stand(self):
        # the merge writes a string's lines as they stand, so the item keeps them so
        source = ('class A:\n    def m(self):\n        """Doc.\n        \n        More."""\n'
                  '        return """a\n        \nb"""\n')
        result = read(source)
        self.assertEqual(result["problems"], [])
        self.assertEqual(result["classes"][0]["children"][0]["code"],
                         'def m(self):\n    """Doc.\n        \n        More."""\n'
                         '    return """a\n        \nb"""')

    def test_merged_file_ids_and_docstring(self):
        merged = ("\ndef f():\n\n    '''\n    || Item ID : a1b2c3 || Created at : now\n"
                  "    || Item Author : me || Item Revision : 1.0\n    Adds.\n\n    '''\n    return 1\n")
        result = reader.read_module("m", merged, with_ids=True)
        item = result["functions"][0]
        self.assertEqual((item["item_id"], item["docstring"], item["code"]), ("a1b2c3", "Adds.", "def f():\n    return 1"))

    def test_syntax_error_is_an_error_not_an_exception(self):
        self.assertIn("error", read("def f(:\n"))
        self.assertIn("error", reader.read_sources({"modules": [{"name": "x", "code": None}]})["modules"][0])


if __name__ == "__main__":
    unittest.main()


class SourceLayout(unittest.TestCase):
    """Read as the file stands: the texts of the module and its items, joined in order, are the file."""

    @staticmethod
    def joined(result):
        pieces = [result["code"]] if result["code"] or not result["items"] else []

        def walk(items):
            for item in items:
                pieces.append(item["code"])
                walk(item.get("children", ()))
        walk(result["items"])
        return "".join(pieces)

    def test_the_texts_joined_are_the_file(self):
        for text in ["", "\n", "# only\n", "def f(): pass", "x = 1\n\n\ndef f():\n    pass\n\n\ny = f()\n# end",
                     "class C:\n    '''Doc.'''\n    # m\n    def m(self):\n        return '''a\nb'''\n    n = m\n",
                     "# licence\n\n# about f\ndef f():\n\tpass\n"]:
            with self.subTest(text=text):
                result = reader.read_source_layout("m", text)
                self.assertEqual(self.joined(result), text)

    def test_a_first_definition_takes_the_comments_right_above_it(self):
        result = reader.read_source_layout("m", "# licence\n\n# about f\ndef f():\n    pass\n")
        self.assertEqual(result["code"], "# licence\n")
        self.assertEqual(result["items"][0]["code"], "\n# about f\ndef f():\n    pass\n")

    def test_identifier_comments_name_the_item_and_leave_its_text(self):
        text = ("import os\n\n# || Item ID : abc123 || Created at : now\n# || Item Author : a || Item Revision : 1\n"
                "def f():\n    pass\n")
        result = reader.read_source_layout("m", text, with_ids=True)
        self.assertEqual(result["items"][0]["item_id"], "abc123")
        self.assertEqual(result["items"][0]["code"], "\ndef f():\n    pass\n")
        # without ids they are comments like any other
        self.assertNotIn("item_id", reader.read_source_layout("m", text)["items"][0])
