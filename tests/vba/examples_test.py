#!/usr/bin/python3
"""vba/PelkartExamples.bas run for real in LibreOffice Basic (VBA mode), over
Pelkart.bas as 64-bit Office compiles it with the DLL's stand-ins of
wrappers_test.py, and a workbook of the test's own: each macro does what
the guide says it does, writes to its own sheet (added when missing) and no
other, closes only what it opened, says why when a card does not read, and
writes an IDm as text. AttendanceLog counts each touch once, however long a
card stays and whether the field loses it for a polling, and stops on Esc,
on an error and at its time, the reader closed once. The module runs twice:
as shipped, and with its Japanese switch on and the simulator named as its
reader folder. The guides' samples of these macros are the module's, line
for line, and no macro or function name is defined twice across the
modules and a guide's samples.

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
MODULES = ROOT / "vba"
EXAMPLES = MODULES / "PelkartExamples.bas"
GUIDES = (ROOT / "guide/README.md", ROOT / "guide/README.ja.md")

# The module's switches, as it ships them, and as the second run sets them.
SWITCHES = {"IN_JAPANESE": ("Boolean", "False"), "READER_FOLDER": ("String", '""')}
JAPANESE_SWITCHES = {"IN_JAPANESE": "True", "READER_FOLDER": '"simulator"'}

# Excel's objects, as the macros use them: a workbook of up to six sheets,
# each with its name, cells and column formats. A cell remembers whether its
# column was text when it was written; a protected sheet refuses writes as
# Excel does (1004). Application.EnableCancelKey is FakeCancelKey.
FAKE_EXCEL = r"""
Option Explicit

Public FakePath As String
Public FakeMessages As String
Public FakeSheetCount As Long
Public FakeActive As Long
Public FakeNames(1 To 6) As String
Public FakeProtected(1 To 6) As Boolean
Public FakeCleared(1 To 6) As Long
Public FakeFormats(1 To 6, 1 To 20) As String
Public FakeValues(1 To 6, 1 To 60, 1 To 20) As Variant
Public FakeTextWhenWritten(1 To 6, 1 To 60, 1 To 20) As Boolean
Public FakeColours(1 To 6, 1 To 60) As Long  ' a row's Interior.Color, -1 none
Public FakeCancelKey As Long

' InputBox: what it was asked ("prompt|title|default|"), and the answer the
' user types ("" for Cancel).
Public FakeAsked As String
Public FakeAnswer As String

' The usage history FelicaSuicaRecordAll reads, and the IDm it gives with
' it; "" the stand-ins' own.
Public FakeHistory As String
Public FakeHistoryIDm As String

' The reader's field, one character a polling: a card's letter, "-" no
' card, "*" no card and the clock an hour on, "!" Esc pressed (error 18
' raised in the polling), "x" the reader failing (-10); the last repeats. A plastic transit card (A)
' answers a polling of its transit system (0003) and the wildcard (FFFF); a
' staff card (B) the wildcard alone; a phone (P) its transit system alone,
' as an iPhone does. A polling of the wildcard right after a polling of 0003
' that found no card is the same step: it asks the same character. The
' Pelkart.dll function whose call raises error 18 (Esc while it runs), ""
' none.
Public FakeField As String
Public FakeStep As String               ' the character of the step under way
Public FakeStepOpen As Boolean          ' a polling of 0003 found no card: FFFF may follow in the step
Public FakePollLog As String            ' each polling of a system: its code and the character, "3A FFFFB "
Public FakeEscOn As String
Public FakeKeysWhilePolling As String   ' Application.EnableCancelKey at each polling
Public FakeOpenedAt As Double           ' the stand-ins' clock as the last open, polling and close began
Public FakeLastPollAt As Double
Public FakeClosedAt As Double

' Application.OnTime: each tick asked for ("+name ") and cancelled ("-name "),
' the ticks asked for and neither run (see Ticks) nor cancelled, the time of
' the last, and the most ever waiting at once.
Public FakeOnTimeLog As String
Public FakePending As Long
Public FakePendingAt As Date
Public FakeMostPending As Long

' One sheet, "Sheet1", empty and active; Application.EnableCancelKey at
' xlInterrupt.
Public Sub FakeReset()
    Dim s As Long, r As Long, c As Long
    FakePath = "C:\Book": FakeMessages = ""
    FakeField = "": FakeEscOn = "": FakeKeysWhilePolling = ""
    FakeStep = "": FakeStepOpen = False: FakePollLog = ""
    FakeOpenedAt = -1: FakeLastPollAt = -1: FakeClosedAt = -1
    FakeCancelKey = 1
    FakeOnTimeLog = "": FakePending = 0: FakePendingAt = 0: FakeMostPending = 0
    FakeAsked = "": FakeAnswer = "": FakeHistory = "": FakeHistoryIDm = ""
    For s = 1 To 6
        FakeNames(s) = "": FakeProtected(s) = False: FakeCleared(s) = 0
        For r = 1 To 60
            FakeColours(s, r) = -1
        Next r
        For c = 1 To 20
            FakeFormats(s, c) = "General"
            For r = 1 To 60
                FakeValues(s, r, c) = Empty
                FakeTextWhenWritten(s, r, c) = False
            Next r
        Next c
    Next s
    FakeSheetCount = 0
    FakeActive = FakeAddSheet("Sheet1")
End Sub

' A sheet more, named; its place.
Public Function FakeAddSheet(ByVal sheetName As String) As Long
    FakeSheetCount = FakeSheetCount + 1
    FakeNames(FakeSheetCount) = sheetName
    FakeAddSheet = FakeSheetCount
End Function

' The place of the sheet of this name, or 0.
Public Function FakeSheetAt(ByVal sheetName As String) As Long
    Dim s As Long
    For s = 1 To FakeSheetCount
        If FakeNames(s) = sheetName Then FakeSheetAt = s
    Next s
End Function

' Whether a sheet holds no value and no format.
Public Function FakeSheetBlank(ByVal s As Long) As Boolean
    Dim r As Long, c As Long
    For c = 1 To 20
        If FakeFormats(s, c) <> "General" Then Exit Function
        For r = 1 To 60
            If Not IsEmpty(FakeValues(s, r, c)) Then Exit Function
        Next r
    Next c
    FakeSheetBlank = True
End Function

Public Function FakeWorkbookPath() As String
    FakeWorkbookPath = FakePath
End Function

Public Function FakeWorksheetCount() As Long
    FakeWorksheetCount = FakeSheetCount
End Function

' ThisWorkbook.Worksheets(index or name): Excel's error 9 for none.
Public Function FakeWorksheets(ByVal which As Variant) As Object
    Dim s As Long, sheet As Object
    If VarType(which) = vbString Then
        For s = 1 To FakeSheetCount
            If LCase$(FakeNames(s)) = LCase$(which) Then Exit For
        Next s
    Else
        s = which
    End If
    If s < 1 Or s > FakeSheetCount Then Err.Raise 9
    Set sheet = New FakeSheet
    sheet.Place s
    Set FakeWorksheets = sheet
End Function

' ThisWorkbook.Worksheets.Add: a new sheet, named as Excel names it, active.
Public Function FakeWorksheetsAdd() As Object
    FakeActive = FakeAddSheet("Sheet" & (FakeSheetCount + 1))
    Set FakeWorksheetsAdd = FakeWorksheets(FakeActive)
End Function

' Application.OnTime as Excel takes it: a tick asked for in the future; a
' cancel (Schedule:=False) of one not waiting at that time fails with 1004.
Public Sub FakeOnTime(ByVal EarliestTime As Variant, ByVal Procedure As String, Optional ByVal LatestTime As Variant, _
                      Optional ByVal Schedule As Variant)
    If IsMissing(Schedule) Then Schedule = True
    If Schedule Then
        If EarliestTime <= Now Then Err.Raise 5, , "a tick asked for now or before"
        FakePending = FakePending + 1: FakePendingAt = EarliestTime
        If FakePending > FakeMostPending Then FakeMostPending = FakePending
        FakeOnTimeLog = FakeOnTimeLog & "+" & Procedure & " "
    Else
        If FakePending = 0 Or EarliestTime <> FakePendingAt Then Err.Raise 1004, , "no such tick waits"
        FakePending = FakePending - 1
        FakeOnTimeLog = FakeOnTimeLog & "-" & Procedure & " "
    End If
End Sub

Public Sub FakeMsgBox(ByVal text As String)
    FakeMessages = FakeMessages & text & "|"
End Sub

Public Function FakeInputBox(ByVal prompt As String, ByVal title As String, ByVal offered As String) As String
    FakeAsked = FakeAsked & prompt & "|" & title & "|" & offered & "|"
    FakeInputBox = FakeAnswer
End Function

' A cell's value as Excel gives it back: a whole number as a Double; a text
' of digits alone written to a column not formatted as text, a number too
' (an IDm of digits loses its last ones).
Public Function FakeValueRead(ByVal s As Long, ByVal r As Long, ByVal c As Long) As Variant
    Dim v As Variant
    v = FakeValues(s, r, c)
    Select Case VarType(v)
        Case vbInteger, vbLong, vbSingle, vbCurrency
            v = CDbl(v)
        Case vbString
            If Not FakeTextWhenWritten(s, r, c) And Len(v) > 0 And Not (v Like "*[!0-9]*") Then v = CDbl(v)
    End Select
    FakeValueRead = v
