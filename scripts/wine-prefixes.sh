#!/usr/bin/env bash
# Creates or updates the two Wine prefixes that scripts/wine-run.sh runs the
# Windows programs in (build/wine-prefix for x86, build/wine-prefix-x64 for
# x64; see scripts/wine-env.sh), so that no timed test pays for it, and
# prints how long each took. `make wine-prefixes` runs it, before the Windows
# tests and the demo.
#
# A prefix is current when the stamp this script leaves in it names the Wine
# that runs it now (its loader and wine.inf, by path, size and time); then
# nothing is started at all, since where 32-bit Wine runs under qemu even
# asking Wine costs a minute. Otherwise `wineboot --init` creates or updates
# the prefix, and `wineserver -w` waits until Wine has finished with it;
# creating one takes seconds natively, several minutes under qemu.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/wine-env.sh
source "$here/scripts/wine-env.sh"

# What identifies the Wine installation that would run the prefix.
wine_identity() {
    local file
    for file in "$(readlink -f "$wine_loader")" /usr/share/wine/wine.inf; do
        if [[ -e "$file" ]]; then stat -L -c '%n %s %Y' "$file"; fi
    done
}

for arch in x86 x64; do
    pelkart_wine "$arch"
    stamp="$WINEPREFIX/.pelkart-prefix"
    identity=$(wine_identity)
    if [[ -f "$stamp" && "$(cat "$stamp")" == "$identity" ]]; then
        echo "wine-prefixes: $arch: ${WINEPREFIX#"$here"/} is current"
        continue
    fi
    echo "wine-prefixes: $arch: creating or updating ${WINEPREFIX#"$here"/} with $wine_loader"
    rm -f "$stamp"
    mkdir -p "$WINEPREFIX"
    started=$(date +%s%N)
    if ! "$wine_loader" wineboot --init; then
        # Where 32-bit Wine runs under qemu it fails to start a program now
        # and then; wineboot is no different.
        echo "wine-prefixes: $arch: wineboot failed; trying once more" >&2
        "$wine_loader" wineboot --init
    fi
    "$wineserver" -w
    printf '%s\n' "$identity" >"$stamp"
    tenths=$((($(date +%s%N) - started) / 100000000))
    echo "wine-prefixes: $arch: ${WINEPREFIX#"$here"/} ready in $((tenths / 10)).$((tenths % 10)) s"
done
