#!/usr/bin/env python3
"""Checks that no folder includes a higher layer (the layout rule of README.md).

Layers, lowest first; folders on one line are peers and never include each
other. An include names a file by its path from the repository root
("formats/matrix_file.h"); its first folder gives its layer. Exits 1 and
names every include that breaks the rule.
"""
import re
import sys
from pathlib import Path

LAYERS = [
    ["base"],
    ["numerics"],
    ["formats"],
    ["driver"],
    ["kestrune45", "kestrune20"],
    ["shell"],
    ["batch", "estimate"],
    ["apps"],
    ["python"],
]
RANK = {folder: rank for rank, peers in enumerate(LAYERS) for folder in peers}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def violations(root: Path) -> list[str]:
    """Every include in a layer folder that reaches a higher layer or a peer."""
    found = []
    for folder, rank in RANK.items():
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp", ".in") or not path.is_file():
                continue
            for target in INCLUDE.findall(path.read_text(encoding="utf-8")):
                top = target.split("/", 1)[0]
                if "/" not in target or top not in RANK or top == folder:
                    continue
                if RANK[top] > rank:
                    found.append(f"{path.relative_to(root)}: includes {target} (layer {top} is above {folder})")
                elif RANK[top] == rank:
                    found.append(f"{path.relative_to(root)}: includes {target} ({top} and {folder} are peers)")
    return found


def main() -> int:
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[1]
    missing = [f for f in RANK if not (root / f).is_dir()]
    if missing:
        print("check_layers: no folder " + ", ".join(missing), file=sys.stderr)
        return 1
    found = violations(root)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
