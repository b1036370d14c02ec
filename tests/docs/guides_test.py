#!/usr/bin/python3
"""The Japanese users' guide, README.ja.md, cannot drift from README.md where
a reader copies from it:

- every VBA sample of README.ja.md is one of README.md's, code for code
  (comments set aside: they may be in Japanese);
- the result codes (value and constant), the text buffers (characters and
  String$ allocation) and PelkartLoad's results are the same in both guides;
- README.md's own tables agree with vba/Pelkart.bas;
- the reader check's commands (pelkart-check.exe ...) are the same in both
  guides, and every option either guide names is one the check takes (its
  usage line in tools/pelkart_check.cpp);
- each guide links the other near its top, and README.ja.md is UTF-8.

Tables are found by what they hold, never by their heading, so that a
Japanese heading serves: the result codes are the rows with a cell holding
just a `PELKART_...` constant, the buffers the rows with a `String$(`
allocation (paired across the guides by the code names in backquotes they
give, the arguments), PelkartLoad's results the table headed by
`PelkartLoad` whose first column holds only numbers.

    guides_test.py [<README.md> <README.ja.md>]
"""
import difflib
import pathlib
import re
import sys
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
ENGLISH = ROOT / "guide/README.md"
JAPANESE = ROOT / "guide/README.ja.md"
MODULE = ROOT / "vba/Pelkart.bas"
CHECK = ROOT / "tools/pelkart_check.cpp"

# The info strings that mark a fenced block as VBA (or VB6) code.
VBA_LANGUAGES = {"vb", "vba", "vb6"}

OPENING_FENCE = re.compile(r"^(?P<indent>[ \t]*)(?P<fence>`{3,}|~{3,})[ \t]*(?P<info>[^`]*)$")
CLOSING_FENCE = re.compile(r"^[ \t]*(?P<fence>`{3,}|~{3,})[ \t]*$")
DELIMITER_ROW = re.compile(r"^\s*\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$")
CONSTANT_CELL = re.compile(r"`?(PELKART_[A-Z0-9_]+)`?")
INTEGER_CELL = re.compile(r"`?(-?\d+)`?")
NUMBER_LIST_CELL = re.compile(r"`?-?\d+`?(\s*[,、，/]\s*`?-?\d+`?)*")
ALLOCATION = re.compile(r"String\$\(\s*(\d+)\s*,\s*vbNullChar\s*\)")
IDENTIFIER = re.compile(r"`([A-Za-z_]\w*)`")
LINK = re.compile(r"\]\(([^)\s]+)\)")
# A code span: one backquote each side; it may run over a line break, as
# markdown lets it, but not over a blank line.
CODE_SPAN = re.compile(r"(?<!`)`((?:[^`\n]|\n(?!\s*\n))+)`(?!`)")
OPTION = re.compile(r"(?<![\w-])--[a-z][a-z-]*")


class CodeBlock:
    def __init__(self, language, first_line, last_line, lines):
        self.language = language      # the info string's first word, lowercase
        self.first_line = first_line  # the opening fence's line number (from 1)
        self.last_line = last_line    # the closing fence's
        self.lines = lines            # the content, less the fence's indentation


class Table:
    def __init__(self, first_line, header, rows):
        self.first_line = first_line
        self.header = header          # the header row's cells
        self.rows = rows              # [(line number, cells)] of the body


class Guide:
    """A markdown guide: its fenced code blocks, and the pipe tables outside them."""

    def __init__(self, path, text):
        self.name = path.name
        self.text = text
        self.lines = text.splitlines()
        self.blocks, outside = code_blocks(self.lines)
        self.tables = pipe_tables(outside)

    def vba_samples(self):
        return [b for b in self.blocks if b.language in VBA_LANGUAGES]


def code_blocks(lines):
    """The fenced code blocks, and the (line number, text) of every line outside them."""
    blocks, outside = [], []
    i = 0
    while i < len(lines):
        opening = OPENING_FENCE.match(lines[i])
        if not opening:
            outside.append((i + 1, lines[i]))
            i += 1
            continue
        indent, fence = len(opening["indent"]), opening["fence"]
        words = opening["info"].split()
        body, j = [], i + 1
        while j < len(lines):
            closing = CLOSING_FENCE.match(lines[j])
            if closing and closing["fence"][0] == fence[0] and len(closing["fence"]) >= len(fence):
                break
            line = lines[j]
            body.append(line[min(indent, len(line) - len(line.lstrip(" "))):])
            j += 1
        blocks.append(CodeBlock(words[0].lower() if words else "", i + 1, j + 1, body))
        i = j + 1   # an unclosed fence runs to the end, as markdown reads it
    return blocks, outside


