Attribute VB_Name = "PelkartExamples"
' Pelkart's examples: the macros of the users' guide, ready to run in Excel.
' Import this module beside Pelkart.bas and PelkartDecode.bas, keep the
' workbook in the folder that holds Pelkart's x86 and x64 folders, and run:
'
'   ShowCard        the card's IDm and PMm in a message
'   CardToSheet     the balance in a message, the usage history on the sheet
'                   "Card history" (needs PelkartDecode.bas)
'   AttendanceLog   each card held to the reader adds its IDm and the time to
'                   the sheet "Attendance", until Esc is pressed or
'                   ATTENDANCE_MINUTES have passed
'   TouchLogStart   the same rows, Excel usable all the while, until
'   TouchLogStop    TouchLogStop (call TouchLogClose from Workbook_BeforeClose)
'   TravelLedger    the card's usage history added to the sheet "Travel
'                   ledger", each entry once however often it is read
'   TravelExpenses  a month's fares per card from that sheet, on the sheet
'                   "Travel expenses", for an expense form
'
' The constants below choose the language of every message, sheet name and
' header, and the reader library. Each macro closes the reader only when it
' opened it, and says why when a card does not read. Change them as you like:
' they are yours.
Option Explicit

' True: the messages, the sheets' names and their headers in Japanese, Pelkart's
' own messages too.
Private Const IN_JAPANESE As Boolean = False

' The reader library: "" for the one Windows finds (Sony's, where its software is
' installed, else the package's pcsc folder); "pcsc" or "simulator" for that
' folder of the package, beside the workbook.
Private Const READER_FOLDER As String = ""

' AttendanceLog stops after this many minutes (less than a day), or on Esc.
Private Const ATTENDANCE_MINUTES As Long = 60

' The touch log's state, between its ticks (see TouchLogStart).
Private touchOpened As Boolean                       ' the reader open, the log running
Private touchNext As Date                            ' the tick Excel will run, to cancel; 0 none
Private touchOnReader As String                      ' the IDm counted last, while it is on the reader
Private touchMissed As Long                          ' ticks in a row that found no card
Private touchCount As Long                           ' touches logged since TouchLogStart

' The first macro: one one-shot call opens the reader, polls and closes.
Sub ShowCard()
    Dim idm As String, pmm As String, rc As Long
    rc = ExampleLoad()
    If rc <> PELKART_LOADED Then MsgBox PelkartLoadMessage(rc, IN_JAPANESE): Exit Sub
    rc = PelkartGetIDm(idm, pmm)              ' opens, polls, closes: one call
    If rc = PELKART_OK Then
        MsgBox "IDm " & idm & vbCrLf & "PMm " & pmm
    Else
        MsgBox ExampleFailure(rc)
    End If
End Sub

' The card's balance and usage history: the history on a sheet of its own,
' "Card history" (added when the workbook has none, emptied first; no other
' sheet is touched), as PelkartDecode.bas's table with its code columns as
' text; the balance in a message. The reader is closed only when it was
' opened, after the reason of a failed read was asked for.
Sub CardToSheet()
    Dim rc As Long, balance As String, history As String, idm As String, t As Variant, sheet As Object
    rc = ExampleLoad()
    If rc <> PELKART_LOADED Then MsgBox PelkartLoadMessage(rc, IN_JAPANESE): Exit Sub
    rc = PelkartOpen()
    If rc <> PELKART_OK Then MsgBox ExampleFailure(rc): Exit Sub
    rc = PelkartReadBalance(balance, idm)
    If rc = PELKART_OK Then rc = PelkartReadHistory(history, idm)
    If rc <> PELKART_OK Then MsgBox ExampleFailure(rc)
    PelkartClose                                     ' opened above: closed whatever the reads gave
    If rc <> PELKART_OK Then Exit Sub
    t = PelkartHistoryTable(history, True, IN_JAPANESE)
    Set sheet = ExampleSheet(ExampleWords("history sheet"))
    sheet.Cells.Clear                                ' the last card's rows and formats go
    sheet.Range("C:C,E:E,G:H,M:M,O:P").NumberFormat = "@"   ' the codes stay text
    sheet.Range("A1").Resize(UBound(t, 1), UBound(t, 2)).Value = t
    MsgBox Replace(Replace(ExampleWords("balance"), "{yen}", PelkartBalanceYen(balance)), "{sheet}", sheet.Name)
End Sub

' Attendance: each card held to the reader adds a row to the sheet
' "Attendance" (added with a header row when the workbook has none): its IDm
' in column A, as text, so that an IDm of digits alone stays text, the time
' in column B, and in column C the system that answered: each polling asks
' for a transit card (0003) first, which a phone answers with its transit
' card's IDm (an iPhone answers no wildcard in time), then for any card
' (FFFF: a staff card). A card left on the reader counts once, and counts again
' only after it has been seen gone, by two pollings in a row that find no
' card: a card the reader loses for one polling (held at the edge of its
' field) is no second touch. Another card counts at once. Runs until Esc (or
' Ctrl+Break) is pressed or ATTENDANCE_MINUTES have passed, closes the reader
' whatever ends it, and says how many touches it logged, and why it stopped
' when an error stopped it.
Sub AttendanceLog()
    Dim rc As Long, idm As String, pmm As String, sheet As Object, nextRow As Long
    Dim opened As Boolean, cancelKey As Long, started As Double, onReader As String
    Dim missed As Boolean, touches As Long, message As String, answered As Long
    rc = ExampleLoad()
    If rc <> PELKART_LOADED Then MsgBox PelkartLoadMessage(rc, IN_JAPANESE): Exit Sub
    cancelKey = Application.EnableCancelKey
    On Error GoTo failed                             ' Esc, Ctrl+Break and errors: "failed", below
    Application.EnableCancelKey = xlErrorHandler     ' Esc and Ctrl+Break raise error 18
    rc = PelkartOpen()
    If rc <> PELKART_OK Then message = ExampleFailure(rc): GoTo finished
    opened = True
    Set sheet = AttendanceSheet()
    nextRow = 2
    Do While Len(sheet.Cells(nextRow, 1).Value) > 0
        nextRow = nextRow + 1
    Loop
    started = Timer
    Do
        If Len(onReader) = 0 Then
            rc = PelkartWaitForCardOf(ExampleSecondsLeft(started), AttendanceSystems(), idm, pmm, answered)
        Else                                         ' above: until a card comes or the time is up
            rc = PelkartWaitForCardOf(0, AttendanceSystems(), idm, pmm, answered)   ' one step: counted, another, none
        End If
        If rc = PELKART_OK Then
            If idm <> onReader Then                  ' not the card counted last, or that one seen gone since
                sheet.Cells(nextRow, 1).Value = idm
                sheet.Cells(nextRow, 2).Value = Now
                sheet.Cells(nextRow, 3).Value = Right$("000" & Hex$(answered), 4)
                nextRow = nextRow + 1
                touches = touches + 1
                onReader = idm
            End If
            missed = PelkartWaitForNoCardOf(0.25, answered)   ' a quarter second while it stays; True: gone
        Else                                         ' no card
            If missed Then onReader = ""             ' the second polling in a row without one: the card has gone
            missed = True
        End If
    Loop While ExampleSecondsLeft(started) > 0
    message = ExampleSummary("attendance time up", touches)
