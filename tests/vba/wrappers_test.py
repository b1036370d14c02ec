#!/usr/bin/python3
"""Tests of vba/Pelkart.bas run for real, in LibreOffice Basic (VBA mode),
once for each branch a compiler takes: VBA 7 in 64-bit Office, VBA 7 in
32-bit Office, and VB6 (or VBA 6).

LibreOffice cannot call through a Declare, so the test makes of the module
what that compiler would see, then puts Basic stand-ins in the DLLs' place:
- `#If` is resolved as the compiler resolves it (VBA7 and Win64 set or not);
- each Declare goes, and a stand-in module declares a Basic function of the
  same name. A stand-in for a Pelkart.dll function takes its texts by
  reference (as the DLL takes the buffer's address), records each buffer's
  length, writes a distinct text into each output as the test chose (the
  complete text, a part of it, the empty text, or nothing) and returns the
  chosen code. The kernel32 stand-ins record what the loader asked for, and
  answer as a file system and a process the test describes: the files there
  are, the felica.dll Windows finds on its search path (Sony's), the files of
  the other bitness, the modules loaded; Pelkart.dll loads only where its
  felica.dll is found (loaded already, beside it, or on the search path), as
  Windows' loader binds an import. Basic cannot write through an address, so
  GetModuleFileNameW's stand-in takes the buffer itself: its StrPtr is taken
  out of the call;
- what LibreOffice lacks or cannot watch is routed to the stand-ins by name:
  `StrPtr` (it records the text and hands out a number in its place),
  `Err.LastDllError`, `DoEvents`, `Timer` (a clock that only the stand-ins
  move: LibreOffice's Timer counts whole seconds) and `LongPtr` (read as
  Long).

Expected values come from the DLL itself, never from the module: its table
of exports (tests/common/export_table.h) and the model of what each result
leaves in each buffer, as the host build's describe_exports prints it.

    wrappers_test.py <describe_exports> [unittest options]
"""
import functools
import pathlib
import re
import subprocess
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.dont_write_bytecode = True   # no __pycache__ in the source tree
import basic  # noqa: E402
from check_module import MINIMUM_SIZE, export_table, exports_of_table  # noqa: E402
MOST_BLOCKS = export_table.MOST_BLOCKS

ROOT = HERE.parents[1]
MODULE = ROOT / "vba/Pelkart.bas"
RESULT_CODES = ROOT / "src/exports/result_codes.h"

# The compilers, by the conditional constants they define.
BRANCHES = {
    "VBA7, 64-bit Office": {"VBA7": True, "Win64": True},
    "VBA7, 32-bit Office": {"VBA7": True, "Win64": False},
    "VB6": {},
}

# ---- The module as a compiler sees it ---------------------------------------


def resolve_conditionals(text, constants):
    """The lines a compiler with these constants keeps: #If, #ElseIf, #Else
    and #End If resolved, nested or not. An undefined constant is Empty,
    which is false."""
    def holds(condition):
        words = re.sub(r"[A-Za-z_]\w*", lambda m: {"not": " not ", "and": " and ", "or": " or "}.get(
            m.group(0).lower(), str(bool(constants.get(m.group(0), False)))), condition)
        if not re.fullmatch(r"[\sA-Za-z()]*", words):
            raise ValueError(f"cannot evaluate #If {condition}")
        return eval(words)  # True, False, not, and, or and parentheses only

    kept, stack = [], []          # stack: (branch taken so far, this branch live)
    for line in text.splitlines():
        directive = re.match(r"\s*#(If|ElseIf|Else|End\s*If)\b\s*(.*?)\s*(?:Then)?\s*$", line, re.IGNORECASE)
        live = all(on for _, on in stack)
        if directive is None:
            if live:
                kept.append(line)
            continue
        word = directive.group(1).lower().replace(" ", "")
        if word == "if":
            on = holds(directive.group(2))
            stack.append((on, on))
        elif word == "elseif":
            taken, _ = stack.pop()
            on = not taken and holds(directive.group(2))
            stack.append((taken or on, on))
        elif word == "else":
            taken, _ = stack.pop()
            stack.append((True, not taken))
        else:
            stack.pop()
    if stack:
        raise ValueError("an #If without #End If")
    return "\n".join(kept)


DECLARE = re.compile(r'^\s*(?:Public\s+|Private\s+)?Declare\s+(?:PtrSafe\s+)?(?:Function|Sub)\s+(\w+)\s+'
                     r'Lib\s+"([^"]+)"\s*(?:Alias\s+"([^"]+)"\s*)?\(.*$', re.IGNORECASE | re.MULTILINE)


# The Windows functions that write into a buffer the module hands over by
# StrPtr, and which argument (from 0) it is.
BUFFER_ARGUMENTS = {"GetModuleFileNameW": 1, "RegEnumKeyExW": 2, "RegQueryValueExW": 4}


def hand_over_buffer(text, name, position):
    """Every call of name with its buffer argument, StrPtr(buffer), made to hand
    over buffer itself; a call that does not pass StrPtr(a variable) there is a
    fault of the module."""
    def plain(call):
        arguments = [a.strip() for a in call.group(2).split(",")]
        address = re.fullmatch(r"StrPtr\((\w+)\)", arguments[position]) if len(arguments) > position else None
        if address is None:
            raise ValueError(f"{name}({call.group(2)}): the buffer must go as StrPtr(a String variable)")
        arguments[position] = address.group(1)
        return f"{call.group(1)}({', '.join(arguments)})"
    return re.sub(rf"\b({name})\(((?:[^()]|\([^()]*\))*)\)", plain, text)


def as_compiled(text, constants):
    """The module as the compiler with these constants sees it, Declares
    taken out and LibreOffice's missing pieces routed to the stand-ins.
    Returns (text, {VBA name: (library, entry)})."""
    text = resolve_conditionals(text, constants)
    declared = {m.group(1): (m.group(2), m.group(3) or m.group(1)) for m in DECLARE.finditer(text)}
    text = DECLARE.sub("", text)
    for name, (_, entry) in declared.items():
        if entry in BUFFER_ARGUMENTS:
            text = hand_over_buffer(text, name, BUFFER_ARGUMENTS[entry])
    text = re.sub(r"\bLongPtr\b", "Long", text)
    text = re.sub(r"\bStrPtr\(", "StandInStrPtr(", text)
    text = re.sub(r"\bErr\.LastDllError\b", "StandInLastDllError", text)
    text = re.sub(r"\bDoEvents\b", "StandInDoEvents", text)
    text = re.sub(r"\bTimer\b", "StandInTimer", text)
    return text, declared


# ---- The stand-ins ----------------------------------------------------------

# A distinct text for each output, as long as the DLL writes it.
TEXT = {"idmText": "1D1D1D1D1D1D1D1D", "pmmText": "9A9A9A9A9A9A9A9A"}


def text_of(argument, size):
    return TEXT.get(argument) or ("B10C" * 300)[:size - 1]


def pelkart_stand_in(name, params):
    """A Basic function in the place of a Pelkart.dll export."""
    args = ", ".join(f"{n} As String" if t == "char*" else f"ByVal {n} As Long" for t, n in params)
    body = [f"Public Function {name}({args}) As Long",
            f'    StandInCalled "{name}"']
    for ctype, pname in params:
        if ctype == "char*":
            size = MINIMUM_SIZE[(name, pname)]
            if callable(size):
                # As many blocks as blockCount asks for: 32 digits a block.
                body.append(f'    StandInOutput {pname}, "{pname}", 32 * blockCount + 1, StandInBlocks(blockCount)')
            else:
                body.append(f'    StandInOutput {pname}, "{pname}", {size}, "{text_of(pname, size)}"')
        else:
            body.append(f'    StandInNumber = {pname}')
            body.append(f'    StandInNumbers = StandInNumbers & "{pname}=" & {pname} & "|"')
    body += [f"    {name} = StandInNextResult()", "End Function", ""]
    return "\n".join(body)


# The kernel32 functions by their entries, in the place of the Declares.
KERNEL_STAND_INS = {
    "LoadLibraryExW": """Public Function {name}(ByVal fileName As Long, ByVal reserved As Long, ByVal flags As Long) As Long
    Dim path As String, beside As String, bound As String, failure As Long, fresh As Boolean
    path = StandInText(fileName)
    StandInLog "LoadLibraryExW " & path & " " & flags & " " & reserved
    {name} = 0
    failure = StandInFailureOf(path)
    If InStr(StandInFiles, "|" & path & "|") = 0 Then failure = 126   ' no such file: Windows says 126 too
    If failure = 0 And LCase$(Right$(path, 12)) = "\\pelkart.dll" Then
        ' Its import: a felica.dll loaded already, else beside it (with the
        ' altered search path alone), else on Windows' search path. One that
        ' lacks a function Pelkart.dll imports fails it (127), and a felica.dll
        ' loaded for it goes with it.
        beside = Left$(path, InStrRev(path, "\\")) & "felica.dll"
        If StandInHandleOf("felica.dll") <> 0 Then
            bound = StandInPathOf(StandInHandleOf("felica.dll"))
        ElseIf flags = 8 And InStr(StandInFiles, "|" & beside & "|") > 0 Then
            failure = StandInFailureOf(beside)
            bound = beside
            fresh = True
        ElseIf Len(StandInOnPath) > 0 Then
            failure = StandInFailureOf(StandInOnPath)
            bound = StandInOnPath
            fresh = True
        Else
            failure = 126
        End If
        If failure = 0 And InStr(StandInForeign, "|" & bound & "|") > 0 Then failure = 127
        If failure = 0 And fresh Then StandInLoaded = StandInLoaded & bound & "|"
    End If
    If failure <> 0 Then
        ' A negative failure leaves no reason behind.
        If failure > 0 Then StandInLastDllError = failure Else StandInLastDllError = 0
        Exit Function
    End If
    StandInLoaded = StandInLoaded & path & "|"
    {name} = StandInHandleOf(Mid$(path, InStrRev(path, "\\") + 1))
End Function
""",
    "GetModuleHandleW": """Public Function {name}(ByVal moduleName As Long) As Long
    StandInLog "GetModuleHandleW " & StandInText(moduleName)
    {name} = StandInHandleOf(StandInText(moduleName))
End Function
""",
    "GetModuleFileNameW": """Public Function {name}(ByVal moduleHandle As Long, fileName As String, ByVal size As Long) As Long
    Dim path As String
    StandInLog "GetModuleFileNameW " & moduleHandle
    If Len(fileName) < size Then StandInLog "  a buffer of " & Len(fileName) & " characters said to hold " & size
    If moduleHandle = 0 Then
        path = "C:\\Office\\EXCEL.EXE"    ' no module: the program's own file
    Else
        path = StandInPathOf(moduleHandle)
    End If
    If Len(path) = 0 Then
        StandInLastDllError = 126
        {name} = 0
    ElseIf Len(path) >= size Then
        ' Cut to the buffer, its NUL included, as Windows does.
        Mid$(fileName, 1, size) = Left$(path, size - 1) & vbNullChar
        StandInLastDllError = 122
        {name} = size
    Else
        Mid$(fileName, 1, Len(path) + 1) = path & vbNullChar
        {name} = Len(path)
    End If
End Function
""",
    "GetFileAttributesW": """Public Function {name}(ByVal fileName As Long) As Long
    Dim path As String
    path = StandInText(fileName)
    StandInLog "GetFileAttributesW " & path
    If InStr(StandInFiles, "|" & path & "|") > 0 Then
        {name} = 32
    ElseIf InStr(3, path, ":") > 0 Then
        StandInLastDllError = 123          ' a colon past the drive: no Windows name
        {name} = -1
    ElseIf InStr(StandInFolders, "|" & Left$(path, InStrRev(path, "\\") - 1) & "|") > 0 Then
        StandInLastDllError = 2
        {name} = -1
    Else
        StandInLastDllError = 3
        {name} = -1
    End If
End Function
""",
    "FreeLibrary": """Public Function {name}(ByVal moduleHandle As Long) As Long
    Dim path As String
    path = StandInPathOf(moduleHandle)
    StandInLog "FreeLibrary " & path
    If Len(path) = 0 Then
        StandInLastDllError = 6            ' not a module's handle
        {name} = 0
        Exit Function
    End If
    {name} = 1
    ' A module Windows keeps loaded all the same stays; the others go, the
    ' handles of the rest unchanged.
    If InStr(StandInPinned, "|" & path & "|") = 0 Then StandInLoaded = Replace(StandInLoaded, "|" & path & "|", "||")
End Function
""",
    # A reader library's own functions, by the package folder it is in: the
    # simulator's felica_sim_..., the PC/SC library's felica_pcsc_...; none in
    # another (Sony's).
    "GetProcAddress": """Public Function {name}(ByVal moduleHandle As Long, ByVal procName As String) As Long
    Dim path As String
    path = LCase$(StandInPathOf(moduleHandle))
    StandInLog "GetProcAddress " & path & " " & procName
    {name} = 0
    If InStr(path, "\\simulator\\") > 0 And Left$(procName, 11) = "felica_sim_" Then {name} = 1
    If InStr(path, "\\pcsc\\") > 0 And Left$(procName, 12) = "felica_pcsc_" Then {name} = 1
End Function
""",
    "Sleep": """Public Sub {name}(ByVal milliseconds As Long)
    StandInLog "Sleep " & milliseconds
    StandInSlept = StandInSlept + milliseconds
    StandInClock = StandInClock + milliseconds / 1000
End Sub
""",
}

