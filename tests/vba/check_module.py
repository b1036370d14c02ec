#!/usr/bin/python3
"""Checks vba/Pelkart.bas against the built Pelkart.dll and the exports'
declarations: a Declare that does not match is runtime error 453 ("Can't find
DLL entry point") or 49 ("Bad DLL calling convention") in a user's workbook,
and a wrapper buffer that is too small is a crashed Excel.

The module declares every function twice, in `#If VBA7 Then` (PtrSafe, for
Office 2010 and later, 32- and 64-bit) and in `#Else` (no PtrSafe, for VB6
and earlier VBA): each list is checked on its own, and the two must agree.

    check_module.py <Pelkart.dll> [<Pelkart.bas>]
"""
import pathlib
import re
import sys
import unittest

import pefile

ROOT = pathlib.Path(__file__).resolve().parents[2]
HEADER = ROOT / "src/exports/pelkart.h"
sys.path.insert(0, str(ROOT / "tests/common"))
sys.dont_write_bytecode = True   # no __pycache__ in the source tree
import export_table  # noqa: E402


def exports_of_table():
    """name -> [(C type, parameter name)] of every exported function, from the
    table of the exports."""
    functions = {row.name: [(ctype, name) for name, ctype in row.arguments()]
                 for row in export_table.rows() if row.args != "Member"}
    functions.update({row.name: [(ctype, name) for name, ctype in row.arguments()]
                      for row in export_table.system_rows()})
    return functions


# The least each output buffer must hold, terminator included: a number, or,
# for the block text of a read of blockCount blocks, a function of that count.
MINIMUM_SIZE = {(row.name, argument): size
                for row in export_table.rows() + export_table.system_rows()
                for argument, size in row.sizes().items()}
# The counts a read of a plain service's blocks takes (the DLL refuses the others).
BLOCK_COUNTS = range(1, export_table.MOST_BLOCKS + 1)

C_TYPES = {"char*": "String", "int32_t": "Long"}


def exports_of_header(text):
    """name -> [(C type, parameter name)] of every PELKART_API function."""
    functions = {}
    for name, params in re.findall(r"PELKART_API\s+(\w+)\(([^)]*)\)", text):
        params = " ".join(params.split())
        parsed = []
        if params != "void":
            for param in params.split(","):
                m = re.fullmatch(r"\s*(char\s*\*|int32_t)\s*(\w+)\s*", param)
                parsed.append((m.group(1).replace(" ", ""), m.group(2)))
        functions[name] = parsed
    return functions


DECLARE = re.compile(
    r'^\s*(Public\s+|Private\s+)?Declare\s+(PtrSafe\s+)?(?:Function|Sub)\s+(\w+)\s+Lib\s+"([^"]+)"'
    r'\s*(?:Alias\s+"([^"]+)"\s*)?\(([^)]*)\)\s*(?:As\s+(\w+))?\s*$', re.IGNORECASE | re.MULTILINE)
PARAM = re.compile(r"\s*(ByVal\s+|ByRef\s+)?(\w+)\s+As\s+(\w+)\s*", re.IGNORECASE)


def declares_of_module(text):
    """name -> dict(scope, ptrsafe, lib, entry, params [(passing, name, type)], result)."""
    declares = {}
    for scope, ptrsafe, name, lib, alias, params, result in DECLARE.findall(text):
        parsed = []
        for param in filter(str.strip, params.split(",")):
            m = PARAM.fullmatch(param)
            passing = (m.group(1) or "ByRef").strip() if m else "?"
            parsed.append((passing, m.group(2), m.group(3)) if m else ("?", param.strip(), "?"))
        declares[name] = dict(scope=(scope.strip() or "Public").lower(), ptrsafe=bool(ptrsafe),
                              lib=lib, entry=alias or name, params=parsed, result=result or "(Sub)")
    return declares


def of_pelkart(declares):
    return {n: d for n, d in declares.items() if d["lib"].lower() == "pelkart.dll"}


