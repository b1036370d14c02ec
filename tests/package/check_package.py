#!/usr/bin/python3
"""Checks the release package as a user downloads it: its layout, that the
simulator never sits beside a Pelkart.dll, the very DLLs make dist built,
VBA modules that import as they should, the checksums, and a zip that says
nothing of the machine that built it.

    check_package.py <zip> <dist folder>
"""
import hashlib
import pathlib
import re
import struct
import sys
import unittest
import zipfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
VERSION = (ROOT / "VERSION").read_text().split()[0]
TOP = f"Pelkart-{VERSION}"

# What a user finds in the package, beside vba/ (below).
LAYOUT = {
    "x86/Pelkart.dll", "x64/Pelkart.dll", "x86/pelkart-check.exe", "x64/pelkart-check.exe",
    "pcsc/x86/felica.dll", "pcsc/x64/felica.dll",
    "simulator/x86/felica.dll", "simulator/x64/felica.dll", "simulator/felica-card.sample.txt",
    "README.md", "README.ja.md", "LICENSE", "SHA256SUMS",
}
# The guides and the licence, as the repository has them.
# The guides and the licence, where the repository keeps them.
FROM_ROOT = {"README.md": "guide/README.md", "README.ja.md": "guide/README.ja.md", "LICENSE": "LICENSE"}
# Text files, read in Notepad: CRLF lines (SHA256SUMS and the VBA modules too).
TEXT_FILES = ("README.md", "README.ja.md", "LICENSE", "simulator/felica-card.sample.txt", "SHA256SUMS")
BOM = b"\xef\xbb\xbf"
# A relative link in a guide: [text](target), target not a web address or an anchor.
LINK = re.compile(rb"\]\((?!https?:|mailto:|#)([^)\s#]+)")
# A PE image's machine: what each folder's DLLs must be built for.
MACHINES = {"x86": 0x014C, "x64": 0x8664}


def machine(image):
    offset = struct.unpack_from("<I", image, 0x3C)[0]
    assert image[offset:offset + 4] == b"PE\0\0"
    return struct.unpack_from("<H", image, offset + 4)[0]