# advapi32's registry functions by their entries: a registry the test
# describes (StandInRegKeys, StandInRegValues), read as Windows reads it. A
# key opened without the access a call needs is refused (5), as is a handle
# that is no open key's (6); every call is logged, with a line of its own
# where the module claims a buffer larger than it handed over.
REGISTRY_STAND_INS = {
    "RegOpenKeyExW": """Public Function {name}(ByVal parentKey As Long, ByVal subKey As Long, ByVal options As Long, ByVal desired As Long, key As Long) As Long
    Dim parent As String, path As String
    If parentKey = -2147483647 Then parent = "HKCU" Else parent = StandInRegPathOf(parentKey)
    path = parent & "\\" & StandInText(subKey)
    StandInRegLog "RegOpenKeyExW " & path & " " & options & " " & desired
    key = 0
    If Len(parent) = 0 Then
        StandInRegLog "  not an open key"
        {name} = 6
    ElseIf InStr(LCase$(StandInRegKeys), "|" & LCase$(path) & "|") = 0 Then
        {name} = 2                           ' no such key
    Else
        StandInRegOpen = StandInRegOpen & path & "=" & desired & "|"
        key = 65536 * (UBound(Split(StandInRegOpen, "|")) - 1)
        {name} = 0
    End If
End Function
""",
    "RegEnumKeyExW": """Public Function {name}(ByVal key As Long, ByVal index As Long, keyName As String, keyChars As Long, ByVal reserved As Long, ByVal className As Long, ByVal classChars As Long, ByVal lastWritten As Long) As Long
    Dim path As String, keys As Variant, i As Long, found As Long, child As String
    path = StandInRegPathOf(key)
    StandInRegLog "RegEnumKeyExW " & path & " " & index
    If Len(keyName) < keyChars Then StandInRegLog "  a buffer of " & Len(keyName) & " characters said to hold " & keyChars
    If Len(path) = 0 Then StandInRegLog "  not an open key": {name} = 6: Exit Function
    If (StandInRegAccessOf(key) And 8) = 0 Then {name} = 5: Exit Function   ' no KEY_ENUMERATE_SUB_KEYS
    keys = Split(StandInRegKeys, "|")
    found = -1
    For i = 0 To UBound(keys)
        child = keys(i)
        If Len(child) > Len(path) + 1 And LCase$(Left$(child, Len(path) + 1)) = LCase$(path & "\\") Then
            If InStr(Len(path) + 2, child, "\\") = 0 Then
                found = found + 1
                If found = index Then
                    child = Mid$(child, Len(path) + 2)
                    If Len(child) + 1 > keyChars Then {name} = 234: Exit Function
                    Mid$(keyName, 1, Len(child) + 1) = child & vbNullChar
                    keyChars = Len(child)
                    {name} = 0
                    Exit Function
                End If
            End If
        End If
    Next i
    {name} = 259                             ' no more keys
End Function
""",
    "RegQueryValueExW": """Public Function {name}(ByVal key As Long, ByVal valueName As Long, ByVal reserved As Long, valueType As Long, data As String, dataBytes As Long) As Long
    Dim path As String, text As String, at As Long, rest As String, wanted As String
    path = StandInRegPathOf(key)
    StandInRegLog "RegQueryValueExW " & path & " " & StandInText(valueName)
    If 2 * Len(data) < dataBytes Then StandInRegLog "  a buffer of " & 2 * Len(data) & " bytes said to hold " & dataBytes
    If Len(path) = 0 Then StandInRegLog "  not an open key": {name} = 6: Exit Function
    If (StandInRegAccessOf(key) And 1) = 0 Then {name} = 5: Exit Function   ' no KEY_QUERY_VALUE
    wanted = LCase$(path & "\\" & StandInText(valueName)) & vbTab
    at = InStr(LCase$(vbLf & StandInRegValues), vbLf & wanted)
    If at = 0 Then {name} = 2: Exit Function  ' no such value
    rest = Mid$(StandInRegValues, at + Len(wanted))
    text = Left$(rest, InStr(rest, vbLf) - 1)
    valueType = 1                            ' REG_SZ
    If 2 * (Len(text) + 1) > dataBytes Then
        dataBytes = 2 * (Len(text) + 1)
        {name} = 234
        Exit Function
    End If
    Mid$(data, 1, Len(text) + 1) = text & vbNullChar
    dataBytes = 2 * (Len(text) + 1)
    {name} = 0
End Function
""",
    "RegCloseKey": """Public Function {name}(ByVal key As Long) As Long
    Dim entries As Variant
    StandInRegLog "RegCloseKey " & StandInRegPathOf(key)
    If Len(StandInRegPathOf(key)) = 0 Then StandInRegLog "  not an open key": {name} = 6: Exit Function
    entries = Split(StandInRegOpen, "|")
    entries(key \\ 65536) = ""
    StandInRegOpen = Join(entries, "|")
    {name} = 0
End Function
""",
}

# What every stand-in shares: the log of calls, the texts StrPtr was given,
# the results to return, the files that exist.
STAND_IN_STATE = r"""
Option Explicit

Public StandInCalls As String        ' the Pelkart.dll functions called, "|"-separated
Public StandInLengths As String      ' "argument=length|" for each output buffer handed over
Public StandInNumber As Long         ' the block number handed over
Public StandInNumbers As String      ' "name=value|" for each number handed over
Public StandInResults As String      ' the codes to return, one per call, "|"-separated; the last repeats
Public StandInModes As String        ' per output: "|argument=full|", "=empty", "=part", "=none"
Public StandInKernel As String       ' the kernel32 calls, one a line
Public StandInFiles As String        ' "|path|path|": the files that exist
Public StandInFolders As String      ' "|folder|": the folders that exist
Public StandInOnPath As String       ' the felica.dll on Windows' search path (Sony's), or ""
Public StandInFailing As String      ' "|path=error|": files Windows fails to load (193: of the other
                                     ' bitness; 126: a DLL they need is missing; -1: no reason given)
Public StandInLoaded As String       ' "|path|path|": the modules loaded; a handle is 4096 * the place
Public StandInForeign As String      ' "|path|": felica.dll files that lack a function Pelkart.dll imports
Public StandInPinned As String       ' "|path|": modules FreeLibrary leaves loaded
Public StandInRegKeys As String      ' "|key|key|": the registry keys there are, "HKCU\..."
Public StandInRegValues As String    ' "key\name" Tab text Lf: their text values (REG_SZ)
Public StandInRegOpen As String      ' "|key=access|": the keys opened ("" once closed); a handle is 65536 * the place
Public StandInRegistry As String     ' the registry calls, one a line
Public StandInLastDllError As Long
Public StandInEvents As Long
Public StandInSlept As Long
Public StandInClock As Double        ' seconds since midnight, as Timer gives them
Public StandInCallSeconds As Double  ' how long each call of Pelkart.dll takes
Private texts(1 To 4096) As String
Private textCount As Long

' blockCount blocks of text, as text_of gives them: LibreOffice stops on a
' line that holds a literal as long as 32 blocks' text.
Public Function StandInBlocks(ByVal blockCount As Long) As String
    Dim i As Long
    For i = 1 To 8 * blockCount
        StandInBlocks = StandInBlocks & "B10C"
    Next
End Function

Public Sub StandInReset()
    StandInCalls = "": StandInLengths = "": StandInNumber = -1: StandInNumbers = ""
    StandInResults = "1": StandInModes = "": StandInKernel = ""
    StandInFiles = "": StandInFolders = "": StandInOnPath = "": StandInFailing = "": StandInLoaded = "|"
    StandInForeign = "": StandInPinned = ""
    StandInRegKeys = "": StandInRegValues = "": StandInRegOpen = "|": StandInRegistry = ""
    StandInLastDllError = 0: StandInEvents = 0: StandInSlept = 0
    StandInClock = 43200: StandInCallSeconds = 0
    textCount = 0
End Sub

Public Function StandInStrPtr(ByVal s As String) As Long
    textCount = textCount + 1
    texts(textCount) = s
    StandInStrPtr = textCount
End Function

Public Function StandInText(ByVal address As Long) As String
    If address < 1 Or address > textCount Then
        StandInText = "(no StrPtr text " & address & ")"
    Else
        StandInText = texts(address)
    End If
End Function

' The handle of the module loaded under this file name (any folder), or
' from this full path, or 0.
Public Function StandInHandleOf(ByVal name As String) As Long
    Dim paths As Variant, i As Long, path As String
    paths = Split(StandInLoaded, "|")
    For i = 1 To UBound(paths)
        path = paths(i)
        If InStr(name, "\") = 0 Then path = Mid$(path, InStrRev(path, "\") + 1)
        If Len(path) > 0 And LCase$(path) = LCase$(name) Then
            StandInHandleOf = 4096 * i
            Exit Function
        End If
    Next i
End Function

' The file of a module handle, or "".
Public Function StandInPathOf(ByVal handle As Long) As String
    Dim paths As Variant
    paths = Split(StandInLoaded, "|")
    If handle Mod 4096 = 0 And handle \ 4096 >= 1 And handle \ 4096 <= UBound(paths) Then StandInPathOf = paths(handle \ 4096)
End Function

' The error Windows gives loading this file, or 0.
Public Function StandInFailureOf(ByVal path As String) As Long
    Dim at As Long, rest As String
    at = InStr(StandInFailing, "|" & path & "=")
    If at = 0 Then Exit Function
    rest = Mid$(StandInFailing, at + Len(path) + 2)
    StandInFailureOf = CLng(Left$(rest, InStr(rest, "|") - 1))
End Function

Public Sub StandInRegLog(ByVal line As String)
    StandInRegistry = StandInRegistry & line & vbLf
End Sub

' An open registry key's name and the access it was opened with; "" and 0
' for a handle that is no open key's.
Public Function StandInRegPathOf(ByVal key As Long) As String
    Dim entries As Variant, entry As String
    entries = Split(StandInRegOpen, "|")
    If key Mod 65536 <> 0 Or key \ 65536 < 1 Or key \ 65536 > UBound(entries) Then Exit Function
    entry = entries(key \ 65536)
    If Len(entry) > 0 Then StandInRegPathOf = Left$(entry, InStrRev(entry, "=") - 1)
End Function

Public Function StandInRegAccessOf(ByVal key As Long) As Long
    Dim entries As Variant, entry As String
    If Len(StandInRegPathOf(key)) = 0 Then Exit Function
    entries = Split(StandInRegOpen, "|")
    entry = entries(key \ 65536)
    StandInRegAccessOf = CLng(Mid$(entry, InStrRev(entry, "=") + 1))
End Function

' The registry keys opened and not closed.
Public Function StandInRegKeysOpen() As Long
    Dim entries As Variant, i As Long
    entries = Split(StandInRegOpen, "|")
    For i = 0 To UBound(entries)
        If Len(entries(i)) > 0 Then StandInRegKeysOpen = StandInRegKeysOpen + 1
    Next i
End Function

' The roots the OneDrive sync client records for the user, written
' "id>web address>local folder|...": a key each under
' HKCU\Software\SyncEngines\Providers\OneDrive with UrlNamespace and
' MountPoint ("id>web address": no MountPoint). "" is no such key at all,
' "|" the key with no root in it.
Public Sub StandInSyncRoots(ByVal roots As String)
    Dim oneDrive As String, entries As Variant, fields As Variant, i As Long
    If Len(roots) = 0 Then Exit Sub
    oneDrive = "HKCU\Software\SyncEngines\Providers\OneDrive"
    StandInRegKeys = StandInRegKeys & "|HKCU\Software\SyncEngines\Providers|" & oneDrive & "|"
    entries = Split(roots, "|")
    For i = 0 To UBound(entries)
        If Len(entries(i)) > 0 Then
            fields = Split(entries(i), ">")
            StandInRegKeys = StandInRegKeys & oneDrive & "\" & fields(0) & "|"
            StandInRegValues = StandInRegValues & oneDrive & "\" & fields(0) & "\UrlNamespace" & vbTab & fields(1) & vbLf
            If UBound(fields) >= 2 Then
                StandInRegValues = StandInRegValues & oneDrive & "\" & fields(0) & "\MountPoint" & vbTab & fields(2) & vbLf
            End If
        End If
    Next i
End Sub

Public Sub StandInLog(ByVal line As String)
    StandInKernel = StandInKernel & line & vbLf
End Sub

Public Sub StandInDoEvents()
    StandInEvents = StandInEvents + 1
End Sub

Public Sub StandInCalled(ByVal name As String)
    StandInCalls = StandInCalls & name & "|"
    StandInClock = StandInClock + StandInCallSeconds
End Sub

Public Function StandInTimer() As Double
    If StandInClock >= 86400 Then StandInClock = StandInClock - 86400   ' midnight
    StandInTimer = StandInClock
End Function

Public Function StandInNextResult() As Long
    Dim bar As Long
    bar = InStr(StandInResults, "|")
    If bar = 0 Then
        StandInNextResult = CLng(StandInResults)
    Else
        StandInNextResult = CLng(Left$(StandInResults, bar - 1))
        StandInResults = Mid$(StandInResults, bar + 1)
    End If
End Function

' What the DLL does to one output buffer: the complete text and its NUL, a
' part of it (two blocks) and its NUL, the empty text, or nothing.
Public Sub StandInOutput(buffer As String, ByVal argument As String, ByVal size As Long, ByVal text As String)
    Dim mode As String, at As Long
    StandInLengths = StandInLengths & argument & "=" & Len(buffer) & "|"
    at = InStr(StandInModes, "|" & argument & "=")
    If at = 0 Then mode = "full" Else mode = Mid$(StandInModes, at + Len(argument) + 2, 4)
    Select Case mode
        Case "full": Mid$(buffer, 1, size) = text & vbNullChar
        Case "part": Mid$(buffer, 1, 65) = Left$(text, 64) & vbNullChar
        Case "empt": Mid$(buffer, 1, 1) = vbNullChar
    End Select
End Sub
"""


def stand_in_module(declared):
    header = exports_of_table()
    parts = [STAND_IN_STATE]
    for name, (library, entry) in sorted(declared.items()):
        if library.lower() == "pelkart.dll":
            parts.append(pelkart_stand_in(name, header[entry]))
        else:
            parts.append({**KERNEL_STAND_INS, **REGISTRY_STAND_INS}[entry].format(name=name))
    return "\n".join(parts)


# ---- What the DLL leaves in each buffer, by function and result ------------

FULL, PART, EMPTY, NONE = "full", "part", "empt", "none"
# The model's words for a buffer (describe_exports) as the stand-ins' modes.
MODES = {"full": FULL, "part": PART, "empty": EMPTY, "untouched": NONE}
DESCRIBE = None   # the host build's describe_exports: what the model says


@functools.lru_cache(maxsize=None)
def outcomes():
    """export -> [(result, {argument: what the buffer holds})], for every
    result each export can give, as the model of the exports says."""
    found = {}
    lines = subprocess.run([DESCRIBE], check=True, capture_output=True, text=True).stdout.splitlines()
    for line in lines:
        name, result, *states = line.split("\t")
        modes = {argument: MODES[state] for argument, state in zip(("idmText", "pmmText", "blockText"), states)
                 if state != "-"}
        if modes:
            found.setdefault(name, []).append((int(result), modes))
    return found