# What the loader, the wrappers, PelkartReaderLibrary and PelkartWaitForCard ask of
# Windows: each kernel32 function by its wide-character name where it has one, its
# arguments and result, where "pointer" is LongPtr under VBA7 and Long in VB6 and
# earlier VBA. Every argument goes ByVal unless it is written "ByRef ...": an
# output Windows writes through its address (a handle, a count).
KERNEL32 = {
    "LoadLibraryExW": (["pointer", "pointer", "Long"], "pointer"),
    "GetModuleHandleW": (["pointer"], "pointer"),
    "GetFileAttributesW": (["pointer"], "Long"),
    "GetModuleFileNameW": (["pointer", "pointer", "Long"], "Long"),
    "FreeLibrary": (["pointer"], "Long"),
    # No wide form: a function's name is ANSI, as VBA hands a ByVal String over.
    "GetProcAddress": (["pointer", "String"], "pointer"),
    "Sleep": (["Long"], "(Sub)"),
}

# What the loader reads of the registry (the folders OneDrive syncs), from
# advapi32: HKEY handles are pointers, counts and types DWORDs.
ADVAPI32 = {
    "RegOpenKeyExW": (["pointer", "pointer", "Long", "Long", "ByRef pointer"], "Long"),
    "RegEnumKeyExW": (["pointer", "Long", "pointer", "ByRef Long", "pointer", "pointer", "pointer", "pointer"], "Long"),
    "RegQueryValueExW": (["pointer", "pointer", "pointer", "ByRef Long", "pointer", "ByRef Long"], "Long"),
    "RegCloseKey": (["pointer"], "Long"),
}
LIBRARIES = {"kernel32": KERNEL32, "advapi32": ADVAPI32}


def library_problems(declares, vba7, library, table):
    """Each Declare of one Windows library against the functions the module needs of it."""
    found = []
    pointer = "LongPtr" if vba7 else "Long"
    declared = {d["entry"]: (n, d) for n, d in declares.items() if d["lib"].lower() == library}
    for entry in sorted(set(table) - set(declared)):
        found.append(f"{library} {entry}: no Declare")
    for entry, (name, d) in sorted(declared.items()):
        if entry not in table:
            found.append(f"{name}: {library} \"{entry}\" is not among the functions the module needs")
            continue
        params, result = table[entry]
        want = [(p.split()[0] if " " in p else "ByVal", pointer if p.split()[-1] == "pointer" else p.split()[-1])
                for p in params]
        have = [(passing, ptype) for passing, _, ptype in d["params"]]
        if [(a.lower(), b.lower()) for a, b in have] != [(a.lower(), b.lower()) for a, b in want]:
            found.append(f"{name}: {entry} takes " + ", ".join(f"{a} {b}" for a, b in want))
        want_result = pointer if result == "pointer" else result
        if d["result"].lower() != want_result.lower():
            found.append(f"{name}: {entry} returns {want_result}, not {d['result']}")
        if d["scope"] != "private":
            found.append(f"{name}: Public (it would clash with a project's own Declare of it)")
    return found


def windows_problems(declares, vba7):
    """The Declares of kernel32 and advapi32 functions in one list."""
    return [f for library, table in LIBRARIES.items() for f in library_problems(declares, vba7, library, table)]


BRANCHES = re.compile(r"^[ \t]*#If[ \t]+VBA7[ \t]+Then[ \t]*\r?$(.*?)^[ \t]*#Else[ \t]*\r?$(.*?)"
                      r"^[ \t]*#End[ \t]*If[ \t]*\r?$", re.IGNORECASE | re.MULTILINE | re.DOTALL)


def declare_branches(text):
    """(VBA7 branch, #Else branch, the text outside them), or None without the #If."""
    m = BRANCHES.search(text)
    if m is None:
        return None
    return m.group(1), m.group(2), text[:m.start()] + text[m.end():]


def constants_of_module(text):
    return {n: int(v) for n, v in re.findall(
        r"^\s*(?:Public\s+|Private\s+)?Const\s+(\w+)\s+As\s+Long\s*=\s*(-?\d+)", text, re.M)}


def evaluate(expression, constants):
    """An integer expression of constants, numbers, + - * and parentheses."""
    words = re.sub(r"[A-Za-z_]\w*", lambda m: str(constants[m.group(0)]), expression)
    if not re.fullmatch(r"[\d\s+\-*()]+", words):
        raise ValueError(expression)
    return eval(words)  # digits and operators only


def wrappers_of_module(text):
    """(name, body) of every function, Public or Private: each that calls the DLL
    is a wrapper whose buffers are checked."""
    return re.findall(r"^\s*(?:Public\s+|Private\s+)?Function\s+(\w+)\b.*?$(.*?)^\s*End\s+Function",
                      text, re.IGNORECASE | re.MULTILINE | re.DOTALL)


