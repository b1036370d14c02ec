Attribute VB_Name = "PelkartDecode"
' PelkartDecode: turn the hex texts that Pelkart.dll returns for a Japanese
' stored-fare transit card into numbers, dates and names.
'
'   PelkartBalanceYen(balanceBlock)        the balance in yen, from the
'                                          balance block (32 hex digits)
'   PelkartHistoryTable(historyText, [withHeader], [japanese], [stations])
'                                          the usage history as a table for a
'                                          worksheet: a 2-D array, both bounds
'                                          from 1, one row per used entry
'   PelkartMachineName(code, [japanese])   the name of a terminal type (byte 0)
'   PelkartProcessName(code, [japanese])   the name of a process type (byte 1)
'   PelkartStationName(regionCode, lineCode, stationCode, stations)
'                                          a station's name from the user's
'                                          station table; "" when not in it
'   PelkartLedgerRows(history, idm, [ledger], [japanese], [stations])
'                                          the history's entries a ledger does
'                                          not hold yet, oldest first, each
'                                          with its IDm and whether entries
'                                          were lost before it
'   PelkartLedgerHeader([japanese])        the ledger's titles
'
' and for a plain service of any card (PelkartReadBlocks' blocks):
'   PelkartBlocks(blocksText)              the blocks as an array of texts of
'                                          32 hex digits, indexed from 0
'   PelkartBlockText(blocksText, [firstByte], [byteCount], [shiftJis])
'                                          bytes of the blocks as text: ASCII
'                                          (the digits of a staff or student
'                                          number), or Shift_JIS (Japanese)
'   PelkartLiteSTable(userBlocks, [idBlock], [withHeader], [japanese])
'                                          a FeliCa Lite-S card's user blocks
'                                          and ID block as a table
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
'   17 Entry station name   train rows: the name of the entry station (region,
'                     byte 6, byte 7) in the stations given; "" when it is not
'                     there, on other rows, and when no stations are given
'   18 Exit station name    the same for the exit station (bytes 8, 9)
' Unused entries (all-zero blocks) get no row. Row 1 is the header when
' withHeader is True (the default): English texts, or Japanese ones when
' japanese is True; the names and row kinds follow the same choice. A text of
' fewer than twenty blocks, as a failed read leaves it, is decoded as far as
' it goes, and an empty text is no error. With withHeader:=False and no used
' entry the result is Empty, not an array: test it with IsEmpty before using
' UBound.
'
' Columns 7 and 8 are stations, and are filled on train rows alone; bytes 6-9
' of every row, whatever it is, stand in columns 15 and 16, so that a shop's
' or a bus stop's codes are never taken for stations.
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
' itself is not public and real cards vary. The Raw column keeps the whole
' block: show it beside what is decoded.
'
' Station names. Pelkart ships no station data: no open list of the station
' codes is known to us, so the user keeps a table of the stations they meet
' (a row's date and amount, matched with a receipt or with the history a
' ticket machine prints, tell which station its codes stand for).
' PelkartStationName and PelkartHistoryTable take the table as stations:
'   - a worksheet range, or its Value (Worksheets("Stations").Range("A1:D300")
'     or .Range("A1:D300").Value), or a 2-D array built in code, any bounds;
'   - or the path of a CSV file (see below).
' Its columns are region, line code, station code and name; columns after the
' fourth are ignored. A code is hex text of one or two digits ("01", "1C",
' "1c", spaces around it ignored) or a whole number (1, 28): in a worksheet,
' format the code columns as text before typing hex codes, or Excel turns a
' typed 10 into the number ten, which is not hex 10 (sixteen). Regions are 0
' to 3, lines and stations 0 to 255 (FF). A first row none of whose three
' codes reads as a code (such as region, line, station, name) is a header and
' is skipped; so is every row whose four cells are empty. The same region,
' line and station twice with different names is an error 5 naming both rows;
' the same station twice with the same name is accepted. A station not in the
' table gives "", never an error. Each call reads the whole table afresh:
' PelkartHistoryTable reads it once for all its rows, which is cheaper than
' PelkartStationName in every row, and a bounded range (A1:D300) is cheaper
' than whole columns (A:D).
'
' The region: byte 15 holds the region of the entry station in bits 7-6 and
' of the exit station in bits 5-4, as some sources read it (others read the
' whole byte as one region, as column 12 shows it). PelkartHistoryTable looks
' up the entry station in region (byte 15 \ 64) and the exit station in
' region ((byte 15 \ 16) And 3); the same from column 12: Region \ 64 and
' (Region \ 16) And 3.
'
' The CSV file: UTF-8, with or without a byte-order mark (Excel's "CSV UTF-8
' (Comma delimited)"); fields separated by commas, a field in double quotes
' where it holds a comma, with "" for a quote in it; lines ending in CRLF, LF
' or CR; the file may be open in Excel meanwhile. Every code in a file is hex
' text. Excel's plain "CSV" is written in the system's code page (Shift_JIS
' on Japanese Windows) and is refused with error 5, as are UTF-16 files: save
' the file as CSV UTF-8. For example:
'   region,line,station,name
'   0,01,1C,<the station's name>
'
' Bad input raises run-time error 5 (invalid procedure call or argument),
' with a description naming the function and the fault: a length that is not
' a whole number of 32-digit blocks, more than 20 blocks, a character that is
' not a hex digit (with its position), and for PelkartBalanceYen anything but
' exactly one block. Lowercase hex digits are accepted. The stations, when
' given, are checked whether or not a row needs them: a code that is not one
' or is out of range, a row without a name or of fewer than four cells, a
' duplicate (with its rows, or lines of the file), a file that cannot be read
' or is not UTF-8, and anything that is no range, 2-D array or path.
'
' Example (with Pelkart.bas), on the active worksheet, with a worksheet named
' Stations holding the station table:
'   Sub ShowCardHistory()
'       Dim balance As String, history As String, idm As String, t As Variant
'       If PelkartLoad(ThisWorkbook.Path) <> 0 Then MsgBox "Pelkart.dll not loaded": Exit Sub
'       If PelkartOpen() <> PELKART_OK Then MsgBox "No reader": Exit Sub
'       If PelkartReadBalance(balance, idm) = PELKART_OK Then Range("A1").Value = PelkartBalanceYen(balance)
'       PelkartReadHistory history, idm       ' a failed read leaves fewer blocks
'       PelkartClose
'       t = PelkartHistoryTable(history, japanese:=True, stations:=Worksheets("Stations").Range("A1:D300"))
'       Range("C:C,E:E,G:H,M:M,O:P").NumberFormat = "@"   ' the codes stay text
'       Range("A3").Resize(UBound(t, 1), UBound(t, 2)).Value = t
'       Range("B:B").NumberFormat = "yyyy/mm/dd"
'   End Sub
' Or, from a CSV file: PelkartStationName(0, "01", "1C", ThisWorkbook.Path & "\stations.csv").
'
' This file is plain ASCII: the Japanese texts are built from their Unicode
' code points with ChrW, so they come out right whatever code page imports
' it. Hex digits are decoded one at a time, never through "&H" texts, whose
' sign VBA and other Basics read differently.
Option Explicit

