#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

"""The includes keep the layers: each names a layer its target declares.

layers.py MANIFEST SOURCE_ROOT

MANIFEST is the build's layers.tsv (cmake/Layers.cmake): every target with
an include root, its roots, sources and links. For the files of each target
(its sources and the headers beside them, and every header under its roots
that no other target owns) every quoted include is checked:

- no include climbs out of a folder ("../"), in any C++ file of the tree,
  and no include path is the whole source or build tree or tests/;
- an include by a layer's path ("text/EditText.h") names the target's own
  layer or one of a library it links itself; a header may name only a layer
  it links PUBLIC, since whatever includes the header needs it too;
- a project library that a target links PUBLIC is needed by one of its
  headers: otherwise the link is PRIVATE, so that no user reaches a layer
  it has not declared.

Prints every finding as FILE:LINE: what, and exits 1 if there is one.
"""

import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE = (".cpp", ".h")
WHOLE_TREE = re.compile(r"\$\{(PROJECT|CMAKE)_(SOURCE|BINARY)_DIR\}(/tests)?/?(\s|\)|$)")


class Target:
    def __init__(self, fields):
        self.name, roots, self.folder, sources, links, interface = (fields + [""] * 6)[:6]
        self.roots = [tuple(root.split("=", 1)) for root in roots.split(";") if "=" in root]
        self.sources = [os.path.normpath(s if os.path.isabs(s) else os.path.join(self.folder, s))
                        for s in sources.split(";") if s.endswith(SOURCE) and "$<" not in s]
        self.links = {strip(link) for link in links.split(";") if link}
        self.public = {link for link in interface.split(";") if link and not link.startswith("$<LINK_ONLY:")}
        self.executable = not interface and self.name.startswith("multiples") and "_" not in self.name


def strip(link):
    return re.sub(r"^\$<LINK_ONLY:(.*)>$", r"\1", link)


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def main():
    manifest, root = sys.argv[1], os.path.realpath(sys.argv[2])
    with open(manifest, encoding="utf-8") as text:
        targets = [Target(line.rstrip("\n").split("\t")) for line in text if line.strip()]
    findings = []

    def report(path, number, what):
        findings.append(f"{os.path.relpath(path, root)}:{number}: {what}")

    # Who owns which file: its listed sources and the headers beside them,
    # then the headers under its roots that no target lists.
    owner = {}
    for target in targets:
        for source in target.sources:
            owner.setdefault(source, target)
            header = os.path.splitext(source)[0] + ".h"
            if os.path.exists(header):
                owner.setdefault(header, target)
    for target in sorted(targets, key=lambda t: -max((len(d) for _, d in t.roots), default=0)):
        for _, directory in target.roots:
            for folder, _, files in os.walk(directory):
                for name in files:
                    if name.endswith(".h"):
                        owner.setdefault(os.path.normpath(os.path.join(folder, name)), target)
    byname = {target.name: target for target in targets}
    layers = sorted({(layer, directory) for t in targets for layer, directory in t.roots}, key=lambda r: -len(r[0]))

    def resolve(name):
        """The target that owns what an include by a layer's path names, or None."""
        for layer, directory in layers:
            if name.startswith(layer + "/"):
                path = os.path.normpath(os.path.join(directory, name[len(layer) + 1:]))
                if path in owner:
                    return owner[path]
        return None

    # No include climbs out of its folder, anywhere in the tree.
    tree = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard"],
                          check=True, capture_output=True, text=True).stdout.split()
    for relative in tree:
        if relative.endswith(SOURCE) and os.path.exists(os.path.join(root, relative)):
            for number, name in includes(os.path.join(root, relative)):
                if name.startswith("../") or "/../" in name:
                    report(os.path.join(root, relative), number, f'"{name}" climbs out of its folder: include it by its layer')

    # No include path is the whole build tree, the whole source tree or tests/.
    for relative in tree:
        if os.path.basename(relative) == "CMakeLists.txt" or relative.endswith(".cmake"):
            path = os.path.join(root, relative)
            with open(path, encoding="utf-8") as text:
                for number, line in enumerate(text, 1):
                    if "include_directories" in line and WHOLE_TREE.search(line):
                        report(path, number, "an include path that holds other layers or tests: "
                               "give the headers a root of their own")

    needed = {target.name: set() for target in targets}
    for path, target in sorted(owner.items(), key=lambda item: item[0]):
        if not os.path.exists(path):
            continue
        header = path.endswith(".h") and not target.executable
        allowed = target.public if header else target.links
        for number, name in includes(path):
            other = resolve(name)
            if other is None or other is target or other.name == target.name:
                continue
            if header:
                needed[target.name].add(other.name)
            if other.name not in allowed:
                kind = "links PUBLIC" if header and other.name in target.links else "links"
                report(path, number, f'"{name}" is of {other.name}, which {target.name} never {kind}'
                       if kind == "links" else
                       f'"{name}" in a header is of {other.name}, which {target.name} links only PRIVATE')
    for target in targets:
        for link in sorted(target.public):
            if link in byname and link not in needed[target.name]:
                report(os.path.join(root, "CMakeLists.txt"), 0,
                       f"{target.name} links {link} PUBLIC, but none of its headers includes it: link it PRIVATE")
    for finding in findings:
        print(finding)
    print(f"{len(targets)} targets, {len(owner)} files checked, {len(findings)} findings")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
