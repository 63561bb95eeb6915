#!/bin/bash
# scripts/install-deps.sh on Fedora and Arch, imitated by a PATH with a stand-in dnf or pacman and
# no apt-get: what is missing is named in that distribution's own packages (exit 1), and when
# pkg-config and the commands find everything, the build may go on (exit 0).
#   tests/install/deps-other-distros.sh
set -euo pipefail
SCRIPT=$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-deps.sh
fail() { echo "FAIL: $*" >&2; exit 1; }
WORK=$(mktemp -d /tmp/brinewatch-deps.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# fake_path DIR MANAGER PKGCONFIG_STATUS [COMMAND...]: only the shell's tools, the package manager,
# a pkg-config that answers PKGCONFIG_STATUS to every module, and the named commands.
fake_path() {
    local dir=$1 manager=$2 status=$3; shift 3
    mkdir -p "$dir"
    for tool in bash env dirname find grep ls id cat tr; do ln -s "$(command -v "$tool")" "$dir/$tool"; done
    printf '#!/bin/sh\nexit 0\n' > "$dir/$manager"
    printf '#!/bin/sh\nexit %s\n' "$status" > "$dir/pkg-config"
    for c in "$@"; do printf '#!/bin/sh\nexit 0\n' > "$dir/$c"; done
    chmod +x "$dir"/*
}

# manager | mode | pkg-config status | commands present | expected exit | must print (;-separated) |
# must not print
cases=(
    "dnf|run|1||1|dnf install -y;SDL2-devel;freetype-devel;libxmp-devel|libsdl2-dev"
    "pacman|run|1||1|pacman -S --needed;base-devel;sdl2;freetype2;libxmp|SDL2-devel"
    "dnf|run|0|c++ cmake msgfmt|0||Missing"
    "pacman|run|0|c++ cmake msgfmt|0||Missing"
    "dnf|deb|0|c++ cmake msgfmt|1|run it on Debian|"
)
n=0
for row in "${cases[@]}"; do
    IFS='|' read -r manager mode status commands want_exit want_text unwanted <<< "$row"
    n=$((n + 1))
    dir=$WORK/bin$n
    # shellcheck disable=SC2086
    fake_path "$dir" "$manager" "$status" $commands
    got=0
    out=$(PATH=$dir "$dir/bash" "$SCRIPT" "$mode" 2>&1) || got=$?
    what="$manager, $mode, pkg-config $status, commands '$commands'"
    [ "$got" -eq "$want_exit" ] || fail "$what: exit $got, expected $want_exit: $out"
    IFS=';' read -r -a wanted <<< "$want_text"
    for text in "${wanted[@]}"; do
        [[ "$out" == *"$text"* ]] || fail "$what: '$text' missing from: $out"
    done
    [ -z "$unwanted" ] || [[ "$out" != *"$unwanted"* ]] || fail "$what: '$unwanted' printed: $out"
done
echo "install-deps on dnf and pacman: $n cases OK"
