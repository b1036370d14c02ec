#!/usr/bin/python3
"""README.md's per-export tables against the table of the exports and the
model of their behaviour, so that the guide says what the DLL does:

- the table of results and buffers: for each function, the results it lists
  are the ones it can give, and what it says each buffer holds after each is
  what the model says (describe_exports, a host build, prints the model's
  outcomes);
- the table of buffer sizes: each function's output named there, at the size
  the DLL writes, and every output of every function named;
- the Declares it shows: every function with its arguments in their order;
- the table of round trips: each function's reader calls on its way to
  success.

The four exports of one system (FelicaIDmOf, GetFelicaIDmOf,
FelicaReadBlocks, GetFelicaBlocks) are in every check like the others, a
block text sized `String$(32 * blockCount + 1, vbNullChar)`.

    readme_tables_test.py <describe_exports> [README.md]
"""
import pathlib
import re
import subprocess
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(ROOT / "tests/common"))
sys.path.insert(0, str(ROOT / "tests/vba"))
sys.dont_write_bytecode = True   # no __pycache__ in the source tree
import export_table  # noqa: E402
from guides_test import ALLOCATION, IDENTIFIER, Guide  # noqa: E402

OUTPUTS = ("idmText", "pmmText", "blockText")
BY_COUNT = re.compile(r"String\$\(\s*32 \* blockCount \+ 1\s*,\s*vbNullChar\s*\)")


def model_outcomes(describe):
    """{(function, result): {(idm, pmm, block) states}} as the model gives them."""
    outcomes = {}
    for line in subprocess.run([describe], check=True, capture_output=True, text=True).stdout.splitlines():
        name, result, *states = line.split("\t")
        outcomes.setdefault((name, int(result)), set()).add(tuple(states))
    return outcomes


# What the guide's words say of one buffer, as the model's states: a block
# that "holds the blocks read before the failing one" holds none of them when
# the first read fails.
BLOCK_WORDS = [
    (r"block \d+ characters", {"full"}),
    (r"block 32 × blockCount characters", {"full"}),
    (r"block empty", {"empty"}),
    (r"block untouched", {"untouched"}),
    (r"block holds the blocks read before", {"part", "empty"}),
]
IDM_WORDS = [(r"IDm 16", {"full"}), (r"IDm untouched", {"untouched"})]


def has_block(row):
    return "blockText" in row.sizes()


def states_of(words, row):
    """The set of (idm, pmm, block) states the words of a row allow."""
    idm = {"full"} if row.idm_size() else {"-"}
    pmm, block = {"-"}, {"-"}
    if words.startswith("—"):
        return {("-", "-", "-")}
    if words.startswith("both"):
        state = {"full"} if words.startswith("both 16 characters") else {"untouched"}
        idm = state
        pmm = state if row.pmm_size() else {"-"}
        block = state if has_block(row) else {"-"}
    else:
        for pattern, allowed in BLOCK_WORDS:
            if re.search(pattern, words):
                block = allowed
        for pattern, allowed in IDM_WORDS:
            if re.search(pattern, words):
                idm = allowed
    return {(i, p, b) for i in idm for p in pmm for b in block}


def readme_outcomes(guide, rows):
    """{(function, result): allowed states} of the table of results and
    buffers, and the functions it names."""
    table = next(t for t in guide.tables if t.header[:2] == ["function", "result"])
    outcomes, functions, current = {}, [], []
    for _, (function, results, words) in table.rows:
        if function.startswith("`"):
            current = [re.match(r"`(\w+)\(", function).group(1)]
            functions += current
        elif function.startswith("(these"):
            current = functions[-3:]
        numbers = [int(n) for n in re.findall(r"-?\d+", results)] if "×" not in results else []
        for name in current:
            for number in numbers:
                outcomes.setdefault((name, number), set()).update(states_of(words, rows[name]))
    return outcomes, functions


