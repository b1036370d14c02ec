#!/usr/bin/python3
"""Tests of vba/PelkartDecode.bas as shipped.

The module runs in LibreOffice Basic (VBA mode) through basic.py, with only
the runner's wrapping (`Option VBASupport 1` first, `Attribute` lines
dropped); the test code is PelkartDecodeTest.bas, whose expected values are
written by hand from the card layout and the simulator's sample card. The
station tables it reads from CSV files are written below, byte for byte, into
a temporary folder that the Basic side finds through PELKART_STATIONS_DIR; a
class of its own (TEST_RANGE) stands in for a worksheet Range. The file
itself is checked for what LibreOffice cannot show: that VBA, VB6 and any
code page import it as it is.

    decode_test.py [unittest options]
"""
import os
import pathlib
import re
import shutil
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.dont_write_bytecode = True   # no __pycache__ in the source tree
import basic  # noqa: E402

ROOT = HERE.parents[1]
MODULE = ROOT / "vba/PelkartDecode.bas"
CONNECTION_MODULE = ROOT / "vba/Pelkart.bas"
TEST_MODULE = HERE / "PelkartDecodeTest.bas"

# The module's promise to its users: these names, parameters and types.
PUBLIC_FUNCTIONS = {
    "PelkartBalanceYen": "(ByVal balanceBlock As String) As Long",
    "PelkartHistoryTable": "(ByVal historyText As String, Optional ByVal withHeader As Boolean = True, "
                           "Optional ByVal japanese As Boolean = False, Optional ByVal stations As Variant) As Variant",
    "PelkartMachineName": "(ByVal code As Long, Optional ByVal japanese As Boolean = False) As String",
    "PelkartProcessName": "(ByVal code As Long, Optional ByVal japanese As Boolean = False) As String",
    "PelkartStationName": "(ByVal regionCode As Variant, ByVal lineCode As Variant, ByVal stationCode As Variant, "
                          "ByVal stations As Variant) As String",
    "PelkartLedgerRows": "(history As String, idm As String, Optional ledger As Variant, "
                         "Optional japanese As Boolean = False, Optional stations As Variant) As Variant",
    "PelkartLedgerHeader": "(Optional ByVal japanese As Boolean = False) As Variant",
    "PelkartBlocks": "(ByVal blocksText As String) As Variant",
    "PelkartBlockText": "(ByVal blocksText As String, Optional ByVal firstByte As Long = 0, "
                        "Optional ByVal byteCount As Long = -1, Optional ByVal shiftJis As Boolean = False) As String",
    "PelkartLiteSTable": "(ByVal userBlocks As String, Optional ByVal idBlock As String = \"\", "
                         "Optional ByVal withHeader As Boolean = True, Optional ByVal japanese As Boolean = False) "
                         "As Variant",
}

# A stand-in for an Excel Range, as a worksheet formula or a macro hands one
# over: what the module asks of it is its Value.
TEST_RANGE = """Option ClassModule
Option Explicit
Private held As Variant
Public Sub Hold(ByVal cells As Variant)
    held = cells
End Sub
Public Property Get Value() As Variant
    Value = held
End Property
"""

BOM = b"\xef\xbb\xbf"

