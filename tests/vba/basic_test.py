#!/usr/bin/python3
"""Tests of the LibreOffice Basic runner, basic.py: what comes back from a
run, and what it does with code that fails, breaks or never ends."""
import pathlib
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.dont_write_bytecode = True   # no __pycache__ in the source tree
import basic  # noqa: E402

# A module as VBA exports it: CRLF lines, Attribute lines that LibreOffice
# does not know.
REPORTS = "\r\n".join([
    'Attribute VB_Name = "Reports"',
    "Option Explicit",
    "Public Sub Checks()",
    '    Check "same number, other types", 5&, 5',
    '    Check "a number is no text", "5", 5',
    '    Check "Empty is no zero", Empty, 0',
    '    Check "Empty is Empty", Empty, Empty',
    '    Check "same date", DateSerial(2026, 1, 2), DateSerial(2026, 1, 2)',
    '    Check "other date", DateSerial(2026, 1, 2), DateSerial(2026, 2, 1)',
    '    Check "Japanese text", ChrW(26085) & ChrW(26412), ChrW(26412)',
    '    CheckContains "contains", "run-time error 5", "error 5"',
    '    CheckContains "does not contain", "run-time error 5", "error 6"',
    "End Sub",
    "Public Sub Lines()",
    '    Emit "back\\slash" & vbTab & "tab " & ChrW(12354) & " " & ChrW(&H20AC&) & " \\u0041"',
    '    Emit ""',
    "End Sub",
    "Public Sub Raises()",
    '    Check "before the error", 1, 1',
    '    Err.Raise 5, "Raises", "a bad argument"',
    '    Check "after the error", 1, 1',
    "End Sub",
    "Public Sub DividesByZero()",
    "    Dim n As Long",
    "    n = 0",
    "    n = 1 \\ n",
    "End Sub",
    "Public Sub NoCheck()",
    "End Sub",
    "Public Sub Forever()",
    "    Do While True",
    "    Loop",
    "End Sub",
    ""])


def running_in_group(group):
    """The processes of a process group that still run (zombies left for
    init to reap do not count)."""
    found = []
    for stat in pathlib.Path("/proc").glob("[0-9]*/stat"):
        try:
            fields = stat.read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == group and fields[0] != "Z":
            found.append(stat.parent.name)
    return found


class WhatComesBack(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.results = basic.run_many({"Reports": REPORTS}, ["Reports.Checks", "Reports.Lines", "Reports.Raises",
                                                            "Reports.DividesByZero", "Reports.NoCheck"])

    def test_checks_pass_and_fail_by_kind_and_value(self):
        checks = {c.name: c for c in self.results["Reports.Checks"].checks}
        self.assertEqual({n: c.passed for n, c in checks.items()}, {
            "same number, other types": True, "a number is no text": False, "Empty is no zero": False,
            "Empty is Empty": True, "same date": True, "other date": False, "Japanese text": False,
            "contains": True, "does not contain": False})
        self.assertEqual((checks["a number is no text"].actual, checks["a number is no text"].expected),
                         ('"5"', "Integer 5"))
        self.assertEqual((checks["Empty is no zero"].actual, checks["Empty is no zero"].expected),
                         ("Empty", "Integer 0"))
        self.assertEqual((checks["other date"].actual, checks["other date"].expected),
                         ("Date 2026-01-02", "Date 2026-02-01"))
        self.assertEqual((checks["Japanese text"].actual, checks["Japanese text"].expected),
                         ('"\u65e5\u672c"', '"\u672c"'))

    def test_failed_checks_fail_the_unittest_each_by_name(self):
        outcome = unittest.TestResult()

        class Probe(unittest.TestCase):
            def runTest(inner):
                basic.assert_checks(inner, self.results["Reports.Checks"])
        Probe().run(outcome)
        failed = sorted(test.params["check"] for test, _ in outcome.failures)
        self.assertEqual(failed, sorted(["a number is no text", "Empty is no zero", "other date", "Japanese text",
                                         "does not contain"]))
        self.assertIn("Empty is no zero: got Empty, expected Integer 0", "".join(text for _, text in outcome.failures))

    def test_emitted_lines_come_back_unchanged(self):
        self.assertEqual(self.results["Reports.Lines"].lines,
                         ["back\\slash\ttab \u3042 \u20ac \\u0041", ""])

    def test_a_run_time_error_stops_its_entry_only(self):
        raised = self.results["Reports.Raises"]
        self.assertEqual([c.name for c in raised.checks], ["before the error"])
        self.assertEqual((raised.error.number, raised.error.source, raised.error.description),
                         (5, "Raises", "a bad argument"))
        self.assertEqual(self.results["Reports.DividesByZero"].error.number, 11)
        self.assertEqual([c.name for c in self.results["Reports.Lines"].checks], [])
        self.assertEqual(len(self.results["Reports.Lines"].lines), 2)

    def test_errors_and_silence_fail_the_unittest(self):
        for entry, message in (("Reports.Raises", "run-time error 5 (Raises): a bad argument"),
                               ("Reports.DividesByZero", "run-time error 11"),
                               ("Reports.NoCheck", "made no check")):
            with self.subTest(entry):
                outcome = unittest.TestResult()

                class Probe(unittest.TestCase):
                    def runTest(inner):
                        basic.assert_checks(inner, self.results[entry])
                Probe().run(outcome)
                self.assertEqual(len(outcome.failures), 1)
                self.assertIn(message, outcome.failures[0][1])

    def test_run_raises_the_entrys_error(self):
        with self.assertRaises(basic.BasicRuntimeError) as caught:
            basic.run({"Reports": REPORTS}, "Reports.Raises")
        self.assertEqual(caught.exception.number, 5)
        self.assertEqual([c.name for c in caught.exception.result.checks], ["before the error"])


class WhatNeverEnds(unittest.TestCase):
    """LibreOffice waits on a dialog that nobody sees: the runner must give up and leave nothing running."""

    def test_a_module_that_does_not_compile(self):
        broken = REPORTS.replace("    n = 0", "    n = ")
        with self.assertRaises(basic.BasicCompileError) as caught:
            basic.run({"Reports": broken}, "Reports.Checks", start_timeout=5)
        self.assertIn("failed to compile", str(caught.exception))
        self.assertEqual(running_in_group(caught.exception.process_group), [])

    def test_an_endless_entry(self):
        with self.assertRaises(basic.BasicTimeout) as caught:
            basic.run({"Reports": REPORTS}, "Reports.Forever", timeout=8)
        self.assertIn("in Reports.Forever", str(caught.exception))
        self.assertEqual(running_in_group(caught.exception.process_group), [])

    def test_bad_names_are_refused_before_starting(self):
        for modules, entry in (({"Reports": REPORTS}, "Reports"), ({"Reports": REPORTS}, "Other.Checks"),
                               ({"BasicCheck": REPORTS}, "BasicCheck.Checks"), ({"2nd": REPORTS}, "2nd.Checks")):
            with self.subTest(entry), self.assertRaises(ValueError):
                basic.run(modules, entry)


if __name__ == "__main__":
    unittest.main(verbosity=2)
