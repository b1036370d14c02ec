#!/usr/bin/env bash
# Builds the release package a second time, from a clean copy of the sources
# in another folder (the repository's files as they stand, without build/ or
# dist/), and compares it byte for byte with the given one: no timestamp, no
# path and nothing else of the build may reach the zip.
#   check-release-repro.sh <Pelkart-<version>.zip>
# The copy is no git checkout: it is given the commit's time, which dates the
# zip's entries, as SOURCE_DATE_EPOCH (the one in force, if set).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
    SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct) \
        || { echo "check-release-repro: $here is not a git checkout: set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH
first=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
again="$here/build/release-again"
rm -rf "$again"
mkdir -p "$again/src"
cd "$here"
git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$again/src" 2>/dev/null \
    || { echo "check-release-repro: cannot copy the sources" >&2; exit 1; }
cd "$again/src"
# Only what goes into the package: the two DLLs and the two simulators.
for preset in dll dll-x64 windows windows-x64; do
    case $preset in dll*) targets="Pelkart" ;; *) targets="felica_sim felica_pcsc pelkart-check" ;; esac
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target $targets >/dev/null
    cmake --install "build/$preset" --prefix dist >/dev/null
done
second="$again/src/dist/$(basename "$first")"
/usr/bin/python3 scripts/release.py dist "$second" >/dev/null
if cmp -s "$first" "$second"; then
    echo "reproducible: two builds of the package in different folders are identical ($(stat -c %s "$first") bytes)"
else
    echo "NOT reproducible: $first and $second differ"
    /usr/bin/python3 - "$first" "$second" <<'EOF'
import sys, zipfile
a, b = (zipfile.ZipFile(p) for p in sys.argv[1:])
for entry in a.infolist():
    other = b.getinfo(entry.filename) if entry.filename in b.namelist() else None
    if other is None or a.read(entry) != b.read(other):
        print("  differs:", entry.filename)
    elif entry.date_time != other.date_time:
        print("  dated differently:", entry.filename, entry.date_time, other.date_time)
EOF
    exit 1
fi
