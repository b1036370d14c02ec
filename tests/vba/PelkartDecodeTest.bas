Attribute VB_Name = "PelkartDecodeTest"
' Tests of vba/PelkartDecode.bas, run in LibreOffice Basic by decode_test.py.
' Every expected value is written here by hand from the card layout in the
' project's card notes and from sim/sample-card.txt, never computed by the
' module. Optional arguments are passed by position: LibreOffice Basic gives
' an omitted Optional its type's default once another argument is named.
' The station files are written by decode_test.py into the folder named by
' PELKART_STATIONS_DIR; TestRange, a class of the test's, stands in for a
' worksheet Range.
Option Explicit

' The simulator's sample card (sim/sample-card.txt).
Private Const SAMPLE_BALANCE As String = "00000000000000000000002A09000155"

Private Function SampleHistory() As String
    SampleHistory = _
        "16010003358A011C01102A0900015400" & "1601000335890110011CD40900015300" & _
        "C74600003587000000007E0A00015200" & "160100033584012A0110BE0B00015100" & _
        "1601000335840110012A860C00015000" & "C74600003582000000004E0D00014F00" & _
        "050D0000357E00000000D00D00014E00" & "16010003357B03110110B60E00014D00" & _
        "16010003357B011003115A1000014C00" & "08020000357A01100000FE1100014B00" & _
        "160100033577012A01102E0A00014A00" & "C7460000357600000000F60A00014900" & _
        "1601000335760110012AE80C00014800" & "050D0000357400000000B00D00014700" & _
        "16010003357102050110960E00014600" & "16010003357101100205CC0F00014500" & _
        "C7460000357000000000021100014400" & "16010003356E012A0110981100014300" & _
        "16010003356D0110012A601200014200" & "08020000356D01100000281300014100"
End Function

' A text from Unicode code points, four hex digits each, separated by spaces.
Private Function U(ByVal points As String) As String
    Dim i As Long, k As Long, code As Long
    For i = 1 To Len(points) Step 5
        code = 0
        For k = 0 To 3
            code = code * 16 + InStr(1, "0123456789ABCDEF", Mid$(points, i + k, 1), vbBinaryCompare) - 1
        Next k
        U = U & ChrW(code)
    Next i
End Function

' Error number, source and description of PelkartHistoryTable(text), as "n|source|description".
Private Function HistoryError(ByVal text As String) As String
    Dim t As Variant
    On Error Resume Next
    t = PelkartHistoryTable(text)
    HistoryError = Err.Number & "|" & Err.Source & "|" & Err.Description
    Err.Clear
End Function

Private Function BalanceError(ByVal text As String) As String
    Dim yen As Long
    On Error Resume Next
    yen = PelkartBalanceYen(text)
    BalanceError = Err.Number & "|" & Err.Source & "|" & Err.Description
    Err.Clear
End Function

Private Sub CheckError(ByVal name As String, ByVal got As String, ByVal functionName As String, ByVal fault As String)
    Dim parts As Variant
    parts = Split(got, "|", 3)
    If UBound(parts) < 2 Then
        Check name & ": an error", got, "5|" & functionName & "|..."
        Exit Sub
    End If
    Check name & ": number", CLng(parts(0)), 5
    Check name & ": source", parts(1), functionName
    CheckContains name & ": description names the function", parts(2), functionName
    CheckContains name & ": description names the fault", parts(2), fault
End Sub

' One decoded row against the values written out by hand.
Private Sub CheckRow(ByVal name As String, t As Variant, ByVal r As Long, ByVal entry As Long, ByVal d As Variant, _
                     ByVal machine As String, ByVal machineName As String, ByVal process As String, _
                     ByVal processName As String, ByVal entryStation As String, ByVal exitStation As String, _
                     ByVal amount As Variant, ByVal balance As Long, ByVal serial As Long, ByVal region As Long, _
                     ByVal raw As String)
    Check name & " entry", t(r, 1), entry
    Check name & " date", t(r, 2), d
    Check name & " machine", t(r, 3), machine
    Check name & " machine name", t(r, 4), machineName
    Check name & " process", t(r, 5), process
    Check name & " process name", t(r, 6), processName
    Check name & " entry station", t(r, 7), entryStation
    Check name & " exit station", t(r, 8), exitStation
    Check name & " amount", t(r, 9), amount
    Check name & " balance", t(r, 10), balance
    Check name & " serial", t(r, 11), serial
    Check name & " region", t(r, 12), region
    Check name & " raw", t(r, 13), raw
End Sub

' Columns 14 to 18 of a row, and the station columns 7 and 8 again, which hold
' bytes 6-9 on train rows alone.
Private Sub CheckBytes6To9(ByVal name As String, t As Variant, ByVal r As Long, ByVal kind As String, _
                           ByVal entryStation As String, ByVal exitStation As String, ByVal bytes67 As String, _
                           ByVal bytes89 As String, ByVal entryName As String, ByVal exitName As String)
    Check name & " row kind", t(r, 14), kind
    Check name & " entry station", t(r, 7), entryStation
    Check name & " exit station", t(r, 8), exitStation
    Check name & " bytes 6-7", t(r, 15), bytes67
    Check name & " bytes 8-9", t(r, 16), bytes89
    Check name & " entry station name", t(r, 17), entryName
    Check name & " exit station name", t(r, 18), exitName
End Sub

' ---- The sample card ---------------------------------------------------------

Public Sub SampleBalance()
    Check "sample balance block", PelkartBalanceYen(SAMPLE_BALANCE), 2346
    Check "sample balance block, type", TypeName(PelkartBalanceYen(SAMPLE_BALANCE)), "Long"
    ' Bytes 11 (low) and 12 (high) alone: the bytes around them must not count.
    Check "balance 1 yen", PelkartBalanceYen("FFFFFFFFFFFFFFFFFFFFFF0100FFFFFF"), 1
    Check "balance 256 yen", PelkartBalanceYen("00000000000000000000000001000000"), 256
    Check "balance FFFF", PelkartBalanceYen("0000000000000000000000FFFF000000"), 65535
End Sub

Public Sub SampleHistoryEnglish()
    Dim t As Variant, h As Variant, c As Long
    t = PelkartHistoryTable(SampleHistory(), True, False)
    h = Array("Entry", "Date", "Machine", "Machine name", "Process", "Process name", "Entry station", _
              "Exit station", "Amount", "Balance", "Serial", "Region", "Raw", "Row kind", "Bytes 6-7", "Bytes 8-9", _
              "Entry station name", "Exit station name")
    For c = 1 To 18
        Check "English header " & c, t(1, c), h(c - 1)
    Next c
    ' Row 1 is the header; block n is on row n + 2.
    CheckRow "block 0 (fare)", t, 2, 0, DateSerial(2026, 12, 10), "16", "ticket gate", "01", "fare", _
             "011C", "0110", -170, 2346, 340, 0, "16010003358A011C01102A0900015400"
    CheckRow "block 2 (shop)", t, 4, 2, DateSerial(2026, 12, 7), "C7", "shop terminal", "46", "purchase", _
             "", "", -320, 2686, 338, 0, "C74600003587000000007E0A00015200"
    CheckRow "block 6 (bus)", t, 8, 6, DateSerial(2026, 11, 30), "05", "bus terminal", "0D", "bus fare", _
             "", "", -230, 3536, 334, 0, "050D0000357E00000000D00D00014E00"
    CheckRow "block 8 (fare)", t, 10, 8, DateSerial(2026, 11, 27), "16", "ticket gate", "01", "fare", _
             "0110", "0311", -420, 4186, 332, 0, "16010003357B011003115A1000014C00"
    CheckRow "block 9 (charge)", t, 11, 9, DateSerial(2026, 11, 26), "08", "ticket machine", "02", "charge", _
             "0110", "0000", 2000, 4606, 331, 0, "08020000357A01100000FE1100014B00"
    CheckRow "block 19 (oldest)", t, 21, 19, DateSerial(2026, 11, 13), "08", "ticket machine", "02", "charge", _
             "0110", "0000", Empty, 4904, 321, 0, "08020000356D01100000281300014100"
    ' No stations given: no names.
    CheckBytes6To9 "block 0 (fare)", t, 2, "train", "011C", "0110", "011C", "0110", "", ""
    CheckBytes6To9 "block 2 (shop)", t, 4, "shop", "", "", "0000", "0000", "", ""
    CheckBytes6To9 "block 6 (bus)", t, 8, "bus", "", "", "0000", "0000", "", ""
    CheckBytes6To9 "block 9 (charge)", t, 11, "train", "0110", "0000", "0110", "0000", "", ""
End Sub

Public Sub SampleHistoryJapanese()
    Dim t As Variant, h As Variant, c As Long
    t = PelkartHistoryTable(SampleHistory(), True, True)
    h = Array("756A 53F7", "65E5 4ED8", "7AEF 672B", "7AEF 672B 540D", "51E6 7406", "51E6 7406 540D", _
              "5165 5834 99C5", "51FA 5834 99C5", "91D1 984D", "6B8B 9AD8", "9023 756A", "5730 57DF", _
              "751F 30C7 30FC 30BF", "7A2E 5225", "30D0 30A4 30C8 0036 002D 0037", "30D0 30A4 30C8 0038 002D 0039", _
              "5165 5834 99C5 540D", "51FA 5834 99C5 540D")
    For c = 1 To 18
        Check "Japanese header " & c, t(1, c), U(h(c - 1))
    Next c
    CheckRow "Japanese block 1 (fare)", t, 3, 1, DateSerial(2026, 12, 9), "16", U("6539 672D 6A5F"), "01", _
             U("904B 8CC3 652F 6255"), "0110", "011C", -170, 2516, 339, 0, "1601000335890110011CD40900015300"
    CheckRow "Japanese block 5 (shop)", t, 7, 5, DateSerial(2026, 12, 2), "C7", U("7269 8CA9 7AEF 672B"), "46", _
             U("7269 8CA9"), "", "", -130, 3406, 335, 0, "C74600003582000000004E0D00014F00"
    CheckRow "Japanese block 13 (bus)", t, 15, 13, DateSerial(2026, 11, 20), "05", U("8ECA 8F09 7AEF 672B"), "0D", _
             U("30D0 30B9 904B 8CC3"), "", "", -230, 3504, 327, 0, "050D0000357400000000B00D00014700"
    CheckRow "Japanese block 19 (charge)", t, 21, 19, DateSerial(2026, 11, 13), "08", U("5238 58F2 6A5F"), "02", _
             U("30C1 30E3 30FC 30B8"), "0110", "0000", Empty, 4904, 321, 0, "08020000356D01100000281300014100"
    CheckBytes6To9 "Japanese block 1 (fare)", t, 3, U("9244 9053"), "0110", "011C", "0110", "011C", "", ""
    CheckBytes6To9 "Japanese block 5 (shop)", t, 7, U("7269 8CA9"), "", "", "0000", "0000", "", ""
    CheckBytes6To9 "Japanese block 13 (bus)", t, 15, U("30D0 30B9"), "", "", "0000", "0000", "", ""
