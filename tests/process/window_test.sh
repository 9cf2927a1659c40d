# Window "main" as the X server sees it: size, place, hints and state; closing only hides it.
source "$(dirname "$0")/harness.sh"

start "$VQ_EXECUTABLE"
wait_shown
window=$(panel_window)
expect_eq "geometry: 420 × 800 in the middle of 1280 × 1024" "430 112 420 800" "$(geometry "$window")"
properties=$(xprop -id "$window")
grep -q '_NET_WM_STATE(ATOM) = .*_NET_WM_STATE_ABOVE' <<<"$properties" || fail "not always on top: $properties"
grep -q '_NET_WM_STATE(ATOM) = .*_NET_WM_STATE_SKIP_TASKBAR' <<<"$properties" || fail "shown in the task bar"
grep -q '_NET_WM_STATE(ATOM) = .*_NET_WM_STATE_SKIP_PAGER' <<<"$properties" || fail "shown in the pager"
# Motif hints: functions and decorations given (0x3); functions resize, move, close (0x26), so
# neither minimise nor maximise; no decorations (0x0).
grep -q '_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x26, 0x0,' <<<"$properties" || fail "motif hints: $properties"
grep -q 'program specified minimum size: 320 by 460' <<<"$properties" || fail "minimum size: $properties"
grep -q 'WM_NAME(UTF8_STRING) = "vellum-quills"' <<<"$properties" || fail "title: $properties"

# The window manager's close request hides the panel; the process goes on and records nothing.
timeout 30 "$VQ_CLOSE_WINDOW" "$window" || fail "the close request was not sent within 30 s"
wait_hidden
kill -0 "$pid" || fail "the program ended on a close request"
expect_eq "records after a close request" "app.started" "$(events "$normal_log")"
timeout 60 "$VQ_EXECUTABLE" || fail "a second launch did not hand over and end within 60 s"
wait_shown
expect_eq "the place is kept when shown again" "430 112 420 800" "$(geometry "$(panel_window)")"

# A page process that dies is replaced, so the panel stays usable.
web_process() { ps -o pid=,comm= --ppid "$pid" | awk '$2 ~ /^WebKitWebProces/ { print $1; exit }'; }
wait_until 30 eval '[ -n "$(web_process)" ]' || fail "no page process within 30 s"
crashed=$(web_process)
kill -KILL "$crashed"
wait_until 60 eval '[ -n "$(web_process)" ] && [ "$(web_process)" != "$crashed" ]' || fail "the page was not loaded again within 60 s"
grep -q "The page's process ended; loading the page again." "$HOME/0.err" || fail "no line about the crash"
# Drawing without GL is the program's own choice, nothing the user can change: no warning about it.
! grep -q "hardware acceleration" "$HOME/0.err" || fail "a warning about hardware acceleration: $(cat "$HOME/0.err")"
pass
