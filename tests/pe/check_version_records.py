#!/usr/bin/python3
"""The version records of the package's MinGW-built files, as Windows reads
them for Properties > Details: the PC/SC reader library, the reader simulator
and the reader check, of one architecture.

    check_version_records.py <x86|x64> <pcsc felica.dll> <simulator felica.dll> <pelkart-check.exe>

Each file has one record whose fixed part holds the project's version (the
VERSION file) as file and product version and says whether it is a DLL or a
program; whose translation names the string table Windows shows; and whose
strings give that version, ProductName Pelkart, what the file is, its own file
name, a name that tells the two felica.dll apart, and the licence's copyright.
"""
import pathlib
import sys
import unittest

import pefile

ROOT = pathlib.Path(__file__).resolve().parents[2]
VERSION = (ROOT / "VERSION").read_text().split()[0]
COPYRIGHT = next(line for line in (ROOT / "LICENSE").read_text().splitlines() if line.startswith("Copyright "))
# VS_FIXEDFILEINFO's FileType.
VFT_APP, VFT_DLL = 1, 2
MACHINES = {"x86": 0x14C, "x64": 0x8664}

# What each file is, as a user or support reads it.
FILES = {
    "pcsc": dict(description="Pelkart reader library over PC/SC", file_name="felica.dll",
                 internal_name="felica_pcsc", file_type=VFT_DLL),
    "simulator": dict(description="Pelkart reader simulator", file_name="felica.dll",
                      internal_name="felica_sim", file_type=VFT_DLL),
    "check": dict(description="Pelkart reader check", file_name="pelkart-check.exe",
                  internal_name="pelkart-check", file_type=VFT_APP),
}

ARCH = None
IMAGES = {}


def version_words(text):
    """"1.0.0.1" -> (MS, LS): the fixed part's two 32-bit halves."""
    parts = [int(p) for p in text.split(".")] + [0] * 4
    return (parts[0] << 16 | parts[1], parts[2] << 16 | parts[3])


def read_record(path):
    """(machine, the fixed part, [(language, code page) of VarFileInfo],
    {string table's language and code page: {name: value}})."""
    pe = pefile.PE(str(path), fast_load=True)
    pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    translations, tables = [], {}
    for info in (entry for group in getattr(pe, "FileInfo", []) for entry in group):
        if info.Key == b"VarFileInfo":
            for var in info.Var:
                # pefile gives the language and code page as "0x0409 0x04b0".
                if b"Translation" in var.entry:
                    language, code_page = (int(word, 16) for word in var.entry[b"Translation"].split())
                    translations.append((language, code_page))
        elif info.Key == b"StringFileInfo":
            for table in info.StringTable:
                key = int(table.LangID, 16)
                tables[(key >> 16, key & 0xFFFF)] = {k.decode(): v.decode() for k, v in table.entries.items()}
    return pe.FILE_HEADER.Machine, fixed, translations, tables


class VersionRecords(unittest.TestCase):
    def test_each_file_has_its_record(self):
        ms, ls = version_words(VERSION)
        for role, want in FILES.items():
            with self.subTest(role, path=str(IMAGES[role])):
                machine, fixed, translations, tables = read_record(IMAGES[role])
                self.assertEqual(machine, MACHINES[ARCH])
                self.assertTrue(fixed, "no version record")
                self.assertEqual(len(fixed), 1)
                fixed = fixed[0]
                self.assertEqual(fixed.Signature, 0xFEEF04BD)
                self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (ms, ls), "the fixed file version")
                self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (ms, ls),
                                 "the fixed product version")
                self.assertEqual(fixed.FileType, want["file_type"])
                self.assertEqual(fixed.FileFlags & fixed.FileFlagsMask, 0, "debug, pre-release or patched")
                # Windows looks the strings up under the translation the record names.
                self.assertEqual(len(translations), 1, translations)
                self.assertEqual(set(tables), set(translations), "the strings sit under another language")
                strings = tables[translations[0]]
                self.assertEqual(strings, {
                    "FileDescription": want["description"],
                    "FileVersion": VERSION,
                    "InternalName": want["internal_name"],
                    "LegalCopyright": COPYRIGHT,
                    "OriginalFilename": want["file_name"],
                    "ProductName": "Pelkart",
                    "ProductVersion": VERSION,
                })
                self.assertEqual(pathlib.Path(IMAGES[role]).name.lower(), want["file_name"])


if __name__ == "__main__":
    if len(sys.argv) < 5 or sys.argv[1] not in MACHINES:
        sys.exit(__doc__)
    ARCH = sys.argv[1]
    IMAGES.update(zip(FILES, map(pathlib.Path, sys.argv[2:5])))
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
