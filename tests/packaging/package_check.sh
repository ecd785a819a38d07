#!/usr/bin/env bash
# Builds the Debian package with CPack in a copy of the build's package
# settings and checks it: the files in their places, the run-time dependencies
# read from the binaries, and both programs answering from the unpacked tree.
#   package_check.sh BUILD_DIR VERSION
set -uo pipefail
build=$1 version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
problem() { echo "$*"; fail=1; }
# with_sanitizers: a library built with the sanitizers loaded into a plain program.
. "$(dirname "$0")/sanitizers.sh"
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/deps installs it)"; exit 1; }
done
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; exit 1; }
deb=$(ls "$tmp"/out/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { cat "$tmp/cpack.log"; echo "no .deb written"; exit 1; }
case "$(basename "$deb")" in
  veskor22_${version}_*.deb) ;;
  *) problem "package name $(basename "$deb") is not veskor22_${version}_ARCH.deb" ;;
esac

dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$tmp/files"
for f in /usr/bin/veskor22 /usr/bin/vskdump /usr/share/applications/veskor22.desktop \
         /usr/share/icons/hicolor/scalable/apps/veskor22.svg /usr/share/icons/hicolor/48x48/apps/veskor22.png \
         /usr/share/mime/packages/veskor22.xml /usr/share/man/man1/veskor22.1 /usr/share/man/man1/vskdump.1 \
         /usr/share/doc/veskor22/veskor22.html /usr/lib/python3/dist-packages/veskor22/__init__.py \
         /usr/lib/python3/dist-packages/veskor22/__init__.pyi; do
  grep -qx -- "$f" "$tmp/files" || problem "the package lacks $f"
done
grep -qx -- "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)/libveskor22sqlite.so" \
  "$tmp/files" || problem "the package lacks the SQLite extension in the library folder"
grep -q '^/usr/lib/python3/dist-packages/veskor22/_core\..*\.so$' "$tmp/files" || problem "the package lacks the Python extension"

dpkg-deb -I "$deb" >"$tmp/info"
grep -q "^ Package: veskor22$" "$tmp/info" || problem "no Package: veskor22"
grep -q "^ Version: $version$" "$tmp/info" || problem "no Version: $version"
# The description is one text (a list given to set() would show its ";").
grep -q "key order, and edits records" "$tmp/info" || problem "the description is cut: $(grep -A2 Description "$tmp/info")"
depends=$(sed -n 's/^ Depends: //p' "$tmp/info")
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libsqlite3-0 libpq5 libc6 libstdc++6; do
  [[ "$depends" == *"$lib"* ]] || problem "Depends has no $lib: $depends"
done

dpkg-deb -x "$deb" "$tmp/root"
[ "$("$tmp/root/usr/bin/vskdump" --version)" = "vskdump $version" ] || problem "the packed vskdump does not run"
[ "$(env -u DISPLAY QT_QPA_PLATFORM=xcb "$tmp/root/usr/bin/veskor22" --version)" = "veskor22 $version" ] ||
  problem "the packed veskor22 does not run"
packed=$(ls "$tmp"/root/usr/lib/*/libveskor22sqlite.so 2>/dev/null | head -n 1)
[ -n "$packed" ] && [ "$(with_sanitizers "$packed" sqlite3 -batch :memory: ".load ${packed%.so}" "SELECT count(*) FROM pragma_module_list WHERE name = 'clarion';")" = 1 ] ||
  problem "the packed SQLite extension does not load"

core=$(ls "$tmp"/root/usr/lib/python3/dist-packages/veskor22/_core*.so 2>/dev/null | head -n 1)
[ "$(cd "$tmp" && PYTHONPATH="$tmp/root/usr/lib/python3/dist-packages" with_sanitizers "$core" /usr/bin/python3 -c \
   'import veskor22; print(", ".join(veskor22.code_pages()[:2]))')" = "CP437, CP850" ] ||
  problem "the packed Python module does not import"

[ "$fail" -eq 0 ] && { echo "package $(basename "$deb")"; grep "^ Depends:" "$tmp/info"; }
exit "$fail"
