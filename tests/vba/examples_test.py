#!/usr/bin/python3
"""vba/PelkartExamples.bas run for real in LibreOffice Basic (VBA mode), over
Pelkart.bas as 64-bit Office compiles it with the DLL's stand-ins of
wrappers_test.py, and a worksheet of the test's own: each macro does what
the guide says it does, closes only what it opened, says why when a card
does not read, and writes an IDm as text. The guides' samples of these
macros are the module's, line for line.

    examples_test.py [unittest options]
"""
import pathlib
import re
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.dont_write_bytecode = True
import basic  # noqa: E402
import wrappers_test  # noqa: E402

ROOT = HERE.parents[1]
EXAMPLES = ROOT / "vba/PelkartExamples.bas"
GUIDES = (ROOT / "guide/README.md", ROOT / "guide/README.ja.md")

# Excel's objects, as the macros use them: a sheet's cells, columns and
# ranges. A cell remembers whether its column was text when it was written.
FAKE_EXCEL = r"""
Option Explicit

Public FakePath As String
Public FakeMessages As String
Public FakeColumnFormats(1 To 20) As String
Public FakeValues(1 To 50, 1 To 20) As Variant
Public FakeTextWhenWritten(1 To 50, 1 To 20) As Boolean
Public FakeSheetName As String

Public Sub FakeReset()
    Dim r As Long, c As Long
    FakePath = "C:\Book": FakeMessages = "": FakeSheetName = ""
    For c = 1 To 20
        FakeColumnFormats(c) = "General"
        For r = 1 To 50
            FakeValues(r, c) = Empty
            FakeTextWhenWritten(r, c) = False
        Next r
    Next c
End Sub

Public Function FakeWorkbookPath() As String
    FakeWorkbookPath = FakePath
End Function

Public Function FakeWorksheet(ByVal name As String) As Object
    Dim sheet As Object
    FakeSheetName = name
    Set sheet = New FakeSheet
    Set FakeWorksheet = sheet
End Function

Public Sub FakeMsgBox(ByVal text As String)
    FakeMessages = FakeMessages & text & "|"
End Sub
"""

FAKE_SHEET = r"""Option ClassModule
Option Explicit

Public Function Cells(ByVal row As Long, ByVal column As Long) As Object
    Dim cell As Object
    Set cell = New FakeCell
    cell.Place row, column
    Set Cells = cell
End Function

Public Function Columns(ByVal column As Long) As Object
    Dim cell As Object
    Set cell = New FakeCell
    cell.Place 0, column
    Set Columns = cell
End Function

Public Function Range(ByVal address As String) As Object
    Dim area As Object
    Set area = New FakeRange
    area.Address address
    Set Range = area
End Function
"""

# A range: "C:C,E:E" (whole columns, for a number format) or "A1" resized
# (for an array of values).
FAKE_RANGE = r"""Option ClassModule
Option Explicit

Private spec As String

Public Sub Address(ByVal text As String)
    spec = text
End Sub

Public Function Resize(ByVal rows As Long, ByVal columns As Long) As Object
    Set Resize = Me
End Function

Public Property Let NumberFormat(ByVal format As String)
    Dim parts As Variant, i As Long, c As Long, first As Long, last As Long
    parts = Split(spec, ",")
    For i = 0 To UBound(parts)
        first = Asc(Left$(parts(i), 1)) - 64
        last = Asc(Mid$(parts(i), InStr(parts(i), ":") + 1, 1)) - 64
        For c = first To last
            FakeColumnFormats(c) = format
        Next c
    Next i
End Property

Public Property Let Value(ByVal table As Variant)
    Dim r As Long, c As Long
    For r = 1 To UBound(table, 1)
        For c = 1 To UBound(table, 2)
            FakeValues(r, c) = table(r, c)
            FakeTextWhenWritten(r, c) = (FakeColumnFormats(c) = "@")
        Next c
    Next r
End Property
"""

FAKE_CELL = r"""Option ClassModule
Option Explicit

Private atRow As Long
Private atColumn As Long

Public Sub Place(ByVal row As Long, ByVal column As Long)
    atRow = row: atColumn = column
End Sub

Public Property Get Value() As Variant
    Value = FakeValues(atRow, atColumn)
End Property

Public Property Let Value(ByVal v As Variant)
    FakeValues(atRow, atColumn) = v
    FakeTextWhenWritten(atRow, atColumn) = (FakeColumnFormats(atColumn) = "@")
End Property

Public Property Let NumberFormat(ByVal format As String)
    If atRow = 0 Then FakeColumnFormats(atColumn) = format
End Property
"""

