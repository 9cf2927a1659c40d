# One whole update of the real program, as a user goes through it: the program is installed into a
# folder of its own, its page checks the local HTTPS feed at start, the user opens the offer from the
# application menu and chooses "Download and install"; the release is downloaded, verified, installed
# over the installed executable, and the program restarts into the new executable with the same
# arguments. Before that, a release whose signature does not match its bytes is refused and leaves
# the installed executable as it was. The diagnostics log tells both stories, in order.
source "$(dirname "$0")/harness.sh"
: "${VQ_UPDATE_E2E_APP:?}" "${VQ_UPDATE_FEED:?}" "${VQ_UPDATE_FEED_SERVER:?}" "${VQ_UPDATE_E2E_PORT:?}"
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost
diagnostics_log="$HOME/.local/state/local.vellum-quill.update-e2e/updater.jsonl"

# The installed program: a copy that the update really replaces.
installed="$HOME/opt/vellum-quills/bin/vellum-quills"
mkdir -p "$(dirname "$installed")"
cp "$VQ_UPDATE_E2E_APP" "$installed"
cp "$installed" "$HOME/installed-before"

# The release: a stand-in for the new program that notes where and with which arguments it was
# started, so the restart is seen to run the installed file and not the one it replaced.
feed="$HOME/feed"
mkdir -p "$feed/files/updates" "$feed/files/releases" "$HOME/release" "$HOME/tampered"
cp "$VQ_UPDATE_FEED/test-only-server.pem" "$feed/server.pem"
cp "$VQ_UPDATE_FEED/test-only-server.key" "$feed/server.key"
cat >"$HOME/release/vellum-quills" <<'SCRIPT'
#!/bin/sh
{ echo "$0"; for argument in "$@"; do echo "$argument"; done; } >"$HOME/new-release-started"
SCRIPT
printf '#!/bin/sh\necho tampered\n' >"$HOME/tampered/vellum-quills"
chmod 755 "$HOME/release/vellum-quills" "$HOME/tampered/vellum-quills"
tar -C "$HOME/release" -czf "$feed/files/releases/good.tar.gz" vellum-quills
tar -C "$HOME/tampered" -czf "$feed/files/releases/tampered.tar.gz" vellum-quills
"$(dirname "$0")/../../scripts/sign-release" "$VQ_UPDATE_FEED/test-only-release.key" \
  "$feed/files/releases/good.tar.gz" 1.15.0 "$feed/good.minisig"
release_size=$(stat -c %s "$feed/files/releases/good.tar.gz")
tampered_size=$(stat -c %s "$feed/files/releases/tampered.tar.gz")

# publish ARCHIVE: the manifest offers 1.15.0 as ARCHIVE with the good release's signature.
publish() {
  jq -n --arg url "https://127.0.0.1:$VQ_UPDATE_E2E_PORT/releases/$1" --arg signature "$(base64 -w0 "$feed/good.minisig")" \
    '{version: "1.15.0", notes: "Faster search.", pub_date: "2026-12-01T09:00:00Z",
      platforms: {"linux-x86_64": {url: $url, signature: $signature}}}' >"$feed/files/updates/latest.json"
}

# The feed server reads its standard input until the test ends.
mkfifo "$HOME/feed-input"
exec 7<>"$HOME/feed-input"
"${VQ_PYTHON3:-python3}" "$VQ_UPDATE_FEED_SERVER" "$feed" "$VQ_UPDATE_E2E_PORT" <&7 >"$HOME/feed.out" 2>"$HOME/feed.err" &
started_pids+=("$!")
wait_until 30 grep -q "^https=$VQ_UPDATE_E2E_PORT " "$HOME/feed.out" || fail "the feed did not start on port $VQ_UPDATE_E2E_PORT within 30 s"

# update_events: the recorded events and details of the run so far, the heartbeats left out (they
# come every 5 seconds, whenever the run happens to take that long).
update_events() { jq -r 'select(.event != "update.heartbeat") | "\(.event) \(.detail)"' "$diagnostics_log"; }

# offer_update: the page's own check has found the release; the user opens it from the menu.
open_offer() {
  click "Application menu — update available"
  click "Update available · v1.15.0"
  click "Download and install"
}

dialog_error() {
  page_script 'const node = document.querySelector("dialog[open] .error-message"); return node ? node.textContent : "";' | jq -r .
}

# ---- A release whose bytes do not match the signature is refused ----
publish tampered.tar.gz
start_session "$installed" --automation
open_offer
wait_until 60 eval '[ -n "$(dialog_error)" ]' || fail "no error shown for the tampered release within 60 s"
error=$(dialog_error)
case "$error" in
  "Update was not installed: "?*) ;;
  *) fail "dialog error: $error" ;;
esac
cmp -s "$installed" "$HOME/installed-before" || fail "the refused release changed the installed executable"
[ -z "$(find "$(dirname "$installed")" -mindepth 1 ! -name vellum-quills)" ] || fail "the refused release left files beside the executable"
expected="app.started version=1.14.0 platform=linux
check.started timeoutMs=15000
check.available current=1.14.0 available=1.15.0
update.requested version=1.15.0 cached=false
download.started version=1.15.0 timeoutMs=120000
download.response total=$tampered_size
download.finished downloaded=$tampered_size; signature verification starting
update.failed phase=verifying error=${error#Update was not installed: }"
expect_eq "records of the refused update" "$expected" "$(update_events)"

# The session's end closes the program; the next start is a first launch again.
first=$(panel_pid)
end_session
wait_until 30 ended "$first" || fail "the program did not end within 30 s of its session"
: >"$diagnostics_log"

# ---- The whole update ----
publish good.tar.gz
start_session "$installed" --automation
second=$(panel_pid)
open_offer
wait_until 120 test -s "$HOME/new-release-started" || fail "the new release was not started within 120 s"
cmp -s "$installed" "$HOME/release/vellum-quills" || fail "the installed executable is not the release's"
expect_eq "the restart: the installed file, with the same arguments" "$installed
--automation" "$(cat "$HOME/new-release-started")"
wait_until 30 ended "$second" || fail "the old program did not end within 30 s of the restart"
expected="app.started version=1.14.0 platform=linux
check.started timeoutMs=15000
check.available current=1.14.0 available=1.15.0
update.requested version=1.15.0 cached=false
download.started version=1.15.0 timeoutMs=120000
download.response total=$release_size
download.finished downloaded=$release_size; signature verification starting
verification.completed downloaded=$release_size
install.started version=1.15.0
install.completed version=1.15.0
restart.starting version=1.15.0
restart.requested null
app.exitRequested null
app.exited null"
expect_eq "records of the update" "$expected" "$(update_events)"
expect_eq "one process wrote them all" "$second" "$(jq -r .pid "$diagnostics_log" | sort -u)"
pass
