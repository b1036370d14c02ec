#!/usr/bin/python3
"""Structure checks of the built Pelkart.dll: what a Windows loader and a VB
Declare see of it. Expected names come from the module-definition files.

    check_pe.py [<Pelkart.dll> [x86|x64]]     (default: dist/x86/Pelkart.dll, x86)
"""
import pathlib
import re
import subprocess
import sys
import unittest

import pefile

ROOT = pathlib.Path(__file__).resolve().parents[2]
DLL = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else ROOT / "dist/x86/Pelkart.dll")
ARCH = sys.argv.pop(1) if len(sys.argv) > 1 else "x86"
# The project's version, as VERSION holds it: four numbers, e.g. 1.0.0.1.
VERSION = [int(n) for n in (ROOT / "VERSION").read_text().split()[0].split(".")]

# What sets the two images apart; everything else is checked alike.
ARCHES = {
    "x86": dict(machine="IMAGE_FILE_MACHINE_I386", magic=pefile.OPTIONAL_HEADER_MAGIC_PE,
                exports_def="src/exports/Pelkart.def"),
    "x64": dict(machine="IMAGE_FILE_MACHINE_AMD64", magic=pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS,
                exports_def="src/exports/Pelkart-x64.def"),
}
EXPECT = ARCHES[ARCH]
# The exports added after the first fifteen: the polling of one system and
# the read of a plain service's blocks, each connected and one-shot.
ADDED_EXPORTS = [("FelicaIDmOf", 16), ("FelicaReadBlocks", 17), ("GetFelicaBlocks", 18), ("GetFelicaIDmOf", 19)]
OBJDUMP = "/usr/lib/llvm-16/bin/llvm-objdump"


def frameless_body(dll, address):
    """The jump targets of the function at address if it makes no frame and
    calls nothing before its ret or jmp, else None (llvm-objdump 16)."""
    out = subprocess.run([OBJDUMP, "-d", "--no-show-raw-insn", f"--start-address={address:#x}",
                          f"--stop-address={address + 64:#x}", str(dll)],
                         capture_output=True, text=True, check=True).stdout
    targets = []
    for line in out.splitlines():
        m = re.match(r"\s*[0-9a-f]+:\s+(\w+)\s*(.*)", line)
        if not m:
            continue
        op, args = m.groups()
        if op.startswith("call") or op.startswith("push") or (op.startswith("sub") and "%rsp" in args):
            return None
        if op.startswith("ret"):
            return targets
        if op == "jmp":
            target = re.match(r"0x([0-9a-f]+)", args)
            if target is None:
                return None
            targets.append(int(target.group(1), 16))
            return targets
    return None


def writable_sections(pe):
    """Names of the sections the image gives write access to: where a module
    would keep state between calls (.data, .bss, .tls and the like)."""
    write = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_WRITE"]
    return [s.Name.rstrip(b"\0").decode(errors="replace") for s in pe.sections if s.Characteristics & write]


def def_entries(path):
    """(name, ordinal or None) for each line under EXPORTS of a .def file."""
    entries, in_exports = [], False
    for line in pathlib.Path(path).read_text().splitlines():
        line = line.split(";")[0].strip()
        if not line:
            continue
        if line.upper() == "EXPORTS":
            in_exports = True
            continue
        if in_exports:
            m = re.fullmatch(r"(\S+)(?:\s+@(\d+))?", line)
            entries.append((m.group(1), int(m.group(2)) if m.group(2) else None))
    return entries


