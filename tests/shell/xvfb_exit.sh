#!/usr/bin/env bash
# Starts the program under a real X server, checks the frame's title, chooses
# File > Exit from the keyboard and checks that the frame's placement was saved.
set -euo pipefail
program=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
export XDG_CONFIG_HOME="$tmp/config"
cat > "$tmp/drive.sh" <<'DRIVE'
set -eu
"$1" &
pid=$!
id=""
for _ in $(seq 100); do
  id=$(xdotool search --name '^Veskor 2\.2$' 2>/dev/null | head -n 1 || true)
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "$id" ] || { echo "no window titled Veskor 2.2"; kill "$pid"; exit 1; }
sleep 0.5
xdotool windowfocus --sync "$id"
xdotool key --clearmodifiers alt+f
sleep 0.3
xdotool key x
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "Exit did not end the program"; kill "$pid"; exit 1; fi
wait "$pid"
DRIVE
timeout 60 xvfb-run -a -s "-screen 0 1024x768x24" bash "$tmp/drive.sh" "$program"
ini="$XDG_CONFIG_HOME/VESKOR22/VESKOR22.INI"
grep -q '^\[Main\]' "$ini" || { echo "no section Main in $ini"; cat "$ini" 2>/dev/null; exit 1; }
grep -q '^Width=' "$ini" || { echo "no placement in section Main"; exit 1; }
test -f "$tmp/VESKOR22.db" || { echo "the dictionary storage was not created"; exit 1; }
echo "frame shown, Exit saved its placement"
