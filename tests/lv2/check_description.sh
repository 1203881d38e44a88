#!/bin/sh
# Tidewell.lv2 as Debian's LV2 tools see it: sord_validate against the LV2
# schemas finds nothing, lv2ls lists the plug-in, lv2info shows its ports,
# latency and presets, and lv2apply renders the click track with the offset.
# Usage: check_description.sh BUNDLE RENDER_EXE URI [SANITIZED]
# A sanitized binary cannot load into the uninstrumented lv2apply: with
# SANITIZED=ON that step is left out.
set -eu
bundle=$1 render=$2 uri=$3 sanitized=${4:-OFF}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A search path holding this bundle alone.
mkdir "$work/path"
ln -s "$(cd "$bundle" && pwd)" "$work/path/Tidewell.lv2"
export LV2_PATH="$work/path"

# The schema bundles: the ones without a binary of their own.
schemas=""
for b in /usr/lib/lv2/*.lv2; do
    ls "$b"/*.so >/dev/null 2>&1 && continue
    schemas="$schemas $(ls "$b"/*.ttl)"
done
# shellcheck disable=SC2086
sord_validate $schemas "$bundle"/*.ttl >"$work/validate.txt" 2>&1 || true
cat "$work/validate.txt"
grep -q '^Found 0 errors' "$work/validate.txt" || fail "sord_validate found errors"
grep -qi 'warning' "$work/validate.txt" && fail "sord_validate warned"

[ "$(lv2ls)" = "$uri" ] || fail "lv2ls lists: $(lv2ls)"

lv2info "$uri" >"$work/info.txt"
cat "$work/info.txt"
expect() { grep -q -- "$1" "$work/info.txt" || fail "lv2info shows no \"$1\""; }
expect 'Has latency: *yes, reported by port 8'
for symbol in in_l in_r out_l out_r enabled offset fine_offset gain latency sc_l sc_r detect \
    detected_offset detected_samples detected_polarity match detect_state listening; do
    expect "Symbol: *$symbol\$"
done
expect 'http://lv2plug.in/ns/lv2core#isSideChain'
expect '11 = "Cancelled"'
expect 'Designation: *http://lv2plug.in/ns/lv2core#enabled'
expect 'Designation: *http://lv2plug.in/ns/lv2core#latency'
expect 'Minimum: *-10.000000'
expect 'Maximum: *10.000000'
for preset in 'Pull -5 ms' 'Polarity flip' 'Nudge +1 ms'; do
    expect "^[[:space:]]*$preset\$"
done
expect "Class: *http://lv2plug.in/ns/extensions/ui#X11UI"

if [ "$sanitized" = ON ]; then
    echo "all checks passed (lv2apply left out: sanitized build)"
    exit 0
fi
# lv2apply keeps the latency in its output: 528 + 264 samples at 48 kHz.
# It feeds one file to every audio input, the side-chain's too: a mono
# file, which it maps to all of them.
"$render" --make-clicks "$work/clicks.wav"
"$(dirname "$0")/../../scripts/mono-wav" "$work/clicks.wav" "$work/mono.wav"
lv2apply -i "$work/mono.wav" -o "$work/applied.wav" -c offset 5 -c fine_offset 0.5 "$uri"
shift=$("$render" --measure "$work/mono.wav" "$work/applied.wav")
echo "lv2apply: $shift"
[ "$shift" = "Shift: +792 samples (+16.500 ms at 48000 Hz)" ] || fail "lv2apply shift: $shift"
echo "all checks passed"
