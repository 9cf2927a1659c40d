# A second launch toggles the running panel and ends with status 0; the command line runs beside the
# desktop program; without a display the desktop program says it could not start.
source "$(dirname "$0")/harness.sh"

start "$VQ_EXECUTABLE"
wait_shown
first=$pid
for expected in hidden shown hidden shown; do
  status=0
  timeout 60 "$VQ_EXECUTABLE" some arguments || status=$?
  expect_eq "status of a second launch (124: still running after 60 s)" 0 "$status"
  if [ "$expected" = hidden ]; then wait_hidden; else wait_shown; fi
done
kill -0 "$first" || fail "the first instance ended"
expect_eq "panels shown" 1 "$(xdotool search --onlyvisible --name '^vellum-quills$' | wc -l)"

# The command line never meets the desktop program's single-instance guard.
library="$normal_data/library.sqlite3"
wait_until 30 test -s "$library" || fail "the watcher did not open the library within 30 s"
out=$(env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$VQ_EXECUTABLE" cli --library "$library" bank-create Work)
grep -q '"Work"' <<<"$out" || fail "cli answer: $out"

status=0
err=$(env -u DISPLAY "$VQ_TESTING_EXECUTABLE" 2>&1 >/dev/null) || status=$?
[ "$status" -ne 0 ] || fail "started without a display"
grep -q '^could not build vellum-quills: ' <<<"$err" || fail "no-display text: $err"
pass
