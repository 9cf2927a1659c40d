#!/usr/bin/env bash
# The updater's build settings: a release build keeps the release feed and key; only the testing
# build may be configured with others, and never with a plain HTTP feed or a malformed key.
set -uo pipefail
cmake=$1
settings=$2
key=$(grep -o '"dW50[^"]*"' "$settings" | head -1 | tr -d '"')
other_key=$(base64 -w0 "$(dirname "$0")/../data/updater/key.pub")
local_feed=https://127.0.0.1:8443/updates/latest.json
passed=0
failed=0
expect() {  # expect accepted|refused NAME -Dargs...
  local wanted=$1 name=$2
  shift 2
  if "$cmake" "$@" -P "$settings" >/dev/null 2>&1; then got=accepted; else got=refused; fi
  if [ "$got" = "$wanted" ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $name: $got"; fi
}
expect accepted "release build, release settings"
expect refused "release build, another feed" -DVQ_UPDATE_FEED_URL=$local_feed
expect refused "release build, another key" -DVQ_UPDATE_PUBLIC_KEY=$other_key
expect refused "release build, a CA file" -DVQ_UPDATE_CA_FILE=/tmp/ca.pem
expect accepted "release build, the release values given explicitly" -DVQ_UPDATE_PUBLIC_KEY=$key
expect accepted "testing build, local feed, test key, CA file" -DVQ_TESTING_BUILD=ON -DVQ_UPDATE_FEED_URL=$local_feed \
  -DVQ_UPDATE_PUBLIC_KEY=$other_key -DVQ_UPDATE_CA_FILE=/tmp/ca.pem
expect refused "testing build, plain HTTP feed" -DVQ_TESTING_BUILD=ON -DVQ_UPDATE_FEED_URL=http://127.0.0.1:8443/updates/latest.json
expect refused "testing build, another path" -DVQ_TESTING_BUILD=ON -DVQ_UPDATE_FEED_URL=https://127.0.0.1:8443/latest.json
expect refused "testing build, short key" -DVQ_TESTING_BUILD=ON -DVQ_UPDATE_PUBLIC_KEY=${other_key:0:100}
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