finished:
    On Error Resume Next                             ' from here to the end whatever fails
    If opened Then PelkartClose
    Application.EnableCancelKey = cancelKey
    MsgBox message
    Exit Sub
failed:
    If Err.Number = 18 Then                          ' Esc or Ctrl+Break: the user's stop
        message = ExampleSummary("attendance stopped", touches)
    Else
        message = ExampleSummary("attendance failed", touches) & vbCrLf & ExampleError()
    End If
    Resume finished
End Sub

' The systems AttendanceLog polls, in order: a transit card (a phone's
' too), then any card.
Private Function AttendanceSystems() As Variant
    AttendanceSystems = Array(PELKART_SYSTEM_TRANSIT, PELKART_SYSTEM_ANY)
End Function

' The attendance list's sheet, for AttendanceLog and the touch log: added
' with its header row when missing; its IDm column (A) and its system
' column (C) formatted as text, so that an IDm of digits alone and 0003
' stay as they are.
Private Function AttendanceSheet() As Object
    Dim sheet As Object
    Set sheet = ExampleSheet(ExampleWords("attendance sheet"))
    sheet.Columns(1).NumberFormat = "@"
    sheet.Columns(3).NumberFormat = "@"
    If Len(sheet.Cells(1, 1).Value) = 0 Then
        sheet.Cells(1, 1).Value = ExampleWords("idm column")
        sheet.Cells(1, 2).Value = ExampleWords("time column")
        sheet.Cells(1, 3).Value = ExampleWords("system column")
    End If
    Set AttendanceSheet = sheet
End Function

' ---- The touch log: AttendanceLog's rows, Excel usable all the while ----
' TouchLogStart opens the reader and asks Excel (Application.OnTime) to run
' TouchLogTick in a second; each tick polls once, a transit card (0003) then
' any card (FFFF) as AttendanceLog does, adds a row for a new touch, asks for
' the next tick and gives Excel back: a tick takes two pollings' time at
' most, so Excel stays usable between them. A second is
' OnTime's step: Now, which it is given, counts whole seconds, and a card is
' held longer than that. A card left on the reader counts once, and again
' only after two ticks in a row without it; another card counts at once.
' TouchLogStop cancels the next tick and closes the reader. So does any error
' in a tick, and says why. Closing the workbook with the log running would
' leave Excel a tick to run, which opens the workbook again: call
' TouchLogClose from the workbook's Workbook_BeforeClose (in ThisWorkbook):
'     Private Sub Workbook_BeforeClose(Cancel As Boolean)
'         TouchLogClose
'     End Sub

' Starts the touch log: opens the reader, gets the sheet ready and asks
' for the first tick. Running already: says so and opens nothing.
Sub TouchLogStart()
    Dim rc As Long
    If touchOpened Then MsgBox ExampleWords("touch log running"): Exit Sub
    rc = ExampleLoad()
    If rc <> PELKART_LOADED Then MsgBox PelkartLoadMessage(rc, IN_JAPANESE): Exit Sub
    rc = PelkartOpen()
    If rc <> PELKART_OK Then MsgBox ExampleFailure(rc): Exit Sub
    touchOpened = True
    touchOnReader = "": touchMissed = 0: touchCount = 0
    On Error GoTo failed
    AttendanceSheet
    TouchLogSchedule
    Exit Sub
failed:
    TouchLogFailed ExampleError()
End Sub

' Stops the touch log: the next tick cancelled, the reader closed, the
' touches counted in a message. Not running: does nothing.
Sub TouchLogStop()
    If Not touchOpened Then Exit Sub
    TouchLogEnd
    MsgBox ExampleSummary("touch log stopped", touchCount)
End Sub

' Stops the touch log without a word, for Workbook_BeforeClose. Not
' running: does nothing.
Public Sub TouchLogClose()
    If touchOpened Then TouchLogEnd
End Sub

