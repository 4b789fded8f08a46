#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

"""Plants faults one at a time and checks that the tests named for each catch it.

Each fault of faults.txt is a single-line change of one source file: the
file is changed, the build tree rebuilt, the named tests run (ctest -R),
and the file put back as it was, whatever happens. A fault the tests let
through is reported, and the exit code is 1 when any was. Run by hand, on a
configured build tree (release unless told), not in CI:

    tests/faults/planted-faults.py [--build build/release] [--only WORD] [--list]

--only runs the faults whose name or file holds WORD. The build tree is left
built from the sources as they are at the end.
"""

import argparse
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]


def read_faults(path):
    """Blocks of "name:", "file:", "from:", "to:", "tests:" lines, blank-line separated."""
    faults, block = [], {}
    for line in path.read_text(encoding="utf-8").splitlines() + [""]:
        if line.startswith("#"):
            continue
        if not line.strip():
            if block:
                missing = {"name", "file", "from", "to", "tests"} - block.keys()
                if missing:
                    sys.exit(f"{path}: fault {block.get('name', '?')} lacks {', '.join(sorted(missing))}")
                faults.append(block)
            block = {}
            continue
        key, _, value = line.partition(":")
        block[key.strip()] = value.strip()
    return faults


def run(command, **kwargs):
    return subprocess.run(command, cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)


def plant(fault, build):
    source = ROOT / fault["file"]
    original = source.read_text(encoding="utf-8")
    if original.count(fault["from"]) != 1:
        return "stale", f"'{fault['from']}' is in {fault['file']} {original.count(fault['from'])} times, not once", "-"
    try:
        source.write_text(original.replace(fault["from"], fault["to"]), encoding="utf-8")
        built = run(["cmake", "--build", build, "-j4"])
        if built.returncode != 0:
            return "no build", built.stdout[-2000:], "-"
        tested = run(["ctest", "--test-dir", build, "-j2", "--timeout", "600", "-R", fault["tests"]])
        if "No tests were found" in tested.stdout:
            return "stale", f"no test matches {fault['tests']}", "-"
        took = re.search(r"Total Test time \(real\) = *([0-9.]+) sec", tested.stdout)
        verdict = "caught" if tested.returncode != 0 else "missed"
        return verdict, tested.stdout[-1500:], took.group(1) + " s" if took else "?"
    finally:
        source.write_text(original, encoding="utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--only", default="")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--faults", default=str(pathlib.Path(__file__).with_name("faults.txt")))
    args = parser.parse_args()
    faults = [f for f in read_faults(pathlib.Path(args.faults)) if args.only in f["name"] or args.only in f["file"]]
    if args.list:
        for fault in faults:
            print(f"{fault['name']}: {fault['file']} -> {fault['tests']}")
        return 0
    bad = 0
    for fault in faults:
        verdict, output, took = plant(fault, args.build)
        print(f"{verdict:8} {fault['name']} ({fault['file']}; {fault['tests']}; tests ran {took})", flush=True)
        if verdict != "caught":
            bad += 1
            print(output)
    run(["cmake", "--build", args.build, "-j4"])
    print(f"{len(faults) - bad} of {len(faults)} faults caught")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
