#!/usr/bin/env python3
"""Checks that every #include "..." of the tree follows the order of its folders.

    include_order.py [ROOT]

Reads every C and C++ source (git's tracked files under ROOT, or every file when ROOT is no git
work tree), resolves each quoted include beside the including file, then from ROOT, then from
the include folders engine/include, platform/include and outmodule/include, and prints one line
for each include that breaks a rule below. Exits 1 when there is any, so the test command fails
on a new one. A folder and its subfolders count apart (engine/display and
engine/display/commands are two folders); a file may include files of its own folder.

The engine's folders, top to bottom; a folder includes only folders below it:
    engine/job
    engine/page
    engine/band
    engine/display/optimiser
    engine/display/commands
    engine/display
    engine/display/stores
    engine/spool
    engine/services, engine/services/cmm (neither includes the other)
    engine/raster
    engine/stretch
    engine/common, engine/resources (neither includes the other)
    engine/include/rastrel (the engine's exports: all that anything outside the engine sees)
A folder of engine/ missing from this list is reported, so that a new one is placed in it.

Between the tree's parts:
- platform/ includes nothing of engine/, outmodule/, frontend/, tools/;
- outmodule/ sees only engine/include/rastrel/ of the engine;
- frontend/ includes nothing of tools/ and only engine/include/rastrel/ of the engine;
- a tool (tools/NAME/) includes no other tool's folder; tools/common, tools/render_host,
  tools/sheet_host and tools/spool_layouts are the libraries tools share;
- host-side code sees only engine/include/rastrel/ of the engine. Host-side code is tools/, the
  tests of the tools (tests/tools/) and of the exports as a host sees them
  (tests/engine/include/), the end-to-end tests of Pelvane (tests/outmodule/pelvane_*_e2e.cpp
  and tests/outmodule/*.h), and the benchmarks that drive whole jobs through the exports or the
  tools (bench/render_page.cpp, bench/rastertofax.cpp, bench/jbigenc.cpp);
- tools/ includes nothing of tests/; bench/ and fuzz/ include only tests/support/ of tests/;
  fuzz targets include no source files.

And no folders include each other, directly or around a longer cycle, anywhere in the tree; the
GDI's folders by kind (platform/gdi/line, path, region, ...) count as one area there, as a line is
drawn through paths and a path filled through regions.
"""
import fnmatch
import os
import re
import subprocess
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCE_SUFFIXES = (".cpp", ".h", ".c")
INCLUDE_ROOTS = ("engine/include", "platform/include", "outmodule/include")

ENGINE_ORDER = (
    ("engine/job",),
    ("engine/page",),
    ("engine/band",),
    ("engine/display/optimiser",),
    ("engine/display/commands",),
    ("engine/display",),
    ("engine/display/stores",),
    ("engine/spool",),
    ("engine/services", "engine/services/cmm"),
    ("engine/raster",),
    ("engine/stretch",),
    ("engine/common", "engine/resources"),
    ("engine/include/rastrel",),
)
ENGINE_RANK = {folder: rank for rank, folders in enumerate(ENGINE_ORDER) for folder in folders}
ENGINE_PUBLIC = "engine/include/rastrel/"

SHARED_TOOL_LIBRARIES = ("common", "render_host", "sheet_host", "spool_layouts")

HOST_SIDE = (
    "tools/*",
    "tests/tools/*",
    "tests/engine/include/*",
    "tests/outmodule/pelvane_*_e2e.cpp",
    "tests/outmodule/*.h",
    "bench/render_page.cpp",
    "bench/rastertofax.cpp",
    "bench/jbigenc.cpp",
)


def sources(root):
    """The C and C++ files under root, relative to it: git's tracked files, else every file."""
    try:
        out = subprocess.run(["git", "ls-files", "-z", "--", *("*" + s for s in SOURCE_SUFFIXES)], cwd=root,
                             capture_output=True, text=True, check=True).stdout
        if subprocess.run(["git", "rev-parse", "--show-toplevel"], cwd=root, capture_output=True, text=True,
                          check=True).stdout.strip() == os.path.realpath(root):
            return sorted(name for name in out.split("\0") if name)
    except (OSError, subprocess.CalledProcessError):
        pass
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if not d.startswith(".") and d != "build")
        found += [os.path.relpath(os.path.join(folder, f), root) for f in files if f.endswith(SOURCE_SUFFIXES)]
    return sorted(found)


