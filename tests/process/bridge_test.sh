# The bridge as the page meets it: what it answers, what it refuses, and where the page may go.
source "$(dirname "$0")/harness.sh"

start_session "$VQ_TESTING_EXECUTABLE" --automation
wait_shown
window=$(panel_window)

while IFS='|' read -r cmd args expected; do
  expect_eq "$cmd $args" "$expected" "$(page_call "$cmd" "$args")"
done <<'ROWS'
window.is_visible|{}|{"error":"command window.is_visible not found"}
window.set_always_on_top|{"alwaysOnTop":false}|{"error":"command window.set_always_on_top not found"}
Load_library|{}|{"error":"command Load_library not found"}
event.emit|{"event":"quit-requested"}|{"error":"command event.emit not found"}
updater.check|{}|{"error":"invalid args `timeout` for command `updater.check`: command updater.check missing required key timeout"}
updater.install|{"rid":1}|{"error":"There is no update with the handle 1."}
resources.close|{"rid":1}|{"ok":null}
window.set_size|{"width":500}|{"error":"invalid args `height` for command `window.set_size`: command window.set_size missing required key height"}
webview.set_zoom|{"factor":1.25}|{"ok":null}
window.scale_factor|{}|{"ok":1}
ROWS
expect_eq "a message without args" '{"error":"a call must be an object with a text cmd and an object args"}' \
  "$(page_script 'return window.__vellumQuills.post({cmd: "runtime_info"})
      .then(() => ({ok: true}), (error) => ({error: typeof error === "string" ? error : error.message}));' | jq -c .)"

# Only the top document reaches the core. A frame's own script sees only the handler of its page
# world, which refuses every call; the page's entry is not defined in any frame.
handler_call() {  # handler_call CMD ARGS_JSON: posts straight to window.webkit.messageHandlers.vellumQuills
  local script='const done = arguments[arguments.length - 1];
    window.webkit.messageHandlers.vellumQuills.postMessage({cmd: arguments[0], args: arguments[1]})
      .then((text) => done({ok: text}), (error) => done({error: typeof error === "string" ? error : String(error && error.message)}));'
  webdriver POST execute/async "$(jq -nc --arg script "$script" --arg cmd "$1" --argjson args "$2" '{script: $script, args: [$cmd, $args]}')"
}
refused_everywhere() {  # refused_everywhere WHERE: the calls of this frame change nothing
  expect_eq "$1: a library change" '{"error":"command change_library not allowed"}' \
    "$(handler_call change_library '{"change":{"type":"createBank","name":"Intruder"}}')"
  expect_eq "$1: a window operation" '{"error":"command window.hide not allowed"}' "$(handler_call window.hide '{}')"
  expect_eq "$1: a malformed call" '{"error":"command quit_app not allowed"}' "$(handler_call quit_app null)"
}
refused_everywhere "the top document's page world"
expect_eq "the bridge world's handler" '"undefined"' \
  "$(page_script 'return typeof window.webkit.messageHandlers.vellumQuillsTop;')"
while IFS='|' read -r kind attributes; do
  page_script "const frame = document.createElement('iframe'); frame.id = '$kind'; $attributes
    document.body.append(frame); return null;" >/dev/null
  frame=$(webdriver POST element "{\"using\":\"css selector\",\"value\":\"#$kind\"}" |
    jq -c '{id: .}')
  expect_eq "into the $kind frame" null "$(webdriver POST frame "$frame")"
  expect_eq "$kind: no entry" '"undefined undefined"' \
    "$(page_script 'return typeof window.__vellumQuills + " " + typeof window.webkit.messageHandlers.vellumQuillsTop;')"
  refused_everywhere "$kind"
  webdriver POST frame/parent '{}' >/dev/null
done <<'FRAMES'
srcdoc|frame.srcdoc = '<p>Hello</p>';
sandboxed|frame.setAttribute('sandbox', 'allow-scripts'); frame.srcdoc = '<p>Hello</p>';
blank|
FRAMES
expect_eq "after the frames' calls" '["Personal"]' "$(page_call load_library '{}' | jq -c '[.ok.library.banks[].name]')"
panel_shown || fail "a frame hid the panel"

# Window operations, checked on the X server.
page_call window.set_size '{"width":500,"height":600}' >/dev/null
wait_until 30 eval '[ "$(geometry "$window" | cut -d" " -f3-)" = "500 600" ]' || fail "set_size: still $(geometry "$window") after 30 s"
expect_eq "inner size" '{"ok":{"height":600,"width":500}}' "$(page_call window.inner_size '{}')"
page_call window.set_position '{"x":40,"y":30}' >/dev/null
wait_until 30 eval '[ "$(geometry "$window" | cut -d" " -f1-2)" = "40 30" ]' || fail "set_position: still $(geometry "$window") after 30 s"
expect_eq "outer position" '{"ok":{"x":40,"y":30}}' "$(page_call window.outer_position '{}')"
page_call window.set_min_size '{"width":330,"height":470}' >/dev/null
wait_until 30 eval 'xprop -id "$window" | grep -q "minimum size: 330 by 470"' || fail "set_min_size: no minimum size of 330 by 470 within 30 s"
# A size the window cannot take is refused before it reaches the toolkit: past 32,767 pixels a side GTK
# would end the program, past 2^29 pixels in all the page's process ends on every load. The window,
# its minimum, the page and the page's process stay as they were.
page_script 'window.__before = true; return null;' >/dev/null
web_process() { ps -o pid=,comm= --ppid "$(panel_pid)" | awk '$2 ~ /^WebKitWebProces/ { print $1; exit }'; }
page_process=$(web_process)
[ -n "$page_process" ] || fail "no page process"
while IFS='|' read -r cmd args expected; do
  expect_eq "$cmd $args" "$expected" "$(page_call "$cmd" "$args")"