class PelkartImage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(str(DLL))

    def test_machine_and_format_are_the_archs_dll(self):
        fh = self.pe.FILE_HEADER
        self.assertEqual(fh.Machine, pefile.MACHINE_TYPE[EXPECT["machine"]])
        self.assertEqual(self.pe.OPTIONAL_HEADER.Magic, EXPECT["magic"])
        self.assertTrue(fh.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_DLL"])

    def test_exports_nineteen_names_at_ordinals_one_to_nineteen(self):
        exports = self.pe.DIRECTORY_ENTRY_EXPORT
        self.assertEqual(exports.struct.Base, 1)
        self.assertEqual(exports.struct.NumberOfFunctions, 19)
        self.assertEqual(exports.name, b"Pelkart.dll")
        expected = def_entries(ROOT / EXPECT["exports_def"])
        actual = [(s.name.decode(), s.ordinal) for s in exports.symbols]
        self.assertEqual(sorted(actual, key=lambda e: e[1]), expected)
        self.assertEqual([o for _, o in expected], list(range(1, 20)))
        # The first fifteen in the byte order of their names, never moved;
        # the four added later after them, in the byte order of theirs.
        first, added = [n for n, _ in expected[:15]], [n for n, _ in expected[15:]]
        self.assertEqual(first, sorted(first), "ordinals 1 to 15 follow the byte order of the names")
        self.assertEqual(expected[15:], ADDED_EXPORTS)
        self.assertEqual(added, sorted(added), "ordinals 16 to 19 follow the byte order of the names")

    def test_both_archs_export_the_same_functions_at_the_same_ordinals(self):
        # Only the decorated names of the two CPelkart members may differ.
        x86, x64 = (def_entries(ROOT / a["exports_def"]) for a in ARCHES.values())
        self.assertEqual([o for _, o in x86], [o for _, o in x64])
        plain = lambda entries: [e for e in entries if not e[0].startswith("?")]
        self.assertEqual(plain(x86), plain(x64))
        self.assertEqual(len(plain(x86)), 17)

    def test_every_export_is_code(self):
        text = next(s for s in self.pe.sections if s.Name.rstrip(b"\0") == b".text")
        for symbol in self.pe.DIRECTORY_ENTRY_EXPORT.symbols:
            self.assertIsNone(symbol.forwarder)
            self.assertTrue(text.contains_rva(symbol.address), symbol.name)

    def test_imports_only_the_reader_library_operations(self):
        imports = {e.dll.decode().lower(): [i.name.decode() for i in e.imports]
                   for e in self.pe.DIRECTORY_ENTRY_IMPORT}
        expected = sorted(n for n, _ in def_entries(ROOT / "src/reader/felica.def"))
        self.assertEqual(list(imports), ["felica.dll"])
        self.assertEqual(sorted(imports["felica.dll"]), expected)
        self.assertFalse(hasattr(self.pe, "DIRECTORY_ENTRY_DELAY_IMPORT"))

    def test_hardening_flags_and_sections(self):
        flags = self.pe.OPTIONAL_HEADER.DllCharacteristics
        chars = pefile.DLL_CHARACTERISTICS
        self.assertTrue(flags & chars["IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE"])
        self.assertTrue(flags & chars["IMAGE_DLLCHARACTERISTICS_NX_COMPAT"])
        if ARCH == "x86":
            # Exception handlers on x86 are registered at run time: SafeSEH
            # (or NO_SEH) lets Windows refuse a handler the image does not list.
            load_config = getattr(self.pe, "DIRECTORY_ENTRY_LOAD_CONFIG", None)
            has_safeseh = load_config is not None and load_config.struct.SEHandlerTable != 0
            self.assertTrue(flags & chars["IMAGE_DLLCHARACTERISTICS_NO_SEH"] or has_safeseh)
        else:
            self.assertTrue(flags & chars["IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA"])
        write = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_WRITE"]
        execute = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_EXECUTE"]
        for s in self.pe.sections:
            self.assertFalse(s.Characteristics & write and s.Characteristics & execute, s.Name)

    def test_no_section_is_writable(self):
        # The module keeps no state of its own: no global or static variable,
        # and nothing the compiler or linker adds that would need one.
        self.assertEqual(writable_sections(self.pe), [])

    @unittest.skipUnless(ARCH == "x64", "x86 unwinds without tables")
    def test_every_function_with_a_frame_has_unwind_data(self):
        # On x64 Windows finds a function's frame from the exception table
        # alone: an exception or a stack walk through a function that is not
        # listed goes astray. A function may go without only if it makes no
        # frame and calls nothing (DLLVersion, the CPelkart members, and an
        # export that only jumps on to a routine, which must be listed).
        functions = [(f.struct.BeginAddress, f.struct.EndAddress)
                     for f in getattr(self.pe, "DIRECTORY_ENTRY_EXCEPTION", [])]
        text = next(s for s in self.pe.sections if s.Name.rstrip(b"\0") == b".text")
        for begin, end in functions:
            self.assertTrue(text.contains_rva(begin) and begin < end <= text.VirtualAddress + text.Misc_VirtualSize)

        def listed(rva):
            return any(b <= rva < e for b, e in functions)

        base = self.pe.OPTIONAL_HEADER.ImageBase
        for symbol in self.pe.DIRECTORY_ENTRY_EXPORT.symbols:
            with self.subTest(symbol.name.decode()):
                if listed(symbol.address):
                    continue
                body = frameless_body(DLL, base + symbol.address)
                self.assertIsNotNone(body, "makes a frame or calls, but has no unwind data")
                for target in body:
                    self.assertTrue(listed(target - base), f"jumps to {target:#x}, which has no unwind data")

    def test_version_record(self):
        entries = self.pe.DIRECTORY_ENTRY_RESOURCE.entries
        version = next(e for e in entries if e.id == pefile.RESOURCE_TYPE["RT_VERSION"])
        self.assertEqual([e.id for e in version.directory.entries], [1])
        languages = version.directory.entries[0].directory.entries
        self.assertEqual([e.id for e in languages], [0x0411])

        fixed = self.pe.VS_FIXEDFILEINFO[0]
        major, minor, patch, build = VERSION
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (major << 16 | minor, patch << 16 | build))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (major << 16 | minor, patch << 16 | build))
        self.assertEqual((fixed.FileFlagsMask, fixed.FileFlags), (0x17, 0))
        self.assertEqual((fixed.FileOS, fixed.FileType, fixed.FileSubtype), (4, 2, 0))
        self.assertEqual((fixed.FileDateMS, fixed.FileDateLS), (0, 0))

        tables = [t for info in self.pe.FileInfo[0] if info.Key == b"StringFileInfo"
                  for t in info.StringTable]
        self.assertEqual([t.LangID for t in tables], [b"041104b0"])
        strings = {k.decode(): v.decode() for k, v in tables[0].entries.items()}
        description = "Read Felica IDm and SFCard(Suica etc.) for VB and VBA"
        version = ", ".join(str(n) for n in VERSION)  # "1, 0, 0, 1"
        for key, value in {"Comments": description, "FileDescription": description,
                           "FileVersion": version, "ProductName": "Pelkart",
                           "ProductVersion": version}.items():
            self.assertEqual(strings.get(key), value, key)
        translations = [v for info in self.pe.FileInfo[0] if info.Key == b"VarFileInfo"
                        for var in info.Var for v in var.entry.values()]
        self.assertEqual(translations, ["0x0411 0x04b0"])


class WritableSectionCheck(unittest.TestCase):
    def test_finds_any_section_of_the_image_made_writable(self):
        # In a copy of the image where one section alone gives write access,
        # the check names that section and no other.
        write = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_WRITE"]
        names = [s.Name.rstrip(b"\0").decode() for s in pefile.PE(str(DLL)).sections]
        for index, name in enumerate(names):
            with self.subTest(name):
                pe = pefile.PE(str(DLL))
                for i, section in enumerate(pe.sections):
                    section.Characteristics = (section.Characteristics | write if i == index
                                               else section.Characteristics & ~write)
                self.assertEqual(writable_sections(pefile.PE(data=bytes(pe.write()))), [name])


if __name__ == "__main__":
    unittest.main(verbosity=2)
