# The testing build copies the normal build's library when it has none of its own, at every such
# start, and never over a library it has.
source "$(dirname "$0")/harness.sh"

banks() { "$VQ_EXECUTABLE" cli --library "$1" overview | jq -c '[.banks[].name] | sort'; }
run_testing_build() {
  start "$VQ_TESTING_EXECUTABLE"
  wait_shown
  kill "$pid"
  wait_exit "$pid" 30
  expect_eq "exit status after SIGTERM (within 30 s)" 0 "$status"
}

# No normal library: nothing is copied, and the library made at the first request is a new one.
run_testing_build
: >"$HOME/fresh.sqlite3"
fresh=$(banks "$HOME/fresh.sqlite3")
[ ! -e "$testing_data/library.sqlite3" ] || expect_eq "a new library" "$fresh" "$(banks "$testing_data/library.sqlite3")"
rm -f "$testing_data/library.sqlite3"

mkdir -p "$normal_data"
normal="$normal_data/library.sqlite3"
: >"$normal"
"$VQ_EXECUTABLE" cli --library "$normal" bank-create Original >/dev/null
first=$(banks "$normal")
run_testing_build
expect_eq "copied library" "$first" "$(banks "$testing_data/library.sqlite3")"

"$VQ_EXECUTABLE" cli --library "$normal" bank-create Later >/dev/null
later=$(banks "$normal")
[ "$later" != "$first" ] || fail "the normal library did not change"
run_testing_build
expect_eq "a library of its own is kept" "$first" "$(banks "$testing_data/library.sqlite3")"

rm "$testing_data/library.sqlite3"
run_testing_build
expect_eq "copied again once deleted" "$later" "$(banks "$testing_data/library.sqlite3")"

# A copy that fails ends the start-up with the store's text.
rm "$testing_data/library.sqlite3"
rm "$normal"
mkdir "$normal"
start "$VQ_TESTING_EXECUTABLE"
wait_exit "$pid" 60
[ "$status" != 0 ] && [ "$status" != "still running" ] || fail "start-up went on after a failed copy: $status (after 60 s)"
grep -q '^Failed to setup app: error encountered during setup hook: ' "$HOME/$((${#started_pids[@]} - 1)).err" ||
  fail "no set-up failure text"
pass
