"""Finds the test modules that Quorvin merges into src/_x1.

`python -m unittest -v` in the project folder discovers this package and asks it for
its tests. The merged modules import one another by their own names, so their folder
goes on the path, and src/ before the project folder, so `import _x1` is the package.
"""
import os
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.join(ROOT, "src", "_x1")


def load_tests(loader, tests, pattern):
    for folder in (os.path.join(ROOT, "src"), SOURCE):
        if folder not in sys.path:
            sys.path.insert(0, folder)
    # a loader of its own: a loader remembers the folder it discovers in
    tests.addTests(unittest.TestLoader().discover(SOURCE, pattern or "test*.py", SOURCE))
    return tests