End Function

' FelicaSuicaRecordAll's history and IDm, when the test gives them.
Public Sub FakeRead(idmText As String, blockText As String)
    If Len(FakeHistory) = 0 Then Exit Sub
    Mid$(idmText, 1, 17) = FakeHistoryIDm & vbNullChar
    Mid$(blockText, 1, 641) = FakeHistory & vbNullChar
End Sub

' Called by every Pelkart.dll stand-in as it starts.
Public Sub FakeCalled(ByVal name As String)
    Select Case name
        Case "FelicaRWOpen": FakeOpenedAt = StandInClock
        Case "FelicaIDm", "FelicaIDmOf": FakeLastPollAt = StandInClock
        Case "FelicaRWClose": FakeClosedAt = StandInClock
    End Select
    If name = FakeEscOn Then Err.Raise 18
End Sub

' FelicaIDm's result, and the IDm it writes, from the field.
Public Function FakePoll(idmText As String) As Long
    Dim entry As String
    FakeKeysWhilePolling = FakeKeysWhilePolling & FakeCancelKey
    entry = Left$(FakeField, 1)
    If Len(FakeField) > 1 Then FakeField = Mid$(FakeField, 2)
    Select Case entry
        Case "-"
            FakePoll = -12
        Case "*"
            StandInClock = StandInClock + 3600
            FakePoll = -12
        Case "!"
            Err.Raise 18
        Case Else
            Mid$(idmText, 1, 17) = FakeIDm(entry) & vbNullChar
            FakePoll = 1
    End Select
End Function

' FelicaIDmOf's result, and the IDm it writes, from the field.
Public Function FakePollOf(ByVal systemCode As Long, idmText As String) As Long
    If Not (systemCode = &HFFFF& And FakeStepOpen) Then
        FakeKeysWhilePolling = FakeKeysWhilePolling & FakeCancelKey
        FakeStep = Left$(FakeField, 1)
        If Len(FakeField) > 1 Then FakeField = Mid$(FakeField, 2)
        If FakeStep = "*" Then StandInClock = StandInClock + 3600
        If FakeStep = "!" Then Err.Raise 18
    End If
    FakePollLog = FakePollLog & Hex$(systemCode) & FakeStep & " "
    FakePollOf = -12
    Select Case FakeStep
        Case "A": If systemCode = 3 Or systemCode = &HFFFF& Then FakePollOf = 1
        Case "B": If systemCode = &HFFFF& Then FakePollOf = 1
        Case "P": If systemCode = 3 Then FakePollOf = 1
        Case "x": FakePollOf = -10
    End Select
    If FakePollOf = 1 Then Mid$(idmText, 1, 17) = FakeIDm(FakeStep) & vbNullChar
    FakeStepOpen = (systemCode = 3 And FakePollOf = -12)
End Function

' Card A's IDm is digits alone, which Excel turns into a number unless the
' column is text.
Public Function FakeIDm(ByVal letter As String) As String
    Select Case letter
        Case "A": FakeIDm = "1234567890123456"
        Case "P": FakeIDm = "01391234ABCD5678"
        Case Else: FakeIDm = "01010A10E41A9F23"
    End Select
End Function
"""

FAKE_SHEET = r"""Option ClassModule
Option Explicit

Private at As Long

Public Sub Place(ByVal s As Long)
    at = s
End Sub

Public Property Get Name() As String
    Name = FakeNames(at)
End Property

Public Property Let Name(ByVal newName As String)
    FakeNames(at) = newName
End Property

' Cells(r, c), or Cells: every cell of the sheet. (LibreOffice compiles no
' call of a method after Then on one line.)
Public Function Cells(Optional ByVal r As Variant, Optional ByVal c As Variant) As Object
    Dim cell As Object
    Set cell = New FakeCell
    If IsMissing(r) Then
        cell.Place at, 0, 0
    Else
        cell.Place at, r, c
    End If
    Set Cells = cell
End Function

Public Function Columns(ByVal c As Long) As Object
    Dim cell As Object
    Set cell = New FakeCell
    cell.Place at, 0, c
    Set Columns = cell
End Function

' Rows: every row, for Rows.Count.
Public Function Rows() As Object
    Dim cell As Object
    Set cell = New FakeCell
    cell.Place at, 0, 0
    Set Rows = cell
End Function

Public Function Range(ByVal spec As String) As Object
    Dim area As Object
    Set area = New FakeRange
    area.Place at, spec
    Set Range = area
End Function
"""

# A range: "C:C,E:E" (whole columns, for a number format) or a cell of
# column A, "A1", "A12", resized (for an array of values, a colour).
FAKE_RANGE = r"""Option ClassModule
Option Explicit

Private at As Long
Private spec As String
Private firstRow As Long
Private rowCount As Long
Private columnCount As Long

Public Sub Place(ByVal s As Long, ByVal text As String)
    at = s: spec = text
    If text Like "A#*" Then firstRow = CLng(Mid$(text, 2))
    rowCount = 1: columnCount = 1
End Sub

Public Function Resize(ByVal r As Long, ByVal c As Long) As Object
    rowCount = r: columnCount = c
    Set Resize = Me
End Function

Public Function Interior() As Object
    Set Interior = Me
End Function

Public Property Let Color(ByVal colour As Long)
    Dim r As Long
    If FakeProtected(at) Then Err.Raise 1004, , "The cell is on a protected sheet."
    For r = firstRow To firstRow + rowCount - 1
        FakeColours(at, r) = colour
    Next r
End Property

Public Property Let NumberFormat(ByVal numberText As String)
    Dim parts As Variant, i As Long, c As Long, first As Long, last As Long
    If FakeProtected(at) Then Err.Raise 1004, , "The cell is on a protected sheet."
    parts = Split(spec, ",")
    For i = 0 To UBound(parts)
        first = Asc(Left$(parts(i), 1)) - 64
        last = Asc(Mid$(parts(i), InStr(parts(i), ":") + 1, 1)) - 64
        For c = first To last
            FakeFormats(at, c) = numberText
        Next c
    Next i
End Property

' As Excel writes an array to a range: the range's cells from the array's
' top left, the rest of the array left out.
Public Property Let Value(ByVal table As Variant)
    Dim r As Long, c As Long
    If firstRow = 0 Then Err.Raise 5, , "the fake writes values from column A only"
    If FakeProtected(at) Then Err.Raise 1004, , "The cell is on a protected sheet."
    For r = 1 To rowCount
        For c = 1 To columnCount
            FakeValues(at, firstRow + r - 1, c) = table(r, c)
            FakeTextWhenWritten(at, firstRow + r - 1, c) = (FakeFormats(at, c) = "@")
        Next c
    Next r
End Property

Public Property Get Value() As Variant
    Dim table() As Variant, r As Long, c As Long
    If firstRow = 0 Then Err.Raise 5, , "the fake reads values from column A only"
    ReDim table(1 To rowCount, 1 To columnCount)
    For r = 1 To rowCount
        For c = 1 To columnCount
            table(r, c) = FakeValueRead(at, firstRow + r - 1, c)
        Next c
    Next r
    Value = table
End Property
"""

# A cell (row, column), a column (row 0), or every cell (row and column 0).
FAKE_CELL = r"""Option ClassModule
Option Explicit

Private at As Long
Private atRow As Long
Private atColumn As Long

Public Sub Place(ByVal s As Long, ByVal r As Long, ByVal c As Long)
    at = s: atRow = r: atColumn = c
End Sub

Public Property Get Value() As Variant
    Value = FakeValueRead(at, atRow, atColumn)
End Property

Public Property Get Count() As Long
    Count = 60
End Property

Public Property Get Row() As Long
    Row = atRow
End Property

' End(xlUp): the last cell holding a value at or above this one, or row 1.
Public Function EndUp() As Object
    Dim cell As Object, r As Long
    r = atRow
    Do While r > 1
        If Not IsEmpty(FakeValues(at, r, atColumn)) Then Exit Do
        r = r - 1
    Loop
    Set cell = New FakeCell
    cell.Place at, r, atColumn
    Set EndUp = cell
End Function

Public Property Let Value(ByVal v As Variant)
    If FakeProtected(at) Then Err.Raise 1004, , "The cell is on a protected sheet."
    FakeValues(at, atRow, atColumn) = v
    FakeTextWhenWritten(at, atRow, atColumn) = (FakeFormats(at, atColumn) = "@")
End Property

Public Property Let NumberFormat(ByVal numberText As String)
    If FakeProtected(at) Then Err.Raise 1004, , "The cell is on a protected sheet."
    If atRow = 0 Then FakeFormats(at, atColumn) = numberText
End Property

Public Sub Clear()
    Dim r As Long, c As Long
    If atRow <> 0 Or atColumn <> 0 Then Err.Raise 5, , "the fake clears whole sheets only"
    FakeCleared(at) = FakeCleared(at) + 1
    For r = 1 To 60
        FakeColours(at, r) = -1
    Next r
    For c = 1 To 20
        FakeFormats(at, c) = "General"
        For r = 1 To 60
            FakeValues(at, r, c) = Empty
        Next r
    Next c