def table_cells(line):
    """The cells of a table row: split at every pipe not escaped with a backslash."""
    row = line.strip()
    if row.startswith("|"):
        row = row[1:]
    if row.endswith("|") and not row.endswith("\\|"):
        row = row[:-1]
    return [cell.strip().replace("\\|", "|") for cell in re.split(r"(?<!\\)\|", row)]


def pipe_tables(numbered_lines):
    """Every table: a header row, a delimiter row, and the rows that follow."""
    tables, k = [], 0
    while k + 1 < len(numbered_lines):
        (number, line), (next_number, next_line) = numbered_lines[k], numbered_lines[k + 1]
        if "|" in line and next_number == number + 1 and DELIMITER_ROW.match(next_line) and "|" in next_line:
            rows, k = [], k + 2
            while (k < len(numbered_lines) and numbered_lines[k][1].strip() and "|" in numbered_lines[k][1]
                   and numbered_lines[k][0] == number + 2 + len(rows)):
                rows.append((numbered_lines[k][0], table_cells(numbered_lines[k][1])))
                k += 1
            tables.append(Table(number, table_cells(line), rows))
        else:
            k += 1
    return tables


def without_comment(line):
    """A line of VBA less its comment (from a ' outside a string literal, or a Rem
    statement) and its trailing whitespace."""
    in_string, statement_start = False, True
    for i, c in enumerate(line):
        if in_string:
            in_string = c != '"'          # "" inside a literal closes and reopens it
            continue
        if c == '"':
            in_string, statement_start = True, False
        elif c == "'":
            return line[:i].rstrip()
        elif statement_start and line[i:i + 3].lower() == "rem" and line[i + 3:i + 4] in ("", " ", "\t"):
            return line[:i].rstrip()
        elif c == ":":
            statement_start = True
        elif c not in " \t":
            statement_start = False
    return line.rstrip()


def code_of(sample):
    """A sample's code: each line without its comment, lines left empty dropped."""
    return tuple(code for code in map(without_comment, sample.lines) if code.strip())


def result_codes(guide):
    """{(value, constant)} of the rows with a cell holding just a PELKART_ constant,
    and the rows that hold one without a single number beside it."""
    codes, faults = set(), []
    for table in guide.tables:
        for number, cells in table.rows:
            constants = [m[1] for m in map(CONSTANT_CELL.fullmatch, cells) if m]
            if not constants:
                continue
            values = [int(m[1]) for m in map(INTEGER_CELL.fullmatch, cells) if m]
            if len(constants) != 1 or len(values) != 1:
                faults.append(f"{guide.name}:{number}: a result-code row needs one constant and one number: {cells}")
                continue
            codes.add((values[0], constants[0]))
    return codes, faults


BY_COUNT = re.compile(r"^`String\$\(32 \* blockCount \+ 1, vbNullChar\)`$")


def buffers(guide):
    """{the row's code names (its arguments): (characters, String$ size)} of the rows
    with a String$( allocation, and the rows that cannot be read so."""
    sizes, faults = {}, []
    for table in guide.tables:
        for number, cells in table.rows:
            allocations = [ALLOCATION.search(c) for c in cells if "String$(" in c]
            if not allocations:
                continue
            names = frozenset(name for c in cells if "String$(" not in c for name in IDENTIFIER.findall(c))
            if any(BY_COUNT.search(c) for c in cells) and any(c == "32 × blockCount" for c in cells):
                # A text as long as the blocks asked for, 32 digits a block, and its
                # NUL: taken at one block (32 characters in String$(33)), the
                # module's PELKART_BLOCK_CHARS.
                if names in sizes:
                    faults.append(f"{guide.name}:{number}: a second buffer row for {sorted(names)}")
                sizes[names] = (32, 33)
                continue
            characters = [int(m[1]) for m in map(INTEGER_CELL.fullmatch, cells) if m]
            names = frozenset(name for c in cells if "String$(" not in c for name in IDENTIFIER.findall(c))
            if len(allocations) != 1 or allocations[0] is None or len(characters) != 1 or not names:
                faults.append(f"{guide.name}:{number}: a buffer row needs one String$(n, vbNullChar), "
                              f"one number of characters and the arguments in backquotes: {cells}")
                continue
            if names in sizes:
                faults.append(f"{guide.name}:{number}: a second buffer row for {sorted(names)}")
            sizes[names] = (characters[0], int(allocations[0][1]))
    return sizes, faults