End Sub

Public Sub SampleHistoryShape()
    Dim t As Variant, r As Long, c As Long
    t = PelkartHistoryTable(SampleHistory())
    Check "rows with the header", UBound(t, 1), 21
    Check "columns", UBound(t, 2), 18
    Check "first row index", LBound(t, 1), 1
    Check "first column index", LBound(t, 2), 1
    ' Every used block in order, and every amount but the oldest present.
    For r = 2 To 21
        Check "row " & r & " holds block " & (r - 2), t(r, 1), r - 2
        If r < 21 Then Check "row " & r & " has an amount", IsEmpty(t(r, 9)), False
    Next r
    Check "oldest row's amount", IsEmpty(t(21, 9)), True
    ' Worksheet-ready types: whole numbers as Long, the date as a Date.
    For c = 1 To 18
        Select Case c
            Case 1, 9, 10, 11, 12: Check "type of column " & c, TypeName(t(2, c)), "Long"
            Case 2: Check "type of column " & c, TypeName(t(2, c)), "Date"
            Case Else: Check "type of column " & c, TypeName(t(2, c)), "String"
        End Select
    Next c
    Check "type of a charge's amount", TypeName(t(11, 9)), "Long"
    ' Without the header: the same rows, one up.
    t = PelkartHistoryTable(SampleHistory(), False)
    Check "rows without the header", UBound(t, 1), 20
    Check "columns without the header", UBound(t, 2), 18
    Check "first row without the header", t(1, 1), 0
    Check "first row's balance without the header", t(1, 10), 2346
    Check "last row without the header", t(20, 1), 19
End Sub

' ---- Hand-made fixtures ------------------------------------------------------

' A used history block: machine C7, process 46, the date bytes given, balance
' bytes "0100" (1 yen), serial 000001, region 01.
Private Function DatedBlock(ByVal dateBytes As String) As String
    DatedBlock = "C7460000" & dateBytes & "00000000010000000101"
End Function

Private Sub CheckDate(ByVal name As String, ByVal dateBytes As String, ByVal expected As Variant)
    Dim t As Variant
    t = PelkartHistoryTable(DatedBlock(dateBytes), False)
    If IsEmpty(expected) Then
        Check name & " (" & dateBytes & ") is Empty", IsEmpty(t(1, 2)), True
    Else
        Check name & " (" & dateBytes & ")", t(1, 2), expected
        Check name & " (" & dateBytes & ") year", Year(t(1, 2)), Year(expected)
    End If
End Sub

Public Sub Dates()
    ' Year - 2000 in the top 7 bits, month in the next 4, day in the low 5.
    CheckDate "2000-01-01", "0021", DateSerial(2000, 1, 1)
    CheckDate "2127-12-31", "FF9F", DateSerial(2127, 12, 31)
    CheckDate "2026-12-10", "358A", DateSerial(2026, 12, 10)
    CheckDate "2022-04-15", "2C8F", DateSerial(2022, 4, 15)
    CheckDate "2026-01-31", "343F", DateSerial(2026, 1, 31)
    CheckDate "2026-04-30", "349E", DateSerial(2026, 4, 30)
    CheckDate "2026-02-28", "345C", DateSerial(2026, 2, 28)
    CheckDate "2024-02-29, a leap year", "305D", DateSerial(2024, 2, 29)
    CheckDate "2000-02-29, a leap year by the 400 rule", "005D", DateSerial(2000, 2, 29)
    CheckDate "month 0", "340A", Empty
    CheckDate "month 13", "35AA", Empty
    CheckDate "month 15", "35EA", Empty
    CheckDate "day 0", "3580", Empty
    CheckDate "2026-02-29, not a leap year", "345D", Empty
    CheckDate "2100-02-29, not a leap year", "C85D", Empty
    CheckDate "2024-02-30", "305E", Empty
    CheckDate "2026-04-31", "349F", Empty
    CheckDate "2026-11-31", "357F", Empty
End Sub

Public Sub WideBytes()
    Dim t As Variant
    ' Every byte with its high bit set; FF is no known machine or process.
    t = PelkartHistoryTable("FFFF0000FF9FFFFFFFFFFFFFFFFFFFFF" & "FFFF0000FF9FFFFFFFFF0000FFFFFFFF", True)
    CheckRow "FF bytes", t, 2, 0, DateSerial(2127, 12, 31), "FF", "", "FF", "", "", "", 65535, 65535, _
             16777215, 255, "FFFF0000FF9FFFFFFFFFFFFFFFFFFFFF"
    CheckBytes6To9 "FF bytes", t, 2, "", "", "", "FFFF", "FFFF", "", ""
    t = PelkartHistoryTable("FFFF0000FF9FFFFFFFFFFFFFFFFFFFFF", False, True)
    Check "FF bytes, Japanese machine name", t(1, 4), ""
    Check "FF bytes, Japanese process name", t(1, 6), ""
    ' Balance low byte first: 0x8000 and 0x0080 must not be confused.
    t = PelkartHistoryTable("C7460000358A000000000080000000FF" & "C7460000358A000000008000000000FF", False)
    Check "balance 00 80", t(1, 10), 32768
    Check "balance 80 00", t(2, 10), 128
    Check "amount 32768 - 128", t(1, 9), 32640
    ' Serial big-endian over bytes 12 to 14.
    t = PelkartHistoryTable("C7460000358A00000000010001020300", False)
    Check "serial 01 02 03", t(1, 11), 66051
    Check "region 00", t(1, 12), 0
End Sub

Public Sub Lowercase()
    Dim t As Variant
    Check "lowercase balance block", PelkartBalanceYen(LCase$(SAMPLE_BALANCE)), 2346
    t = PelkartHistoryTable(LCase$(SampleHistory()), True, False)
    CheckRow "lowercase block 2", t, 4, 2, DateSerial(2026, 12, 7), "C7", "shop terminal", "46", "purchase", _
             "", "", -320, 2686, 338, 0, "C74600003587000000007E0A00015200"
    Check "lowercase block 9 balance", t(11, 10), 4606
    Check "lowercase block 9 amount", t(11, 9), 2000
    t = PelkartHistoryTable("1601000335840110012a860c0001500a", False)
    Check "lowercase station", t(1, 8), "012A"
    Check "lowercase bytes 8-9", t(1, 16), "012A"
    Check "lowercase region", t(1, 12), 10
    Check "lowercase raw", t(1, 13), "1601000335840110012A860C0001500A"
End Sub

Public Sub UnusedAndPartial()
    Dim t As Variant, zero As String, h As String
    zero = String$(32, "0")
    h = SampleHistory()
    ' Blocks 0 and 1 used, 2 unused, 3 used: no row for block 2, and neither
    ' block 1 nor block 3 has an older entry to take an amount from.
    t = PelkartHistoryTable(Mid$(h, 1, 64) & zero & Mid$(h, 97, 32), True)
    Check "unused block: rows", UBound(t, 1), 4
    Check "unused block: first entry", t(2, 1), 0
    Check "unused block: first amount", t(2, 9), -170
    Check "unused block: second entry", t(3, 1), 1
    Check "unused block: amount before the gap", IsEmpty(t(3, 9)), True
    Check "unused block: entry after the gap", t(4, 1), 3
    Check "unused block: its balance", t(4, 10), 3006
    Check "unused block: last amount", IsEmpty(t(4, 9)), True
    ' Nearly zero is used.
    t = PelkartHistoryTable(zero & Left$(zero, 31) & "1", False)
    Check "one nonzero digit: rows", UBound(t, 1), 1
    Check "one nonzero digit: entry", t(1, 1), 1
    Check "one nonzero digit: region", t(1, 12), 1
    ' A failed read: the first seven blocks.
    t = PelkartHistoryTable(Left$(h, 7 * 32), True)
    Check "7 blocks: rows", UBound(t, 1), 8
    Check "7 blocks: last entry", t(8, 1), 6
    Check "7 blocks: last balance", t(8, 10), 3536
    Check "7 blocks: last amount, its older block not read", IsEmpty(t(8, 9)), True
    Check "7 blocks: amount before it", t(7, 9), -130
    ' Nothing used.
    t = PelkartHistoryTable("", True)
    Check "empty text: header only", UBound(t, 1), 1
    Check "empty text: columns", UBound(t, 2), 18
    Check "empty text: header", t(1, 13), "Raw"
    Check "empty text: last header", t(1, 18), "Exit station name"
    t = PelkartHistoryTable(String$(640, "0"), True)
    Check "twenty unused blocks: header only", UBound(t, 1), 1
    Check "twenty unused blocks: header", t(1, 1), "Entry"
    Check "empty text without header", IsEmpty(PelkartHistoryTable("", False)), True
    Check "unused blocks without header", IsEmpty(PelkartHistoryTable(String$(96, "0"), False)), True
End Sub

