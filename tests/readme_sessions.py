#!/usr/bin/env python3
"""The worked examples of README.md and tools/README.md, run as they stand.

A worked example is an indented block that starts with a command line ("$ ", continued on
lines that start with "> "), each command followed by what it prints. Each block runs in a fresh
folder where build/ is the build tree, one command after another (each sees the status the one
before it left, for "echo $?"); every command whose printed lines the block shows must print
exactly those lines on its standard output. A command shown without output is run, not compared.

Usage: readme_sessions.py SOURCE_DIR BUILD_DIR
"""
import os
import pathlib
import subprocess
import sys
import tempfile

source, build = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]).resolve()
INDENT = "    "


def InBlock(lines, i):
    """A blank line stands inside a block when the block goes on after it."""
    while i < len(lines) and not lines[i].strip():
        i += 1
    return i < len(lines) and lines[i].startswith(INDENT)


def Sessions(text):
    """Each block as a list of (command, shown lines)."""
    lines, sessions, i = text.splitlines(), [], 0
    while i < len(lines):
        if not lines[i].startswith(INDENT + "$ "):
            i += 1
            continue
        steps = []
        while i < len(lines) and (lines[i].startswith(INDENT) or InBlock(lines, i)):
            line = lines[i][len(INDENT):]
            if line.startswith("$ "):
                steps.append([line[2:], []])
            elif line.startswith("> ") and not steps[-1][1]:
                steps[-1][0] += "\n" + line[2:]
            else:
                steps[-1][1].append(line)
            i += 1
        sessions.append(steps)
    return sessions


faults = []
for readme in ("README.md", "tools/README.md"):
    for n, steps in enumerate(Sessions((source / readme).read_text(encoding="utf-8")), 1):
        with tempfile.TemporaryDirectory() as folder:
            os.symlink(build, pathlib.Path(folder) / "build")
            status = 0
            for command, shown in steps:
                run = subprocess.run(["bash", "-c", f"(exit {status}); {command}"], cwd=folder,
                                     capture_output=True, text=True, errors="replace",
                                     env=dict(os.environ, LANG="C.UTF-8", LC_ALL=""))
                status = run.returncode
                said = [line.rstrip() for line in run.stdout.splitlines()]
                if shown and said != [line.rstrip() for line in shown]:
                    first = next((k for k, (a, b) in enumerate(zip(said, shown)) if a != b.rstrip()),
                                 min(len(said), len(shown)))
                    faults.append(f"{readme}, example {n}, `{command.splitlines()[0]}`: line {first + 1} "
                                  f"shown as {shown[first] if first < len(shown) else '(nothing)'!r}, "
                                  f"printed as {said[first] if first < len(said) else '(nothing)'!r}")

for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
