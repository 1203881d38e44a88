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
# Running it again replaces the installed copy. Every file it installs is
# listed with its checksum in a manifest beside the presets: --uninstall
# removes those still as installed and the folders it made once they are
# empty, and names whatever else it leaves. It changes nothing when a target
# is no folder, cannot be written or holds files it did not install.
set -eu
# Byte-wise matching: a control character is one whatever the user's locale.
LC_ALL=C
export LC_ALL

prog=install.sh
system=no
action=install
for arg in "$@"; do
    case $arg in
    --system) system=yes ;;
    --uninstall) action=uninstall ;;
    -h | --help)
        sed -n '2,15s/^# \{0,1\}//p' "$0"
        exit 0
        ;;
    *)
        echo "$prog: unknown option '$arg' (try --help)" >&2
        exit 2
        ;;
    esac
done

die() {
    echo "$prog: $*" >&2
    exit 1
}

here=$(cd "$(dirname "$0")" && pwd)
if [ $system = yes ]; then
    plugins=/usr/lib/vst3
    lv2plugins=/usr/lib/lv2
    presets=/usr/share/vst3/presets/Quillmoor/Tidewell
    lockon=/usr
else
    # The manifest holds one absolute path a line, and uninstalling trusts only
    # paths below this HOME: a relative HOME would point somewhere else on the
    # next run, a newline would split a line.
    case ${HOME:-} in
    "") die "HOME is not set, so there is no ~/.vst3 to install into" ;;
    *[[:cntrl:]]*) die "HOME holds a control character (a newline, a tab); set it to your home folder" ;;
    /*) ;;
    *) die "HOME ($HOME) is not an absolute path; set it to your home folder" ;;
    esac
    case $HOME/ in
    */./* | */../*) die "HOME ($HOME) goes through . or ..; set it to your home folder" ;;
    esac
    [ -d "$HOME" ] || die "HOME ($HOME) is not a folder"
    home=$HOME
    while [ "${home%/}" != "$home" ]; do home=${home%/}; done
    plugins=$home/.vst3
    lv2plugins=$home/.lv2
    presets=$home/.vst3/presets/Quillmoor/Tidewell
    lockon=$HOME
fi
bundle=$plugins/Tidewell.vst3
lv2bundle=$lv2plugins/Tidewell.lv2
manifest=$presets/.tidewell-installed

command -v sha256sum >/dev/null 2>&1 || die "needs sha256sum (GNU coreutils or busybox); nothing was changed."

# One install.sh at a time for this HOME (or system-wide): a second waits.
# flock is part of util-linux, on every Linux desktop; without it, no lock.
if command -v flock >/dev/null 2>&1; then
    exec 9<"$lockon"
    if ! flock -n 9; then
        echo "Waiting for another $prog to finish..."
        flock 9
    fi
fi

# "CHECKSUM PATH" for each regular file below folder $1, PATH relative to it.
sums_in() {
    (cd "$1" && find . -type f -exec sha256sum -- {} +) | while IFS= read -r l; do
        printf '%s %s\n' "${l%%  *}" "${l#*  ./}"
    done
}

# "CHECKSUM PATH" for each path read that is a regular file (not a link).
sums_of() {
    while IFS= read -r f; do
        if [ -f "$f" ] && [ ! -L "$f" ]; then printf '%s\0' "$f"; fi
    done | xargs -0 -r sha256sum -- | while IFS= read -r l; do
        printf '%s %s\n' "${l%%  *}" "${l#*  }"
    done
}

# Of the "CHECKSUM PATH" lines read, the paths that are (ours) or are not
# (others) files install.sh put there, unchanged: listed in $owned with that
# checksum, or by name with "*".
pick() {
    OWNED=$owned awk -v want="$1" '
        BEGIN { n = split(ENVIRON["OWNED"], a, "\n"); for (i = 1; i <= n; i++) own[a[i]] = 1 }
        { p = substr($0, 66); mine = ($0 in own) || (("* " p) in own)
          if ((want == "ours") == mine) print p }'
}

# The nearest existing folder on the way to $1: where a new folder would be made.
existing() {
    d=$1
    while [ ! -d "$d" ]; do d=$(dirname "$d"); done
    printf '%s\n' "$d"
}

# Everything on the way to the folders that hold what is installed must be a
# folder: checked for all of them before the first one is made.
check_targets() {
    for t in "$plugins" "$lv2plugins" "$presets"; do
        d=$t
        while [ ! -d "$d" ]; do
            if [ -e "$d" ] || [ -L "$d" ]; then
                die "$d is in the way: it is not a folder. Nothing was changed."
            fi
            d=$(dirname "$d")
        done
    done
    for b in "$bundle" "$lv2bundle"; do
        if [ -L "$b" ] || { [ -e "$b" ] && [ ! -d "$b" ]; }; then
            die "$b is in the way: it is not a folder install.sh made. Nothing was changed."
        fi
    done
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
        set -- "$@" "$presets/${p##*/}"
    done
    need_write "$@"
}