# wrapper -> (export, the wrapper's text arguments in order with the export's
# argument each receives, whether it takes a block number)
WRAPPERS = {
    "PelkartReadIDm": ("FelicaIDm", [("idm", "idmText"), ("pmm", "pmmText")], False),
    "PelkartGetIDm": ("GetFelicaIDm", [("idm", "idmText"), ("pmm", "pmmText")], False),
    "PelkartReadBalance": ("FelicaSuicaBalance", [("block", "blockText"), ("idm", "idmText")], False),
    "PelkartReadTicketGate": ("FelicaSuicaKaisatsu", [("blocks", "blockText"), ("idm", "idmText")], False),
    "PelkartReadRecord": ("FelicaSuicaRecord", [("block", "blockText"), ("idm", "idmText")], True),
    "PelkartGetRecord": ("GetSuicaRecord", [("block", "blockText"), ("idm", "idmText")], True),
    "PelkartReadHistory": ("FelicaSuicaRecordAll", [("history", "blockText"), ("idm", "idmText")], False),
    "PelkartReadHistoryByBlock": ("FelicaSuicaRecordAll_01", [("history", "blockText"), ("idm", "idmText")], False),
    "PelkartGetHistory": ("GetSuicaRecordAll", [("history", "blockText"), ("idm", "idmText")], False),
}
# The wrappers of the exports of one system: wrapper -> (export, the numbers
# it is called with as Basic, what the export must be handed of them, the
# wrapper's text arguments with the export's argument each receives).
TRANSIT, COMMON, LITE_S, ANY = 0x0003, 0xFE00, 0x88B4, 0xFFFF
SYSTEM_WRAPPERS = {
    "PelkartReadIDmOf": ("FelicaIDmOf", ["PELKART_SYSTEM_LITE_S"], f"systemCode={LITE_S}|",
                         [("idm", "idmText"), ("pmm", "pmmText")]),
    "PelkartGetIDmOf": ("GetFelicaIDmOf", ["PELKART_SYSTEM_COMMON"], f"systemCode={COMMON}|",
                        [("idm", "idmText"), ("pmm", "pmmText")]),
    "PelkartReadBlocks": ("FelicaReadBlocks", ["PELKART_SYSTEM_TRANSIT", "&H100B", "4", "20"],
                          f"systemCode={TRANSIT}|serviceCode={0x100B}|firstBlock=4|blockCount=20|",
                          [("blocks", "blockText"), ("idm", "idmText")]),
    "PelkartGetBlocks": ("GetFelicaBlocks", ["PELKART_SYSTEM_ANY", "&H1A8B", "224", "32"],
                         f"systemCode={ANY}|serviceCode={0x1A8B}|firstBlock=224|blockCount=32|",
                         [("blocks", "blockText"), ("idm", "idmText")]),
}
# Block counts a block wrapper refuses itself (-9, both texts empty, no call,
# no buffer): none the DLL takes, and none worth allocating.
REFUSED_COUNTS = ["0", "-1", "33", "2147483647"]
SYSTEM_CONSTANTS = {"PELKART_SYSTEM_TRANSIT": TRANSIT, "PELKART_SYSTEM_COMMON": COMMON,
                    "PELKART_SYSTEM_LITE_S": LITE_S, "PELKART_SYSTEM_ANY": ANY, "PELKART_MOST_BLOCKS": MOST_BLOCKS}

# The wrappers without texts, and what each passes through.
PLAIN_WRAPPERS = {"PelkartOpen": ("FelicaRWOpen", export_table.named("FelicaRWOpen").results()),
                  "PelkartClose": ("FelicaRWClose", export_table.named("FelicaRWClose").results()),
                  "PelkartLastError": ("FelicaGetLastError", (0, 2005, 2147483647))}


def vb_string(text):
    """A Basic expression for any text: ASCII as it is, the rest by ChrW."""
    parts, plain = [], ""
    for ch in text:
        if 32 <= ord(ch) < 127:
            plain += ch.replace('"', '""')
        else:
            if plain:
                parts.append(f'"{plain}"')
                plain = ""
            parts.append(f"ChrW({ord(ch)})")
    if plain or not parts:
        parts.append(f'"{plain}"')
    return " & ".join(parts)


# Pelkart.dll as PelkartLoad leaves it loaded, for the wrappers to call.
LOADED = r'    StandInLoaded = "|C:\Book\x64\Pelkart.dll|"'


def wrapper_cases():
    """Basic code that calls each wrapper once per result its function can
    report, and checks each text, the code and the buffers handed over."""
    lines = ["Public Sub Wrappers()"]
    lines.append("    Dim rc As Long, a As String, b As String")
    for wrapper, (export, texts, numbered) in WRAPPERS.items():
        for result, modes in outcomes()[export]:
            case = f"{wrapper} {result} ({', '.join(modes[argument] for _, argument in texts)})"
            mode_text = "|" + "|".join(f"{arg}={mode}" for arg, mode in modes.items()) + "|"
            lines += ["    StandInReset", LOADED,
                      f'    StandInResults = "{result}"',
                      f'    StandInModes = "{mode_text}"',
                      '    a = "left from before": b = "left from before"']
            call_args = (["7"] if numbered else []) + ["a", "b"]
            lines.append(f"    rc = {wrapper}({', '.join(call_args)})")
            expected_rc = 1 if result == 670 else result   # every wrapper's success is PELKART_OK
            lines.append(f'    Check "{case}: result", rc, {expected_rc}')
            lines.append(f'    Check "{case}: calls", StandInCalls, "{export}|"')
            if numbered:
                lines.append(f'    Check "{case}: block number", StandInNumber, 7')
            for variable, (_, argument) in zip("ab", texts):
                size = MINIMUM_SIZE[(export, argument)]
                full = text_of(argument, size)
                want = {FULL: full, PART: full[:64], EMPTY: "", NONE: ""}[modes[argument]]
                lines.append(f'    Check "{case}: {argument} comes back in its own argument", '
                             f'{variable}, "{want}"')
                lines.append(f'    CheckContains "{case}: {argument} buffer of {size} characters", '
                             f'StandInLengths, "{argument}={size}|"')
    for wrapper, (export, results) in PLAIN_WRAPPERS.items():
        for result in results:
            lines += ["    StandInReset", LOADED, f'    StandInResults = "{result}"',
                      f'    Check "{wrapper} {result}: result", {wrapper}(), {result}',
                      f'    Check "{wrapper} {result}: calls", StandInCalls, "{export}|"']
    lines += ["End Sub", ""]
    return "\n".join(lines)


def system_wrapper_cases():
    """Basic code that calls each wrapper of one system once per result its
    function can report: each number handed over as it was given, each text
    in its own argument, each buffer at the size the DLL writes for the count;
    and the block wrappers' own refusal of a count outside 1 to 32. A module
    of their own: LibreOffice stops with error 12 or 35 (a variable or Sub
    not defined) in every entry of a module grown as long as PelkartTest and
    these together."""
    lines = ["Option Explicit", ""]
    for wrapper, (export, numbers, handed, texts) in SYSTEM_WRAPPERS.items():
        if len(lines) > 2:
            lines += ["End Sub", ""]
        lines += [f"Public Sub Cases{wrapper}()", "    Dim rc As Long, a As String, b As String"]
        count = int(numbers[3]) if len(numbers) > 3 else None
        for result, modes in outcomes()[export]:
            case = f"{wrapper} {result} ({', '.join(modes[argument] for _, argument in texts)})"
            mode_text = "|" + "|".join(f"{arg}={mode}" for arg, mode in modes.items()) + "|"
            lines += ["    StandInReset", LOADED, f'    StandInResults = "{result}"',
                      f'    StandInModes = "{mode_text}"',
                      '    a = "left from before": b = "left from before"',
                      f"    rc = {wrapper}({', '.join(numbers + ['a', 'b'])})",
                      f'    Check "{case}: result", rc, {result}',
                      f'    Check "{case}: calls", StandInCalls, "{export}|"',
                      f'    Check "{case}: numbers handed over", StandInNumbers, "{handed}"']
            for variable, (_, argument) in zip("ab", texts):
                need = MINIMUM_SIZE[(export, argument)]
                size = need(count) if callable(need) else need
                full = f"StandInBlocks({count})" if callable(need) else f'"{text_of(argument, size)}"'
                want = {FULL: full, EMPTY: '""', NONE: '""'}[modes[argument]]
                lines += [f'    Check "{case}: {argument} comes back in its own argument", {variable}, {want}',
                          f'    CheckContains "{case}: {argument} buffer of {size} characters", '
                          f'StandInLengths, "{argument}={size}|"']
        if count is None:
            continue
        for refused in REFUSED_COUNTS:
            case = f"{wrapper} with blockCount {refused}"
            lines += ["    StandInReset", LOADED,
                      '    a = "left from before": b = "left from before"',
                      f"    rc = {wrapper}({', '.join(numbers[:3] + [refused, 'a', 'b'])})",
                      f'    Check "{case}: result", rc, -9',
                      f'    Check "{case}: no call of Pelkart.dll", StandInCalls, ""',
                      f'    Check "{case}: blocks emptied", a, ""',
                      f'    Check "{case}: idm emptied", b, ""']
    for name, value in SYSTEM_CONSTANTS.items():
        lines.append(f'    Check "{name} is {value}", {name}, {value}')
    lines += ["End Sub", ""]
    return "\n".join(lines)


def not_loaded_cases():
    """Basic code that calls every wrapper before Pelkart.dll is loaded: no
    call of the DLL, PELKART_NOT_LOADED (-20, none of the DLL's codes), each
    text argument as it was; and the same wrapper reaching the DLL once
    PelkartLoad has loaded it."""
    lines = ["Public Sub WrappersBeforeTheLoad()",
             "    Dim rc As Long, a As String, b As String, answered As Long"]
    calls = [(w, (["7"] if numbered else []) + ["a", "b"], export, True) for w, (export, _, numbered) in WRAPPERS.items()]
    calls += [(w, [], export, False) for w, (export, _) in PLAIN_WRAPPERS.items()]
    calls += [(w, numbers + ["a", "b"], export, True) for w, (export, numbers, _, _) in SYSTEM_WRAPPERS.items()]
    calls.append(("PelkartWaitForCard", ["0.5", "a", "b"], "FelicaIDm", True))
    calls.append(("PelkartWaitForCardOf", ["0.5", "Array(3, 65535)", "a", "b", "answered"], "FelicaIDmOf", True))
    calls.append(("PelkartCardOn", ["Array(3, 65535)", "a", "b", "answered"], "FelicaIDmOf", True))
    for wrapper, args, export, texts in calls:
        call = f"{wrapper}({', '.join(args)})"
        lines += ["    StandInReset",
                  '    a = "left from before": b = "also left"',
                  f"    rc = {call}",
                  f'    Check "{wrapper} before the load: result", rc, -20',
                  f'    Check "{wrapper} before the load: no call of Pelkart.dll", StandInCalls, ""',
                  f'    Check "{wrapper} before the load: asks Windows whether it is loaded", Kernel(), '
                  '"GetModuleHandleW Pelkart.dll" & vbLf']
        if texts:
            lines += [f'    Check "{wrapper} before the load: its first text untouched", a, "left from before"',
                      f'    Check "{wrapper} before the load: its second text untouched", b, "also left"']
        # The same call once PelkartLoad has loaded Pelkart.dll (as the package comes).
        lines += ["    StandInReset",
                  r'    StandInFiles = "|C:\Book\{arch}\Pelkart.dll|C:\Book\pcsc\{arch}\felica.dll|"',
                  r'    Check "' + wrapper + r' after the load: loaded", PelkartLoad("C:\Book"), 0',
                  f"    rc = {call}",
                  f'    Check "{wrapper} after the load: result", rc, 1',
                  f'    Check "{wrapper} after the load: the DLL called", StandInCalls, "{export}|"']
    lines += ["End Sub", ""]
    return "\n".join(lines)


def result_codes():
    """PELKART_* name -> value, from the DLL's own list of result codes."""
    codes = {}
    for name, value in re.findall(r"^\s*Rc(\w+)\s*=\s*(-?\d+)", RESULT_CODES.read_text(), re.MULTILINE):
        codes["PELKART_" + re.sub(r"(?<=[a-z])(?=[A-Z])", "_", name).upper()] = int(value)
    return codes


def constant_checks():
    lines = ["Public Sub Constants()"]
    for name, value in result_codes().items():
        lines.append(f'    Check "{name} equals the DLL\'s code", {name}, {value}')
    lines += ["End Sub", ""]
    return "\n".join(lines)


