#!/usr/bin/env bash
# Runs one process test in an X server and a session bus of its own, so tests can run side by side and
# never meet the developer's desktop. The server number starts at a random point because xvfb-run's
# search for a free one races with other servers starting at the same moment. VQ_SCREEN sets the
# screen's size for a test that needs more room.
set -euo pipefail
exec xvfb-run --auto-servernum --server-num=$((100 + RANDOM % 800)) \
  --server-args="-screen 0 ${VQ_SCREEN:-1280x1024x24} -nolisten tcp" \
  dbus-run-session -- bash "$@"