' One tick: one round of pollings, a row for a new touch, the next tick.
' Excel runs it by name (OnTime runs a Private procedure too).
Private Sub TouchLogTick()
    Dim rc As Long, idm As String, pmm As String, answered As Long, sheet As Object, r As Long
    touchNext = 0                                    ' this tick has come: nothing left to cancel
    If Not touchOpened Then Exit Sub                 ' stopped since it was asked for
    On Error GoTo failed
    rc = PelkartCardOn(AttendanceSystems(), idm, pmm, answered)
    If rc = PELKART_OK Then
        If idm <> touchOnReader Then                 ' not the card counted last, or that one seen gone since
            Set sheet = AttendanceSheet()
            r = 2
            Do While Len(sheet.Cells(r, 1).Value) > 0
                r = r + 1
            Loop
            sheet.Cells(r, 1).Value = idm
            sheet.Cells(r, 2).Value = Now
            sheet.Cells(r, 3).Value = Right$("000" & Hex$(answered), 4)
            touchCount = touchCount + 1
            touchOnReader = idm
        End If
        touchMissed = 0
    ElseIf rc = PELKART_POLL_FAILED Then             ' no card
        touchMissed = touchMissed + 1
        If touchMissed >= 2 Then touchOnReader = ""  ' the second tick in a row without one: the card has gone
    Else                                             ' the reader failed: why, asked before it is closed
        TouchLogFailed ExampleFailure(rc)
        Exit Sub
    End If
    TouchLogSchedule
    Exit Sub
failed:
    TouchLogFailed ExampleError()
End Sub

' Asks Excel for the next tick in a second, and keeps its time to cancel it.
Private Sub TouchLogSchedule()
    touchNext = Now + TimeSerial(0, 0, 1)
    Application.OnTime touchNext, "TouchLogTick"
End Sub

' Ends the touch log: the tick asked for cancelled, the reader closed, each
' once, whatever fails.
Private Sub TouchLogEnd()
    On Error Resume Next
    If touchNext <> 0 Then Application.OnTime touchNext, "TouchLogTick", Schedule:=False
    touchNext = 0
    If touchOpened Then PelkartClose
    touchOpened = False
End Sub

' An error stopped the touch log: ended, and why (reason) in a message.
Private Sub TouchLogFailed(ByVal reason As String)
    TouchLogEnd
    MsgBox ExampleSummary("touch log failed", touchCount) & vbCrLf & reason
End Sub