# Pelkart.bas-side tests that need no generated code: the loader, waiting for
# a card, and the messages. {arch} is x64 or x86, as the branch loads.
TESTS = r"""
Option Explicit

' What the next LoadCase's stand-ins hold beyond its arguments ("|path|"):
' felica.dll files that lack a function Pelkart.dll imports, and modules
' Windows keeps loaded after FreeLibrary. LoadCase clears them.
Private caseForeign As String
Private casePinned As String

Private Function Kernel() As String
    Kernel = StandInKernel
End Function

' The kernel32 calls of a case, written "call; call; ..." as the stand-ins log them.
Private Function Calls(ByVal written As String) As String
    If Len(written) > 0 Then Calls = Replace(written, "; ", vbLf) & vbLf
End Function

' One load: the files there are ("|path|", a folder ending in "\"), the
' felica.dll on Windows' search path (Sony's) or "", the files Windows fails
' to load ("|path=error|"), PelkartLoad's arguments (readerFolder "": the
' one-argument form, as users call it), and what it must give: its result,
' the kernel32 calls it makes, and the reader library bound ("": none).
' Pelkart.dll is loaded after it exactly where the result is 0.
Private Sub LoadCase(ByVal what As String, ByVal files As String, ByVal onPath As String, ByVal failing As String, _
                     ByVal folder As String, ByVal readerFolder As String, _
                     ByVal rc As Long, ByVal kernelCalls As String, ByVal reader As String)
    Dim entries As Variant, i As Long
    StandInReset
    entries = Split(files, "|")
    For i = 0 To UBound(entries)
        If Right$(entries(i), 1) = "\" Then
            StandInFolders = StandInFolders & "|" & Left$(entries(i), Len(entries(i)) - 1) & "|"
        ElseIf Len(entries(i)) > 0 Then
            StandInFiles = StandInFiles & "|" & entries(i) & "|"
            StandInFolders = StandInFolders & "|" & Left$(entries(i), InStrRev(entries(i), "\") - 1) & "|"
        End If
    Next i
    StandInOnPath = onPath
    StandInFailing = failing
    StandInForeign = caseForeign
    StandInPinned = casePinned
    caseForeign = ""
    casePinned = ""
    If Len(readerFolder) = 0 Then
        Check what & ": result", PelkartLoad(folder), rc
    Else
        Check what & ": result", PelkartLoad(folder, readerFolder), rc
    End If
    Check what & ": calls", Kernel(), Calls(kernelCalls)
    Check what & ": Pelkart.dll loaded", StandInHandleOf("Pelkart.dll") <> 0, rc = 0
    Check what & ": the reader library bound", PelkartReaderLibrary(), reader
End Sub

Public Sub Loader()
    Dim book As String, sony As String, found As String, loads As String, pcsc As String, again As String
    book = "|C:\Book\{arch}\Pelkart.dll|C:\Book\pcsc\{arch}\felica.dll|"
    sony = "C:\Sony\felica.dll"
    found = "GetModuleHandleW Pelkart.dll; GetFileAttributesW C:\Book\{arch}\Pelkart.dll"
    loads = found & "; LoadLibraryExW C:\Book\{arch}\Pelkart.dll 8 0"
    pcsc = "GetFileAttributesW C:\Book\pcsc\{arch}\felica.dll; LoadLibraryExW C:\Book\pcsc\{arch}\felica.dll 8 0"
    again = "LoadLibraryExW C:\Book\{arch}\Pelkart.dll 8 0"
    Check "PELKART_LOADED is PelkartLoad's success", PELKART_LOADED, 0
    ' Sony's software installed: Pelkart.dll of this Office's bitness, by its
    ' full path with the altered search path (8), binds to its felica.dll.
    LoadCase "Sony's", book, sony, "", "C:\Book", "", 0, loads, sony
    Check "Sony's: message", PelkartLoadMessage(0), "Pelkart.dll is loaded. Its reader library is C:\Sony\felica.dll."
    CheckContains "Sony's: message in Japanese", PelkartLoadMessage(0, True), "{jaloaded}"
    ' A felica.dll beside Pelkart.dll comes first.
    LoadCase "beside", book & "C:\Book\{arch}\felica.dll|", sony, "", "C:\Book", "", 0, loads, "C:\Book\{arch}\felica.dll"
    ' No Sony software: 126, then the package's PC/SC library, then Pelkart.dll again.
    LoadCase "pcsc", book, "", "", "C:\Book", "", 0, loads & "; " & pcsc & "; " & again, "C:\Book\pcsc\{arch}\felica.dll"
    CheckContains "pcsc: message", PelkartLoadMessage(0), "Its reader library is C:\Book\pcsc\{arch}\felica.dll."
    LoadCase "pcsc, a trailing backslash", book, "", "", "C:\Book\", "", 0, loads & "; " & pcsc & "; " & again, _
        "C:\Book\pcsc\{arch}\felica.dll"
    ' The reader library named comes first, whatever Windows would find, once
    ' no other felica.dll is loaded, and Pelkart.dll and it are found.
    LoadCase "the simulator named", book & "C:\Sim\{arch}\felica.dll|", sony, "", "C:\Book", "C:\Sim", 0, _
        "GetModuleHandleW felica.dll; " & found & "; GetFileAttributesW C:\Sim\{arch}\felica.dll; " & _
        "LoadLibraryExW C:\Sim\{arch}\felica.dll 8 0; " & again, "C:\Sim\{arch}\felica.dll"
    LoadCase "the pcsc folder named", book, sony, "", "C:\Book", "C:\Book\pcsc\", 0, _
        "GetModuleHandleW felica.dll; " & found & "; " & pcsc & "; " & again, "C:\Book\pcsc\{arch}\felica.dll"

    ' A folder in Japanese reaches Windows as it is: by its wide characters.
    Dim folder As String
    folder = "C:\" & ChrW(&H30D1) & ChrW(&H30EB) & ChrW(&H30AB) & ChrW(&H691C) & ChrW(&H67FB)
    LoadCase "a Japanese folder", "|" & folder & "\{arch}\Pelkart.dll|" & folder & "\pcsc\{arch}\felica.dll|", "", "", _
        folder, "", 0, "GetModuleHandleW Pelkart.dll; GetFileAttributesW " & folder & "\{arch}\Pelkart.dll; " & _
        "LoadLibraryExW " & folder & "\{arch}\Pelkart.dll 8 0; GetFileAttributesW " & folder & "\pcsc\{arch}\felica.dll; " & _
        "LoadLibraryExW " & folder & "\pcsc\{arch}\felica.dll 8 0; LoadLibraryExW " & folder & "\{arch}\Pelkart.dll 8 0", _
        folder & "\pcsc\{arch}\felica.dll"

    ' Loaded already: nothing more is asked, and that is success.
    StandInReset
    StandInLoaded = "|C:\Other\{arch}\Pelkart.dll|"
    Check "loaded already: result", PelkartLoad("C:\Elsewhere"), 0
    Check "loaded already: calls", Kernel(), Calls("GetModuleHandleW Pelkart.dll")
    Check "loaded already: message", PelkartLoadMessage(0), "Pelkart.dll is loaded."
End Sub

Public Sub LoaderFailures()
    Dim pelkartFile As String, readerFile As String, found As String, loads As String, web As String, text As String
    pelkartFile = "C:\Book\{arch}\Pelkart.dll"
    readerFile = "C:\Book\pcsc\{arch}\felica.dll"
    found = "GetModuleHandleW Pelkart.dll; GetFileAttributesW C:\Book\{arch}\Pelkart.dll"
    loads = found & "; LoadLibraryExW C:\Book\{arch}\Pelkart.dll 8 0"

    ' No folder, as the Path of a workbook never saved: Windows is asked
    ' nothing, and the message says to save the workbook where the package is.
    LoadCase "no folder", "|" & pelkartFile & "|" & readerFile & "|", "", "", "", "", -100, "", ""
    LoadCase "no folder, the simulator named", "|C:\Sim\{arch}\felica.dll|", "", "", "", "C:\Sim", -100, "", ""
    text = PelkartLoadMessage(-100)
    CheckContains "no folder: the message", text, "PelkartLoad was given no folder"
    CheckContains "no folder: the cure", text, "Save the workbook in the folder that holds the package's x86 and x64 folders"
    CheckContains "no folder: in Japanese", PelkartLoadMessage(-100, True), "{janofolder}"
    Check "no folder: never the Path that failed", InStr(text & PelkartLoadMessage(-100, True), "ThisWorkbook"), 0

    ' A web address, as the Path of a workbook on OneDrive or SharePoint,
    ' that no folder on this PC syncs: nothing is loaded, and the message
    ' says how to give a folder on this PC.
    web = "https://d.docs.live.net/1a2b3c4d5e6f/Book"
    LoadCase "a OneDrive address", "", "", "", web, "", -101, "", ""
    text = PelkartLoadMessage(-101)
    CheckContains "a OneDrive address: synced nowhere", text, "This PC syncs it to no folder"
    CheckContains "a OneDrive address: synced nowhere, in Japanese", PelkartLoadMessage(-101, True), "{jawebnowhere}"
    CheckContains "a OneDrive address: named", text, web & " is a web address, not a folder on this PC"
    CheckContains "a OneDrive address: OneDrive and SharePoint", text, "a workbook on OneDrive or SharePoint"
    CheckContains "a OneDrive address: a local folder", text, "Give PelkartLoad the local path of a folder on this PC"
    CheckContains "a OneDrive address: synced", text, "the folder synced to this PC"
    CheckContains "a OneDrive address: or a copy", text, "a copy of the package unpacked on this PC"
    CheckContains "a OneDrive address: in Japanese", PelkartLoadMessage(-101, True), "{jaweb}"
    CheckContains "a OneDrive address: in Japanese, the cure", PelkartLoadMessage(-101, True), "{jawebcure}"
    LoadCase "a SharePoint address, its simulator named", "", "", "", "https://contoso.sharepoint.com/sites/Team/Book", _
        "https://contoso.sharepoint.com/sites/Team/Book/simulator", -101, "", ""
    LoadCase "a web address as the reader library folder", "|" & pelkartFile & "|C:\Sim\{arch}\felica.dll|", "", "", _
        "C:\Book", web & "/simulator", -101, "", ""
    CheckContains "a web address as the reader library folder: named", PelkartLoadMessage(-101), web & "/simulator is a web address"

    ' No Pelkart.dll in the arch folder: 2; no such folder: 3. Nothing is loaded.
    LoadCase "no Pelkart.dll", "|C:\Book\{arch}\|", "", "", "C:\Book", "", 2, found, ""
    CheckContains "no Pelkart.dll: the message names the file", PelkartLoadMessage(2), pelkartFile
    CheckContains "no Pelkart.dll: and the cure", PelkartLoadMessage(2), "ThisWorkbook.Path"
    LoadCase "no such folder", "", "", "", "C:\Nowhere", "", 3, _
        "GetModuleHandleW Pelkart.dll; GetFileAttributesW C:\Nowhere\{arch}\Pelkart.dll", ""
    CheckContains "no such folder: the message names the file", PelkartLoadMessage(3), "C:\Nowhere\{arch}\Pelkart.dll"
    ' Not a path Windows can use.
    LoadCase "not a Windows path", "", "", "", "C:\Book\a:b", "", 123, _
        "GetModuleHandleW Pelkart.dll; GetFileAttributesW C:\Book\a:b\{arch}\Pelkart.dll", ""
    CheckContains "not a Windows path: the message", PelkartLoadMessage(123), "C:\Book\a:b\{arch}\Pelkart.dll is not a path Windows can use"

    ' Access denied: a blocked download, or a folder the user may not read.
    LoadCase "access denied", "|" & pelkartFile & "|" & readerFile & "|", "", "|" & pelkartFile & "=5|", "C:\Book", "", 5, loads, ""
    text = PelkartLoadMessage(5)
    CheckContains "access denied: named", text, "Windows denied access to " & pelkartFile & " (error 5)"
    CheckContains "access denied: a blocked download", text, "right-click the downloaded zip, choose Properties, tick Unblock"
    CheckContains "access denied: a folder not to be read", text, "your account may not read that folder"
    CheckContains "access denied: in Japanese", PelkartLoadMessage(5, True), "{ja5}"

    ' No felica.dll for it, and no pcsc folder (or none of this bitness): 126, about Pelkart.dll.
    LoadCase "no felica.dll, no pcsc folder", "|" & pelkartFile & "|", "", "", "C:\Book", "", 126, _
        loads & "; GetFileAttributesW " & readerFile, ""
    CheckContains "126: the message names the file", PelkartLoadMessage(126), pelkartFile & " was found"
    CheckContains "126: where felica.dll was looked for", PelkartLoadMessage(126), _
        "neither Sony's reader software nor the package's pcsc folder (C:\Book\pcsc) is there"
    CheckContains "126: and where to copy one", PelkartLoadMessage(126), "{bits}-bit felica.dll into C:\Book\{arch}."
    CheckContains "126: and the simulator", PelkartLoadMessage(126), "the simulator folder as its second argument"
    CheckContains "126, in Japanese", PelkartLoadMessage(126, True), "{ja126}"
    LoadCase "no felica.dll, a pcsc folder of the other bitness", "|" & pelkartFile & "|C:\Book\pcsc\{arch}\|", "", "", _
        "C:\Book", "", 126, loads & "; GetFileAttributesW " & readerFile, ""
    CheckContains "other pcsc: the message names Pelkart.dll", PelkartLoadMessage(126), pelkartFile & " was found"

    ' The package's felica.dll fails: its error, about it.
    LoadCase "a pcsc felica.dll of the other bitness", "|" & pelkartFile & "|" & readerFile & "|", "", "|" & readerFile & "=193|", _
        "C:\Book", "", 193, loads & "; GetFileAttributesW " & readerFile & "; LoadLibraryExW " & readerFile & " 8 0", ""
    CheckContains "pcsc of the other bitness: the message names it", PelkartLoadMessage(193), _
        readerFile & " is not a {bits}-bit DLL"
    CheckContains "pcsc of the other bitness: unpack it again", PelkartLoadMessage(193), "Unpack that folder again"
    CheckContains "pcsc of the other bitness: in Japanese", PelkartLoadMessage(193, True), "{ja193reader}"
    CheckContains "pcsc of the other bitness: this Office", PelkartLoadMessage(193), "this Office is {bits}-bit"
    LoadCase "a pcsc felica.dll without a DLL it needs", "|" & pelkartFile & "|" & readerFile & "|", "", "|" & readerFile & "=126|", _
        "C:\Book", "", 126, loads & "; GetFileAttributesW " & readerFile & "; LoadLibraryExW " & readerFile & " 8 0", ""
    CheckContains "pcsc needs a DLL: the message", PelkartLoadMessage(126), _
        readerFile & " was found, but Windows could not load a DLL that it needs."
    CheckContains "pcsc needs a DLL: in Japanese", PelkartLoadMessage(126, True), "{ja126dll}"
    LoadCase "a pcsc felica.dll whose DLL lacks a function", "|" & pelkartFile & "|" & readerFile & "|", "", "|" & readerFile & "=127|", _
        "C:\Book", "", 127, loads & "; GetFileAttributesW " & readerFile & "; LoadLibraryExW " & readerFile & " 8 0", ""
    CheckContains "pcsc lacks a function: the message", PelkartLoadMessage(127), _
        "Windows could not load " & readerFile & " (error 127): a DLL it uses lacks a function it calls."
    CheckContains "pcsc lacks a function: in Japanese", PelkartLoadMessage(127, True), "{ja127dll}"

    ' Another program's felica.dll, lacking a function Pelkart.dll imports:
    ' 127, naming that felica.dll where it can be known, and no other tried.
    caseForeign = "|C:\Sony\felica.dll|"
    LoadCase "another felica.dll on the search path", "|" & pelkartFile & "|" & readerFile & "|", "C:\Sony\felica.dll", "", _
        "C:\Book", "", 127, loads & "; GetModuleHandleW felica.dll; GetFileAttributesW C:\Book\{arch}\felica.dll", ""
    text = PelkartLoadMessage(127)
    CheckContains "another felica.dll on the path: named", text, "Windows could not load " & pelkartFile & " (error 127): " & _
        "the felica.dll it was bound to, found on Windows' search path (the system folders or PATH), is not the reader " & _
        "library Pelkart expects"
    CheckContains "another felica.dll on the path: the cure", text, "Give PelkartLoad the package's pcsc folder as its second argument"
    CheckContains "another felica.dll on the path: in Japanese", PelkartLoadMessage(127, True), "{ja127path}"
    caseForeign = "|C:\Book\{arch}\felica.dll|"
    LoadCase "another felica.dll beside Pelkart.dll", "|" & pelkartFile & "|" & readerFile & "|C:\Book\{arch}\felica.dll|", "", "", _
        "C:\Book", "", 127, loads & "; GetModuleHandleW felica.dll; GetFileAttributesW C:\Book\{arch}\felica.dll", ""
    CheckContains "another felica.dll beside: named", PelkartLoadMessage(127), _
        "the felica.dll it was bound to, C:\Book\{arch}\felica.dll, is not the reader library Pelkart expects"
    CheckContains "another felica.dll beside: in Japanese", PelkartLoadMessage(127, True), "C:\Book\{arch}\felica.dll" & "{ja127}"

    ' Pelkart.dll of the other bitness: 193, as for a felica.dll of the other
    ' bitness, so the package's PC/SC library is tried; Pelkart.dll fails
    ' against it too (it is loaded: Pelkart.dll is the one), and it is unloaded.
    LoadCase "other bitness", "|" & pelkartFile & "|" & readerFile & "|", "", "|" & pelkartFile & "=193|", "C:\Book", "", 193, _
        loads & "; GetModuleHandleW felica.dll; GetFileAttributesW " & readerFile & "; LoadLibraryExW " & readerFile & _
        " 8 0; LoadLibraryExW " & pelkartFile & _
        " 8 0; GetModuleHandleW felica.dll; GetModuleFileNameW 4096; FreeLibrary " & readerFile & "; GetModuleHandleW " & readerFile, ""
    CheckContains "other bitness: the message", PelkartLoadMessage(193), pelkartFile & " is not a {bits}-bit DLL, and this Office is {bits}-bit"
    CheckContains "other bitness: the folder to use", PelkartLoadMessage(193), "the package's {arch} folder"
    Check "other bitness: no word of Sony's felica.dll", InStr(PelkartLoadMessage(193), "Sony"), 0
    CheckContains "other bitness: in Japanese", PelkartLoadMessage(193, True), "{ja193itself}"

    ' A reader library folder without felica.dll: 2 or 3, and nothing is loaded.
    LoadCase "no simulator felica.dll", "|" & pelkartFile & "|" & readerFile & "|C:\Sim\{arch}\|", "", "", "C:\Book", "C:\Sim", 2, _
        "GetModuleHandleW felica.dll; " & found & "; GetFileAttributesW C:\Sim\{arch}\felica.dll", ""
    CheckContains "no simulator: the message names the file", PelkartLoadMessage(2), "There is no C:\Sim\{arch}\felica.dll."
    CheckContains "no simulator: the folders to give", PelkartLoadMessage(2), _
        "PelkartLoad's second argument must hold x86\felica.dll and x64\felica.dll"
    CheckContains "no simulator: in Japanese", PelkartLoadMessage(2, True), "{jareader}"
    LoadCase "no reader library folder", "|" & pelkartFile & "|", "", "", "C:\Book", "C:\Nothing", 3, _
        "GetModuleHandleW felica.dll; " & found & "; GetFileAttributesW C:\Nothing\{arch}\felica.dll", ""
    CheckContains "no reader library folder: the message", PelkartLoadMessage(3), "second argument must hold"

    ' Windows failed without a reason: never reported as loaded.
    LoadCase "no reason given", "|" & pelkartFile & "|", "", "|" & pelkartFile & "=-1|", "C:\Book", "", -1, loads, ""
    Check "no reason given: the message", PelkartLoadMessage(-1), "Windows could not load " & pelkartFile & " (error -1)."
End Sub

' A load that fails leaves no felica.dll loaded that a later load would bind
' to: each file is looked for before any is loaded, and a felica.dll loaded
' for a Pelkart.dll that then fails is unloaded.
Public Sub LoaderLeavesNothing()
    Dim pelkartFile As String, pcsc As String, sim As String, files As String, found As String, retry As String
    pelkartFile = "C:\Book\{arch}\Pelkart.dll"
    pcsc = "C:\Book\pcsc\{arch}\felica.dll"
    sim = "C:\Sim\{arch}\felica.dll"
    files = "|" & pelkartFile & "|" & pcsc & "|" & sim & "|"
    found = "GetModuleHandleW Pelkart.dll; GetFileAttributesW " & pelkartFile

    ' The wrong folder, the simulator named: Pelkart.dll is not there, and
    ' the simulator is not loaded...
    LoadCase "the wrong folder, the simulator named", files, "", "", "C:\Wrong", "C:\Sim", 3, _
        "GetModuleHandleW felica.dll; GetModuleHandleW Pelkart.dll; GetFileAttributesW C:\Wrong\{arch}\Pelkart.dll", ""
    CheckContains "the wrong folder, the simulator named: about Pelkart.dll", PelkartLoadMessage(3), "There is no C:\Wrong\{arch}\Pelkart.dll."
    ' ...so the right folder next binds what it finds itself: the package's PC/SC library.
    Check "then the right folder: result", PelkartLoad("C:\Book"), 0
    Check "then the right folder: the PC/SC library bound", PelkartReaderLibrary(), pcsc

    ' The simulator named, and Pelkart.dll fails against it: the simulator is unloaded.
    LoadCase "Pelkart.dll of the other bitness, the simulator named", files, "", "|" & pelkartFile & "=193|", "C:\Book", "C:\Sim", 193, _
        "GetModuleHandleW felica.dll; " & found & "; GetFileAttributesW " & sim & "; LoadLibraryExW " & sim & " 8 0; " & _
        "LoadLibraryExW " & pelkartFile & " 8 0; GetModuleHandleW felica.dll; GetModuleFileNameW 4096; " & _
        "FreeLibrary " & sim & "; GetModuleHandleW " & sim, ""
    CheckContains "other bitness, the simulator named: about Pelkart.dll", PelkartLoadMessage(193), _
        pelkartFile & " is not a {bits}-bit DLL"
    Check "other bitness, the simulator named: nothing stays", InStr(PelkartLoadMessage(193), "stays loaded"), 0

    ' The package's PC/SC library, loaded where Windows found no felica.dll,
    ' is not one Pelkart.dll can bind (127): it is unloaded, and named.
    retry = found & "; LoadLibraryExW " & pelkartFile & " 8 0; GetFileAttributesW " & pcsc & "; LoadLibraryExW " & pcsc & _
        " 8 0; LoadLibraryExW " & pelkartFile & " 8 0; GetModuleHandleW felica.dll; GetModuleFileNameW 4096; " & _
        "FreeLibrary " & pcsc & "; GetModuleHandleW " & pcsc
    caseForeign = "|" & pcsc & "|"
    LoadCase "the pcsc felica.dll not Pelkart's", files, "", "", "C:\Book", "", 127, retry, ""
    CheckContains "the pcsc felica.dll not Pelkart's: named", PelkartLoadMessage(127), _
        "the felica.dll it was bound to, " & pcsc & ", is not the reader library Pelkart expects"
    Check "the pcsc felica.dll not Pelkart's: nothing stays", InStr(PelkartLoadMessage(127), "stays loaded"), 0
    ' Windows keeps it loaded all the same: the message says so, and to restart Office.
    caseForeign = "|" & pcsc & "|"
    casePinned = "|" & pcsc & "|"
    LoadCase "the pcsc felica.dll kept loaded", files, "", "", "C:\Book", "", 127, retry, pcsc
    CheckContains "kept loaded: the message", PelkartLoadMessage(127), pcsc & " stays loaded: Windows did not unload it"
    CheckContains "kept loaded: restart", PelkartLoadMessage(127), "Restart Office (or your program) before you load again."
    CheckContains "kept loaded: in Japanese", PelkartLoadMessage(127, True), pcsc & "{jastays}"
    ' The same with the simulator named.
    caseForeign = "|" & sim & "|"
    casePinned = "|" & sim & "|"
    LoadCase "the simulator kept loaded", files, "", "", "C:\Book", "C:\Sim", 127, _
        "GetModuleHandleW felica.dll; " & found & "; GetFileAttributesW " & sim & "; LoadLibraryExW " & sim & " 8 0; LoadLibraryExW " & pelkartFile & " 8 0; " & _
        "GetModuleHandleW felica.dll; GetModuleFileNameW 4096; FreeLibrary " & sim & "; GetModuleHandleW " & sim, sim
    CheckContains "the simulator kept loaded: the message", PelkartLoadMessage(127), sim & " stays loaded"
End Sub

' Sony's software installs a 32-bit felica.dll, on Windows' search path;
' 64-bit Office cannot load it, and Pelkart.dll bound to it fails with 193
' (in 32-bit Office, a 64-bit one plays it). The package's PC/SC library is
' taken then, as where Windows finds none (126).
Public Sub LoaderOtherBitness()
    Dim pelkartFile As String, pcsc As String, loads As String, taken As String, text As String, japanese As String
    pelkartFile = "C:\Book\{arch}\Pelkart.dll"
    pcsc = "C:\Book\pcsc\{arch}\felica.dll"
    loads = "GetModuleHandleW Pelkart.dll; GetFileAttributesW " & pelkartFile & "; LoadLibraryExW " & pelkartFile & _
        " 8 0; GetModuleHandleW felica.dll"
    taken = loads & "; GetFileAttributesW " & pcsc & "; LoadLibraryExW " & pcsc & " 8 0; LoadLibraryExW " & pelkartFile & " 8 0"
    LoadCase "Sony's of the other bitness on the search path", "|" & pelkartFile & "|" & pcsc & "|", "C:\Sony\felica.dll", _
        "|C:\Sony\felica.dll=193|", "C:\Book", "", 0, taken, pcsc
    CheckContains "Sony's of the other bitness: the message", PelkartLoadMessage(0), "Its reader library is " & pcsc & "."
    LoadCase "one of the other bitness beside Pelkart.dll", "|" & pelkartFile & "|" & pcsc & "|C:\Book\{arch}\felica.dll|", _
        "C:\Sony\felica.dll", "|C:\Book\{arch}\felica.dll=193|", "C:\Book", "", 0, taken, pcsc

    ' No pcsc folder to take instead: Pelkart.dll's 193 stays, and its words
    ' name this Office's bitness, Sony's 32-bit felica.dll (in 64-bit
    ' Office), and the package's pcsc folder as the cure.
    LoadCase "Sony's of the other bitness, no pcsc folder", "|" & pelkartFile & "|", "C:\Sony\felica.dll", _
        "|C:\Sony\felica.dll=193|", "C:\Book", "", 193, loads & "; GetFileAttributesW " & pcsc, ""
    text = PelkartLoadMessage(193)
    japanese = PelkartLoadMessage(193, True)
    CheckContains "no pcsc folder: Pelkart.dll or its felica.dll", text, pelkartFile & _
        ", or the felica.dll Windows found for it, is not a {bits}-bit DLL, and this Office is {bits}-bit."
    CheckContains "no pcsc folder: the pcsc folder read instead", text, "PelkartLoad then reads the reader through the " & _
        "package's own reader library in its pcsc folder instead, and there is none at C:\Book\pcsc"
    CheckContains "no pcsc folder: where to keep it", text, "keep the package's pcsc folder beside x86 and x64"
    CheckContains "no pcsc folder: or name it", text, "or give it as PelkartLoad's second argument"
    CheckContains "no pcsc folder: in Japanese", japanese, pelkartFile & "{ja193either}"
    CheckContains "no pcsc folder: the cure in Japanese", japanese, "{ja193pcsc}"
    If "{bits}" = "64" Then
        CheckContains "no pcsc folder: Sony's is 32-bit", text, _
            "Sony's reader software installs a 32-bit felica.dll, which 64-bit Office cannot use."
        CheckContains "no pcsc folder: Sony's is 32-bit, in Japanese", japanese, "{ja193sony}"
    Else
        Check "no pcsc folder: 32-bit Office hears nothing of Sony's", InStr(text, "Sony's reader software"), 0
        Check "no pcsc folder: nor in Japanese", InStr(japanese, "{ja193sony}"), 0
    End If
End Sub

' Windows keeps the first felica.dll it loads until Office closes, and
' Pelkart.dll stays bound to it: another named is refused (-102), and
' nothing is loaded or unloaded.
Public Sub LoaderOtherReader()
    Dim pelkartFile As String, sim As String, pcsc As String, files As String, same As Variant, i As Long
    Dim text As String, japanese As String
    pelkartFile = "C:\Book\{arch}\Pelkart.dll"
    sim = "C:\Sim\{arch}\felica.dll"
    pcsc = "C:\Book\pcsc\{arch}\felica.dll"
    files = "|" & pelkartFile & "|" & pcsc & "|" & sim & "|"

    ' Pelkart.dll bound to the simulator by an earlier PelkartLoad.
    StandInReset
    StandInFiles = files
    StandInLoaded = "|" & sim & "|" & pelkartFile & "|"
    Check "another named: result", PelkartLoad("C:\Book", "C:\Book\pcsc"), -102
    Check "another named: nothing loaded or unloaded", Kernel(), Calls("GetModuleHandleW felica.dll; GetModuleFileNameW 4096")
    Check "another named: the simulator still bound", PelkartReaderLibrary(), sim
    text = PelkartLoadMessage(-102)
    japanese = PelkartLoadMessage(-102, True)
    CheckContains "another named: restart", text, "Another reader library is loaded: restart Excel"
    CheckContains "another named: the one asked for", text, "to take " & pcsc & "."
    CheckContains "another named: the one loaded", text, sim & " is loaded, and Windows keeps the first felica.dll it " & _
        "loads until Excel closes, with Pelkart.dll bound to it."
    CheckContains "another named: read through until then", text, "Until then Pelkart reads through " & sim & "."
    CheckContains "another named: in Japanese", japanese, "{ja102}"
    CheckContains "another named: the one asked for, in Japanese", japanese, pcsc & "{ja102asked}"
    CheckContains "another named: the one loaded, in Japanese", japanese, "{ja102loaded}" & sim
    CheckContains "another named: read through until then, in Japanese", japanese, "{ja102until}" & sim

    ' The one bound, written as Windows reads it alike: nothing changes, and that is success.
    same = Array("C:\Sim", "C:\Sim\", "c:\sim", "C:/Sim/", "C:\SIM\\", "C:/sim//")
    For i = 0 To UBound(same)
        StandInReset
        StandInFiles = files
        StandInLoaded = "|" & sim & "|" & pelkartFile & "|"
        Check "the one bound as " & same(i) & ": result", PelkartLoad("C:\Book", same(i)), 0
        Check "the one bound as " & same(i) & ": nothing loaded", Kernel(), _
            Calls("GetModuleHandleW felica.dll; GetModuleFileNameW 4096; GetModuleHandleW Pelkart.dll")
    Next i
    ' Without a second argument, Pelkart.dll loaded is success whatever it is bound to.
    StandInReset
    StandInFiles = files
    StandInLoaded = "|" & sim & "|" & pelkartFile & "|"
    Check "no second argument: result", PelkartLoad("C:\Book"), 0
    Check "no second argument: nothing asked of felica.dll", Kernel(), Calls("GetModuleHandleW Pelkart.dll")

    ' A felica.dll left loaded with no Pelkart.dll (Windows kept it after a
    ' failed load): Pelkart.dll would bind to it, so another is refused...
    StandInReset
    StandInFiles = files
    StandInLoaded = "|" & sim & "|"
    Check "left loaded, another named: result", PelkartLoad("C:\Book", "C:\Book\pcsc\"), -102
    Check "left loaded, another named: nothing loaded", Kernel(), Calls("GetModuleHandleW felica.dll; GetModuleFileNameW 4096")
    Check "left loaded, another named: no Pelkart.dll", StandInHandleOf("Pelkart.dll"), 0
    CheckContains "left loaded, another named: both named", PelkartLoadMessage(-102), "to take " & pcsc & ". " & sim & " is loaded"
    Check "left loaded, another named: no reading until then", InStr(PelkartLoadMessage(-102), "Until then"), 0
    ' ...and the same one named is taken, Pelkart.dll bound to it.
    Check "left loaded, the same named: result", PelkartLoad("C:\Book", "C:\Sim\"), 0
    Check "left loaded, the same named: bound", PelkartReaderLibrary(), sim
    Check "left loaded, the same named: Pelkart.dll loaded", StandInHandleOf("Pelkart.dll") <> 0, True
End Sub

' ThisWorkbook.Path in a folder OneDrive syncs is a web address; the sync
' client records each root it syncs for the user under
' HKCU\Software\SyncEngines\Providers\OneDrive\<id> (UrlNamespace,
' MountPoint), and PelkartLoad loads from the folder the address is synced to.
Public Sub LoaderSyncedFolders()
    Dim personal As String, business As String, library As String, nested As String, japan As String
    Dim cases As Variant, row As Variant, i As Long, folder As String, ja As String, rc As Long, text As String
    personal = "Personal>https://d.docs.live.net/1a2b3c4d5e6f/>C:\Users\Aki\OneDrive"
    business = "Business1>https://contoso-my.sharepoint.com/personal/aki_contoso_com/Documents/>C:\Users\Aki\OneDrive - Contoso"
    library = "ContosoTeam>https://contoso.sharepoint.com/sites/Team/Shared Documents/>C:\Users\Aki\Contoso\Team - Documents"
    nested = "ContosoPelkart>https://contoso.sharepoint.com/sites/Team/Shared Documents/Pelkart/>C:\Users\Aki\Contoso\Team - Pelkart"
    ja = ChrW(&H30DA) & ChrW(&H30EB) & ChrW(&H30AB) & ChrW(&H30FC) & ChrW(&H30C8)          ' the folder's name, in Japanese
    japan = "ContosoJa>https://contoso.sharepoint.com/sites/" & ChrW(&H30C1) & ChrW(&H30FC) & ChrW(&H30E0) & _
        "/Shared Documents/>C:\Users\Aki\Contoso\" & ChrW(&H30C1) & ChrW(&H30FC) & ChrW(&H30E0) & " - Documents"
    ' What, the roots recorded, the address, and the folder it is read as ("": none, -101).
    cases = Array( _
        Array("a personal OneDrive", personal & "|" & business & "|" & library, _
              "https://d.docs.live.net/1a2b3c4d5e6f/Book", "C:\Users\Aki\OneDrive\Book"), _
        Array("OneDrive for Business", personal & "|" & business & "|" & library, _
              "https://contoso-my.sharepoint.com/personal/aki_contoso_com/Documents/Book", "C:\Users\Aki\OneDrive - Contoso\Book"), _
        Array("a SharePoint library, its space escaped", personal & "|" & business & "|" & library, _
              "https://contoso.sharepoint.com/sites/Team/Shared%20Documents/Pelkart/Book", _
              "C:\Users\Aki\Contoso\Team - Documents\Pelkart\Book"), _
        Array("nested roots, the longer listed last", library & "|" & nested, _
              "https://contoso.sharepoint.com/sites/Team/Shared%20Documents/Pelkart/Book", "C:\Users\Aki\Contoso\Team - Pelkart\Book"), _
        Array("nested roots, the longer listed first", nested & "|" & library, _
              "https://contoso.sharepoint.com/sites/Team/Shared%20Documents/Pelkart/Book", "C:\Users\Aki\Contoso\Team - Pelkart\Book"), _
        Array("the longer root without a MountPoint: the other", library & "|ContosoPelkart>https://contoso.sharepoint.com/" & _
              "sites/Team/Shared Documents/Pelkart/", "https://contoso.sharepoint.com/sites/Team/Shared%20Documents/Pelkart/Book", _
              "C:\Users\Aki\Contoso\Team - Documents\Pelkart\Book"), _
        Array("the root itself", personal, "https://d.docs.live.net/1a2b3c4d5e6f", "C:\Users\Aki\OneDrive"), _
        Array("a trailing slash", personal, "https://d.docs.live.net/1a2b3c4d5e6f/Book/", "C:\Users\Aki\OneDrive\Book"), _
        Array("in any case", personal, "HTTPS://D.DOCS.LIVE.NET/1A2B3C4D5E6F/Book", "C:\Users\Aki\OneDrive\Book"), _
        Array("a root recorded without its slash", "Personal>https://d.docs.live.net/1a2b3c4d5e6f>C:\Users\Aki\OneDrive", _
              "https://d.docs.live.net/1a2b3c4d5e6f/Book", "C:\Users\Aki\OneDrive\Book"), _
        Array("a folder added with a backslash", personal, "https://d.docs.live.net/1a2b3c4d5e6f/Book\Pelkart", _
              "C:\Users\Aki\OneDrive\Book\Pelkart"), _
        Array("a Japanese name, escaped as UTF-8", personal, _
              "https://d.docs.live.net/1a2b3c4d5e6f/%E3%83%9A%E3%83%AB%E3%82%AB%E3%83%BC%E3%83%88/Book", _
              "C:\Users\Aki\OneDrive\" & ja & "\Book"), _
        Array("lower-case escapes, a character past U+FFFF", personal, _
              "https://d.docs.live.net/1a2b3c4d5e6f/%f0%a0%ae%b7%e9%87%8e%e5%ae%b6", _
              "C:\Users\Aki\OneDrive\" & ChrW(55362) & ChrW(57271) & ChrW(&H91CE) & ChrW(&H5BB6)), _
        Array("a percent that spells no character stays", personal, _
              "https://d.docs.live.net/1a2b3c4d5e6f/100%25/50%off/%FF%C3%28/%E3%83", _
              "C:\Users\Aki\OneDrive\100%\50%off\%FF%C3(\%E3%83"), _
        Array("a root whose name is Japanese in the registry", japan, _
              "https://contoso.sharepoint.com/sites/%E3%83%81%E3%83%BC%E3%83%A0/Shared%20Documents/Book", _
              "C:\Users\Aki\Contoso\" & ChrW(&H30C1) & ChrW(&H30FC) & ChrW(&H30E0) & " - Documents\Book"), _
        Array("a name that only begins as the root's", "Book>https://d.docs.live.net/1a2b3c4d5e6f/Book/>C:\Users\Aki\Book", _
              "https://d.docs.live.net/1a2b3c4d5e6f/Bookshelf", ""), _
        Array("no root for the address", business & "|" & library, "https://d.docs.live.net/1a2b3c4d5e6f/Book", ""), _
        Array("the only root without a MountPoint", "Personal>https://d.docs.live.net/1a2b3c4d5e6f/", _
              "https://d.docs.live.net/1a2b3c4d5e6f/Book", ""), _
        Array("no root at all", "|", "https://d.docs.live.net/1a2b3c4d5e6f/Book", ""), _
        Array("no OneDrive on this PC", "", "https://d.docs.live.net/1a2b3c4d5e6f/Book", ""))
    For i = 0 To UBound(cases)
        row = cases(i)
        folder = row(3)
        StandInReset
        StandInSyncRoots row(1)
        If Len(folder) > 0 Then StandInFiles = "|" & folder & "\{arch}\Pelkart.dll|" & folder & "\pcsc\{arch}\felica.dll|"
        rc = PelkartLoad(row(2))
        If Len(folder) > 0 Then
            Check row(0) & ": result", rc, 0
            Check row(0) & ": Pelkart.dll of the synced folder", StandInPathOf(StandInHandleOf("Pelkart.dll")), _
                folder & "\{arch}\Pelkart.dll"
        Else
            Check row(0) & ": result", rc, -101
            Check row(0) & ": nothing asked of the loader", Kernel(), ""
        End If
        If Len(row(1)) > 0 Then CheckContains row(0) & ": the user's roots read", StandInRegistry, _
            "RegOpenKeyExW HKCU\Software\SyncEngines\Providers\OneDrive 0 131097" & vbLf
        Check row(0) & ": every key closed", StandInRegKeysOpen(), 0
        Check row(0) & ": every registry call sound", InStr(StandInRegistry, vbLf & "  "), 0
    Next i

    ' Both arguments read from the web: the simulator folder beside the workbook.
    StandInReset
    StandInSyncRoots personal
    StandInFiles = "|C:\Users\Aki\OneDrive\Book\{arch}\Pelkart.dll|C:\Users\Aki\OneDrive\Book\simulator\{arch}\felica.dll|"
    Check "the simulator beside a synced workbook: result", _
        PelkartLoad("https://d.docs.live.net/1a2b3c4d5e6f/Book", "https://d.docs.live.net/1a2b3c4d5e6f/Book\simulator"), 0
    Check "the simulator beside a synced workbook: bound", PelkartReaderLibrary(), _
        "C:\Users\Aki\OneDrive\Book\simulator\{arch}\felica.dll"
    Check "the simulator beside a synced workbook: every key closed", StandInRegKeysOpen(), 0
    ' Named again as a web address, it is the one bound: nothing changes.
    Check "the same simulator named again: result", _
        PelkartLoad("https://d.docs.live.net/1a2b3c4d5e6f/Book", "https://d.docs.live.net/1a2b3c4d5e6f/Book/simulator/"), 0

    ' A synced folder without the package: Windows' error, about the folder
    ' on this PC, and which web address it was read from.
    StandInReset
    StandInSyncRoots personal
    Check "a synced folder without the package: result", PelkartLoad("https://d.docs.live.net/1a2b3c4d5e6f/Book"), 3
    text = PelkartLoadMessage(3)
    CheckContains "a synced folder without the package: the file", text, "There is no C:\Users\Aki\OneDrive\Book\{arch}\Pelkart.dll."
    CheckContains "a synced folder without the package: the address", text, "PelkartLoad read " & _
        "https://d.docs.live.net/1a2b3c4d5e6f/Book as C:\Users\Aki\OneDrive\Book, the folder OneDrive syncs it to on this PC."
    CheckContains "a synced folder without the package: the files on this PC", text, _
        "Keep the package there with ""Always keep on this device"" (right-click the folder in File Explorer)"
    text = PelkartLoadMessage(3, True)
    CheckContains "a synced folder without the package: the address, in Japanese", text, _
        "PelkartLoad " & "{jasynced}" & " C:\Users\Aki\OneDrive\Book "
    CheckContains "a synced folder without the package: the files on this PC, in Japanese", text, "{jakeep}"
    ' Its reader folder synced nowhere: -101 about that address, and which
    ' one was read as a folder.
    StandInReset
    StandInSyncRoots personal
    Check "a reader folder synced nowhere: result", _
        PelkartLoad("https://d.docs.live.net/1a2b3c4d5e6f/Book", "https://contoso.sharepoint.com/sites/Team/Simulator"), -101
    text = PelkartLoadMessage(-101)
    CheckContains "a reader folder synced nowhere: named", text, _
        "https://contoso.sharepoint.com/sites/Team/Simulator is a web address, not a folder on this PC"
    CheckContains "a reader folder synced nowhere: the other read", text, "PelkartLoad read https://d.docs.live.net/1a2b3c4d5e6f/Book"
    Check "a reader folder synced nowhere: nothing of files to keep", InStr(text, "Always keep"), 0
End Sub

' The felica.dll bound, from the modules loaded.
Public Sub ReaderLibrary()
    StandInReset
    Check "none loaded", PelkartReaderLibrary(), ""
    Check "none loaded: no file asked for", Kernel(), Calls("GetModuleHandleW felica.dll")
    StandInReset
    StandInLoaded = "|C:\A\{arch}\Pelkart.dll|C:\A\pcsc\{arch}\felica.dll|"
    Check "loaded", PelkartReaderLibrary(), "C:\A\pcsc\{arch}\felica.dll"
    Check "loaded: its handle, into a buffer of the size given", Kernel(), _
        Calls("GetModuleHandleW felica.dll; GetModuleFileNameW 8192")
End Sub

Private Function IsAscii(ByVal text As String) As Boolean
    Dim i As Long
    IsAscii = True
    For i = 1 To Len(text)
        If AscW(Mid$(text, i, 1)) < 32 Or AscW(Mid$(text, i, 1)) > 126 Then IsAscii = False
    Next i
End Function

Public Sub WaitForCard()
    Dim rc As Long, idm As String, pmm As String, loaded As String
    loaded = "GetModuleHandleW Pelkart.dll" & vbLf   ' asked once, before the first polling
    ' A card on the third polling: two sleeps between, Office's events handled.
    StandInReset
    StandInLoaded = "|C:\Book\{arch}\Pelkart.dll|"
    StandInResults = "-12|-12|1"
    rc = PelkartWaitForCard(10, idm, pmm)
    Check "a card comes: result", rc, 1
    Check "a card comes: idm", idm, "1D1D1D1D1D1D1D1D"
    Check "a card comes: pmm", pmm, "9A9A9A9A9A9A9A9A"
    Check "a card comes: three pollings", StandInCalls, "FelicaIDm|FelicaIDm|FelicaIDm|"
    Check "a card comes: two sleeps of a quarter second", Kernel(), loaded & "Sleep 250" & vbLf & "Sleep 250" & vbLf
    Check "a card comes: events handled between pollings", StandInEvents >= 2, True

    ' No card: polls until the time is up, sleeping a quarter second at most
    ' at once, then PELKART_POLL_FAILED.
    StandInReset
    StandInLoaded = "|C:\Book\{arch}\Pelkart.dll|"
    StandInResults = "-12"
    StandInModes = "|idmText=none|pmmText=none|"
    rc = PelkartWaitForCard(0.6, idm, pmm)
    Check "no card: result", rc, PELKART_POLL_FAILED
    Check "no card: idm", idm, ""
    Check "no card: sleeps", Kernel(), loaded & "Sleep 250" & vbLf & "Sleep 250" & vbLf & "Sleep 100" & vbLf
    Check "no card: a polling after each sleep", StandInCalls, "FelicaIDm|FelicaIDm|FelicaIDm|FelicaIDm|"

    ' The pollings' own time counts too: 0.1 s each here.
    StandInReset
    StandInLoaded = "|C:\Book\{arch}\Pelkart.dll|"
    StandInResults = "-12"
    StandInCallSeconds = 0.1
    rc = PelkartWaitForCard(0.6, idm, pmm)
    Check "slow pollings: sleeps", Kernel(), loaded & "Sleep 250" & vbLf & "Sleep 150" & vbLf
    Check "slow pollings: pollings", StandInCalls, "FelicaIDm|FelicaIDm|FelicaIDm|"

    ' Over midnight, when Timer starts again from 0.
    StandInReset
    StandInLoaded = "|C:\Book\{arch}\Pelkart.dll|"
    StandInResults = "-12"
    StandInClock = 86399.8
    rc = PelkartWaitForCard(0.6, idm, pmm)
    Check "over midnight: sleeps", Kernel(), loaded & "Sleep 250" & vbLf & "Sleep 250" & vbLf & "Sleep 100" & vbLf

    ' No time at all: one polling, no sleep.
    StandInReset
    StandInLoaded = "|C:\Book\{arch}\Pelkart.dll|"
    StandInResults = "-12"
    rc = PelkartWaitForCard(0, idm, pmm)
    Check "no time: result", rc, PELKART_POLL_FAILED
    Check "no time: one polling", StandInCalls, "FelicaIDm|"
    Check "no time: no sleep", Kernel(), loaded
End Sub

' PelkartCardOn: one round of pollings, each system in turn until one
' answers, then back at once: never a sleep, never Office's events. Each
' case: the systems asked for, the DLL's results in turn, the result, the
' systems polled, the system it gives (7: left as it was).
Public Sub CardOn()
    Dim cases As Variant, c As Variant, rc As Long, idm As String, pmm As String, answered As Long
    cases = Array( _
        Array("the first system answers", Array(3, 65535), "1", 1, "systemCode=3|", 3), _
        Array("the second system answers", Array(3, 65535), "-12|1", 1, "systemCode=3|systemCode=65535|", 65535), _
        Array("none answers", Array(3, 65535), "-12|-12|1", -12, "systemCode=3|systemCode=65535|", 7), _
        Array("one system, not an Array", 65535, "-12|1", -12, "systemCode=65535|", 7), _
        Array("the reader not open: nothing more polled", Array(3, 65535), "-10|1", -10, "systemCode=3|", 7))
    For Each c In cases
        StandInReset
        StandInLoaded = "|C:\Book\{arch}\Pelkart.dll|"
        StandInResults = c(2)
        idm = "": pmm = "": answered = 7
        rc = PelkartCardOn(c(1), idm, pmm, answered)
        Check c(0) & ": result", rc, c(3)
        Check c(0) & ": the systems polled", StandInNumbers, c(4)
        Check c(0) & ": the system that answered", answered, c(5)
        If rc = 1 Then Check c(0) & ": the card", idm & " " & pmm, "1D1D1D1D1D1D1D1D 9A9A9A9A9A9A9A9A"
        Check c(0) & ": no sleep", InStr(Kernel(), "Sleep"), 0
        Check c(0) & ": no events handled", StandInEvents, 0
    Next c
End Sub

Public Sub WaitForNoCard()
    Dim left As Boolean, loaded As String
    loaded = "GetModuleHandleW Pelkart.dll" & vbLf
    ' The card taken off before the third polling: two sleeps between.
    StandInReset
    StandInLoaded = "|C:\Book\{arch}\Pelkart.dll|"
    StandInResults = "1|1|-12"
    left = PelkartWaitForNoCard(10)
    Check "the card leaves: result", left, True
    Check "the card leaves: three pollings", StandInCalls, "FelicaIDm|FelicaIDm|FelicaIDm|"
    Check "the card leaves: two sleeps of a quarter second", Kernel(), loaded & "Sleep 250" & vbLf & "Sleep 250" & vbLf
    Check "the card leaves: events handled between pollings", StandInEvents >= 2, True

    ' The card stays: polls until the time is up, then False.
    StandInReset
    StandInLoaded = "|C:\Book\{arch}\Pelkart.dll|"
    StandInResults = "1"
    left = PelkartWaitForNoCard(0.6)
    Check "the card stays: result", left, False
    Check "the card stays: sleeps", Kernel(), loaded & "Sleep 250" & vbLf & "Sleep 250" & vbLf & "Sleep 100" & vbLf
    Check "the card stays: a polling after each sleep", StandInCalls, "FelicaIDm|FelicaIDm|FelicaIDm|FelicaIDm|"

    ' No card at all: one polling, True at once.
    StandInReset
    StandInLoaded = "|C:\Book\{arch}\Pelkart.dll|"
    StandInResults = "-12"
    left = PelkartWaitForNoCard(5)
    Check "no card: result", left, True
    Check "no card: one polling, no sleep", StandInCalls & Kernel(), "FelicaIDm|" & loaded

    ' Before PelkartLoad: no polling, False.
    StandInReset
    left = PelkartWaitForNoCard(5)
    Check "not loaded: result", left, False
    Check "not loaded: no polling", StandInCalls, ""
End Sub

Public Sub Messages()
    Dim codes As Variant, i As Long, j As Long, english(9) As String, japanese(9) As String
    codes = Array(PELKART_OK, PELKART_BAD_INDEX, PELKART_INIT_FAILED, PELKART_OPEN_FAILED, PELKART_POLL_FAILED, _
                  PELKART_CLOSE_FAILED, PELKART_DISPOSE_FAILED, PELKART_READ_FAILED, 42, PELKART_NOT_LOADED)
    For i = 0 To 9
        english(i) = PelkartMessage(codes(i))
        japanese(i) = PelkartMessage(codes(i), True)
        Check "message " & codes(i) & " in English is ASCII", IsAscii(english(i)), True
        Check "message " & codes(i) & " in Japanese is not the English", japanese(i) = english(i), False
        For j = 0 To i - 1
            Check "messages " & codes(j) & " and " & codes(i) & " differ", english(j) = english(i), False
            Check "Japanese messages " & codes(j) & " and " & codes(i) & " differ", japanese(j) = japanese(i), False
        Next j
    Next i
    Check "670 is success too", PelkartMessage(PELKART_RECORD_ALL_OK), PelkartMessage(PELKART_OK)
    CheckContains "an unknown code is named", english(8), "42"
    CheckContains "an unknown code is named in Japanese", japanese(8), "42"
    Check "no card, in Japanese", japanese(4), "{ja12}"
    Check "success, in Japanese", japanese(0), "{jaok}"
    CheckContains "not loaded: PelkartLoad first", english(9), "Pelkart.dll is not loaded: call PelkartLoad first"
    CheckContains "not loaded: with the folder", english(9), "the folder that holds the package's x86 and x64 folders"
    CheckContains "not loaded, in Japanese", japanese(9), "{janotloaded}"
End Sub

Public Sub HistoryBlocks()
    Dim blocks As Variant, history As String, n As Long
    For n = 0 To 19
        history = history & Right$("0" & Hex$(n), 2) & String$(30, "A")
    Next n
    blocks = PelkartHistoryBlocks(history)
    Check "blocks: from 0", LBound(blocks), 0
    Check "blocks: to 19", UBound(blocks), 19
    Check "blocks: block 0", blocks(0), "00" & String$(30, "A")
    Check "blocks: block 19", blocks(19), "13" & String$(30, "A")
    blocks = PelkartHistoryBlocks(Left$(history, 64))
    Check "blocks: a short text, block 1", blocks(1), "01" & String$(30, "A")
    Check "blocks: a short text, block 2 is empty", blocks(2), ""
End Sub
"""

