#!/usr/bin/python3
"""Every kind of failure the PC/SC reader library reports (pcsc/errors.h) has
words in the message catalogue (messages/catalogue.toml), which gives
PelkartReaderMessage (vba/Pelkart.bas) and the reader check
(tools/reader_messages.h) theirs, and is in both guides' table of
FelicaGetLastError numbers: a kind added to the library cannot go unexplained
to a user.

    reader_errors_test.py
"""
import pathlib
import re
import tomllib
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]


def library_kind_names():
    """{name: number} of pcsc/errors.h's enum Kind, but for kNoError."""
    header = (ROOT / "pcsc/errors.h").read_text()
    enum = re.search(r"enum Kind : int32_t \{(.*?)\};", header, re.S).group(1)
    return {name: int(value) for name, value in re.findall(r"(k\w+) = (\d+),", enum) if int(value) != 0}


def library_kinds():
    """The kinds of pcsc/errors.h's enum Kind, as numbers, but for kNoError."""
    return set(library_kind_names().values())


def table_kinds(guide):
    """The kinds of the rows `NNNddd` or `NNN000` of a guide's tables."""
    return {int(kind) for kind in re.findall(r"^\| `(\d{3})(?:ddd|\d{3}|o\d\d)` \|", guide, re.M)}


class ReaderErrors(unittest.TestCase):
    def test_the_library_has_the_kinds_the_tests_expect(self):
        self.assertEqual(library_kinds(), set(range(101, 119)))

    def test_both_guides_list_every_kind(self):
        kinds = library_kinds()
        for guide in ("guide/README.md", "guide/README.ja.md"):
            with self.subTest(guide):
                self.assertEqual(table_kinds((ROOT / guide).read_text(encoding="utf-8-sig")), kinds)

    def test_the_catalogue_has_words_for_every_kind(self):
        with open(ROOT / "messages/catalogue.toml", "rb") as f:
            catalogue = tomllib.load(f)
        worded = {kind for entry in catalogue["reader"] if entry["library"] == "pcsc"
                  for kind in (entry["kind"] if isinstance(entry["kind"], list) else [entry["kind"]])}
        self.assertLessEqual(library_kinds(), worded)


if __name__ == "__main__":
    unittest.main(verbosity=2)