Private Const HEX_DIGITS As String = "0123456789ABCDEF"
Private Const BLOCK_DIGITS As Long = 32
Private Const HISTORY_BLOCKS As Long = 20
Private Const TABLE_COLUMNS As Long = 18

' Row kinds (column 14): what bytes 6-9 of a history block hold.
Private Const KIND_UNKNOWN As Long = 0
Private Const KIND_TRAIN As Long = 1
Private Const KIND_BUS As Long = 2
Private Const KIND_SHOP As Long = 3

' A read of a plain service gives at most 32 blocks; a text of blocks put
' together from several reads holds at most a service's 256.
Private Const SERVICE_BLOCKS As Long = 256
' A FeliCa Lite-S card: user blocks 0 to 13, its ID block 0x82.
Private Const LITE_S_USER_BLOCKS As Long = 14
Private Const LITE_S_ID_BLOCK As Long = &H82
' The locale whose code page (932) is Shift_JIS, for StrConv.
Private Const JAPANESE_LOCALE As Long = &H411

' Station keys: region (0 to 3) * 65536 + line * 256 + station.
Private Const STATION_KEYS As Long = 262144
Private Const CODE_FORMS As String = "one or two hex digits, or a whole number"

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
                                    Optional ByVal japanese As Boolean = False, _
                                    Optional ByVal stations As Variant) As Variant
    Dim blockCount As Long, n As Long, usedCount As Long, r As Long, rowCount As Long
    Dim balance As Long, amount As Long, serial As Long, kind As Long, regions As Long
    Dim blocks() As String, isUsed() As Boolean
    Dim grid() As Variant
    Dim haveStations As Boolean, stationIndex() As Long, stationNames() As String

    historyText = CheckedHex(historyText, HISTORY_BLOCKS, "PelkartHistoryTable")
    blockCount = Len(historyText) \ BLOCK_DIGITS

    ' The stations are checked even where no row will need them, so that a
    ' fault in the table shows the first time it is handed over.
    If Not IsMissing(stations) Then
        If Not IsEmpty(stations) Then
            LoadStations stations, "PelkartHistoryTable", stationIndex, stationNames
            haveStations = True
        End If
    End If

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
            grid(r, 17) = ""
            grid(r, 18) = ""
            If kind = KIND_TRAIN And haveStations Then
                ' Byte 15: the entry station's region in bits 7-6, the exit's in bits 5-4.
                regions = ByteAt(blocks(n), 15)
                grid(r, 17) = StationAt(stationIndex, stationNames, regions \ 64, _
                                        ByteAt(blocks(n), 6), ByteAt(blocks(n), 7))
                grid(r, 18) = StationAt(stationIndex, stationNames, (regions \ 16) And 3, _
                                        ByteAt(blocks(n), 8), ByteAt(blocks(n), 9))
            End If
        End If
    Next n
    PelkartHistoryTable = grid
End Function

' ---- A ledger of the usage history ----------------------------------------------

' The columns of a ledger row: the IDm, the history table's eighteen, "gap".
Private Const LEDGER_COLUMNS As Long = 20