' ---- The travel ledger, and a month's fares from it ----
' TravelLedger reads the card's usage history and adds to the sheet "Travel
' ledger" the entries it does not hold yet, oldest first, below the rows
' there (PelkartLedgerRows, in PelkartDecode.bas): read the card as often as
' you like, each entry goes in once, and one sheet keeps several cards,
' told apart by their IDm in column A. The sheet is added with its header
' row when the workbook has none; the IDm and code columns are formatted as
' text before a row goes in. The oldest entry a card holds takes its amount
' from the ledger's entry before it. A row after lost entries (the card
' keeps twenty: it was not read for a while) is True in its "gap" column,
' and coloured. Says how many rows were new and whether entries were lost;
' a fault on the sheet (a protected sheet, a ledger row altered by hand) in
' a message too.
Sub TravelLedger()
    Dim rc As Long, history As String, idm As String, sheet As Object, lastRow As Long
    Dim added As Variant, r As Long, gaps As Long, message As String
    rc = ExampleLoad()
    If rc <> PELKART_LOADED Then MsgBox PelkartLoadMessage(rc, IN_JAPANESE): Exit Sub
    rc = PelkartOpen()
    If rc <> PELKART_OK Then MsgBox ExampleFailure(rc): Exit Sub
    rc = PelkartReadHistory(history, idm)
    If rc <> PELKART_OK Then MsgBox ExampleFailure(rc)
    PelkartClose                                     ' opened above: closed whatever the read gave
    If rc <> PELKART_OK Then Exit Sub
    On Error GoTo failed
    Set sheet = ExampleSheet(ExampleWords("ledger sheet"))
    sheet.Range("A:A,D:D,F:F,H:I,N:N,P:Q").NumberFormat = "@"   ' the IDm and the codes stay text
    lastRow = sheet.Cells(sheet.Rows.Count, 1).End(xlUp).Row     ' column A's last row; 1 when it is empty
    If lastRow = 1 And Len(sheet.Cells(1, 1).Value) = 0 Then
        sheet.Range("A1").Resize(1, 20).Value = PelkartLedgerHeader(IN_JAPANESE)
    End If
    added = PelkartLedgerRows(history, idm, sheet.Range("A1").Resize(lastRow, 20).Value, IN_JAPANESE)
    If IsEmpty(added) Then
        MsgBox Replace(Replace(ExampleWords("ledger none"), "{sheet}", sheet.Name), "{idm}", idm)
        Exit Sub
    End If
    sheet.Range("A" & (lastRow + 1)).Resize(UBound(added, 1), 20).Value = added
    For r = 1 To UBound(added, 1)
        If added(r, 20) Then                         ' entries lost before it: coloured to stand out
            sheet.Range("A" & (lastRow + r)).Resize(1, 20).Interior.Color = RGB(255, 199, 206)
            gaps = gaps + 1
        End If
    Next r
    message = Replace(Replace(Replace(ExampleWords("ledger added"), "{count}", UBound(added, 1)), _
        "{sheet}", sheet.Name), "{idm}", idm)
    If gaps > 0 Then message = message & vbCrLf & Replace(ExampleWords("ledger gap"), "{gaps}", gaps)
    MsgBox message
    Exit Sub
failed:
    MsgBox ExampleError()
End Sub

' A month's fares per card, for an expense form, from TravelLedger's sheet
' (no reader needed): asks for the month, offering the last one, and puts
' on the sheet "Travel expenses" (added when missing, emptied first) a row
' for each card with fares that month: its IDm, the month, how many fares
' and their total in yen, then how many fares the ledger knows no amount of
' and how many rows come after lost entries: fares to add from receipts. A
' fare is an entry whose process (column F) is a payment for travel
' (ExpenseIsFare) with an amount below zero; a charge or a purchase in a
' shop is none.
Sub TravelExpenses()
    Dim answer As String, firstDay As Date, nextFirst As Date, entryDate As Date, ledgerSheet As Object
    Dim sheet As Object, v As Variant, lastRow As Long, r As Long, k As Long, cards As Long
    Dim table() As Variant, gap As Boolean, incomplete As Boolean, message As String
    answer = InputBox(ExampleWords("expense month"), ExampleWords("expense sheet"), _
        ExampleMonthText(DateSerial(Year(Date), Month(Date), 1) - 1))
    If Len(answer) = 0 Then Exit Sub                 ' Cancel
    firstDay = ExpenseMonth(answer)
    If firstDay = 0 Then MsgBox Replace(ExampleWords("expense not a month"), "{answer}", answer): Exit Sub
    nextFirst = DateSerial(Year(firstDay + 31), Month(firstDay + 31), 1)
    Set ledgerSheet = ExampleFoundSheet(ExampleWords("ledger sheet"))
    If ledgerSheet Is Nothing Then
        MsgBox Replace(ExampleWords("expense no ledger"), "{sheet}", ExampleWords("ledger sheet"))
        Exit Sub
    End If
    On Error GoTo failed
    lastRow = ledgerSheet.Cells(ledgerSheet.Rows.Count, 1).End(xlUp).Row
    v = ledgerSheet.Range("A1").Resize(lastRow, 20).Value
    ReDim table(1 To lastRow + 1, 1 To 6)            ' a row a card at most, under the header
    table(1, 1) = ExampleWords("idm column"): table(1, 2) = ExampleWords("month column")
    table(1, 3) = ExampleWords("fares column"): table(1, 4) = ExampleWords("yen column")
    table(1, 5) = ExampleWords("no amount column"): table(1, 6) = ExampleWords("gaps column")
    For r = 1 To lastRow
        If Len(v(r, 1)) = 16 And (VarType(v(r, 3)) = vbDate Or VarType(v(r, 3)) = vbDouble) Then
            entryDate = v(r, 3)
            gap = False
            If VarType(v(r, 20)) = vbBoolean Then gap = v(r, 20)
            If entryDate >= firstDay And entryDate < nextFirst And (ExpenseIsFare(v(r, 6)) Or gap) Then
                k = 2                                ' the card's row: found, or the next
                Do While k <= cards + 1
                    If StrComp(table(k, 1), v(r, 1), vbTextCompare) = 0 Then Exit Do
                    k = k + 1
                Loop
                If k > cards + 1 Then
                    cards = k - 1
                    table(k, 1) = UCase$(v(r, 1)): table(k, 2) = ExampleMonthText(firstDay)
                    table(k, 3) = 0: table(k, 4) = 0: table(k, 5) = 0: table(k, 6) = 0
                End If
                If gap Then table(k, 6) = table(k, 6) + 1
                If ExpenseIsFare(v(r, 6)) Then
                    If IsEmpty(v(r, 10)) Then
                        table(k, 5) = table(k, 5) + 1
                    ElseIf v(r, 10) < 0 Then
                        table(k, 3) = table(k, 3) + 1
                        table(k, 4) = table(k, 4) - v(r, 10)
                    End If
                End If
                If table(k, 5) + table(k, 6) > 0 Then incomplete = True
            End If
        End If
    Next r
    If cards = 0 Then
        MsgBox Replace(Replace(ExampleWords("expense none"), "{ledger}", ledgerSheet.Name), "{month}", _
            ExampleMonthText(firstDay))
        Exit Sub
    End If
    Set sheet = ExampleSheet(ExampleWords("expense sheet"))
    sheet.Cells.Clear                                ' the last month's rows go
    sheet.Range("A:B").NumberFormat = "@"            ' the IDm and the month stay text
    sheet.Range("A1").Resize(cards + 1, 6).Value = table
    message = Replace(Replace(Replace(ExampleWords("expense done"), "{month}", ExampleMonthText(firstDay)), _
        "{cards}", cards), "{sheet}", sheet.Name)
    If incomplete Then message = message & vbCrLf & ExampleWords("expense incomplete")
    MsgBox message
    Exit Sub
failed:
    MsgBox ExampleError()
End Sub

' Whether an entry's process code (two hex digits, or the number a sheet
' not formatted as text made of them) is a payment for travel: a fare (01),
' a ticket bought (03), a fare adjusted (04, 05, 84, 85), an exit at the
' ticket office (06), a bus fare (0D, 0F), an express fare (13).
Private Function ExpenseIsFare(ByVal process As Variant) As Boolean
    Select Case UCase$(Right$("0" & Trim$(CStr(process)), 2))
        Case "01", "03", "04", "05", "06", "0D", "0F", "13", "84", "85": ExpenseIsFare = True
    End Select
End Function

' The first day of the month typed as 2026/11 or 2026-11; 0 when the text
' is no such month.
Private Function ExpenseMonth(ByVal answer As String) As Date
    Dim parts As Variant
    parts = Split(Replace(Trim$(answer), "-", "/"), "/")
    If UBound(parts) <> 1 Then Exit Function
    If Not (parts(0) Like "####") Then Exit Function
    If Not (parts(1) Like "#" Or parts(1) Like "##") Then Exit Function
    If CLng(parts(0)) < 2000 Or CLng(parts(1)) < 1 Or CLng(parts(1)) > 12 Then Exit Function
    ExpenseMonth = DateSerial(CLng(parts(0)), CLng(parts(1)), 1)
End Function

' A month as 2026/11.
Private Function ExampleMonthText(ByVal inMonth As Date) As String
    ExampleMonthText = Year(inMonth) & "/" & Right$("0" & Month(inMonth), 2)
End Function

' PelkartLoad from the workbook's folder, with the reader library READER_FOLDER
' names.
Private Function ExampleLoad() As Long
    If Len(READER_FOLDER) = 0 Then
        ExampleLoad = PelkartLoad(ThisWorkbook.Path)
    Else
        ExampleLoad = PelkartLoad(ThisWorkbook.Path, ThisWorkbook.Path & "\" & READER_FOLDER)
    End If
End Function

' Why a call failed: Pelkart's words for its result, and the reader library's
' for its last error, asked for before anything else calls the reader.
Private Function ExampleFailure(ByVal rc As Long) As String
    ExampleFailure = PelkartMessage(rc, IN_JAPANESE) & vbCrLf & PelkartReaderMessage(PelkartLastError(), IN_JAPANESE)
End Function

' The worksheet of this workbook named sheetName (in any case), added when
' there is none.
Private Function ExampleSheet(ByVal sheetName As String) As Object
    Dim added As Object
    Set ExampleSheet = ExampleFoundSheet(sheetName)
    If Not ExampleSheet Is Nothing Then Exit Function
    Set added = ThisWorkbook.Worksheets.Add
    added.Name = sheetName
    Set ExampleSheet = added
End Function

' The worksheet of this workbook named sheetName (in any case), or Nothing.
Private Function ExampleFoundSheet(ByVal sheetName As String) As Object
    Dim i As Long
    For i = 1 To ThisWorkbook.Worksheets.Count
        If StrComp(ThisWorkbook.Worksheets(i).Name, sheetName, vbTextCompare) = 0 Then
            Set ExampleFoundSheet = ThisWorkbook.Worksheets(i)
            Exit Function
        End If
    Next i
End Function

' The words of the run-time error being handled: its number and description.
Private Function ExampleError() As String
    ExampleError = Replace(Replace(ExampleWords("run-time error"), "{number}", Err.Number), "{description}", _
        Err.Description)
End Function

' The seconds left of AttendanceLog's ATTENDANCE_MINUTES from started (Timer),
' 0 once they have passed.
Private Function ExampleSecondsLeft(ByVal started As Double) As Double
    Dim passed As Double
    passed = Timer - started
    If passed < 0 Then passed = passed + 86400      ' past midnight
    If passed < ATTENDANCE_MINUTES * 60 Then ExampleSecondsLeft = ATTENDANCE_MINUTES * 60 - passed
End Function

' AttendanceLog's last words: why it stopped (the words' key), and how many
' touches it logged on its sheet.
Private Function ExampleSummary(ByVal wordsKey As String, ByVal touches As Long) As String
    ExampleSummary = Replace(Replace(Replace(ExampleWords(wordsKey), "{minutes}", ATTENDANCE_MINUTES), _
        "{count}", touches), "{sheet}", ExampleWords("attendance sheet"))
End Function

' ---- BEGIN generated from messages/catalogue.toml: words
' The examples' own words, in English or (IN_JAPANESE) Japanese; the caller
' puts its values in the place of each {name}.
Private Function ExampleWords(ByVal wordsKey As String) As String
    Select Case wordsKey
        Case "balance"
            ExampleWords = "Balance: {yen} yen. The usage history is on the sheet ""{sheet}""."
            If IN_JAPANESE Then ExampleWords = ChrW(&H6B8B) & ChrW(&H9AD8) & ": {yen} " & ChrW(&H5186) & _
                ChrW(&H3002) & ChrW(&H5229) & ChrW(&H7528) & ChrW(&H5C65) & ChrW(&H6B74) & ChrW(&H306F) & _
                ChrW(&H30B7) & ChrW(&H30FC) & ChrW(&H30C8) & ChrW(&H300C) & "{sheet}" & ChrW(&H300D) & _
                ChrW(&H306B) & ChrW(&H3042) & ChrW(&H308A) & ChrW(&H307E) & ChrW(&H3059) & ChrW(&H3002)
        Case "history sheet"
            ExampleWords = "Card history"
            If IN_JAPANESE Then ExampleWords = ChrW(&H5229) & ChrW(&H7528) & ChrW(&H5C65) & ChrW(&H6B74)
        Case "attendance sheet"
            ExampleWords = "Attendance"
            If IN_JAPANESE Then ExampleWords = ChrW(&H51FA) & ChrW(&H9000) & ChrW(&H52E4) & ChrW(&H8A18) & _
                ChrW(&H9332)
        Case "idm column"
            ExampleWords = "IDm"
            If IN_JAPANESE Then ExampleWords = "IDm"
        Case "time column"
            ExampleWords = "Time"
            If IN_JAPANESE Then ExampleWords = ChrW(&H6642) & ChrW(&H523B)
        Case "system column"
            ExampleWords = "System"
            If IN_JAPANESE Then ExampleWords = ChrW(&H30B7) & ChrW(&H30B9) & ChrW(&H30C6) & ChrW(&H30E0)
        Case "attendance time up"
            ExampleWords = "The attendance log has stopped: its {minutes} minutes are up. Touches " & _
                "logged: {count}, on the sheet ""{sheet}""."
            If IN_JAPANESE Then ExampleWords = "{minutes} " & ChrW(&H5206) & ChrW(&H304C) & ChrW(&H904E) & _
                ChrW(&H304E) & ChrW(&H305F) & ChrW(&H306E) & ChrW(&H3067) & ChrW(&H3001) & ChrW(&H51FA) & _
                ChrW(&H9000) & ChrW(&H52E4) & ChrW(&H8A18) & ChrW(&H9332) & ChrW(&H3092) & ChrW(&H7D42) & _
                ChrW(&H4E86) & ChrW(&H3057) & ChrW(&H307E) & ChrW(&H3057) & ChrW(&H305F) & ChrW(&H3002) & _
                ChrW(&H30B7) & ChrW(&H30FC) & ChrW(&H30C8) & ChrW(&H300C) & "{sheet}" & ChrW(&H300D) & _
                ChrW(&H306B) & " {count} " & ChrW(&H4EF6) & ChrW(&H8A18) & ChrW(&H9332) & ChrW(&H3057) & _
                ChrW(&H307E) & ChrW(&H3057) & ChrW(&H305F) & ChrW(&H3002)
        Case "attendance stopped"
            ExampleWords = "The attendance log has stopped: Esc was pressed. Touches logged: " & _
                "{count}, on the sheet ""{sheet}""."
            If IN_JAPANESE Then ExampleWords = "Esc " & ChrW(&H30AD) & ChrW(&H30FC) & ChrW(&H304C) & _
                ChrW(&H62BC) & ChrW(&H3055) & ChrW(&H308C) & ChrW(&H305F) & ChrW(&H306E) & ChrW(&H3067) & _
                ChrW(&H3001) & ChrW(&H51FA) & ChrW(&H9000) & ChrW(&H52E4) & ChrW(&H8A18) & ChrW(&H9332) & _
                ChrW(&H3092) & ChrW(&H7D42) & ChrW(&H4E86) & ChrW(&H3057) & ChrW(&H307E) & ChrW(&H3057) & _
                ChrW(&H305F) & ChrW(&H3002) & ChrW(&H30B7) & ChrW(&H30FC) & ChrW(&H30C8) & ChrW(&H300C) & _
                "{sheet}" & ChrW(&H300D) & ChrW(&H306B) & " {count} " & ChrW(&H4EF6) & ChrW(&H8A18) & _
                ChrW(&H9332) & ChrW(&H3057) & ChrW(&H307E) & ChrW(&H3057) & ChrW(&H305F) & ChrW(&H3002)
        Case "attendance failed"
            ExampleWords = "The attendance log has stopped on an error. Touches logged: {count}, on " & _
                "the sheet ""{sheet}""."
            If IN_JAPANESE Then ExampleWords = ChrW(&H30A8) & ChrW(&H30E9) & ChrW(&H30FC) & ChrW(&H304C) & _
                ChrW(&H8D77) & ChrW(&H304D) & ChrW(&H305F) & ChrW(&H306E) & ChrW(&H3067) & ChrW(&H3001) & _
                ChrW(&H51FA) & ChrW(&H9000) & ChrW(&H52E4) & ChrW(&H8A18) & ChrW(&H9332) & ChrW(&H3092) & _
                ChrW(&H7D42) & ChrW(&H4E86) & ChrW(&H3057) & ChrW(&H307E) & ChrW(&H3057) & ChrW(&H305F) & _
                ChrW(&H3002) & ChrW(&H30B7) & ChrW(&H30FC) & ChrW(&H30C8) & ChrW(&H300C) & "{sheet}" & _
                ChrW(&H300D) & ChrW(&H306B) & " {count} " & ChrW(&H4EF6) & ChrW(&H8A18) & ChrW(&H9332) & _
                ChrW(&H3057) & ChrW(&H307E) & ChrW(&H3057) & ChrW(&H305F) & ChrW(&H3002)
        Case "run-time error"
            ExampleWords = "Run-time error {number}: {description}"
            If IN_JAPANESE Then ExampleWords = ChrW(&H5B9F) & ChrW(&H884C) & ChrW(&H6642) & ChrW(&H30A8) & _
                ChrW(&H30E9) & ChrW(&H30FC) & " {number}: {description}"
        Case "touch log running"
            ExampleWords = "The touch log is running already: TouchLogStop stops it."
            If IN_JAPANESE Then ExampleWords = ChrW(&H30BF) & ChrW(&H30C3) & ChrW(&H30C1) & ChrW(&H306E) & _
                ChrW(&H8A18) & ChrW(&H9332) & ChrW(&H306F) & ChrW(&H3059) & ChrW(&H3067) & ChrW(&H306B) & _
                ChrW(&H52D5) & ChrW(&H3044) & ChrW(&H3066) & ChrW(&H3044) & ChrW(&H307E) & ChrW(&H3059) & _
                ChrW(&H3002) & "TouchLogStop " & ChrW(&H3067) & ChrW(&H7D42) & ChrW(&H4E86) & ChrW(&H3057) & _
                ChrW(&H307E) & ChrW(&H3059) & ChrW(&H3002)
        Case "touch log stopped"
            ExampleWords = "The touch log has stopped. Touches logged: {count}, on the sheet " & _
                """{sheet}""."
            If IN_JAPANESE Then ExampleWords = ChrW(&H30BF) & ChrW(&H30C3) & ChrW(&H30C1) & ChrW(&H306E) & _
                ChrW(&H8A18) & ChrW(&H9332) & ChrW(&H3092) & ChrW(&H7D42) & ChrW(&H4E86) & ChrW(&H3057) & _
                ChrW(&H307E) & ChrW(&H3057) & ChrW(&H305F) & ChrW(&H3002) & ChrW(&H30B7) & ChrW(&H30FC) & _
                ChrW(&H30C8) & ChrW(&H300C) & "{sheet}" & ChrW(&H300D) & ChrW(&H306B) & " {count} " & _
                ChrW(&H4EF6) & ChrW(&H8A18) & ChrW(&H9332) & ChrW(&H3057) & ChrW(&H307E) & ChrW(&H3057) & _
                ChrW(&H305F) & ChrW(&H3002)
        Case "touch log failed"
            ExampleWords = "The touch log has stopped on an error. Touches logged: {count}, on the " & _
                "sheet ""{sheet}""."
            If IN_JAPANESE Then ExampleWords = ChrW(&H30A8) & ChrW(&H30E9) & ChrW(&H30FC) & ChrW(&H304C) & _
                ChrW(&H8D77) & ChrW(&H304D) & ChrW(&H305F) & ChrW(&H306E) & ChrW(&H3067) & ChrW(&H3001) & _
                ChrW(&H30BF) & ChrW(&H30C3) & ChrW(&H30C1) & ChrW(&H306E) & ChrW(&H8A18) & ChrW(&H9332) & _
                ChrW(&H3092) & ChrW(&H7D42) & ChrW(&H4E86) & ChrW(&H3057) & ChrW(&H307E) & ChrW(&H3057) & _
                ChrW(&H305F) & ChrW(&H3002) & ChrW(&H30B7) & ChrW(&H30FC) & ChrW(&H30C8) & ChrW(&H300C) & _
                "{sheet}" & ChrW(&H300D) & ChrW(&H306B) & " {count} " & ChrW(&H4EF6) & ChrW(&H8A18) & _
                ChrW(&H9332) & ChrW(&H3057) & ChrW(&H307E) & ChrW(&H3057) & ChrW(&H305F) & ChrW(&H3002)
        Case "ledger sheet"
            ExampleWords = "Travel ledger"
            If IN_JAPANESE Then ExampleWords = ChrW(&H5229) & ChrW(&H7528) & ChrW(&H53F0) & ChrW(&H5E33)
        Case "ledger added"
            ExampleWords = "New entries of the card {idm}: {count}, added to the sheet ""{sheet}"", " & _
                "oldest first."
            If IN_JAPANESE Then ExampleWords = ChrW(&H30AB) & ChrW(&H30FC) & ChrW(&H30C9) & " {idm} " & _
                ChrW(&H306E) & ChrW(&H65B0) & ChrW(&H3057) & ChrW(&H3044) & ChrW(&H5229) & ChrW(&H7528) & _
                " {count} " & ChrW(&H4EF6) & ChrW(&H3092) & ChrW(&H3001) & ChrW(&H53E4) & ChrW(&H3044) & _
                ChrW(&H9806) & ChrW(&H306B) & ChrW(&H30B7) & ChrW(&H30FC) & ChrW(&H30C8) & ChrW(&H300C) & _
                "{sheet}" & ChrW(&H300D) & ChrW(&H306B) & ChrW(&H8FFD) & ChrW(&H52A0) & ChrW(&H3057) & _
                ChrW(&H307E) & ChrW(&H3057) & ChrW(&H305F) & ChrW(&H3002)
        Case "ledger none"
            ExampleWords = "No new entries: the sheet ""{sheet}"" holds every entry the card {idm} " & _
                "keeps."
            If IN_JAPANESE Then ExampleWords = ChrW(&H65B0) & ChrW(&H3057) & ChrW(&H3044) & ChrW(&H5229) & _
                ChrW(&H7528) & ChrW(&H306F) & ChrW(&H3042) & ChrW(&H308A) & ChrW(&H307E) & ChrW(&H305B) & _
                ChrW(&H3093) & ChrW(&H3002) & ChrW(&H30AB) & ChrW(&H30FC) & ChrW(&H30C9) & " {idm} " & _
                ChrW(&H306B) & ChrW(&H6B8B) & ChrW(&H308B) & ChrW(&H5229) & ChrW(&H7528) & ChrW(&H306F) & _
                ChrW(&H3059) & ChrW(&H3079) & ChrW(&H3066) & ChrW(&H30B7) & ChrW(&H30FC) & ChrW(&H30C8) & _
                ChrW(&H300C) & "{sheet}" & ChrW(&H300D) & ChrW(&H306B) & ChrW(&H3042) & ChrW(&H308A) & _
                ChrW(&H307E) & ChrW(&H3059) & ChrW(&H3002)
        Case "ledger gap"
            ExampleWords = "Entries were lost before {gaps} of the new rows, coloured on the sheet: " & _
                "the card keeps only its last twenty entries. Read it more often."
            If IN_JAPANESE Then ExampleWords = ChrW(&H8FFD) & ChrW(&H52A0) & ChrW(&H3057) & ChrW(&H305F) & _
                ChrW(&H884C) & ChrW(&H306E) & ChrW(&H3046) & ChrW(&H3061) & " {gaps} " & ChrW(&H884C) & _
                ChrW(&H306E) & ChrW(&H524D) & ChrW(&H306E) & ChrW(&H5229) & ChrW(&H7528) & ChrW(&H304C) & _
                ChrW(&H5931) & ChrW(&H308F) & ChrW(&H308C) & ChrW(&H3066) & ChrW(&H3044) & ChrW(&H307E) & _
                ChrW(&H3059) & ChrW(&HFF08) & ChrW(&H30B7) & ChrW(&H30FC) & ChrW(&H30C8) & ChrW(&H3067) & _
                ChrW(&H8272) & ChrW(&H3092) & ChrW(&H4ED8) & ChrW(&H3051) & ChrW(&H305F) & ChrW(&H884C) & _
                ChrW(&HFF09) & ChrW(&H3002) & ChrW(&H30AB) & ChrW(&H30FC) & ChrW(&H30C9) & ChrW(&H306B) & _
                ChrW(&H306F) & ChrW(&H76F4) & ChrW(&H8FD1) & ChrW(&H306E) & " 20 " & ChrW(&H4EF6) & _
                ChrW(&H3057) & ChrW(&H304B) & ChrW(&H6B8B) & ChrW(&H308A) & ChrW(&H307E) & ChrW(&H305B) & _
                ChrW(&H3093) & ChrW(&H3002) & ChrW(&H3082) & ChrW(&H3063) & ChrW(&H3068) & ChrW(&H983B) & _
                ChrW(&H7E41) & ChrW(&H306B) & ChrW(&H8AAD) & ChrW(&H307F) & ChrW(&H53D6) & ChrW(&H3063) & _
                ChrW(&H3066) & ChrW(&H304F) & ChrW(&H3060) & ChrW(&H3055) & ChrW(&H3044) & ChrW(&H3002)
        Case "expense sheet"
            ExampleWords = "Travel expenses"
            If IN_JAPANESE Then ExampleWords = ChrW(&H4EA4) & ChrW(&H901A) & ChrW(&H8CBB)
        Case "expense month"
            ExampleWords = "The month of the fares to total, as 2026/11:"
            If IN_JAPANESE Then ExampleWords = ChrW(&H904B) & ChrW(&H8CC3) & ChrW(&H3092) & ChrW(&H96C6) & _
                ChrW(&H8A08) & ChrW(&H3059) & ChrW(&H308B) & ChrW(&H6708) & ChrW(&HFF08) & "2026/11 " & _
                ChrW(&H306E) & ChrW(&H3088) & ChrW(&H3046) & ChrW(&H306B) & ChrW(&HFF09) & ":"
        Case "expense not a month"
            ExampleWords = """{answer}"" is not a month: type it as 2026/11."
            If IN_JAPANESE Then ExampleWords = ChrW(&H300C) & "{answer}" & ChrW(&H300D) & ChrW(&H306F) & _
                ChrW(&H6708) & ChrW(&H3067) & ChrW(&H306F) & ChrW(&H3042) & ChrW(&H308A) & ChrW(&H307E) & _
                ChrW(&H305B) & ChrW(&H3093) & ChrW(&H3002) & "2026/11 " & ChrW(&H306E) & ChrW(&H3088) & _
                ChrW(&H3046) & ChrW(&H306B) & ChrW(&H5165) & ChrW(&H529B) & ChrW(&H3057) & ChrW(&H3066) & _
                ChrW(&H304F) & ChrW(&H3060) & ChrW(&H3055) & ChrW(&H3044) & ChrW(&H3002)
        Case "expense no ledger"
            ExampleWords = "There is no sheet ""{sheet}"": run TravelLedger first."
            If IN_JAPANESE Then ExampleWords = ChrW(&H30B7) & ChrW(&H30FC) & ChrW(&H30C8) & ChrW(&H300C) & _
                "{sheet}" & ChrW(&H300D) & ChrW(&H304C) & ChrW(&H3042) & ChrW(&H308A) & ChrW(&H307E) & _
                ChrW(&H305B) & ChrW(&H3093) & ChrW(&H3002) & ChrW(&H5148) & ChrW(&H306B) & " TravelLedger " & _
                ChrW(&H3092) & ChrW(&H5B9F) & ChrW(&H884C) & ChrW(&H3057) & ChrW(&H3066) & ChrW(&H304F) & _
                ChrW(&H3060) & ChrW(&H3055) & ChrW(&H3044) & ChrW(&H3002)
        Case "expense none"
            ExampleWords = "The sheet ""{ledger}"" holds no fare in {month}."
            If IN_JAPANESE Then ExampleWords = ChrW(&H30B7) & ChrW(&H30FC) & ChrW(&H30C8) & ChrW(&H300C) & _
                "{ledger}" & ChrW(&H300D) & ChrW(&H306B) & " {month} " & ChrW(&H306E) & ChrW(&H904B) & _
                ChrW(&H8CC3) & ChrW(&H306F) & ChrW(&H3042) & ChrW(&H308A) & ChrW(&H307E) & ChrW(&H305B) & _
                ChrW(&H3093) & ChrW(&H3002)
        Case "expense done"
            ExampleWords = "The fares of {month} are on the sheet ""{sheet}"". Cards: {cards}."
            If IN_JAPANESE Then ExampleWords = "{month} " & ChrW(&H306E) & ChrW(&H904B) & ChrW(&H8CC3) & _
                ChrW(&H3092) & ChrW(&H30B7) & ChrW(&H30FC) & ChrW(&H30C8) & ChrW(&H300C) & "{sheet}" & _
                ChrW(&H300D) & ChrW(&H306B) & ChrW(&H307E) & ChrW(&H3068) & ChrW(&H3081) & ChrW(&H307E) & _
                ChrW(&H3057) & ChrW(&H305F) & ChrW(&H3002) & ChrW(&H30AB) & ChrW(&H30FC) & ChrW(&H30C9) & _
                ": {cards} " & ChrW(&H679A) & ChrW(&H3002)
        Case "expense incomplete"
            ExampleWords = "Some fares of the month are not in the ledger or have no amount (the " & _
                "last two columns): add them from receipts."
            If IN_JAPANESE Then ExampleWords = ChrW(&H3053) & ChrW(&H306E) & ChrW(&H6708) & ChrW(&H306E) & _
                ChrW(&H904B) & ChrW(&H8CC3) & ChrW(&H306B) & ChrW(&H306F) & ChrW(&H3001) & ChrW(&H53F0) & _
                ChrW(&H5E33) & ChrW(&H306B) & ChrW(&H306A) & ChrW(&H3044) & ChrW(&H3082) & ChrW(&H306E) & _
                ChrW(&H3084) & ChrW(&H91D1) & ChrW(&H984D) & ChrW(&H306E) & ChrW(&H5206) & ChrW(&H304B) & _
                ChrW(&H3089) & ChrW(&H306A) & ChrW(&H3044) & ChrW(&H3082) & ChrW(&H306E) & ChrW(&H304C) & _
                ChrW(&H3042) & ChrW(&H308A) & ChrW(&H307E) & ChrW(&H3059) & ChrW(&HFF08) & ChrW(&H6700) & _
                ChrW(&H5F8C) & ChrW(&H306E) & " 2 " & ChrW(&H5217) & ChrW(&HFF09) & ChrW(&H3002) & _
                ChrW(&H9818) & ChrW(&H53CE) & ChrW(&H66F8) & ChrW(&H304B) & ChrW(&H3089) & ChrW(&H88DC) & _
                ChrW(&H3063) & ChrW(&H3066) & ChrW(&H304F) & ChrW(&H3060) & ChrW(&H3055) & ChrW(&H3044) & _
                ChrW(&H3002)
        Case "month column"
            ExampleWords = "Month"
            If IN_JAPANESE Then ExampleWords = ChrW(&H6708)
        Case "fares column"
            ExampleWords = "Fares"
            If IN_JAPANESE Then ExampleWords = ChrW(&H4EF6) & ChrW(&H6570)
        Case "yen column"
            ExampleWords = "Yen"
            If IN_JAPANESE Then ExampleWords = ChrW(&H91D1) & ChrW(&H984D) & ChrW(&HFF08) & ChrW(&H5186) & _
                ChrW(&HFF09)
        Case "no amount column"
            ExampleWords = "No amount"
            If IN_JAPANESE Then ExampleWords = ChrW(&H91D1) & ChrW(&H984D) & ChrW(&H4E0D) & ChrW(&H660E)
        Case "gaps column"
            ExampleWords = "After lost entries"
            If IN_JAPANESE Then ExampleWords = ChrW(&H6B20) & ChrW(&H843D) & ChrW(&H306E) & ChrW(&H5F8C)
    End Select
End Function
' ---- END generated
