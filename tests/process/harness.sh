# Shared by the process tests (sourced). Each test runs the real program inside its own X server and
# session bus (run_isolated.sh), with HOME in a temporary folder, and checks what a user or the desktop
# would see from outside: windows, X properties, the bus, files and exit statuses.
#
# A test never stops without saying why: every wait names what it waited for when it gives up, and a
# command that stops the test through `set -e` is named with where it ran. The waits are generous
# (they end as soon as what they wait for is there): on a loaded two-core machine a start of the
# program can take tens of seconds.
set -eEuo pipefail
# A failure inside a command substitution ends the substitution, so `x=$(helper)` fails with it.
shopt -s inherit_errexit
: "${VQ_EXECUTABLE:?}" "${VQ_TESTING_EXECUTABLE:?}" "${VQ_FAKE_WATCHER:?}"

HOME=$(mktemp -d)
export HOME
unset XDG_DATA_HOME XDG_STATE_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
normal_data="$HOME/.local/share/local.vellum-quill"
testing_data="$HOME/.local/share/local.vellum-quill.testing"
normal_log="$HOME/.local/state/local.vellum-quill/updater.jsonl"
testing_log="$HOME/.local/state/local.vellum-quill.testing/updater.jsonl"
started_pids=()
webdriver_port=""
session=""
failed=""      # set once fail has said why the test ends
stopped_at=""  # the command that ended the test through `set -e`, and where