' The entries of a history read (the twenty blocks' 640 hex digits, as
' PelkartHistoryTable takes them) of the card with this IDm (16 hex digits)
' that the ledger does not hold yet, oldest first, as a 2-D array, both
' bounds from 1, of 20 columns: 1 the IDm (uppercase text); 2 to 19 the
' entry's columns exactly as PelkartHistoryTable gives them (with japanese
' and stations as there); 20 "gap": True when the ledger, or a row before
' it in the same result, holds an older entry of this IDm but not the one
' whose serial is one less (entries were lost between two reads), else
' False. Empty when there is no new entry.
'
' ledger: missing or Empty, or a 2-D array (a worksheet range's .Value) of
' rows this function returned; numbers may come back as Doubles. A row
' whose column 1 is not 16 hex digits (a header, a blank row) is ignored. A
' ledger row holds an entry when its IDm (column 1, in either case) and its
' serial (column 12) are the entry's.
'
' The card keeps twenty entries, so the oldest one read has no older entry
' in the history: its amount (column 10) comes from the ledger's row of the
' same IDm whose serial is one less (this balance minus that one), and is
' Empty when the ledger has none. Raises error 5 for bad input.
'
'     added = PelkartLedgerRows(history, idm, sheet.UsedRange.Value)
'     If Not IsEmpty(added) Then sheet.Cells(lastRow + 1, 1).Resize(UBound(added, 1), 20).Value = added
Public Function PelkartLedgerRows(history As String, idm As String, Optional ledger As Variant, _
                                  Optional japanese As Boolean = False, Optional stations As Variant) As Variant
    Const FN As String = "PelkartLedgerRows"
    Dim table As Variant, known() As Long, knownBalance() As Long, knownCount As Long
    Dim rowCount As Long, r As Long, c As Long, k As Long, serial As Long, newCount As Long
    Dim ledgerRows() As Variant, takenRows() As Long, older As Boolean, previous As Boolean
    Dim stationIndex() As Long, stationNames() As String, historyText As String, cardIdm As String

    historyText = CheckedHex(history, HISTORY_BLOCKS, FN)
    If Len(idm) <> 16 Then
        Err.Raise 5, FN, FN & ": the IDm must be 16 hex digits; the text has " & Len(idm) & " characters"
    End If
    cardIdm = Left$(CheckedHex(idm & String$(BLOCK_DIGITS - 16, "0"), 1, FN), 16)
    If Not IsMissing(stations) Then
        If Not IsEmpty(stations) Then LoadStations stations, FN, stationIndex, stationNames
    End If
    If IsMissing(ledger) Then
        LedgerEntries Empty, cardIdm, FN, known, knownBalance, knownCount
    Else
        LedgerEntries ledger, cardIdm, FN, known, knownBalance, knownCount
    End If

    If IsMissing(stations) Then
        table = PelkartHistoryTable(historyText, False, japanese)
    Else
        table = PelkartHistoryTable(historyText, False, japanese, stations)
    End If
    If IsEmpty(table) Then
        PelkartLedgerRows = Empty
        Exit Function
    End If

    ' Oldest first: the history table's rows run from block 0, the newest.
    rowCount = UBound(table, 1)
    ReDim takenRows(1 To rowCount)
    For r = rowCount To 1 Step -1
        serial = table(r, 11)
        If LedgerHolds(known, knownCount, serial) < 0 Then
            newCount = newCount + 1
            takenRows(newCount) = r
            ' Known from now on: a row after it in the result is not a gap.
            ReDim Preserve known(0 To knownCount)
            ReDim Preserve knownBalance(0 To knownCount)
            known(knownCount) = serial
            knownBalance(knownCount) = table(r, 10)
            knownCount = knownCount + 1
        End If
    Next r
    If newCount = 0 Then
        PelkartLedgerRows = Empty
        Exit Function
    End If

    ReDim ledgerRows(1 To newCount, 1 To LEDGER_COLUMNS)
    For k = 1 To newCount
        r = takenRows(k)
        serial = table(r, 11)
        ledgerRows(k, 1) = cardIdm
        For c = 1 To TABLE_COLUMNS
            ledgerRows(k, c + 1) = table(r, c)
        Next c
        ' The amount of the oldest entry read: from the ledger's entry before it.
        If IsEmpty(ledgerRows(k, 10)) Then
            c = LedgerHolds(known, knownCount - newCount, serial - 1)
            If c >= 0 Then ledgerRows(k, 10) = CLng(table(r, 10)) - knownBalance(c)
        End If
        ' A gap: an older entry known (in the ledger, or a row before this one),
        ' and not the one just before it.
        older = False
        previous = False
        For c = 0 To knownCount - newCount + k - 2
            If known(c) < serial Then older = True
            If known(c) = serial - 1 Then previous = True
        Next c
        ledgerRows(k, LEDGER_COLUMNS) = (older And Not previous)
    Next k
    PelkartLedgerRows = ledgerRows
End Function

' The titles of a ledger row: "IDm", the history table's eighteen, "gap";
' a 1 x 20 array, both bounds from 1.
Public Function PelkartLedgerHeader(Optional ByVal japanese As Boolean = False) As Variant
    Dim titles() As Variant, c As Long
    ReDim titles(1 To 1, 1 To LEDGER_COLUMNS)
    titles(1, 1) = "IDm"
    For c = 1 To TABLE_COLUMNS
        titles(1, c + 1) = HeaderText(c, japanese)
    Next c
    If japanese Then titles(1, LEDGER_COLUMNS) = FromCodePoints("6B20 843D") Else titles(1, LEDGER_COLUMNS) = "gap"
    PelkartLedgerHeader = titles
End Function

' The serials and balances of the ledger's rows of this IDm (uppercase),
' their count in knownCount. A row whose column 1 is not 16 hex digits is
' passed over; a row of this IDm whose serial or balance is not a whole
' number raises error 5 naming the row.
Private Sub LedgerEntries(ByVal ledger As Variant, ByVal idm As String, ByVal functionName As String, _
                          known() As Long, knownBalance() As Long, knownCount As Long)
    Dim r As Long, first As Long, id As String, serialCell As Variant, balanceCell As Variant
    knownCount = 0
    ReDim known(0 To 0)
    ReDim knownBalance(0 To 0)
    If IsMissing(ledger) Then Exit Sub
    If IsEmpty(ledger) Then Exit Sub
    If IsObject(ledger) Then
        Err.Raise 5, functionName, functionName & ": ledger is an object (" & TypeName(ledger) & "): give the " & _
            "range's .Value, a 2-D array"
    End If
    If Not IsArray(ledger) Then
        Err.Raise 5, functionName, functionName & ": ledger must be a 2-D array of the rows " & functionName & _
            " gave (a range's .Value), or Empty"
    End If
    On Error Resume Next
    first = LBound(ledger, 2)
    If Err.Number <> 0 Then
        On Error GoTo 0
        Err.Raise 5, functionName, functionName & ": ledger must be a 2-D array of the rows " & functionName & _
            " gave (a range's .Value); it has one dimension"
    End If
    On Error GoTo 0
    If UBound(ledger, 2) - first + 1 < LEDGER_COLUMNS Then
        Err.Raise 5, functionName, functionName & ": ledger has " & (UBound(ledger, 2) - first + 1) & _
            " columns; a ledger row has " & LEDGER_COLUMNS
    End If
    For r = LBound(ledger, 1) To UBound(ledger, 1)
        If IsLedgerIdm(ledger(r, first)) Then
            id = UCase$(CStr(ledger(r, first)))
            If id = idm Then
                serialCell = ledger(r, first + 11)
                balanceCell = ledger(r, first + 10)
                If Not IsWholeNumber(serialCell) Then
                    Err.Raise 5, functionName, functionName & ": ledger row " & r & ": the serial (column 12) " & _
                        DescribedValue(serialCell) & " is not a whole number"
                End If
                If Not IsWholeNumber(balanceCell) Then
                    Err.Raise 5, functionName, functionName & ": ledger row " & r & ": the balance (column 11) " & _
                        DescribedValue(balanceCell) & " is not a whole number"
                End If
                ReDim Preserve known(0 To knownCount)
                ReDim Preserve knownBalance(0 To knownCount)
                known(knownCount) = CLng(serialCell)
                knownBalance(knownCount) = CLng(balanceCell)
                knownCount = knownCount + 1
            End If
        End If
    Next r
End Sub

