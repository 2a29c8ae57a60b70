#!/usr/bin/env python3
"""Reference for the command-line figures: loads a project file with Python's json module
and writes the same bytes back (indent 4, ASCII escapes), as a Python tool would."""
import json
import sys
import time

start = time.perf_counter()
with open(sys.argv[1], encoding="utf-8") as f:
    doc = json.load(f)
with open(sys.argv[2], "w", encoding="utf-8") as f:
    json.dump(doc, f, indent=4)
print(f"json load + write: {(time.perf_counter() - start) * 1000:.0f} ms")