def load_results(guide):
    """The numbers of the table headed by PelkartLoad whose first column holds only
    numbers, and the tables that could be it."""
    candidates = [t for t in guide.tables
                  if "PelkartLoad" in t.header[0] and t.rows
                  and all(NUMBER_LIST_CELL.fullmatch(cells[0]) for _, cells in t.rows)]
    numbers = {int(n) for t in candidates for _, cells in t.rows for n in re.findall(r"-?\d+", cells[0])}
    return numbers, candidates


def code_texts(guide):
    """The guide's code a reader may copy: each code span outside the code
    blocks (a line break in it read as a blank, as markdown reads it), and
    each line of a code block."""
    prose = "\n".join(line for _, line in code_blocks(guide.lines)[1])
    spans = [" ".join(span.split("\n")) for span in CODE_SPAN.findall(prose)]
    return spans + [line for block in guide.blocks for line in block.lines]


def check_commands(guide):
    """The reader check's commands the guide gives: from the program's name
    to the end of the span or line."""
    return {re.search(r"\S*pelkart-check\.exe.*", text)[0].rstrip()
            for text in code_texts(guide) if "pelkart-check.exe" in text}


def mentioned_options(guide):
    """Every --option in the guide's code."""
    return {option for text in code_texts(guide) for option in OPTION.findall(text)}


def usage_options(source):
    """The options of the reader check's usage message, on every platform."""
    usage = re.search(r'fprintf\(stderr, "usage: pelkart-check(.*?)\);', source, re.S)
    return set(OPTION.findall(usage[1])) if usage else set()


def described(rows):
    return "\n".join(f"    {row}" for row in sorted(rows, key=str)) or "    (none)"


class Guides(unittest.TestCase):
    english_path, japanese_path = ENGLISH, JAPANESE
    longMessage = False   # the messages below say what differs, and where

    @classmethod
    def setUpClass(cls):
        cls.english = Guide(cls.english_path, cls.english_path.read_text(encoding="utf-8"))
        # Read leniently here: whether the file is UTF-8 is a test of its own.
        cls.japanese_bytes = cls.japanese_path.read_bytes()
        cls.japanese = Guide(cls.japanese_path, cls.japanese_bytes.decode("utf-8", errors="replace"))


class Samples(Guides):
    def test_every_japanese_vba_sample_is_an_english_one_but_for_comments(self):
        english = {code_of(s): s for s in self.english.vba_samples()}
        self.assertGreater(len(english), 3, "README.md's ```vb samples were not found")
        self.assertTrue(self.japanese.vba_samples(), "README.ja.md has no ```vb sample")
        faults = []
        for sample in self.japanese.vba_samples():
            code = code_of(sample)
            if code in english:
                continue
            report = f"{self.japanese.name}:{sample.first_line}: this sample is none of README.md's"
            nearest = max(english, key=lambda e: difflib.SequenceMatcher(None, e, code).ratio())
            if difflib.SequenceMatcher(None, nearest, code).ratio() > 0.5:
                diff = difflib.unified_diff(nearest, code, f"README.md:{english[nearest].first_line}",
                                            f"{self.japanese.name}:{sample.first_line}", lineterm="", n=1)
                report += " (the nearest, comments set aside):\n" + "\n".join(diff)
            faults.append(report)
        self.assertFalse(faults, "\n\n".join(faults))


class Comments(unittest.TestCase):
    """What counts as a comment: a sample that differs in its code must not pass."""

    def test_an_apostrophe_or_rem_inside_a_string_is_code(self):
        self.assertEqual(without_comment('MsgBox "it\'s ok"   \' note'), 'MsgBox "it\'s ok"')
        self.assertEqual(without_comment('MsgBox "say ""Rem"" \' here"'), 'MsgBox "say ""Rem"" \' here"')
        self.assertNotEqual(without_comment('MsgBox "a\'b"'), without_comment('MsgBox "a\'c"'))

    def test_rem_is_a_comment_only_as_a_statement(self):
        self.assertEqual(without_comment("    Rem 日本語のコメント"), "")
        self.assertEqual(without_comment("x = 1: Rem note"), "x = 1:")
        self.assertEqual(without_comment("Remove x"), "Remove x")
        self.assertEqual(without_comment("x = Rem1"), "x = Rem1")

    def test_comment_lines_and_trailing_blanks_are_set_aside_but_not_indentation(self):
        english = CodeBlock("vb", 1, 3, ["If a Then   ' english", "    b", "End If  "])
        japanese = CodeBlock("vb", 1, 4, ["' 日本語の説明", "If a Then", "    b   ' 説明", "End If"])
        self.assertEqual(code_of(english), code_of(japanese))
        self.assertNotEqual(code_of(english), code_of(CodeBlock("vb", 1, 3, ["If a Then", "b", "End If"])))

    def test_indented_and_tilde_fences_are_samples_too(self):
        blocks, _ = code_blocks(["1. step", "   ```vb", "   x = 1", "   ```", "~~~VBA", "y = 2", "~~~"])
        self.assertEqual([(b.language, b.lines) for b in blocks], [("vb", ["x = 1"]), ("vba", ["y = 2"])])