def declare_problems(declares, header, dll_exports):
    """Each Declare of one list against the exports and the DLL."""
    found = []
    for name in sorted(set(header) - set(declares)):
        found.append(f"{name}: no Declare")
    for name, d in declares.items():
        if d["scope"] != "private":
            found.append(f"{name}: Public (a project that declares it too stops with \"Ambiguous name detected\")")
        if d["entry"] not in dll_exports:
            found.append(f"{name}: \"{d['entry']}\" is no export of Pelkart.dll (error 453)")
        expected = header.get(d["entry"])
        if expected is None:
            found.append(f"{name}: not among the exported functions")
            continue
        if len(d["params"]) != len(expected):
            found.append(f"{name}: {len(d['params'])} arguments, the export takes {len(expected)} (error 49)")
            continue
        for (passing, pname, ptype), (ctype, cname) in zip(d["params"], expected):
            if pname != cname:
                found.append(f"{name}: argument {pname} where the export has {cname}")
            if passing.lower() != "byval" or ptype.lower() != C_TYPES[ctype].lower():
                found.append(f"{name}: {pname} is {passing} {ptype}, must be ByVal {C_TYPES[ctype]}")
        if d["result"].lower() != "long":
            found.append(f"{name}: result As {d['result']}, must be As Long")
    return found


def comparable(d):
    """A Declare as VBA sees it: names and keywords in any case."""
    return (d["scope"], d["lib"].lower(), d["entry"],
            [(p.lower(), n.lower(), t.lower()) for p, n, t in d["params"]], d["result"].lower())


def problems(module_text, header_text, dll_exports):
    """Every mismatch between the module, the exports and the DLL, as text."""
    found = []
    header = exports_of_table()
    declared = exports_of_header(header_text)
    for name in sorted(set(header) | set(declared)):
        if header.get(name) != declared.get(name):
            found.append(f"{name}: pelkart.h declares {declared.get(name)}, the table of the exports {header.get(name)}")
    constants = constants_of_module(module_text)

    branches = declare_branches(module_text)
    if branches is None:
        found.append("no #If VBA7 Then ... #Else ... #End If around the Declares")
        declares = of_pelkart(declares_of_module(module_text))
    else:
        vba7_text, else_text, outside = branches
        vba7_all, other_all = declares_of_module(vba7_text), declares_of_module(else_text)
        for name in declares_of_module(outside):
            found.append(f"{name}: declared outside #If VBA7 (64-bit Office wants PtrSafe, VB6 refuses it)")
        for branch, declares, ptrsafe in (("#If VBA7", vba7_all, True), ("#Else", other_all, False)):
            found += [f"{branch}: {f}" for f in declare_problems(of_pelkart(declares), header, dll_exports)]
            found += [f"{branch}: {f}" for f in windows_problems(declares, ptrsafe)]
            for name, d in declares.items():
                if d["ptrsafe"] != ptrsafe:
                    found.append(f"{branch}: {name} " + ("without PtrSafe (64-bit Office does not compile it)"
                                                         if ptrsafe else "with PtrSafe (VB6 does not compile it)"))
        vba7, other = of_pelkart(vba7_all), of_pelkart(other_all)
        for name in sorted(set(vba7) | set(other)):
            if name not in vba7 or name not in other or comparable(vba7[name]) != comparable(other[name]):
                found.append(f"{name}: the #If VBA7 and #Else branches declare it differently")
        declares = vba7

    called = set()
    for wrapper, body in wrappers_of_module(module_text):
        sizes = {}
        for var, expression in re.findall(r"^\s*(\w+)\s*=\s*String\$\((.+),\s*vbNullChar\)\s*$", body, re.M):
            try:
                if re.search(r"\bblockCount\b", expression):
                    # A size by the count the wrapper was handed: for each count taken.
                    sizes[var] = {n: evaluate(expression, {**constants, "blockCount": n}) for n in BLOCK_COUNTS}
                else:
                    sizes[var] = evaluate(expression, constants)
            except (KeyError, ValueError):
                found.append(f"{wrapper}: cannot size {var} = String$({expression}, ...)")
        for name, args in re.findall(r"\b(\w+)\(([^()]*)\)", body):
            if name not in declares or declares[name]["entry"] not in header:
                continue
            called.add(declares[name]["entry"])
            params = header[declares[name]["entry"]]
            args = [a.strip() for a in args.split(",")] if args.strip() else []
            for arg, (ctype, cname) in zip(args, params):
                if ctype != "char*":
                    continue
                need = MINIMUM_SIZE[(declares[name]["entry"], cname)]
                have = sizes.get(arg)
                if have is None:
                    found.append(f"{wrapper}: {arg} passed as {cname} of {name} without String$(n, vbNullChar)")
                    continue
                # Sizes by blockCount, compared count by count; a fixed one the same.
                for n in (BLOCK_COUNTS if callable(need) or isinstance(have, dict) else [None]):
                    want = need(n) if callable(need) else need
                    got = have[n] if isinstance(have, dict) else have
                    if got < want:
                        counted = f" for blockCount {n}" if n is not None else ""
                        found.append(f"{wrapper}: {arg} holds {got} bytes{counted}, {name} writes up to {want} into {cname}")
                        break
    for name in sorted(n for n, params in header.items() if any(t == "char*" for t, _ in params)):
        if name not in called:
            found.append(f"{name}: no wrapper calls it")
    return found


