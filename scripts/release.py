#!/usr/bin/python3
"""Builds the release package, dist/Pelkart-<version>.zip, from what make dist
installed into dist/, the users' guides in guide/ and the licence.

    release.py <dist folder> <zip>

Everything sits in one top folder Pelkart-<version>/, the version taken from
the project's VERSION file:

    x86/Pelkart.dll, x64/Pelkart.dll          the very files make dist built
    x86/pelkart-check.exe,
    x64/pelkart-check.exe                     the reader check, beside the Pelkart.dll it loads
    pcsc/x86/felica.dll,
    pcsc/x64/felica.dll                       the PC/SC reader library, never beside a Pelkart.dll
    vba/*.bas                                 the VBA modules, CRLF line endings
    simulator/x86/felica.dll,
    simulator/x64/felica.dll,
    simulator/felica-card.sample.txt          the reader simulator, in a folder of
                                              its own, never beside a Pelkart.dll
    README.md, README.ja.md, LICENSE          the users' guides and the licence
    SHA256SUMS                                every other file's SHA-256

Text files get CRLF line endings (the VBA modules, the guides, the licence,
the sample card, SHA256SUMS), and the Japanese guide a UTF-8 byte-order
mark, so that Notepad on any Windows shows them as written.

The zip is the same bytes on every build of the same sources: entries in
path order, one fixed timestamp, no owner, permission or time from the
build machine.
"""
import hashlib
import pathlib
import sys
import zipfile

ROOT = pathlib.Path(__file__).resolve().parents[1]
# The zip format's earliest date: nothing of the build machine's clock.
TIMESTAMP = (1980, 1, 1, 0, 0, 0)
# Each entry's attributes: the MS-DOS "archive" bit, as Windows' own zips have.
ARCHIVE = 0x20


def version():
    return (ROOT / "VERSION").read_text().split()[0]


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


BOM = b"\xef\xbb\xbf"
# The package's text files, but for the VBA modules and SHA256SUMS.
TEXT_FILES = ("README.md", "README.ja.md", "LICENSE", "simulator/felica-card.sample.txt")


def as_text(path, data):
    """A text file as the package holds it: CRLF, and UTF-8 with a byte-order
    mark for the Japanese guide."""
    data = crlf(data)
    if path == "README.ja.md" and not data.startswith(BOM):
        data = BOM + data
    return data


def contents(dist):
    """path in the package -> bytes, for every file but SHA256SUMS."""
    files = {
        "x86/Pelkart.dll": dist / "x86/Pelkart.dll",
        "x64/Pelkart.dll": dist / "x64/Pelkart.dll",
        "x86/pelkart-check.exe": dist / "x86/pelkart-check.exe",
        "x64/pelkart-check.exe": dist / "x64/pelkart-check.exe",
        "pcsc/x86/felica.dll": dist / "pcsc/x86/felica.dll",
        "pcsc/x64/felica.dll": dist / "pcsc/x64/felica.dll",
        "simulator/x86/felica.dll": dist / "simulator/x86/felica.dll",
        "simulator/x64/felica.dll": dist / "simulator/x64/felica.dll",
        "simulator/felica-card.sample.txt": dist / "simulator/felica-card.sample.txt",
        "README.md": ROOT / "guide/README.md",
        "README.ja.md": ROOT / "guide/README.ja.md",
        "LICENSE": ROOT / "LICENSE",
    }
    modules = sorted((dist / "vba").glob("*.bas"))
    if not modules:
        raise SystemExit(f"release: no VBA module in {dist / 'vba'}: run make dist first")
    missing = [str(source) for source in files.values() if not source.is_file()]
    if missing:
        raise SystemExit("release: missing " + ", ".join(missing) + ": run make dist first")
    data = {path: source.read_bytes() for path, source in files.items()}
    for path in TEXT_FILES:
        data[path] = as_text(path, data[path])
    for module in modules:
        data[f"vba/{module.name}"] = crlf(module.read_bytes())
    return data


def checksums(data):
    return "".join(f"{hashlib.sha256(data[path]).hexdigest()}  {path}\r\n"
                   for path in sorted(data)).encode()


def write(zip_path, top, data):
    zip_path.parent.mkdir(parents=True, exist_ok=True)
    partial = zip_path.with_name(zip_path.name + ".partial")
    with zipfile.ZipFile(partial, "w") as archive:
        for path in sorted(data):
            entry = zipfile.ZipInfo(f"{top}/{path}", date_time=TIMESTAMP)
            entry.create_system = 0          # MS-DOS: no Unix owner or mode
            entry.external_attr = ARCHIVE    # (zipfile would put 0600 in place of 0)
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data[path], compresslevel=9)
    partial.replace(zip_path)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    dist, zip_path = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    top = f"Pelkart-{version()}"
    data = contents(dist)
    data["SHA256SUMS"] = checksums(data)
    write(zip_path, top, data)
    print(f"release: {zip_path} ({zip_path.stat().st_size} bytes, {len(data)} files in {top}/)")


if __name__ == "__main__":
    main()