class Tables(Guides):
    def test_result_codes_are_the_same_values_and_constants(self):
        english, english_faults = result_codes(self.english)
        japanese, japanese_faults = result_codes(self.japanese)
        self.assertFalse(english_faults + japanese_faults, "\n".join(english_faults + japanese_faults))
        self.assertIn((1, "PELKART_OK"), english, "README.md's result-code table was not found")
        self.assertEqual(japanese, english,
                         f"\nonly in README.md:\n{described(english - japanese)}"
                         f"\nonly in {self.japanese.name}:\n{described(japanese - english)}")

    def test_buffers_are_the_same_characters_and_allocation_for_each_argument(self):
        english, english_faults = buffers(self.english)
        japanese, japanese_faults = buffers(self.japanese)
        self.assertFalse(english_faults + japanese_faults, "\n".join(english_faults + japanese_faults))
        self.assertTrue(english, "README.md's buffer table was not found")
        differ = [f"{sorted(names)}: README.md {english.get(names)}, {self.japanese.name} {japanese.get(names)}"
                  for names in english.keys() | japanese.keys() if english.get(names) != japanese.get(names)]
        self.assertFalse(differ, "(characters, String$ size) by argument:\n" + "\n".join(sorted(differ)))

    def test_each_buffer_holds_its_characters_and_the_terminating_nul(self):
        for guide in (self.english, self.japanese):
            sizes, _ = buffers(guide)
            for names, (characters, allocated) in sizes.items():
                with self.subTest(guide=guide.name, arguments=sorted(names)):
                    self.assertEqual(allocated, characters + 1)

    def test_pelkartload_results_are_the_same_numbers(self):
        english, english_tables = load_results(self.english)
        japanese, japanese_tables = load_results(self.japanese)
        self.assertEqual(len(english_tables), 1, "README.md: one table of PelkartLoad's results expected")
        self.assertEqual(len(japanese_tables), 1,
                         f"{self.japanese.name}: one table of PelkartLoad's results expected (headed by "
                         "`PelkartLoad`, its first column numbers only)")
        self.assertEqual(japanese, english, f"PelkartLoad's results: README.md {sorted(english)}, "
                                            f"{self.japanese.name} {sorted(japanese)}")


