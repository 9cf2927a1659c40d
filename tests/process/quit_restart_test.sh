# The page's quit_app ends the program with status 0 after both exit records; restart_app records,
# ends the old process with status 0 and leaves a new one running with the same arguments.
source "$(dirname "$0")/harness.sh"
recorder="$(dirname "$0")/record_exit.sh"

start_session "$recorder" --automation
old_pid=$(panel_pid)
page_call restart_app '{}' >/dev/null || true
wait_until 60 test -s "$HOME/exit-statuses" || fail "the old process did not end within 60 s"
expect_eq "status of the restarted process" 0 "$(cat "$HOME/exit-statuses")"
new_pid=$(panel_pid)
started_pids+=("$new_pid")
[ "$new_pid" != "$old_pid" ] || fail "the same process is still showing"
expect_eq "arguments of the new process" "--automation" "$(tr '\0' ' ' <"/proc/$new_pid/cmdline" | awk '{ print $2 }')"
sleep 1
running "$new_pid" || fail "the new process did not keep running"
expect_eq "records of a restart" "app.started restart.requested app.exitRequested app.exited app.started" \
  "$(events "$testing_log" | xargs)"
kill "$new_pid"
wait_until 30 ended "$new_pid" || fail "the new process did not end within 30 s of SIGTERM"
end_session

# Quit through the page, in a session of its own.
rm -f "$HOME/exit-statuses" "$testing_log"
start_session "$recorder" --automation
page_call quit_app '{}' >/dev/null || true
wait_until 60 test -s "$HOME/exit-statuses" || fail "quit_app did not end the program within 60 s"
expect_eq "status after quit_app" 0 "$(cat "$HOME/exit-statuses")"
expect_eq "records of a quit" "app.started app.exitRequested app.exited" "$(events "$testing_log" | xargs)"
pass
