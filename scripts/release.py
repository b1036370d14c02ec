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
    simulator/felica-card.sample.txt,
    simulator/felica-card.phone.txt,
    simulator/felica-card.lite-s.txt          the reader simulator and its sample
                                              cards, in a folder of its own, never
                                              beside a Pelkart.dll
    README.md, README.ja.md, LICENSE          the users' guides and the licence
    SHA256SUMS                                every other file's SHA-256

Text files get CRLF line endings (the VBA modules, the guides, the licence,
the sample cards, SHA256SUMS), and the Japanese guide a UTF-8 byte-order
mark, so that Notepad on any Windows shows them as written.

The zip is the same bytes on every build of the same commit: entries in
path order, no owner, permission or time from the build machine. Every entry
is dated with the time of the commit the package is built from (git log -1
--format=%ct in the repository this script belongs to), or SOURCE_DATE_EPOCH
when it is set, as the date and time in UTC: a zip entry's time has no zone,
and counts seconds in twos, so an odd second is rounded down. Outside a git
checkout of its own (a copy of the sources) the build needs SOURCE_DATE_EPOCH,
and without it stops rather than guess.
"""
import hashlib
import os
import pathlib
import subprocess
import sys
import time
import zipfile

ROOT = pathlib.Path(__file__).resolve().parents[1]
# Each entry's attributes: the MS-DOS "archive" bit, as Windows' own zips have.
ARCHIVE = 0x20


def version():
    return (ROOT / "VERSION").read_text().split()[0]


def commit_time():
    """Seconds since 1970 of the commit ROOT's checkout stands on, or None
    where ROOT is not the top of a git checkout (a copy of the sources inside
    another checkout must not take that one's time)."""
    def git(*arguments):
        return subprocess.run(["git", "-C", str(ROOT), *arguments], capture_output=True, text=True)
    try:
        top = git("rev-parse", "--show-toplevel")
    except FileNotFoundError:
        return None
    if top.returncode != 0 or pathlib.Path(top.stdout.strip()).resolve() != ROOT:
        return None
    log = git("log", "-1", "--format=%ct")
    if log.returncode != 0 or not log.stdout.strip().isdigit():
        raise SystemExit(f"release: cannot read the commit's time in {ROOT}: {log.stderr.strip()}")
    return int(log.stdout)


def release_date():
    """Every entry's date_time: the release's time in UTC, to the even second
    below."""
    given = os.environ.get("SOURCE_DATE_EPOCH")
    if given is not None:
        if not given.strip().isdigit():
            raise SystemExit(f"release: SOURCE_DATE_EPOCH is {given!r}, not a number of seconds since 1970")
        seconds = int(given)
    else:
        seconds = commit_time()
        if seconds is None:
            raise SystemExit(f"release: {ROOT} is not a git checkout, so the package cannot be dated by its "
                             "commit: set SOURCE_DATE_EPOCH to the commit's time (git log -1 --format=%ct)")
    utc = time.gmtime(seconds)
    if not 1980 <= utc.tm_year <= 2107:
        raise SystemExit(f"release: {seconds} is {time.strftime('%Y-%m-%d', utc)}, "
                         "which a zip cannot hold (1980 to 2107)")
    return (utc.tm_year, utc.tm_mon, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec - utc.tm_sec % 2)


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


BOM = b"\xef\xbb\xbf"
# The package's text files, but for the VBA modules and SHA256SUMS.
TEXT_FILES = ("README.md", "README.ja.md", "LICENSE", "simulator/felica-card.sample.txt",
              "simulator/felica-card.phone.txt", "simulator/felica-card.lite-s.txt")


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
        "simulator/felica-card.phone.txt": dist / "simulator/felica-card.phone.txt",
        "simulator/felica-card.lite-s.txt": dist / "simulator/felica-card.lite-s.txt",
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


def write(zip_path, top, data, date_time):
    zip_path.parent.mkdir(parents=True, exist_ok=True)
    partial = zip_path.with_name(zip_path.name + ".partial")
    with zipfile.ZipFile(partial, "w") as archive:
        for path in sorted(data):
            entry = zipfile.ZipInfo(f"{top}/{path}", date_time=date_time)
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
    date_time = release_date()
    data = contents(dist)
    data["SHA256SUMS"] = checksums(data)
    write(zip_path, top, data, date_time)
    dated = "%04d-%02d-%02d %02d:%02d:%02d UTC" % date_time
    print(f"release: {zip_path} ({zip_path.stat().st_size} bytes, {len(data)} files in {top}/, dated {dated})")


if __name__ == "__main__":
    main()