End Sub
"""

# What the test knows of a load: the package beside the workbook, Sony's
# felica.dll on Windows' search path, the simulator in the package.
COMMON = r"""
Option Explicit

Public Sub Loadable()
    StandInReset
    FakeReset
    StandInFiles = "|C:\Book\x64\Pelkart.dll|C:\Book\simulator\x64\felica.dll|"
    StandInFolders = "|C:\Book\x64|C:\Book\simulator\x64|"
    StandInOnPath = "C:\Sony\felica.dll"
End Sub

' How often a call of Pelkart.dll was made.
Public Function CallsOf(ByVal name As String) As Long
    CallsOf = (Len(StandInCalls) - Len(Replace(StandInCalls, name & "|", ""))) / (Len(name) + 1)
End Function

' The history text the stand-ins give, as PelkartHistoryTable decodes it:
' whether sheet s holds it from A1, cell for cell.
Public Function HoldsTheHistory(ByVal s As Long, ByVal japanese As Boolean) As Boolean
    Dim t As Variant, r As Long, c As Long
    t = PelkartHistoryTable(Replace(String$(160, "x"), "x", "B10C"), True, japanese)
    For r = 1 To UBound(t, 1)
        For c = 1 To UBound(t, 2)
            If VarType(FakeValues(s, r, c)) <> VarType(t(r, c)) Then Exit Function
            If Not IsEmpty(t(r, c)) Then
                If FakeValues(s, r, c) <> t(r, c) Then Exit Function
            End If
        Next c
    Next r
    HoldsTheHistory = IsEmpty(FakeValues(s, UBound(t, 1) + 1, 1))
End Function

' ---- The travel ledger's card ----

' The balance after the fixture card's entry of this serial: a different
' amount from entry to entry.
Public Function BalanceAfter(ByVal serial As Long) As Long
    BalanceAfter = 3000 + (serial * 37) Mod 500
End Function

' The amount of the entry of this serial: its balance minus the one before.
Public Function AmountOf(ByVal serial As Long) As Long
    AmountOf = BalanceAfter(serial) - BalanceAfter(serial - 1)
End Function

Public Function Hex2(ByVal n As Long) As String
    Hex2 = Right$("0" & Hex$(n), 2)
End Function

' The fixture card's entry of this serial, as the card's layout has it: a
' fare at a ticket gate (16, 01) on a day of 2026-11, from line 01 station
' 10 to line 01 station 20, its balance BalanceAfter(serial) (bytes 10-11,
' low first), the serial in bytes 12-14.
Public Function EntryOf(ByVal serial As Long) As String
    Dim bits As Long, balance As Long
    bits = 26 * 512 + 11 * 32 + (serial Mod 28) + 1
    balance = BalanceAfter(serial)
    EntryOf = "1601" & "0000" & Hex2(bits \ 256) & Hex2(bits And 255) & "01100120" & _
        Hex2(balance And 255) & Hex2(balance \ 256) & Hex2(serial \ 65536) & Hex2((serial \ 256) And 255) & _
        Hex2(serial And 255) & "00"
End Function

' A read of the card whose newest entry is serial newest: block 0 that one,
' then the older ones, used entries in all, the rest all-zero blocks.
Public Function HistoryOf(ByVal newest As Long, ByVal used As Long) As String
    Dim n As Long
    For n = 0 To 19
        If n < used Then HistoryOf = HistoryOf & EntryOf(newest - n) Else HistoryOf = HistoryOf & String$(32, "0")
    Next n
End Function

' Column c of sheet s from row first to row last, as Excel gives it back,
' space-separated, "?" for an empty cell.
Public Function ColumnOf(ByVal s As Long, ByVal c As Long, ByVal first As Long, ByVal last As Long) As String
    Dim r As Long, v As Variant
    For r = first To last
        v = FakeValueRead(s, r, c)
        If IsEmpty(v) Then v = "?"
        ColumnOf = ColumnOf & IIf(r = first, "", " ") & CStr(v)
    Next r
End Function

' The amounts of the entries of serials first to last, as ColumnOf shows
' them; the first "?" when its amount is not known.
Public Function AmountsOf(ByVal first As Long, ByVal last As Long, ByVal firstKnown As Boolean) As String
    Dim serial As Long
    For serial = first To last
        If serial = first And Not firstKnown Then
            AmountsOf = "?"
        Else
            AmountsOf = AmountsOf & IIf(serial = first, "", " ") & AmountOf(serial)
        End If
    Next serial
End Function

' The serials first to last, as ColumnOf shows them.
Public Function SerialsOf(ByVal first As Long, ByVal last As Long) As String
    Dim serial As Long
    For serial = first To last
        SerialsOf = SerialsOf & IIf(serial = first, "", " ") & serial
    Next serial
End Function

' The rows of sheet s given a colour, " 12 14".
Public Function ColouredRows(ByVal s As Long) As String
    Dim r As Long
    For r = 1 To 60
        If FakeColours(s, r) <> -1 Then ColouredRows = ColouredRows & " " & r
    Next r
End Function

' Row r of sheet s, its first n cells "|"-separated.
Public Function RowOf(ByVal s As Long, ByVal r As Long, ByVal n As Long) As String
    Dim c As Long
    For c = 1 To n
        RowOf = RowOf & IIf(c = 1, "", "|") & CStr(FakeValues(s, r, c))
    Next c
End Function

' A ledger row as Excel gives it back, the columns TravelExpenses reads:
' the IDm, the date, the process (text, or a number where the column was
' not text), the amount (Empty: not known), the gap.
Public Sub LedgerLine(ByVal s As Long, ByVal r As Long, ByVal idm As String, ByVal entryDate As Date, _
                      ByVal process As Variant, ByVal amount As Variant, ByVal gap As Boolean)
    FakeValues(s, r, 1) = idm: FakeTextWhenWritten(s, r, 1) = True
    FakeValues(s, r, 3) = entryDate
    FakeValues(s, r, 6) = process: FakeTextWhenWritten(s, r, 6) = (VarType(process) = vbString)
    FakeValues(s, r, 10) = amount
    FakeValues(s, r, 12) = r
    FakeValues(s, r, 20) = gap
End Sub

' A ledger of three cards: A (digits alone), B (in small letters) and C, on
' the sheet "Travel ledger" (named as the examples' Japanese switch names
' it); its place.
Public Function ExpenseLedger(ByVal sheetName As String) As Long
    Dim s As Long, a As String, b As String
    a = FakeIDm("A"): b = LCase$(FakeIDm("B"))
    s = FakeAddSheet(sheetName)
    FakeValues(s, 1, 1) = "IDm": FakeValues(s, 1, 3) = "Date": FakeValues(s, 1, 20) = "gap"
    LedgerLine s, 2, a, DateSerial(2026, 10, 31), "01", -200, False      ' October
    LedgerLine s, 3, a, DateSerial(2026, 11, 1), "01", Empty, False      ' a fare, its amount not known
    LedgerLine s, 4, a, DateSerial(2026, 11, 2), "01", -210, False       ' a fare
    LedgerLine s, 5, a, DateSerial(2026, 11, 2), "46", -150, False       ' a purchase: no fare
    LedgerLine s, 6, a, DateSerial(2026, 11, 3), "02", 3000, False       ' a charge: no fare
    LedgerLine s, 7, b, DateSerial(2026, 11, 5), "0D", -220, False       ' a bus fare
    LedgerLine s, 8, a, DateSerial(2026, 11, 20), "13", -1000, True      ' an express fare after lost entries
    LedgerLine s, 9, a, DateSerial(2026, 11, 30), "04", -30, False       ' a fare adjusted
    LedgerLine s, 10, b, DateSerial(2026, 12, 1), "01", -180, False      ' December
    LedgerLine s, 11, a, DateSerial(2026, 11, 15), 1, -100, False        ' a fare, its process a number
    LedgerLine s, 12, "0123456789ABCDEF", DateSerial(2026, 11, 10), "46", -500, True   ' a purchase after lost entries
    LedgerLine s, 13, b, DateSerial(2027, 1, 1), "01", -999, False       ' January
    LedgerLine s, 14, a, DateSerial(2026, 11, 16), "01", 0, False        ' a trip on a commuter pass: no fare
    LedgerLine s, 15, a, DateSerial(2026, 11, 17), "04", 50, False       ' money back: no fare
    ExpenseLedger = s
End Function
"""

TESTS = r"""
Option Explicit

