#!/usr/bin/env bash
# Runs a command against a private Xvfb server and stops the server afterwards; the one way
# every test, bench and script here gets an X server. The server picks its own display
# number (-displayfd), so parallel runs never race for one. -noreset: without it the server
# resets whenever its last client (an xdotool poll) leaves, and drops a program's connection
# that arrives during the reset. The screen is larger than any window the editor opens.
# The command sees BREVANDEL_OWN_X=1 (see lib.sh's useOwnXServer).
# Usage: with-xvfb.sh command [args...]; exits with the command's code (1 when no server).
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/xvfb.XXXXXX")
Xvfb -displayfd 3 -screen 0 5120x4096x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
server=$!
for _ in $(seq 1 400); do
  grep -q . "$dir/display" 2>/dev/null && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
display=$(head -n1 "$dir/display" 2>/dev/null)
if [ -z "$display" ]; then
  echo "with-xvfb: Xvfb did not start" >&2
  cat "$dir/log" >&2
  kill "$server" 2>/dev/null
  rm -rf "$dir"
  exit 1
fi
DISPLAY=":$display" BREVANDEL_OWN_X=1 "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit $status
