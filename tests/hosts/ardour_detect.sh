#!/bin/sh
# ardour_detect.sh LV2_BUNDLE VST3_BUNDLE ALIGN_EXE WORKDIR
# Detect in Ardour 7, both formats, run by hand: ardour_detect.lua builds a
# session whose second track is the first one SHIFT samples late (and
# inverted, for VST 3), sends the first into Tidewell's side-chain, switches
# Detect on from Ardour's own controls and exports both tracks.
#
# Ardour 7.3 reads a track whose plug-ins have latency that much ahead, so
# that its output comes out on time, and lines a side-chain up with the
# plug-in's output: the reference reaches Tidewell late by Tidewell's own
# latency (528 samples at 48 kHz), with a direct connection, a send before
# the reference's main output, a send before a latent plug-in on the
# reference, or another latent plug-in before Tidewell on the track.
# Tidewell knows Ardour (by its VST 3 host name, by its own LV2 features) and
# compares the track with the reference that much later. The script checks
# that Detect reports the move expected and the polarity, and that
# tidewell-align measures the exported track 0 samples off the exported
# reference. With another latent plug-in after Tidewell, Ardour 7.3 plays the
# track early by that plug-in's latency (unmoved, a copy 300 samples late is
# exported 228 early) and the reference reaches Tidewell that much later as
# well: Detect measures the move that lines up what Ardour plays, 228 samples
# (the last run). Ardour 7.3's headless export dies now and then while
# tearing its export channels down (see tests/lv2/ardour_check.sh), so a run
# that dies before exporting is repeated, up to five times. Exit 77 (skipped)
# without Ardour.
lv2=$1 vst3=$2 align=$3 work=$4
lua=$(command -v ardour7-lua || true)
if [ -z "$lua" ]; then
    echo "SKIPPED: ardour7-lua not found (Debian package ardour)"
    exit 77
fi
fail=0
check() { # FORMAT PLUGIN SHIFT INVERT EXPECTED [EXTRA]
    dir="$work/$1$6"
    for n in 1 2 3 4 5; do
        rm -rf "$dir"
        mkdir -p "$dir/lv2" "$dir/home/.vst3" "$dir/export"
        ln -s "$(cd "$lv2" && pwd)" "$dir/lv2/Tidewell.lv2"
        ln -s "$(cd "$vst3" && pwd)" "$dir/home/.vst3/Tidewell.vst3"
        # Ardour finds VST 3 plug-ins through its scanner's cache; all of its
        # configuration and caches stay out of the user's home.
        env HOME="$dir/home" XDG_CACHE_HOME="$dir/home/.cache" LD_LIBRARY_PATH=/usr/lib/ardour7 \
            /usr/lib/ardour7/ardour-vst3-scanner -f "$dir/home/.vst3/Tidewell.vst3" >/dev/null 2>&1
        env HOME="$dir/home" XDG_CONFIG_HOME="$dir/home" XDG_CACHE_HOME="$dir/home/.cache" \
            LV2_PATH="$dir/lv2" SESSION_DIR="$dir/session" EXPORT_DIR="$dir/export" \
            FORMAT="$1" PLUGIN="$2" SHIFT="$3" INVERT="$4" EXTRA="$6" \
            "$lua" "$(dirname "$0")/ardour_detect.lua" >"$dir/ardour.log" 2>&1
        grep -q '^exported track true$' "$dir/ardour.log" && break
        echo "$1: Ardour died before finishing (attempt $n)"
    done
    echo "== $1, track $3 samples late, inverted: $4${6:+, a second latent plug-in $6}"
    grep -v '^\[WARNING\]\|MP3\|queue call-slot\|MIDI buffer\|pool trash' "$dir/ardour.log"
    grep -q '^state Found$' "$dir/ardour.log" || { echo "FAIL: $1: Detect found nothing"; fail=1; }
    polarity=normal
    [ "$4" = 1 ] && polarity=inverted
    expected="$5 samples, polarity $polarity"
    grep -q "ms, $expected," "$dir/ardour.log" ||
        { echo "FAIL: $1: expected Detect to report $expected"; fail=1; }
    echo "tidewell-align on the export:"
    "$align" "$dir/export/reference.wav" "$dir/export/track.wav" --json | tee "$dir/align.json"
    grep -q '"offsetSamples":0,' "$dir/align.json" ||
        { echo "FAIL: $1: the exported track is not on the reference"; fail=1; }
}
check LV2 https://tidewell.invalid/lv2/tidewell 240 0 -240
check VST3 Tidewell 173 1 -173
check LV2 https://tidewell.invalid/lv2/tidewell 100 1 -100 before
# Latency after Tidewell on the track: Ardour plays the track 528 early.
check VST3 Tidewell 300 0 228 after
exit $fail
