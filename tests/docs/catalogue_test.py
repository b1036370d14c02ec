#!/usr/bin/python3
"""The message catalogue (messages/catalogue.toml) is the one place a message
is written: every copy (tools/reader_messages.h, the marked regions of the VBA
modules, examples/card_text.h's name tables, the guides' tables) is what
scripts/messages.py makes of it; a word changed in the catalogue changes every
copy, and a copy edited by hand fails the check. A catalogue that a copy would
get wrong is refused.

    catalogue_test.py
"""
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import tomllib
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts/messages.py"
# The files the script reads or writes, copied for each test that changes one.
FILES = ("messages/catalogue.toml", "vba/Pelkart.bas", "vba/PelkartDecode.bas", "vba/PelkartExamples.bas",
         "examples/card_text.h",
         "guide/README.md", "guide/README.ja.md", "tools/reader_messages.h")


def run(root, *arguments):
    return subprocess.run([sys.executable, str(SCRIPT), "--root", str(root), *arguments],
                          capture_output=True, text=True, timeout=60)


def joined(text):
    """text with a VBA string cut over lines (" & _) joined again."""
    return re.sub(r'" & _\r?\n\s*"', "", text)


def escaped(text):
    """text as Pelkart.bas keeps it."""
    return "".join(c if ord(c) < 0x80 else f"\\u{ord(c):04X}" for c in text)