class ReadmeSaysWhatTheDllDoes(unittest.TestCase):
    describe = None
    readme = ROOT / "guide/README.md"

    @classmethod
    def setUpClass(cls):
        cls.guide = Guide(cls.readme, cls.readme.read_text(encoding="utf-8"))
        cls.rows = {row.name: row for row in export_table.rows()}
        cls.functions = [row for row in export_table.rows() if row.args != "Member"]
        # The exports of one system, from their own table.
        systems = export_table.system_rows()
        cls.rows.update({row.name: row for row in systems})
        cls.functions += systems

    def test_results_and_what_each_leaves_in_the_buffers_are_the_models(self):
        model = {key: states for key, states in model_outcomes(self.describe).items() if key[0] in self.rows}
        readme, named = readme_outcomes(self.guide, self.rows)
        self.assertEqual(sorted(named), sorted(r.name for r in self.functions))
        # The same results, function by function.
        self.assertEqual(sorted(readme), sorted(model))
        # Each outcome of the model is one the guide's words allow.
        for key, states in model.items():
            with self.subTest(function=key[0], result=key[1]):
                self.assertLessEqual(states, readme[key])
        # And the guide's results are the table's.
        for row in self.functions:
            if row.results():
                self.assertEqual(sorted({r for name, r in readme if name == row.name}), sorted(row.results()),
                                 row.name)

    def test_buffer_sizes_are_the_dlls_for_every_output(self):
        named = {}
        for table in self.guide.tables:
            for _, cells in table.rows:
                allocation = next((ALLOCATION.search(c) for c in cells if "String$(" in c), None)
                if allocation is None:
                    continue
                arguments = IDENTIFIER.findall(cells[-1])
                outputs = [a for a in arguments if a in OUTPUTS]
                functions = [a for a in arguments if a in self.rows] or \
                            [r.name for r in self.functions if any(o in r.sizes() for o in outputs)]
                for function in functions:
                    for output in outputs:
                        named[(function, output)] = int(allocation[1])
            for _, cells in table.rows:
                # A block text sized by the count a read of one system is handed.
                if not any(BY_COUNT.search(c) for c in cells):
                    continue
                for function in IDENTIFIER.findall(cells[-1]):
                    if function in self.rows:
                        named[(function, "blockText")] = "32 * blockCount + 1"
        wanted = {(r.name, output): (size if isinstance(size, int) else "32 * blockCount + 1")
                  for r in self.functions for output, size in r.sizes().items()}
        self.assertEqual(named, wanted)

    def test_the_declares_shown_have_each_functions_arguments_in_order(self):
        block = next(b for b in self.guide.blocks if any("Declare Function FelicaRWOpen" in l for l in b.lines))
        declared = {}
        for line in block.lines:
            m = re.match(r'\s*Private Declare Function (\w+) Lib "Pelkart\.dll" \((.*)\) As Long\s*$', line)
            if m:
                declared[m.group(1)] = [tuple(p.split()[1:4:2]) for p in m.group(2).split(",") if p.strip()]
        wanted = {r.name: [(name, "String" if ctype == "char*" else "Long") for name, ctype in r.arguments()]
                  for r in self.functions}
        self.assertEqual(declared, wanted)

    def test_round_trips_are_each_functions_calls_on_its_way_to_success(self):
        table = next(t for t in self.guide.tables if t.header[:2] == ["function", "round trips"])
        listed = {}
        for _, (function, count, calls) in table.rows:
            letters = "".join(letter * int(n or 1) for letter, n in re.findall(r"([A-Z])(?:×(\d+))?", calls))
            listed[function.strip("`")] = (int(count), letters)
        wanted = {r.name: (len(r.calls()), r.calls()) for r in self.functions if r.calls()}
        self.assertEqual(listed, wanted)


if __name__ == "__main__":
    ReadmeSaysWhatTheDllDoes.describe = sys.argv.pop(1)
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        ReadmeSaysWhatTheDllDoes.readme = pathlib.Path(sys.argv.pop(1))
    unittest.main(verbosity=2)
