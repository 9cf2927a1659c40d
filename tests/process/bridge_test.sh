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
  "$(page_script 'return window.webkit.messageHandlers.vellumQuills.postMessage({cmd: "runtime_info"})
      .then(() => ({ok: true}), (error) => ({error: typeof error === "string" ? error : error.message}));' | jq -c .)"

# Window operations, checked on the X server.
page_call window.set_size '{"width":500,"height":600}' >/dev/null
wait_until 30 eval '[ "$(geometry "$window" | cut -d" " -f3-)" = "500 600" ]' || fail "set_size: still $(geometry "$window") after 30 s"
expect_eq "inner size" '{"ok":{"height":600,"width":500}}' "$(page_call window.inner_size '{}')"
page_call window.set_position '{"x":40,"y":30}' >/dev/null
wait_until 30 eval '[ "$(geometry "$window" | cut -d" " -f1-2)" = "40 30" ]' || fail "set_position: still $(geometry "$window") after 30 s"
expect_eq "outer position" '{"ok":{"x":40,"y":30}}' "$(page_call window.outer_position '{}')"
page_call window.set_min_size '{"width":330,"height":470}' >/dev/null
wait_until 30 eval 'xprop -id "$window" | grep -q "minimum size: 330 by 470"' || fail "set_min_size: no minimum size of 330 by 470 within 30 s"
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
