#!/usr/bin/env bash
# Runs one process test in an X server and a session bus of its own, so tests can run side by side and
# never meet the developer's desktop. The X server picks a free display itself (-displayfd) and holds
# it from the moment it names it, so two tests starting at once never share, or lose, one. VQ_SCREEN
# sets the screen's size for a test that needs more room. -noreset: by default the server resets when
# its last client leaves, and a program started during the reset cannot open the display.
set -euo pipefail
dir=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 "${VQ_SCREEN:-1280x1024x24}" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/server.log" &
server=$!
for _ in $(seq 1 1200); do
  [ -s "$dir/display" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    cat "$dir/server.log" >&2
    exit 1
  fi
  sleep 0.05
done
[ -s "$dir/display" ] || { echo "the X server did not name its display within 60 s" >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$dir/display")"
status=0
dbus-run-session -- bash "$@" || status=$?
exit "$status"