Public Sub ShowCardCases()
    ' The card read: its IDm and PMm, in one one-shot call, through the
    ' reader library Windows finds.
    Loadable
    StandInResults = "1"
    ShowCard
    Check "the card: one one-shot call", StandInCalls, "GetFelicaIDm|"
    Check "the card: its IDm and PMm", FakeMessages, "IDm 1D1D1D1D1D1D1D1D" & vbCrLf & "PMm 9A9A9A9A9A9A9A9A|"
    Check "the card: the reader library Windows finds", PelkartReaderLibrary(), "C:\Sony\felica.dll"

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
    Dim s As Long, c As Variant, balance As String
    ' The reader does not open: why, and nothing closed, no sheet added.
    Loadable
    StandInResults = "-11|106011"
    CardToSheet
    Check "no reader: opened, asked why, closed nothing", StandInCalls, "FelicaRWOpen|FelicaGetLastError|"
    Check "no reader: result and reason", FakeMessages, _
        PelkartMessage(PELKART_OPEN_FAILED) & vbCrLf & PelkartReaderMessage(106011) & "|"
    Check "no reader: no sheet added", FakeSheetCount, 1

    ' The balance does not read: why (asked before the reader is closed),
    ' then closed, no sheet added or touched.
    Loadable
    StandInResults = "1|-15|105000|1"
    CardToSheet
    Check "no balance: the reason before the close", StandInCalls, _
        "FelicaRWOpen|FelicaSuicaBalance|FelicaGetLastError|FelicaRWClose|"
    Check "no balance: result and reason", FakeMessages, _
        PelkartMessage(PELKART_READ_FAILED) & vbCrLf & PelkartReaderMessage(105000) & "|"
    Check "no balance: no sheet added", FakeSheetCount, 1
    Check "no balance: the active sheet untouched", FakeSheetBlank(1), True

    ' Both read, the workbook without the sheet: "Card history" added, the
    ' table at its A1, the code columns text before the values came; the
    ' active sheet, holding a table of the user's, untouched.
    Loadable
    FakeValues(1, 1, 1) = "the user's": FakeValues(1, 30, 3) = "0110"
    StandInResults = "1|1|670|1"
    CardToSheet
    Check "read: balance, history, close", StandInCalls, _
        "FelicaRWOpen|FelicaSuicaBalance|FelicaSuicaRecordAll|FelicaRWClose|"
    s = FakeSheetAt("Card history")
    Check "read: the sheet Card history added", s, 2
    Check "read: the table at its A1", HoldsTheHistory(s, False), True
    For Each c In Array(3, 5, 7, 8, 13, 15, 16)
        Check "read: column " & c & " written as text", FakeTextWhenWritten(s, 2, c), True
    Next c
    Check "read: the date column not text", FakeTextWhenWritten(s, 2, 2), False
    Check "read: the active sheet's values untouched", FakeValues(1, 1, 1) & FakeValues(1, 30, 3), "the user's0110"
    FakeValues(1, 1, 1) = Empty: FakeValues(1, 30, 3) = Empty
    Check "read: the active sheet untouched", FakeSheetBlank(1), True
    balance = "B10CB10CB10CB10CB10CB10CB10CB10C"
    Check "read: the balance in words, and the sheet", FakeMessages, _
        "Balance: " & PelkartBalanceYen(balance) & " yen. The usage history is on the sheet ""Card history"".|"

    ' Read again, the sheet there already (named in other capitals) with a
    ' longer table and a text date column from before: emptied first, its
    ' formats too; the sheets beside it untouched.
    Loadable
    FakeAddSheet "Stations": FakeValues(2, 1, 1) = "region"
    s = FakeAddSheet("CARD HISTORY")
    FakeValues(s, 40, 1) = "from before": FakeFormats(s, 2) = "@"
    StandInResults = "1|1|670|1"
    CardToSheet
    Check "again: no sheet added", FakeSheetCount, 3
    Check "again: the sheet emptied once", FakeCleared(s), 1
    Check "again: the table there", HoldsTheHistory(s, False), True
    Check "again: the older rows gone", IsEmpty(FakeValues(s, 40, 1)), True
    Check "again: the date column not text", FakeTextWhenWritten(s, 2, 2), False
    Check "again: the stations untouched", FakeValues(2, 1, 1), "region"
    Check "again: the active sheet untouched", FakeSheetBlank(1), True
    CheckContains "again: the sheet named as it is", FakeMessages, "sheet " & Chr(34) & "CARD HISTORY" & Chr(34)
End Sub

' The touches a field gives, with AttendanceLog's rows.
Public Sub AttendanceLogCases()
    Dim s As Long
    ' The reader does not open: why, nothing closed that was not opened, no
    ' sheet added, Esc as it was.
    Loadable
    FakeCancelKey = 0
    StandInResults = "-11|102046"
    AttendanceLog
    Check "no reader: opened, asked why, closed nothing", StandInCalls, "FelicaRWOpen|FelicaGetLastError|"
    Check "no reader: result and reason", FakeMessages, _
        PelkartMessage(PELKART_OPEN_FAILED) & vbCrLf & PelkartReaderMessage(102046) & "|"
    Check "no reader: no sheet added", FakeSheetCount, 1
    Check "no reader: Esc as it was", FakeCancelKey, 0

    ' Touches, one polling a character (see FakeField): card A put on and
    ' left for several pollings, the field losing it for one polling now and
    ' then; then it is taken off (two pollings without a card); put back;
    ' taken off for a polling as card B takes its place and stays; an hour
    ' passes. Three touches: A, A again, B.
    Loadable
    FakeField = "AAAA-AAA-AAA--" & "-A-BBB" & "*"
    StandInResults = "1"
    AttendanceLog
    s = FakeSheetAt("Attendance")
    Check "touches: the sheet Attendance added", s, 2
    Check "touches: its header", FakeValues(s, 1, 1) & "|" & FakeValues(s, 1, 2) & "|" & FakeValues(s, 1, 3), _
        "IDm|Time|System"
    Check "touches: the systems that answered", FakeValues(s, 2, 3) & " " & FakeValues(s, 3, 3) & " " & _
        FakeValues(s, 4, 3), "0003 0003 FFFF"
    Check "touches: the system column is text", FakeTextWhenWritten(s, 2, 3), True
    Check "touches: A", FakeValues(s, 2, 1), FakeIDm("A")
    Check "touches: A, written as text", FakeTextWhenWritten(s, 2, 1), True
    Check "touches: A, a time", TypeName(FakeValues(s, 2, 2)), "Date"
    Check "touches: A again, once taken off", FakeValues(s, 3, 1), FakeIDm("A")
    Check "touches: B, in A's place", FakeValues(s, 4, 1), FakeIDm("B")
    Check "touches: B, a time", TypeName(FakeValues(s, 4, 2)), "Date"
    Check "touches: no fourth", IsEmpty(FakeValues(s, 5, 1)), True
    Check "touches: the field played to its end", FakeField, "*"
    Check "touches: opened once, closed once at the end", CallsOf("FelicaRWOpen") & CallsOf("FelicaRWClose") & _
        Right$(StandInCalls, 14), "11FelicaRWClose|"
    Check "touches: Esc raises an error while polling", Replace(FakeKeysWhilePolling, "2", ""), ""
    Check "touches: Esc as it was", FakeCancelKey, 1
    Check "touches: how many, and why it stopped", FakeMessages, "The attendance log has stopped: its 60 minutes " & _
        "are up. Touches logged: 3, on the sheet ""Attendance"".|"

    ' A phone (an iPhone: its transit system alone) left on the reader, taken
    ' off, put back; a staff card: the phone counted twice by 0003 and never
    ' asked the wildcard while it lies there, the staff card by FFFF.
    Loadable
    FakeField = "PPPP--" & "PP--" & "BB--" & "*"
    AttendanceLog
    s = FakeSheetAt("Attendance")
    Check "phone: its IDm by its transit system, twice", FakeValues(s, 2, 1) & " " & FakeValues(s, 2, 3) & "|" & _
        FakeValues(s, 3, 1) & " " & FakeValues(s, 3, 3), FakeIDm("P") & " 0003|" & FakeIDm("P") & " 0003"
    Check "phone: then the staff card by the wildcard", FakeValues(s, 4, 1) & " " & FakeValues(s, 4, 3), _
        FakeIDm("B") & " FFFF"
    Check "phone: no fourth", IsEmpty(FakeValues(s, 5, 1)), True
    Check "phone: never polled with the wildcard", InStr(FakePollLog, "FFFFP"), 0
    CheckContains "phone: the staff card polled with 0003 first, then the wildcard", FakePollLog, "3B FFFFB "
    CheckContains "phone: three touches", FakeMessages, "Touches logged: 3,"

    ' The sheet there already with rows: the next row, no second header.
    Loadable
    s = FakeAddSheet("Attendance")
    FakeValues(s, 1, 1) = "IDm": FakeValues(s, 1, 2) = "Time"
    FakeValues(s, 2, 1) = "0123456789ABCDEF": FakeValues(s, 2, 2) = "earlier"
    FakeField = "B*"
    AttendanceLog
    Check "rows there: no sheet added", FakeSheetCount, 2
    Check "rows there: the earlier row kept", FakeValues(s, 2, 1) & FakeValues(s, 2, 2), "0123456789ABCDEFearlier"
    Check "rows there: B after it", FakeValues(s, 3, 1), FakeIDm("B")
    Check "rows there: no other row", IsEmpty(FakeValues(s, 4, 1)) And IsEmpty(FakeValues(s, 1, 3)), True
    CheckContains "rows there: one touch", FakeMessages, "Touches logged: 1,"
End Sub

