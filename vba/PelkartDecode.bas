Attribute VB_Name = "PelkartDecode"
' PelkartDecode: turn the hex texts that Pelkart.dll returns for a Japanese
' stored-fare transit card into numbers, dates and names.
'
'   PelkartBalanceYen(balanceBlock)        the balance in yen, from the
'                                          balance block (32 hex digits)
'   PelkartHistoryTable(historyText, [withHeader], [japanese])
'                                          the usage history as a table for a
'                                          worksheet: a 2-D array, both bounds
'                                          from 1, one row per used entry
'   PelkartMachineName(code, [japanese])   the name of a terminal type (byte 0)
'   PelkartProcessName(code, [japanese])   the name of a process type (byte 1)
'
' The module stands alone: it calls no DLL and needs no reference, so it also
' decodes texts saved earlier. Import it beside Pelkart.bas (Excel or Access
' VBA, 32- or 64-bit, or VB6); the two modules share no names.
'
' The columns of PelkartHistoryTable, block 0 (the newest entry) first:
'    1 Entry          block number 0 to 19 (Long)
'    2 Date           Date from bytes 4-5; Empty if the month or day is impossible
'    3 Machine        byte 0, two hex digits
'    4 Machine name   "" for a code this module does not know
'    5 Process        byte 1, two hex digits
'    6 Process name   "" for a code this module does not know
'    7 Entry station  train rows: bytes 6-7, four hex digits (line code, then
'                     station code); "" on every other row
'    8 Exit station   train rows: bytes 8-9, four hex digits; "" on other rows
'    9 Amount         this balance minus the next older entry's (Long): negative
'                     for a fare or a purchase, positive for a charge; Empty for
'                     block 19 and where the next older entry is unused or missing
'   10 Balance        bytes 10-11, low byte first (Long, yen)
'   11 Serial         bytes 12-14 (Long)
'   12 Region         byte 15 (Long)
'   13 Raw            the block's 32 hex digits, uppercase
'   14 Row kind       what bytes 6-9 hold (see below): "train", "bus", "shop",
'                     or "" where this module does not know
'   15 Bytes 6-7      four hex digits, on every row
'   16 Bytes 8-9      four hex digits, on every row
' Unused entries (all-zero blocks) get no row. Row 1 is the header when
' withHeader is True (the default): English texts, or Japanese ones when
' japanese is True; the names and row kinds follow the same choice. A text of
' fewer than twenty blocks, as a failed read leaves it, is decoded as far as
' it goes, and an empty text is no error. With withHeader:=False and no used
' entry the result is Empty, not an array: test it with IsEmpty before using
' UBound.
'
' Earlier versions of this module gave the first 13 columns alone, and columns
' 7 and 8 held bytes 6-9 on every row, though they are stations on train rows
' only: a shop row's or a bus row's bytes 6-9 now stand in columns 15 and 16,
' whatever the row, and columns 1 to 13 keep their places.
'
' What bytes 6-9 hold depends on the row (column 14), decided from the
' terminal type (byte 0) and the process type (byte 1), the first rule that
' fits:
'   "bus"    terminal 05 (bus terminal), or process 0D or 0F (bus fare) on any
'            terminal: bytes 6-7 are the bus operator, bytes 8-9 the stop
'   "shop"   terminal C7 (shop terminal) or C8 (vending machine): bytes 6-7
'            are the time of day and bytes 8-9 the terminal, as some sources
'            read them (disputed: left as hex, not decoded)
'   "train"  a railway machine: terminal 03, 04, 07, 08, 09, 12, 16, 17, 18,
'            19, 1A, 1C, 1D or 1F (fare adjustment, portable, ticket, charge
'            and ticket office machines, gates): bytes 6-7 are the entry
'            station (or the machine's own), line code then station code, and
'            bytes 8-9 the exit station (0000 where there is none)
'   ""       any other terminal (46 and 48 bank terminals, 1B mobile phone, a
'            code not listed): what bytes 6-9 hold is not known
'
' In Excel, format the code columns (3, 5, 7, 8, 13, 15 and 16) as text before
' the table goes into them, as the example below does: Excel reads a text like
' 0110 as the number 110, and 1E05 as 100000.
'
' The layout decoded here is the commonly published one; the card standard
' itself is not public and real cards vary. Station codes are left as hex
' (no open list of names exists), and the Raw column keeps the whole block:
' show it beside what is decoded.
'
' Bad input raises run-time error 5 (invalid procedure call or argument),
' with a description naming the function and the fault: a length that is not
' a whole number of 32-digit blocks, more than 20 blocks, a character that is
' not a hex digit (with its position), and for PelkartBalanceYen anything but
' exactly one block. Lowercase hex digits are accepted.
'
' Example (with Pelkart.bas), on the active worksheet:
'   Sub ShowCardHistory()
'       Dim balance As String, history As String, idm As String, t As Variant
'       If PelkartLoad(ThisWorkbook.Path) <> 0 Then MsgBox "Pelkart.dll not loaded": Exit Sub
'       If PelkartOpen() <> PELKART_OK Then MsgBox "No reader": Exit Sub
'       If PelkartReadBalance(balance, idm) = PELKART_OK Then Range("A1").Value = PelkartBalanceYen(balance)
'       PelkartReadHistory history, idm       ' a failed read leaves fewer blocks
'       PelkartClose
'       t = PelkartHistoryTable(history, japanese:=True)
'       Range("C:C,E:E,G:H,M:M,O:P").NumberFormat = "@"   ' the codes stay text
'       Range("A3").Resize(UBound(t, 1), UBound(t, 2)).Value = t
'       Range("B:B").NumberFormat = "yyyy/mm/dd"
'   End Sub
'
' This file is plain ASCII: the Japanese texts are built from their Unicode
' code points with ChrW, so they come out right whatever code page imports
' it. Hex digits are decoded one at a time, never through "&H" texts, whose
' sign VBA and other Basics read differently.
Option Explicit