class DeclaresMatchTheDll(unittest.TestCase):
    module = None
    dll = None

    def test_module_declares_every_export_as_it_is_and_sizes_every_buffer(self):
        pe = pefile.PE(str(self.dll))
        exports = {s.name.decode() for s in pe.DIRECTORY_ENTRY_EXPORT.symbols}
        found = problems(self.module.read_text(), HEADER.read_text(), exports)
        self.assertEqual(found, [])

    def test_the_check_catches_each_kind_of_mistake(self):
        good = self.module.read_text()
        header = HEADER.read_text()
        exports = set(exports_of_table())
        self.assertEqual(problems(good, header, exports), [])
        mistakes = {
            "error 453": ('Function FelicaRWOpen Lib "Pelkart.dll"', 'Function FelicaRWOpn Lib "Pelkart.dll"'),
            "arguments, the export takes": ("(ByVal idmText As String, ByVal pmmText As String) As Long",
                                            "(ByVal idmText As String) As Long"),
            "where the export has": ("FelicaSuicaBalance Lib \"Pelkart.dll\" (ByVal blockText As String, ByVal idmText",
                                     "FelicaSuicaBalance Lib \"Pelkart.dll\" (ByVal idmText As String, ByVal blockText"),
            "must be ByVal String": ("(ByVal idmText As String, ByVal pmmText As String) As Long",
                                     "(idmText As String, ByVal pmmText As String) As Long"),
            "must be ByVal Long": ("ByVal blockNumber As Long, ByVal idmText", "ByVal blockNumber As Integer, ByVal idmText"),
            "bytes, FelicaSuicaKaisatsu writes up to 97": ("String$(PELKART_GATE_CHARS + 1,", "String$(PELKART_BLOCK_CHARS + 1,"),
            # A Private function that calls the DLL is checked as well.
            "PelkartPollIDm: pmmBuffer holds 16 bytes, FelicaIDm writes up to 17": (
                "pmmBuffer = String$(PELKART_IDM_CHARS + 1, vbNullChar)\n    PelkartPollIDm = FelicaIDm",
                "pmmBuffer = String$(PELKART_IDM_CHARS, vbNullChar)\n    PelkartPollIDm = FelicaIDm"),
            "no Declare": ("Private Declare Function DLLVersion Lib \"Pelkart.dll\" () As Long", ""),
            # The same Declare must hold in either branch, and each branch as its host wants it.
            "#Else: FelicaSuicaRecord: blockNumber is ByVal Integer, must be ByVal Long": (
                "Declare Function FelicaSuicaRecord Lib \"Pelkart.dll\" (ByVal blockText As String, ByVal blockNumber As Long",
                "Declare Function FelicaSuicaRecord Lib \"Pelkart.dll\" (ByVal blockText As String, ByVal blockNumber As Integer"),
            "FelicaIDm: the #If VBA7 and #Else branches declare it differently": (
                "Private Declare Function FelicaIDm Lib", "Declare Function FelicaIDm Lib"),
            "#If VBA7: FelicaRWOpen: Public": (
                "Private Declare PtrSafe Function FelicaRWOpen Lib", "Public Declare PtrSafe Function FelicaRWOpen Lib"),
            "#If VBA7: KernelLoadLibraryEx: LoadLibraryExW takes ByVal LongPtr, ByVal LongPtr, ByVal Long": (
                'Alias "LoadLibraryExW" (ByVal fileName As LongPtr', 'Alias "LoadLibraryExW" (ByVal fileName As Long'),
            "#Else: KernelModuleHandle: GetModuleHandleW returns Long, not LongPtr": (
                'Alias "GetModuleHandleW" (ByVal moduleName As Long) As Long',
                'Alias "GetModuleHandleW" (ByVal moduleName As Long) As LongPtr'),
            "#If VBA7: KernelModuleFileName: GetModuleFileNameW takes ByVal LongPtr, ByVal LongPtr, ByVal Long": (
                'Alias "GetModuleFileNameW" (ByVal moduleHandle As LongPtr', 'Alias "GetModuleFileNameW" (ByVal moduleHandle As Long'),
            "#Else: KernelModuleFileName: GetModuleFileNameW takes ByVal Long, ByVal Long, ByVal Long": (
                'Alias "GetModuleFileNameW" (ByVal moduleHandle As Long, ByVal fileName As Long',
                'Alias "GetModuleFileNameW" (ByVal moduleHandle As Long, fileName As String'),
            "#If VBA7: kernel32 LoadLibraryExW: no Declare": (
                'Alias "LoadLibraryExW" (ByVal fileName As LongPtr', 'Alias "LoadLibraryExA" (ByVal fileName As LongPtr'),
            "#If VBA7: RegistryOpenKey: RegOpenKeyExW takes ByVal LongPtr, ByVal LongPtr, ByVal Long, ByVal Long, "
            "ByRef LongPtr": ('ByVal desired As Long, ByRef opened As LongPtr', 'ByVal desired As Long, ByRef opened As Long'),
            "#Else: RegistryQueryValue: RegQueryValueExW takes ByVal Long, ByVal Long, ByVal Long, ByRef Long, "
            "ByVal Long, ByRef Long": ('ByVal data As Long, ByRef dataBytes As Long) As Long\n',
                                       'ByVal data As Long, ByVal dataBytes As Long) As Long\n'),
            "#Else: RegistryEnumKey: RegEnumKeyExW takes": ('ByVal keyName As Long, ByRef keyChars', 'keyName As String, ByRef keyChars'),
            "#If VBA7: advapi32 RegCloseKey: no Declare": ('Alias "RegCloseKey" (ByVal keyHandle As LongPtr)',
                                                           'Alias "RegCloseKeyA" (ByVal keyHandle As LongPtr)'),
            "#If VBA7: RegistryCloseKey: Public": ('Private Declare PtrSafe Function RegistryCloseKey',
                                                   'Public Declare PtrSafe Function RegistryCloseKey'),
            "#If VBA7: FelicaRWClose without PtrSafe": (
                "Declare PtrSafe Function FelicaRWClose Lib", "Declare Function FelicaRWClose Lib"),
            "#Else: GetSuicaRecordAll with PtrSafe": (
                "Declare Function GetSuicaRecordAll Lib", "Declare PtrSafe Function GetSuicaRecordAll Lib"),
            # A buffer sized by the count the wrapper is handed, for every count the DLL takes.
            "PelkartReadBlocks: blockBuffer holds 32 bytes for blockCount 1, FelicaReadBlocks writes up to 33": (
                "blockBuffer = String$(PELKART_BLOCK_CHARS * blockCount + 1, vbNullChar)",
                "blockBuffer = String$(PELKART_BLOCK_CHARS * blockCount, vbNullChar)"),
            "PelkartGetBlocks: blockBuffer holds 641 bytes for blockCount 21, GetFelicaBlocks writes up to 673": (
                "blockBuffer = String$(PELKART_BLOCK_CHARS * blockCount + 1, vbNullChar)\n    idmBuffer = "
                "String$(PELKART_IDM_CHARS + 1, vbNullChar)\n    PelkartGetBlocks",
                "blockBuffer = String$(PELKART_HISTORY_CHARS + 1, vbNullChar)\n    idmBuffer = "
                "String$(PELKART_IDM_CHARS + 1, vbNullChar)\n    PelkartGetBlocks"),
            "FelicaReadBlocks: serviceCode is ByVal String, must be ByVal Long": (
                "(ByVal systemCode As Long, ByVal serviceCode As Long,", "(ByVal systemCode As Long, ByVal serviceCode As String,"),
            "DLLVersion: declared outside #If VBA7": (
                "#If VBA7 Then", "Private Declare Function DLLVersion Lib \"Pelkart.dll\" () As Long\n#If VBA7 Then"),
        }
        # The header that the DLL is built from and the table of the exports agree.
        swapped = "FelicaSuicaBalance(char* blockText, char* idmText)"
        self.assertIn(swapped, header)
        found = problems(good, header.replace(swapped, "FelicaSuicaBalance(char* idmText, char* blockText)"), exports)
        self.assertTrue(any("FelicaSuicaBalance: pelkart.h declares" in f for f in found), found)
        for what, (old, new) in mistakes.items():
            with self.subTest(what):
                self.assertIn(old, good)
                found = problems(good.replace(old, new, 1), header, exports)
                self.assertTrue(any(what in f for f in found), found)


