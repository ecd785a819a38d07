# Sourced by the packaging checks.
# with_sanitizers LIBRARY COMMAND...: runs COMMAND, which loads LIBRARY (the
# SQLite extension, the Python module). A library built with the sanitizers
# needs their run-time libraries, which sqlite3 and python3 do not carry.
with_sanitizers() {
  local ext=$1 preload=""
  shift
  # grep reads all of ldd's list: grep -q would stop at the first match, and
  # ldd, cut off, would fail the pipe under pipefail now and then.
  for lib in libasan.so libubsan.so; do
    ldd "$ext" 2>/dev/null | grep "$lib" >/dev/null && preload="$preload:$(gcc -print-file-name="$lib")"
  done
  # A C++ library loaded under ASan by a C program (sqlite3, python3) needs
  # the C++ run time loaded before it as well.
  [ -n "$preload" ] && preload="$preload:$(gcc -print-file-name=libstdc++.so.6)"
  if [ -n "$preload" ]; then
    LD_PRELOAD="${preload#:}" ASAN_OPTIONS=detect_leaks=0 "$@"
  else
    "$@"
  fi
}
