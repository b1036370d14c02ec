#!/usr/bin/env bash
# Runs clang-tidy with the checks in .clang-tidy, as the build compiles the
# sources (its compile_commands.json). Any finding is an error.
#   scripts/tidy.sh [build folder, default build/dll]          the module's sources (src/), as the DLL builds them
#   scripts/tidy.sh --pcsc [build folder, default build/host]  the PC/SC reader library's (pcsc/), as the host builds them
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tidy=/usr/lib/llvm-16/bin/clang-tidy
folder=src
headers=()
default=build/dll
if [[ "${1:-}" == "--pcsc" ]]; then
    shift
    folder=pcsc
    headers=(--header-filter='.*/(pcsc|src/reader)/.*')
    default=build/host
fi
build="${1:-$here/$default}"
[[ -f "$build/compile_commands.json" ]] || { echo "tidy: no compile_commands.json in $build" >&2; exit 1; }
mapfile -t sources < <(cd "$here" && find "$folder" -name '*.cpp' | sort)
cd "$here"
"$tidy" -p "$build" --quiet "${headers[@]}" "${sources[@]}"
echo "clang-tidy: ${#sources[@]} sources of $folder/, no findings"
