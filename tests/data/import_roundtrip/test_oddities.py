import doctest
import io
import os
import unittest

import oddities


class Oddities(unittest.TestCase):
    def test_the_merged_copy_is_tested(self):
        self.assertEqual(os.path.dirname(oddities.__file__), os.environ.get("MERGED_PACKAGE", os.path.dirname(oddities.__file__)))

    def test_class_statements_that_use_methods_above_them(self):
        self.assertEqual(str(Money(5)), "Money(5)")
        self.assertEqual(Money(250).euros, 2.5)
        self.assertEqual(Money(2) + Money(3), Money(5))
        self.assertIs(Money.__radd__, Money.__add__)

    def test_docstrings_the_program_reads(self):
        self.assertEqual(oddities.USAGE, "Ways of writing Python that a design must keep as they are.")
        out = io.StringIO()
        oddities.Shell(stdout=out).do_help("greet")
        self.assertEqual(out.getvalue().strip(), "Say hello.")
        self.assertEqual(doctest.testmod(oddities).attempted, 1)

    def test_one_line_body_over_two_lines(self):
        self.assertEqual(oddities._pick(""), "empty")


Money = oddities.Money

if __name__ == "__main__":
    unittest.main()
