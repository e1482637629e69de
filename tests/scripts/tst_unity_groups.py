#!/usr/bin/python3
"""scripts/unity-groups.py against small source trees: sources whose names would clash in one
unit of the unity build are given units apart, and the rest share one."""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
GROUPS = os.path.join(ROOT, "scripts", "unity-groups.py")
failures = []


def write(tree, path, text):
    full = os.path.join(tree, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


def groups(tree, *sources):
    paths = [os.path.join(tree, source) for source in sources]
    run = subprocess.run([sys.executable, GROUPS, "8", tree] + paths, capture_output=True,
                         text=True, check=True)
    found = dict(line.rsplit(";", 1) for line in run.stdout.splitlines())
    return [found[path] for path in paths]


def expect(name, condition):
    if not condition:
        failures.append(name)


CATEGORY_H = "#pragma once\nnamespace app {\n\nstruct Category\n{\n    int id = 0;\n};\n\n" \
             "int categoryCount();\n\n} // namespace app\n"
with tempfile.TemporaryDirectory() as tree:
    write(tree, "models/category.h", CATEGORY_H)
    # Reads categories through the header.
    write(tree, "m/list.cpp", '#include "models/category.h"\nnamespace app {\n'
          "int first(const Category &c)\n{\n    return c.id;\n}\n} // namespace app\n")
    # Implements what the header declares.
    write(tree, "m/count.cpp", '#include "models/category.h"\nnamespace app {\n'
          "int categoryCount()\n{\n    return 0;\n}\n} // namespace app\n")
    # A column enumerator of the same name as the header's struct, the header not included.
    write(tree, "m/columns.cpp", "namespace app {\nnamespace {\nenum Column {\n    Category,\n"
          "    Name,\n};\n} // namespace\nint column()\n{\n    return Category;\n}\n"
          "} // namespace app\n")
    # Neither.
    write(tree, "m/other.cpp", "namespace app {\nint other()\n{\n    return 1;\n}\n"
          "} // namespace app\n")
    listed, counted, columns, other = groups(tree, "m/list.cpp", "m/count.cpp", "m/columns.cpp",
                                             "m/other.cpp")
    expect(f"a name a header declares, defined by a later source, parts them ({listed}, {columns})",
           columns != listed)
    expect(f"a source that implements its header's function joins ({listed}, {counted})",
           counted == listed)
    expect(f"an unrelated source joins ({listed}, {other})", other == listed)
    # The other way round the existing rule holds: the enumerator first, the header after.
    columns, listed = groups(tree, "m/columns.cpp", "m/list.cpp")
    expect(f"a header's name after a source's own parts them ({columns}, {listed})",
           columns != listed)

for failure in failures:
    print(f"FAIL: {failure}")
print(f"tst_unity_groups: {'failed' if failures else 'passed'}")
sys.exit(1 if failures else 0)
