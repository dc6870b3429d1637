#!/usr/bin/env python3
"""Takes into a target's corpus in the tree the fewest of the inputs the fuzzer found that
reach lines of the measured sources the corpus does not reach yet (a greedy cover), so that
the corpus stays small. Run by `scripts/fuzz --take TARGET...` after `scripts/fuzz --coverage`
has built the coverage build.

    take_found.py BUILD TARGET CANDIDATE_DIR SOURCE...
"""
import hashlib
import os
import pathlib
import subprocess
import sys
import tempfile

build, target, candidates = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
sources = [os.path.abspath(s) for s in sys.argv[4:]]
binary = os.path.join(build, "fuzz", "fuzz_" + target)
corpus = pathlib.Path(__file__).resolve().parent / "corpus" / target


def lines_of(inputs):
    """The (file, line) pairs of the sources that the inputs reach."""
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "p.profraw")
        subprocess.run([binary, *map(str, inputs)], env={**os.environ, "LLVM_PROFILE_FILE": raw},
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        data = os.path.join(tmp, "p.profdata")
        subprocess.run(["llvm-profdata", "merge", "-sparse", raw, "-o", data], check=True)
        out = subprocess.run(["llvm-cov", "export", "-format=lcov", binary, "-instr-profile=" + data,
                              *sources], capture_output=True, text=True, check=True).stdout
    reached, current = set(), None
    for line in out.splitlines():
        if line.startswith("SF:"):
            current = line[3:]
        elif line.startswith("DA:"):
            number, count = line[3:].split(",")[:2]
            if int(count) > 0:
                reached.add((current, int(number)))
    return reached


have = lines_of(sorted(corpus.iterdir()))
found = {p: lines_of([p]) - have for p in sorted(candidates.iterdir()) if p.is_file()}
taken = 0
while found:
    best = max(found, key=lambda p: (len(found[p]), -p.stat().st_size))
    gain = found.pop(best)
    if not gain:
        break
    data = best.read_bytes()
    (corpus / ("cover-" + hashlib.sha1(data).hexdigest()[:12])).write_bytes(data)
    have |= gain
    taken += 1
    for p in found:
        found[p] -= gain
print(f"{target}: {taken} inputs taken, {len(have)} lines reached")
