#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

"""Every file the developers' documents name exists.

Reads README.md, docs/*.md and bench/README.md and checks each relative
link and each name in backticks that looks like a file of the tree: a path
with a folder (`platform/forms/Form.cpp`, `scripts/`), or a bare file name
with a source extension (`Form.cpp`, `Application.*`). A path is looked for
beside the document and from the repository's root; a bare name anywhere in
the tree. Paths of a build tree, the system, or placeholders in capitals or
angle brackets are not the tree's and are left alone. Prints each name that
matches nothing and exits 1 if there is one.
"""

import fnmatch
import os
import re
import subprocess
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
EXTENSIONS = ("cpp", "h", "c", "sh", "py", "md", "txt", "json", "cmake", "xml", "desktop", "in", "supp", "1", "png", "svg")
TOP = ("app", "bench", "cli", "cmake", "desktop", "docs", "packaging", "platform", "scripts", "search", "tests", "window",
       "LICENSES", ".ci", ".reuse")
SPAN = re.compile(r"`([^`\s]+)`")
LINK = re.compile(r"\]\(([^)\s#]+)(?:#[^)]*)?\)")


def tracked():
    out = subprocess.run(["git", "-C", ROOT, "ls-files", "--cached", "--others", "--exclude-standard"],
                         check=True, capture_output=True, text=True).stdout
    files = [line for line in out.splitlines() if line]
    folders = {os.path.dirname(f) for f in files}
    for folder in list(folders):
        while folder:
            folder = os.path.dirname(folder)
            folders.add(folder)
    return files, folders


def candidate(name):
    """The name as a path of the tree, or None when it is not one."""
    name = name.strip("\"'").rstrip(".,:;")
    if not name or "<" in name or "$" in name or "://" in name or name.startswith(("/", "~", "-", "build/")):
        return None
    if re.search(r"[A-Z]{3,}/|/[A-Z_]{3,}$|^[A-Z_]{3,}/", name):  # BUILD_DIR/app, DIR/...
        return None
    if not name.strip("./"):
        return None  # "../" itself, as in a rule about includes
    if "/" in name:
        head = name.split("/")[0]
        if head in TOP or head in (".", ".."):
            return name
        return None
    base, _, ext = name.rpartition(".")
    if base and (ext in EXTENSIONS or ext == "*") and re.fullmatch(r"[\w.*+-]+", name):
        return name
    return None


def exists(name, document, files, folders):
    here = os.path.relpath(os.path.dirname(document), ROOT)
    if "/" in name.rstrip("/"):
        for start in (here, "."):
            path = os.path.normpath(os.path.join(start, name))
            if any(fnmatch.fnmatchcase(f, path) for f in files) or path.rstrip("/") in folders:
                return True
            if any(fnmatch.fnmatchcase(f, path + "*") for f in files):  # a prefix of a file name
                return True
        return False
    name = name.rstrip("/")
    return name in {os.path.basename(d) for d in folders} or any(
        fnmatch.fnmatchcase(os.path.basename(f), name) for f in files)


def main():
    files, folders = tracked()
    documents = ["README.md", "bench/README.md"] + sorted(
        os.path.join("docs", f) for f in os.listdir(os.path.join(ROOT, "docs")) if f.endswith(".md"))
    missing = []
    for document in documents:
        path = os.path.join(ROOT, document)
        with open(path, encoding="utf-8") as text:
            for number, line in enumerate(text, 1):
                names = [candidate(n) for n in SPAN.findall(line)]
                names += [n for n in LINK.findall(line) if "://" not in n and not n.startswith("mailto:")]
                for name in filter(None, names):
                    if not exists(name, path, files, folders):
                        missing.append(f"{document}:{number}: {name}")
    for entry in missing:
        print(f"names a file that is not in the tree: {entry}")
    print(f"{len(documents)} documents read, {len(missing)} names missing")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
