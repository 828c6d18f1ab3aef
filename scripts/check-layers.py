#!/usr/bin/env python3
"""The layers of the source tree, checked on its #include "..." lines.

The README's Layout lists the program's folders from app at the top to data/db at
the bottom. A file may include files of its own folder and of folders further down
that list, never of a folder above it or outside it; and no files include each
other, directly or through others.

    check-layers.py [source-root]   checks the tree (default: the folder above this script)
    check-layers.py --self-test     runs the check on small made-up trees
"""

import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
BOTTOM = "data/db"


def layer_order(root):
    """The folders of the README's Layout, top first, down to data/db."""
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        text = f.read()
    section = re.search(r"^## Layout\n(.*?)(?=^## |\Z)", text, re.M | re.S)
    if not section:
        raise SystemExit("README.md has no '## Layout' section")
    order = []
    for line in section.group(1).splitlines():
        m = re.match(r"^    (\S+)/(\s|$)", line)
        if not m:
            continue
        order.append(m.group(1))
        if m.group(1) == BOTTOM:
            return order
    raise SystemExit("the Layout of README.md does not list the folders down to " + BOTTOM + "/")


def source_files(root, folder):
    path = os.path.join(root, folder)
    return sorted(os.path.join(folder, n) for n in os.listdir(path)
                  if n.endswith((".cpp", ".h")) and os.path.isfile(os.path.join(path, n)))


def resolve(root, folder, name):
    """The file an #include "name" in folder finds: beside the includer first, then from the root."""
    for candidate in (os.path.join(folder, name), name):
        candidate = os.path.normpath(candidate)
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def find_cycles(graph):
    """Each include cycle once, as the list of its files."""
    cycles, state, stack = [], {}, []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                cycles.append(stack[stack.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            visit(node)
    return cycles


def check(root):
    """The list of faults of the tree at root (empty when it keeps its layers)."""
    order = layer_order(root)
    rank = {folder: i for i, folder in enumerate(order)}
    faults, graph = [], {}
    for folder in order:
        if not os.path.isdir(os.path.join(root, folder)):
            faults.append(f"{folder}/ is listed in the README's Layout but does not exist")
            continue
        for path in source_files(root, folder):
            graph.setdefault(path, set())
            with open(os.path.join(root, path), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    where = f"{path}:{number}"
                    target = resolve(root, folder, m.group(1))
                    if target is None:
                        faults.append(f'{where}: "{m.group(1)}" is no file of the tree')
                        continue
                    to = os.path.dirname(target)
                    if to not in rank:
                        faults.append(f"{where}: includes {target}, outside the folders of the README's Layout")
                    elif rank[to] < rank[folder]:
                        faults.append(f"{where}: includes {target}, but {to}/ lies above {folder}/")
                    graph[path].add(target)
    for cycle in find_cycles(graph):
        faults.append("files include each other: " + " -> ".join(cycle))
    return faults


def write(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def self_test():
    readme = "# X\n\n## Layout\n\n    app/      top\n    ui/       windows\n    data/     tables\n" \
             "    data/db/  access\n    tests/    not a layer\n\n## Next\n"
    base = {
        "README.md": readme,
        "app/main.cpp": '#include "ui/Window.h"\n#include "data/db/Db.h"\n',
        "ui/Window.h": '#pragma once\n#include "data/Table.h"\n#include "Helper.h"\n',
        "ui/Helper.h": "#pragma once\n",
        "ui/Window.cpp": '#include "ui/Window.h"\n',
        "data/Table.h": '#pragma once\n#include "data/db/Db.h"\n',
        "data/db/Db.h": "#pragma once\n#include <QString>\n",
        "tests/Fixture.h": "#pragma once\n",
    }
    # Each case: what it changes in the clean tree, and the part of a fault it must report.
    cases = [
        ("a clean tree", {}, None),
        ("an include of a folder above", {"data/Table.h": '#include "ui/Helper.h"\n'},
         "data/Table.h:1: includes ui/Helper.h, but ui/ lies above data/"),
        ("a relative include of a folder above", {"data/db/Db.h": '#include "../Other.h"\n', "data/Other.h": ""},
         "data/db/Db.h:1: includes data/Other.h, but data/ lies above data/db/"),
        ("an include of a folder outside the layers", {"ui/Helper.h": '#include "tests/Fixture.h"\n'},
         "ui/Helper.h:1: includes tests/Fixture.h, outside the folders"),
        ("an include of no file", {"ui/Helper.h": '#include "ui/Gone.h"\n'}, '"ui/Gone.h" is no file of the tree'),
        ("two files including each other", {"ui/Helper.h": '#pragma once\n#include "ui/Window.h"\n'},
         "files include each other: ui/Window.h -> ui/Helper.h -> ui/Window.h"),
        ("a longer include cycle", {"data/db/Db.h": '#include "data/db/A.h"\n', "data/db/A.h": '#include "B.h"\n',
                                    "data/db/B.h": '#include "data/db/Db.h"\n'},
         "files include each other: data/db/Db.h -> data/db/A.h -> data/db/B.h -> data/db/Db.h"),
        ("a layout without data/db", {"README.md": readme.replace("    data/db/  access\n", "")},
         SystemExit),
    ]
    failed = 0
    for name, change, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            write(root, {**base, **change})
            try:
                faults = check(root)
            except SystemExit as e:
                faults = SystemExit
                message = str(e)
            if expected is SystemExit:
                ok = faults is SystemExit and BOTTOM in message
            elif expected is None:
                ok = faults == []
            else:
                ok = faults is not SystemExit and len(faults) == 1 and expected in faults[0]
            if not ok:
                failed += 1
                print(f"FAIL {name}: got {faults!r}, expected {expected!r}")
            else:
                print(f"PASS {name}")
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) break the layers of the README's Layout")
        return 1
    print("every include keeps to the layers of the README's Layout")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