Private Const HEX_DIGITS As String = "0123456789ABCDEF"
Private Const BLOCK_DIGITS As Long = 32
Private Const HISTORY_BLOCKS As Long = 20
Private Const TABLE_COLUMNS As Long = 16

' Row kinds (column 14): what bytes 6-9 of a history block hold.
Private Const KIND_UNKNOWN As Long = 0
Private Const KIND_TRAIN As Long = 1
Private Const KIND_BUS As Long = 2
Private Const KIND_SHOP As Long = 3

' ---- Public functions ----------------------------------------------------

' The balance in yen: bytes 11 (low) and 12 (high) of the balance block.
Public Function PelkartBalanceYen(ByVal balanceBlock As String) As Long
    If Len(balanceBlock) <> BLOCK_DIGITS Then
        Err.Raise 5, "PelkartBalanceYen", "PelkartBalanceYen: the balance block must be one block of " & _
            BLOCK_DIGITS & " hex digits; the text has " & Len(balanceBlock) & " characters"
    End If
    balanceBlock = CheckedHex(balanceBlock, 1, "PelkartBalanceYen")
    PelkartBalanceYen = ByteAt(balanceBlock, 11) + 256& * ByteAt(balanceBlock, 12)
End Function

' The usage history as a table (see the columns above).
Public Function PelkartHistoryTable(ByVal historyText As String, Optional ByVal withHeader As Boolean = True, _
                                    Optional ByVal japanese As Boolean = False) As Variant
    Dim blockCount As Long, n As Long, usedCount As Long, r As Long, rowCount As Long
    Dim balance As Long, amount As Long, serial As Long, kind As Long
    Dim blocks() As String, isUsed() As Boolean
    Dim grid() As Variant

    historyText = CheckedHex(historyText, HISTORY_BLOCKS, "PelkartHistoryTable")
    blockCount = Len(historyText) \ BLOCK_DIGITS

    ' One spare slot past the last block, always unused: the oldest block read
    ' (block 19 at most) has no older entry, and so no amount.
    ReDim blocks(0 To blockCount)
    ReDim isUsed(0 To blockCount)
    For n = 0 To blockCount - 1
        blocks(n) = Mid$(historyText, n * BLOCK_DIGITS + 1, BLOCK_DIGITS)
        isUsed(n) = (blocks(n) <> String$(BLOCK_DIGITS, "0"))
        If isUsed(n) Then usedCount = usedCount + 1
    Next n

    rowCount = usedCount
    If withHeader Then rowCount = rowCount + 1
    If rowCount = 0 Then
        PelkartHistoryTable = Empty
        Exit Function
    End If

    ReDim grid(1 To rowCount, 1 To TABLE_COLUMNS)
    r = 0
    If withHeader Then
        r = 1
        For n = 1 To TABLE_COLUMNS
            grid(1, n) = HeaderText(n, japanese)
        Next n
    End If

    For n = 0 To blockCount - 1
        If isUsed(n) Then
            r = r + 1
            grid(r, 1) = n
            grid(r, 2) = HistoryDate(blocks(n))
            grid(r, 3) = Mid$(blocks(n), 1, 2)
            grid(r, 4) = PelkartMachineName(ByteAt(blocks(n), 0), japanese)
            grid(r, 5) = Mid$(blocks(n), 3, 2)
            grid(r, 6) = PelkartProcessName(ByteAt(blocks(n), 1), japanese)
            kind = RowKind(blocks(n))
            If kind = KIND_TRAIN Then
                grid(r, 7) = Mid$(blocks(n), 13, 4)
                grid(r, 8) = Mid$(blocks(n), 17, 4)
            Else
                grid(r, 7) = ""
                grid(r, 8) = ""
            End If
            ' Sums go through Long variables: some Basics give a Double for
            ' Long arithmetic stored straight into a Variant.
            balance = HistoryBalance(blocks(n))
            If isUsed(n + 1) Then
                amount = balance - HistoryBalance(blocks(n + 1))
                grid(r, 9) = amount
            End If
            grid(r, 10) = balance
            serial = 65536 * ByteAt(blocks(n), 12) + 256& * ByteAt(blocks(n), 13) + ByteAt(blocks(n), 14)
            grid(r, 11) = serial
            grid(r, 12) = ByteAt(blocks(n), 15)
            grid(r, 13) = blocks(n)
            grid(r, 14) = KindText(kind, japanese)
            grid(r, 15) = Mid$(blocks(n), 13, 4)
            grid(r, 16) = Mid$(blocks(n), 17, 4)
        End If
    Next n
    PelkartHistoryTable = grid
