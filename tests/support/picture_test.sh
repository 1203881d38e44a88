#!/bin/sh
# picture_test.sh PNG SIZE [CHECK...] -- COMMAND [ARGS...]
# Runs COMMAND, which writes the picture PNG, then checks the picture: its
# SIZE (WIDTHxHEIGHT) and the CHECKs of check_png.py beside this script. A
# picture left from an earlier run never passes for a new one.
png=$1 size=$2
shift 2
checks=""
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    checks="$checks
$1"
    shift
done
[ "${1:-}" = -- ] || { echo "picture_test.sh: no -- COMMAND" >&2; exit 2; }
shift
rm -f "$png"
"$@" || exit $?
IFS='
'
# shellcheck disable=SC2086 # one check a line
exec python3 "$(dirname "$0")/check_png.py" "$png" "$size" $checks
