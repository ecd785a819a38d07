#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR as a user's `cmake --install`
# would and checks what a desktop makes of it: every file in its place, the
# desktop entry valid, the file types found by content and by name, both
# manual pages rendered.
#   install_check.sh BUILD_DIR DEMO_WRITER [SAMPLES_DIR]
set -uo pipefail
build=$1 demo=$2 samples=${VSK_SAMPLES_DIR:-${3:-}}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
problem() { echo "$*"; fail=1; }
# with_sanitizers: a library built with the sanitizers loaded into a plain program.
. "$(dirname "$0")/sanitizers.sh"
for tool in desktop-file-validate update-mime-database xdg-mime mimetype man; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/deps installs it)"; exit 1; }
done

DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; exit 1; }
usr="$tmp/root/usr"
for f in bin/veskor22 bin/vskdump share/applications/veskor22.desktop share/icons/hicolor/scalable/apps/veskor22.svg \
         share/icons/hicolor/48x48/apps/veskor22.png share/mime/packages/veskor22.xml share/man/man1/veskor22.1 \
         share/man/man1/vskdump.1 share/doc/veskor22/veskor22.html; do
  [ -s "$usr/$f" ] || problem "not installed: $f"
done
[ -x "$usr/bin/veskor22" ] && [ -x "$usr/bin/vskdump" ] || problem "the programs are not executable"
extension=$(ls "$usr"/lib/*/libveskor22sqlite.so "$usr"/lib/libveskor22sqlite.so 2>/dev/null | head -n 1)
[ -n "$extension" ] || problem "not installed: lib/.../libveskor22sqlite.so"
pydir="$usr/lib/python3/dist-packages"
for f in veskor22/__init__.py veskor22/__init__.pyi veskor22/py.typed; do
  [ -f "$pydir/$f" ] || problem "not installed: lib/python3/dist-packages/$f"
done
ls "$pydir"/veskor22/_core.*.so >/dev/null 2>&1 || problem "not installed: the Python module's extension"

# The desktop entry.
desktop-file-validate "$usr/share/applications/veskor22.desktop" || problem "desktop entry refused"
grep -qx 'Exec=veskor22 %f' "$usr/share/applications/veskor22.desktop" || problem "desktop entry: no Exec=veskor22 %f"
grep -q '^MimeType=.*application/x-clarion-data;' "$usr/share/applications/veskor22.desktop" ||
  problem "desktop entry: no data file type"

# The icon really is a 48 by 48 PNG.
[ "$(head -c 8 "$usr/share/icons/hicolor/48x48/apps/veskor22.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  problem "48 px icon: not a PNG"
[ "$(od -An -tu1 -j16 -N8 "$usr/share/icons/hicolor/48x48/apps/veskor22.png" | tr -s ' ')" = " 0 0 0 48 0 0 0 48" ] ||
  problem "48 px icon: not 48 by 48"

# The file types, found through the installed database only.
XDG_DATA_DIRS="$usr/share" update-mime-database "$usr/share/mime" >"$tmp/mime.log" 2>&1 || { cat "$tmp/mime.log"; problem "update-mime-database failed"; }
[ -s "$tmp/mime.log" ] && { cat "$tmp/mime.log"; problem "update-mime-database warned"; }
mkdir -p "$tmp/files" "$tmp/home/.local/share"
data=$("$demo" "$tmp/files") || { echo "no demo file"; exit 1; }
memo=${data%.DAT}.MEM
cp "$data" "$tmp/files/renamed-copy"
cp "$memo" "$tmp/files/renamed-memo"
printf 'C' >"$tmp/files/ONE-BYTE.DAT"              # a name alone, content too short to tell
printf 'XY\001\002 no data file' >"$tmp/files/OTHER.BIN" # neither our signature nor our name
expect() {  # expect FILE TYPE
  local got
  got=$(HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" XDG_DATA_DIRS="$usr/share" XDG_CURRENT_DESKTOP= \
        DE=generic xdg-mime query filetype "$1" 2>&1)
  [ "$got" = "$2" ] || problem "xdg-mime: $(basename "$1") is \"$got\", not $2"
}
expect "$data" application/x-clarion-data
# The Python module from where it was installed, on the demo file.
core=$(ls "$pydir"/veskor22/_core*.so 2>/dev/null | head -n 1)
rows=$(cd "$tmp" && PYTHONPATH="$pydir" with_sanitizers "$core" /usr/bin/python3 -c \
  'import sys, veskor22; print(len(veskor22.DataFile(sys.argv[1]).to_numpy()["Record"]), veskor22.__file__)' "$data" 2>&1)
[[ "$rows" == *" $pydir/veskor22/__init__.py" ]] || problem "the installed Python module does not read the demo file: $rows"
expect "$tmp/files/renamed-copy" application/x-clarion-data
expect "$memo" application/x-clarion-memo
expect "$tmp/files/renamed-memo" application/x-clarion-memo
expect "$tmp/files/ONE-BYTE.DAT" application/x-clarion-data
expect "$tmp/files/OTHER.BIN" application/octet-stream

# The installed SQLite extension loads into the sqlite3 shell and reads the demo file.
if [ -n "$extension" ]; then
  active=$("$usr/bin/vskdump" --csv --no-memo "$data" | tail -n +2 | wc -l)
  got=$(with_sanitizers "$extension" sqlite3 -batch :memory: ".load ${extension%.so}" \
        "CREATE VIRTUAL TABLE demo USING clarion('$data'); SELECT count(*) FROM demo;" 2>&1)
  [ "$got" = "$active" ] || problem "the installed extension counts \"$got\" rows, vskdump $active"
fi
if [ -n "$samples" ] && [ -f "$samples/TEST3.DAT" ]; then
  cp "$samples/TEST3.DAT" "$tmp/files/TEST3.DAT"
  cp "$samples/TEST3.DAT" "$tmp/files/test3-renamed.bin.copy"
  expect "$tmp/files/TEST3.DAT" application/x-clarion-data
  expect "$tmp/files/test3-renamed.bin.copy" application/x-clarion-data
  [ -f "$samples/adv3.mem" ] && expect "$samples/adv3.mem" application/x-clarion-memo
else
  echo "sample folder ${samples:-(none)} is absent: the demo file stands in for TEST3.DAT"
fi

# The manual pages render without a warning and name every option.
for page in veskor22 vskdump; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$usr/share/man/man1/$page.1" >"$tmp/$page.txt" 2>"$tmp/$page.err" ||
    problem "man -l $page.1 failed"
  [ -s "$tmp/$page.err" ] && { cat "$tmp/$page.err"; problem "man -l $page.1 warned"; }
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
    grep -q "^$section" "$tmp/$page.txt" || problem "$page.1: no section $section"
  done
done
for option in --read-only --help --version; do
  grep -q -- "$option" "$tmp/veskor22.txt" || problem "veskor22.1 does not name $option"
done
for option in $("$usr/bin/vskdump" --help | grep -o -- '--[a-z]*' | sort -u) --version; do
  grep -q -- "$option" "$tmp/vskdump.txt" || problem "vskdump.1 does not name $option"
done

# Every code page --codepage takes is in the manual and the README, as the
# program's own table names them; every option of --help is in the README.
codepages=$("$usr/bin/vskdump" --codepage none x 2>&1 | sed -n 's/.*(known: \(.*\)).*/\1/p' | tr -d ',')
[ -n "$codepages" ] || problem "vskdump names no code pages"
readme=$(dirname "$0")/../../README.md
for cp in $codepages; do
  grep -qw -- "$cp" "$tmp/vskdump.txt" || problem "vskdump.1 does not name the code page $cp"
  grep -q -- "\`$cp\`" "$readme" || problem "README.md does not name the code page $cp"
done
for option in $("$usr/bin/vskdump" --help | grep -o -- '--[a-z-]*' | sort -u); do
  grep -q -- "$option" "$readme" || problem "README.md does not name $option"
done

[ "$fail" -eq 0 ] && echo "installed: programs, Python module, desktop entry, icons, file types, manual pages, help"
exit "$fail"
