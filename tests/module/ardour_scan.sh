#!/bin/sh
# ardour_scan.sh BUNDLE WORKDIR
# Lets Ardour's VST 3 scanner load the bundle. The scanner exits 0 even when
# a bundle is broken, so its output decides: it must name the plug-in and its
# class id and report no error. Exit 77 (skipped) when Ardour is not
# installed, except in CI (CI set to anything), where that fails.
bundle=$1
work=$2
scanner_dir=/usr/lib/ardour7
scanner=$scanner_dir/ardour-vst3-scanner
if [ ! -x "$scanner" ]; then
    if [ -n "${CI:-}" ]; then
        echo "FAIL: $scanner not found (Debian package ardour; scripts/install-deps installs it)"
        exit 1
    fi
    echo "SKIPPED: $scanner not found (Debian package ardour)"
    exit 77
fi
rm -rf "$work"
mkdir -p "$work"
# The scanner writes its cache below XDG_CACHE_HOME: keep it out of the user's home.
out=$(env XDG_CACHE_HOME="$work" HOME="$work" LD_LIBRARY_PATH="$scanner_dir" \
    "$scanner" -v -f "$bundle" 2>&1)
status=$?
printf '%s\n' "$out"
fail=0
if [ $status -ne 0 ]; then
    echo "FAIL: scanner exited with $status"
    fail=1
fi
if printf '%s\n' "$out" | grep -Eiq 'error|warning|cannot|not a valid|fail'; then
    echo "FAIL: the scanner reported a problem"
    fail=1
fi
for expected in 'Found Plugin: Tidewell' 'uid="E17D4779550E4A5B9B35DC45D320595F"' \
    'name="Tidewell" vendor="Quillmoor" category="Fx"' 'n_inputs="2" n_outputs="2"'; do
    if ! printf '%s\n' "$out" | grep -Fq "$expected"; then
        echo "FAIL: missing from the scanner's report: $expected"
        fail=1
    fi
done
exit $fail