' AttendanceLog's 60 minutes, by the stand-ins' clock: each call of
' Pelkart.dll takes a minute here.
Public Sub AttendanceTimeCases()
    Dim field As Variant, touches As Variant, i As Long
    field = Array("-", "A")                  ' no card at all; one card left on the reader
    touches = Array(0, 1)
    For i = 0 To 1
        Loadable
        StandInCallSeconds = 60
        FakeField = field(i)
        AttendanceLog
        Check "time, " & field(i) & ": no polling begun after 60 minutes from the open but one under way", _
            FakeLastPollAt < FakeOpenedAt + 60 + 3600 + 60, True
        Check "time, " & field(i) & ": closed after them", FakeClosedAt >= FakeOpenedAt + 3600, True
        Check "time, " & field(i) & ": closed once at the end", CallsOf("FelicaRWClose") & Right$(StandInCalls, 14), _
            "1FelicaRWClose|"
        Check "time, " & field(i) & ": the touches", FakeMessages, "The attendance log has stopped: its 60 minutes " & _
            "are up. Touches logged: " & touches(i) & ", on the sheet ""Attendance"".|"
    Next i
End Sub

' Esc and errors: AttendanceLog closes the reader once where it was opened,
' puts Esc back as it was, and says how many touches it logged, and for an
' error which.
Private Sub StopCase(ByVal what As String, ByVal field As String, ByVal escOn As String, ByVal protectedSheet As Boolean, _
                     ByVal closes As Long, ByVal touches As Long, ByVal ending As String, ByVal detail As String)
    Dim s As Long
    Loadable
    FakeCancelKey = 0
    If protectedSheet Then
        s = FakeAddSheet("Attendance")
        FakeValues(s, 1, 1) = "IDm": FakeValues(s, 1, 2) = "Time": FakeProtected(s) = True
    End If
    FakeField = field: FakeEscOn = escOn
    AttendanceLog
    Check what & ": opened once", CallsOf("FelicaRWOpen"), 1
    Check what & ": closed " & closes & " times", CallsOf("FelicaRWClose"), closes
    If closes > 0 Then Check what & ": closed last", Right$(StandInCalls, 14), "FelicaRWClose|"
    Check what & ": Esc as it was", FakeCancelKey, 0
    Check what & ": Esc raised an error while polling", Replace(FakeKeysWhilePolling, "2", ""), ""
    Check what & ": the message", FakeMessages, "The attendance log has stopped" & ending & " Touches logged: " & _
        touches & ", on the sheet ""Attendance""." & detail & "|"
End Sub

Public Sub AttendanceStopCases()
    Const ESC As String = ": Esc was pressed."
    '        what                             field     Esc on          protected closes touches
    StopCase "Esc while waiting for a card", "--!", "", False, 1, 0, ESC, ""
    StopCase "Esc with a card on the reader", "AAB-B!", "", False, 1, 2, ESC, ""
    StopCase "Esc as a card leaves", "A-!", "", False, 1, 1, ESC, ""
    StopCase "Esc as the reader opens", "A", "FelicaRWOpen", False, 0, 0, ESC, ""
    StopCase "a protected sheet", "A", "", True, 1, 0, " on an error.", _
        vbCrLf & "Run-time error 1004: The cell is on a protected sheet."
End Sub

' Runs the tick Excel has been asked for, as Excel would, while one waits:
' n at most.
Private Sub Ticks(ByVal n As Long)
    Dim i As Long
    For i = 1 To n
        If FakePending = 0 Then Exit Sub
        FakePending = 0
        TouchLogTick
    Next i
End Sub

' The touch log, one tick a character of the field: each touch counted
' once, the reader opened once and closed once, one tick waiting at a time.
Public Sub TouchLogCases()
    Dim s As Long, i As Long, rows As Variant
    ' Nothing running: TouchLogClose and TouchLogStop do nothing at all.
    Loadable
    TouchLogClose
    TouchLogStop
    Check "idle: no call, no tick, no message", StandInCalls & FakeOnTimeLog & FakeMessages, ""

    ' Card A put on and left, lost for one tick, taken off for two ticks and
    ' put back; card B in its place at once; B taken off, a phone (its
    ' transit system alone) put on, lost for a tick, left there. Four
    ' touches: A, A again, B, the phone.
    Loadable
    FakeField = "AAA-AA--A" & "B" & "B--" & "PP-PP"
    TouchLogStart
    Check "touches: opened, a tick asked for", StandInCalls & FakeOnTimeLog, "FelicaRWOpen|+TouchLogTick "
    Ticks 30
    s = FakeSheetAt("Attendance")
    Check "touches: the sheet Attendance added", s, 2
    Check "touches: its header", FakeValues(s, 1, 1) & "|" & FakeValues(s, 1, 2) & "|" & FakeValues(s, 1, 3), _
        "IDm|Time|System"
    rows = Array(FakeIDm("A") & " 0003", FakeIDm("A") & " 0003", FakeIDm("B") & " FFFF", FakeIDm("P") & " 0003", " ")
    For i = 0 To 4
        Check "touches: row " & (i + 2) & ", IDm and system", FakeValues(s, i + 2, 1) & " " & FakeValues(s, i + 2, 3), rows(i)
    Next i
    Check "touches: the IDm written as text", FakeTextWhenWritten(s, 2, 1), True
    Check "touches: a time", TypeName(FakeValues(s, 5, 2)), "Date"
    Check "touches: the phone never polled with the wildcard", InStr(FakePollLog, "FFFFP"), 0
    Check "touches: the field played to its end", FakeField, "P"
    Check "touches: still running, a tick waiting", FakePending, 1
    Check "touches: never two ticks waiting", FakeMostPending, 1
    Check "touches: opened once, not closed", CallsOf("FelicaRWOpen") & CallsOf("FelicaRWClose"), "10"
    TouchLogStop
    Check "stop: closed once, last", CallsOf("FelicaRWClose") & Right$(StandInCalls, 14), "1FelicaRWClose|"
    Check "stop: the waiting tick cancelled", FakePending, 0
    Check "stop: the touches, on the sheet", FakeMessages, _
        "The touch log has stopped. Touches logged: 4, on the sheet ""Attendance"".|"
    TouchLogStop
    TouchLogClose
    Check "stopped: nothing more", CallsOf("FelicaRWClose") & FakeMessages, _
        "1The touch log has stopped. Touches logged: 4, on the sheet ""Attendance"".|"

    ' Started twice: the reader opened once, one tick, and a word; closed
    ' (the workbook closing) once, the tick cancelled, without a word.
    Loadable
    FakeField = "-"
    TouchLogStart
    TouchLogStart
    Check "twice: opened once", CallsOf("FelicaRWOpen"), 1
    Check "twice: one tick asked for", FakeOnTimeLog, "+TouchLogTick "
    Check "twice: said so", FakeMessages, "The touch log is running already: TouchLogStop stops it.|"
    Ticks 2
    TouchLogClose
    Check "close: closed once, last", CallsOf("FelicaRWClose") & Right$(StandInCalls, 14), "1FelicaRWClose|"
    Check "close: the waiting tick cancelled", FakeOnTimeLog & FakePending, _
        "+TouchLogTick +TouchLogTick +TouchLogTick -TouchLogTick 0"
    Check "close: no word more", FakeMessages, "The touch log is running already: TouchLogStop stops it.|"
End Sub

' A fault (a protected sheet, Esc's error raised in a polling, the reader
' failing) after some ticks (-1: before TouchLogStart): the reader closed
' once, no tick asked for after it, the touches and why in a message.
Private Sub TouchLogFault(ByVal what As String, ByVal field As String, ByVal fault As String, ByVal after As Long, _
                          ByVal touches As Long, ByVal detail As String)
    Loadable
    FakeField = field
    If after < 0 Then TouchLogBreak fault
    TouchLogStart
    If after >= 0 Then Ticks after: TouchLogBreak fault
    Ticks 5
    Check what & ": opened once, closed once, last", CallsOf("FelicaRWOpen") & CallsOf("FelicaRWClose") & _
        Right$(StandInCalls, 14), "11FelicaRWClose|"
    Check what & ": no tick after it", FakeOnTimeLog & FakePending, _
        Replace(String$(after + 1, "+"), "+", "+TouchLogTick ") & "0"
    Check what & ": the message", Left$(FakeMessages, InStr(FakeMessages, vbCrLf) - 1), _
        "The touch log has stopped on an error. Touches logged: " & touches & ", on the sheet ""Attendance""."
    CheckContains what & ": why", FakeMessages, vbCrLf & detail
    TouchLogStop
    Check what & ": stopped already", CallsOf("FelicaRWClose") & Len(FakeMessages) - Len(Replace(FakeMessages, "|", "")), "11"
End Sub

Private Sub TouchLogBreak(ByVal fault As String)
    Dim s As Long
    Select Case fault
        Case "protected"
            s = FakeSheetAt("Attendance")
            If s = 0 Then s = FakeAddSheet("Attendance")
            FakeProtected(s) = True
        Case "error"
            FakeEscOn = "FelicaIDmOf"
    End Select
End Sub

Public Sub TouchLogFaultCases()
    '             what                            field  fault        after touches why
    TouchLogFault "a protected sheet at the start", "A", "protected", -1, 0, "Run-time error 1004: The cell is on a protected sheet."
    TouchLogFault "a protected sheet at a touch", "-A", "protected", 1, 0, "Run-time error 1004: The cell is on a protected sheet."
    TouchLogFault "an error in a polling", "A", "error", 2, 1, "Run-time error 18"
    TouchLogFault "the reader failing", "A-x", "", 2, 1, PelkartMessage(PELKART_INIT_FAILED)
