#!/bin/sh
# Installs Tidewell from this folder: the VST 3 and LV2 plug-ins where hosts
# look for them and the factory presets where VST 3 hosts list them.
#
#   ./install.sh                 for you: ~/.vst3, ~/.lv2, ~/.vst3/presets/Quillmoor/Tidewell
#   sudo ./install.sh --system   for everyone: /usr/lib/vst3, /usr/lib/lv2,
#                                /usr/share/vst3/presets/Quillmoor/Tidewell
#   ./install.sh --uninstall     removes what it installed (add --system for a
#                                system-wide install)
#
# Running it again replaces the installed copy. What it creates is listed in a
# manifest beside the presets, so --uninstall removes exactly that and leaves
# anything of yours alone.
set -eu

prog=install.sh
system=no
action=install
for arg in "$@"; do
    case $arg in
    --system) system=yes ;;
    --uninstall) action=uninstall ;;
    -h | --help)
        sed -n '2,13s/^# \{0,1\}//p' "$0"
        exit 0
        ;;
    *)
        echo "$prog: unknown option '$arg' (try --help)" >&2
        exit 2
        ;;
    esac
done

here=$(cd "$(dirname "$0")" && pwd)
if [ $system = yes ]; then
    plugins=/usr/lib/vst3
    lv2plugins=/usr/lib/lv2
    presets=/usr/share/vst3/presets/Quillmoor/Tidewell
else
    if [ -z "${HOME:-}" ]; then
        echo "$prog: HOME is not set, so there is no ~/.vst3 to install into" >&2
        exit 1
    fi
    plugins=$HOME/.vst3
    lv2plugins=$HOME/.lv2
    presets=$HOME/.vst3/presets/Quillmoor/Tidewell
fi
bundle=$plugins/Tidewell.vst3
lv2bundle=$lv2plugins/Tidewell.lv2
manifest=$presets/.tidewell-installed

# The nearest existing folder on the way to $1: where a new folder would be made.
existing() {
    d=$1
    while [ ! -d "$d" ]; do d=$(dirname "$d"); done
    printf '%s\n' "$d"
}

# Every change needs write access to these folders and files; check them all
# before the first change, so a refusal leaves nothing half done.
need_write() {
    for d in "$@"; do
        if [ -e "$d" ] && [ ! -w "$d" ]; then
            echo "$prog: no permission to write to $d; nothing was changed." >&2
            if [ $system = yes ]; then
                echo "$prog: the system-wide folders belong to root: run it with sudo, or without --system to install just for yourself." >&2
            fi
            exit 1
        fi
    done
}

# What an install or uninstall writes to or removes: the folders new things go
# into, and what is already there.
check_access() {
    set -- "$(existing "$plugins")" "$(existing "$lv2plugins")" "$(existing "$presets")" "$manifest"
    for b in "$bundle" "$lv2bundle"; do
        [ -d "$b" ] || continue
        locked=$(find "$b" -type d | while IFS= read -r d; do
            [ -w "$d" ] || printf '%s\n' "$d"
        done | head -n 1)
        [ -z "$locked" ] || set -- "$@" "$locked"
    done
    for p in "$here"/presets/*.vstpreset; do
        set -- "$@" "$presets/$(basename "$p")"
    done
    need_write "$@"
}

uninstall() {
    if [ ! -e "$bundle" ] && [ ! -e "$lv2bundle" ] && [ ! -e "$manifest" ]; then
        echo "Tidewell is not installed in $plugins."
        return 0
    fi
    check_access
    if [ -f "$manifest" ]; then
        files=$(sed -n 's/^file //p' "$manifest")
        dirs=$(sed -n 's/^dir //p' "$manifest")
    else
        # Installed some other way: our own bundle and presets, nothing else.
        files=$(cd "$here/presets" && for p in *.vstpreset; do printf '%s\n' "$presets/$p"; done)
        files="$bundle
$lv2bundle
$files"
        dirs=$presets
    fi
    echo "$files" | while IFS= read -r f; do
        [ -n "$f" ] && rm -rf -- "$f"
    done
    rm -f -- "$manifest"
    # Folders the install made, deepest first, if nothing else is in them now.
    echo "$dirs" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2- | while IFS= read -r d; do
        [ -n "$d" ] && rmdir -- "$d" 2>/dev/null || true
    done
    echo "Removed Tidewell from $plugins and $lv2plugins and its presets from $presets."
}

install_all() {
    [ -f "$here/Tidewell.vst3/Contents/x86_64-linux/Tidewell.so" ] &&
        [ -f "$here/Tidewell.lv2/Tidewell.so" ] || {
        echo "$prog: no Tidewell.vst3 and Tidewell.lv2 next to $prog; run it from the unpacked folder." >&2
        exit 1
    }
    check_access

    # Folders this install makes, added to those an earlier install made.
    made=$( [ -f "$manifest" ] && sed -n 's/^dir //p' "$manifest" || true)
    for d in "$plugins" "$lv2plugins" "$presets"; do
        missing=""
        while [ ! -d "$d" ]; do
            missing="$d
$missing"
            d=$(dirname "$d")
        done
        made="$made
$missing"
    done

    staged=$plugins/.Tidewell.vst3.new.$$
    lv2staged=$lv2plugins/.Tidewell.lv2.new.$$
    trap 'rm -rf -- "$staged" "$lv2staged"' EXIT
    trap 'exit 1' INT TERM HUP
    mkdir -p -- "$plugins" "$lv2plugins" "$presets"
    # Each new bundle is copied whole before the old one is replaced, so a
    # host never finds half of one.
    cp -R -- "$here/Tidewell.vst3" "$staged"
    cp -R -- "$here/Tidewell.lv2" "$lv2staged"
    chmod -R u+rwX,go+rX,go-w -- "$staged" "$lv2staged"
    rm -rf -- "$bundle" "$lv2bundle"
    mv -- "$staged" "$bundle"
    mv -- "$lv2staged" "$lv2bundle"

    {
        echo "# Written by Tidewell's install.sh; its --uninstall removes these."
        echo "file $bundle"
        echo "file $lv2bundle"
        for p in "$here"/presets/*.vstpreset; do
            cp -- "$p" "$presets/"
            chmod 644 -- "$presets/$(basename "$p")"
            echo "file $presets/$(basename "$p")"
        done
        printf '%s\n' "$made" | sed '/^$/d' | sort -u | sed 's/^/dir /'
    } >"$manifest.new"
    mv -- "$manifest.new" "$manifest"
    echo "Installed Tidewell.vst3 into $plugins, Tidewell.lv2 into $lv2plugins and the presets into $presets."
}

if [ $action = uninstall ]; then uninstall; else install_all; fi
