#!/usr/bin/python3
"""The console demo and the VBA decoding module tell the same story of the
same card: the demo reads the simulator's sample card through Pelkart.dll
under Wine and prints its decoded history; PelkartHistoryTable, run in
LibreOffice Basic over the raw blocks the demo printed, must give the same
date, kind (machine name, process name) and balance for every used entry,
and no row for an unused one.

    demo_agrees_test.py <demo.exe> <package folder>
"""
import pathlib
import re
import subprocess
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.dont_write_bytecode = True   # no __pycache__ in the source tree
import basic  # noqa: E402

ROOT = HERE.parents[1]
DECODE = ROOT / "vba/PelkartDecode.bas"

# "   3 160100033584012A0110BE0B00015100  2026-12-04  ticket gate, fare    3006 yen"
DEMO_ROW = re.compile(r"^\s+(\d+) ([0-9A-F]{32})  (\d{4}-\d\d-\d\d)  (.*?)\s+(-?\d+) yen$")
DEMO_UNUSED = re.compile(r"^\s+(\d+) ([0-9A-F]{32})  \(unused\)$")

TABLE_ROWS = """
Option Explicit

Public Sub Rows()
    Dim t As Variant, r As Long
    t = PelkartHistoryTable("{history}", False)
    If IsEmpty(t) Then Exit Sub
    For r = 1 To UBound(t, 1)
        Emit t(r, 1) & vbTab & Format(t(r, 2), "yyyy-mm-dd") & vbTab & t(r, 4) & ", " & t(r, 6) & vbTab & t(r, 10)
    Next r
End Sub
"""


class DemoAndModuleAgree(unittest.TestCase):
    demo = None
    package = None

    def test_history_rows_agree(self):
        output = subprocess.run([str(ROOT / "scripts/wine-run.sh"), self.demo, self.package,
                                 f"{self.package}/simulator"],
                                capture_output=True, text=True, timeout=1800).stdout
        self.assertIn("every call returned what it should", output)
        demo_rows, blocks = [], {}
        for line in output.splitlines():
            if (m := DEMO_ROW.match(line)):
                demo_rows.append((int(m.group(1)), m.group(3), m.group(4), int(m.group(5))))
                blocks[int(m.group(1))] = m.group(2)
            elif (m := DEMO_UNUSED.match(line)):
                blocks[int(m.group(1))] = m.group(2)
        self.assertEqual(sorted(blocks), list(range(20)), "the demo printed all twenty blocks")
        self.assertGreater(len(demo_rows), 10)
        history = "".join(blocks[n] for n in range(20))

        result = basic.run({"PelkartDecode": DECODE.read_bytes().decode("ascii"),
                            "DemoRows": TABLE_ROWS.replace("{history}", history)}, "DemoRows.Rows")
        module_rows = []
        for line in result.lines:
            entry, date, kind, balance = line.split("\t")
            module_rows.append((int(entry), date, kind, int(float(balance))))
        self.assertEqual(module_rows, demo_rows)


if __name__ == "__main__":
    DemoAndModuleAgree.demo = sys.argv.pop(1)
    DemoAndModuleAgree.package = sys.argv.pop(1)
    unittest.main(verbosity=2)
