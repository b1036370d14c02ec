Attribute VB_Name = "PelkartExamples"
' Pelkart's examples: the macros of the users' guide, ready to run in Excel.
' Import this module beside Pelkart.bas and PelkartDecode.bas, keep the
' workbook in the folder that holds Pelkart's x86 and x64 folders, and run:
'
'   ShowCard        the card's IDm and PMm in a message: the first macro
'   CardToSheet     the balance and the usage history into the active sheet
'                   (needs PelkartDecode.bas)
'   AttendanceLog   each card held to the reader adds its IDm and the time to
'                   the sheet "Attendance", until no card comes for a minute
'
' Each closes the reader only when it opened it, and says why when a card
' does not read. Change them as you like: they are yours.
Option Explicit

' The first macro: one one-shot call opens the reader, polls and closes.
Sub ShowCard()
    Dim idm As String, pmm As String, rc As Long
    rc = PelkartLoad(ThisWorkbook.Path)
    If rc <> PELKART_LOADED Then MsgBox PelkartLoadMessage(rc): Exit Sub
    rc = PelkartGetIDm(idm, pmm)
    If rc = PELKART_OK Then
        MsgBox "IDm " & idm & vbCrLf & "PMm " & pmm
    Else
        MsgBox PelkartMessage(rc) & vbCrLf & PelkartReaderMessage(PelkartLastError())
    End If
End Sub

' The card's balance and usage history: the history into the active sheet
' (PelkartDecode.bas's table, its code columns as text), the balance in a
' message. The reader is closed only when it was opened, after the reason of
' a failed read was asked for.
Sub CardToSheet()
    Dim rc As Long, balance As String, history As String, idm As String, t As Variant
    rc = PelkartLoad(ThisWorkbook.Path)
    If rc <> PELKART_LOADED Then MsgBox PelkartLoadMessage(rc): Exit Sub
    rc = PelkartOpen()
    If rc <> PELKART_OK Then MsgBox PelkartMessage(rc) & vbCrLf & PelkartReaderMessage(PelkartLastError()): Exit Sub
    rc = PelkartReadBalance(balance, idm)
    If rc = PELKART_OK Then rc = PelkartReadHistory(history, idm)
    If rc <> PELKART_OK Then MsgBox PelkartMessage(rc) & vbCrLf & PelkartReaderMessage(PelkartLastError())
    PelkartClose                                     ' opened above: closed whatever the reads gave
    If rc <> PELKART_OK Then Exit Sub
    t = PelkartHistoryTable(history)                 ' PelkartHistoryTable(history, True, True): in Japanese
    ActiveSheet.Range("C:C,E:E,G:H,M:M,O:P").NumberFormat = "@"   ' the codes stay text
    ActiveSheet.Range("A1").Resize(UBound(t, 1), UBound(t, 2)).Value = t
    MsgBox "Balance: " & PelkartBalanceYen(balance) & " yen"
End Sub

' Attendance: each card held to the reader adds a row to the sheet
' "Attendance", its IDm in column A and the time in column B. Column A is
' text, so that an IDm of digits alone does not become a number. A card
' that stays on the reader counts once. Ends when no card comes for a
' minute.
Sub AttendanceLog()
    Dim rc As Long, idm As String, pmm As String, sheet As Object, row As Long
    rc = PelkartLoad(ThisWorkbook.Path)
    If rc <> PELKART_LOADED Then MsgBox PelkartLoadMessage(rc): Exit Sub
    Set sheet = ThisWorkbook.Worksheets("Attendance")
    rc = PelkartOpen()
    If rc <> PELKART_OK Then
        MsgBox PelkartMessage(rc) & vbCrLf & PelkartReaderMessage(PelkartLastError())
        Exit Sub                              ' nothing opened: nothing to close
    End If
    sheet.Columns(1).NumberFormat = "@"
    row = 1
    Do While sheet.Cells(row, 1).Value <> ""
        row = row + 1
    Loop
    Do While PelkartWaitForCard(60, idm, pmm) = PELKART_OK
        sheet.Cells(row, 1).Value = idm
        sheet.Cells(row, 2).Value = Now
        row = row + 1
        Do Until PelkartWaitForNoCard(60)    ' until the card is taken off
        Loop
    Loop
    PelkartClose
End Sub