# The files and folders of this folder's bundles, relative to each bundle.
bundle_files() { (cd "$here/$1" && find . ! -type d | sed 's|^\./||' | sort); }
bundle_dirs() { (cd "$here/$1" && find . -mindepth 1 -type d | sed 's|^\./||' | sort); }
# Each line read, with $1 before it (a path may hold any character sed minds).
prefix() { while IFS= read -r x; do printf '%s%s\n' "$1" "$x"; done; }

# A path the manifest may name: below one of the bundles or directly in the
# presets folder, with no . or .. on the way.
allowed() {
    case $1 in
    */./* | */../* | */. | */..) return 1 ;;
    "$bundle"/* | "$lv2bundle"/*) return 0 ;;
    "$presets"/*/*) return 1 ;;
    "$presets"/*) return 0 ;;
    esac
    return 1
}

# This folder's files, as "CHECKSUM PATH" where they are installed.
ours_here() {
    sums_in "$here/Tidewell.vst3" | while IFS= read -r l; do printf '%s %s/%s\n' "${l%% *}" "$bundle" "${l#* }"; done
    sums_in "$here/Tidewell.lv2" | while IFS= read -r l; do printf '%s %s/%s\n' "${l%% *}" "$lv2bundle" "${l#* }"; done
    sums_in "$here/presets" | while IFS= read -r l; do
        case $l in *.vstpreset) printf '%s %s/%s\n' "${l%% *}" "$presets" "${l#* }" ;; esac
    done
}

# What counts as installed by install.sh, one "CHECKSUM PATH" a line (CHECKSUM
# "*": known by name only). From the manifest; one that 1.0.0 wrote lists
# whole bundles and has no checksums, so their files are known by the names a
# Tidewell bundle holds. With no manifest, files equal to this folder's are.
owned() {
    if [ -f "$manifest" ]; then
        sed -n 's|^file \([0-9a-f]\{64\}\) \(/.*\)$|\1 \2|p' "$manifest"
        sed -n 's|^file \(/.*\)$|\1|p' "$manifest" | while IFS= read -r p; do
            case $p in
            "$bundle") bundle_files Tidewell.vst3 | prefix "* $bundle/" ;;
            "$lv2bundle") bundle_files Tidewell.lv2 | prefix "* $lv2bundle/" ;;
            "$presets"/*.vstpreset) printf '* %s\n' "$p" ;;
            esac
        done
    else
        ours_here
    fi | while IFS= read -r line; do
        if allowed "${line#* }"; then printf '%s\n' "$line"; fi
    done
}

# A folder the manifest may name: a bundle's, or one on the way to where
# things are installed.
dir_allowed() {
    case $1 in
    */./* | */../* | */. | */..) return 1 ;;
    esac
    for t in "$plugins" "$lv2plugins" "$presets" "$bundle" "$lv2bundle"; do
        [ "$1" != "$t" ] || return 0
        case $t in "$1"/*) return 0 ;; esac
    done
    allowed "$1"
}

# Folders the manifest says install.sh made (and, for a manifest without
# them, the folders of the bundles).
owned_dirs() {
    if [ -f "$manifest" ] && grep -q '^file [0-9a-f]\{64\} ' "$manifest"; then
        sed -n 's|^dir \(/.*\)$|\1|p' "$manifest"
    else
        [ ! -f "$manifest" ] || sed -n 's|^dir \(/.*\)$|\1|p' "$manifest"
        bundle_dirs Tidewell.vst3 | prefix "$bundle/"
        bundle_dirs Tidewell.lv2 | prefix "$lv2bundle/"
        printf '%s\n%s\n' "$bundle" "$lv2bundle"
    fi | while IFS= read -r d; do
        if dir_allowed "$d"; then printf '%s\n' "$d"; fi
    done
}

# Files in the installed bundles and preset slots that install.sh did not
# put there or that changed since: each line one path. A preset equal to this
# folder's may be replaced.
foreign() {
    {
        for b in "$bundle" "$lv2bundle"; do
            if [ -d "$b" ]; then find "$b" -type f; fi
        done
        for p in "$here"/presets/*.vstpreset; do
            printf '%s\n' "$presets/${p##*/}"
        done
    } | sums_of | (owned="$owned
$(ours_here | grep -F " $presets/")" && pick others)
    for b in "$bundle" "$lv2bundle"; do
        if [ -d "$b" ]; then find "$b" ! -type d ! -type f; fi
    done
    for p in "$here"/presets/*.vstpreset; do
        t=$presets/${p##*/}
        if [ -L "$t" ] || { [ -e "$t" ] && [ ! -f "$t" ]; }; then printf '%s\n' "$t"; fi
    done
}