JAPANESE = {
    "jaloaded": "Pelkart.dll を読み込みました。リーダーライブラリは C:\\Sony\\felica.dll です。",
    "ja126": "それが使うリーダーライブラリ felica.dll がありません。ソニーのリーダーのソフトウェアも、"
             "パッケージの pcsc フォルダー（C:\\Book\\pcsc）もありません。",
    "ja126dll": "は見つかりましたが、それが必要とする DLL を Windows が読み込めませんでした。",
    "jareader": "x86\\felica.dll と x64\\felica.dll が必要です。パッケージの pcsc フォルダー",
    "ja12": "カードが応答しません（カードがリーダーに置かれているか、接続モードでは先に PelkartOpen を呼んだかを確認してください）",
    "jaok": "成功",
    "janotloaded": "Pelkart.dll が読み込まれていません。先に PelkartLoad を、パッケージの x86 フォルダーと x64 "
                   "フォルダーがあるフォルダーを渡して呼び",
    "janofolder": "一度も保存していないブックには、フォルダーがありません。パッケージの x86 フォルダーと x64 "
                  "フォルダーがあるフォルダーにブックを保存してから",
    "jaweb": "は Web アドレスで、この PC 上のフォルダーではありません。OneDrive や SharePoint 上のブックの Path",
    "jawebcure": "この PC に同期しているフォルダー",
    "ja5": "[プロパティ] で [許可する] にチェックを入れて",
    "ja127dll": "それが使う DLL に、必要な関数がありません。",
    "ja127path": "それが使う felica.dll（Windows の検索パス（システムフォルダーや PATH）で見つかったもの）は、"
                 "Pelkart が使うリーダーライブラリではなく",
    "ja127": "）は、Pelkart が使うリーダーライブラリではなく、Pelkart.dll が呼ぶ関数がありません。",
    "jastays": " は読み込まれたままです（Windows が解放しませんでした）。",
    "ja193either": "、または Windows がそのために見つけた felica.dll が ",
    "ja193pcsc": "代わりにパッケージの pcsc フォルダーにあるリーダーライブラリでリーダーを読み取りますが、C:\\Book\\pcsc "
                 "がありません。パッケージの pcsc フォルダーを x86、x64 と同じ場所に置くか",
    "ja193sony": "ソニーのリーダーのソフトウェアがインストールする felica.dll は 32 ビット版で、64 ビット版 Office では使えません。",
    "ja102": "別のリーダーライブラリが読み込まれています。",
    "ja102asked": " を使うには、Excel（または使っている Office アプリケーションやプログラム）を再起動してください。",
    "ja102loaded": "読み込まれているのは ",
    "ja102until": "それまでは、Pelkart は ",
    "jawebnowhere": "この PC には、このアドレスを同期しているフォルダーもありません",
    "jasynced": "は https://d.docs.live.net/1a2b3c4d5e6f/Book を、OneDrive がこの PC に同期しているフォルダー",
    "jakeep": "[このデバイス上で常に保持する] を選び",
    "ja193reader": "そのフォルダーを Pelkart のパッケージからもう一度展開してください。",
    "ja193itself": "x86 フォルダーと x64 フォルダーをそのままにして、パッケージをもう一度展開してください。",
}