Public Sub Errors()
    Dim h As String, i As Long, bad As Variant, positions As Variant
    h = SampleHistory()
    CheckError "31 digits", HistoryError(Left$(h, 31)), "PelkartHistoryTable", "not a whole number of 32-digit blocks"
    CheckError "641 digits", HistoryError(h & "0"), "PelkartHistoryTable", "not a whole number of 32-digit blocks"
    CheckError "a trailing NUL", HistoryError(h & vbNullChar), "PelkartHistoryTable", "641 characters"
    CheckError "21 blocks", HistoryError(h & Left$(h, 32)), "PelkartHistoryTable", "21 blocks, more than 20"
    CheckError "40 blocks", HistoryError(h & h), "PelkartHistoryTable", "40 blocks, more than 20"
    ' A character that is no hex digit, at the first, a middle and the last place.
    bad = Array("G", "g", " ", ":", "@", "`", "/", "-", "&", ChrW(65297), ChrW(12354))   ' fullwidth 1, hiragana a
    positions = Array(1, 41, 640)
    For i = 0 To UBound(bad)
        CheckError "character U+" & Hex$(AscW(bad(i)) And &HFFFF&) & " at " & positions(i Mod 3), _
                   HistoryError(Left$(h, positions(i Mod 3) - 1) & bad(i) & Mid$(h, positions(i Mod 3) + 1)), _
                   "PelkartHistoryTable", "character " & positions(i Mod 3) & " "
        CheckContains "character U+" & Hex$(AscW(bad(i)) And &HFFFF&) & ": not a hex digit", _
                      HistoryError(Left$(h, 40) & bad(i) & Mid$(h, 42)), "not a hex digit"
    Next i
    ' The balance block: exactly one block.
    CheckError "balance: empty", BalanceError(""), "PelkartBalanceYen", "one block"
    CheckError "balance: 31 digits", BalanceError(Left$(SAMPLE_BALANCE, 31)), "PelkartBalanceYen", "one block"
    CheckError "balance: 33 digits", BalanceError(SAMPLE_BALANCE & "0"), "PelkartBalanceYen", "one block"
    CheckError "balance: two blocks", BalanceError(SAMPLE_BALANCE & SAMPLE_BALANCE), "PelkartBalanceYen", "one block"
    CheckError "balance: a G", BalanceError(Left$(SAMPLE_BALANCE, 22) & "G" & Mid$(SAMPLE_BALANCE, 24)), _
               "PelkartBalanceYen", "character 23 (""G"", U+0047) is not a hex digit"
    ' And good input raises nothing.
    Check "no error for the sample history", HistoryError(h), "0||"
    Check "no error for the empty text", HistoryError(""), "0||"
    Check "no error for the balance block", BalanceError(SAMPLE_BALANCE), "0||"
End Sub

' ---- The name tables ---------------------------------------------------------

Private Sub CheckMachine(ByVal code As Long, ByVal english As String, ByVal japanese As String)
    Check "machine " & Hex$(code) & " English", PelkartMachineName(code), english
    Check "machine " & Hex$(code) & " English, asked", PelkartMachineName(code, False), english
    Check "machine " & Hex$(code) & " Japanese", PelkartMachineName(code, True), U(japanese)
End Sub

Private Sub CheckProcess(ByVal code As Long, ByVal english As String, ByVal japanese As String)
    Check "process " & Hex$(code) & " English", PelkartProcessName(code), english
    Check "process " & Hex$(code) & " English, asked", PelkartProcessName(code, False), english
    Check "process " & Hex$(code) & " Japanese", PelkartProcessName(code, True), U(japanese)
End Sub

Public Sub MachineNames()
    CheckMachine &H3, "fare adjustment machine", "7CBE 7B97 6A5F"
    CheckMachine &H4, "portable terminal", "643A 5E2F 578B 7AEF 672B"
    CheckMachine &H5, "bus terminal", "8ECA 8F09 7AEF 672B"
    CheckMachine &H7, "ticket machine", "5238 58F2 6A5F"
    CheckMachine &H8, "ticket machine", "5238 58F2 6A5F"
    CheckMachine &H12, "ticket machine", "5238 58F2 6A5F"
    CheckMachine &H9, "charge machine", "5165 91D1 6A5F"
    CheckMachine &H16, "ticket gate", "6539 672D 6A5F"
    CheckMachine &H17, "simple ticket gate", "7C21 6613 6539 672D 6A5F"
    CheckMachine &H18, "ticket office terminal", "7A93 53E3 7AEF 672B"
    CheckMachine &H19, "ticket office terminal", "7A93 53E3 7AEF 672B"
    CheckMachine &H1A, "gate terminal", "6539 672D 7AEF 672B"
    CheckMachine &H1B, "mobile phone (disputed)", "643A 5E2F 96FB 8A71"
    CheckMachine &H1C, "transfer fare adjustment machine", "4E57 7D99 7CBE 7B97 6A5F"
    CheckMachine &H1D, "transfer gate", "9023 7D61 6539 672D 6A5F"
    CheckMachine &H1F, "simple charge machine", "7C21 6613 5165 91D1 6A5F"
    CheckMachine &H46, "bank terminal (charge)", "9280 884C 7CFB 7AEF 672B"
    CheckMachine &H48, "bank terminal (charge)", "9280 884C 7CFB 7AEF 672B"
    CheckMachine &HC7, "shop terminal", "7269 8CA9 7AEF 672B"
    CheckMachine &HC8, "vending machine", "81EA 8CA9 6A5F"
    ' Not listed: neighbours of listed codes, a process code, and codes
    ' outside a byte whose low byte is listed.
    CheckMachine &H0, "", ""
    CheckMachine &H1, "", ""
    CheckMachine &H2, "", ""
    CheckMachine &H6, "", ""
    CheckMachine &HA, "", ""
    CheckMachine &H1E, "", ""
    CheckMachine &H47, "", ""
    CheckMachine &HC6, "", ""
    CheckMachine &HFF, "", ""
    CheckMachine &H116, "", ""
    CheckMachine -1, "", ""
End Sub

Public Sub ProcessNames()
    CheckProcess &H1, "fare", "904B 8CC3 652F 6255"
    CheckProcess &H2, "charge", "30C1 30E3 30FC 30B8"
    CheckProcess &H3, "ticket purchase", "5238 8CFC 5165"
    CheckProcess &H4, "fare adjustment", "7CBE 7B97"
    CheckProcess &H5, "entry fare adjustment", "5165 5834 7CBE 7B97"
    CheckProcess &H6, "exit at the ticket office", "7A93 53E3 51FA 5834"
    CheckProcess &H7, "new card", "65B0 898F 767A 884C"
    CheckProcess &H8, "deduction at the ticket office", "7A93 53E3 63A7 9664"
    CheckProcess &HD, "bus fare", "30D0 30B9 904B 8CC3"
    CheckProcess &HF, "bus fare", "30D0 30B9 904B 8CC3"
    CheckProcess &H11, "reissue", "518D 767A 884C"
    CheckProcess &H13, "express fare", "7279 6025 6599 91D1"
    CheckProcess &H14, "auto-charge at entry", "5165 5834 6642 30AA 30FC 30C8 30C1 30E3 30FC 30B8"
    CheckProcess &H15, "auto-charge at exit", "51FA 5834 6642 30AA 30FC 30C8 30C1 30E3 30FC 30B8"
    CheckProcess &H1F, "bus charge", "30D0 30B9 30C1 30E3 30FC 30B8"
    CheckProcess &H46, "purchase", "7269 8CA9"
    CheckProcess &H48, "bonus charge", "7279 5178 30C1 30E3 30FC 30B8"
    CheckProcess &H49, "charge at a shop", "30EC 30B8 30C1 30E3 30FC 30B8"
    CheckProcess &H4A, "purchase cancelled", "7269 8CA9 53D6 6D88"
    CheckProcess &H4B, "purchase at entry", "5165 5834 7269 8CA9"
    CheckProcess &HC6, "purchase, part cash", "73FE 91D1 4F75 7528 7269 8CA9"
    CheckProcess &HCB, "purchase at entry, part cash", "5165 5834 73FE 91D1 4F75 7528 7269 8CA9"
    CheckProcess &H84, "fare adjustment, other operator", "4ED6 793E 7CBE 7B97"
    CheckProcess &H85, "entry fare adjustment, other operator", "4ED6 793E 5165 5834 7CBE 7B97"
    CheckProcess &H0, "", ""
    CheckProcess &H9, "", ""
    CheckProcess &HC, "", ""
    CheckProcess &HE, "", ""
    CheckProcess &H16, "", ""
    CheckProcess &H81, "", ""
    CheckProcess &HC7, "", ""
    CheckProcess &HFF, "", ""
    CheckProcess &H101, "", ""
    CheckProcess -1, "", ""
End Sub

' ---- What bytes 6-9 are --------------------------------------------------------

Public Sub RowKinds()
    Dim cases As Variant, i As Long, parts As Variant, t As Variant, j As Variant, block As String
    Dim train As String, bus As String, shop As String
    train = U("9244 9053")
    bus = U("30D0 30B9")
    shop = U("7269 8CA9")
    ' "terminal process kind": bytes 0 and 1 of a block whose bytes 6-9 are 011C 0110.
    cases = Array("03 04 train", "04 04 train", "07 03 train", "08 02 train", "09 02 train", "12 03 train", _
                  "16 01 train", "17 01 train", "18 06 train", "19 11 train", "1A 01 train", "1C 04 train", _
                  "1D 01 train", "1F 02 train", "16 14 train", "16 84 train", "16 8D train", "16 8F train", _
                  "05 0D bus", "05 0F bus", "05 1F bus", "05 02 bus", "16 0D bus", "08 0F bus", "C7 0D bus", _
                  "46 0F bus", "FF 0D bus", _
                  "C7 46 shop", "C8 46 shop", "C7 C6 shop", "C7 49 shop", "C8 4A shop", "C7 01 shop", _
                  "46 02 -", "48 48 -", "1B 02 -", "00 01 -", "01 01 -", "02 01 -", "06 01 -", "0A 01 -", _
                  "13 01 -", "15 01 -", "1E 01 -", "20 01 -", "85 0D bus", "85 01 -", "87 01 -", "96 01 -", _
                  "C6 46 -", "C9 46 -", "47 46 -", "FF FF -")
    For i = 0 To UBound(cases)
        parts = Split(cases(i), " ")
        block = parts(0) & parts(1) & "0000358A011C01109A0B00015000"
        t = PelkartHistoryTable(block, False, False)
        j = PelkartHistoryTable(block, False, True)
        Select Case parts(2)
            Case "train"
                CheckBytes6To9 cases(i), t, 1, "train", "011C", "0110", "011C", "0110", "", ""
                Check cases(i) & " in Japanese", j(1, 14), train
            Case "bus"
                CheckBytes6To9 cases(i), t, 1, "bus", "", "", "011C", "0110", "", ""
                Check cases(i) & " in Japanese", j(1, 14), bus
            Case "shop"
                CheckBytes6To9 cases(i), t, 1, "shop", "", "", "011C", "0110", "", ""
                Check cases(i) & " in Japanese", j(1, 14), shop
            Case Else
                CheckBytes6To9 cases(i), t, 1, "", "", "", "011C", "0110", "", ""
                Check cases(i) & " in Japanese", j(1, 14), ""
        End Select
        Check cases(i) & " raw", t(1, 13), block
    Next i