End Function

' The name of a terminal (machine) type, byte 0 of a history block, as
' commonly published; "" for a code not listed.
Public Function PelkartMachineName(ByVal code As Long, Optional ByVal japanese As Boolean = False) As String
    Dim english As String, points As String
    Select Case code
        Case &H3: english = "fare adjustment machine": points = "7CBE 7B97 6A5F"
        Case &H4: english = "portable terminal": points = "643A 5E2F 578B 7AEF 672B"
        Case &H5: english = "bus terminal": points = "8ECA 8F09 7AEF 672B"
        Case &H7, &H8, &H12: english = "ticket machine": points = "5238 58F2 6A5F"
        Case &H9: english = "charge machine": points = "5165 91D1 6A5F"
        Case &H16: english = "ticket gate": points = "6539 672D 6A5F"
        Case &H17: english = "simple ticket gate": points = "7C21 6613 6539 672D 6A5F"
        Case &H18, &H19: english = "ticket office terminal": points = "7A93 53E3 7AEF 672B"
        Case &H1A: english = "gate terminal": points = "6539 672D 7AEF 672B"
        Case &H1B: english = "mobile phone (disputed)": points = "643A 5E2F 96FB 8A71"
        Case &H1C: english = "transfer fare adjustment machine": points = "4E57 7D99 7CBE 7B97 6A5F"
        Case &H1D: english = "transfer gate": points = "9023 7D61 6539 672D 6A5F"
        Case &H1F: english = "simple charge machine": points = "7C21 6613 5165 91D1 6A5F"
        Case &H46, &H48: english = "bank terminal (charge)": points = "9280 884C 7CFB 7AEF 672B"
        Case &HC7: english = "shop terminal": points = "7269 8CA9 7AEF 672B"
        Case &HC8: english = "vending machine": points = "81EA 8CA9 6A5F"
    End Select
    If japanese Then PelkartMachineName = FromCodePoints(points) Else PelkartMachineName = english
End Function