# PelkartReaderMessage: for each FelicaGetLastError number, what its words
# must say in English and in Japanese: what went wrong and the cure, and the
# detail where the number carries one (a count, a status byte in hex, a
# PC/SC code, a line). Every message of the table differs from every other.
READER_MESSAGES = [
    (0, ["reports no error"], ["エラーを報告していません"]),
    # The PC/SC reader library, pcsc/errors.h: 1000 * kind + detail.
    (101029, ["Smart Card service (PC/SC) is not running", "plug the reader in"],
     ["スマート カード サービス（PC/SC）が動いていません", "リーダーを接続する"]),
    (101030, ["Smart Card service (PC/SC) has stopped", 'restart "Smart Card" in Services'],
     ["停止しました", "再起動してください"]),
    (101001, ["PC/SC is not available", "0x80100001", "restart the Smart Card service"],
     ["PC/SC が使えません", "0x80100001"]),
    (102046, ["No card reader is connected", "plug it in, or install its driver"],
     ["カードリーダーが接続されていません", "ドライバーをインストールしてください"]),
    (103002, ["PELKART_READER (2 readers are connected)", "change PELKART_READER, or clear it"],
     ["PELKART_READER", "接続されているリーダーは 2 台"]),
    (104000, ["no card on the reader", "put the card on the reader"],
     ["リーダーにカードがありません", "カードをリーダーに置いてください"]),
    (104001, ["not a FeliCa card", "put a FeliCa card"], ["FeliCa カードではありません"]),
    (105000, ["taken off during the read", "hold it still on the reader and try again"],
     ["読み取りの途中でカードが離れました", "置いたまま動かさず"]),
    (106011, ["Another program holds the reader", "close it"],
     ["ほかのプログラムがリーダーを使っています", "閉じて"]),
    (107166, ["no such service", "not a card of the kind Pelkart reads"], ["そのサービスがありません"]),
    (107168, ["no such block", "PelkartReadRecord"], ["そのブロックがありません", "PelkartReadRecord"]),
    (107162, ["refused the number of blocks asked for", "try again"], ["要求したブロック数"]),
    (107177, ["refused the command (status flag 2 = B1)", "put it back on the reader"], ["ステータスフラグ 2 = B1"]),
    (108129, ["reader refused the command (status word ending 81)", "driver"], ["末尾 81", "ドライバー"]),
    # Select File answered 6A 82 through Sony's storage-card commands: a card without the service.
    (108130, ["no such service", "6A 82", "not a card of the kind Pelkart reads"], ["そのサービスがありません", "6A 82"]),
    (109047, ["could not reach the card", "answer reached it damaged", "(reader status 2F)", "hold the card still"],
     ["応答が壊れて", "リーダーのステータス 2F"]),
    (110004, ["A card other than the one being read answered", "a single card on the reader"], ["別のカードが応答しました", "1 枚だけ"]),
    (110002, ["(check 2)", "try again"], ["チェック 2"]),
    (111000, ["did not answer", "hold it still"], ["カードが応答しませんでした"]),
    (112022, ["PC/SC failed (code 0x80100016)", "unplug the reader"], ["0x80100016", "差し直し"]),
    (113023, ["unplugged", "plug it back in"], ["リーダーが取り外されました"]),
    (114001, ["not initialized", "call PelkartOpen first"], ["初期化されていません", "PelkartOpen"]),
    (114002, ["not open", "call PelkartOpen first"], ["リーダーが開かれていません"]),
    (114003, ["No card was found", "put the card on the reader"], ["カードが見つかっていません"]),
    (115007, ["not the one that was found", "keep the same card on the reader"], ["同じカードを置いたまま"]),
    (115002, ["cannot carry out this request (reason 2)", "use another reader"], ["理由 2", "別のリーダー"]),
    (116000, ["none of the command sets", "PaSoRi"], ["コマンド体系"]),
    # A command of the transparent exchange refused: 100 * the data object the reader named + what it said. The
    # cure is a trace from the reader check of the Office's own bitness ({arch}).
    (117201, ["refused a command of PC/SC's transparent exchange at its data object 2",
              "(status 6A 81, function not supported)", "try again; if it persists",
              r"run {arch}\pelkart-check.exe --trace trace.txt", "send trace.txt with your report"],
     ["透過交換", "データオブジェクト 2", "6A 81", r"{arch}\pelkart-check.exe --trace trace.txt", "報告に添えて"]),
    (117102, ["data object 1 (status 67 00, wrong length)"], ["データオブジェクト 1", "67 00"]),
    (117303, ["data object 3 (status 63 00, no information given)"], ["データオブジェクト 3", "63 00"]),
    (117204, ["data object 2 (status 64 01, no answer)"], ["64 01"]),
    (117909, ["data object 9 (another status)"], ["データオブジェクト 9", "そのほかのステータス"]),
    # A PaSoRi through Sony's PC/SC driver refused a polling of a system code: Sony's felica.dll is the cure.
    (118000, ["through Sony's PC/SC driver, cannot poll a system", "other than FFFF", "Sony's own felica.dll can",
              "install Sony's NFC Port Software", "without the pcsc folder"],
     ["ソニーの PC/SC ドライバー", "FFFF 以外", "NFCポートソフトウェア", "pcsc フォルダーを使わずに"]),
    # The reader simulator: README.md, "The simulator's error types".
    (1001, ["simulator is not initialized", "call PelkartOpen first"], ["シミュレーターが初期化されていません"]),
    (1002, ["simulator's reader is not open", "call PelkartOpen first"], ["シミュレーターのリーダーが開かれていません"]),
    (2001, ["simulator has no card", "absent"], ["シミュレーターにカードがありません", "absent"]),
    (2002, ["simulator's card is not the one", "read again"], ["もう一度読み取ってください"]),
    (3001, ["simulator's card has no such service", "card image"], ["そのサービスがありません", "カードイメージ"]),
    (3002, ["simulator's card has no such block", "card image"], ["そのブロックがありません", "カードイメージ"]),
    (4001, ["simulator was handed a request", "same package"], ["同じパッケージ"]),
    (5000, ["could not read its card image", "FELICA_SIM_CARD"], ["カードイメージを読めませんでした"]),
    # A card image's line: 1000 * the fault + the line; past line 999, the line 0.
    (10012, ["a word it does not know at line 12", "idm, pmm, service, block or absent"], ["12 行目", "使えない語"]),
    (12007, ["not a hex digit at line 7", "0-9 and A-F"], ["7 行目", "16 進数でない文字"]),
    (15030, ["block at line 30 that is not 32 hex digits"], ["30 行目のブロック", "32 桁"]),
    (16004, ["before any service line"], ["service の行がありません"]),
    (12000, ["past its line 999"], ["999 行目より後"]),
    (20001, ["no idm line"], ["idm の行がありません"]),
    (20002, ["no pmm line"], ["pmm の行がありません"]),
    (21000, ["UTF-16", "save it as UTF-8"], ["UTF-8 で保存し直して"]),
    # Its systems, its reads of several blocks, and the card-image lines for them.
    (2003, ["no system of the system code polled", "a system line"], ["システムコードのシステムがありません"]),
    (2004, ["answers no polling of FFFF", "ignores-wildcard", "0003"], ["FFFF のポーリングに応答しません"]),
    (3003, ["so many blocks at once", "01 A2", "read-limit"], ["ステータスフラグ 01 A2", "read-limit"]),
    (22005, ["system code at line 5 that is not 4 hex digits", "without FF"], ["5 行目のシステムコード"]),
    (23009, ["gives a system a second time at line 9"], ["9 行目で、同じシステム"]),
    (24012, ["numbers a block at line 12", "from 00 to FE"], ["12 行目のブロック番号"]),
    (25001, ["read-limit at line 1 that is not a number from 1 to 255"], ["1 行目の read-limit"]),
    (26004, ["system at line 4 without an idm line"], ["4 行目のシステムに idm の行がありません"]),
    (27004, ["system at line 4 without a pmm line"], ["4 行目のシステムに pmm の行がありません"]),
    (28030, ["gives the read-limit a second time at line 30"], ["30 行目で、read-limit"]),
    (9009, ["on purpose"], ["わざと"]),
    # The simulator's usage-history service holding other than twenty blocks: 6000 + how many.
    (6003, ["card image holds 3 history blocks", "a usage-history service has twenty",
            "add the missing blocks (all-zero blocks for unused entries)"],
     ["利用履歴ブロックは 3 個", "20 ブロック", "足りないブロックを加えて", "すべて 0 のブロック"]),
    (6000, ["card image holds 0 history blocks", "add the missing blocks"], ["利用履歴ブロックは 0 個"]),
    (6019, ["card image holds 19 history blocks", "add the missing blocks"], ["利用履歴ブロックは 19 個"]),
    (6021, ["card image holds 21 history blocks", "a usage-history service has twenty", "take out the blocks past "
            "the twentieth"], ["利用履歴ブロックは 21 個", "21 番目以降のブロックを削除"]),
    # PelkartLastError before PelkartLoad.
    (-20, ["Pelkart.dll is not loaded: call PelkartLoad first"], ["先に PelkartLoad を"]),
    # Numbers of no library known here, as Sony's: the number, plainly.
    (42, ["The reader library reports error 42."], ["エラー 42 を報告しました"]),
    (1003, ["error 1003."], ["エラー 1003 "]),
    (6020, ["error 6020."], ["エラー 6020 "]),
    # Its balance service without a block (7000), its ticket-gate service with fewer than three (8000 + how many).
    (7000, ["balance service (008B) without a block", "add the balance block"], ["残高サービス（008B）", "加えてください"]),
    (8002, ["holds 2 ticket-gate blocks", "has three", "add the missing blocks"], ["改札サービス（108F）のブロックは 2 個"]),
    (8000, ["holds 0 ticket-gate blocks"], ["ブロックは 0 個"]),
    (7001, ["error 7001."], ["エラー 7001 "]),
    (8003, ["error 8003."], ["エラー 8003 "]),
    (117000, ["error 117000."], ["エラー 117000 "]),
    # A refusal of no reason the library gives, and a kind past its last: the number, plainly.
    (117105, ["error 117105."], ["エラー 117105 "]),
    (119000, ["error 119000."], ["エラー 119000 "]),
    (100005, ["error 100005."], ["エラー 100005 "]),
    (-5, ["error -5."], ["エラー -5 "]),
]
# Details that do not change the cure give the same words.
SAME_READER_MESSAGES = [(102046, 102029), (105000, 105022), (106011, 106000), (113023, 113105)]


