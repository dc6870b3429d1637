#!/usr/bin/env python3
"""No product routine is longer than 60 lines: clang-tidy's readability-function-size over every
product source of the build's compile_commands.json (the headers they include counted too),
everything outside tests/, bench/ and fuzz/. A long routine named in tests/routine_sizes.allow
(`path:Name  reason`, one a line) is let stand; one not named there fails with its file, line,
name and length. A named routine that is no longer long is only noted, so a line can go in the
same commit that splits its routine.

usage: routine_sizes.py SOURCE_DIR BUILD_DIR [CLANG_TIDY]"""
import concurrent.futures
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys

kLineThreshold = 60
kOutside = ("tests/", "bench/", "fuzz/")


def Fail(message):
    print(f"routine_sizes: {message}")
    sys.exit(1)


def EreLiteral(text):
    """The text as a POSIX extended regular expression that matches it alone (clang-tidy's
    --header-filter)."""
    return "".join("\\" + c if c in ".[]()*+?{}|^$\\" else c for c in text)


def ProductPath(path, root, build):
    """The path relative to the source folder when it is product code, else None."""
    path = pathlib.Path(os.path.normpath(path))
    if path.is_relative_to(build) or not path.is_relative_to(root):
        return None
    relative = path.relative_to(root).as_posix()
    return None if relative.startswith(kOutside) else relative


def ReadAllowList(path):
    allowed = {}
    for n, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        m = re.fullmatch(r"(\S+):(\S+)\s+(\S.*)", line.strip())
        if not m:
            Fail(f"{path.name}:{n}: not `path:Name  reason`: {line.strip()}")
        allowed[(m.group(1), m.group(2))] = n
    return allowed


def RunTidy(tidy, build, root, source):
    config = ("{Checks: '-*,readability-function-size', CheckOptions: ["
              f"{{key: readability-function-size.LineThreshold, value: {kLineThreshold}}}, "
              "{key: readability-function-size.StatementThreshold, value: 1000000}]}")
    # The compiler's own warnings are the build's business (and GCC's flags are not all clang's).
    command = [tidy, "-p", str(build), "--quiet", f"--config={config}",
               f"--header-filter=^{EreLiteral(str(root))}/", "--extra-arg=-w", source]
    done = subprocess.run(command, capture_output=True, text=True)
    return source, done.returncode, done.stdout + done.stderr


def main():
    if len(sys.argv) not in (3, 4):
        Fail("usage: routine_sizes.py SOURCE_DIR BUILD_DIR [CLANG_TIDY]")
    root = pathlib.Path(sys.argv[1]).resolve()
    build = pathlib.Path(sys.argv[2]).resolve()
    tidy = sys.argv[3] if len(sys.argv) == 4 and sys.argv[3] else shutil.which("clang-tidy")
    if not tidy or not shutil.which(tidy):
        Fail("clang-tidy is not installed (scripts/install-deps brings it)")
    commands = build / "compile_commands.json"
    if not commands.is_file():
        Fail(f"{commands} is missing (the build exports it: CMAKE_EXPORT_COMPILE_COMMANDS)")
    sources = sorted({os.path.normpath(os.path.join(e["directory"], e["file"]))
                      for e in json.loads(commands.read_text(encoding="utf-8"))})
    sources = [s for s in sources if ProductPath(s, root, build)]
    if not sources:
        Fail(f"{commands} names no product source under {root}")
    allowed = ReadAllowList(root / "tests" / "routine_sizes.allow")

    workers = len(os.sched_getaffinity(0))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        results = list(pool.map(lambda s: RunTidy(tidy, build, root, s), sources))

    warning = re.compile(r"(/[^:]+):(\d+):\d+: warning: function '([^']+)' exceeds recommended size")
    length = re.compile(r"(/[^:]+):(\d+):\d+: note: (\d+) lines including whitespace")
    long_routines = {}  # (path, name) -> (line, length); a header's routine is told by each includer
    unread = []
    for source, status, output in results:
        if status != 0 or re.search(r"^Error while processing|error:", output, re.MULTILINE):
            unread.append(f"{ProductPath(source, root, build)}:\n{output.rstrip()}")
            continue
        name_at = {}
        for line in output.splitlines():
            if m := warning.match(line):
                name_at[(m.group(1), m.group(2))] = m.group(3)
            elif (m := length.match(line)) and (m.group(1), m.group(2)) in name_at:
                path = ProductPath(m.group(1), root, build)
                if path:
                    name = name_at[(m.group(1), m.group(2))]
                    long_routines[(path, name)] = (int(m.group(2)), int(m.group(3)))
    if unread:
        Fail("clang-tidy could not read every source:\n" + "\n".join(unread))

    over = [f"{path}:{line}: {name} is {lines} lines long (at most {kLineThreshold})"
            for (path, name), (line, lines) in sorted(long_routines.items())
            if (path, name) not in allowed]
    for (path, name), n in sorted(allowed.items(), key=lambda item: item[1]):
        if (path, name) not in long_routines:
            print(f"note: routine_sizes.allow:{n}: {path}:{name} is no longer over "
                  f"{kLineThreshold} lines; its line can go")
    print(f"{len(sources)} sources read, {len(long_routines)} routines over {kLineThreshold} lines, "
          f"{len(long_routines) - len(over)} of them in routine_sizes.allow")
    if over:
        print("\n".join(over))
        print("split them, or name them in tests/routine_sizes.allow with the reason")
    sys.exit(1 if over else 0)


main()