def resolve(root, source, target):
    """The file an include names, relative to root: beside the includer, from root, then from
    the include folders; None when it is none of the tree's files (a system or generated header)."""
    for base in (os.path.dirname(source), "", *INCLUDE_ROOTS):
        path = os.path.normpath(os.path.join(base, target))
        if not path.startswith("..") and os.path.isfile(os.path.join(root, path)):
            return path
    return None


def under(path, *folders):
    return any(path.startswith(folder.rstrip("/") + "/") for folder in folders)


def host_side(path):
    return any(fnmatch.fnmatchcase(path, pattern) for pattern in HOST_SIDE)


def tool_of(path):
    """The tool folder a file of tools/ lies in (tools/NAME), or None."""
    parts = path.split("/")
    return "/".join(parts[:2]) if parts[0] == "tools" and len(parts) > 2 else None


def broken_rules(source, path):
    """What is wrong with source including path, one text per rule it breaks."""
    a, b = os.path.dirname(source), os.path.dirname(path)
    found = []
    if a in ENGINE_RANK and b in ENGINE_RANK and a != b and ENGINE_RANK[b] <= ENGINE_RANK[a]:
        found.append(f"{a} includes {b}, which is not below it in the engine's order")
    if under(source, "platform") and under(path, "engine", "outmodule", "frontend", "tools"):
        found.append("the platform includes nothing of engine/, outmodule/, frontend/ or tools/")
    if under(source, "outmodule") and under(path, "engine") and not path.startswith(ENGINE_PUBLIC):
        found.append(f"the output module sees only {ENGINE_PUBLIC} of the engine")
    if under(source, "frontend"):
        if under(path, "tools"):
            found.append("the front end includes nothing of tools/")
        if under(path, "engine") and not path.startswith(ENGINE_PUBLIC):
            found.append(f"the front end sees only {ENGINE_PUBLIC} of the engine")
    if host_side(source) and under(path, "engine") and not path.startswith(ENGINE_PUBLIC):
        found.append(f"host-side code sees only {ENGINE_PUBLIC} of the engine")
    mine, theirs = tool_of(source), tool_of(path)
    if mine and theirs and mine != theirs and theirs.split("/")[1] not in SHARED_TOOL_LIBRARIES:
        found.append(f"a tool includes no other tool's folder ({theirs}); what tools share is a library of "
                     f"tools/{{{','.join(SHARED_TOOL_LIBRARIES)}}}")
    if under(source, "tools") and under(path, "tests"):
        found.append("a tool includes nothing of tests/")
    if under(source, "bench", "fuzz") and under(path, "tests") and not under(path, "tests/support"):
        found.append("benchmarks and fuzz targets share only tests/support/ with the tests")
    if under(source, "fuzz") and path.endswith((".cpp", ".c")):
        found.append("a fuzz target includes no source file")
    return found


def cycle_unit(folder):
    """The folder as the cycle search counts it: the GDI's folders by kind are one area."""
    return "platform/gdi" if under(folder, "platform/gdi") else folder


def cycles(edges):
    """Sets of three or more folders that reach each other through their includes (Tarjan)."""
    graph = defaultdict(set)
    for a, b in edges:
        graph[a].add(b)
    index, low, stack, on, found = {}, {}, [], set(), []

    def strong(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                strong(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 2:
                found.append(sorted(component))

    for v in sorted(graph):
        if v not in index:
            strong(v)
    return found


def check(root):
    """Every problem of the tree under root, as lines to print."""
    problems = []
    edges = defaultdict(set)  # (from folder, to folder) -> the includes that make the edge
    files = sources(root)
    for folder in sorted({os.path.dirname(f) for f in files if under(f, "engine")} - set(ENGINE_RANK)):
        problems.append(f"{folder} is not in the engine's order of folders")
    for source in files:
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for target in INCLUDE.findall(text):
            path = resolve(root, source, target)
            if path is None:
                continue
            problems += [f"{source} includes {path}: {rule}" for rule in broken_rules(source, path)]
            a, b = cycle_unit(os.path.dirname(source)), cycle_unit(os.path.dirname(path))
            if a != b:
                edges[(a, b)].add(f"{source} -> {path}")
    for (a, b), files in sorted(edges.items()):
        if a < b and (b, a) in edges:
            problems.append(f"{a} and {b} include each other:\n    " +
                            "\n    ".join(sorted(files)[:3] + sorted(edges[(b, a)])[:3]))
    for component in cycles(edges):
        problems.append("folders in a cycle of includes: " + ", ".join(component))
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"include_order: {len(problems)} problem(s)")
        return 1
    print("include_order: every include follows the order of the tree's folders")
    return 0


if __name__ == "__main__":
    sys.exit(main())
