"""`python -m _x1`: runs the merged module of this package that holds the entry point."""
import os
import re
import runpy
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ENTRY = re.compile(r"^if\s+__name__\s*==\s*['\"]__main__['\"]\s*:", re.MULTILINE)


def main():
    # the merged modules import one another by their own names
    if HERE not in sys.path:
        sys.path.insert(0, HERE)
    for name in sorted(os.listdir(HERE)):
        path = os.path.join(HERE, name)
        if not name.endswith(".py") or name.startswith(("__", "test")):
            continue
        with open(path, encoding="utf-8") as source:
            if ENTRY.search(source.read()):
                runpy.run_path(path, run_name="__main__")
                return 0
    print("No module of _x1 has an entry point yet: add one and merge.", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
