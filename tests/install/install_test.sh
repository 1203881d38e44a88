#!/bin/sh
# install_test.sh INSTALL_SH PRESETS_DIR WORKDIR
# The tarball's install.sh run as its user runs it, against homes made under
# WORKDIR (never the real one), from an unpacked folder whose bundles hold
# stand-in files: what it installs, replaces and removes, and what it must
# leave alone. Prints one line a case; exits 1 when any failed, keeping
# WORKDIR to look at, and removes WORKDIR when all passed.
set -u
script=$1 presetSource=$2 work=$3
rm -rf "$work"
mkdir -p "$work/homes"
work=$(cd "$work" && pwd)

# An unpacked release: $1 is its folder, $2 what its binaries say.
unpacked() {
    mkdir -p "$1/Tidewell.vst3/Contents/x86_64-linux" "$1/Tidewell.vst3/Contents/Resources" \
        "$1/Tidewell.lv2" "$1/presets"
    printf 'module %s\n' "$2" >"$1/Tidewell.vst3/Contents/x86_64-linux/Tidewell.so"
    printf '{ "version": "%s" }\n' "$2" >"$1/Tidewell.vst3/Contents/Resources/moduleinfo.json"
    printf 'dsp %s\n' "$2" >"$1/Tidewell.lv2/Tidewell.so"
    printf 'ui %s\n' "$2" >"$1/Tidewell.lv2/TidewellUI.so"
    printf '# manifest %s\n' "$2" >"$1/Tidewell.lv2/manifest.ttl"
    printf '# tidewell %s\n' "$2" >"$1/Tidewell.lv2/tidewell.ttl"
    cp "$presetSource"/*.vstpreset "$1/presets/"
    cp "$script" "$1/install.sh"
}
unpacked "$work/one" 1.0.1
unpacked "$work/two" 1.0.2

failures=0
fail() {
    echo "  FAIL: $*"
    failures=$((failures + 1))
}
# A fresh home for the case named $1, in $home: its name, which holds
# spaces, commas and colons, with / made _.
fresh() {
    home=$work/homes/$(printf '%s' "$1" | tr / _)
    mkdir -p "$home"
    echo "$1"
}
run() { # run HOME ARGS...: install.sh from ./one, output in $out
    h=$1
    shift
    out=$(cd "$work" && HOME=$h sh one/install.sh "$@" 2>&1)
}
# Everything below $1, one relative path a line.
tree() { (cd "$1" && find . -mindepth 1 | sort); }
installedTree='./.lv2
./.lv2/Tidewell.lv2
./.lv2/Tidewell.lv2/Tidewell.so
./.lv2/Tidewell.lv2/TidewellUI.so
./.lv2/Tidewell.lv2/manifest.ttl
./.lv2/Tidewell.lv2/tidewell.ttl
./.vst3
./.vst3/Tidewell.vst3
./.vst3/Tidewell.vst3/Contents
./.vst3/Tidewell.vst3/Contents/Resources
./.vst3/Tidewell.vst3/Contents/Resources/moduleinfo.json
./.vst3/Tidewell.vst3/Contents/x86_64-linux
./.vst3/Tidewell.vst3/Contents/x86_64-linux/Tidewell.so
./.vst3/presets
./.vst3/presets/Quillmoor
./.vst3/presets/Quillmoor/Tidewell
./.vst3/presets/Quillmoor/Tidewell/.tidewell-installed
./.vst3/presets/Quillmoor/Tidewell/Nudge +1 ms.vstpreset
./.vst3/presets/Quillmoor/Tidewell/Polarity flip.vstpreset
./.vst3/presets/Quillmoor/Tidewell/Pull -5 ms.vstpreset'

fresh "install twice, then uninstall: exactly its files, then none"
run "$home" || fail "install: $out"
run "$home" || fail "second install: $out"
[ "$(tree "$home")" = "$installedTree" ] || fail "installed tree:
$(tree "$home")"
cmp -s "$work/one/Tidewell.lv2/TidewellUI.so" "$home/.lv2/Tidewell.lv2/TidewellUI.so" || fail "UI not copied"
echo mine >"$home/.keep"
run "$home" --uninstall || fail "uninstall: $out"
[ "$(tree "$home")" = "./.keep" ] || fail "left after uninstall: $(tree "$home")"
run "$home" --uninstall && case $out in *"not installed"*) ;; *) fail "second uninstall: $out" ;; esac

fresh "a newline in HOME: refused, the folder its first line names untouched"
mkdir -p "$home/a" "$home/a
b"
echo precious >"$home/a/notes.txt"
run "$home/a
b" && fail "install accepted HOME with a newline"
run "$home/a
b" --uninstall
[ -f "$home/a/notes.txt" ] || fail "the user's $home/a/notes.txt is gone"
[ -z "$(tree "$home/a
b")" ] || fail "installed into a HOME with a newline"

fresh "a relative HOME: refused, nothing made in the current folder"
mkdir -p "$home/cwd/.vst3/Tidewell.vst3" "$home/cwd/sub"
echo theirs >"$home/cwd/.vst3/Tidewell.vst3/bundle.txt"
for h in . sub; do
    out=$(cd "$home/cwd" && HOME=$h sh "$work/one/install.sh" 2>&1) && fail "install accepted HOME=$h"
    out=$(cd "$home/cwd" && HOME=$h sh "$work/one/install.sh" --uninstall 2>&1) &&
        fail "uninstall accepted HOME=$h"
done
[ "$(tree "$home/cwd")" = "./.vst3
./.vst3/Tidewell.vst3
./.vst3/Tidewell.vst3/bundle.txt
./sub" ] || fail "the current folder changed: $(tree "$home/cwd")"

# A target that is not a folder stops the install before anything is made.
for blocker in .vst3 .lv2 .vst3/presets .vst3/presets/Quillmoor/Tidewell .vst3/Tidewell.vst3 \
    .lv2/Tidewell.lv2; do
    fresh "$blocker is a file: refused, nothing made"
    mkdir -p "$home/$(dirname "$blocker")"
    echo mine >"$home/$blocker"
    before=$(tree "$home")
    run "$home" && fail "install went ahead"
    case $out in *"$home/$blocker"*) ;; *) fail "the message does not name $blocker: $out" ;; esac
    [ "$(tree "$home")" = "$before" ] || fail "made: $(tree "$home")"
    [ "$(cat "$home/$blocker")" = mine ] || fail "$blocker changed"
done

fresh "the user's files in the installed folders: kept and named by uninstall"
run "$home" || fail "install: $out"
echo notes >"$home/.vst3/Tidewell.vst3/notes.txt"
mkdir "$home/.lv2/Tidewell.lv2/mine" && echo mine >"$home/.lv2/Tidewell.lv2/mine/extra.ttl"
echo edited >"$home/.vst3/presets/Quillmoor/Tidewell/Nudge +1 ms.vstpreset"
echo own >"$home/.vst3/presets/Quillmoor/Tidewell/My sound.vstpreset"
run "$home" && fail "reinstall replaced a bundle holding the user's files"
for f in .vst3/Tidewell.vst3/notes.txt .lv2/Tidewell.lv2/mine/extra.ttl \
    "Quillmoor/Tidewell/Nudge +1 ms.vstpreset"; do
    case $out in *"$f"*) ;; *) fail "reinstall's refusal does not name $f: $out" ;; esac
done
[ "$(cat "$home/.vst3/presets/Quillmoor/Tidewell/Nudge +1 ms.vstpreset")" = edited ] ||
    fail "reinstall overwrote the edited preset"
run "$home" --uninstall || fail "uninstall: $out"
[ "$(tree "$home")" = "./.lv2
./.lv2/Tidewell.lv2
./.lv2/Tidewell.lv2/mine
./.lv2/Tidewell.lv2/mine/extra.ttl
./.vst3
./.vst3/Tidewell.vst3
./.vst3/Tidewell.vst3/notes.txt
./.vst3/presets
./.vst3/presets/Quillmoor
./.vst3/presets/Quillmoor/Tidewell
./.vst3/presets/Quillmoor/Tidewell/My sound.vstpreset
./.vst3/presets/Quillmoor/Tidewell/Nudge +1 ms.vstpreset" ] || fail "after uninstall: $(tree "$home")"
for f in Tidewell.vst3/notes.txt Tidewell.lv2/mine/extra.ttl "My sound.vstpreset" "Nudge +1 ms.vstpreset"; do
    case $out in *"$f"*) ;; *) fail "uninstall does not name $f: $out" ;; esac
done

fresh "a manifest naming other files: uninstall removes only its own"
run "$home" || fail "install: $out"
echo precious >"$home/precious.txt"
mkdir "$home/empty"
sum=$(sha256sum <"$home/precious.txt" | cut -c1-64)
manifest=$home/.vst3/presets/Quillmoor/Tidewell/.tidewell-installed
printf 'file %s %s\nfile %s %s\nfile %s\ndir %s\n' "$sum" "$home/precious.txt" \
    "$sum" "$home/.vst3/Tidewell.vst3/../../precious.txt" "$home/precious.txt" "$home/empty" >>"$manifest"
run "$home" --uninstall || fail "uninstall: $out"
[ "$(tree "$home")" = "./empty
./precious.txt" ] || fail "after uninstall: $(tree "$home")"

fresh "an upgrade over 1.0.0's install (its manifest lists whole bundles), then uninstall"
unpacked "$work/old" 1.0.0
mkdir -p "$home/.vst3/presets/Quillmoor/Tidewell" "$home/.lv2"
cp -R "$work/old/Tidewell.vst3" "$home/.vst3/"
cp -R "$work/old/Tidewell.lv2" "$home/.lv2/"
cp "$work/old/presets/"*.vstpreset "$home/.vst3/presets/Quillmoor/Tidewell/"
{
    echo "# Written by Tidewell's install.sh; its --uninstall removes these."
    echo "file $home/.vst3/Tidewell.vst3"
    echo "file $home/.lv2/Tidewell.lv2"
    for p in "$work/old/presets/"*.vstpreset; do
        echo "file $home/.vst3/presets/Quillmoor/Tidewell/$(basename "$p")"
    done
    for d in .lv2 .vst3 .vst3/presets .vst3/presets/Quillmoor .vst3/presets/Quillmoor/Tidewell; do
        echo "dir $home/$d"
    done
} >"$home/.vst3/presets/Quillmoor/Tidewell/.tidewell-installed"
run "$home" || fail "upgrade: $out"
grep -q 1.0.1 "$home/.lv2/Tidewell.lv2/Tidewell.so" || fail "upgrade left the old LV2 binary"
[ "$(tree "$home")" = "$installedTree" ] || fail "upgraded tree: $(tree "$home")"
run "$home" --uninstall || fail "uninstall: $out"
[ -z "$(tree "$home")" ] || fail "left after uninstall: $(tree "$home")"

fresh "bundles put there by hand, no manifest: uninstall removes only files equal to its own"
mkdir -p "$home/.vst3" "$home/.lv2"
cp -R "$work/one/Tidewell.vst3" "$home/.vst3/"
cp -R "$work/two/Tidewell.lv2" "$home/.lv2/"
run "$home" --uninstall || fail "uninstall: $out"
[ "$(tree "$home")" = "./.lv2
./.lv2/Tidewell.lv2
./.lv2/Tidewell.lv2/Tidewell.so
./.lv2/Tidewell.lv2/TidewellUI.so
./.lv2/Tidewell.lv2/manifest.ttl
./.lv2/Tidewell.lv2/tidewell.ttl
./.vst3" ] || fail "after uninstall: $(tree "$home")"

fresh "two installs at once, six rounds: both succeed, one whole install"
run "$home" || fail "install: $out"
round=1
while [ $round -le 6 ]; do
    (cd "$work" && HOME=$home sh one/install.sh >"$home.1" 2>&1) &
    first=$!
    (cd "$work" && HOME=$home sh two/install.sh >"$home.2" 2>&1) &
    second=$!
    wait $first || fail "round $round: the first failed: $(cat "$home.1")"
    wait $second || fail "round $round: the second failed: $(cat "$home.2")"
    [ "$(tree "$home")" = "$installedTree" ] || fail "round $round: $(tree "$home")"
    round=$((round + 1))
done
run "$home" --uninstall || fail "uninstall: $out"
[ -z "$(tree "$home")" ] || fail "left after uninstall: $(tree "$home")"

if [ $failures -gt 0 ]; then
    echo "$failures failures (the homes stay in $work)"
    exit 1
fi
# The stand-in bundles are no plug-ins: left in the build tree, they would be
# taken for one by whatever looks there for Tidewell.vst3 (a validator, a
# host's scan).
rm -rf "$work"
echo "all cases passed"