End Sub

' TravelLedger over a run of reads of two cards: each entry once, oldest
' first, amounts where the ledger knows them, lost entries marked.
Public Sub TravelLedgerCases()
    Dim s As Long, c As Variant, r As Long, added As String
    ' The history does not read: why, asked before the close; no sheet added.
    Loadable
    StandInResults = "1|-15|105000|1"
    TravelLedger
    Check "no history: the reason before the close", StandInCalls, _
        "FelicaRWOpen|FelicaSuicaRecordAll|FelicaGetLastError|FelicaRWClose|"
    Check "no history: result and reason", FakeMessages, _
        PelkartMessage(PELKART_READ_FAILED) & vbCrLf & PelkartReaderMessage(105000) & "|"
    Check "no history: no sheet added", FakeSheetCount, 1

    ' Card A (an IDm of digits alone) read first, entries 101 to 105, the
    ' workbook without the sheet: added with its header, the entries oldest
    ' first, the oldest's amount not known, the IDm and code columns text
    ' before the rows came.
    Loadable
    FakeHistoryIDm = FakeIDm("A"): FakeHistory = HistoryOf(105, 5)
    TravelLedger
    Check "first: read, closed", StandInCalls, "FelicaRWOpen|FelicaSuicaRecordAll|FelicaRWClose|"
    s = FakeSheetAt("Travel ledger")
    Check "first: the sheet added", s, 2
    Check "first: its header", RowOf(s, 1, 1) & "|" & FakeValues(s, 1, 12) & "|" & FakeValues(s, 1, 20), "IDm|Serial|gap"
    Check "first: the serials, oldest first", ColumnOf(s, 12, 2, 7), SerialsOf(101, 105) & " ?"
    Check "first: the amounts", ColumnOf(s, 10, 2, 6), AmountsOf(101, 105, False)
    Check "first: the balance", ColumnOf(s, 11, 2, 2), CStr(BalanceAfter(101))
    Check "first: the IDm", ColumnOf(s, 1, 2, 6), Trim$(Replace(String$(5, "x"), "x", FakeIDm("A") & " "))
    For Each c In Array(1, 4, 6, 8, 9, 14, 16, 17)
        Check "first: column " & c & " written as text", FakeTextWhenWritten(s, 2, c), True
    Next c
    Check "first: the process as it is", ColumnOf(s, 6, 2, 2) & " " & ColumnOf(s, 8, 2, 2), "01 0110"
    Check "first: no gap", ColumnOf(s, 20, 2, 6) & ColouredRows(s), "False False False False False"
    Check "first: the message", FakeMessages, "New entries of the card 1234567890123456: 5, added to the " & _
        "sheet ""Travel ledger"", oldest first.|"

    ' The same read again: no row more.
    FakeMessages = ""
    TravelLedger
    Check "again: no row more", ColumnOf(s, 12, 2, 7), SerialsOf(101, 105) & " ?"
    Check "again: the message", FakeMessages, "No new entries: the sheet ""Travel ledger"" holds every entry " & _
        "the card 1234567890123456 keeps.|"

    ' Entries 104 to 108: 106 to 108 below, their amounts from the card.
    FakeMessages = "": FakeHistory = HistoryOf(108, 5)
    TravelLedger
    Check "overlap: the serials", ColumnOf(s, 12, 2, 10), SerialsOf(101, 108) & " ?"
    Check "overlap: the amounts", ColumnOf(s, 10, 7, 9), AmountsOf(106, 108, True)
    CheckContains "overlap: three", FakeMessages, ": 3, added"

    ' Card B, its entries 106 and 107 (serials A's ledger rows hold too):
    ' both below, the older's amount not known.
    FakeMessages = "": FakeHistoryIDm = FakeIDm("B"): FakeHistory = HistoryOf(107, 2)
    TravelLedger
    Check "card B: its rows", ColumnOf(s, 1, 10, 11) & " " & ColumnOf(s, 12, 10, 12), _
        FakeIDm("B") & " " & FakeIDm("B") & " 106 107 ?"
    Check "card B: the amounts", ColumnOf(s, 10, 10, 11), AmountsOf(106, 107, False)

    ' Card A's entries 121 to 140, twenty: 109 to 120 lost. 121, on row 12,
    ' marks the gap, coloured, its amount not known.
    FakeMessages = "": FakeHistoryIDm = FakeIDm("A"): FakeHistory = HistoryOf(140, 20)
    TravelLedger
    Check "gap: the serials", ColumnOf(s, 12, 12, 32), SerialsOf(121, 140) & " ?"
    Check "gap: marked", ColumnOf(s, 20, 11, 14), "False True False False"
    Check "gap: that row coloured, alone", ColouredRows(s), " 12"
    Check "gap: the colour", FakeColours(s, 12), RGB(255, 199, 206)
    Check "gap: the amounts", ColumnOf(s, 10, 12, 14), AmountsOf(121, 123, False)
    Check "gap: the message", FakeMessages, "New entries of the card 1234567890123456: 20, added to the " & _
        "sheet ""Travel ledger"", oldest first." & vbCrLf & "Entries were lost before 1 of the new rows, coloured " & _
        "on the sheet: the card keeps only its last twenty entries. Read it more often.|"

    ' A row emptied by hand (row 5, entry 104), then entries 141 to 160:
    ' below the last row, none in the empty one; 141, block 19, takes its
    ' amount from the ledger's 140.
    For r = 1 To 20
        FakeValues(s, 5, r) = Empty
    Next r
    FakeMessages = "": FakeHistory = HistoryOf(160, 20)
    TravelLedger
    Check "joined: the empty row left", ColumnOf(s, 1, 5, 5), "?"
    Check "joined: the serials", ColumnOf(s, 12, 31, 52), SerialsOf(140, 160) & " ?"
    Check "joined: 141's amount from 140's row", ColumnOf(s, 10, 32, 33), AmountsOf(141, 142, True)
    Check "joined: no gap", ColumnOf(s, 20, 32, 32) & ColouredRows(s), "False 12"
End Sub

' TravelLedger's faults on the sheet: why in a message, the reader closed
' once, before the sheet was touched.
Public Sub TravelLedgerFaultCases()
    Dim s As Long
    Loadable
    s = FakeAddSheet("Travel ledger"): FakeProtected(s) = True
    FakeHistoryIDm = FakeIDm("A"): FakeHistory = HistoryOf(105, 5)
    TravelLedger
    Check "protected: read, closed", StandInCalls, "FelicaRWOpen|FelicaSuicaRecordAll|FelicaRWClose|"
    Check "protected: why", FakeMessages, "Run-time error 1004: The cell is on a protected sheet.|"

    ' A ledger row of card A altered by hand, its serial a word: why, naming
    ' the function and the row; nothing added.
    Loadable
    s = FakeAddSheet("Travel ledger")
    FakeValues(s, 1, 1) = "IDm"
    LedgerLine s, 2, FakeIDm("A"), DateSerial(2026, 11, 1), "01", -10, False
    FakeValues(s, 2, 11) = 2000: FakeValues(s, 2, 12) = "one hundred"
    FakeHistoryIDm = FakeIDm("A"): FakeHistory = HistoryOf(105, 5)
    TravelLedger
    CheckContains "altered: why", FakeMessages, "Run-time error 5: PelkartLedgerRows: ledger row 2: the serial"
    Check "altered: nothing added", IsEmpty(FakeValues(s, 3, 1)), True
End Sub

