#!/usr/bin/python3
"""The PC/SC reader library's Windows image: what a user's Windows loads.

    check_image.py <felica.dll> <x86|x64>

The machine of its architecture; the eight reader-library operations that
Pelkart.dll imports, and the library's three own exports, under their plain
names and nothing else; imports of DLLs that every Windows has (kernel32,
winscard, msvcrt), so no C++ or GCC runtime DLL must travel with it; ASLR and
DEP; no link time in the image.
"""
import sys
import unittest

import pefile

OPERATIONS = {
    "initialize_library", "dispose_library", "open_reader_writer_auto", "close_reader_writer",
    "polling_and_get_card_information", "read_block_without_encryption",
    "polling_and_read_service_without_encryption", "get_last_error_types",
}
OWN = {"felica_pcsc_reader_name", "felica_pcsc_dialect_name", "felica_pcsc_describe_readers", "felica_pcsc_trace"}
SYSTEM_DLLS = {"kernel32.dll", "winscard.dll", "msvcrt.dll"}
MACHINES = {"x86": 0x14C, "x64": 0x8664}

IMAGE = None
ARCH = None


class Image(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(IMAGE)

    def test_machine(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, MACHINES[ARCH])
        self.assertTrue(self.pe.is_dll())

    def test_exports_are_the_operations_by_their_plain_names(self):
        names = {symbol.name.decode() for symbol in self.pe.DIRECTORY_ENTRY_EXPORT.symbols}
        self.assertEqual(names, OPERATIONS | OWN)

    def test_imports_only_what_every_windows_has(self):
        dlls = {entry.dll.decode().lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertLessEqual(dlls, SYSTEM_DLLS)
        self.assertIn("winscard.dll", dlls)
        winscard = next(e for e in self.pe.DIRECTORY_ENTRY_IMPORT if e.dll.decode().lower() == "winscard.dll")
        # By their ANSI names, and no data import (the protocol records are the library's own).
        names = {i.name.decode() for i in winscard.imports}
        self.assertIn("SCardTransmit", names)
        self.assertIn("SCardConnectA", names)
        self.assertFalse({n for n in names if n.startswith("g_rgSCard")}, names)

    def test_hardening_and_no_timestamp(self):
        characteristics = self.pe.OPTIONAL_HEADER.DllCharacteristics
        self.assertTrue(characteristics & 0x0040, "dynamic base (ASLR)")
        self.assertTrue(characteristics & 0x0100, "NX compatible (DEP)")
        self.assertEqual(self.pe.FILE_HEADER.TimeDateStamp, 0)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    IMAGE, ARCH = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
