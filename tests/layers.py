#!/usr/bin/env python3
"""The layers point one way: every #include of a project header names a folder the including
folder may use. Prints each include that points up or sideways and fails when there is one."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
# What each folder may include besides itself.
allowed = {
    "platform": set(),
    "platform/terminal": {"platform"},
    "datafiles": {"platform"},
    "console": {"datafiles", "platform"},
    "companies": {"platform"},
    "acctpurg": {"console", "datafiles", "platform"},
    "unpost": {"console", "datafiles", "platform"},
    "upgvelm": {"companies", "console", "datafiles", "platform"},
}
# The program's main() alone meets the terminal.
main_may = {"platform/terminal"}
include = re.compile(r'#include "([^"]+)/[^/"]+"')
bad = []
for folder, may in allowed.items():
    for src in sorted((root / folder).glob("*.[ch]*")):
        for n, line in enumerate(src.read_text(encoding="utf-8").splitlines(), 1):
            m = include.match(line.strip())
            if not m or m.group(1) == folder:
                continue
            if m.group(1) in may or (src.name == "main.cpp" and m.group(1) in main_may):
                continue
            bad.append(f"{src.relative_to(root)}:{n}: {folder}/ may not include {m.group(1)}/")
print("\n".join(bad) if bad else "every include points down a layer")
sys.exit(1 if bad else 0)
