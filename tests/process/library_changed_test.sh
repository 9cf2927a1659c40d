# A commit of the command line reaches the page as "library-changed" within about two seconds; an
# event nobody listened to yet waits for the first listener.
source "$(dirname "$0")/harness.sh"

start_session "$VQ_TESTING_EXECUTABLE" --automation
library="$testing_data/library.sqlite3"
answer=$(page_call load_library '{}')
grep -q '"ok":{' <<<"$answer" || fail "load_library: $answer"
# The watcher's first read, a second after start, only primes it.
sleep 1.5

# An event nobody listens to yet is kept for the first listener (the page itself listens to
# "library-changed" from its start, so the injected dispatcher is asked directly).
answer=$(page_script 'window.__vellumQuills.emit("not-yet-heard", "kept");
  return new Promise((resolve) => {
    window.__vellumQuills.listen("not-yet-heard", (payload) => resolve({payload}));
    setTimeout(() => resolve("nothing"), 10000);
  });')
expect_eq "kept event" '{"payload":"kept"}' "$answer"

# With a listener: measured from the commit.
page_script 'window.__changes = [];
  window.__vellumQuills.listen("library-changed", () => window.__changes.push(Date.now())); return null;' >/dev/null
"$VQ_EXECUTABLE" cli --library "$library" bank-create Second >/dev/null
committed=$(now_ms)
wait_until 30 eval "[ \"\$(page_script 'return window.__changes.length;')\" = 1 ]" || fail "no library-changed within 30 s"
delay=$(( $(page_script 'return window.__changes[0];') - committed ))
[ "$delay" -le 10000 ] || fail "library-changed came after $delay ms, not at one of the next polls"
echo "library-changed after $delay ms"

# The page's own change is no news to it.
page_call change_library '{"change":{"type":"createBank","name":"Third"}}' | grep -q '"ok"' || fail "change_library"
sleep 2
expect_eq "events after the page's own change" 1 "$(page_script 'return window.__changes.length;')"
pass