# ---- One spelling for each name --------------------------------------------

# The VBA editor gives each identifier of a project one spelling, the one
# last declared or typed: a variable `row` anywhere turns every `.Row` into
# `.row`, a parameter `cells()` every `.Cells` into `.cells`. These are the
# members of Excel's object model that macros write after a dot or name as an
# argument, from the objects the examples and the users' guide use, as
# Excel's object browser (F2 in the VBA editor) lists them: Application,
# Workbook, Worksheets and Worksheet, Range, Font and Interior, the named
# arguments of the Range methods a recorded macro writes (Find, AutoFilter,
# Sort) and of Worksheets.Add, and VBA's Err. Picked by hand; every name the
# modules and the guides' samples write after a dot joins them as the check
# runs.
EXCEL_MEMBERS = """
    ActiveCell ActiveSheet ActiveWorkbook Calculation Caller DisplayAlerts EnableCancelKey EnableEvents InputBox
    Intersect OnTime Path Run ScreenUpdating Selection StatusBar ThisWorkbook Union Version Wait WorksheetFunction
    Workbooks Activate Close FullName Name Save SaveAs Saved Sheets Worksheets Add Count Delete Item Index Protect
    Unprotect UsedRange Visible Copy Move Paste Address AutoFit Cells Clear ClearContents Column Columns ColumnWidth
    CurrentRegion EntireColumn EntireRow Find Font Formula FormulaR1C1 Height Hidden HorizontalAlignment Interior
    Locked MergeCells NumberFormat Offset Parent Range Resize Row RowHeight Rows Sort Text Value Value2 Width
    Worksheet Bold Color ColorIndex Italic Size Underline Pattern Number Description Source Raise HelpContext
    After Before Destination What LookIn LookAt Field Criteria1 Order1 Header Shift Key Key1
""".split()