class Package(unittest.TestCase):
    zip_path = None
    dist = None

    @classmethod
    def setUpClass(cls):
        cls.archive = zipfile.ZipFile(cls.zip_path)
        cls.entries = cls.archive.infolist()
        cls.files = {e.filename[len(TOP) + 1:]: cls.archive.read(e) for e in cls.entries}

    def test_the_zip_is_named_for_the_version_and_everything_sits_in_one_top_folder(self):
        self.assertEqual(pathlib.Path(self.zip_path).name, f"{TOP}.zip")
        for entry in self.entries:
            self.assertTrue(entry.filename.startswith(TOP + "/"), entry.filename)

    def test_layout(self):
        modules = {p for p in self.files if p.startswith("vba/")}
        self.assertEqual(modules, {"vba/Pelkart.bas", "vba/PelkartDecode.bas", "vba/PelkartExamples.bas"})
        self.assertEqual(set(self.files) - modules, LAYOUT)

    def test_no_folder_holds_both_a_pelkart_dll_and_a_felica_dll(self):
        for name, paths in (("package", list(self.files)),
                            ("dist", [p.relative_to(self.dist).as_posix() for p in self.dist.rglob("*")])):
            folders = {}
            for path in paths:
                folder, _, file = path.rpartition("/")
                folders.setdefault(folder, set()).add(file.lower())
            for folder, names in folders.items():
                self.assertFalse({"pelkart.dll", "felica.dll"} <= names, f"{name}: {folder}/")

    def test_the_dlls_are_the_very_files_make_dist_built_each_in_its_arch_folder(self):
        for path in ("x86/Pelkart.dll", "x64/Pelkart.dll", "x86/pelkart-check.exe", "x64/pelkart-check.exe",
                     "pcsc/x86/felica.dll", "pcsc/x64/felica.dll", "simulator/x86/felica.dll",
                     "simulator/x64/felica.dll", "simulator/felica-card.sample.txt"):
            with self.subTest(path):
                built = (self.dist / path).read_bytes()
                if path.endswith(".txt"):
                    built = built.replace(b"\n", b"\r\n")
                self.assertEqual(self.files[path], built)
                if path.endswith((".dll", ".exe")):
                    arch = pathlib.PurePosixPath(path).parent.name
                    self.assertEqual(machine(self.files[path]), MACHINES[arch])

    def test_vba_modules_are_ascii_with_windows_line_endings_as_the_repository_has_them(self):
        for path in (p for p in self.files if p.startswith("vba/")):
            with self.subTest(path):
                text = self.files[path]
                self.assertTrue(text.endswith(b"\r\n"))
                self.assertNotRegex(text, rb"(?<!\r)\n", "a line ends without CR")
                self.assertNotRegex(text, rb"\r(?!\n)", "a lone CR")
                text.decode("ascii")  # any code page imports it alike
                source = ROOT / path
                self.assertEqual(text.replace(b"\r\n", b"\n"), source.read_bytes().replace(b"\r\n", b"\n"))

    def test_guides_and_licence_are_the_repositorys(self):
        for path, source in FROM_ROOT.items():
            with self.subTest(path):
                shipped = self.files[path].removeprefix(BOM).replace(b"\r\n", b"\n")
                self.assertEqual(shipped, (ROOT / source).read_bytes().removeprefix(BOM))
        self.assertIn(b"MIT License", self.files["LICENSE"])
        self.assertIn(b"Permission is hereby granted, free of charge", self.files["LICENSE"])

    def test_text_files_read_as_written_in_notepad(self):
        for path in TEXT_FILES:
            with self.subTest(path):
                text = self.files[path]
                self.assertTrue(text.endswith(b"\r\n"))
                self.assertNotRegex(text, rb"(?<!\r)\n", "a line ends without CR")
                self.assertNotRegex(text, rb"\r(?!\n)", "a lone CR")
        self.assertTrue(self.files["README.ja.md"].startswith(BOM), "the Japanese guide has no byte-order mark")
        self.files["README.ja.md"].decode("utf-8-sig")
        self.assertFalse(self.files["README.md"].startswith(BOM))

    def test_every_relative_link_of_the_guides_is_in_the_package(self):
        for guide in ("README.md", "README.ja.md"):
            for target in LINK.findall(self.files[guide]):
                with self.subTest(guide=guide, link=target.decode()):
                    path = target.decode().replace("\\", "/").rstrip("/")
                    present = path in self.files or any(p.startswith(path + "/") for p in self.files)
                    self.assertTrue(present, f"{guide} links {path}, which the package does not hold")

    def test_sha256sums_covers_every_other_file_with_its_hash(self):
        listed = {}
        for line in self.files["SHA256SUMS"].decode("ascii").splitlines():
            match = re.fullmatch(r"([0-9a-f]{64})  (\S+)", line)
            self.assertIsNotNone(match, line)
            listed[match.group(2)] = match.group(1)
        self.assertEqual(set(listed), set(self.files) - {"SHA256SUMS"})
        for path, digest in listed.items():
            self.assertEqual(hashlib.sha256(self.files[path]).hexdigest(), digest, path)

    def test_entries_carry_nothing_of_the_build_machine(self):
        names = [e.filename for e in self.entries]
        self.assertEqual(names, sorted(names))
        self.assertEqual(len(names), len(set(names)))
        for entry in self.entries:
            with self.subTest(entry.filename):
                self.assertEqual(entry.date_time, (1980, 1, 1, 0, 0, 0))
                self.assertEqual(entry.create_system, 0)  # MS-DOS: no Unix owner or mode
                self.assertEqual(entry.external_attr, 0x20)  # the MS-DOS archive bit alone
                self.assertEqual(entry.extra, b"")
                self.assertEqual(entry.comment, b"")
        self.assertEqual(self.archive.comment, b"")


if __name__ == "__main__":
    Package.zip_path = pathlib.Path(sys.argv.pop(1))
    Package.dist = pathlib.Path(sys.argv.pop(1))
    unittest.main(verbosity=2)
