#!/usr/bin/env bash
# Started by WebKitWebDriver in place of the testing build: runs it with the same arguments and
# appends its exit status to $HOME/exit-statuses, which a driver cannot see otherwise.
status=0
"$VQ_TESTING_EXECUTABLE" "$@" || status=$?
echo "$status" >>"$HOME/exit-statuses"