done <<'ROWS'
window.set_size|{"width":40000,"height":600}|{"error":"invalid args `width` for command `window.set_size`: expected a number from 1 to 32767"}
window.set_size|{"width":500,"height":1e9}|{"error":"invalid args `height` for command `window.set_size`: expected a number from 1 to 32767"}
window.set_size|{"width":"wide","height":600}|{"error":"invalid args `width` for command `window.set_size`: expected a number"}
window.set_min_size|{"width":-330,"height":470}|{"error":"invalid args `width` for command `window.set_min_size`: expected a number from 1 to 32767"}
window.set_min_size|{"width":330,"height":40000}|{"error":"invalid args `height` for command `window.set_min_size`: expected a number from 1 to 32767"}
window.set_min_size|{"width":0,"height":470}|{"error":"invalid args `width` for command `window.set_min_size`: expected a number from 1 to 32767"}
window.set_size|{"width":23200,"height":23200}|{"error":"invalid args `width` for command `window.set_size`: width × height must be at most 268435456 device pixels (the window would be 23200 × 23200)"}
window.set_size|{"width":32767,"height":32767}|{"error":"invalid args `width` for command `window.set_size`: width × height must be at most 268435456 device pixels (the window would be 32767 × 32767)"}
window.set_min_size|{"width":23200,"height":23200}|{"error":"invalid args `width` for command `window.set_min_size`: width × height must be at most 268435456 device pixels (the window would be 23200 × 23200)"}
ROWS
# A page process that could not draw the window would have ended by now, and the page been loaded anew.
sleep 2
page_process_kept() {  # page_process_kept WHEN
  expect_eq "the page process $1" "$page_process" "$(web_process)"
  ! grep -q "The page's process ended" "$HOME/0.err" || fail "the page's process ended $1: $(cat "$HOME/0.err")"
}
page_process_kept "after refused sizes"
expect_eq "size after refused sizes" "500 600" "$(geometry "$window" | cut -d" " -f3-)"
xprop -id "$window" | grep -q "minimum size: 330 by 470" || fail "minimum size after refused sizes: $(xprop -id "$window" | grep size)"
expect_eq "the page after refused sizes" true "$(page_script 'return window.__before === true;')"
# The window that results counts: it keeps its minimum size whatever size is asked, and grows to a new
# minimum size, so a wide minimum and a tall size (or the other way round) fit alone but not together.
page_call window.set_min_size '{"width":16384,"height":470}' >/dev/null
wait_until 30 eval '[ "$(geometry "$window" | cut -d" " -f3-)" = "16384 600" ]' || fail "a wide minimum size: still $(geometry "$window") after 30 s"
while IFS='|' read -r cmd args expected; do
  expect_eq "$cmd $args" "$expected" "$(page_call "$cmd" "$args")"
done <<'ROWS'
window.set_size|{"width":500,"height":16385}|{"error":"invalid args `width` for command `window.set_size`: width × height must be at most 268435456 device pixels (the window would be 16384 × 16385)"}
window.set_min_size|{"width":330,"height":16385}|{"error":"invalid args `width` for command `window.set_min_size`: width × height must be at most 268435456 device pixels (the window would be 16384 × 16385)"}
ROWS
sleep 2
page_process_kept "after sizes refused across a wide minimum size"
expect_eq "size after sizes refused across a wide minimum size" "16384 600" "$(geometry "$window" | cut -d" " -f3-)"
xprop -id "$window" | grep -q "minimum size: 16384 by 470" || fail "minimum size after sizes refused across it: $(xprop -id "$window" | grep size)"
page_call window.set_min_size '{"width":330,"height":470}' >/dev/null
page_call window.set_size '{"width":500,"height":600}' >/dev/null
wait_until 30 eval '[ "$(geometry "$window" | cut -d" " -f3-)" = "500 600" ]' || fail "back to 500 × 600: still $(geometry "$window") after 30 s"
expect_eq "monitor" '{"height":1024,"width":1280}' "$(page_call window.current_monitor '{}' | jq -c .ok.workArea.size)"
page_call clipboard.write_text '{"text":"Say hello · ✓"}' >/dev/null
expect_eq "clipboard" "Say hello · ✓" "$(xclip -o -selection clipboard)"
page_call window.hide '{}' >/dev/null
wait_hidden

# The document came with its policy: no inline script runs and nothing may be fetched.
expect_eq "inline script" '"blocked"' "$(page_script 'const script = document.createElement("script");
  script.textContent = "window.__inline = true;"; document.head.append(script);
  return window.__inline ? "ran" : "blocked";')"
expect_eq "fetch" '"refused"' "$(page_script 'return fetch("/index.html").then(() => "fetched", () => "refused");')"

# The page cannot leave its origin or open windows.
page_script 'location.href = "https://example.invalid/"; return null;' >/dev/null
sleep 0.5
expect_eq "after navigating away" '"app://localhost/index.html"' "$(page_script 'return location.href;')"
expect_eq "window.open" 'null' "$(page_script 'return window.open("app://localhost/index.html");')"
pass