class EnglishGuideAndModule(Guides):
    """README.md, which the Japanese guide follows, says what Pelkart.bas does."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.module = MODULE.read_text(encoding="ascii")
        cls.constants = {name: int(value) for name, value in
                         re.findall(r"^Public Const (PELKART_\w+) As Long = (-?\d+)", cls.module, re.MULTILINE)}

    def test_the_result_codes_are_the_modules_constants(self):
        module = {(value, name) for name, value in self.constants.items()
                  if not name.endswith(("_CHARS", "_BLOCKS"))}
        self.assertIn((1, "PELKART_OK"), module)
        self.assertEqual(result_codes(self.english)[0], module)

    def test_the_buffer_characters_are_the_modules_text_sizes(self):
        module = {value for name, value in self.constants.items() if name.endswith("_CHARS")}
        self.assertEqual({characters for characters, _ in buffers(self.english)[0].values()}, module)

    def test_pelkartload_results_are_those_pelkartloadmessage_explains(self):
        body = re.search(r"^Public Function PelkartLoadMessage\b.*?^End Function", self.module,
                         re.MULTILINE | re.DOTALL)[0]
        # Its labels are numbers, or the module's constants (Public or Private) for them.
        constants = {name: int(value) for name, value in
                     re.findall(r"^(?:Public |Private )?Const (\w+) As Long = (-?\d+)", self.module, re.MULTILINE)}
        labels = [label.strip() for line in re.findall(r"^\s*Case ([\w, -]+?)\s*(?:'.*)?$", body, re.MULTILINE)
                  if line.strip() != "Else" for label in line.split(",")]
        unknown = [label for label in labels if not re.fullmatch(r"-?\d+", label) and label not in constants]
        self.assertFalse(unknown, f"PelkartLoadMessage: Case labels that are no number and no constant: {unknown}")
        explained = {int(label) if re.fullmatch(r"-?\d+", label) else constants[label] for label in labels}
        self.assertEqual(load_results(self.english)[0], explained)


class ReaderCheck(Guides):
    def test_both_guides_give_the_same_reader_check_commands(self):
        english, japanese = check_commands(self.english), check_commands(self.japanese)
        self.assertIn("x64\\pelkart-check.exe --trace trace.txt", english, "README.md: how to make a trace")
        self.assertEqual(japanese, english, f"\nonly in README.md:\n{described(english - japanese)}"
                                            f"\nonly in {self.japanese.name}:\n{described(japanese - english)}")

    def test_every_option_the_guides_name_is_one_the_check_takes(self):
        taken = usage_options(CHECK.read_text(encoding="utf-8"))
        self.assertIn("--trace", taken, "pelkart_check.cpp's usage message was not found")
        for guide in (self.english, self.japanese):
            with self.subTest(guide.name):
                self.assertLessEqual(mentioned_options(guide), taken)
        self.assertEqual(mentioned_options(self.japanese), mentioned_options(self.english))

    def test_commands_and_options_are_found_where_a_reader_copies_them(self):
        guide = Guide(pathlib.Path("fixture.md"), "\n".join([
            "Run `x64\\pelkart-check.exe --trace trace.txt` or `--full-trace FILE`. Or run",
            "`pelkart-check.exe --library",
            "..\\simulator`.",
            "",
            "A `--quiet",
            "",
            "over a blank line` is no span.",
            "```",
            "C:\\Pelkart> x86\\pelkart-check.exe --raw",
            "```",
            "Plain --words outside code are no option."]))
        self.assertEqual(check_commands(guide), {"x64\\pelkart-check.exe --trace trace.txt",
                                                 "pelkart-check.exe --library ..\\simulator",
                                                 "x86\\pelkart-check.exe --raw"})
        self.assertEqual(mentioned_options(guide), {"--trace", "--full-trace", "--library", "--raw"})
        self.assertEqual(usage_options('std::fprintf(stderr, "usage: pelkart-check [--raw]%s\\n",\n'
                                       '    " [--library FOLDER]");'), {"--raw", "--library"})


class Links(Guides):
    def test_the_repository_readme_starts_with_its_two_commands_and_points_to_the_guides(self):
        readme = ROOT / "README.md"
        guide = Guide(readme, readme.read_text(encoding="utf-8"))
        self.assertEqual(guide.lines[0], "# Pelkart")
        commands = guide.blocks[0]
        self.assertEqual(commands.language, "sh")
        self.assertTrue(all(not line.strip() for line in guide.lines[1:commands.first_line - 1]),
                        "README.md: the commands must follow its title")
        self.assertEqual([line.split()[1] for line in commands.lines], ["demo", "test"])
        for target in ("guide/README.md", "guide/README.ja.md", "DEVELOPERS.md"):
            self.assertIn(f"]({target})", guide.text, f"README.md: a link to {target}")

    def test_each_guide_links_the_other_before_its_first_section(self):
        for guide, other in ((self.english, "README.md"), (self.japanese, "README.ja.md")):
            top = []
            for line in guide.lines:
                if line.startswith("## "):
                    break
                top.append(line)
            target = "README.ja.md" if other == "README.md" else "README.md"
            self.assertIn(f"]({target})", "\n".join(top), f"{guide.name}: a link to {target} above the first ## section")

    def test_the_japanese_guide_is_utf8(self):
        try:
            self.japanese_bytes.decode("utf-8")
        except UnicodeDecodeError as fault:
            line = self.japanese_bytes[:fault.start].count(b"\n") + 1
            self.fail(f"{self.japanese.name}:{line}: not UTF-8 ({fault.reason}); save it as UTF-8")

    def test_the_japanese_guides_relative_links_lead_to_files_of_the_repository(self):
        for target in LINK.findall(self.japanese.text):
            if re.match(r"[a-z]+:|#", target):
                continue
            with self.subTest(target):
                self.assertTrue((ROOT / target.split("#")[0]).exists())


if __name__ == "__main__":
    if len(sys.argv) >= 3 and not sys.argv[1].startswith("-"):
        Guides.english_path = pathlib.Path(sys.argv.pop(1)).resolve()
        Guides.japanese_path = pathlib.Path(sys.argv.pop(1)).resolve()
    unittest.main(verbosity=2)