GUIDE_PATHS = (ROOT / "guide/README.md", ROOT / "guide/README.ja.md")


def logical_lines(text):
    """(line number, code) of each statement of VBA text: continued lines
    joined, every string emptied to "", comments dropped, split at colons."""
    lines, start, pending = [], 0, ""
    for number, raw in enumerate(text.splitlines(), 1):
        code, quoted = "", False
        for c in raw:
            if c == "'" and not quoted:
                break
            if c == '"':
                quoted = not quoted
                code += c
            elif not quoted:
                code += c
        if re.match(r"\s*Rem\b", code, re.IGNORECASE):
            code = ""
        if not pending:
            start = number
        pending += code
        if re.search(r"\s_\s*$", pending):
            pending = re.sub(r"\s_\s*$", " ", pending)
            continue
        lines += [(start, statement.strip()) for statement in pending.split(":") if statement.strip()]
        pending = ""
    return lines


def top_level_parts(text):
    """text split at the commas outside parentheses."""
    parts, depth, part = [], 0, ""
    for c in text:
        depth += (c == "(") - (c == ")")
        if c == "," and depth == 0:
            parts.append(part)
            part = ""
        else:
            part += c
    return parts + [part]


PROCEDURE = re.compile(r"(?:(?:Public|Private|Friend|Global|Static)\s+)*(?:Declare\s+(?:PtrSafe\s+)?)?"
                       r"(?:Sub|Function|Property\s+(?:Get|Let|Set))\s+\w+(?:\s+Lib\s+\"\"(?:\s+Alias\s+\"\")?)?"
                       r"\s*\((.*)\)(?:\s+As\s+[\w.]+(?:\(\))?)?$", re.IGNORECASE)
VARIABLES = re.compile(r"(?:(?:Public|Private|Global|Dim|Static)\s+)+(?!(?:Sub|Function|Property|Declare|Enum|Type|"
                       r"Event|Const)\b)(.*)$", re.IGNORECASE)
