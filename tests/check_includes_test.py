"""scripts/check-includes over a small checkout: each way of reaching a header the module table
forbids is planted in turn and must fail naming file and line; the untouched checkout passes."""

import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parent.parent / "scripts" / "check-includes"

TREE = {
    "docs/architecture.md": """# Modules
<!-- module-table -->
| Folder | What it is | May include | Toolkit |
|---|---|---|---|
| `common` | results | — | no |
| `library` | the store | `common` | no |
| `cli` | the command line | `common`, `library` | no |
| `platform` | the toolkit layer | `common` | yes |
<!-- /module-table -->
""",
    "CMakeLists.txt": """vq_module(common)
vq_module(library USES common)
vq_module(cli USES common library)
vq_module(platform USES common TOOLKIT PkgConfig::VQ_TOOLKIT)
""",
    "src/common/result.h": "#pragma once\n",
    "src/library/store.h": '#pragma once\n#include "common/result.h"\n',
    "src/library/store.cpp": '#include "store.h"\n#include <common/result.h>\n#include <vector>\n',
    "src/cli/cli.h": '#pragma once\n#include "library/store.h"\n',
    "src/platform/tray.h": "#pragma once\n#include <gtk/gtk.h>\n",
    "tests/temporary_folder.h": "#pragma once\n",
    "tests/library/store_fixture.h": '#pragma once\n#include "temporary_folder.h"\n',
    # A test may also use any module without the toolkit, here cli.
    "tests/library/store_test.cpp": '#include "store_fixture.h"\n#include "library/store.h"\n'
                                    '#include "cli/cli.h"\n#include <gtest/gtest.h>\n',
}

# (file, what is appended, what the problem must say); {root} is the checkout's absolute path.
BYPASSES = [
    ("src/library/store.cpp", "#include <cli/cli.h>", "src/library may not include cli"),
    ("src/library/store.cpp", '#include "../cli/cli.h"', "src/library may not include cli"),
    ("src/library/store.cpp", '#include "library/../cli/cli.h"', "src/library may not include cli"),
    ("src/library/store.cpp", '#include "{root}/src/cli/cli.h"', "src/library may not include cli"),
    ("src/library/store.h", '#  include \\\n  "../cli/cli.h"', "src/library may not include cli"),
    ("src/library/store.cpp", '#include "../../tests/temporary_folder.h"', "src/library may not include the tests"),
    ("src/library/store.cpp", "#include CLI_HEADER", "src/library includes a file named by a macro"),
    ("tests/library/store_test.cpp", '#include "../../src/platform/tray.h"',
     "tests/library may not include platform"),
    ("tests/library/store_test.cpp", "#include <platform/tray.h>", "tests/library may not include platform"),
]


class CheckIncludesTest(unittest.TestCase):
    def setUp(self):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="vq-check-includes-"))
        self.addCleanup(shutil.rmtree, self.root)
        for name, text in TREE.items():
            path = self.root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")

    def run_check(self):
        return subprocess.run([sys.executable, str(SCRIPT), str(self.root)], capture_output=True, text=True,
                              timeout=60)

    def test_the_untouched_checkout_passes(self):
        result = self.run_check()
        self.assertEqual((result.returncode, result.stdout), (0, ""))

    def test_each_bypass_fails_naming_file_and_line(self):
        for name, directive, expected in BYPASSES:
            directive = directive.format(root=self.root)
            with self.subTest(file=name, directive=directive):
                path = self.root / name
                original = path.read_text(encoding="utf-8")
                line = original.count("\n") + 1
                path.write_text(original + directive + "\n", encoding="utf-8")
                try:
                    result = self.run_check()
                finally:
                    path.write_text(original, encoding="utf-8")
                self.assertEqual(result.returncode, 1, result.stdout)
                problems = [text for text in result.stdout.splitlines() if text.startswith(f"{name}:{line}: ")]
                self.assertEqual(len(problems), 1, result.stdout)
                self.assertIn(expected, problems[0])


if __name__ == "__main__":
    unittest.main()
