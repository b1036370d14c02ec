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
    Set sheet = ExampleSheet(ExampleWords("attendance sheet"))
    sheet.Columns(1).NumberFormat = "@"              ' the IDm column: text
    sheet.Columns(3).NumberFormat = "@"              ' the system column: text, 0003 as it is
    If sheet.Cells(1, 1).Value = "" Then
        sheet.Cells(1, 1).Value = ExampleWords("idm column")
        sheet.Cells(1, 2).Value = ExampleWords("time column")
        sheet.Cells(1, 3).Value = ExampleWords("system column")
    End If
    nextRow = 2
    Do While sheet.Cells(nextRow, 1).Value <> ""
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
        message = ExampleSummary("attendance failed", touches) & vbCrLf & _
            Replace(Replace(ExampleWords("run-time error"), "{number}", Err.Number), "{description}", Err.Description)
    End If
    Resume finished
End Sub

' The systems AttendanceLog polls, in order: a transit card (a phone's
' too), then any card.
Private Function AttendanceSystems() As Variant
    AttendanceSystems = Array(PELKART_SYSTEM_TRANSIT, PELKART_SYSTEM_ANY)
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
    TouchLogSheet
    TouchLogSchedule
    Exit Sub
failed:
    TouchLogFailed Replace(Replace(ExampleWords("run-time error"), "{number}", Err.Number), "{description}", Err.Description)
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
            Set sheet = TouchLogSheet()
            r = 2
            Do While sheet.Cells(r, 1).Value <> ""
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
    TouchLogFailed Replace(Replace(ExampleWords("run-time error"), "{number}", Err.Number), "{description}", Err.Description)
End Sub

' The touch log's sheet, AttendanceLog's: added with its header when
' missing, the IDm and system columns text.
Private Function TouchLogSheet() As Object
    Dim sheet As Object
    Set sheet = ExampleSheet(ExampleWords("attendance sheet"))
    sheet.Columns(1).NumberFormat = "@"
    sheet.Columns(3).NumberFormat = "@"
    If sheet.Cells(1, 1).Value = "" Then
        sheet.Cells(1, 1).Value = ExampleWords("idm column")
        sheet.Cells(1, 2).Value = ExampleWords("time column")
        sheet.Cells(1, 3).Value = ExampleWords("system column")
    End If
    Set TouchLogSheet = sheet
End Function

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
    Dim i As Long, added As Object
    For i = 1 To ThisWorkbook.Worksheets.Count
        If StrComp(ThisWorkbook.Worksheets(i).Name, sheetName, vbTextCompare) = 0 Then
            Set ExampleSheet = ThisWorkbook.Worksheets(i)
            Exit Function
        End If
    Next i
    Set added = ThisWorkbook.Worksheets.Add
    added.Name = sheetName
    Set ExampleSheet = added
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
    End Select
End Function
' ---- END generated
