# The drag strip: a primary press inside the region the page reported moves the window; presses
# outside it, or while the region is empty, reach the page and move nothing.
source "$(dirname "$0")/harness.sh"

start_session "$VQ_TESTING_EXECUTABLE" --automation
wait_shown
window=$(panel_window)
page_script 'window.__presses = 0;
  document.addEventListener("mousedown", () => { window.__presses += 1; }, true); return null;' >/dev/null

place() { geometry "$window" | awk '{ print $1, $2 }'; }
presses() { page_script 'return window.__presses;'; }
# expect_presses COUNT: the page has received COUNT presses (they reach it a moment after the X server).
expect_presses() {
  wanted_presses=$1
  wait_until 30 eval '[ "$(presses)" = "$wanted_presses" ]' ||
    fail "presses the page received: expected $1, got $(presses) after 30 s"
}
# drag DX DY FROM_X FROM_Y [PLACE]: presses at FROM (relative to the window), moves by DX DY, releases.
# With PLACE, the window is expected to follow: a slow build (the sanitizers) may take the move over
# only after the pointer has arrived, so the pointer is nudged at the end until the window is there
# (or five seconds have passed) before the release.
drag() {
  read -r x y _ < <(geometry "$window")
  xdotool mousemove $((x + $3)) $((y + $4)) mousedown 1
  sleep 0.2
  xdotool mousemove $((x + $3 + $1 / 2)) $((y + $4 + $2 / 2))
  sleep 0.1
  xdotool mousemove $((x + $3 + $1)) $((y + $4 + $2))
  sleep 0.2
  if [ $# -ge 5 ]; then
    for _ in $(seq 1 100); do
      [ "$(place)" = "$5" ] && break
      xdotool mousemove $((x + $3 + $1 + 1)) $((y + $4 + $2)) mousemove $((x + $3 + $1)) $((y + $4 + $2))
      sleep 0.2
    done
  fi
  xdotool mouseup 1
  sleep 0.3
}

# The page reports its title bar when it has the runtime facts and again whenever the bar or one of
# its parts changes size: the library shown, the version in, the fonts loaded. Only once all that has
# happened (and a frame has passed for the report to go out) can an empty region be set that no later
# report of the page undoes; an empty region passes every press through.
title_bar_settled() {
  [ "$(page_script 'return new Promise((done) => document.fonts.ready.then(() =>
    requestAnimationFrame(() => requestAnimationFrame(() => done(
      document.querySelector("main.workspace") !== null &&
      document.querySelector(".titlebar .app-version") !== null)))));')" = true ]
}
wait_until 60 title_bar_settled || fail "the title bar did not settle within 60 s"
expect_eq "empty region" '{"ok":null}' "$(page_call set_drag_region '{"width":0,"height":0}')"
start_place=$(place)
drag 100 50 10 10
expect_eq "a press in an empty region" "$start_place" "$(place)"
expect_presses 1

expect_eq "set_drag_region" '{"ok":null}' "$(page_call set_drag_region '{"width":200,"height":48}')"
for outside in "250 10" "10 60" "200 10" "10 48"; do
  drag 100 50 $outside
  expect_eq "a press at $outside" "$start_place" "$(place)"
done
expect_presses 5

read -r x0 y0 < <(place)
drag 100 50 10 10 "$((x0 + 100)) $((y0 + 50))"
expect_eq "a press inside the region" "$((x0 + 100)) $((y0 + 50))" "$(place)"
drag -60 -20 0 0 "$((x0 + 40)) $((y0 + 30))"
expect_eq "a press at the region's corner" "$((x0 + 40)) $((y0 + 30))" "$(place)"
expect_presses 5
pass