' The name of a process type, byte 1 of a history block, as commonly
' published; "" for a code not listed.
Public Function PelkartProcessName(ByVal code As Long, Optional ByVal japanese As Boolean = False) As String
    Dim english As String, points As String
    Select Case code
        Case &H1: english = "fare": points = "904B 8CC3 652F 6255"
        Case &H2: english = "charge": points = "30C1 30E3 30FC 30B8"
        Case &H3: english = "ticket purchase": points = "5238 8CFC 5165"
        Case &H4: english = "fare adjustment": points = "7CBE 7B97"
        Case &H5: english = "entry fare adjustment": points = "5165 5834 7CBE 7B97"
        Case &H6: english = "exit at the ticket office": points = "7A93 53E3 51FA 5834"
        Case &H7: english = "new card": points = "65B0 898F 767A 884C"
        Case &H8: english = "deduction at the ticket office": points = "7A93 53E3 63A7 9664"
        Case &HD, &HF: english = "bus fare": points = "30D0 30B9 904B 8CC3"
        Case &H11: english = "reissue": points = "518D 767A 884C"
        Case &H13: english = "express fare": points = "7279 6025 6599 91D1"
        Case &H14: english = "auto-charge at entry": points = "5165 5834 6642 30AA 30FC 30C8 30C1 30E3 30FC 30B8"
        Case &H15: english = "auto-charge at exit": points = "51FA 5834 6642 30AA 30FC 30C8 30C1 30E3 30FC 30B8"
        Case &H1F: english = "bus charge": points = "30D0 30B9 30C1 30E3 30FC 30B8"
        Case &H46: english = "purchase": points = "7269 8CA9"
        Case &H48: english = "bonus charge": points = "7279 5178 30C1 30E3 30FC 30B8"
        Case &H49: english = "charge at a shop": points = "30EC 30B8 30C1 30E3 30FC 30B8"
        Case &H4A: english = "purchase cancelled": points = "7269 8CA9 53D6 6D88"
        Case &H4B: english = "purchase at entry": points = "5165 5834 7269 8CA9"
        Case &HC6: english = "purchase, part cash": points = "73FE 91D1 4F75 7528 7269 8CA9"
        Case &HCB: english = "purchase at entry, part cash": points = "5165 5834 73FE 91D1 4F75 7528 7269 8CA9"
        Case &H84: english = "fare adjustment, other operator": points = "4ED6 793E 7CBE 7B97"
        Case &H85: english = "entry fare adjustment, other operator": points = "4ED6 793E 5165 5834 7CBE 7B97"
    End Select
    If japanese Then PelkartProcessName = FromCodePoints(points) Else PelkartProcessName = english
End Function

' ---- Helpers ---------------------------------------------------------------

' The text in uppercase, once it is known to hold whole 32-digit blocks of
' hex digits, at most maxBlocks of them. Raises error 5 in the name of
' functionName otherwise.
Private Function CheckedHex(ByVal hexText As String, ByVal maxBlocks As Long, ByVal functionName As String) As String
    Dim i As Long, c As String, shown As String
    If Len(hexText) Mod BLOCK_DIGITS <> 0 Then
        Err.Raise 5, functionName, functionName & ": the text has " & Len(hexText) & _
            " characters, not a whole number of " & BLOCK_DIGITS & "-digit blocks"
    End If
    If Len(hexText) \ BLOCK_DIGITS > maxBlocks Then
        Err.Raise 5, functionName, functionName & ": the text holds " & Len(hexText) \ BLOCK_DIGITS & _
            " blocks, more than " & maxBlocks
    End If
    For i = 1 To Len(hexText)
        c = Mid$(hexText, i, 1)
        If InStr(1, HEX_DIGITS & "abcdef", c, vbBinaryCompare) = 0 Then
            shown = "U+" & Right$("000" & Hex$(AscW(c) And &HFFFF&), 4)
            If c >= " " Then shown = """" & c & """, " & shown
            Err.Raise 5, functionName, functionName & ": character " & i & " (" & shown & ") is not a hex digit"
        End If
    Next i
    CheckedHex = UCase$(hexText)
End Function

' Byte k (0 to 15) of a block of uppercase hex digits.
Private Function ByteAt(ByVal block As String, ByVal k As Long) As Long
    ByteAt = 16 * (InStr(1, HEX_DIGITS, Mid$(block, 2 * k + 1, 1), vbBinaryCompare) - 1) + _
             (InStr(1, HEX_DIGITS, Mid$(block, 2 * k + 2, 1), vbBinaryCompare) - 1)
End Function

' The balance after a history entry: bytes 10 (low) and 11 (high).
Private Function HistoryBalance(ByVal block As String) As Long
    HistoryBalance = ByteAt(block, 10) + 256& * ByteAt(block, 11)
