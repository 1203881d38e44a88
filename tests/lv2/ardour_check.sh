#!/bin/sh
# ardour_check.sh BUNDLE RENDER_EXE URI WORKDIR SANITIZED
# Runs ardour_session.lua in Ardour's headless Lua host and checks what it
# saw: 528 samples of latency at 48 kHz, and the export with Tidewell at
# Offset 5 + Fine 0.5 ms lying +264 samples after the one without. Ardour
# 7.3's headless export corrupts its heap now and then while tearing its
# export channels down, with or without this plug-in (about one run in three
# on a loaded machine, seen as aborts in PortExportChannel's destructor), so
# a run that dies before printing everything is repeated, up to five times;
# the files and the printed figures decide. Exit 77 (skipped) without Ardour
# or when the plug-in was built with sanitizers (Ardour is not).
bundle=$1 render=$2 uri=$3 work=$4 sanitized=$5
lua=$(command -v ardour7-lua || true)
if [ -z "$lua" ]; then
    echo "SKIPPED: ardour7-lua not found (Debian package ardour)"
    exit 77
fi
if [ "$sanitized" = ON ]; then
    echo "SKIPPED: sanitized plug-in; Ardour is not built with sanitizers"
    exit 77
fi
attempt() {
    rm -rf "$work"
    mkdir -p "$work/path" "$work/export" "$work/home"
    ln -s "$(cd "$bundle" && pwd)" "$work/path/Tidewell.lv2"
    # Ardour's configuration and caches stay out of the user's home.
    env HOME="$work/home" XDG_CONFIG_HOME="$work/home" XDG_CACHE_HOME="$work/home" \
        LV2_PATH="$work/path" SESSION_DIR="$work/session" EXPORT_DIR="$work/export" \
        PLUGIN_URI="$uri" "$lua" "$(dirname "$0")/ardour_session.lua" >"$work/ardour.log" 2>&1
    echo "ardour7-lua exited with $?"
    grep -q '^exported with true$' "$work/ardour.log" && [ -s "$work/export/with.wav" ]
}
for n in 1 2 3 4 5; do
    if attempt; then break; fi
    echo "Ardour died before finishing (attempt $n)"
done
grep -v '^\[WARNING\]\|MP3' "$work/ardour.log"
fail=0
for expected in 'plug-in latency 528' 'track latency 528' 'exported with true'; do
    grep -q "^$expected\$" "$work/ardour.log" || { echo "FAIL: Ardour did not print: $expected"; fail=1; }
done
shift=$("$render" --measure "$work/export/without.wav" "$work/export/with.wav")
echo "$shift"
[ "$shift" = "Shift: +264 samples (+5.500 ms at 48000 Hz)" ] || { echo "FAIL: the export moved by $shift"; fail=1; }
exit $fail