CONSTANTS = re.compile(r"(?:(?:Public|Private|Global)\s+)?Const\s+(.*)$", re.IGNORECASE)
DECLARATOR = re.compile(r"\s*(?:Optional\s+)?(?:ByVal\s+|ByRef\s+)?(?:ParamArray\s+)?(?:WithEvents\s+)?([A-Za-z]\w*)",
                        re.IGNORECASE)


def declared_names(text):
    """(line number, name) of each variable, parameter and constant VBA text declares."""
    names = []
    for number, statement in logical_lines(text):
        for pattern in (PROCEDURE, VARIABLES, CONSTANTS):
            m = pattern.match(statement)
            if m:
                names += [(number, d[1]) for d in map(DECLARATOR.match, top_level_parts(m[1])) if d]
                break
    return names


def vba_blocks(markdown):
    """The code of a markdown text's ```vb blocks."""
    return "\n".join(re.findall(r"^[ \t]*```vb[ \t]*\n(.*?)^[ \t]*```", markdown, re.MULTILINE | re.DOTALL))


def written_after_a_dot(text):
    """Each name VBA text writes after a dot (obj.Name), in its spelling."""
    return {m for _, code in logical_lines(text) for m in re.findall(r"(?<=[\w)])\.([A-Za-z]\w*)", code)}


def respellings(modules, members):
    """Each name a module declares that is one of members, case aside, in
    another spelling: modules is {file name: text}."""
    spelling = {member.lower(): member for member in members}
    found = []
    for module, text in modules.items():
        for number, name in declared_names(text):
            member = spelling.get(name.lower())
            if member is not None and member != name:
                found.append(f"{module}:{number}: {name} (the editor would write every .{member} as .{name})")
    return found


class OneSpellingForEachName(unittest.TestCase):
    def test_no_module_declares_a_name_of_excels_in_another_spelling(self):
        modules = {path.name: path.read_text(encoding="ascii") for path in sorted((ROOT / "vba").glob("*.bas"))}
        members = list(EXCEL_MEMBERS)
        for text in list(modules.values()) + [vba_blocks(g.read_text(encoding="utf-8")) for g in GUIDE_PATHS]:
            members += sorted(written_after_a_dot(text))
        self.assertIn("NumberFormat", members)
        self.assertEqual(respellings(modules, members), [])

    def test_every_kind_of_declaration_is_found(self):
        fixture = "\n".join([
            'Attribute VB_Name = "Fixture"',
            'Private Const Text As String = "x", NAME_CHARS As Long = 3',
            "Private Function F(ByVal row As Long, Optional ByVal cells As Variant = Empty, _",
            "                   path() As String) As Long",
            "    Dim value As Variant, nextRow As Long: Static count As Long",
            '    Const name As String = "Dim quoted As Long"   \' Dim comment As Long',
            "    F = x.Whatever + 0.25",
            "End Function",
            'Private Declare PtrSafe Function G Lib "kernel32" Alias "GetX" (ByVal size As LongPtr) As Long',
            "Public Sub H(ByVal whatever As Long, ByRef source, ParamArray rest() As Variant)",
            "End Sub"])
        self.assertEqual(declared_names(fixture), [
            (2, "Text"), (2, "NAME_CHARS"), (3, "row"), (3, "cells"), (3, "path"), (5, "value"), (5, "nextRow"),
            (5, "count"), (6, "name"), (9, "size"), (10, "whatever"), (10, "source"), (10, "rest")])
        members = EXCEL_MEMBERS + sorted(written_after_a_dot(fixture))
        found = respellings({"Fixture.bas": fixture}, members)
        self.assertEqual([f.split(" ")[0] for f in found],
                         ["Fixture.bas:3:", "Fixture.bas:3:", "Fixture.bas:3:", "Fixture.bas:5:", "Fixture.bas:5:",
                          "Fixture.bas:6:", "Fixture.bas:9:", "Fixture.bas:10:", "Fixture.bas:10:"])
        self.assertIn("Fixture.bas:3: row (the editor would write every .Row as .row)", found)


if __name__ == "__main__":
    DeclaresMatchTheDll.dll = pathlib.Path(sys.argv.pop(1))
    DeclaresMatchTheDll.module = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else ROOT / "vba/Pelkart.bas")
    unittest.main(verbosity=2)