# note_error STATUS LINE COMMAND (the ERR trap): remembers the failed command and the calls that led to
# it, innermost first. Only the test's own shell: a command substitution's failure reaches it anyway.
note_error() {
  [ "$BASHPID" = "$$" ] || return 0
  local where="${BASH_SOURCE[1]##*/}:$2" i
  for ((i = 1; i + 1 < ${#BASH_SOURCE[@]}; i++)); do where+=" < ${BASH_SOURCE[i + 1]##*/}:${BASH_LINENO[i]}"; done
  stopped_at="\`$3\` ended with status $1 at $where"
}
trap 'note_error $? $LINENO "$BASH_COMMAND"' ERR

# parent_of PID: its parent's pid, empty once it is gone. (The name in /proc/PID/stat may hold spaces
# and parentheses, so the fields are counted after its last closing parenthesis.)
parent_of() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  echo "${stat#* }" | cut -d' ' -f1
}

cleanup() {
  local status=$? pid
  if [ "$status" -ne 0 ] && [ -z "$failed" ]; then
    echo "FAIL: the test stopped: ${stopped_at:-status $status}" >&2
    show_logs
  fi
  if [ -n "$session" ]; then curl -s -m 10 -X DELETE "http://127.0.0.1:$webdriver_port/session/$session" >/dev/null || true; fi
  # Only what is still our child: a pid already waited for may since belong to another test's
  # process (the X server of a test starting next door, say), and pids come round again quickly.
  for pid in "${started_pids[@]}"; do
    [ "$(parent_of "$pid")" = "$$" ] && kill "$pid" 2>/dev/null || true
  done
  # A child that outlives ten seconds after the request is killed, and said so, rather than holding
  # the test until its time-out.
  for pid in "${started_pids[@]}"; do
    if [ "$(parent_of "$pid")" = "$$" ] && ! wait_until 10 ended "$pid"; then
      echo "cleanup: $pid did not end on SIGTERM; killed" >&2
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done
  for pid in "${started_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$HOME"
}
trap cleanup EXIT

# show_logs: the diagnostics log (when the test names one in $diagnostics_log) and the tail of each
# program's standard error.
show_logs() {
  local file
  if [ -n "${diagnostics_log:-}" ] && [ -s "$diagnostics_log" ]; then
    echo "--- $diagnostics_log" >&2
    cat "$diagnostics_log" >&2
  fi
  for file in "$HOME"/*.err; do
    if [ -s "$file" ]; then
      echo "--- $file" >&2
      tail -n 20 "$file" >&2
    fi
  done
}

# fail TEXT: ends the test, saying why and showing the logs. (In a command substitution it ends only
# that; the test then stops at the substitution, which the ERR trap names.)
fail() {
  echo "FAIL: $*" >&2
  show_logs
  failed=yes
  exit 1
}

pass() { echo "1 passed, 0 failed"; }

expect_eq() {  # expect_eq WHAT EXPECTED ACTUAL
  [ "$2" = "$3" ] || fail "$1: expected [$2], got [$3]"
}

# wait_until SECONDS COMMAND...: polls every 50 ms; status 1 when time runs out. Callers name what they
# waited for: `wait_until 30 thing || fail "no thing within 30 s"`.
wait_until() {
  local deadline=$(( $(date +%s%N) + $(awk -v s="$1" 'BEGIN { printf "%.0f", s * 1e9 }') ))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# start PROGRAM ARGS...: in the background, its output in $HOME/<n>.out and .err; sets $pid.
start() {
  local index=${#started_pids[@]}
  "$@" >"$HOME/$index.out" 2>"$HOME/$index.err" &
  pid=$!
  started_pids+=("$pid")
}

# The panel's window, found by its title; empty when it is not mapped.
# (Bounded: a query that never comes back would hold the test past its time-out with nothing said.)
panel_window() { { timeout 10 xdotool search --onlyvisible --name '^vellum-quills$' 2>/dev/null || true; } | head -n 1; }
panel_shown() { [ -n "$(panel_window)" ]; }
panel_hidden() { [ -z "$(panel_window)" ]; }
wait_shown() { wait_until "${1:-60}" panel_shown || fail "the panel did not show within ${1:-60} s"; }
wait_hidden() { wait_until "${1:-30}" panel_hidden || fail "the panel did not hide within ${1:-30} s"; }
# panel_pid: the process that shows the panel, once it is shown.
panel_pid() {
  wait_shown
  xdotool getwindowpid "$(panel_window)" || fail "the panel's window names no process"
}

# geometry WINDOW: "x y width height" as the X server has it.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                           /^ *Width/ {w=$NF} /^ *Height/ {h=$NF} END {print x, y, w, h}'
}

# events LOG: the recorded event names, one per line.
events() { [ -f "$1" ] && jq -r .event "$1" || true; }

# running PID: alive and not yet a zombie waiting to be reaped.
running() {
  local state
  state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

ended() { ! running "$1"; }

# wait_exit PID SECONDS: waits for a child that should end on its own and sets $status to its exit
# status, or to "still running".
wait_exit() {
  status="still running"
  wait_until "$2" ended "$1" || return 0
  status=0
  wait "$1" || status=$?
}

# --- Driving the page through WebKitWebDriver (testing build, started with --automation) -------

# driver_request METHOD PATH [BODY [SECONDS]]: one request to WebKitWebDriver (PATH after the port);
# prints the answer. A request without an answer within SECONDS (60) ends the test, naming it.
driver_request() {
  local answer status=0
  answer=$(curl -sS -m "${4:-60}" -X "$1" "http://127.0.0.1:$webdriver_port/$2" -H 'Content-Type: application/json' \
    -d "${3:-{\}}" 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "WebKitWebDriver gave no answer to $1 /$2 within ${4:-60} s (curl: $answer)"
  printf '%s\n' "$answer"
}

driver_listening() { curl -sf -m 5 "http://127.0.0.1:$webdriver_port/status"; }

# start_session BINARY ARGS...: WebKitWebDriver starts BINARY with ARGS; sets $session.
start_session() {
  local binary=$1
  shift
  local args driver tries
  args=$(printf '%s\n' "$@" | jq -R . | jq -sc .)
  # The port is picked at random and may be taken (by a test next door): WebKitWebDriver then ends at
  # once, and another port is tried. A driver answering while ours has ended is not ours.
  for tries in 1 2 3 4 5; do
    webdriver_port=$((20000 + RANDOM % 20000))
    start WebKitWebDriver --port="$webdriver_port" --host=127.0.0.1
    driver=$pid
    wait_until 30 eval 'ended "$driver" || driver_listening' ||
      fail "WebKitWebDriver did not answer on port $webdriver_port within 30 s"
    running "$driver" && break
    [ "$tries" -lt 5 ] || fail "WebKitWebDriver could not listen on five ports: $(cat "$HOME/$((${#started_pids[@]} - 1)).err")"
  done
  local capabilities
  capabilities=$(jq -nc --arg binary "$binary" --argjson args "$args" \
    '{capabilities: {alwaysMatch: {"webkitgtk:browserOptions": {binary: $binary, args: $args}}}}')
  local answer
  # The program's start under the driver: several processes, tens of seconds on a loaded machine.
  answer=$(driver_request POST session "$capabilities" 120)
  session=$(echo "$answer" | jq -r '.value.sessionId // empty' 2>/dev/null) || true
  [ -n "$session" ] || fail "no WebDriver session: $answer"
}

# end_session: ends the WebDriver session, and with it the program it started.
end_session() {
  driver_request DELETE "session/$session" '{}' 30 >/dev/null
  session=""
}

# page_script SCRIPT: runs SCRIPT (a function body) in the page and prints its result as JSON.
page_script() {
  local answer
  answer=$(driver_request POST "session/$session/execute/sync" "$(jq -nc --arg script "$1" '{script: $script, args: []}')")
  jq -c .value <<<"$answer" || fail "page script: not JSON: $answer"
}

# page_call CMD ARGS_JSON: posts one bridge message as the page does; prints {"ok": answer} or
# {"error": text}, or {"notText": answer} when the answer is not the JSON text the bridge promises.
page_call() {
  local script answer
  script='const done = arguments[arguments.length - 1];
    window.__vellumQuills.post({cmd: arguments[0], args: arguments[1]})
      .then((text) => done(typeof text === "string" ? {ok: JSON.parse(text)} : {notText: text === undefined ? null : text}),
            (error) => done({error: typeof error === "string" ? error : String(error && error.message)}));'
  answer=$(driver_request POST "session/$session/execute/async" \
    "$(jq -nc --arg script "$script" --arg cmd "$1" --argjson args "$2" '{script: $script, args: [$cmd, $args]}')")
  jq -c .value <<<"$answer" || fail "page call $1: not JSON: $answer"
}

# webdriver METHOD PATH [BODY]: one request of the current session; prints the answer's value.
webdriver() {
  local answer
  answer=$(driver_request "$1" "session/$session/$2" "${3:-{\}}")
  jq -c .value <<<"$answer" || fail "WebDriver $1 $2: not JSON: $answer"
}

# find_button NAME: the id of the enabled button whose accessible name (aria-label, else its text)
# is NAME; empty while there is none.
find_button() {
  local xpath="//button[(@aria-label=\"$1\" or normalize-space(.)=\"$1\") and not(@disabled)]"
  webdriver POST element "$(jq -nc --arg xpath "$xpath" '{using: "xpath", value: $xpath}')" |
    jq -r '.["element-6066-11e4-a52e-4f735466cecf"]? // empty'
}

button_found() {
  found_button=$(find_button "$wanted_button")
  [ -n "$found_button" ]
}

# click NAME: waits for the button named NAME and clicks it as the pointer does.
click() {
  wanted_button=$1
  wait_until 60 button_found || fail "no button \"$1\" to click within 60 s"
  local answer
  answer=$(webdriver POST "element/$found_button/click")
  [ "$answer" = null ] || fail "clicking \"$1\": $answer"
}
