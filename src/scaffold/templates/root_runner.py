"""`python -m {name}` in the project folder runs src/{name} without installing it.

Standing in the project folder, this file is what `import {name}` finds first there, so
on import it hands over the package in src/ instead of itself.
"""
import os
import sys

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "src")
if SOURCE not in sys.path:
    sys.path.insert(0, SOURCE)

if __name__ == "__main__":
    import runpy

    runpy.run_module("{name}", run_name="__main__", alter_sys=True)
else:
    import importlib

    # the import system takes the module from sys.modules once this file has run
    del sys.modules[__name__]
    sys.modules[__name__] = importlib.import_module(__name__)
