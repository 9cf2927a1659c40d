#!/usr/bin/env bash
# Runs a test script (with its arguments) in a network namespace of its own with only the loopback
# device up, so a test server can take a fixed port whatever else runs on the machine, and nothing the
# test starts can reach beyond it. Root makes the namespace directly, anyone else through a user
# namespace; where neither is allowed the test runs in the machine's network.
set -euo pipefail
inside='ip link set lo up && exec bash "$@"'
if unshare --net true 2>/dev/null; then
  exec unshare --net -- bash -c "$inside" bash "$@"
elif unshare --map-root-user --net true 2>/dev/null; then
  exec unshare --map-root-user --net -- bash -c "$inside" bash "$@"
fi
echo "no network namespace: the test uses the machine's network" >&2
exec bash "$@"
