"""The layout rule: the tree holds it, and the checker finds a planted break."""
import importlib.util
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
spec = importlib.util.spec_from_file_location("check_layers", ROOT / "tools" / "check_layers.py")
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)


def test_tree_holds_the_rule():
    assert check_layers.violations(ROOT) == []


def make_tree(tmp_path: Path, files: dict[str, str]) -> Path:
    for folder in check_layers.RANK:
        (tmp_path / folder).mkdir(parents=True, exist_ok=True)
    for name, text in files.items():
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text(text)
    return tmp_path


def test_breaks_are_named(tmp_path):
    root = make_tree(tmp_path, {
        "formats/a.cpp": '#include "formats/b.h"\n#include "numerics/c.h"\n#include "driver/d.h"\n',
        "kestrune45/e.h": '#  include "kestrune20/f.h"\n#include <vector>\n',
        "driver/ranks/g.h": '#include "shell/h.h"\n',
        "apps/i.cpp": '#include "estimate/j.h"\n#include "demo_toml.h"\n',
    })
    assert check_layers.violations(root) == [
        "formats/a.cpp: includes driver/d.h (layer driver is above formats)",
        "driver/ranks/g.h: includes shell/h.h (layer shell is above driver)",
        "kestrune45/e.h: includes kestrune20/f.h (kestrune20 and kestrune45 are peers)",
    ]


def test_command_exits_1_on_a_break(tmp_path, capsys, monkeypatch):
    root = make_tree(tmp_path, {"base/a.h": '#include "python/b.h"\n'})
    monkeypatch.setattr(sys, "argv", ["check_layers.py", str(root)])
    assert check_layers.main() == 1
    assert "base/a.h: includes python/b.h (layer python is above base)" in capsys.readouterr().out
