#!/usr/bin/python3
"""scripts/check-layers against small source trees: it names each include that breaks the
layer rule or reaches into another module's screen, by file:line, and lets the seams pass."""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CHECK = os.path.join(ROOT, "scripts", "check-layers")
failures = []


def write(tree, path, *includes):
    full = os.path.join(tree, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write("#pragma once\n" if path.endswith(".h") else "")
        for include in includes:
            f.write(f'#include "{include}"\n')


def check(tree):
    run = subprocess.run([sys.executable, CHECK, "--src", tree], capture_output=True, text=True)
    return run.returncode, run.stdout.splitlines()


def expect(name, condition):
    if not condition:
        failures.append(name)


def seams_tree(tree, *beta_includes):
    write(tree, "features/admin/alpha/alpha_screen.h")
    write(tree, "features/admin/alpha/alpha_api.h")
    write(tree, "features/admin/alpha/alpha_access.h")
    write(tree, "features/admin/alpha/alpha_hooks.h")
    write(tree, "features/admin/alpha/models/alpha_row.h")
    write(tree, "features/admin/alpha/api/alpha_client.h")
    write(tree, "features/admin/alpha/dialogs/alpha_dialog.h")
    write(tree, "features/admin/beta/beta_model.h")
    write(tree, "shared/widgets/picker.h", "core/money.h")
    write(tree, "core/money.h")
    write(tree, "routes/app_routes.h")
    write(tree, "app/seams.cpp", "features/admin/alpha/alpha_screen.h",
          "features/admin/alpha/dialogs/alpha_dialog.h")
    write(tree, "features/admin/beta/beta_page.cpp", *beta_includes)


# The seams another module offers, its own module, shared/, core/ and the route names pass.
with tempfile.TemporaryDirectory() as tree:
    seams_tree(tree, "features/admin/alpha/alpha_api.h", "features/admin/alpha/alpha_access.h",
               "features/admin/alpha/alpha_hooks.h", "features/admin/alpha/models/alpha_row.h",
               "features/admin/alpha/api/alpha_client.h", "features/admin/beta/beta_model.h",
               "beta_model.h", "shared/widgets/picker.h", "routes/app_routes.h")
    code, lines = check(tree)
    expect(f"the seams pass (exit {code}, {lines})", code == 0 and not lines)

# Another module's screen, and a dialog in a folder of its own, fail with their file:line.
with tempfile.TemporaryDirectory() as tree:
    seams_tree(tree, "features/admin/alpha/alpha_api.h", "features/admin/alpha/alpha_screen.h",
               "shared/widgets/picker.h", "features/admin/alpha/dialogs/alpha_dialog.h")
    code, lines = check(tree)
    expect(f"a screen include fails (exit {code})", code == 1)
    expect(f"two faults named ({lines})", len(lines) == 2)
    expect(f"the screen's line is named ({lines})", any(
        l.startswith("src/features/admin/beta/beta_page.cpp:2: the beta module includes "
                     "\"features/admin/alpha/alpha_screen.h\"") for l in lines))
    expect(f"the dialog's line is named ({lines})", any(
        l.startswith("src/features/admin/beta/beta_page.cpp:4:") and "alpha_dialog.h" in l
        for l in lines))

# A file of a lower layer including a higher one still fails, and a file in no layer.
with tempfile.TemporaryDirectory() as tree:
    seams_tree(tree)
    write(tree, "core/money.h", "shared/widgets/picker.h")
    write(tree, "stray/file.cpp")
    code, lines = check(tree)
    expect(f"a layer fault fails (exit {code})", code == 1)
    expect(f"the layer fault's line is named ({lines})",
           "src/core/money.h:2: core/ includes \"shared/widgets/picker.h\" from the higher "
           "layer shared/" in lines)
    expect(f"a file in no layer is named ({lines})",
           any(l.startswith("src/stray/file.cpp:1: lies in no layer") for l in lines))

# This checkout keeps both rules.
code, lines = check(os.path.join(ROOT, "src"))
expect(f"the source tree passes ({lines})", code == 0)

for failure in failures:
    print(f"FAIL: {failure}")
print(f"tst_check_layers: {'failed' if failures else 'passed'}")
sys.exit(1 if failures else 0)