uninstall() {
    if [ ! -e "$bundle" ] && [ ! -e "$lv2bundle" ] && [ ! -e "$manifest" ]; then
        echo "Tidewell is not installed in $plugins."
        return 0
    fi
    check_access
    owned=$(owned)
    printf '%s\n' "$owned" | while IFS= read -r line; do printf '%s\n' "${line#* }"; done |
        sums_of | pick ours | while IFS= read -r f; do rm -f -- "$f"; done
    dirs=$(owned_dirs)
    rm -f -- "$manifest"
    # Folders the install made, deepest first, once nothing else is in them.
    printf '%s\n' "$dirs" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2- | while IFS= read -r d; do
        rmdir -- "$d" 2>/dev/null || true
    done
    echo "Removed Tidewell from $plugins and $lv2plugins and its presets from $presets."
    left=$(for b in "$bundle" "$lv2bundle"; do [ ! -d "$b" ] || find "$b" ! -type d; done
        [ ! -d "$presets" ] || find "$presets" -mindepth 1 -maxdepth 1 ! -type d
        printf '%s\n' "$owned" | while IFS= read -r line; do
            f=${line#* }
            [ -z "$f" ] || { [ ! -e "$f" ] && [ ! -L "$f" ]; } || printf '%s\n' "$f"
        done)
    if [ -n "$left" ]; then
        echo "Left in place, as install.sh did not install them or they changed since it did:"
        printf '%s\n' "$left" | sort -u | sed 's/^/  /'
    fi
}

# Puts the copy staged at $1 where $2 is, replacing it (already checked to be
# all install.sh's): the old one is moved aside first, so a host finds either
# bundle whole.
swap_in() {
    aside=${2%/*}/.${2##*/}.old.$$
    if [ -d "$2" ]; then mv -- "$2" "$aside"; fi
    if ! mv -- "$1" "$2"; then
        [ ! -d "$aside" ] || mv -- "$aside" "$2"
        exit 1
    fi
    rm -rf -- "$aside"
}

# The manifest's lines for bundle $1, staged at $2, to go to $3.
entries_of() {
    printf 'dir %s\n' "$3"
    bundle_dirs "$1" | prefix "dir $3/"
    sums_in "$2" | while IFS= read -r l; do printf 'file %s %s/%s\n' "${l%% *}" "$3" "${l#* }"; done
}

install_all() {
    [ -f "$here/Tidewell.vst3/Contents/x86_64-linux/Tidewell.so" ] &&
        [ -f "$here/Tidewell.lv2/Tidewell.so" ] || {
        echo "$prog: no Tidewell.vst3 and Tidewell.lv2 next to $prog; run it from the unpacked folder." >&2
        exit 1
    }
    check_targets
    check_access
    owned=$(owned)
    others=$(foreign)
    if [ -n "$others" ]; then
        {
            echo "$prog: these were not installed by install.sh or changed since:"
            printf '%s\n' "$others" | sed 's/^/  /'
            echo "$prog: move them away and run it again; nothing was changed."
        } >&2
        exit 1
    fi

    # Folders this install makes, added to those an earlier install made.
    made=$([ ! -f "$manifest" ] || sed -n 's|^dir \(/.*\)$|\1|p' "$manifest")
    for d in "$plugins" "$lv2plugins" "$presets"; do
        while [ ! -d "$d" ]; do
            made="$made
$d"
            d=$(dirname "$d")
        done
    done

    staged=$plugins/.Tidewell.vst3.new.$$
    lv2staged=$lv2plugins/.Tidewell.lv2.new.$$
    newManifest=$manifest.new.$$
    trap 'rm -rf -- "$staged" "$lv2staged" "$newManifest"; rm -f -- "$presets"/.*.new.$$' EXIT
    trap 'exit 1' INT TERM HUP
    mkdir -p -- "$plugins" "$lv2plugins" "$presets"
    cp -R -- "$here/Tidewell.vst3" "$staged"
    cp -R -- "$here/Tidewell.lv2" "$lv2staged"
    chmod -R u+rwX,go+rX,go-w -- "$staged" "$lv2staged"

    entries=$(
        entries_of Tidewell.vst3 "$staged" "$bundle"
        entries_of Tidewell.lv2 "$lv2staged" "$lv2bundle"
        ours_here | grep -F " $presets/" | sed 's/^/file /'
        printf '%s\n' "$made" | sed '/^$/d' | sort -u | sed 's/^/dir /'
    )
    # Until everything is in place the manifest lists the old files and the
    # new: whichever a failure leaves, uninstall knows it.
    write_manifest() {
        {
            echo "# Written by Tidewell's install.sh; its --uninstall removes these files while they are as installed."
            printf '%s\n' "$@" | sed '/^$/d'
        } >"$newManifest"
        mv -f -- "$newManifest" "$manifest"
    }
    old=$([ ! -f "$manifest" ] || grep '^file ' "$manifest" || true)
    write_manifest "$entries" "$old"

    swap_in "$staged" "$bundle"
    swap_in "$lv2staged" "$lv2bundle"
    for p in "$here"/presets/*.vstpreset; do
        t=$presets/.${p##*/}.new.$$
        cp -- "$p" "$t"
        chmod 644 -- "$t"
        mv -f -- "$t" "$presets/${p##*/}"
    done
    write_manifest "$entries"
    echo "Installed Tidewell.vst3 into $plugins, Tidewell.lv2 into $lv2plugins and the presets into $presets."
}

if [ $action = uninstall ]; then uninstall; else install_all; fi