# The station files of the tests, as a user's editor or Excel would save them.
# The names are made up; the codes are those of PelkartDecodeTest.bas.
STATION_FILES = {
    # Excel's "CSV UTF-8": a byte-order mark, CRLF, a header in Japanese.
    "bom.csv": BOM + "地区,路線,駅,駅名\r\n0,01,1C,東町\r\n0,01,10,西町\r\n0,01,2a,北町\r\n"
                     "1,01,10,西町一\r\n2,01,1C,東町二\r\n3,01,2A,北町三\r\n".encode("utf-8"),
    # A mark before the first station: no header to hide it in.
    "bom-first.csv": BOM + "0,01,1C,東町\r\n".encode("utf-8"),
    # No mark, LF, no header, spaces around, a blank line, a quoted name with a
    # comma and a quote, a fifth field, a character beyond U+FFFF, no last LF.
    "plain.csv": "0,01,1C,東町,a note\n0, 01 ,10 , 西町 \n\n0,01,2A,\"北町, \"\"北\"\"\"\n,,,\n0,02,01,𠮷田".encode("utf-8"),
    # Old Mac line ends.
    "cr.csv": "region,line,station,name\r0,01,1C,東町\r0,01,10,西町\r".encode("utf-8"),
    # A name over two lines.
    "multiline.csv": b'0,01,1C,"East\r\nTown"\r\n0,01,10,West\r\n',
    # Past 64 K characters (LibreOffice's String$ stops at 65535): station k on
    # line k \\ 256, station k Mod 256, named 駅<k>.
    "large.csv": "".join(f"0,{k // 256:02X},{k % 256:02X},駅{k}\r\n" for k in range(5200)).encode("utf-8"),
    "empty.csv": b"",
    "header.csv": b"region,line,station,name\r\n",
    # Faults, each on the line and byte the tests name.
    "sjis.csv": "region,line,station,name\r\n0,01,1C,東町\r\n".encode("cp932"),
    "utf16-bom.csv": "\ufeff0,01,1C,東町\r\n".encode("utf-16-le"),
    "utf16.csv": "0,01,1C,東町\r\n".encode("utf-16-le"),
    "truncated.csv": b"0,01,1C,\xe6\x9d",
    "overlong.csv": b"0,01,1C,\xe0\x80\xae\r\n",
    "surrogate.csv": b"0,01,1C,\xed\xa0\x80\r\n",
    "beyond.csv": b"0,01,1C,\xf4\x90\x80\x80\r\n",
    "continuation.csv": b"0,01,1C,\xe6\x41\x81\r\n",
    "second-line.csv": b"region,line,station,name\nWest,01,10,\xc3\r\n",
    "short.csv": b"region,line,station,name\r\n0,01,1C\r\n",
    "unclosed.csv": b'0,01,1C,"East\r\n0,01,10,West\r\n',
    "after-quote.csv": b'0,01,1C,"East"Town\r\n',
    "bad-code.csv": b'region,line,station,name\r\n0,01,1C,"East\r\nTown"\r\n0,G1,10,West\r\n',
    "duplicate.csv": "region,line,station,name\r\n0,01,1C,東町\r\n0,01,10,西町\r\n0,01,1c,西町\r\n".encode("utf-8"),
}


def module_text(path):
    return path.read_bytes().decode("utf-8", errors="replace")


class DecodesInLibreOfficeBasic(unittest.TestCase):
    """Each test is one Sub of PelkartDecodeTest.bas; all run in one LibreOffice start."""

    SUBS = ("SampleBalance", "SampleHistoryEnglish", "SampleHistoryJapanese", "SampleHistoryShape", "Dates",
            "WideBytes", "Lowercase", "UnusedAndPartial", "Errors", "MachineNames", "ProcessNames", "RowKinds",
            "StationNames", "HistoryStations", "StationDuplicates", "StationErrors", "CsvStations", "CsvErrors",
            "PlainBlocks", "PlainBlockText", "LiteSTable", "LedgerReads", "LedgerHeaderAndErrors")

    @classmethod
    def setUpClass(cls):
        folder = pathlib.Path(tempfile.mkdtemp(prefix="pelkart-stations-"))
        cls.addClassCleanup(shutil.rmtree, folder, True)
        for name, data in STATION_FILES.items():
            (folder / name).write_bytes(data)
        os.environ["PELKART_STATIONS_DIR"] = str(folder)
        cls.results = basic.run_many({"PelkartDecode": module_text(MODULE),
                                      "PelkartDecodeTest": module_text(TEST_MODULE), "TestRange": TEST_RANGE},
                                     ["PelkartDecodeTest." + sub for sub in cls.SUBS])

    def check_sub(self, sub):
        basic.assert_checks(self, self.results["PelkartDecodeTest." + sub])

    def test_sample_balance(self):
        # The sample card's balance block, 2346 yen; bytes 11-12, low byte first.
        self.check_sub("SampleBalance")

    def test_sample_history_english(self):
        # Every column of a fare, shop, bus, charge and the oldest row; the English header.
        self.check_sub("SampleHistoryEnglish")

    def test_sample_history_japanese(self):
        self.check_sub("SampleHistoryJapanese")

    def test_sample_history_shape(self):
        # 21 rows by 18 from 1, blocks in order, the amounts, Long and Date cells; no header.
        self.check_sub("SampleHistoryShape")

    def test_dates(self):
        # Edges of year, month and day; leap years; no roll-over into the next month.
        self.check_sub("Dates")

    def test_wide_bytes(self):
        # Bytes with the high bit set; byte order of balance and serial; unknown codes.
        self.check_sub("WideBytes")

    def test_lowercase(self):
        self.check_sub("Lowercase")

    def test_unused_and_partial(self):
        # An unused block in the middle, a short read, the empty text, no header.
        self.check_sub("UnusedAndPartial")

    def test_errors(self):
        # Error 5 naming the function and the fault, for every kind of bad input.
        self.check_sub("Errors")

    def test_machine_names(self):
        # Every terminal type of the code table, in English and Japanese; unknown codes.
        self.check_sub("MachineNames")

    def test_process_names(self):
        self.check_sub("ProcessNames")

    def test_row_kinds(self):
        # What bytes 6-9 are, from terminal and process, for every listed terminal and the
        # codes next to them; station columns on train rows only, the bytes on every row.
        self.check_sub("RowKinds")

    def test_station_names(self):
        # PelkartStationName: codes as hex text and numbers, found, not found, a header,
        # a blank row, the table as an array of any bounds and as a Range.
        self.check_sub("StationNames")

    def test_history_stations(self):
        # The name columns: both stations found, one missing, shop, bus and unknown rows
        # never looked up, the regions from bits 7-6 and 5-4 of byte 15; no table.
        self.check_sub("HistoryStations")

    def test_station_duplicates(self):
        # The same station twice: an error naming both rows, unless the names agree.
        self.check_sub("StationDuplicates")

    def test_station_errors(self):
        # Error 5 naming the function and the fault for each bad code, name, table or argument.
        self.check_sub("StationErrors")

    def test_csv_stations(self):
        # Station files: byte-order mark or none, CRLF, LF or CR, quotes, Japanese names.
        self.check_sub("CsvStations")

    def test_ledger_reads(self):
        # Reads of one card and another, built from fields: each entry once,
        # oldest first, amounts joined to the ledger, lost entries marked.
        self.check_sub("LedgerReads")

    def test_ledger_header_and_errors(self):
        self.check_sub("LedgerHeaderAndErrors")

    def test_plain_blocks(self):
        # A staff card's plain service: its blocks as an array, from 0.
        self.check_sub("PlainBlocks")

    def test_plain_block_text(self):
        # ASCII digits up to the NUL, Shift_JIS names, bytes named when refused.
        self.check_sub("PlainBlockText")

    def test_lite_s_table(self):
        # A Lite-S card's user blocks and ID block as a worksheet table.
        self.check_sub("LiteSTable")

    def test_csv_errors(self):
        # Files that are not UTF-8 or not CSV, each fault with its line or byte.
        self.check_sub("CsvErrors")