# The reader libraries a number is worded for, as PelkartReaderMessage finds
# the one bound: the package's PC/SC library, the simulator, Sony's.
READER_LIBRARIES = {"pcsc": r"C:\Book\pcsc\{arch}\felica.dll",
                    "simulator": r"C:\Book\simulator\{arch}\felica.dll",
                    "sony": r"C:\Program Files (x86)\Sony\felica.dll"}
# Numbers of one library read while another is bound: words of the bound
# library's own never come for them, only the number.
FOREIGN_READER_NUMBERS = [(2001, "pcsc"), (2001, "sony"), (12007, "sony"), (9009, "pcsc"),
                          (104000, "simulator"), (104000, "sony"), (107166, "simulator"), (117201, "sony")]


def library_of(number):
    """The library whose number it is: the simulator's 1000 to 99999, else the PC/SC library's."""
    return "simulator" if 1000 <= number < 100000 else "pcsc"


def reader_message_cases(arch):
    numbers = [number for number, _, _ in READER_MESSAGES]
    libraries = [READER_LIBRARIES[library_of(number)].replace("{arch}", arch) for number in numbers]
    lines = ["Public Sub ReaderMessages()",
             f"    Dim numbers As Variant, libraries As Variant, english({len(numbers) - 1}) As String, "
             f"japanese({len(numbers) - 1}) As String, i As Long, j As Long",
             f"    numbers = Array({', '.join(map(str, numbers))})",
             f"    libraries = Array({', '.join(vb_string(path) for path in libraries)})",
             f"    For i = 0 To {len(numbers) - 1}",
             '        StandInLoaded = "|" & libraries(i) & "|"',
             "        english(i) = PelkartReaderMessage(numbers(i))",
             "        japanese(i) = PelkartReaderMessage(numbers(i), True)",
             '        Check "reader message " & numbers(i) & " in English is ASCII", IsAscii(english(i)), True',
             '        Check "reader message " & numbers(i) & " in Japanese is not the English", '
             'japanese(i) = english(i), False',
             '        Check "reader message " & numbers(i) & " has every detail filled in", '
             'InStr(english(i) & japanese(i), "{") + InStr(english(i) & japanese(i), "}"), 0',
             "        For j = 0 To i - 1",
             '            Check "reader messages " & numbers(j) & " and " & numbers(i) & " differ", '
             'english(j) = english(i), False',
             '            Check "Japanese reader messages " & numbers(j) & " and " & numbers(i) & " differ", '
             'japanese(j) = japanese(i), False',
             "        Next j",
             "    Next i"]
    for k, (number, english, japanese) in enumerate(READER_MESSAGES):
        for phrase in english:
            lines.append(f'    CheckContains "reader message {number}", english({k}), '
                         f'{vb_string(phrase.replace("{arch}", arch))}')
        for phrase in japanese:
            lines.append(f'    CheckContains "reader message {number} in Japanese", japanese({k}), '
                         f'{vb_string(phrase.replace("{arch}", arch))}')
    lines.append(f'    StandInLoaded = "|" & {vb_string(READER_LIBRARIES["pcsc"].replace("{arch}", arch))} & "|"')
    for a, b in SAME_READER_MESSAGES:
        for flag in ("False", "True"):
            lines.append(f'    Check "reader messages {a} and {b} alike ({flag})", '
                         f'PelkartReaderMessage({b}, {flag}), PelkartReaderMessage({a}, {flag})')
    lines.append('    Check "the default language is English", PelkartReaderMessage(104000), '
                 'PelkartReaderMessage(104000, False)')
    for number, library in FOREIGN_READER_NUMBERS:
        path = READER_LIBRARIES[library].replace("{arch}", arch)
        lines.append(f'    StandInLoaded = "|" & {vb_string(path)} & "|"')
        lines.append(f'    Check "reader message {number} while {library} is bound", PelkartReaderMessage({number}), '
                     f'"The reader library reports error {number}."')
        lines.append(f'    CheckContains "reader message {number} in Japanese while {library} is bound", '
                     f'PelkartReaderMessage({number}, True), " {number} "')
    for library in READER_LIBRARIES:
        path = READER_LIBRARIES[library].replace("{arch}", arch)
        lines.append(f'    StandInLoaded = "|" & {vb_string(path)} & "|"')
        lines.append(f'    CheckContains "no error while {library} is bound", PelkartReaderMessage(0), "reports no error"')
    lines += ["End Sub", ""]
    return "\n".join(lines)