TESTS = r"""
Option Explicit

Private Sub Loadable()
    StandInReset
    FakeReset
    StandInFiles = "|C:\Book\x64\Pelkart.dll|"
    StandInFolders = "|C:\Book\x64|"
    StandInOnPath = "C:\Sony\felica.dll"
End Sub

Public Sub ShowCardCases()
    ' The card read: its IDm and PMm, in one one-shot call.
    Loadable
    StandInResults = "1"
    ShowCard
    Check "the card: one one-shot call", StandInCalls, "GetFelicaIDm|"
    Check "the card: its IDm and PMm", FakeMessages, "IDm 1D1D1D1D1D1D1D1D" & vbCrLf & "PMm 9A9A9A9A9A9A9A9A|"

    ' No card: why, in the reader library's words.
    Loadable
    StandInResults = "-12|104000"
    ShowCard
    Check "no card: the reason asked", StandInCalls, "GetFelicaIDm|FelicaGetLastError|"
    Check "no card: result and reason", FakeMessages, _
        PelkartMessage(PELKART_POLL_FAILED) & vbCrLf & PelkartReaderMessage(104000) & "|"

    ' A workbook never saved: the loader's words, no DLL called.
    Loadable
    FakePath = ""
    ShowCard
    Check "not saved: no call", StandInCalls, ""
    Check "not saved: the loader's words", FakeMessages, PelkartLoadMessage(PelkartLoad("")) & "|"
End Sub

Public Sub CardToSheetCases()
    Dim c As Variant, balance As String
    ' The reader does not open: why, and nothing closed.
    Loadable
    StandInResults = "-11|106011"
    CardToSheet
    Check "no reader: opened, asked why, closed nothing", StandInCalls, "FelicaRWOpen|FelicaGetLastError|"
    Check "no reader: result and reason", FakeMessages, _
        PelkartMessage(PELKART_OPEN_FAILED) & vbCrLf & PelkartReaderMessage(106011) & "|"

    ' The balance does not read: why (asked before the reader is closed),
    ' then closed, the sheet untouched.
    Loadable
    StandInResults = "1|-15|105000|1"
    CardToSheet
    Check "no balance: the reason before the close", StandInCalls, _
        "FelicaRWOpen|FelicaSuicaBalance|FelicaGetLastError|FelicaRWClose|"
    Check "no balance: result and reason", FakeMessages, _
        PelkartMessage(PELKART_READ_FAILED) & vbCrLf & PelkartReaderMessage(105000) & "|"
    Check "no balance: the sheet untouched", IsEmpty(FakeValues(1, 1)), True

    ' Both read: the table at A1, the code columns text before the values
    ' came, the balance in words.
    Loadable
    StandInResults = "1|1|670|1"
    CardToSheet
    Check "read: balance, history, close", StandInCalls, _
        "FelicaRWOpen|FelicaSuicaBalance|FelicaSuicaRecordAll|FelicaRWClose|"
    Check "read: the header at A1", FakeValues(1, 1), PelkartHistoryTable(String$(640, "B"))(1, 1)
    For Each c In Array(3, 5, 7, 8, 13, 15, 16)
        Check "read: column " & c & " written as text", FakeTextWhenWritten(2, c), True
    Next c
    Check "read: the date column not text", FakeTextWhenWritten(2, 2), False
    balance = "B10CB10CB10CB10CB10CB10CB10CB10C"
    Check "read: the balance in words", FakeMessages, "Balance: " & PelkartBalanceYen(balance) & " yen|"
End Sub

Public Sub AttendanceLogCases()
    ' The reader does not open: why, and nothing closed that was not opened.
    Loadable
    StandInResults = "-11|102046"
    AttendanceLog
    Check "no reader: opened, asked why, closed nothing", StandInCalls, "FelicaRWOpen|FelicaGetLastError|"
    Check "no reader: result and reason", FakeMessages, _
        PelkartMessage(PELKART_OPEN_FAILED) & vbCrLf & PelkartReaderMessage(102046) & "|"
    Check "no reader: the sheet untouched", IsEmpty(FakeValues(1, 1)), True

    ' Two cards come, each staying a while on the reader; then none for a
    ' minute. A row is there already.
    Loadable
    FakeValues(1, 1) = "0123456789ABCDEF": FakeValues(1, 2) = "earlier"
    ' open; a card; it stays for one polling, then leaves; a card; it
    ' leaves; no card for a minute (the stand-in clock moves with each
    ' sleep); close.
    StandInResults = "1|1|1|1|-12|1|-12|-12"
    AttendanceLog
    Check "the sheet is Attendance", FakeSheetName, "Attendance"
    Check "the earlier row kept", FakeValues(1, 1), "0123456789ABCDEF"
    Check "first card: its IDm", FakeValues(2, 1), "1D1D1D1D1D1D1D1D"
    Check "first card: written as text", FakeTextWhenWritten(2, 1), True
    Check "first card: a time", TypeName(FakeValues(2, 2)), "Date"
    Check "second card: its IDm", FakeValues(3, 1), "1D1D1D1D1D1D1D1D"
    Check "no third row", IsEmpty(FakeValues(4, 1)), True
    Check "the reader closed at the end", Right$(StandInCalls, 14), "FelicaRWClose|"
    Check "a card staying on the reader counts once", _
        Left$(StandInCalls, 63), "FelicaRWOpen|FelicaIDm|FelicaIDm|FelicaIDm|FelicaIDm|FelicaIDm|"
    Check "no messages", FakeMessages, ""
End Sub
"""