End Function

' The date of a history entry from bytes 4-5, or Empty when the month or
' the day cannot be (DateSerial would roll Feb 30 over into March).
Private Function HistoryDate(ByVal block As String) As Variant
    Dim bits As Long, y As Long, m As Long, d As Long, lastDay As Long
    bits = 256& * ByteAt(block, 4) + ByteAt(block, 5)
    y = 2000 + bits \ 512
    m = (bits \ 32) And 15
    d = bits And 31
    Select Case m
        Case 4, 6, 9, 11: lastDay = 30
        Case 2
            If (y Mod 4 = 0 And y Mod 100 <> 0) Or y Mod 400 = 0 Then lastDay = 29 Else lastDay = 28
        Case 1, 3, 5, 7, 8, 10, 12: lastDay = 31
        Case Else: lastDay = 0
    End Select
    If d >= 1 And d <= lastDay Then HistoryDate = DateSerial(y, m, d) Else HistoryDate = Empty
End Function

' The text of header column n (1 to 16).
Private Function HeaderText(ByVal n As Long, ByVal japanese As Boolean) As String
    Dim english As String, points As String
    Select Case n
        Case 1: english = "Entry": points = "756A 53F7"
        Case 2: english = "Date": points = "65E5 4ED8"
        Case 3: english = "Machine": points = "7AEF 672B"
        Case 4: english = "Machine name": points = "7AEF 672B 540D"
        Case 5: english = "Process": points = "51E6 7406"
        Case 6: english = "Process name": points = "51E6 7406 540D"
        Case 7: english = "Entry station": points = "5165 5834 99C5"
        Case 8: english = "Exit station": points = "51FA 5834 99C5"
        Case 9: english = "Amount": points = "91D1 984D"
        Case 10: english = "Balance": points = "6B8B 9AD8"
        Case 11: english = "Serial": points = "9023 756A"
        Case 12: english = "Region": points = "5730 57DF"
        Case 13: english = "Raw": points = "751F 30C7 30FC 30BF"
        Case 14: english = "Row kind": points = "7A2E 5225"
        Case 15: english = "Bytes 6-7": points = "30D0 30A4 30C8 0036 002D 0037"
        Case 16: english = "Bytes 8-9": points = "30D0 30A4 30C8 0038 002D 0039"
    End Select
    If japanese Then HeaderText = FromCodePoints(points) Else HeaderText = english
End Function

' A text from Unicode code points written as four hex digits each,
' separated by single spaces: "65E5 4ED8" gives the two characters of a date.
Private Function FromCodePoints(ByVal points As String) As String
    Dim i As Long, k As Long, codePoint As Long, built As String
    For i = 1 To Len(points) Step 5
        codePoint = 0
        For k = 0 To 3
            codePoint = 16 * codePoint + InStr(1, HEX_DIGITS, Mid$(points, i + k, 1), vbBinaryCompare) - 1
        Next k
        built = built & ChrW(codePoint)
    Next i
    FromCodePoints = built
End Function

' ---- Row kinds ---------------------------------------------------------------

' What bytes 6-9 of a history block hold, from its terminal type (byte 0) and
' process type (byte 1): the rule in the notes at the top, in its order.
Private Function RowKind(ByVal block As String) As Long
    Dim process As Long
    process = ByteAt(block, 1)
    Select Case ByteAt(block, 0)
        Case &H5: RowKind = KIND_BUS
        Case &HC7, &HC8: RowKind = KIND_SHOP
        Case &H3, &H4, &H7, &H8, &H9, &H12, &H16, &H17, &H18, &H19, &H1A, &H1C, &H1D, &H1F: RowKind = KIND_TRAIN
        Case Else: RowKind = KIND_UNKNOWN
    End Select
    If process = &HD Or process = &HF Then RowKind = KIND_BUS
End Function

Private Function KindText(ByVal kind As Long, ByVal japanese As Boolean) As String
    Dim english As String, points As String
    Select Case kind
        Case KIND_TRAIN: english = "train": points = "9244 9053"
        Case KIND_BUS: english = "bus": points = "30D0 30B9"
        Case KIND_SHOP: english = "shop": points = "7269 8CA9"
    End Select
    If japanese Then KindText = FromCodePoints(points) Else KindText = english
End Function
