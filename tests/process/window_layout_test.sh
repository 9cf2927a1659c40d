# Switching views resizes the real window and keeps its right edge where it was: the page reads the
# new outer size only once the window has it. The screen is large enough that the work area never
# limits the Manage view's size or moves its left edge.
source "$(dirname "$0")/harness.sh"
[ "$(xdpyinfo | awk '/dimensions:/ { print $2 }')" = 2560x1440 ] || fail "the test needs a 2560 × 1440 screen"

start_session "$VQ_TESTING_EXECUTABLE" --automation
wait_shown
window=$(panel_window)
expect_eq "the Use view, centred" "1070 320 420 800" "$(geometry "$window")"

# expect_geometry WHAT "X Y WIDTH HEIGHT": the window reaches it within a few seconds and stays.
geometry_is_wanted() { [ "$(geometry "$window")" = "$wanted_geometry" ]; }
expect_geometry() {
  wanted_geometry=$2
  wait_until 30 geometry_is_wanted || true
  sleep 0.5
  expect_eq "$1" "$2" "$(geometry "$window")"
}

click "Manage"
expect_geometry "the Manage view, 1360 × 900, right edge kept at 1490" "130 320 1360 900"
click "Use"
expect_geometry "the Use view again, right edge still at 1490" "1070 320 420 800"

# A size the window never takes (here below its minimum size) is still answered, after a short wait.
expect_eq "answer to an impossible size" '{"ok":null}' "$(page_call window.set_size '{"width":100,"height":100}')"
expect_geometry "the window keeps its minimum size" "1070 320 320 460"
pass
