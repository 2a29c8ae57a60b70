#!/usr/bin/env python3
"""Floor for taking merged files back into a design: json-load the design, then ast.parse of
every .py file under the source folder. Usage: sync_floor.py DESIGN.oop FOLDER"""
import ast, json, os, sys
with open(sys.argv[1], encoding="utf-8") as f:
    doc = json.load(f)
for root, dirs, files in os.walk(sys.argv[2]):
    dirs.sort()
    for name in sorted(files):
        if name.endswith(".py"):
            with open(os.path.join(root, name), "rb") as fh:
                ast.parse(fh.read())
