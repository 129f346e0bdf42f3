#!/usr/bin/env python3
"""The include check (tools/check/include_order.py): it passes on the source tree and on a small
tree whose includes follow the order, and fails on that small tree with one include planted
against the order, naming the file and the rule it breaks."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.environ.get("FAX_SOURCE_ROOT", os.path.normpath(os.path.join(HERE, "..", "..", "..")))
SCRIPT = os.path.join(SOURCE_ROOT, "tools", "check", "include_order.py")

# A tree in the shape of the real one, every include downward.
CLEAN = {
    "engine/include/rastrel/ime.h": "",
    "engine/common/render_heap.h": '#include "rastrel/ime.h"\n',
    "engine/stretch/stretch_blt.h": '#include "engine/common/render_heap.h"\n',
    "engine/spool/stream.h": '#include "engine/common/render_heap.h"\n',
    "engine/job/render_call.h": '#include "engine/spool/stream.h"\n#include "engine/stretch/stretch_blt.h"\n',
    "platform/include/platform/kernel.h": "",
    "platform/kernel/handles.cpp": '#include "platform/kernel.h"\n',
    "frontend/common/records.h": '#include "platform/kernel.h"\n',
    "frontend/sheet/sheet.cpp": '#include "frontend/common/records.h"\n',
    "frontend/coverprint/cover.cpp": '#include "frontend/common/records.h"\n',
    "tools/common/tool_input.h": "",
    "tools/render_host/fax_host.cpp": '#include "rastrel/ime.h"\n',
    "tools/faxview/fax_job_parse.h": '#include "tools/common/tool_input.h"\n',
    "tools/faxrender/main.cpp": '#include "tools/render_host/fax_host.cpp"\n#include "tools/common/tool_input.h"\n',
}

# (file, the include planted in it, what the report must say about it)
PLANTED = [
    ("engine/stretch/stretch_blt.h", "engine/spool/stream.h",
     "engine/stretch includes engine/spool, which is not below it in the engine's order"),
    ("platform/kernel/handles.cpp", "tools/common/tool_input.h",
     "the platform includes nothing of engine/, outmodule/, frontend/ or tools/"),
    ("platform/kernel/handles.cpp", "engine/job/render_call.h",
     "the platform includes nothing of engine/, outmodule/, frontend/ or tools/"),
    ("frontend/sheet/sheet.cpp", "tools/faxview/fax_job_parse.h", "the front end includes nothing of tools/"),
    ("frontend/sheet/sheet.cpp", "engine/spool/stream.h", "the front end sees only engine/include/rastrel/"),
    ("tools/render_host/fax_host.cpp", "engine/job/render_call.h", "host-side code sees only engine/include/rastrel/"),
    ("tools/faxrender/main.cpp", "tools/faxview/fax_job_parse.h", "a tool includes no other tool's folder"),
]


def write_tree(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run_check(root):
    done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout + done.stderr


class IncludeOrder(unittest.TestCase):
    def check_tree(self, files):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files)
            return run_check(root)

    def test_the_source_tree_passes(self):
        code, report = run_check(SOURCE_ROOT)
        self.assertEqual(code, 0, report)

    def test_a_tree_whose_includes_go_down_passes(self):
        code, report = self.check_tree(CLEAN)
        self.assertEqual(code, 0, report)

    def test_each_planted_include_fails_naming_it(self):
        for source, target, rule in PLANTED:
            with self.subTest(source=source, target=target):
                files = dict(CLEAN)
                files.setdefault(target, "")
                files[source] += f'#include "{target}"\n'
                code, report = self.check_tree(files)
                self.assertEqual(code, 1, report)
                self.assertIn(f"{source} includes {target}: {rule}", report)

    def test_an_engine_folder_outside_the_order_fails(self):
        files = dict(CLEAN)
        files["engine/newarea/thing.h"] = '#include "engine/common/render_heap.h"\n'
        code, report = self.check_tree(files)
        self.assertEqual(code, 1, report)
        self.assertIn("engine/newarea is not in the engine's order of folders", report)

    def test_folders_that_include_each_other_fail(self):
        files = dict(CLEAN)
        files["frontend/common/records.h"] += '#include "frontend/sheet/sheet.h"\n'
        files["frontend/sheet/sheet.h"] = ""
        code, report = self.check_tree(files)
        self.assertEqual(code, 1, report)
        self.assertIn("frontend/common and frontend/sheet include each other", report)

    def test_a_longer_cycle_fails_naming_its_folders(self):
        files = dict(CLEAN)
        files["frontend/common/records.h"] += '#include "frontend/sheet/sheet.h"\n'
        files["frontend/sheet/sheet.h"] = '#include "frontend/coverprint/cover.h"\n'
        files["frontend/coverprint/cover.h"] = '#include "frontend/common/records.h"\n'
        code, report = self.check_tree(files)
        self.assertEqual(code, 1, report)
        self.assertIn("folders in a cycle of includes: frontend/common, frontend/coverprint, frontend/sheet", report)


if __name__ == "__main__":
    unittest.main()
