"""`python -m tool` in the project folder runs src/tool without installing it."""
import os
import runpy
import sys

if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "src"))
    runpy.run_module("tool", run_name="__main__", alter_sys=True)
