#!/usr/bin/env bash
# The built programs answer --help, --version and a wrong option without a
# display: no X server is named and the toolkit is told to use one, so any
# attempt at a window ends the program with an error instead.
#   commandline.sh VESKOR22 VSKDUMP VERSION
set -uo pipefail
veskor22=$1 vskdump=$2 version=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
fail=0
check() {  # check WHAT EXPECTED-CODE STDOUT-START STDERR-START -- COMMAND...
  local what=$1 code=$2 out=$3 err=$4
  shift 5
  "$@" >"$tmp/out" 2>"$tmp/err"
  local rc=$?
  if [ "$rc" -ne "$code" ]; then echo "$what: exit code $rc, not $code"; cat "$tmp/err"; fail=1; fi
  if ! printf '%s' "$out" | cmp -s - <(head -c "${#out}" "$tmp/out"); then echo "$what: output begins"; head -3 "$tmp/out"; fail=1; fi
  if ! printf '%s' "$err" | cmp -s - <(head -c "${#err}" "$tmp/err"); then echo "$what: errors begin"; head -3 "$tmp/err"; fail=1; fi
  if [ -z "$out" ] && [ -s "$tmp/out" ]; then echo "$what: wrote output"; fail=1; fi
  if [ -z "$err" ] && [ -s "$tmp/err" ]; then echo "$what: wrote errors"; cat "$tmp/err"; fail=1; fi
}
check "veskor22 --help" 0 "usage: veskor22 " "" -- "$veskor22" --help
check "veskor22 -h FILE" 0 "usage: veskor22 " "" -- "$veskor22" -h A.DAT
check "veskor22 --version" 0 "veskor22 $version"$'\n' "" -- "$veskor22" --version
check "veskor22 --bogus" 2 "" "veskor22: unknown option --bogus"$'\n'"usage: veskor22 " -- "$veskor22" --bogus A.DAT
check "veskor22 --read-only" 2 "" "veskor22: --read-only needs a file to open" -- "$veskor22" --read-only
check "vskdump --version" 0 "vskdump $version"$'\n' "" -- "$vskdump" --version
[ "$(cat "$tmp/out")" = "vskdump $version" ] || { echo "vskdump --version wrote more than its line"; fail=1; }
[ "$fail" -eq 0 ] && echo "both programs answer without a display"
exit "$fail"
