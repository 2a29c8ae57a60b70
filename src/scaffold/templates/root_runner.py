"""`python -m {name}` in the project folder runs src/{name} without installing it."""
import os
import runpy
import sys

if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "src"))
    runpy.run_module("{name}", run_name="__main__", alter_sys=True)
