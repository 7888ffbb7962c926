#!/usr/bin/env python3
"""The layer check on a temporary tree: every row of the layers table fails on an include the row
does not allow, a project header in angle brackets fails, a test reaching into another test
folder's helper fails, and the same tree without those includes passes. A process-wide accessor
planted outside the allowed list fails, a listed one passes, and a listed one that is gone fails.
Usage: planted_includes.py <repository root>
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

REPO = os.path.abspath(sys.argv[1])
SCRIPT = os.path.join(REPO, "scripts", "check-layers")
TABLE = os.path.join(REPO, "docs", "ARCHITECTURE.md")


def rows():
    block = re.search(r"<!-- layers:begin -->(.*?)<!-- layers:end -->", open(TABLE, encoding="utf-8").read(), re.S)
    found = []
    for line in block.group(1).splitlines():
        cells = [c.strip().strip("`") for c in line.strip().strip("|").split("|")]
        if len(cells) == 3 and cells[0] != "folder" and not set(cells[0]) <= set("-: "):
            found.append((cells[0], [a.strip().strip("`") for a in cells[1].split(",") if a.strip()]))
    return found


def allows(allowed, name):
    return any(name == a or name.startswith(a.rstrip("/") + "/") for a in allowed)


def write(root, path, text=""):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


def run(root):
    done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
    return done.returncode, done.stdout


def main():
    table = rows()
    # An include target in every layer folder the table names, highest layers first.
    targets = []
    for folder, _ in reversed(table):
        top = folder.split("/")[0]
        if top == "src" and not folder.endswith((".h", ".cpp")):
            targets.append(folder[len("src/"):] + "/Planted.h")
    expected, failures = [], []
    # The copy's accessor list: one allowed accessor that the tree keeps, one that is gone.
    doc = re.sub(r"(<!-- accessors:begin -->).*?(<!-- accessors:end -->)",
                 "\\1\n| accessor | file | why |\n|---|---|---|\n"
                 "| `Kept::shared()` | `src/platform/Kept.h` | planted |\n"
                 "| `Gone::instance()` | `src/platform/Gone.h` | planted |\n\\2",
                 open(TABLE, encoding="utf-8").read(), flags=re.S)
    with tempfile.TemporaryDirectory() as root:
        write(root, "docs/ARCHITECTURE.md", doc)
        write(root, "src/platform/Kept.h", "class Kept {\npublic:\n    static Kept &shared();\n};\n")
        write(root, "src/platform/Gone.h", "class Gone {\npublic:\n    static Gone *instance();\n};\n")
        for target in targets:
            write(root, "src/" + target)
        write(root, "tests/devices/DeviceHelper.h")
        code, out = run(root)
        if code != 0:
            failures.append(f"the tree without planted includes fails:\n{out}")
        gone = "src/platform/Gone.h: Gone::instance() is listed as an allowed accessor but is gone"
        os.remove(os.path.join(root, "src/platform/Gone.h"))
        expected.append(("src/platform/Gone.h", gone))

        for folder, allowed in table:
            wrong = next((t for t in targets if not allows(allowed, t)), None)
            if wrong is None:
                continue  # the row allows every layer: nothing to plant
            path = folder if folder.endswith((".h", ".cpp")) else folder + "/Planted.cpp"
            write(root, path, f'#include "{wrong}"\n')
            expected.append((path, f'{path}:1: {folder} may not include "{wrong}"'))
        write(root, "src/devices/Planted.h",
              "struct Outer {\n    struct Inner {};\n    static Outer &instance();\n"
              "    static void installHooks(Hooks hooks);\n};\n"
              "void f()\n{\n    static Outer manager(make());\n}\n")
        expected.append(("src/devices/Planted.h", "src/devices/Planted.h:3: Outer::instance() is a process-wide accessor"))
        expected.append(("src/devices/Planted.h", "src/devices/Planted.h:4: Outer::installHooks() is a process-wide accessor"))
        write(root, "src/shell/Angled.cpp", "#include <devices/Planted.h>\n")
        expected.append(("src/shell/Angled.cpp", "src/shell/Angled.cpp:1: <devices/Planted.h> is a project header"))
        write(root, "tests/screen/ReachTest.cpp", '#include "devices/DeviceHelper.h"\n')
        expected.append(("tests/screen/ReachTest.cpp",
                         'tests/screen/ReachTest.cpp:1: "devices/DeviceHelper.h" is a helper of another test folder'))
        write(root, "bench/reach_bench.cpp", '#include "screen/Planted.cpp"\n')
        expected.append(("bench/reach_bench.cpp", 'bench/reach_bench.cpp:1: "screen/Planted.cpp" is no header'))

        code, out = run(root)
        if code == 0:
            failures.append("the planted includes pass")
        if "manager()" in out or "Kept::shared" in out:
            failures.append(f"a local static or a listed accessor fails:\n{out}")
        for path, line in expected:
            if line not in out:
                failures.append(f"no fault for {path}: expected \"{line}\"")
    for failure in failures:
        print(failure)
    print(f"planted {len(expected)} wrong includes; {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
