#!/usr/bin/env python3
"""The layers point one way: every #include of a project header names a folder the including
folder may use. Prints each include that points up or sideways and fails when there is one."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
# What each folder may include besides itself.
product = {
    "platform": set(),
    "platform/terminal": {"platform"},
    "datafiles": {"platform"},
    "console": {"datafiles", "platform"},
    "companies": {"platform"},
    "acctpurg": {"console", "datafiles", "platform"},
    "unpost": {"console", "datafiles", "platform"},
    "upgvelm": {"companies", "console", "datafiles", "platform"},
    # The tools read the books through the data files, never through a program's folder.
    "tools/books": {"companies", "datafiles", "platform"},
    "tools": {"tools/books", "companies", "datafiles", "platform"},
}
# A test folder uses the folder it tests and all that one may use, the test support and the
# sample companies (tools/); a few go further, each for a reason.
further = {
    "console": {"unpost", "upgvelm"},   # the chooser with the two programs' own rows
    "datafiles": {"console"},           # the sample company walked through the kit
    "tools": {"acctpurg", "console", "unpost", "upgvelm"},  # what a tool says beside what the program does
    "e2e": {"acctpurg", "console", "datafiles", "platform", "platform/terminal", "unpost"},
    "support": {"console", "datafiles", "platform"},
    "platform": {"platform/terminal"},  # the terminal is part of the platform it tests
    "companies": set(),
    "sweep": {"acctpurg", "console", "datafiles", "platform", "unpost", "upgvelm"},  # the programs swept
    # whole programs run on a company: the gates, the claim and the data path's forms as each meets them
    "scenarios": {"acctpurg", "console", "datafiles", "platform", "unpost", "upgvelm"},
}
allowed = dict(product)
for name in sorted(p.name for p in (root / "tests").iterdir() if p.is_dir()):
    tested = name if name in product else None
    may = {"support", "tools"} | further.get(name, set())
    if tested:
        may |= {tested} | product[tested]
    allowed["tests/" + name] = may
# The benchmarks and the fuzz targets drive everything built, but never the tests' own code.
everything = set(product)
allowed["bench"] = everything
allowed["fuzz"] = everything

# The program's main() alone meets the terminal.
main_may = {"platform/terminal"}
include = re.compile(r'#include "([^"]+)/[^/"]+"')
bad = []
for folder, may in allowed.items():
    for src in sorted((root / folder).glob("*.[ch]*")):
        if src.suffix not in (".h", ".cpp"):
            continue
        for n, line in enumerate(src.read_text(encoding="utf-8").splitlines(), 1):
            m = include.match(line.strip())
            if not m or m.group(1) == folder:
                continue
            if m.group(1) in may or (src.name == "main.cpp" and m.group(1) in main_may):
                continue
            bad.append(f"{src.relative_to(root)}:{n}: {folder}/ may not include {m.group(1)}/")
print("\n".join(bad) if bad else "every include points down a layer")
sys.exit(1 if bad else 0)