' The place in known (0 on) of this serial among its first knownCount, or -1.
Private Function LedgerHolds(known() As Long, ByVal knownCount As Long, ByVal serial As Long) As Long
    Dim k As Long
    For k = 0 To knownCount - 1
        If known(k) = serial Then LedgerHolds = k: Exit Function
    Next k
    LedgerHolds = -1
End Function

' Whether a cell holds an IDm: text of 16 hex digits, in either case.
Private Function IsLedgerIdm(ByVal cell As Variant) As Boolean
    Dim k As Long, text16 As String
    If VarType(cell) <> vbString Then Exit Function
    text16 = UCase$(cell)
    If Len(text16) <> 16 Then Exit Function
    For k = 1 To 16
        If InStr(1, HEX_DIGITS, Mid$(text16, k, 1), vbBinaryCompare) = 0 Then Exit Function
    Next k
    IsLedgerIdm = True
End Function

' Whether a cell holds a whole number (Long, Integer, or a Double as a
' worksheet gives numbers back) within a Long's range.
Private Function IsWholeNumber(ByVal cell As Variant) As Boolean
    Select Case VarType(cell)
        Case vbInteger, vbLong, vbByte
            IsWholeNumber = True
        Case vbDouble, vbSingle, vbCurrency, vbDecimal
            If cell = Int(cell) And cell >= -2147483648# And cell <= 2147483647# Then IsWholeNumber = True
    End Select
End Function

' ---- Plain services ----------------------------------------------------------

' The blocks of a text of blocks (32 hex digits each, as PelkartReadBlocks
' gives them), as an array of Strings indexed 0 to n - 1, each one block's 32
' hex digits in uppercase; Empty for the empty text (a failed read leaves
' one). Raises error 5 for a text that is not whole blocks of hex digits.
'     Dim b As Variant: b = PelkartBlocks(blocks)   ' b(0): the first block read
Public Function PelkartBlocks(ByVal blocksText As String) As Variant
    Dim blockTexts() As String, n As Long, blockCount As Long
    blocksText = CheckedHex(blocksText, SERVICE_BLOCKS, "PelkartBlocks")
    blockCount = Len(blocksText) \ BLOCK_DIGITS
    If blockCount = 0 Then
        PelkartBlocks = Empty
        Exit Function
    End If
    ReDim blockTexts(0 To blockCount - 1)
    For n = 0 To blockCount - 1
        blockTexts(n) = Mid$(blocksText, n * BLOCK_DIGITS + 1, BLOCK_DIGITS)
    Next n
    PelkartBlocks = blockTexts
End Function

' Bytes of a text of blocks as text: byteCount bytes from byte firstByte (0:
' the first byte of the first block; 16: the first of the second block), or
' every byte from firstByte on when byteCount is -1 (the default). The text
' ends at the first NUL byte (00), as a card pads a field with them.
'   shiftJis False: ASCII, each byte a character from 20 (blank) to 7E; another
'                   byte raises error 5 naming it: choose the bytes of the
'                   field with firstByte and byteCount
'   shiftJis True:  Shift_JIS (code page 932), as Japanese cards keep names,
'                   on any Windows whatever its language
'     number = PelkartBlockText(blocks, 0, 10)          ' a staff number's digits
'     owner = PelkartBlockText(blocks, 16, 16, True)    ' a name in the second block
Public Function PelkartBlockText(ByVal blocksText As String, Optional ByVal firstByte As Long = 0, _
                                 Optional ByVal byteCount As Long = -1, _
                                 Optional ByVal shiftJis As Boolean = False) As String
    Const FN As String = "PelkartBlockText"
    Dim byteTotal As Long, lastByte As Long, k As Long, b As Long, taken As Long, bytes() As Byte
    blocksText = CheckedHex(blocksText, SERVICE_BLOCKS, FN)
    byteTotal = Len(blocksText) \ 2
    If firstByte < 0 Or firstByte > byteTotal Then
        Err.Raise 5, FN, FN & ": firstByte " & firstByte & " is outside the text's bytes 0 to " & byteTotal
    End If
    If byteCount = -1 Then byteCount = byteTotal - firstByte
    If byteCount < 0 Or firstByte + byteCount > byteTotal Then
        Err.Raise 5, FN, FN & ": byteCount " & byteCount & " from byte " & firstByte & " goes past the text's " & _
            byteTotal & " bytes (-1: every byte to the end)"
    End If
    lastByte = firstByte + byteCount - 1
    For k = firstByte To lastByte
        b = TextByte(blocksText, k)
        If b = 0 Then Exit For
        If Not shiftJis And (b < &H20 Or b > &H7E) Then
            Err.Raise 5, FN, FN & ": byte " & k & " (" & TwoHex(b) & ") is not a printable ASCII character: " & _
                "pass shiftJis True for Japanese text, or choose the field's bytes with firstByte and byteCount"
        End If
        taken = taken + 1
    Next k
    If taken = 0 Then Exit Function
    If shiftJis Then
        ReDim bytes(0 To taken - 1)
        For k = 0 To taken - 1
            bytes(k) = TextByte(blocksText, firstByte + k)
        Next k
        PelkartBlockText = StrConv(bytes, vbUnicode, JAPANESE_LOCALE)
    Else
        For k = firstByte To firstByte + taken - 1
            PelkartBlockText = PelkartBlockText & Chr$(TextByte(blocksText, k))
        Next k
    End If
End Function

