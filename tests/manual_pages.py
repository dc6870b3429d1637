#!/usr/bin/env python3
"""Every command's manual page renders without a warning and names every option its --help
names, and every command answers --version with the project's version.

Every kind of finding tools/README.md lists is in velm-check(1) too.

usage: manual_pages.py BUILD_DIR VERSION PACKAGE_NAME
The commands and their pages are taken from BUILD_DIR (the pages as configured in man/)."""
import pathlib
import re
import subprocess
import sys

build = pathlib.Path(sys.argv[1]).resolve()
version, package = sys.argv[2], sys.argv[3]
COMMANDS = {"unpost": "UNPOST", "upgvelm": "UPGVELM", "acctpurg": "ACCTPURG",
            "velm-check": "velm-check", "velm-export": "velm-export", "velm-report": "velm-report",
            "velm-sample": "velm-sample"}
# Command lines of their own, each with its own --help and --version: UPGVELM's batch.
MODES = {"upgvelm": [[], ["--batch"]]}
PAGES = [f"{c}.1" for c in COMMANDS] + ["velm.7"]
# An option as a help text names it: --word or -x standing on its own. What follows a pipe in
# an example is another command's.
OPTION = re.compile(r"(?<![\w-])(--[a-z][a-z0-9-]*|-[a-zA-Z])(?![\w-])")


def options_named(help_text):
    return {o for line in help_text.splitlines() for o in OPTION.findall(line.split(" | ")[0])}

faults = []


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=60, **kw)


def rendered(page):
    """The page as plain text, and what groff warned of with every warning on."""
    warnings = run(["groff", "-man", "-ww", "-z", str(page)]).stderr
    text = run(["groff", "-man", "-Tascii", "-P-cbou", "-rLL=80n", str(page)]).stdout
    return text, warnings


for page in PAGES:
    path = build / "man" / page
    if not path.exists():
        faults.append(f"{page}: not built at {path}")
        continue
    text, warnings = rendered(path)
    if warnings:
        faults.append(f"{page}: groff warns:\n{warnings}")
    for section in ["NAME", "SYNOPSIS" if page.endswith(".1") else "DESCRIPTION", "DESCRIPTION",
                    "SEE ALSO"] + (["ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES"]
                                   if page.endswith(".1") else []):
        if not re.search(rf"^{section}$", text, re.M):
            faults.append(f"{page}: no {section} section")
    if f"{package} {version}" not in text:
        faults.append(f"{page}: its footer does not say {package} {version}")
    # A tool's page points to the programs whose books it reads.
    if page.startswith(("velm-check", "velm-export")):
        see_also = text[text.rfind("SEE ALSO"):]
        for program in ("unpost(1)", "upgvelm(1)", "acctpurg(1)"):
            if program not in see_also:
                faults.append(f"{page}: SEE ALSO does not name {program}")

for command, name in COMMANDS.items():
    exe = str(build / command)
    page_text, _ = rendered(build / "man" / f"{command}.1")
    for mode in MODES.get(command, [[]]):
        said = " ".join([command] + mode)
        help_run = run([exe] + mode + ["--help"])
        if help_run.returncode != 0 or help_run.stderr:
            faults.append(f"{said} --help: exit {help_run.returncode}, {help_run.stderr!r}")
        options = sorted(options_named(help_run.stdout))
        if "--version" not in options or "--help" not in options:
            faults.append(f"{said} --help does not name --help and --version: {options}")
        for option in options:
            if not re.search(rf"(?<![\w-]){re.escape(option)}(?![\w-])", page_text):
                faults.append(f"{said}: --help names {option}, its manual page does not")
        version_run = run([exe] + mode + ["--version"])
        expected = f"{name} ({package}) {version}\n"
        if version_run.returncode != 0 or version_run.stdout != expected or version_run.stderr:
            faults.append(f"{said} --version: exit {version_run.returncode}, {version_run.stdout!r}, "
                          f"expected {expected!r}")

# The kinds of finding, as the first column of the table in tools/README.md names them.
source = pathlib.Path(__file__).resolve().parent.parent
kinds = [k for line in (source / "tools" / "README.md").read_text(encoding="utf-8").splitlines()
         if line.startswith("| `") for k in re.findall(r"`([a-z-]+)`", line.split("|")[1])]
check_page, _ = rendered(build / "man" / "velm-check.1")
if len(kinds) < 10:
    faults.append(f"tools/README.md lists only {len(kinds)} kinds of finding")
for kind in kinds:
    if not re.search(rf"(?<![\w-]){re.escape(kind)}(?![\w-])", check_page):
        faults.append(f"velm-check(1) does not list the finding {kind} that tools/README.md lists")

print("\n".join(faults) if faults else f"{len(PAGES)} manual pages, {len(COMMANDS)} commands: all agree")
sys.exit(1 if faults else 0)
