# SIGTERM and SIGINT end the program as a quit does: both exit records, status 0.
source "$(dirname "$0")/harness.sh"

for signal in TERM INT; do
  rm -f "$normal_log"
  start "$VQ_EXECUTABLE"
  wait_shown
  wait_until 30 test -s "$normal_log" || fail "nothing recorded within 30 s of the start"
  kill -s "$signal" "$pid"
  wait_exit "$pid" 30
  expect_eq "exit status after SIG$signal (within 30 s)" 0 "$status"
  expect_eq "records after SIG$signal" "app.started app.exitRequested app.exited" "$(events "$normal_log" | xargs)"
done

# A log that cannot be written costs a line on standard error at each record, nothing more.
rm -f "$normal_log"
mkdir -p "$normal_log"
start "$VQ_EXECUTABLE"
wait_shown
kill -s TERM "$pid"
wait_exit "$pid" 30
expect_eq "exit status with a broken log (within 30 s)" 0 "$status"
expect_eq "lines about the log" 3 "$(grep -c '^Updater diagnostics: ' "$HOME/$((${#started_pids[@]} - 1)).err")"
pass
