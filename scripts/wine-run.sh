#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own prefix, quietly and
# without a display, and exits with the program's exit status. CTest uses it
# as the emulator for the Windows tests; `make demo` runs the demo with it.
#
#   wine-run.sh <program.exe> [arguments...]
#
# The program's PE header decides the architecture: a 32-bit program runs
# under Debian's `wine` in build/wine-prefix, a 64-bit one under the 64-bit
# loader `wine64` in build/wine-prefix-x64 (scripts/wine-env.sh; an inherited
# WINEPREFIX is ignored). `wine` would start a 64-bit program too, but only
# through the 32-bit loader, which costs a minute where 32-bit programs run
# under qemu; wine64 starts it in seconds. `make wine-prefixes`
# (scripts/wine-prefixes.sh) creates the prefixes beforehand.
#
# Wine itself failing to start the program, which happens now and then where
# 32-bit Wine runs under qemu, is told apart from the program failing:
#  - The wrapper names a file in PELKART_WINE_STARTED, and every program it
#    runs creates that file before main (tests/windows/wine_started.c).
#  - The file is there: the program ran, and its exit status is the result,
#    pass or fail. It is never run again.
#  - The file is not there, and Wine's own messages (lines from wine,
#    wineserver, the preloader or qemu) say why: the wrapper says
#    "Wine failed to start <program> (...); trying once more" on stderr and
#    runs it once more; a second such failure fails, saying so.
#  - The file is not there and Wine said nothing: the program failed before
#    its own code ran (a missing DLL, a broken image), or it does not report
#    its start; that fails at once, even with exit status 0, since nothing
#    may have been tested.
# The program's stderr, Wine's included, is kept in a file to be read, and
# shown after the program ends; stdout goes through as it comes.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/wine-env.sh
source "$here/scripts/wine-env.sh"

if [[ $# -lt 1 ]]; then
    echo "usage: wine-run.sh <program.exe> [arguments...]" >&2
    exit 2
fi

# IMAGE_FILE_HEADER.Machine, behind the "PE\0\0" at the offset in e_lfanew.
machine() {
    local offset
    offset=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ') || return 0
    [[ -n "$offset" ]] && od -An -tx2 -j$((offset + 4)) -N2 "$1" 2>/dev/null | tr -d ' '
}

if [[ -f "$1" && "$(machine "$1")" == "8664" ]]; then
    pelkart_wine x64
else
    pelkart_wine x86
    # Where the kernel runs no 32-bit programs, 32-bit Wine runs under qemu's
    # user-mode emulator (scripts/deps.sh sets that up), and there a program
    # cannot start a second thread: tell the tests so. (Set by the caller,
    # it makes the tests behave as there.)
    binfmt=/proc/sys/fs/binfmt_misc/qemu-i386
    if [[ -e "$binfmt" ]] && grep -qx enabled "$binfmt"; then
        export PELKART_WINE_EMULATED=1
    fi
fi
mkdir -p "$WINEPREFIX"

work=$(mktemp -d "${TMPDIR:-/tmp}/pelkart-wine-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# Wine's Z: drive is the Unix root.
export PELKART_WINE_STARTED="Z:${work//\//\\}\\started"
program=$(basename "$1")

# Wine's messages, apart from the note that it updated the prefix.
wine_said() {
    grep -E '^(wine( client error)?|wineserver|(wine-)?preloader|qemu[^:]*|[0-9a-f]{4}:err:[^ ]*)[: ]' "$1" \
        | grep -v 'has been updated' | head -n 1
}

for attempt in 1 2; do
    rm -f "$work/started"
    "$wine_loader" "$@" 2>"$work/stderr"
    status=$?
    cat "$work/stderr" >&2
    if [[ -e "$work/started" ]]; then
        exit "$status"
    fi
    why=$(wine_said "$work/stderr")
    if [[ -z "$why" ]]; then
        echo "wine-run: $program ended (exit status $status) without reporting that it started, and Wine gave" \
             "no reason; not run again (a program run here links tests/windows/wine_started.c)" >&2
        exit $((status == 0 ? 1 : status))
    fi
    if [[ $attempt -eq 1 ]]; then
        echo "wine-run: Wine failed to start $program (exit status $status: $why); trying once more" >&2
    fi
done
echo "wine-run: Wine failed to start $program a second time (exit status $status: $why)" >&2
exit $((status == 0 ? 1 : status))