class Checkout:
    """A copy of the files the script touches, in a folder of its own."""

    def __enter__(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="catalogue-"))
        for name in FILES:
            (self.folder / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(ROOT / name, self.folder / name)
        return self

    def __exit__(self, *_):
        shutil.rmtree(self.folder)

    def read(self, name):
        return (self.folder / name).read_bytes().decode("utf-8")

    def replace(self, name, old, new):
        text = self.read(name)
        assert text.count(old) == 1, f"{old!r} is not once in {name}"
        (self.folder / name).write_bytes(text.replace(old, new).encode("utf-8"))


class Catalogue(unittest.TestCase):
    def test_every_copy_is_what_the_catalogue_gives(self):
        result = run(ROOT, "--check")
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_word_changed_in_the_catalogue_changes_every_copy(self):
        # One English and one Japanese phrase of the card taken off mid-read,
        # and one name of a terminal type.
        changes = [("The card was taken off during the read: hold it still",
                    "The card was taken off during the read: keep it flat",
                    {"vba/Pelkart.bas": "keep it flat on the reader", "tools/reader_messages.h": "keep it flat",
                     "guide/README.md": "keep it flat on the reader"}),
                   ("読み取りの途中でカードが離れました。",
                    "読み取りの途中でカードが外れました。",
                    {"vba/Pelkart.bas": escaped("カードが外れました"), "tools/reader_messages.h": "カードが外れました",
                     "guide/README.ja.md": "カードが外れました"}),
                   ('ja = "出退勤記録"', 'ja = "勤怠記録"',
                    {"vba/PelkartExamples.bas": "ChrW(&H52E4) & ChrW(&H6020) & ChrW(&H8A18) & ChrW(&H9332)"}),
                   ('en = "simple ticket gate"', 'en = "simple gate machine"',
                    {"vba/PelkartDecode.bas": '"simple gate machine"', "examples/card_text.h": '"simple gate machine"'})]
        with Checkout() as checkout:
            before = {name: checkout.read(name) for name in FILES}
            for old, new, _ in changes:
                checkout.replace("messages/catalogue.toml", old, new)
            self.assertEqual(run(checkout.folder, "--check").returncode, 1)
            result = run(checkout.folder)
            self.assertEqual(result.returncode, 0, result.stderr)
            for _, _, where in changes:
                for name, phrase in where.items():
                    with self.subTest(copy=name, phrase=phrase):
                        self.assertFalse(phrase in joined(before[name]), "there before")
                        self.assertTrue(phrase in joined(checkout.read(name)), "not there after")
            self.assertEqual(run(checkout.folder, "--check").returncode, 0)
            # Only the regions changed: the rest of each file is as it was.
            for name in ("vba/Pelkart.bas", "guide/README.md"):
                self.assertEqual(len(checkout.read(name).splitlines()), len(before[name].splitlines()), name)

    def test_a_copy_edited_by_hand_fails_the_check(self):
        edits = [("vba/Pelkart.bas", 'english = "Success"', 'english = "Done"'),
                 ("tools/reader_messages.h", "The reader was unplugged", "The reader was pulled out"),
                 ("guide/README.ja.md", "シミュレーターにカードがありません。", "シミュレーターにカードがない。"),
                 ("examples/card_text.h", '"reissue"', '"issued again"'),
                 ("vba/PelkartDecode.bas", 'english = "vending machine"', 'english = "vending"'),
                 ("guide/README.md", "| 0 | loaded (`PELKART_LOADED`) |", "| 0 | loaded |"),
                 ("vba/PelkartExamples.bas", 'ExampleWords = "Card history"', 'ExampleWords = "Card log"')]
        for name, old, new in edits:
            with self.subTest(copy=name), Checkout() as checkout:
                checkout.replace(name, old, new)
                result = run(checkout.folder, "--check")
                self.assertEqual(result.returncode, 1)
                self.assertIn(name, result.stderr)
                self.assertEqual(run(checkout.folder).returncode, 0)
                self.assertIn(old, checkout.read(name))

    def test_a_catalogue_a_copy_would_get_wrong_is_refused(self):
        # Each fault in one entry, and what the refusal says.
        sound = 'en = "The reader was unplugged: plug it back in and try again."'
        faults = [(sound, 'en = "The reader was unplugged at {time}."', "nothing fills in"),
                  (sound, 'en = "The reader was unplugged ({detail})."', "different fields"),
                  (sound, 'en = "The reader was unplugged: C:\\\\users."', "\\u"),
                  (sound, 'en = "The reader was unplügged."', "not ASCII"),
                  ('when = "detail = 29"', 'when = "detail === 29"', "cannot read the condition"),
                  ('library = "simulator"\nkind = 9', 'library = "sony"\nkind = 9', "library must be"),
                  ('part = "reason"\n', "", "{reason} goes with part")]
        for old, new, said in faults:
            with self.subTest(fault=new), Checkout() as checkout:
                checkout.replace("messages/catalogue.toml", old, new)
                result = run(checkout.folder)
                self.assertEqual(result.returncode, 2, result.stdout)
                self.assertIn(said, result.stderr)
                self.assertTrue(checkout.read("vba/Pelkart.bas") == (ROOT / "vba/Pelkart.bas").read_bytes().decode(),
                                "a copy written all the same")

    def test_a_region_without_its_end_is_refused(self):
        with Checkout() as checkout:
            checkout.replace("examples/card_text.h", "// END generated\n", "")
            result = run(checkout.folder)
            self.assertEqual(result.returncode, 2)
            self.assertIn("has no end", result.stderr)


# A program that prints the reader check's words for each number of its
# input, each library and language, one a line.
DESCRIBE_PROGRAM = r"""
#include <cstdio>
#include "reader_messages.h"
int main() {
    long number;
    const reader_messages::Library libraries[] = {reader_messages::Library::kPcsc,
        reader_messages::Library::kSimulator, reader_messages::Library::kOther};
    while (std::scanf("%ld", &number) == 1)
        for (const auto library : libraries)
            for (const bool japanese : {false, true})
                std::printf("%s\n", reader_messages::Describe(static_cast<int32_t>(number), japanese, library).c_str());
}
"""


def expected_words(catalogue, number, library, language):
    """What the catalogue says of number, read here as its header explains it:
    the first [[reader]] entry of the library bound (or any) for the kind
    whose condition holds, its fields filled in."""
    kind, detail = (number // 1000, number % 1000) if number >= 0 else (-1, 0)

    def holds(condition):
        python = condition.replace("<>", "!=").replace("mod", "%")
        python = python.replace("=", "==").replace("<==", "<=").replace(">==", ">=").replace("!==", "!=")
        return eval(python, {"__builtins__": {}}, {"detail": detail})

    reason = next((entry[language] for entry in catalogue["reason"] if holds(entry["when"])), None)
    text = catalogue["reader_unknown"][language]
    for entry in catalogue["reader"]:
        kinds = entry["kind"] if isinstance(entry["kind"], list) else [entry["kind"]]
        if entry["library"] not in ("any", library) or kind not in kinds:
            continue
        if "when" in entry and not holds(entry["when"]):
            continue
        if "part" in entry and reason is None:
            continue
        text = entry[language]
        break
    for name, value in catalogue["names"]["cpp"].items():
        text = text.replace("{" + name + "}", value)
    return (text.replace("{reason}", reason or "").replace("{detail}", str(detail))
            .replace("{hex}", f"{detail:02X}"[-2:]).replace("{object}", str(detail // 100))
            .replace("{arch}", "x64").replace("{number}", str(number)))


class ReaderCheckWords(unittest.TestCase):
    def test_the_checks_words_are_the_catalogues_for_every_library(self):
        with open(ROOT / "messages/catalogue.toml", "rb") as f:
            catalogue = tomllib.load(f)
        # Every number an entry was written for, its neighbours, and numbers of no entry.
        numbers = {0, 1, 42, 999, 1003, 100005, 117000, 117105, 118000, 999999, -5, -20}
        for kind in range(1, 23):
            numbers |= {1000 * kind + d for d in (0, 1, 2, 3, 9, 19, 20, 21, 999)}
        for kind in range(101, 120):
            numbers |= {1000 * kind + d for d in (0, 1, 3, 4, 7, 29, 30, 99, 100, 101, 162, 166, 168, 201, 204,
                                                   303, 909, 999)}
        with tempfile.TemporaryDirectory() as folder:
            program = pathlib.Path(folder) / "describe"
            built = subprocess.run(["g++", "-std=c++17", "-Wall", "-Werror", "-I", str(ROOT / "tools"),
                                    "-x", "c++", "-", "-o", str(program)],
                                   input=DESCRIBE_PROGRAM, capture_output=True, text=True, timeout=120)
            self.assertEqual(built.returncode, 0, built.stderr)
            ordered = sorted(numbers)
            ran = subprocess.run([str(program)], input=" ".join(map(str, ordered)), capture_output=True,
                                 text=True, timeout=60)
        lines = iter(ran.stdout.split("\n"))
        for number in ordered:
            for library in ("pcsc", "simulator", "sony"):
                for language in ("en", "ja"):
                    with self.subTest(number=number, library=library, language=language):
                        self.assertEqual(next(lines), expected_words(catalogue, number, library, language))


if __name__ == "__main__":
    unittest.main(verbosity=2)