class ImportsAsShipped(unittest.TestCase):
    """What the Basic run cannot show: VBA and VB6 import the file unchanged."""

    def setUp(self):
        self.data = MODULE.read_bytes()
        self.text = self.data.decode("ascii", errors="replace")

    def test_named_module_in_ascii_with_crlf_lines(self):
        # VB6 and VBA read a .bas file in the system's code page and split it at CRLF.
        self.assertTrue(self.text.startswith('Attribute VB_Name = "PelkartDecode"\r\n'))
        offending = [i for i, byte in enumerate(self.data) if byte > 0x7E or (byte < 0x20 and byte not in b"\r\n\t")]
        self.assertEqual(offending, [], "bytes outside printable ASCII")
        self.assertNotRegex(self.data.decode("ascii", "replace"), r"(?<!\r)\n|\r(?!\n)", "a line not ending in CRLF")

    def test_nothing_that_one_host_refuses(self):
        code = "\n".join(line.split("'")[0] for line in self.text.splitlines())   # comments aside
        refused = {
            r"\bDeclare\b": "a Declare (no DLL is needed, and 64-bit Office wants PtrSafe)",
            r"^\s*#If\b": "#If (LibreOffice Basic compiles both branches)",
            r"\bLongPtr\b": "LongPtr (VB6 and LibreOffice Basic lack it)",
            r"\bFunction\b[^\n]*\)\s*As\s+\w+\(\)": "a function As Type() (return a Variant)",
            r'"&H': 'a "&H" text turned into a number (VBA sign-extends 4-digit ones)',
            r"\bOption\s+Private\s+Module\b": "Option Private Module (hides the functions from worksheets)",
        }
        for pattern, why in refused.items():
            with self.subTest(why):
                self.assertIsNone(re.search(pattern, code, re.IGNORECASE | re.MULTILINE), why)

    def test_public_functions_keep_their_names_and_parameters(self):
        found = {name: " ".join(params.split()) for name, params in re.findall(
            r"^Public Function (\w+)(\(.*?\) As \w+)\s*$", re.sub(r" _\r?\n", " ", self.text), re.MULTILINE)}
        self.assertEqual(found, PUBLIC_FUNCTIONS)

    def test_no_public_name_shared_with_pelkart_bas(self):
        # Both modules go into one project: a name in both is "Ambiguous name detected".
        public = re.compile(r"^\s*Public\s+(?:Declare\s+(?:PtrSafe\s+)?)?(?:Function|Sub|Const|Property\s+\w+)\s+(\w+)"
                            r"|^\s*Public\s+(\w+)\s+As\b", re.IGNORECASE | re.MULTILINE)

        def names(text):
            return {(a or b).lower() for a, b in public.findall(text)}
        ours = names(self.text)
        self.assertEqual(ours, {n.lower() for n in PUBLIC_FUNCTIONS})
        self.assertEqual(ours & names(module_text(CONNECTION_MODULE)), set())


if __name__ == "__main__":
    unittest.main(verbosity=2)