def examples_for_basic(text):
    """The examples with Excel's objects and MsgBox put in the test's hands."""
    text = text.replace("ThisWorkbook.Worksheets(", "FakeWorksheet(")
    text = text.replace("ThisWorkbook.Path", "FakeWorkbookPath()")
    text = re.sub(r"\bActiveSheet\b", 'FakeWorksheet("active")', text)
    return re.sub(r"\bMsgBox\b", "FakeMsgBox", text)


def vb_blocks(guide):
    """The Subs of a guide's VBA samples, comments and blank lines set aside."""
    text = guide.read_text(encoding="utf-8-sig")
    subs = {}
    for block in re.findall(r"```vb\n(.*?)```", text, re.S):
        for name, body in re.findall(r"^Sub (\w+)\(\)\n(.*?)^End Sub", block, re.S | re.M):
            subs[name] = code_lines(body)
    return subs


def code_lines(text):
    lines = []
    for line in text.splitlines():
        code = re.sub(r"'[^\"]*$", "", line).rstrip()
        if code.strip():
            lines.append(code.strip())
    return lines


class Examples(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        module = wrappers_test.MODULE.read_bytes().decode("ascii")
        compiled, declared = wrappers_test.as_compiled(module, {"VBA7": True, "Win64": True})
        modules = {
            "Pelkart": compiled,
            "StandIns": wrappers_test.stand_in_module(declared),
            "PelkartExamples": examples_for_basic(EXAMPLES.read_bytes().decode("ascii")),
            "PelkartDecode": (ROOT / "vba/PelkartDecode.bas").read_bytes().decode("ascii"),
            "FakeExcel": FAKE_EXCEL, "FakeSheet": FAKE_SHEET, "FakeCell": FAKE_CELL, "FakeRange": FAKE_RANGE,
            "ExamplesTest": TESTS,
        }
        cls.results = basic.run_many(modules, ["ExamplesTest.ShowCardCases", "ExamplesTest.CardToSheetCases",
                                               "ExamplesTest.AttendanceLogCases"])

    def test_the_first_macro(self):
        basic.assert_checks(self, self.results["ExamplesTest.ShowCardCases"])

    def test_the_card_to_a_sheet(self):
        basic.assert_checks(self, self.results["ExamplesTest.CardToSheetCases"])

    def test_the_attendance_log(self):
        basic.assert_checks(self, self.results["ExamplesTest.AttendanceLogCases"])

    def test_the_module_is_plain_ascii_with_no_declare(self):
        text = EXAMPLES.read_bytes()
        text.decode("ascii")
        self.assertNotRegex(text.decode(), r"(?im)^\s*(Public\s+|Private\s+)?Declare\b")

    def test_the_guides_samples_are_the_modules_macros(self):
        module = {name: code_lines(body) for name, body in
                  re.findall(r"^Sub (\w+)\(\)\n(.*?)^End Sub", EXAMPLES.read_text(), re.S | re.M)}
        for guide in GUIDES:
            samples = vb_blocks(guide)
            for name in module:
                with self.subTest(guide=guide.name, macro=name):
                    self.assertIn(name, samples, f"{guide.name} does not show {name}")
                    self.assertEqual(samples[name], module[name])


if __name__ == "__main__":
    unittest.main(verbosity=2)
