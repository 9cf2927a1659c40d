# The tray item as a desktop panel sees it through its StatusNotifierWatcher: registration, the
# properties it shows, Activate and ContextMenu, and the menu's items.
source "$(dirname "$0")/harness.sh"

watcher_out="$HOME/watcher.out"
"$VQ_FAKE_WATCHER" >"$watcher_out" 2>&1 &
started_pids+=("$!")
wait_until 30 grep -q ready "$watcher_out" || fail "the fake watcher did not start within 30 s"
start "$VQ_EXECUTABLE"
wait_shown
wait_until 30 grep -q registered "$watcher_out" || fail "the tray item did not register within 30 s"
item=$(awk '/^registered/ { print $2; exit }' "$watcher_out")

item_call() { gdbus call --session --dest "$item" --object-path /StatusNotifierItem --method "$@"; }
property() { item_call org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"; }
expect_eq "Id" "(<'vellum-quills'>,)" "$(property Id)"
expect_eq "Title" "(<'vellum-quills'>,)" "$(property Title)"
expect_eq "ToolTip" "(<('', @a(iiay) [], 'vellum-quills', '')>,)" "$(property ToolTip)"
grep -q '^(<\[(32, 32, \[byte ' <<<"$(property IconPixmap)" || fail "no 32 × 32 icon"
if property Menu >/dev/null 2>&1; then fail "the item offers a menu of its own"; fi

# Activate shows a hidden panel and keeps a visible one; SecondaryActivate and Scroll do nothing.
timeout 60 "$VQ_EXECUTABLE" || fail "a second launch did not hand over and end within 60 s"
wait_hidden
item_call org.kde.StatusNotifierItem.SecondaryActivate 5 5 >/dev/null
item_call org.kde.StatusNotifierItem.Scroll 1 vertical >/dev/null
sleep 0.3
panel_hidden || fail "a middle click or a scroll showed the panel"
item_call org.kde.StatusNotifierItem.Activate 5 5 >/dev/null
wait_shown
item_call org.kde.StatusNotifierItem.Activate 5 5 >/dev/null
sleep 0.3
panel_shown || fail "a left click hid the panel"

# ContextMenu opens our menu at the pointer without changing the panel; its second item hides it.
popups() { xdotool search --onlyvisible --class vellum-quills 2>/dev/null | wc -l; }
before=$(popups)
xdotool mousemove 1000 900
item_call org.kde.StatusNotifierItem.ContextMenu 1000 900 >/dev/null
wait_until 30 eval '[ "$(popups)" -gt "$before" ]' || fail "no menu opened within 30 s"
panel_shown || fail "a right click changed the panel"
xdotool key Down Down Return
wait_hidden

# "Quit" leaves the decision to the page: with nothing unsaved it quits, and the program ends with
# status 0 after both exit records.
item_call org.kde.StatusNotifierItem.ContextMenu 1000 900 >/dev/null
wait_until 30 eval '[ "$(popups)" -gt 0 ]' || fail "no menu opened within 30 s"
xdotool key Down Down Down Return
wait_exit "$pid" 30
expect_eq "status after Quit (within 30 s)" 0 "$status"
expect_eq "records of the run" "app.exitRequested app.exited" "$(events "$normal_log" | tail -n 2 | xargs)"
pass