' A FeliCa Lite-S card's blocks as a table for a worksheet: a 2-D array, both
' bounds from 1, one row per block. userBlocks: the user blocks as read from
' block 0 of service 000B in system 88B4 (up to fourteen: blocks 0 to 13);
' idBlock: "" (the default) or the ID block, block 82, one block: the card's
' IDm in bytes 0-7 and its data format code (DFC) in bytes 8-9. Columns:
'   1 Block    the block number (Long: 0 to 13, 130 for the ID block)
'   2 Name     "User 0" ... "User 13", "ID" (in Japanese when japanese is True)
'   3 Data     the block's 32 hex digits, uppercase
'   4 Text     its bytes as ASCII, "." for a byte that is no printable character
' Row 1 is the header when withHeader is True (the default). Raises error 5
' for a text that is not whole blocks of hex digits, more than fourteen user
' blocks, or an ID block that is not one block.
'     reading = PelkartLiteSTable(user, id)
'     Range("A1").Resize(UBound(reading, 1), UBound(reading, 2)).Value = reading
Public Function PelkartLiteSTable(ByVal userBlocks As String, Optional ByVal idBlock As String = "", _
                                  Optional ByVal withHeader As Boolean = True, _
                                  Optional ByVal japanese As Boolean = False) As Variant
    Const FN As String = "PelkartLiteSTable"
    Dim userCount As Long, rowCount As Long, r As Long, n As Long, c As Long, grid() As Variant
    userBlocks = CheckedHex(userBlocks, LITE_S_USER_BLOCKS, FN)
    If Len(idBlock) > 0 Then
        If Len(idBlock) <> BLOCK_DIGITS Then
            Err.Raise 5, FN, FN & ": the ID block must be one block of " & BLOCK_DIGITS & " hex digits; the " & _
                "text has " & Len(idBlock) & " characters"
        End If
        idBlock = CheckedHex(idBlock, 1, FN)
    End If
    userCount = Len(userBlocks) \ BLOCK_DIGITS
    rowCount = userCount
    If Len(idBlock) > 0 Then rowCount = rowCount + 1
    If withHeader Then rowCount = rowCount + 1
    If rowCount = 0 Then
        PelkartLiteSTable = Empty
        Exit Function
    End If
    ReDim grid(1 To rowCount, 1 To 4)
    If withHeader Then
        For c = 1 To 4
            grid(1, c) = LiteSWords(c, japanese)
        Next c
        r = 1
    End If
    For n = 0 To userCount - 1
        r = r + 1
        LiteSRow grid, r, n, LiteSWords(5, japanese) & " " & n, Mid$(userBlocks, n * BLOCK_DIGITS + 1, BLOCK_DIGITS)
    Next n
    If Len(idBlock) > 0 Then LiteSRow grid, r + 1, LITE_S_ID_BLOCK, "ID", idBlock
    PelkartLiteSTable = grid
End Function

' Row r of a Lite-S table: the block's number, name, hex digits and text.
Private Sub LiteSRow(grid() As Variant, ByVal r As Long, ByVal blockNumber As Long, ByVal blockName As String, _
                     ByVal block As String)
    Dim k As Long, b As Long, shown As String
    For k = 0 To 15
        b = ByteAt(block, k)
        If b >= &H20 And b <= &H7E Then shown = shown & Chr$(b) Else shown = shown & "."
    Next k
    grid(r, 1) = blockNumber
    grid(r, 2) = blockName
    grid(r, 3) = block
    grid(r, 4) = shown
End Sub

' The Lite-S table's words: its four column titles, and (5) a user block's name.
Private Function LiteSWords(ByVal n As Long, ByVal japanese As Boolean) As String
    Dim english As String, points As String
    Select Case n
        Case 1: english = "Block": points = "30D6 30ED 30C3 30AF"
        Case 2: english = "Name": points = "540D 524D"
        Case 3: english = "Data": points = "30C7 30FC 30BF"
        Case 4: english = "Text": points = "30C6 30AD 30B9 30C8"
        Case 5: english = "User": points = "30E6 30FC 30B6 30FC"
    End Select
    If japanese Then LiteSWords = FromCodePoints(points) Else LiteSWords = english
End Function

' Byte k (0 on) of a text of uppercase hex digits.
Private Function TextByte(ByVal hexText As String, ByVal k As Long) As Long
    TextByte = ByteAt(Mid$(hexText, 2 * k + 1, 2), 0)
End Function

' ---- BEGIN generated from messages/catalogue.toml: names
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

' The name of a process type, byte 1 of a history block, as
' commonly published; "" for a code not listed.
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
' ---- END generated

