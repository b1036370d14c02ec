#!/usr/bin/python3
"""Checks the release package as a user downloads it: its layout, that the
simulator never sits beside a Pelkart.dll, the very DLLs make dist built,
VBA modules that import as they should, the checksums, and a zip that says
nothing of the machine that built it, every entry dated with the release's
commit (or SOURCE_DATE_EPOCH, when set). And how the release script dates a
package, on a small package of its own: by the commit, by SOURCE_DATE_EPOCH,
in UTC, and never by a guess.

    check_package.py <zip> <dist folder>
"""
import hashlib
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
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
    "simulator/felica-card.phone.txt", "simulator/felica-card.lite-s.txt",
    "README.md", "README.ja.md", "LICENSE", "SHA256SUMS",
}
# The guides and the licence, as the repository has them.
# The guides and the licence, where the repository keeps them.
FROM_ROOT = {"README.md": "guide/README.md", "README.ja.md": "guide/README.ja.md", "LICENSE": "LICENSE"}
# Text files, read in Notepad: CRLF lines (SHA256SUMS and the VBA modules too).
TEXT_FILES = ("README.md", "README.ja.md", "LICENSE", "simulator/felica-card.sample.txt",
              "simulator/felica-card.phone.txt", "simulator/felica-card.lite-s.txt", "SHA256SUMS")
BOM = b"\xef\xbb\xbf"
# A relative link in a guide: [text](target), target not a web address or an anchor.
LINK = re.compile(rb"\]\((?!https?:|mailto:|#)([^)\s#]+)")
# A PE image's machine: what each folder's DLLs must be built for.
MACHINES = {"x86": 0x014C, "x64": 0x8664}


def zip_time(seconds):
    """A zip entry's date_time for a time in seconds since 1970: the date
    and time in UTC, to the even second below."""
    utc = time.gmtime(seconds)
    return (utc.tm_year, utc.tm_mon, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec - utc.tm_sec % 2)


def release_seconds():
    """(the release's time, where it comes from): SOURCE_DATE_EPOCH when
    set, else the commit the repository stands on."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"]), "SOURCE_DATE_EPOCH"
    log = subprocess.run(["git", "-C", str(ROOT), "log", "-1", "--format=%H %ct"],
                         capture_output=True, text=True, check=True)
    commit, seconds = log.stdout.split()
    return int(seconds), f"commit {commit[:12]}"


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
                     "simulator/x64/felica.dll", "simulator/felica-card.sample.txt",
                     "simulator/felica-card.phone.txt", "simulator/felica-card.lite-s.txt"):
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
        seconds, source = release_seconds()
        for entry in self.entries:
            with self.subTest(entry.filename):
                self.assertEqual(entry.date_time, zip_time(seconds),
                                 f"not the time of the {source} ({seconds}): is the zip of another commit?")
                self.assertEqual(entry.create_system, 0)  # MS-DOS: no Unix owner or mode
                self.assertEqual(entry.external_attr, 0x20)  # the MS-DOS archive bit alone
                self.assertEqual(entry.extra, b"")
                self.assertEqual(entry.comment, b"")
        self.assertEqual(self.archive.comment, b"")


# How the release script dates a package: (case, where the sources stand,
# SOURCE_DATE_EPOCH or None, the entries' date_time or the words of the
# refusal). A zip's time has no zone: the dates are UTC's, while the script
# runs in Tokyo's time. The commit is made at 1600000003 (2020-09-13 12:26:42
# UTC) by an author writing at 1500000000, in +0900.
DATING = [
    ("the commit's time", "checkout", None, (2020, 9, 13, 12, 26, 42)),
    ("SOURCE_DATE_EPOCH over the commit, odd second rounded down", "checkout", "1700000001",
     (2023, 11, 14, 22, 13, 20)),
    ("SOURCE_DATE_EPOCH outside git", "plain", "1700000001", (2023, 11, 14, 22, 13, 20)),
    ("the zip's first second", "plain", "315532800", (1980, 1, 1, 0, 0, 0)),
    ("outside git, no SOURCE_DATE_EPOCH", "plain", None, "SOURCE_DATE_EPOCH"),
    ("a copy inside another checkout, no SOURCE_DATE_EPOCH", "inside a checkout", None, "SOURCE_DATE_EPOCH"),
    ("SOURCE_DATE_EPOCH not a number", "checkout", "yesterday", "SOURCE_DATE_EPOCH"),
    ("before a zip's first second", "plain", "315532799", "1979-12-31"),
]


class ReleaseDates(unittest.TestCase):
    def sources(self, folder, where):
        """A copy of the release script with what it reads, and a tiny
        dist: the script's root, as the case puts it."""
        root = folder / "checkout" / "pelkart" if where == "inside a checkout" else folder / "pelkart"
        (root / "scripts").mkdir(parents=True)
        (root / "guide").mkdir()
        shutil.copy(ROOT / "scripts/release.py", root / "scripts/release.py")
        (root / "VERSION").write_text(VERSION + "\n")
        for name in ("LICENSE", "guide/README.md", "guide/README.ja.md"):
            (root / name).write_text(f"{name}\n")
        dist = folder / "dist"
        for path in LAYOUT - set(FROM_ROOT) - {"SHA256SUMS"} | {"vba/Pelkart.bas"}:
            (dist / path).parent.mkdir(parents=True, exist_ok=True)
            (dist / path).write_bytes(path.encode() + b"\n")
        if where != "plain":
            top = folder / "checkout" if where == "inside a checkout" else root
            git = ["git", "-C", str(top), "-c", "user.name=Pelkart", "-c", "user.email=pelkart@example.invalid"]
            dates = dict(GIT_AUTHOR_DATE="1500000000 +0900", GIT_COMMITTER_DATE="1600000003 +0900")
            for command in (["init", "-q"], ["add", "-A"], ["commit", "-q", "-m", "sources"]):
                subprocess.run(git + command, check=True, env={**self.environment(None), **dates})
        return root, dist

    @staticmethod
    def environment(epoch):
        env = {k: v for k, v in os.environ.items() if not k.startswith("GIT_") and k != "SOURCE_DATE_EPOCH"}
        env["TZ"] = "Asia/Tokyo"
        if epoch is not None:
            env["SOURCE_DATE_EPOCH"] = epoch
        return env

    def test_each_entry_is_dated_by_the_commit_or_source_date_epoch_else_the_release_stops(self):
        for case, where, epoch, expected in DATING:
            with self.subTest(case), tempfile.TemporaryDirectory() as temporary:
                root, dist = self.sources(pathlib.Path(temporary), where)
                zip_path = pathlib.Path(temporary) / f"{TOP}.zip"
                run = subprocess.run(["/usr/bin/python3", str(root / "scripts/release.py"), str(dist), str(zip_path)],
                                     capture_output=True, text=True, env=self.environment(epoch))
                if isinstance(expected, str):
                    self.assertNotEqual(run.returncode, 0, run.stdout)
                    self.assertIn(expected, run.stderr)
                    self.assertFalse(zip_path.exists())
                    continue
                self.assertEqual(run.returncode, 0, run.stderr)
                with zipfile.ZipFile(zip_path) as archive:
                    self.assertEqual({entry.date_time for entry in archive.infolist()}, {expected})


if __name__ == "__main__":
    Package.zip_path = pathlib.Path(sys.argv.pop(1))
    Package.dist = pathlib.Path(sys.argv.pop(1))
    unittest.main(verbosity=2)
