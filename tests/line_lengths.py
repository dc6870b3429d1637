#!/usr/bin/env python3
"""No line of the tree's sources is wider than 110 columns: the C++ of the programs, tools, tests,
benchmarks and fuzz targets, the CMake files, the scripts and the Python. A line over it fails
with its file, line and width; build folders (any folder named build*, and BUILD_DIR) and hidden
folders are not read. A column is a character of the line as UTF-8.

usage: line_lengths.py SOURCE_DIR [BUILD_DIR]"""
import os
import pathlib
import sys

kMostColumns = 110
kSuffixes = (".cpp", ".h", ".py", ".cmake", ".sh")
kNames = ("CMakeLists.txt", "CMakePresets.json")
kScriptFolders = ("scripts",)  # every file there is a script, with or without a suffix


def Sources(root, build):
    for folder, subfolders, files in os.walk(root):
        here = pathlib.Path(folder)
        subfolders[:] = sorted(
            s for s in subfolders
            if not s.startswith((".", "build")) and (build is None or (here / s).resolve() != build))
        in_scripts = here.relative_to(root).parts[:1] == kScriptFolders
        for name in sorted(files):
            if name.endswith(kSuffixes) or name in kNames or in_scripts:
                yield here / name


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    root = pathlib.Path(sys.argv[1]).resolve()
    build = pathlib.Path(sys.argv[2]).resolve() if len(sys.argv) == 3 else None
    over = []
    read = 0
    for path in Sources(root, build):
        read += 1
        text = path.read_bytes().decode("utf-8", errors="replace")
        for n, line in enumerate(text.split("\n"), 1):
            if len(line.rstrip("\r")) > kMostColumns:
                over.append(f"{path.relative_to(root).as_posix()}:{n}: {len(line.rstrip(chr(13)))} columns")
    for line in over:
        print(line)
    if over:
        print(f"line_lengths: {len(over)} lines over {kMostColumns} columns in {read} files")
        return 1
    print(f"line_lengths: {read} files, every line within {kMostColumns} columns")
    return 0


if __name__ == "__main__":
    sys.exit(main())