' The name of a station in the user's station table (see "Station names"
' above), "" when the table does not hold it. The codes are hex text of one or
' two digits or whole numbers: a region 0 to 3, a line and a station 0 to 255.
Public Function PelkartStationName(ByVal regionCode As Variant, ByVal lineCode As Variant, _
                                   ByVal stationCode As Variant, ByVal stations As Variant) As String
    Const FN As String = "PelkartStationName"
    Dim region As Long, lineNumber As Long, stationNumber As Long
    Dim stationIndex() As Long, stationNames() As String
    region = CheckedCode(regionCode, 3, FN, "regionCode")
    lineNumber = CheckedCode(lineCode, 255, FN, "lineCode")
    stationNumber = CheckedCode(stationCode, 255, FN, "stationCode")
    LoadStations stations, FN, stationIndex, stationNames
    PelkartStationName = StationAt(stationIndex, stationNames, region, lineNumber, stationNumber)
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

' The text of header column n (1 to 18).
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
        Case 17: english = "Entry station name": points = "5165 5834 99C5 540D"
        Case 18: english = "Exit station name": points = "51FA 5834 99C5 540D"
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

' ---- The station table --------------------------------------------------------

' The name of the station with these codes, "" when the table has none.
Private Function StationAt(stationIndex() As Long, stationNames() As String, ByVal region As Long, _
                           ByVal lineNumber As Long, ByVal stationNumber As Long) As String
    StationAt = stationNames(stationIndex(65536 * region + 256& * lineNumber + stationNumber))
End Function

' Reads and checks the stations handed to functionName: stationIndex(key)
' becomes the place in stationNames of the station with that key (region *
' 65536 + line * 256 + station), 0 for none; stationNames(0) is "". Raises
' error 5 in the name of functionName for anything the notes at the top do
' not allow.
Private Sub LoadStations(ByVal stations As Variant, ByVal functionName As String, stationIndex() As Long, _
                         stationNames() As String)
    Dim data As Variant, tableCells() As Variant, places() As Long, firstPlaces() As Long, origin As String
    Dim unit As String, rowCount As Long, i As Long, stored As Long, stationKey As Long, headerChecked As Boolean
    Dim where As String, isData As Boolean
    Dim region As Long, lineNumber As Long, stationNumber As Long, stationName As String

    ' A Range handed over as an object (as a worksheet formula hands it) is
    ' read through its Value.
    If IsObject(stations) Then
        If Not ObjectValue(stations, data) Then
            Err.Raise 5, functionName, functionName & ": stations is an object (" & TypeName(stations) & _
                ") without a Value: give a range, a 2-D array or the path of a CSV file"
        End If
    Else
        data = stations
    End If

    ' Where a fault is, for messages: "stations row 3" (the array's own row
    ' index) or "stations file "<path>" line 3".
    If VarType(data) = vbString Then
        origin = "stations file """ & data & """"
        unit = "line"
        rowCount = CsvCells(data, functionName, origin, tableCells, places)
    ElseIf IsArray(data) Then
        origin = "stations"
        unit = "row"
        rowCount = ArrayCells(data, functionName, tableCells, places)
    Else
        Err.Raise 5, functionName, functionName & ": stations must be a range, a 2-D array or the path of a CSV " & _
            "file, not " & DescribedValue(data)
    End If

    ReDim stationIndex(0 To STATION_KEYS - 1)
    ReDim stationNames(0 To rowCount)
    ReDim firstPlaces(0 To rowCount)
    For i = 0 To rowCount - 1
        ' The common row costs three CodeValue calls and a name; the rest only
        ' where a code is missing or wrong.
        region = CodeValue(tableCells(4 * i))
        lineNumber = CodeValue(tableCells(4 * i + 1))
        stationNumber = CodeValue(tableCells(4 * i + 2))
        isData = True
        If region < 0 Or lineNumber < 0 Or stationNumber < 0 Then
            If IsBlankCell(tableCells(4 * i)) And IsBlankCell(tableCells(4 * i + 1)) And _
               IsBlankCell(tableCells(4 * i + 2)) And IsBlankCell(tableCells(4 * i + 3)) Then
                isData = False          ' an empty row
            ElseIf Not headerChecked And region < 0 And lineNumber < 0 And stationNumber < 0 Then
                isData = False          ' the header: the first row that is not empty, with no code in it
                headerChecked = True
            End If
        End If
        If isData Then
            headerChecked = True
            If region < 0 Or region > 3 Or lineNumber < 0 Or lineNumber > 255 Or stationNumber < 0 Or _
               stationNumber > 255 Or VarType(tableCells(4 * i + 3)) <> vbString Then
                where = origin & " " & unit & " " & places(i)
                region = CheckedCode(tableCells(4 * i), 3, functionName, where & ", region")
                lineNumber = CheckedCode(tableCells(4 * i + 1), 255, functionName, where & ", line code")
                stationNumber = CheckedCode(tableCells(4 * i + 2), 255, functionName, where & ", station code")
                stationName = CheckedName(tableCells(4 * i + 3), functionName, where)
            Else
                stationName = Trim$(tableCells(4 * i + 3))
                If Len(stationName) = 0 Then
                    stationName = CheckedName(tableCells(4 * i + 3), functionName, _
                        origin & " " & unit & " " & places(i))
                End If
            End If
            stationKey = 65536 * region + 256& * lineNumber + stationNumber
            If stationIndex(stationKey) = 0 Then
                stored = stored + 1
                stationNames(stored) = stationName
                firstPlaces(stored) = places(i)
                stationIndex(stationKey) = stored
            ElseIf stationNames(stationIndex(stationKey)) <> stationName Then
                Err.Raise 5, functionName, functionName & ": " & origin & " " & unit & "s " & _
                    firstPlaces(stationIndex(stationKey)) & " and " & places(i) & " both give region " & region & _
                    ", line " & TwoHex(lineNumber) & ", station " & TwoHex(stationNumber) & _
                    ", with different names (""" & stationNames(stationIndex(stationKey)) & """ and """ & _
                    stationName & """)"
            End If
        End If
    Next i
End Sub

' The first four columns of a 2-D array, row after row, into tableCells (four a
' row) and each row's own index into places. Returns the number of rows.
Private Function ArrayCells(data As Variant, ByVal functionName As String, tableCells() As Variant, _
                            places() As Long) As Long
    Dim dimensions As Long, bound As Long, i As Long, k As Long, m As Long, firstColumn As Long
    On Error Resume Next
    Do
        bound = UBound(data, dimensions + 1)
        If Err.Number <> 0 Then Exit Do
        dimensions = dimensions + 1
    Loop
    On Error GoTo 0
    If dimensions <> 2 Then
        Err.Raise 5, functionName, functionName & ": stations must be a 2-D array (rows of region, line code, " & _
            "station code, name); this array has " & dimensions & " dimensions"
    End If
    If UBound(data, 2) - LBound(data, 2) + 1 < 4 Then
        Err.Raise 5, functionName, functionName & ": stations has " & (UBound(data, 2) - LBound(data, 2) + 1) & _
            " columns; it needs 4: region, line code, station code, name"
    End If
    ArrayCells = UBound(data, 1) - LBound(data, 1) + 1
    If ArrayCells <= 0 Then Exit Function
    ReDim tableCells(0 To 4 * ArrayCells - 1)
    ReDim places(0 To ArrayCells - 1)
    firstColumn = LBound(data, 2)
    m = 0
    For i = LBound(data, 1) To UBound(data, 1)
        For k = 0 To 3
            tableCells(4 * m + k) = data(i, firstColumn + k)
        Next k
        places(m) = i
        m = m + 1
    Next i
End Function

' The records of a CSV file, as ArrayCells gives the rows of an array, with
' the line each starts on as its place; origin names the file in messages.
' Records of fewer than four fields raise error 5 unless every field is
' empty; fields after the fourth are dropped.
Private Function CsvCells(ByVal filePath As String, ByVal functionName As String, ByVal origin As String, _
                          tableCells() As Variant, places() As Long) As Long
    Dim csvText As String, textLength As Long, p As Long, lineNumber As Long, recordLine As Long
    Dim fields(0 To 3) As String, fieldCount As Long, fieldText As String, c As String, q As Long
    Dim startAt As Long, recordCount As Long, k As Long, ended As Boolean, blank As Boolean

    If Len(filePath) = 0 Then
        Err.Raise 5, functionName, functionName & ": stations is an empty text: give the path of a CSV file, " & _
            "a range or a 2-D array"
    End If
    csvText = FileText(filePath, functionName, origin)
    textLength = Len(csvText)
    ReDim tableCells(0 To 63)
    ReDim places(0 To 15)
    p = 1
    lineNumber = 1
    Do While p <= textLength
        recordLine = lineNumber
        fieldCount = 0
        blank = True
        Do
            ' One field, from p.
            If Mid$(csvText, p, 1) = """" Then
                fieldText = ""
                p = p + 1
                Do
                    q = InStr(p, csvText, """", vbBinaryCompare)
                    If q = 0 Then
                        Err.Raise 5, functionName, functionName & ": " & origin & " line " & lineNumber & _
                            ": a quoted field has no closing quote"
                    End If
                    fieldText = fieldText & Mid$(csvText, p, q - p)
                    lineNumber = lineNumber + LineEnds(Mid$(csvText, p, q - p))
                    If Mid$(csvText, q + 1, 1) = """" Then
                        fieldText = fieldText & """"
                        p = q + 2
                    Else
                        p = q + 1
                        Exit Do
                    End If
                Loop
                Do While Mid$(csvText, p, 1) = " "
                    p = p + 1
                Loop
                c = Mid$(csvText, p, 1)
                If p <= textLength And c <> "," And c <> vbCr And c <> vbLf Then
                    Err.Raise 5, functionName, functionName & ": " & origin & " line " & lineNumber & _
                        ": text after a quoted field's closing quote"
                End If
            Else
                startAt = p
                Do While p <= textLength
                    c = Mid$(csvText, p, 1)
                    If c = "," Or c = vbCr Or c = vbLf Then Exit Do
                    p = p + 1
                Loop
                fieldText = Mid$(csvText, startAt, p - startAt)
            End If
            If fieldCount < 4 Then fields(fieldCount) = fieldText
            fieldCount = fieldCount + 1
            If Len(Trim$(fieldText)) > 0 Then blank = False
            ' What ends the field: a comma, a line end, or the end of the text.
            c = Mid$(csvText, p, 1)
            p = p + 1
            ended = (c <> ",")
            If c = vbCr Then
                If Mid$(csvText, p, 1) = vbLf Then p = p + 1
            End If
            If c = vbCr Or c = vbLf Then lineNumber = lineNumber + 1
        Loop Until ended
        If Not blank Then
            If fieldCount < 4 Then
                Err.Raise 5, functionName, functionName & ": " & origin & " line " & recordLine & " has " & _
                    fieldCount & " fields; a station needs 4: region, line code, station code, name"
            End If
            If recordCount > UBound(places) Then
                ReDim Preserve tableCells(0 To 8 * (recordCount + 1) - 1)
                ReDim Preserve places(0 To 2 * (recordCount + 1) - 1)
            End If
            For k = 0 To 3
                tableCells(4 * recordCount + k) = fields(k)
            Next k
            places(recordCount) = recordLine
            recordCount = recordCount + 1
        End If
    Loop
    CsvCells = recordCount
End Function

' The number of line ends (CRLF, LF or CR) in a text.
Private Function LineEnds(ByVal csvText As String) As Long
    Dim i As Long, c As String
    For i = 1 To Len(csvText)
        c = Mid$(csvText, i, 1)
        If c = vbLf Then
            LineEnds = LineEnds + 1
        ElseIf c = vbCr And Mid$(csvText, i + 1, 1) <> vbLf Then
            LineEnds = LineEnds + 1
        End If
    Next i
End Function

' The text of a UTF-8 file, without its byte-order mark. Raises error 5 when
' the file cannot be read or is not UTF-8.
Private Function FileText(ByVal filePath As String, ByVal functionName As String, ByVal origin As String) As String
    Dim f As Integer, fileBytes As Long, bytes() As Byte, failed As Long, why As String
    Dim i As Long, k As Long, b As Long, more As Long, codePoint As Long, least As Long, n As Long
    Dim lineNumber As Long, units() As String, bad As Boolean

    ' Shared: the file may be open in Excel at the same time.
    On Error Resume Next
    f = FreeFile
    Open filePath For Binary Access Read Shared As #f
    If Err.Number = 0 Then
        fileBytes = LOF(f)
        If Err.Number = 0 And fileBytes > 0 Then
            ReDim bytes(0 To fileBytes - 1)
            Get #f, , bytes
        End If
        failed = Err.Number
        why = Err.Description
        Close #f
    End If
    If failed = 0 Then
        failed = Err.Number
        why = Err.Description
    End If
    On Error GoTo 0
    If failed <> 0 Then
        Err.Raise 5, functionName, functionName & ": cannot read the " & origin & " (error " & failed & _
            ": " & why & ")"
    End If
    If fileBytes >= 2 Then
        If (bytes(0) = &HFF And bytes(1) = &HFE) Or (bytes(0) = &HFE And bytes(1) = &HFF) Then
            Err.Raise 5, functionName, functionName & ": the " & origin & " is UTF-16; save it as " & _
                "CSV UTF-8"
        End If
    End If

    i = 0
    If fileBytes >= 3 Then
        If bytes(0) = &HEF And bytes(1) = &HBB And bytes(2) = &HBF Then i = 3
    End If
    ' The text's UTF-16 code units, one an element, joined at the end: never
    ' more of them than bytes. (Writing each into a String with the Mid$
    ' statement costs LibreOffice a copy of the whole text each time.)
    ReDim units(0 To fileBytes)
    n = 0
    lineNumber = 1
    Do While i < fileBytes
        b = bytes(i)
        bad = False
        Select Case b
            Case 1 To &H7F: codePoint = b: more = 0: least = 0
            Case &HC2 To &HDF: codePoint = b And &H1F: more = 1: least = &H80
            Case &HE0 To &HEF: codePoint = b And &HF: more = 2: least = &H800&
            Case &HF0 To &HF4: codePoint = b And &H7: more = 3: least = &H10000
            Case Else: bad = True
        End Select
        If b = 0 Then
            Err.Raise 5, functionName, functionName & ": the " & origin & " holds a NUL byte (byte " & _
                (i + 1) & ", line " & lineNumber & "): is it UTF-16? Save it as CSV UTF-8"
        End If
        If Not bad And i + more >= fileBytes Then bad = True
        k = 1
        Do While Not bad And k <= more
            If bytes(i + k) < &H80 Or bytes(i + k) > &HBF Then
                bad = True
            Else
                codePoint = 64 * codePoint + (bytes(i + k) And &H3F)
            End If
            k = k + 1
        Loop
        ' Overlong forms, surrogates and code points past U+10FFFF are not UTF-8 either.
        If Not bad Then
            If codePoint < least Or codePoint > &H10FFFF Then bad = True
            If codePoint >= &HD800& And codePoint <= &HDFFF& Then bad = True
        End If
        If bad Then
            Err.Raise 5, functionName, functionName & ": the " & origin & " is not UTF-8 (byte " & (i + 1) & _
                ", line " & lineNumber & "): save it as CSV UTF-8 (Excel's plain CSV is in the system's code " & _
                "page, Shift_JIS on Japanese Windows)"
        End If
        If codePoint = 10 Then
            lineNumber = lineNumber + 1
        ElseIf codePoint = 13 Then
            If i + 1 >= fileBytes Then
                lineNumber = lineNumber + 1
            ElseIf bytes(i + 1) <> 10 Then
                lineNumber = lineNumber + 1
            End If
        End If
        If codePoint < &H10000 Then
            units(n) = ChrW(codePoint)
            n = n + 1
        Else
            ' A surrogate pair.
            codePoint = codePoint - &H10000
            units(n) = ChrW(&HD800& + codePoint \ 1024)
            units(n + 1) = ChrW(&HDC00& + (codePoint And 1023))
            n = n + 2
        End If
        i = i + 1 + more
    Loop
    If n > 0 Then
        ReDim Preserve units(0 To n - 1)
        FileText = Join(units, "")
    End If
End Function

' A code's value: 0 to 255 for hex text of one or two digits (spaces around
' it ignored, either case) or a whole number in that range; 256 for a whole
' number outside it; -1 for anything else.
Private Function CodeValue(ByVal v As Variant) As Long
    Dim digits As String, high As Long, low As Long, d As Double
    CodeValue = -1
    If IsObject(v) Or IsArray(v) Then Exit Function
    Select Case VarType(v)
        Case vbString
            digits = UCase$(Trim$(v))
            If Len(digits) = 1 Then digits = "0" & digits
            If Len(digits) = 2 Then
                high = InStr(1, HEX_DIGITS, Mid$(digits, 1, 1), vbBinaryCompare) - 1
                low = InStr(1, HEX_DIGITS, Mid$(digits, 2, 1), vbBinaryCompare) - 1
                If high >= 0 And low >= 0 Then CodeValue = 16 * high + low
            End If
        Case vbInteger, vbLong, vbSingle, vbDouble, vbCurrency, vbByte, 14, 20     ' 14 Decimal, 20 LongLong
            d = CDbl(v)
            If d = Int(d) Then
                If d >= 0 And d <= 255 Then CodeValue = CLng(d) Else CodeValue = 256
            End If
    End Select
End Function

' Reads the Value of holder (a Range a worksheet formula hands over) into
' result; False for an object without a Value. It is read by way of an Object
' parameter: LibreOffice Basic stops at a member of a Variant parameter that
' holds no object, even where the line is never run. Never assigned back: a
' Let into a Variant that holds a Range would write into the worksheet.
Private Function ObjectValue(ByVal holder As Object, ByRef result As Variant) As Boolean
    On Error Resume Next
    result = holder.Value
    ObjectValue = (Err.Number = 0)
    On Error GoTo 0
End Function

' A code's value, at most maxValue; error 5 naming what it is otherwise. A
' Range (a worksheet cell handed to a formula) is read through its Value, as
' LoadStations reads one.
Private Function CheckedCode(ByVal code As Variant, ByVal maxValue As Long, ByVal functionName As String, _
                             ByVal where As String) As Long
    Dim v As Variant
    If IsObject(code) Then
        If Not ObjectValue(code, v) Then
            Err.Raise 5, functionName, functionName & ": " & where & " is an object (" & TypeName(code) & _
                ") without a Value, not a code"
        End If
    Else
        v = code
    End If
    CheckedCode = CodeValue(v)
    If CheckedCode < 0 Then
        Err.Raise 5, functionName, functionName & ": " & where & " " & DescribedValue(v) & " is not a code: " & _
            CODE_FORMS
    End If
    If CheckedCode > maxValue Then
        Err.Raise 5, functionName, functionName & ": " & where & " " & DescribedValue(v) & _
            " is out of range: 0 to " & maxValue & " (" & TwoHex(maxValue) & " in hex)"
    End If
End Function

' A station's name: text (spaces around it dropped) or a number; error 5 for
' an empty cell or anything else.
Private Function CheckedName(ByVal cell As Variant, ByVal functionName As String, ByVal where As String) As String
    Select Case VarType(cell)
        Case vbString: CheckedName = Trim$(cell)
        Case vbInteger, vbLong, vbSingle, vbDouble, vbCurrency, vbByte, 14, 20: CheckedName = CStr(cell)
        Case vbEmpty
        Case Else
            Err.Raise 5, functionName, functionName & ": " & where & ": the name is " & DescribedValue(cell) & _
                ", not text"
    End Select
    If Len(CheckedName) = 0 Then
        Err.Raise 5, functionName, functionName & ": " & where & " has no name"
    End If
End Function

Private Function IsBlankCell(ByVal cell As Variant) As Boolean
    If IsObject(cell) Then
        IsBlankCell = False
    ElseIf IsEmpty(cell) Then
        IsBlankCell = True
    ElseIf VarType(cell) = vbString Then
        IsBlankCell = (Len(Trim$(cell)) = 0)
    End If
End Function

' A value as an error message shows it: a text in quotes, a number as it is,
' anything else by its type.
Private Function DescribedValue(ByVal v As Variant) As String
    If IsObject(v) Then
        DescribedValue = "an object (" & TypeName(v) & ")"
    ElseIf IsArray(v) Then
        DescribedValue = "an array"
    Else
        Select Case VarType(v)
            Case vbString: DescribedValue = """" & v & """"
            Case vbEmpty: DescribedValue = "(empty)"
            Case vbInteger, vbLong, vbSingle, vbDouble, vbCurrency, vbByte, 14, 20: DescribedValue = CStr(v)
            Case Else: DescribedValue = "a value of type " & TypeName(v)
        End Select
    End If
End Function

' Two uppercase hex digits of a number 0 to 255.
Private Function TwoHex(ByVal n As Long) As String
    TwoHex = Mid$(HEX_DIGITS, n \ 16 + 1, 1) & Mid$(HEX_DIGITS, (n And 15) + 1, 1)
End Function