End Sub

' ---- Station tables ------------------------------------------------------------

Private Sub SetRow(s() As Variant, ByVal r As Long, ByVal region As Variant, ByVal lineCode As Variant, _
                   ByVal stationCode As Variant, ByVal stationName As Variant)
    s(r, LBound(s, 2)) = region
    s(r, LBound(s, 2) + 1) = lineCode
    s(r, LBound(s, 2) + 2) = stationCode
    s(r, LBound(s, 2) + 3) = stationName
End Sub

' The fixture table: a header, codes in each form a user may give them, a
' blank row and a fifth column, as a worksheet's Value gives them (numbers as
' Doubles) or as code builds them. The names are made up.
Private Function Stations() As Variant
    Dim s() As Variant
    ReDim s(1 To 9, 1 To 5)
    SetRow s, 1, "region", "line", "station", "name"
    SetRow s, 2, 0, "01", "1C", "East Town"                   ' hex text
    SetRow s, 3, 0, 1, 16, "West Town"                        ' numbers: line 01, station 10
    SetRow s, 4, "0", " 01 ", "2a", "North Town"              ' text, spaces around, lowercase
    SetRow s, 5, 1, "1", "10", "West Town, region 1"          ' one digit
    SetRow s, 6, 2, "01", "1C", "East Town, region 2"
    ' Row 7 is empty.
    SetRow s, 8, 3#, 1#, 42#, "North Town, region 3"          ' Doubles; 42 is 2A
    SetRow s, 9, "3", "FF", "ff", U("6771 753A")              ' the highest codes; a Japanese name
    s(2, 5) = "a note, never read"
    Stations = s
End Function

' The same rows in an array whose bounds start at 0, without the header.
Private Function StationsFromZero() As Variant
    Dim s() As Variant
    ReDim s(0 To 6, 0 To 3)
    SetRow s, 0, 0, "01", "1C", "East Town"
    SetRow s, 1, 0, 1, 16, "West Town"
    SetRow s, 2, "0", " 01 ", "2a", "North Town"
    SetRow s, 3, 1, "1", "10", "West Town, region 1"
    SetRow s, 4, 2, "01", "1C", "East Town, region 2"
    SetRow s, 5, 3#, 1#, 42#, "North Town, region 3"
    SetRow s, 6, "3", "FF", "ff", U("6771 753A")
    StationsFromZero = s
End Function

Private Function StationsRange(ByVal cells As Variant) As Object
    Dim r As TestRange
    Set r = New TestRange
    r.Hold cells
    Set StationsRange = r
End Function

Private Function StationFile(ByVal fileName As String) As String
    StationFile = Environ("PELKART_STATIONS_DIR") & "/" & fileName
End Function

' Every lookup of the fixture table, in whichever form it comes.
Private Sub CheckFixtureLookups(ByVal name As String, ByVal table As Variant)
    Check name & ": 0 01 1C", PelkartStationName(0, "01", "1C", table), "East Town"
    Check name & ": 0 01 1C as numbers", PelkartStationName(0, 1, 28, table), "East Town"
    Check name & ": 0 01 1C lowercase, one digit", PelkartStationName("0", "1", "1c", table), "East Town"
    Check name & ": 0 01 10", PelkartStationName(0, "01", "10", table), "West Town"
    Check name & ": 0 01 2A", PelkartStationName(0, "01", "2A", table), "North Town"
    Check name & ": 1 01 10", PelkartStationName(1, "01", "10", table), "West Town, region 1"
    Check name & ": 2 01 1C", PelkartStationName("2", "01", "1C", table), "East Town, region 2"
    Check name & ": 3 01 2A", PelkartStationName(3, "01", "2A", table), "North Town, region 3"
    Check name & ": 3 FF FF", PelkartStationName(3, 255, "FF", table), U("6771 753A")
    ' Not in the table: other regions, lines and stations, and their neighbours.
    Check name & ": 1 01 1C", PelkartStationName(1, "01", "1C", table), ""
    Check name & ": 3 01 1C", PelkartStationName(3, "01", "1C", table), ""
    Check name & ": 0 01 1D", PelkartStationName(0, "01", "1D", table), ""
    Check name & ": 0 01 1B", PelkartStationName(0, "01", "1B", table), ""
    Check name & ": 0 02 1C", PelkartStationName(0, "02", "1C", table), ""
    Check name & ": 0 1C 01, swapped", PelkartStationName(0, "1C", "01", table), ""
    Check name & ": 0 00 00", PelkartStationName(0, 0, 0, table), ""
End Sub

Public Sub StationNames()
    CheckFixtureLookups "array with a header", Stations()
    CheckFixtureLookups "array from 0", StationsFromZero()
    CheckFixtureLookups "Range", StationsRange(Stations())
    ' Codes handed over as worksheet cells (Ranges) and Doubles.
    Check "codes as cells", PelkartStationName(StationsRange(0#), StationsRange("01"), StationsRange(28#), Stations()), _
          "East Town"
    Check "code with spaces", PelkartStationName(" 0 ", " 01", "1C ", Stations()), "East Town"
    ' A one-row table, and a table of nothing but a header or blank rows.
    Dim one() As Variant
    ReDim one(1 To 1, 1 To 4)
    SetRow one, 1, 0, "01", "1C", "Only"
    Check "one row, no header", PelkartStationName(0, "01", "1C", one), "Only"
    SetRow one, 1, "region", "line", "station", "name"
    Check "header only", PelkartStationName(0, "01", "1C", one), ""
    SetRow one, 1, Empty, "", " ", Empty
    Check "a blank row only", PelkartStationName(0, "01", "1C", one), ""
    ' The header is the first row that is not blank; a row like it later is an error (StationErrors).
    Dim late() As Variant
    ReDim late(1 To 3, 1 To 4)
    SetRow late, 2, "Region", "Line", "Station", "Name"
    SetRow late, 3, 0, "01", "1C", "After a blank row"
    Check "header after a blank row", PelkartStationName(0, "01", "1C", late), "After a blank row"
    ' A header is a row whose codes are none of them codes: a row with one code is data.
    SetRow late, 2, "region", "01", "station", "name"
    CheckError "a half header is data", StationNameError(0, "01", "1C", late), "PelkartStationName", _
               "stations row 2, region ""region"" is not a code"
End Sub

' The history of the station tests: blocks written by hand from the layout.
Private Function StationHistory() As String
    StationHistory = _
        "16010003358A011C01102A0900015400" & _
        "16010003358A012A03112A0900015300" & _
        "C7460000358A011C01102A0900015200" & _
        "050D0000358A011C01102A0900015100" & _
        "16010003358A011C01102A090001509F" & _
        "16010003358A0110011C2A0900014F60" & _
        "16010003358A012A011C2A0900014EC0" & _
        "46020000358A011C01102A0900014D00" & _
        "08020000358A011000002A0900014C00"
End Function

Private Sub CheckStationHistory(ByVal name As String, t As Variant)
    ' Row r holds block r - 2 (row 1 the header).
    CheckBytes6To9 name & ", gate, both found", t, 2, "train", "011C", "0110", "011C", "0110", "East Town", "West Town"
    CheckBytes6To9 name & ", gate, exit missing", t, 3, "train", "012A", "0311", "012A", "0311", "North Town", ""
    CheckBytes6To9 name & ", shop", t, 4, "shop", "", "", "011C", "0110", "", ""
    CheckBytes6To9 name & ", bus", t, 5, "bus", "", "", "011C", "0110", "", ""
    ' Byte 15 9F: entry region 2 (bits 7-6), exit region 1 (bits 5-4), low bits set.
    CheckBytes6To9 name & ", regions 2 and 1", t, 6, "train", "011C", "0110", "011C", "0110", _
                   "East Town, region 2", "West Town, region 1"
    ' 60: entry region 1, exit region 2.
    CheckBytes6To9 name & ", regions 1 and 2", t, 7, "train", "0110", "011C", "0110", "011C", _
                   "West Town, region 1", "East Town, region 2"
    ' C0: entry region 3, exit region 0.
    CheckBytes6To9 name & ", regions 3 and 0", t, 8, "train", "012A", "011C", "012A", "011C", _
                   "North Town, region 3", "East Town"
    CheckBytes6To9 name & ", bank terminal", t, 9, "", "", "", "011C", "0110", "", ""
    CheckBytes6To9 name & ", ticket machine", t, 10, "train", "0110", "0000", "0110", "0000", "West Town", ""
    Check name & ", region column", t(6, 12), 159
End Sub

Public Sub HistoryStations()
    Dim t As Variant
    t = PelkartHistoryTable(StationHistory(), True, False, Stations())
    Check "rows", UBound(t, 1), 10
    CheckStationHistory "array", t
    CheckStationHistory "array from 0", PelkartHistoryTable(StationHistory(), True, False, StationsFromZero())
    CheckStationHistory "Range", PelkartHistoryTable(StationHistory(), True, False, StationsRange(Stations()))
    ' In Japanese: the names as the table gives them, the kinds in Japanese.
    t = PelkartHistoryTable(StationHistory(), True, True, Stations())
    Check "Japanese: entry name", t(2, 17), "East Town"
    Check "Japanese: exit name", t(2, 18), "West Town"
    Check "Japanese: kind", t(2, 14), U("9244 9053")
    ' No table, or Empty: no names, the rest the same.
    t = PelkartHistoryTable(StationHistory(), True, False)
    CheckBytes6To9 "no table", t, 2, "train", "011C", "0110", "011C", "0110", "", ""
    CheckBytes6To9 "no table, regions", t, 6, "train", "011C", "0110", "011C", "0110", "", ""
    t = PelkartHistoryTable(StationHistory(), True, False, Empty)
    CheckBytes6To9 "Empty table", t, 2, "train", "011C", "0110", "011C", "0110", "", ""
    ' The sample card's first rows against the table; no header asked for.
    t = PelkartHistoryTable(Left$(SampleHistory(), 64), False, False, Stations())
    CheckBytes6To9 "sample block 0", t, 1, "train", "011C", "0110", "011C", "0110", "East Town", "West Town"
    CheckBytes6To9 "sample block 1", t, 2, "train", "0110", "011C", "0110", "011C", "West Town", "East Town"
    ' A table without a row used.
    Check "nothing used, a table given", IsEmpty(PelkartHistoryTable("", False, False, Stations())), True
End Sub

Private Function StationNameError(ByVal regionCode As Variant, ByVal lineCode As Variant, _
                                  ByVal stationCode As Variant, ByVal table As Variant) As String
    Dim s As String
    On Error Resume Next
    s = PelkartStationName(regionCode, lineCode, stationCode, table)
    StationNameError = Err.Number & "|" & Err.Source & "|" & Err.Description
    Err.Clear
End Function

Private Function HistoryStationsError(ByVal text As String, ByVal table As Variant) As String
    Dim t As Variant
    On Error Resume Next
    t = PelkartHistoryTable(text, True, False, table)
    HistoryStationsError = Err.Number & "|" & Err.Source & "|" & Err.Description
    Err.Clear
End Function

' The fixture table with one row more, at row 10.
Private Function StationsWith(ByVal region As Variant, ByVal lineCode As Variant, ByVal stationCode As Variant, _
                              ByVal stationName As Variant) As Variant
    Dim s As Variant, bigger() As Variant, r As Long, c As Long
    s = Stations()
    ReDim bigger(1 To 10, 1 To 4)
    For r = 1 To 9
        For c = 1 To 4
            bigger(r, c) = s(r, c)
        Next c
    Next r
    SetRow bigger, 10, region, lineCode, stationCode, stationName
    StationsWith = bigger
End Function

Public Sub StationDuplicates()
    Dim s As Variant
    ' The same station with another name: both rows named, in either function.
    s = StationsWith(0, "01", "1C", "Another East Town")
    CheckError "duplicate", StationNameError(0, "01", "1C", s), "PelkartStationName", _
               "stations rows 2 and 10 both give region 0, line 01, station 1C, with different names " & _
               "(""East Town"" and ""Another East Town"")"
    CheckError "duplicate, in the history", HistoryStationsError(StationHistory(), s), "PelkartHistoryTable", _
               "stations rows 2 and 10 both give region 0, line 01, station 1C"
    ' The same codes written otherwise are the same station.
    CheckError "duplicate as numbers", StationNameError(0, "01", "1C", StationsWith(0#, 1#, 28#, "X")), _
               "PelkartStationName", "stations rows 2 and 10 both give region 0, line 01, station 1C"
    CheckError "duplicate in lowercase", StationNameError(0, "01", "2A", StationsWith("0", "01", "2A", "X")), _
               "PelkartStationName", "stations rows 4 and 10 both give region 0, line 01, station 2A"
    CheckError "duplicate of the highest codes", StationNameError(0, "01", "1C", StationsWith(3, "ff", 255, "X")), _
               "PelkartStationName", "stations rows 9 and 10 both give region 3, line FF, station FF"
    ' The same station with the same name: one station.
    s = StationsWith(0, 1, "1c", "East Town")
    Check "the same row twice", PelkartStationName(0, "01", "1C", s), "East Town"
    Check "the same row twice, in the history", PelkartHistoryTable(StationHistory(), True, False, s)(2, 17), "East Town"
    ' Names differing in case or spaces inside are different names; spaces around are not.
    CheckError "a name in other case", StationNameError(0, "01", "1C", StationsWith(0, "01", "1C", "East town")), _
               "PelkartStationName", "rows 2 and 10"
    Check "a name with spaces around", PelkartStationName(0, "01", "1C", StationsWith(0, "01", "1C", " East Town ")), _
          "East Town"
    ' Neighbours are no duplicates.
    Check "other region", PelkartStationName(1, "01", "1C", StationsWith(1, "01", "1C", "X")), "X"
    Check "other line", PelkartStationName(0, "02", "1C", StationsWith(0, "02", "1C", "X")), "X"
    Check "other station", PelkartStationName(0, "01", "1D", StationsWith(0, "01", "1D", "X")), "X"
End Sub

Public Sub StationErrors()
    Dim cases As Variant, i As Long, fault As String, s As Variant
    ' Each bad row added at row 10: the fault its message must hold.
    CheckError "region 4", StationNameError(0, "01", "1C", StationsWith(4, "01", "1C", "X")), "PelkartStationName", _
               "stations row 10, region 4 is out of range: 0 to 3 (03 in hex)"
    CheckError "region ""04""", StationNameError(0, "01", "1C", StationsWith("04", "01", "1C", "X")), _
               "PelkartStationName", "stations row 10, region ""04"" is out of range: 0 to 3"
    CheckError "line 256", StationNameError(0, "01", "1C", StationsWith(0, 256, "1C", "X")), "PelkartStationName", _
               "stations row 10, line code 256 is out of range: 0 to 255 (FF in hex)"
    CheckError "station -1", StationNameError(0, "01", "1C", StationsWith(0, "01", -1, "X")), "PelkartStationName", _
               "stations row 10, station code -1 is out of range: 0 to 255"
    CheckError "line G1", StationNameError(0, "01", "1C", StationsWith(0, "G1", "1C", "X")), "PelkartStationName", _
               "stations row 10, line code ""G1"" is not a code: one or two hex digits, or a whole number"
    CheckError "station of three digits", StationNameError(0, "01", "1C", StationsWith(0, "01", "11C", "X")), _
               "PelkartStationName", "stations row 10, station code ""11C"" is not a code"
    CheckError "line 0x1C", StationNameError(0, "01", "1C", StationsWith(0, "0x1C", "1C", "X")), _
               "PelkartStationName", "stations row 10, line code ""0x1C"" is not a code"
    CheckError "station 1.5", StationNameError(0, "01", "1C", StationsWith(0, "01", 1.5, "X")), _
               "PelkartStationName", "stations row 10, station code 1.5 is not a code"
    CheckError "region True", StationNameError(0, "01", "1C", StationsWith(True, "01", "1C", "X")), _
               "PelkartStationName", "stations row 10, region a value of type Boolean is not a code"
    CheckError "region empty", StationNameError(0, "01", "1C", StationsWith(Empty, "01", "1C", "X")), _
               "PelkartStationName", "stations row 10, region (empty) is not a code"
    CheckError "station empty text", StationNameError(0, "01", "1C", StationsWith(0, "01", "", "X")), _
               "PelkartStationName", "stations row 10, station code """" is not a code"
    CheckError "no name", StationNameError(0, "01", "1C", StationsWith(0, "01", "1D", Empty)), _
               "PelkartStationName", "stations row 10 has no name"
    CheckError "a name of spaces", StationNameError(0, "01", "1C", StationsWith(0, "01", "1D", "   ")), _
               "PelkartStationName", "stations row 10 has no name"
    CheckError "a Null name", StationNameError(0, "01", "1C", StationsWith(0, "01", "1D", Null)), _
               "PelkartStationName", "stations row 10: the name is a value of type Null, not text"
    Check "a number as a name", PelkartStationName(0, "01", "1D", StationsWith(0, "01", "1D", 7)), "7"
    ' A second header is no header.
    CheckError "a header again", StationNameError(0, "01", "1C", StationsWith("region", "line", "station", "name")), _
               "PelkartStationName", "stations row 10, region ""region"" is not a code"
    ' The table's fault comes first in PelkartHistoryTable too, even where no row needs a station.
    CheckError "in the history", HistoryStationsError(StationHistory(), StationsWith(4, "01", "1C", "X")), _
               "PelkartHistoryTable", "stations row 10, region 4 is out of range"
    CheckError "in an empty history", HistoryStationsError("", StationsWith(0, "G1", "1C", "X")), _
               "PelkartHistoryTable", "stations row 10, line code ""G1"" is not a code"
    CheckError "bad history before the table", HistoryStationsError("0", StationsWith(0, "G1", "1C", "X")), _
               "PelkartHistoryTable", "not a whole number of 32-digit blocks"

    ' What the table is.
    Dim three() As Variant, flat As Variant, cube() As Variant, unset() As Variant
    ReDim three(1 To 2, 1 To 3)
    ReDim cube(1 To 2, 1 To 4, 1 To 1)
    flat = Array(0, "01", "1C", "East Town")
    CheckError "three columns", StationNameError(0, "01", "1C", three), "PelkartStationName", _
               "stations has 3 columns; it needs 4: region, line code, station code, name"
    CheckError "1-D array", StationNameError(0, "01", "1C", flat), "PelkartStationName", _
               "stations must be a 2-D array (rows of region, line code, station code, name); this array has 1 dimensions"
    CheckError "3-D array", StationNameError(0, "01", "1C", cube), "PelkartStationName", "this array has 3 dimensions"
    ' (VBA counts 0 dimensions there, LibreOffice 1.)
    CheckError "array without elements", StationNameError(0, "01", "1C", unset), "PelkartStationName", _
               "stations must be a 2-D array"
    CheckError "a number", StationNameError(0, "01", "1C", 5), "PelkartStationName", _
               "stations must be a range, a 2-D array or the path of a CSV file, not 5"
    CheckError "Empty", StationNameError(0, "01", "1C", Empty), "PelkartStationName", "not (empty)"
    CheckError "Null", StationNameError(0, "01", "1C", Null), "PelkartStationName", "not a value of type Null"
    CheckError "True", StationNameError(0, "01", "1C", True), "PelkartStationName", "not a value of type Boolean"
    CheckError "an empty text", StationNameError(0, "01", "1C", ""), "PelkartStationName", _
               "stations is an empty text: give the path of a CSV file"
    ' (TypeName gives Collection in VBA, Object in LibreOffice.)
    CheckError "an object without Value", StationNameError(0, "01", "1C", New Collection), "PelkartStationName", _
               "stations is an object ("
    CheckContains "an object without Value: its fault", StationNameError(0, "01", "1C", New Collection), _
                  ") without a Value: give a range, a 2-D array or the path of a CSV file"
    CheckError "a Range of one cell", StationNameError(0, "01", "1C", StationsRange(5)), "PelkartStationName", _
               "not 5"
    CheckError "an array in the history", HistoryStationsError(StationHistory(), flat), "PelkartHistoryTable", _
               "this array has 1 dimensions"

    ' PelkartStationName's own codes.
    CheckError "regionCode 4", StationNameError(4, "01", "1C", Stations()), "PelkartStationName", _
               "regionCode 4 is out of range: 0 to 3"
    CheckError "regionCode ""-1""", StationNameError("-1", "01", "1C", Stations()), "PelkartStationName", _
               "regionCode ""-1"" is not a code"
    CheckError "lineCode G1", StationNameError(0, "G1", "1C", Stations()), "PelkartStationName", _
               "lineCode ""G1"" is not a code"
    CheckError "lineCode 011C", StationNameError(0, "011C", "", Stations()), "PelkartStationName", _
               "lineCode ""011C"" is not a code"
    CheckError "stationCode 256", StationNameError(0, "01", 256, Stations()), "PelkartStationName", _
               "stationCode 256 is out of range: 0 to 255"
    CheckError "stationCode empty", StationNameError(0, "01", "", Stations()), "PelkartStationName", _
               "stationCode """" is not a code"
    CheckError "stationCode Empty", StationNameError(0, "01", Empty, Stations()), "PelkartStationName", _
               "stationCode (empty) is not a code"
    CheckError "stationCode 28.5", StationNameError(0, "01", 28.5, Stations()), "PelkartStationName", _
               "stationCode 28.5 is not a code"
    CheckError "lineCode a cell holding G1", StationNameError(0, StationsRange("G1"), "1C", Stations()), _
               "PelkartStationName", "lineCode ""G1"" is not a code"
    CheckError "stationCode a cell holding 256", StationNameError(0, "01", StationsRange(256), Stations()), _
               "PelkartStationName", "stationCode 256 is out of range"
    CheckError "regionCode several cells", StationNameError(StationsRange(Stations()), "01", "1C", Stations()), _
               "PelkartStationName", "regionCode an array is not a code"
    CheckError "regionCode an object without Value", StationNameError(New Collection, "01", "1C", Stations()), _
               "PelkartStationName", "regionCode is an object ("
    ' And good input raises nothing.
    Check "no error", StationNameError(0, "01", "1C", Stations()), "0||"
    Check "no error, not found", StationNameError(0, "01", "1D", Stations()), "0||"
End Sub

' ---- Station files ---------------------------------------------------------------

' A text's UTF-16 code units, as four hex digits each, separated by spaces.
Private Function CodeUnits(ByVal s As String) As String
    Dim i As Long
    For i = 1 To Len(s)
        If i > 1 Then CodeUnits = CodeUnits & " "
        CodeUnits = CodeUnits & Right$("000" & Hex$(AscW(Mid$(s, i, 1)) And &HFFFF&), 4)
    Next i
End Function

Public Sub CsvStations()
    Dim t As Variant, path As String, east As String, west As String, north As String
    east = U("6771 753A")
    west = U("897F 753A")
    north = U("5317 753A")
    ' Byte-order mark, CRLF, a Japanese header.
    path = StationFile("bom.csv")
    Check "BOM: 0 01 1C", PelkartStationName(0, "01", "1C", path), east
    Check "BOM: 0 01 10", PelkartStationName(0, 1, 16, path), west
    Check "BOM: 0 01 2A, written 2a", PelkartStationName(0, "01", "2A", path), north
    Check "BOM: 1 01 10", PelkartStationName(1, "01", "10", path), west & U("4E00")
    Check "BOM: 2 01 1C", PelkartStationName(2, "01", "1C", path), east & U("4E8C")
    Check "BOM: 3 01 2A", PelkartStationName(3, "01", "2A", path), north & U("4E09")
    Check "BOM: not there", PelkartStationName(0, "01", "1D", path), ""
    Check "BOM: name length, no mark in it", Len(PelkartStationName(0, "01", "1C", path)), 2
    t = PelkartHistoryTable(StationHistory(), True, True, path)
    CheckBytes6To9 "BOM history, gate", t, 2, U("9244 9053"), "011C", "0110", "011C", "0110", east, west
    CheckBytes6To9 "BOM history, exit missing", t, 3, U("9244 9053"), "012A", "0311", "012A", "0311", north, ""
    CheckBytes6To9 "BOM history, shop", t, 4, U("7269 8CA9"), "", "", "011C", "0110", "", ""
    CheckBytes6To9 "BOM history, bus", t, 5, U("30D0 30B9"), "", "", "011C", "0110", "", ""
    CheckBytes6To9 "BOM history, regions 2 and 1", t, 6, U("9244 9053"), "011C", "0110", "011C", "0110", _
                   east & U("4E8C"), west & U("4E00")
    Check "BOM before the first station", PelkartStationName(0, "01", "1C", StationFile("bom-first.csv")), east
    ' No mark, LF, no header, spaces, a blank line, quotes, a fifth field, no last line end.
    path = StationFile("plain.csv")
    Check "plain: 0 01 1C", PelkartStationName(0, "01", "1C", path), east
    Check "plain: spaces around", PelkartStationName(0, "01", "10", path), west
    Check "plain: quoted", PelkartStationName(0, "01", "2A", path), north & ", """ & U("5317") & """"
    ' U+20BB7 as a surrogate pair, compared as code units: a failing check
    ' cannot report a lone surrogate.
    Check "plain: beyond U+FFFF, last line", CodeUnits(PelkartStationName(0, "02", "01", path)), "D842 DFB7 7530"
    ' CR alone.
    path = StationFile("cr.csv")
    Check "CR: 0 01 1C", PelkartStationName(0, "01", "1C", path), east
    Check "CR: 0 01 10", PelkartStationName(0, "01", "10", path), west
    ' A quoted name over two lines.
    path = StationFile("multiline.csv")
    Check "two lines: the name", PelkartStationName(0, "01", "1C", path), "East" & vbCrLf & "Town"
    Check "two lines: the next row", PelkartStationName(0, "01", "10", path), "West"
    ' More than 64 K characters: 5200 stations, station k at line k \ 256, station k Mod 256.
    ' Read once, through two gate rows: 0000 to 0100, and 144F to 1450.
    t = PelkartHistoryTable("16010003358A000001002A0900015400" & "16010003358A144F14502A0900015300", False, False, _
                            StationFile("large.csv"))
    Check "large: the first", t(1, 17), U("99C5") & "0"
    Check "large: station 256", t(1, 18), U("99C5") & "256"
    Check "large: the last", t(2, 17), U("99C5") & "5199"
    Check "large: one past the last", t(2, 18), ""
    ' No stations at all.
    Check "empty file", PelkartStationName(0, "01", "1C", StationFile("empty.csv")), ""
    Check "header only", PelkartStationName(0, "01", "1C", StationFile("header.csv")), ""
    t = PelkartHistoryTable(StationHistory(), True, False, StationFile("empty.csv"))
    CheckBytes6To9 "empty file, history", t, 2, "train", "011C", "0110", "011C", "0110", "", ""
End Sub

Public Sub CsvErrors()
    Dim p As String
    p = StationFile("sjis.csv")
    CheckError "Shift_JIS", StationNameError(0, "01", "1C", p), "PelkartStationName", _
               "the stations file """ & p & """ is not UTF-8 (byte 35, line 2): save it as CSV UTF-8"
    p = StationFile("utf16-bom.csv")
    CheckError "UTF-16 with a mark", StationNameError(0, "01", "1C", p), "PelkartStationName", _
               "the stations file """ & p & """ is UTF-16; save it as CSV UTF-8"
    p = StationFile("utf16.csv")
    CheckError "UTF-16 without a mark", StationNameError(0, "01", "1C", p), "PelkartStationName", _
               "the stations file """ & p & """ holds a NUL byte (byte 2, line 1)"
    p = StationFile("truncated.csv")
    CheckError "cut short", StationNameError(0, "01", "1C", p), "PelkartStationName", "is not UTF-8 (byte 9, line 1)"
    p = StationFile("overlong.csv")
    CheckError "overlong", StationNameError(0, "01", "1C", p), "PelkartStationName", "is not UTF-8 (byte 9, line 1)"
    p = StationFile("surrogate.csv")
    CheckError "a surrogate", StationNameError(0, "01", "1C", p), "PelkartStationName", "is not UTF-8 (byte 9, line 1)"
    p = StationFile("beyond.csv")
    CheckError "beyond U+10FFFF", StationNameError(0, "01", "1C", p), "PelkartStationName", _
               "is not UTF-8 (byte 9, line 1)"
    p = StationFile("continuation.csv")
    CheckError "no continuation", StationNameError(0, "01", "1C", p), "PelkartStationName", _
               "is not UTF-8 (byte 9, line 1)"
    p = StationFile("second-line.csv")
    CheckError "on line 2", HistoryStationsError("", p), "PelkartHistoryTable", "is not UTF-8 (byte 37, line 2)"
    p = StationFile("short.csv")
    CheckError "three fields", StationNameError(0, "01", "1C", p), "PelkartStationName", _
               "stations file """ & p & """ line 2 has 3 fields; a station needs 4: region, line code, station code, name"
    p = StationFile("unclosed.csv")
    CheckError "unclosed quote", StationNameError(0, "01", "1C", p), "PelkartStationName", _
               "stations file """ & p & """ line 1: a quoted field has no closing quote"
    p = StationFile("after-quote.csv")
    CheckError "text after a quote", StationNameError(0, "01", "1C", p), "PelkartStationName", _
               "stations file """ & p & """ line 1: text after a quoted field's closing quote"
    p = StationFile("bad-code.csv")
    CheckError "bad code after a name of two lines", StationNameError(0, "01", "1C", p), "PelkartStationName", _
               "stations file """ & p & """ line 4, line code ""G1"" is not a code"
    p = StationFile("duplicate.csv")
    CheckError "duplicate", StationNameError(0, "01", "1C", p), "PelkartStationName", _
               "stations file """ & p & """ lines 2 and 4 both give region 0, line 01, station 1C, with different " & _
               "names (""" & U("6771 753A") & """ and """ & U("897F 753A") & """)"
    CheckError "duplicate, in the history", HistoryStationsError(StationHistory(), p), "PelkartHistoryTable", _
               "lines 2 and 4 both give region 0, line 01, station 1C"
    p = StationFile("missing.csv")
    CheckError "no such file", StationNameError(0, "01", "1C", p), "PelkartStationName", _
               "cannot read the stations file """ & p & """ (error "
    p = Environ("PELKART_STATIONS_DIR")
    CheckError "a folder", StationNameError(0, "01", "1C", p), "PelkartStationName", _
               "cannot read the stations file """ & p & """ (error "
End Sub

' ---- Plain services ------------------------------------------------------------

Private Function BlocksError(ByVal text As String) As String
    Dim t As Variant
    On Error Resume Next
    t = PelkartBlocks(text)
    BlocksError = Err.Number & "|" & Err.Source & "|" & Err.Description
    Err.Clear
End Function

Private Function BlockTextError(ByVal text As String, ByVal firstByte As Long, ByVal byteCount As Long, _
                                ByVal shiftJis As Boolean) As String
    Dim t As String
    On Error Resume Next
    t = PelkartBlockText(text, firstByte, byteCount, shiftJis)
    BlockTextError = Err.Number & "|" & Err.Source & "|" & Err.Description
    Err.Clear
End Function

Private Function LiteSError(ByVal userBlocks As String, ByVal idBlock As String) As String
    Dim t As Variant
    On Error Resume Next
    t = PelkartLiteSTable(userBlocks, idBlock)
    LiteSError = Err.Number & "|" & Err.Source & "|" & Err.Description
    Err.Clear
End Function

' A staff card's plain service, written by hand: block 0 holds the ASCII
' digits "2023104512" then NULs; block 1 the Shift_JIS name (82 A0: hiragana
' a; 8A BF: the kanji for "Chinese character"; B1: half-width katakana a),
' then NULs; block 2 bytes 7F, 01 and FF among letters.
Private Const STAFF_BLOCKS As String = _
    "32303233313034353132000000000000" & "82A08ABFB10000000000000000000000" & "417F4201FF4300000000000000000000"

Public Sub PlainBlocks()
    Dim b As Variant
    b = PelkartBlocks(LCase$(STAFF_BLOCKS))
    Check "three blocks, from 0", LBound(b) & " " & UBound(b), "0 2"
    Check "block 0", b(0), "32303233313034353132000000000000"
    Check "block 1, in uppercase", b(1), "82A08ABFB10000000000000000000000"
    Check "block 2", b(2), "417F4201FF4300000000000000000000"
    Check "the empty text gives Empty", IsEmpty(PelkartBlocks("")), True
    CheckError "31 digits", BlocksError(Left$(STAFF_BLOCKS, 31)), "PelkartBlocks", "not a whole number of 32-digit blocks"
    CheckError "a G", BlocksError("G" & Mid$(STAFF_BLOCKS, 2)), "PelkartBlocks", "character 1 (""G"", U+0047)"
    CheckError "257 blocks", BlocksError(String$(257 * 32, "0")), "PelkartBlocks", "257 blocks, more than 256"
    Check "256 blocks are a service's", BlocksError(String$(256 * 32, "0")), "0||"
End Sub

Public Sub PlainBlockText()
    Check "the digits, up to the first NUL", PelkartBlockText(STAFF_BLOCKS), "2023104512"
    Check "four bytes from byte 2", PelkartBlockText(STAFF_BLOCKS, 2, 4), "2310"
    Check "no bytes", PelkartBlockText(STAFF_BLOCKS, 3, 0), ""
    Check "from the last byte on", PelkartBlockText(STAFF_BLOCKS, 47), ""
    Check "from the end", PelkartBlockText(STAFF_BLOCKS, 48), ""
    Check "letters before a NUL", PelkartBlockText(STAFF_BLOCKS, 32, 1), "A"
    Check "Shift_JIS: hiragana, kanji, half-width katakana", PelkartBlockText(STAFF_BLOCKS, 16, 16, True), _
          U("3042 6F22 FF71")
    Check "Shift_JIS of ASCII digits", PelkartBlockText(STAFF_BLOCKS, 0, 10, True), "2023104512"
    Check "lowercase digits read alike", PelkartBlockText(LCase$(STAFF_BLOCKS), 0, 4), "2023"
    ' A byte that is no printable ASCII character, named with its place.
    CheckError "7F", BlockTextError(STAFF_BLOCKS, 32, 3, False), "PelkartBlockText", "byte 33 (7F)"
    CheckError "01", BlockTextError(STAFF_BLOCKS, 34, 2, False), "PelkartBlockText", "byte 35 (01)"
    CheckError "Shift_JIS read as ASCII", BlockTextError(STAFF_BLOCKS, 16, 4, False), "PelkartBlockText", _
               "byte 16 (82) is not a printable ASCII character"
    ' Bytes outside the text.
    CheckError "firstByte -1", BlockTextError(STAFF_BLOCKS, -1, -1, False), "PelkartBlockText", _
               "firstByte -1 is outside the text's bytes 0 to 48"
    CheckError "firstByte 49", BlockTextError(STAFF_BLOCKS, 49, -1, False), "PelkartBlockText", "firstByte 49"
    CheckError "past the end", BlockTextError(STAFF_BLOCKS, 40, 9, False), "PelkartBlockText", _
               "byteCount 9 from byte 40 goes past the text's 48 bytes"
    CheckError "byteCount -2", BlockTextError(STAFF_BLOCKS, 0, -2, False), "PelkartBlockText", "byteCount -2"
    CheckError "not hex", BlockTextError("Z" & Mid$(STAFF_BLOCKS, 2), 0, -1, False), "PelkartBlockText", _
               "not a hex digit"
End Sub

' A Lite-S card written by hand: user block 0 holds "EMP-0042" and NULs,
' user block 1 bytes 00 to 0F; the ID block the IDm 0123456789ABCDEF, DFC
' 0001 and six bytes of its own.
Public Sub LiteSTable()
    Dim t As Variant, user As String, id As String
    user = "454D502D303034320000000000000000" & "000102030405060708090A0B0C0D0E0F"
    id = "0123456789ABCDEF0001414243444546"
    t = PelkartLiteSTable(user, id)
    Check "rows and columns", UBound(t, 1) & " " & UBound(t, 2), "4 4"
    Check "header", t(1, 1) & "|" & t(1, 2) & "|" & t(1, 3) & "|" & t(1, 4), "Block|Name|Data|Text"
    Check "user block 0", t(2, 1) & "|" & t(2, 2) & "|" & t(2, 3) & "|" & t(2, 4), _
          "0|User 0|454D502D303034320000000000000000|EMP-0042........"
    Check "user block 1", t(3, 1) & "|" & t(3, 2) & "|" & t(3, 4), "1|User 1|................"
    Check "the ID block", t(4, 1) & "|" & t(4, 2) & "|" & t(4, 3) & "|" & t(4, 4), _
          "130|ID|0123456789ABCDEF0001414243444546|.#Eg......ABCDEF"
    Check "the block number is a Long", TypeName(t(4, 1)), "Long"
    t = PelkartLiteSTable(user, "", False, True)
    Check "no header, no ID block", UBound(t, 1), 2
    Check "a user block's name in Japanese", t(2, 2), U("30E6 30FC 30B6 30FC") & " 1"
    t = PelkartLiteSTable("", "", True, True)
    Check "the header alone, in Japanese", UBound(t, 1) & " " & t(1, 1) & t(1, 3), _
          "1 " & U("30D6 30ED 30C3 30AF 30C7 30FC 30BF")
    Check "nothing at all gives Empty", IsEmpty(PelkartLiteSTable("", "", False)), True
    CheckError "fifteen user blocks", LiteSError(String$(15 * 32, "0"), ""), "PelkartLiteSTable", _
               "15 blocks, more than 14"
    CheckError "an ID block of 31 digits", LiteSError(user, Left$(id, 31)), "PelkartLiteSTable", _
               "the ID block must be one block of 32 hex digits; the text has 31 characters"
    CheckError "an ID block of two blocks", LiteSError(user, id & id), "PelkartLiteSTable", "64 characters"
    CheckError "an ID block with a G", LiteSError(user, "G" & Mid$(id, 2)), "PelkartLiteSTable", "not a hex digit"
End Sub

' ---- The ledger ------------------------------------------------------------------

Private Function Hex2(ByVal n As Long) As String
    Hex2 = Right$("0" & Hex$(n), 2)
End Function

' A train fare's history block from its fields, as the card notes lay them
' out: byte 0 the machine (16, a gate), 1 the process (01, fare), 4-5 the
' date (7 bits of years since 2000, 4 of the month, 5 of the day), 6-9 the
' stations, 10-11 the balance low byte first, 12-14 the serial high byte
' first. Serial n falls on day n Mod 28 + 1 of November 2026 and leaves a
' balance of 6000 - 10 * n yen.
Private Function FareBlock(ByVal serial As Long) As String
    Dim bits As Long, balance As Long
    bits = 26 * 512 + 11 * 32 + (serial Mod 28) + 1
    balance = 6000 - 10 * serial
    FareBlock = "1601" & "0000" & Hex2(bits \ 256) & Hex2(bits And 255) & "01100120" & _
        Hex2(balance And 255) & Hex2(balance \ 256) & Hex2(serial \ 65536) & Hex2((serial \ 256) And 255) & _
        Hex2(serial And 255) & "00"
End Function

' A read of the card whose newest entry is serial newest: block 0 that one,
' then the older ones; used entries at most, the rest all-zero blocks.
Private Function ReadOf(ByVal newest As Long, ByVal used As Long) As String
    Dim n As Long
    For n = 0 To 19
        If n < used Then ReadOf = ReadOf & FareBlock(newest - n) Else ReadOf = ReadOf & String$(32, "0")
    Next n
End Function

' rows as a worksheet gives them back: numbers as Doubles, under a header
' row and above a blank one, bounds from 1.
Private Function AsSheet(ByVal rows As Variant) As Variant
    Dim sheet() As Variant, r As Long, c As Long, header As Variant
    header = PelkartLedgerHeader()
    ReDim sheet(1 To UBound(rows, 1) + 2, 1 To 20)
    For c = 1 To 20
        sheet(1, c) = header(1, c)
        sheet(UBound(rows, 1) + 2, c) = Empty
        For r = 1 To UBound(rows, 1)
            If VarType(rows(r, c)) = vbLong Or VarType(rows(r, c)) = vbInteger Then
                sheet(r + 1, c) = CDbl(rows(r, c))
            Else
                sheet(r + 1, c) = rows(r, c)
            End If
        Next r
    Next c
    AsSheet = sheet
End Function

' Both ledgers' rows, one under the other.
Private Function Joined(ByVal first As Variant, ByVal second As Variant) As Variant
    Dim both() As Variant, r As Long, c As Long, n As Long
    ReDim both(1 To UBound(first, 1) + UBound(second, 1), 1 To 20)
    For r = 1 To UBound(first, 1)
        n = n + 1
        For c = 1 To 20: both(n, c) = first(r, c): Next c
    Next r
    For r = 1 To UBound(second, 1)
        n = n + 1
        For c = 1 To 20: both(n, c) = second(r, c): Next c
    Next r
    Joined = both
End Function

Private Function Serials(ByVal rows As Variant) As String
    Dim r As Long
    For r = 1 To UBound(rows, 1)
        Serials = Serials & rows(r, 12) & " "
    Next r
End Function

Private Function Gaps(ByVal rows As Variant) As String
    Dim r As Long
    For r = 1 To UBound(rows, 1)
        If rows(r, 20) Then Gaps = Gaps & "G" Else Gaps = Gaps & "."
    Next r
End Function

Private Function LedgerError(ByVal history As String, ByVal idm As String, ByVal ledger As Variant) As String
    Dim t As Variant
    On Error Resume Next
    t = PelkartLedgerRows(history, idm, ledger)
    LedgerError = Err.Number & "|" & Err.Source & "|" & Err.Description
    Err.Clear
End Function

Private Const CARD_A As String = "0101012EA40B3C7E"
Private Const CARD_B As String = "01140F0D23042F77"

Public Sub LedgerReads()
    Dim first As Variant, second As Variant, t As Variant, h As String, c As Long, ledger As Variant
    ' The first read: entries 100 to 119, oldest first, the IDm in capitals.
    h = ReadOf(119, 20)
    first = PelkartLedgerRows(h, LCase$(CARD_A))
    Check "first read: twenty rows of twenty columns", UBound(first, 1) & " " & UBound(first, 2), "20 20"
    Check "first read: oldest first", Serials(first), "100 101 102 103 104 105 106 107 108 109 110 111 112 113 " & _
          "114 115 116 117 118 119 "
    Check "first read: the IDm in capitals", first(1, 1), CARD_A
    Check "first read: no gap", Gaps(first), String$(20, ".")
    Check "first read: the oldest has no amount (nothing older known)", IsEmpty(first(1, 10)), True
    Check "first read: the next one's amount", first(2, 10), -10
    Check "first read: the balance after entry 119", first(20, 11), 6000 - 1190
    t = PelkartHistoryTable(h, False)
    For c = 1 To 18
        Check "first read: column " & (c + 1) & " is the history table's", first(20, c + 1), t(1, c)
    Next c
    Check "first read: the gap column is a Boolean", TypeName(first(1, 20)), "Boolean"

    ' The next read overlaps it: entries 105 to 124; the ledger as a sheet
    ' gives it back, numbers as Doubles, under its header and above a blank.
    ledger = AsSheet(first)
    second = PelkartLedgerRows(ReadOf(124, 20), CARD_A, ledger)
    Check "overlapping read: the five new entries, oldest first", Serials(second), "120 121 122 123 124 "
    Check "overlapping read: each with its amount", second(1, 10) & " " & second(5, 10), "-10 -10"
    Check "overlapping read: no gap", Gaps(second), "....."

    ' The same read again: nothing new.
    Check "the same read again", IsEmpty(PelkartLedgerRows(ReadOf(124, 20), CARD_A, AsSheet(Joined(first, second)))), True
    ' The ledger's IDm in small letters holds the same entries.
    ledger = AsSheet(first)
    For c = 2 To UBound(ledger, 1) - 1
        ledger(c, 1) = LCase$(ledger(c, 1))
    Next c
    Check "an IDm in small letters in the ledger", IsEmpty(PelkartLedgerRows(h, CARD_A, ledger)), True

    ' Another card, the same entries: all new, for its own IDm.
    t = PelkartLedgerRows(h, CARD_B, AsSheet(first))
    Check "another card: all twenty", UBound(t, 1) & " " & t(1, 1) & " " & t(20, 1), "20 " & CARD_B & " " & CARD_B
    Check "another card: no gap, no amount for its oldest", Gaps(t) & IsEmpty(t(1, 10)), String$(20, ".") & "True"

    ' Entries lost: the ledger ends at 119, the card now holds 131 to 150.
    t = PelkartLedgerRows(ReadOf(150, 20), CARD_A, AsSheet(first))
    Check "a gap: twenty new rows", Serials(t), "131 132 133 134 135 136 137 138 139 140 141 142 143 144 145 " & _
          "146 147 148 149 150 "
    Check "a gap: marked on the oldest alone", Gaps(t), "G" & String$(19, ".")
    Check "a gap: the oldest's amount unknown", IsEmpty(t(1, 10)), True

    ' Block 19 joined to the ledger: the card holds 120 to 139, the ledger 119.
    t = PelkartLedgerRows(ReadOf(139, 20), CARD_A, AsSheet(first))
    Check "block 19 joined: its amount from the ledger's 119", t(1, 12) & " " & t(1, 10), "120 -10"
    Check "block 19 joined: no gap", Gaps(t), String$(20, ".")

    ' A new card with five entries: the oldest's older block is unused.
    t = PelkartLedgerRows(ReadOf(4, 5), CARD_B)
    Check "five entries", Serials(t) & IsEmpty(t(1, 10)) & " " & t(2, 10), "0 1 2 3 4 True -10"
    Check "no entry at all", IsEmpty(PelkartLedgerRows(String$(640, "0"), CARD_B)), True
    Check "Empty as the ledger", UBound(PelkartLedgerRows(h, CARD_A, Empty), 1), 20
End Sub

Public Sub LedgerHeaderAndErrors()
    Dim t As Variant, bad As Variant, h As String, rows As Variant
    t = PelkartLedgerHeader()
    Check "header: 1 x 20", UBound(t, 1) & " " & UBound(t, 2) & " " & LBound(t, 1) & LBound(t, 2), "1 20 11"
    Check "header: IDm, the table's, gap", t(1, 1) & "|" & t(1, 2) & "|" & t(1, 12) & "|" & t(1, 19) & "|" & t(1, 20), _
          "IDm|Entry|Serial|Exit station name|gap"
    t = PelkartLedgerHeader(True)
    Check "header in Japanese", t(1, 1) & "|" & t(1, 3) & "|" & t(1, 20), "IDm|" & U("65E5 4ED8") & "|" & U("6B20 843D")

    h = ReadOf(119, 20)
    CheckError "history of 31 digits", LedgerError(Left$(h, 31), CARD_A, Empty), "PelkartLedgerRows", _
               "not a whole number of 32-digit blocks"
    CheckError "an IDm of 15 digits", LedgerError(h, Left$(CARD_A, 15), Empty), "PelkartLedgerRows", _
               "the IDm must be 16 hex digits; the text has 15 characters"
    CheckError "an IDm with a G", LedgerError(h, "G" & Mid$(CARD_A, 2), Empty), "PelkartLedgerRows", "not a hex digit"
    CheckError "a ledger of one dimension", LedgerError(h, CARD_A, Array(1, 2, 3)), "PelkartLedgerRows", _
               "it has one dimension"
    CheckError "a ledger that is a number", LedgerError(h, CARD_A, 7), "PelkartLedgerRows", "must be a 2-D array"
    ReDim bad(1 To 2, 1 To 19)
    CheckError "a ledger of 19 columns", LedgerError(h, CARD_A, bad), "PelkartLedgerRows", "19 columns"
    rows = AsSheet(PelkartLedgerRows(h, CARD_A))
    rows(3, 12) = "abc"
    CheckError "a serial that is text", LedgerError(h, CARD_A, rows), "PelkartLedgerRows", _
               "ledger row 3: the serial (column 12)"
    rows = AsSheet(PelkartLedgerRows(h, CARD_A))
    rows(4, 11) = 12.5
    CheckError "a balance with a fraction", LedgerError(h, CARD_A, rows), "PelkartLedgerRows", _
               "ledger row 4: the balance (column 11)"
    ' Another card's rows are passed over, whatever they hold.
    rows = AsSheet(PelkartLedgerRows(h, CARD_B))
    rows(3, 12) = "abc"
    Check "another card's rows are not read", LedgerError(h, CARD_A, rows), "0||"
End Sub
