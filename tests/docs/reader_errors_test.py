#!/usr/bin/python3
"""Every kind of failure the PC/SC reader library reports (pcsc/errors.h) is in
both guides' table of FelicaGetLastError numbers, and PelkartReaderMessage
(vba/Pelkart.bas) has words for it: a kind added to the library cannot go
unexplained to a user.

    reader_errors_test.py
"""
import pathlib
import re
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]


def library_kinds():
    """The kinds of pcsc/errors.h's enum Kind, as numbers, but for kNoError."""
    header = (ROOT / "pcsc/errors.h").read_text()
    enum = re.search(r"enum Kind : int32_t \{(.*?)\};", header, re.S).group(1)
    kinds = {int(value) for value in re.findall(r"k\w+ = (\d+),", enum)}
    return kinds - {0}


def table_kinds(guide):
    """The kinds of the rows `NNNddd` or `NNN000` of a guide's tables."""
    return {int(kind) for kind in re.findall(r"^\| `(\d{3})(?:ddd|\d{3})` \|", guide, re.M)}


class ReaderErrors(unittest.TestCase):
    def test_the_library_has_the_kinds_the_tests_expect(self):
        self.assertEqual(library_kinds(), set(range(101, 117)))

    def test_both_guides_list_every_kind(self):
        kinds = library_kinds()
        for guide in ("guide/README.md", "guide/README.ja.md"):
            with self.subTest(guide):
                self.assertEqual(table_kinds((ROOT / guide).read_text(encoding="utf-8-sig")), kinds)

    def test_the_module_has_words_for_every_kind(self):
        module = (ROOT / "vba/Pelkart.bas").read_text()
        body = re.search(r"Public Function PelkartReaderMessage\b(.*?)\nEnd Function", module, re.S).group(1)
        cases = {int(n) for line in re.findall(r"^\s*Case ([\d, ]+)", body, re.M) for n in re.findall(r"\d+", line)}
        self.assertLessEqual(library_kinds(), cases)


if __name__ == "__main__":
    unittest.main(verbosity=2)
