Attribute VB_Name = "BasicCheck"
' Assertions for VBA test code that tests/vba/basic.py runs in LibreOffice
' Basic (VBA mode). The runner adds this module to every run.
'
'   Check name, actual, expected      passes when both are of the same kind
'                                     (Empty, Null, String, Date, Boolean or
'                                     number: Integer, Long and Double compare
'                                     by value) and equal; to insist on a
'                                     type, Check name, TypeName(x), "Long"
'   CheckContains name, text, part    passes when text holds part
'   Emit text                         a line of output for the Python side
'
' Each call appends one line to the file named by PELKART_BASIC_OUT:
' tab-separated fields, each with "\" doubled and every character outside
' printable ASCII written as \uXXXX, so that the file is ASCII whatever
' LibreOffice's idea of the text encoding.
Option Explicit

Public Sub Check(ByVal name As String, ByVal actual As Variant, ByVal expected As Variant)
    If SameValue(actual, expected) Then
        BasicCheckRecord "PASS", name, "", ""
    Else
        BasicCheckRecord "FAIL", name, Described(actual), Described(expected)
    End If
End Sub

Public Sub CheckContains(ByVal name As String, ByVal text As String, ByVal part As String)
    If InStr(1, text, part, vbBinaryCompare) > 0 Then
        BasicCheckRecord "PASS", name, "", ""
    Else
        BasicCheckRecord "FAIL", name, Described(text), "a text containing " & Described(part)
    End If
End Sub

Public Sub Emit(ByVal text As String)
    BasicCheckRecord "LINE", text, "", ""
End Sub

' One line of the result file. Also called by the runner's generated module.
Public Sub BasicCheckRecord(ByVal kind As String, ByVal a As String, ByVal b As String, ByVal c As String)
    Dim f As Integer
    f = FreeFile
    Open Environ("PELKART_BASIC_OUT") For Append As #f
    Print #f, kind & vbTab & Escaped(a) & vbTab & Escaped(b) & vbTab & Escaped(c)
    Close #f
End Sub

Private Function Escaped(ByVal s As String) As String
    Dim i As Long, c As String, code As Long, out As String
    For i = 1 To Len(s)
        c = Mid$(s, i, 1)
        code = AscW(c) And &HFFFF&
        If c = "\" Then
            out = out & "\\"
        ElseIf code < 32 Or code > 126 Then
            out = out & "\u" & Right$("000" & Hex$(code), 4)
        Else
            out = out & c
        End If
    Next i
    Escaped = out
End Function

Private Function Kind(ByVal v As Variant) As String
    If IsArray(v) Then
        Kind = "Array"
    ElseIf IsObject(v) Then
        Kind = "Object"
    Else
        Select Case VarType(v)
            Case vbEmpty: Kind = "Empty"
            Case vbNull: Kind = "Null"
            Case vbString: Kind = "String"
            Case vbDate: Kind = "Date"
            Case vbBoolean: Kind = "Boolean"
            Case vbInteger, vbLong, vbSingle, vbDouble, vbCurrency, vbDecimal, vbByte: Kind = "Number"
            Case Else: Kind = TypeName(v)
        End Select
    End If
End Function

Private Function SameValue(ByVal a As Variant, ByVal b As Variant) As Boolean
    Dim k As String
    k = Kind(a)
    If k <> Kind(b) Then
        SameValue = False
    ElseIf k = "Empty" Or k = "Null" Then
        SameValue = True
    ElseIf k = "String" Or k = "Date" Or k = "Boolean" Or k = "Number" Then
        SameValue = (a = b)
    Else
        SameValue = False   ' arrays and objects: compare their parts instead
    End If
End Function

Private Function Described(ByVal v As Variant) As String
    Select Case Kind(v)
        Case "Empty", "Null", "Array", "Object": Described = Kind(v)
        Case "String": Described = """" & v & """"
        Case "Date"
            Described = "Date " & Year(v) & "-" & Right$("0" & Month(v), 2) & "-" & Right$("0" & Day(v), 2)
            If Hour(v) <> 0 Or Minute(v) <> 0 Or Second(v) <> 0 Then
                Described = Described & " " & Right$("0" & Hour(v), 2) & ":" & Right$("0" & Minute(v), 2) & _
                            ":" & Right$("0" & Second(v), 2)
            End If
        Case Else: Described = TypeName(v) & " " & CStr(v)
    End Select
End Function