def tests_module(arch, bits):
    text = TESTS.replace("{arch}", arch).replace("{bits}", bits)
    for key, japanese in JAPANESE.items():
        text = text.replace(f'"{{{key}}}"', vb_string(japanese))
    return (text + "\n" + wrapper_cases() + "\n" + not_loaded_cases().replace("{arch}", arch) + "\n" +
            constant_checks() + "\n" + reader_message_cases(arch))


SYSTEM_ENTRIES = tuple(f"PelkartSystemTest.Cases{wrapper}" for wrapper in SYSTEM_WRAPPERS)
ENTRIES = ("Constants", "Wrappers", "WrappersBeforeTheLoad", "Loader", "LoaderFailures", "LoaderLeavesNothing",
           "LoaderOtherBitness", "LoaderOtherReader", "LoaderSyncedFolders",
           "ReaderLibrary", "WaitForCard", "WaitForNoCard", "CardOn", "Messages", "ReaderMessages", "HistoryBlocks")


def run_branch(module_text, constants):
    compiled, declared = as_compiled(module_text, constants)
    arch, bits = ("x64", "64") if constants.get("Win64") else ("x86", "32")
    modules = {"Pelkart": compiled, "StandIns": stand_in_module(declared),
               "PelkartTest": tests_module(arch, bits), "PelkartSystemTest": system_wrapper_cases()}
    return basic.run_many(modules, ["PelkartTest." + e for e in ENTRIES] + list(SYSTEM_ENTRIES)), declared


class WrappersRunInEachBranch(unittest.TestCase):
    results = {}

    @classmethod
    def setUpClass(cls):
        text = MODULE.read_bytes().decode("ascii")
        for branch, constants in BRANCHES.items():
            cls.results[branch] = run_branch(text, constants)

    def check(self, entry):
        for branch, (results, _) in self.results.items():
            with self.subTest(branch=branch):
                basic.assert_checks(self, results[entry if "." in entry else "PelkartTest." + entry])

    def test_each_wrapper_of_one_system_hands_its_numbers_and_texts_as_the_dll_takes_them(self):
        for entry in SYSTEM_ENTRIES:
            self.check(entry)

    def test_every_constant_is_the_dlls_code(self):
        codes = result_codes()
        self.assertEqual(len(codes), 9)   # the header read as expected
        module_constants = set(re.findall(r"Const\s+(PELKART_\w+)\s+As\s+Long\s*=\s*-?\d+\s*(?:'.*)?$",
                                          MODULE.read_text(), re.MULTILINE))
        self.assertLessEqual(set(codes), module_constants)
        self.assertNotIn(-20, codes.values())   # PELKART_NOT_LOADED is none of them
        self.check("Constants")

    def test_each_wrapper_hands_each_text_back_in_its_own_argument_with_the_right_code(self):
        self.check("Wrappers")

    def test_no_wrapper_calls_the_dll_before_it_is_loaded(self):
        self.check("WrappersBeforeTheLoad")

    def test_the_loader_asks_for_the_right_file_with_the_right_flag(self):
        self.check("Loader")

    def test_the_loaders_failures_name_the_file_and_the_cure(self):
        self.check("LoaderFailures")

    def test_a_failed_load_leaves_nothing_loaded_for_the_next(self):
        self.check("LoaderLeavesNothing")

    def test_a_felica_dll_of_the_other_bitness_gives_way_to_the_packages_pcsc_library(self):
        self.check("LoaderOtherBitness")

    def test_another_reader_library_once_one_is_loaded_is_refused(self):
        self.check("LoaderOtherReader")

    def test_a_web_address_is_read_as_the_folder_onedrive_syncs_it_to(self):
        self.check("LoaderSyncedFolders")

    def test_the_reader_library_bound_is_named_by_its_path(self):
        self.check("ReaderLibrary")

    def test_reader_errors_in_english_and_japanese_name_the_cure(self):
        self.check("ReaderMessages")

    def test_waiting_for_a_card_polls_sleeps_and_gives_up_in_time(self):
        self.check("WaitForCard")

    def test_waiting_for_the_card_to_leave_polls_sleeps_and_gives_up_in_time(self):
        self.check("WaitForNoCard")

    def test_a_card_on_the_reader_is_one_round_of_pollings_without_a_wait(self):
        self.check("CardOn")

    def test_messages_in_english_and_japanese(self):
        self.check("Messages")

    def test_history_blocks(self):
        self.check("HistoryBlocks")

    def test_each_branch_declares_what_its_compiler_needs(self):
        for branch, (_, declared) in self.results.items():
            with self.subTest(branch=branch):
                entries = sorted(entry for _, entry in declared.values())
                self.assertEqual(entries, sorted(list(exports_of_table()) +
                                                 ["FreeLibrary", "GetFileAttributesW", "GetModuleFileNameW", "GetProcAddress",
                                                  "GetModuleHandleW", "LoadLibraryExW", "Sleep", "RegOpenKeyExW",
                                                  "RegEnumKeyExW", "RegQueryValueExW", "RegCloseKey"]))


class ConditionalsResolveAsTheCompilersDo(unittest.TestCase):
    def test_resolution(self):
        text = "\n".join(["a", "#If VBA7 Then", "b", "#If Win64 Then", "c", "#Else", "d", "#End If",
                          "#ElseIf Not Win64 Then", "e", "#Else", "f", "#End If", "g"])
        self.assertEqual(resolve_conditionals(text, BRANCHES["VBA7, 64-bit Office"]).split(), list("abcg"))
        self.assertEqual(resolve_conditionals(text, BRANCHES["VBA7, 32-bit Office"]).split(), list("abdg"))
        self.assertEqual(resolve_conditionals(text, BRANCHES["VB6"]).split(), list("aeg"))


if __name__ == "__main__":
    DESCRIBE = sys.argv.pop(1)
    unittest.main(verbosity=2)
