# Super+Shift+Space toggles the panel; a program that cannot have the keys says so once on standard
# error and tells the page, which receives the event even though it subscribes later.
source "$(dirname "$0")/harness.sh"

start "$VQ_EXECUTABLE"
wait_shown
xdotool key super+shift+space
wait_hidden
xdotool key super+shift+space
wait_shown

# The testing build starts beside the normal one, which holds the keys.
start_session "$VQ_TESTING_EXECUTABLE" --automation
answer=$(page_script 'return new Promise((resolve) => {
  window.__vellumQuills.listen("shortcut-error", (payload) => resolve(payload));
  setTimeout(() => resolve("nothing"), 10000);
});')
grep -q '^"another program holds' <<<"$answer" || fail "shortcut-error payload: $answer"
grep -qx "Super-Shift-Space shortcut unavailable: $(jq -r . <<<"$answer")" "$HOME"/*.err ||
  fail "no line on standard error"
pass
