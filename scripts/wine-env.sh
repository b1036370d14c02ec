# Sourced by scripts/wine-run.sh and scripts/wine-prefixes.sh: the Wine that
# runs the project's programs of one architecture, in the project's own prefix.
#
#   pelkart_wine x86|x64
#
# sets wine_loader (the command that starts a program) and wineserver, and
# exports WINEPREFIX, WINELOADER and WINEDEBUG. Each architecture has a
# prefix of its own, always under build/: build/wine-prefix for x86 (Debian's
# `wine`, the 32-bit loader) and build/wine-prefix-x64 for x64 (the 64-bit
# loader `wine64`). Whether 32-bit Wine makes a prefix that can run 64-bit
# programs depends on the installation (here it does, with wine64 installed;
# a 32-bit prefix cannot), so each loader keeps to a prefix it made. A
# WINEPREFIX, WINEARCH or WINELOADER inherited from the caller is ignored: a
# prefix of the caller's is none of the project's business.

pelkart_wine() {
    local root
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    unset WINEARCH WINELOADER
    case "$1" in
        x64)
            wine_loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
            export WINEPREFIX="$root/build/wine-prefix-x64"
            export WINELOADER="$wine_loader"   # what the program starts, the same way
            ;;
        x86)
            wine_loader=$(command -v wine || echo /usr/bin/wine)
            export WINEPREFIX="$root/build/wine-prefix"
            ;;
        *)
            echo "pelkart_wine: no architecture '$1' (x86 or x64)" >&2
            return 2
            ;;
    esac
    wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
    export WINEDEBUG="${WINEDEBUG:--all}"
}