' TravelExpenses over ExpenseLedger's rows: a row a card with fares that
' month, in the ledger's order.
Public Sub TravelExpensesCases()
    Dim s As Long, ledger As Long, y As Long, m As Long, answers As Variant, said As Variant, i As Long
    ' Asks for the month, offering the last one; Cancel: nothing more.
    Loadable
    ExpenseLedger "Travel ledger"
    TravelExpenses
    y = Year(Date): m = Month(Date) - 1
    If m = 0 Then m = 12: y = y - 1
    Check "cancel: asked for the month, the last one offered", FakeAsked, _
        "The month of the fares to total, as 2026/11:|Travel expenses|" & y & "/" & Right$("0" & m, 2) & "|"
    Check "cancel: nothing more", FakeMessages & FakeSheetCount, "2"

    ' November: A's four fares (one with its process as a number), one with
    ' no amount, one after lost entries; B's bus fare; C's purchase after
    ' lost entries; October, December, January, the charge and the
    ' purchases left out.
    Loadable
    ledger = ExpenseLedger("Travel ledger")
    FakeAnswer = "2026/11"
    TravelExpenses
    s = FakeSheetAt("Travel expenses")
    Check "november: the sheet added", s, 3
    Check "november: the header", RowOf(s, 1, 6), "IDm|Month|Fares|Yen|No amount|After lost entries"
    Check "november: card A", RowOf(s, 2, 6), FakeIDm("A") & "|2026/11|4|1340|1|1"
    Check "november: card B, its IDm in capitals", RowOf(s, 3, 6), FakeIDm("B") & "|2026/11|1|220|0|0"
    Check "november: card C", RowOf(s, 4, 6), "0123456789ABCDEF|2026/11|0|0|0|1"
    Check "november: no fourth", IsEmpty(FakeValues(s, 5, 1)), True
    Check "november: the IDm and the month text", FakeTextWhenWritten(s, 2, 1) & FakeTextWhenWritten(s, 2, 2), "TrueTrue"
    Check "november: the ledger untouched", ColumnOf(ledger, 10, 2, 4) & ColouredRows(ledger), "-200 ? -210"
    Check "november: the message", FakeMessages, "The fares of 2026/11 are on the sheet ""Travel expenses"". " & _
        "Cards: 3." & vbCrLf & "Some fares of the month are not in the ledger or have no amount (the last two " & _
        "columns): add them from receipts.|"

    ' December, the sheet there: emptied first; B's fare alone, complete.
    FakeMessages = "": FakeAnswer = " 2026-12 ": FakeValues(s, 9, 1) = "from before": FakeCleared(s) = 0
    TravelExpenses
    Check "december: emptied first", FakeCleared(s) & IsEmpty(FakeValues(s, 9, 1)), "1True"
    Check "december: B alone", RowOf(s, 2, 6) & "|" & IsEmpty(FakeValues(s, 3, 1)), FakeIDm("B") & "|2026/12|1|180|0|0|True"
    Check "december: complete", FakeMessages, "The fares of 2026/12 are on the sheet ""Travel expenses"". Cards: 1.|"

    ' No fare that month, not a month, no ledger: said, no sheet added.
    answers = Array("2025/01", "November", "2026/13", "2026/11/5", "26/11", "2026/11")
    said = Array("The sheet ""Travel ledger"" holds no fare in 2025/01.", "?November", "?2026/13", "?2026/11/5", "?26/11", _
        "There is no sheet ""Travel ledger"": run TravelLedger first.")
    For i = 0 To UBound(answers)
        Loadable
        If i < UBound(answers) Then ExpenseLedger "Travel ledger"
        FakeAnswer = answers(i)
        TravelExpenses
        If Left$(said(i), 1) = "?" Then said(i) = Chr(34) & answers(i) & Chr(34) & " is not a month: type it as 2026/11."
        Check "said: " & answers(i), FakeMessages, said(i) & "|"
        Check "said: " & answers(i) & ", no sheet added", FakeSheetAt("Travel expenses"), 0
    Next i
End Sub
"""

# The same with the Japanese switch on and the simulator named as the
# reader folder: the loader's and Pelkart's words in Japanese, the sheets'
# names and headers as the guides give them, the examples' words.
JAPANESE_TESTS = r"""
Option Explicit

Public Sub JapaneseCases()
    Dim s As Long, balance As String
    ' The simulator loaded from the package beside the workbook.
    Loadable
    StandInResults = "-12|2001"
    ShowCard
    CheckContains "the simulator loaded", StandInKernel, "LoadLibraryExW C:\Book\simulator\x64\felica.dll 8 0"
    Check "the simulator bound", PelkartReaderLibrary(), "C:\Book\simulator\x64\felica.dll"
    Check "no card: in Japanese", FakeMessages, _
        PelkartMessage(PELKART_POLL_FAILED, True) & vbCrLf & PelkartReaderMessage(2001, True) & "|"

    Loadable
    FakePath = ""
    ShowCard
    Check "not saved: in Japanese", FakeMessages, PelkartLoadMessage(-100, True) & "|"

    Loadable
    StandInResults = "1|1|670|1"
    CardToSheet
    s = FakeSheetAt({history})
    Check "the history sheet's name", s, 2
    Check "the history in Japanese", HoldsTheHistory(s, True), True
    balance = "B10CB10CB10CB10CB10CB10CB10CB10C"
    CheckContains "the balance in words", FakeMessages, {balance} & PelkartBalanceYen(balance) & {yen}
    CheckContains "the balance: the sheet", FakeMessages, {sheet_quoted_history}

    Loadable
    FakeField = "A-BB*"
    AttendanceLog
    s = FakeSheetAt({attendance})
    Check "the attendance sheet's name", s, 2
    Check "its header", FakeValues(s, 1, 1) & "|" & FakeValues(s, 1, 2), "IDm|" & {time}
    Check "two touches", FakeValues(s, 2, 1) & FakeValues(s, 3, 1), FakeIDm("A") & FakeIDm("B")
    CheckContains "the time is up", FakeMessages, "60 " & {minutes}
    CheckContains "the touches, on the sheet", FakeMessages, {sheet_quoted_attendance} & {two_touches}
    Check "no English", InStr(FakeMessages, "Touches"), 0

    Loadable
    FakeField = "A!"
    AttendanceLog
    CheckContains "Esc", FakeMessages, {esc}

    ' The ledger and the month's fares, in Japanese.
    Loadable
    FakeHistoryIDm = FakeIDm("A"): FakeHistory = HistoryOf(105, 5)
    TravelLedger
    s = FakeSheetAt({ledger})
    Check "the ledger sheet's name", s, 2
    Check "its header", FakeValues(s, 1, 1) & "|" & FakeValues(s, 1, 20), "IDm|" & {gap}
    Check "its rows", ColumnOf(s, 12, 2, 7), SerialsOf(101, 105) & " ?"
    Check "the ledger's words", FakeMessages, {ledger_added}

    Loadable
    ExpenseLedger {ledger}
    FakeAnswer = "2026/11"
    TravelExpenses
    s = FakeSheetAt({expenses})
    Check "the expenses sheet's name", s, 3
    Check "the expenses' header", RowOf(s, 1, 3), "IDm|" & {month_fares}
    Check "card A", RowOf(s, 2, 6), FakeIDm("A") & "|2026/11|4|1340|1|1"
    CheckContains "the expenses' words", FakeMessages, {expenses_done}
End Sub
"""

# The Japanese the guides give for the sheets and headers, and words of the
# messages.
JAPANESE = {"history": "利用履歴", "attendance": "出退勤記録", "time": "時刻", "balance": "残高: ", "yen": " 円",
            "sheet_quoted_history": "シート「利用履歴」", "sheet_quoted_attendance": "シート「出退勤記録」",
            "minutes": "分", "two_touches": "に 2 件記録しました", "esc": "Esc キー",
            "ledger": "利用台帳", "gap": "欠落", "expenses": "交通費", "month_fares": "月|件数",
            "ledger_added": "カード 1234567890123456 の新しい利用 5 件を、古い順にシート「利用台帳」に追加しました。|",
            "expenses_done": "2026/11 の運賃をシート「交通費」にまとめました。カード: 3 枚。"}


def switched(text, switches):
    """The module with its switches set, each Const found as shipped."""
    for name, value in switches.items():
        kind, _ = SWITCHES[name]
        text, found = re.subn(rf"^(Private Const {name} As {kind} = )\S+", rf"\g<1>{value}", text, flags=re.M)
        if found != 1:
            raise AssertionError(f"PelkartExamples.bas: no Private Const {name} As {kind}")
    return text


def examples_for_basic(text):
    """The examples with Excel's objects, MsgBox and Timer put in the test's hands."""
    for excel, fake in ((r"ThisWorkbook\.Worksheets\.Count\b", "FakeWorksheetCount()"),
                        (r"ThisWorkbook\.Worksheets\.Add\b", "FakeWorksheetsAdd()"),
                        (r"ThisWorkbook\.Worksheets\(", "FakeWorksheets("),
                        (r"ThisWorkbook\.Path\b", "FakeWorkbookPath()"),
                        (r"\bActiveSheet\b", "FakeWorksheets(FakeActive)"),
                        (r"\bApplication\.EnableCancelKey\b", "FakeCancelKey"),
                        (r"\bApplication\.OnTime\b", "FakeOnTime"),
                        (r"^Private Sub TouchLogTick\(", "Public Sub TouchLogTick("),
                        (r"\bMsgBox\b", "FakeMsgBox"),
                        (r"\bInputBox\b", "FakeInputBox"),
                        (r"\.End\(xlUp\)", ".EndUp()"),
                        (r"\bTimer\b", "StandInTimer")):
        text = re.sub(excel, fake, text, flags=re.M)
    return text


def stand_ins_for_examples(declared):
    """wrappers_test's stand-ins, FelicaIDm answering from the field and each
    call able to raise Esc."""
    text = wrappers_test.stand_in_module(declared)
    for old, new in (("    FelicaIDm = StandInNextResult()", "    FelicaIDm = FakePoll(idmText)"),
                     ("    FelicaIDmOf = StandInNextResult()", "    FelicaIDmOf = FakePollOf(systemCode, idmText)"),
                     ("    FelicaSuicaRecordAll = StandInNextResult()",
                      "    FakeRead idmText, blockText\n    FelicaSuicaRecordAll = StandInNextResult()"),
                     ('    StandInCalls = StandInCalls & name & "|"',
                      '    StandInCalls = StandInCalls & name & "|"\n    FakeCalled name')):
        if text.count(old) != 1:
            raise AssertionError(f"wrappers_test's stand-ins changed: {old.strip()!r} not found once")
        text = text.replace(old, new)
    return text


def vb_blocks(guide):
    """The Subs and Functions of a guide's VBA samples, comments and blank lines set aside."""
    text = guide.read_text(encoding="utf-8-sig")
    procedures = {}
    for block in re.findall(r"```vb\n(.*?)```", text, re.S):
        for name, body in procedures_of(block):
            procedures.setdefault(name, []).append(code_lines(body))
    return procedures


def procedures_of(text):
    """(name, body) of every Sub and Function, Public or Private."""
    return re.findall(r"^(?:(?:Public|Private) )?(?:Sub|Function|Property [GLS]et) (\w+)\(.*?\n(.*?)"
                      r"^End (?:Sub|Function|Property)",
                      text.replace("\r\n", "\n"), re.S | re.M)


def code_lines(text):
    """Each line's code, its comment (from a ' outside a string) and blanks set aside."""
    lines = []
    for line in text.splitlines():
        code, quoted = "", False
        for c in line:
            if c == "'" and not quoted:
                break
            quoted ^= c == '"'
            code += c
        if code.strip():
            lines.append(code.strip())
    return lines


def names_defined_twice(modules, guide_samples, examples):
    """The Sub and Function names a project would hold twice, case aside,
    when it imports every module and pastes a guide's samples: modules is
    {module: text}, guide_samples [(name, code lines)], examples the
    examples module's {name: code lines}. A sample that is an example's own
    code is that example, not a second one."""
    seen = {}
    for module, text in modules.items():
        for name in dict.fromkeys(name for name, _ in procedures_of(text)):   # a Property's Get and Let: one
            seen.setdefault(name.lower(), []).append(f"{module}.{name}")
    for name, code in guide_samples:
        if examples.get(name) == code:
            continue
        seen.setdefault(name.lower(), []).append(f"a sample's {name}")
    return sorted(places for places in seen.values() if len(places) > 1)


class Examples(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        module = wrappers_test.MODULE.read_bytes().decode("ascii")
        compiled, declared = wrappers_test.as_compiled(module, {"VBA7": True, "Win64": True})
        examples = EXAMPLES.read_bytes().decode("ascii")
        shared = {
            "Pelkart": compiled,
            "StandIns": stand_ins_for_examples(declared),
            "PelkartDecode": (MODULES / "PelkartDecode.bas").read_bytes().decode("ascii"),
            "FakeExcel": FAKE_EXCEL, "FakeSheet": FAKE_SHEET, "FakeCell": FAKE_CELL, "FakeRange": FAKE_RANGE,
            "TestCommon": COMMON,
        }
        english = dict(shared, PelkartExamples=examples_for_basic(switched(examples, {})), ExamplesTest=TESTS)
        cls.results = basic.run_many(english, ["ExamplesTest." + entry for entry in (
            "ShowCardCases", "CardToSheetCases", "AttendanceLogCases", "AttendanceTimeCases", "AttendanceStopCases",
            "TouchLogCases", "TouchLogFaultCases", "TravelLedgerCases", "TravelLedgerFaultCases",
            "TravelExpensesCases")])
        tests = JAPANESE_TESTS
        for key, words in JAPANESE.items():
            tests = tests.replace("{" + key + "}", wrappers_test.vb_string(words))
        japanese = dict(shared, PelkartExamples=examples_for_basic(switched(examples, JAPANESE_SWITCHES)),
                        JapaneseTest=tests)
        cls.results.update(basic.run_many(japanese, ["JapaneseTest.JapaneseCases"]))

    def test_the_first_macro(self):
        basic.assert_checks(self, self.results["ExamplesTest.ShowCardCases"])

    def test_the_card_to_its_own_sheet(self):
        basic.assert_checks(self, self.results["ExamplesTest.CardToSheetCases"])

    def test_the_attendance_log_counts_each_touch_once(self):
        basic.assert_checks(self, self.results["ExamplesTest.AttendanceLogCases"])

    def test_the_attendance_log_stops_at_its_time(self):
        basic.assert_checks(self, self.results["ExamplesTest.AttendanceTimeCases"])

    def test_the_attendance_log_stops_on_esc_and_errors_closing_what_it_opened(self):
        basic.assert_checks(self, self.results["ExamplesTest.AttendanceStopCases"])

    def test_the_touch_log_counts_each_touch_once_between_ticks_and_stops_closing_once(self):
        basic.assert_checks(self, self.results["ExamplesTest.TouchLogCases"])

    def test_the_touch_log_stops_on_any_fault_closing_the_reader_and_asking_no_tick(self):
        basic.assert_checks(self, self.results["ExamplesTest.TouchLogFaultCases"])

    def test_the_travel_ledger_adds_each_entry_once_oldest_first_marking_lost_entries(self):
        basic.assert_checks(self, self.results["ExamplesTest.TravelLedgerCases"])

    def test_the_travel_ledger_says_why_a_sheet_fault_stopped_it(self):
        basic.assert_checks(self, self.results["ExamplesTest.TravelLedgerFaultCases"])

    def test_a_months_fares_per_card_from_the_ledger(self):
        basic.assert_checks(self, self.results["ExamplesTest.TravelExpensesCases"])

    def test_the_japanese_switch_and_the_reader_folder(self):
        basic.assert_checks(self, self.results["JapaneseTest.JapaneseCases"])


class TheModule(unittest.TestCase):
    text = EXAMPLES.read_bytes().decode("ascii", errors="replace")

    def test_the_module_is_plain_ascii_with_no_declare(self):
        EXAMPLES.read_bytes().decode("ascii")
        self.assertNotRegex(self.text, r"(?im)^\s*(Public\s+|Private\s+)?Declare\b")

    def test_example_words_is_a_plain_select_case_of_every_key_the_module_uses(self):
        """One Case a key, English then its Japanese of ChrW(&H....) and ASCII,
        each with the same {names}; every key the module asks for there."""
        body = re.search(r"^Private Function ExampleWords\(ByVal (\w+) As String\) As String\r?\n(.*?)"
                         r"^End Function", self.text, re.S | re.M)
        self.assertIsNotNone(body, "no Private Function ExampleWords(ByVal ... As String) As String")
        statements = re.sub(r" _\r?\n\s*", " ", body[2]).strip().splitlines()
        self.assertEqual(statements[0].strip(), f"Select Case {body[1]}")
        self.assertEqual(statements[-1].strip(), "End Select")
        string = r'"(?:[^"]|"")*"'
        piece = rf"(?:{string}|ChrW\(&H[0-9A-F]{{4}}\))"
        expression = rf"{piece}(?: & {piece})*"
        cases = {}
        for i in range(1, len(statements) - 1, 3):
            key, english, japanese = (s.strip() for s in statements[i:i + 3])
            with self.subTest(case=key):
                self.assertRegex(key, rf"^Case {string}$")
                self.assertRegex(english, rf"^ExampleWords = {expression}$")
                self.assertNotIn("ChrW", english)
                self.assertRegex(japanese, rf"^If IN_JAPANESE Then ExampleWords = {expression}$")
                cases[key[len('Case "'):-1]] = (english, japanese)
                self.assertEqual(sorted(re.findall(r"\{\w+\}", english)), sorted(re.findall(r"\{\w+\}", japanese)))
        self.assertEqual(len(statements), 2 + 3 * len(cases), "each Case: its English, then its Japanese")
        asked = set(re.findall(r'\bExampleWords\("([^"]+)"\)', self.text))
        asked |= set(re.findall(r'\bExampleSummary\("([^"]+)"', self.text))
        self.assertEqual(asked, set(cases))


class TheGuides(unittest.TestCase):
    def test_the_guides_samples_are_the_modules_macros(self):
        module = {name: code_lines(body) for name, body in procedures_of(EXAMPLES.read_text())}
        macros = [name for name in module if re.search(rf"^Sub {name}\(\)", EXAMPLES.read_text(), re.M)]
        for guide in GUIDES:
            samples = vb_blocks(guide)
            for name in macros:
                with self.subTest(guide=guide.name, macro=name):
                    self.assertIn(name, samples, f"{guide.name} does not show {name}")
            for name in set(module) & set(samples):
                for sample in samples[name]:
                    with self.subTest(guide=guide.name, procedure=name):
                        self.assertEqual(sample, module[name])

    def test_no_procedure_is_defined_twice_across_the_modules_and_a_guides_samples(self):
        modules = {path.stem: path.read_bytes().decode("ascii") for path in sorted(MODULES.glob("*.bas"))}
        examples = {name: code_lines(body) for name, body in procedures_of(modules["PelkartExamples"])}
        for guide in GUIDES:
            samples = [(name, code) for name, codes in vb_blocks(guide).items() for code in codes]
            with self.subTest(guide=guide.name):
                self.assertEqual(names_defined_twice(modules, samples, examples), [])

    def test_a_name_defined_twice_is_found(self):
        modules = {"A": "Sub ShowCard()\n    x\nEnd Sub\nPrivate Function Helper(ByVal s As String) As String\nEnd Function\n",
                   "B": "Public Function helper() As Long\nEnd Function\n"}
        examples = {"ShowCard": ["x"]}
        self.assertEqual(names_defined_twice(modules, [("ShowCard", ["x"]), ("Other", [])], examples),
                         [["A.Helper", "B.helper"]])
        self.assertEqual(names_defined_twice(modules, [("ShowCard", ["y"])], examples),
                         [["A.Helper", "B.helper"], ["A.ShowCard", "a sample's ShowCard"]])


if __name__ == "__main__":
    unittest.main(verbosity=2)
