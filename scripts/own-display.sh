#!/usr/bin/env bash
# Runs a test program (the arguments) on an X display of its own: a new Xvfb
# on a display number the server itself finds free, ended with the program.
# Display tests started this way run side by side without seeing each
# other's windows or pointer. An existing DISPLAY is not used.
set -u
# Each wait here ends at the program tests' hang bound (kHangMs in
# tests/Main/support/waitbound.h) with a message saying what it waited for.
bound_ms=$(sed -n 's/.*kHangMs = \([0-9][0-9]*\);.*/\1/p' "$(dirname "$0")/../tests/Main/support/waitbound.h" 2>/dev/null)
bound=$(( ${bound_ms:-180000} / 1000 ))
dir=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    local deadline=$((SECONDS + bound))
    while kill -0 "$server" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
    if kill -0 "$server" 2>/dev/null; then
      echo "own-display: Xvfb did not end within ${bound} s of its stop: killed" >&2
      kill -KILL "$server" 2>/dev/null
    fi
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
# -noreset: the server must not reset when a test closes its last connection
# while the next case of the same program connects.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$dir/display" 2>"$dir/server.log" &
server=$!
# The server writes its number once it takes connections; it may also fail.
number=
deadline=$((SECONDS + bound))
while [ "$SECONDS" -lt "$deadline" ]; do
  if [ -s "$dir/display" ]; then
    read -r number <"$dir/display"
    break
  fi
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$number" ]; then
  if kill -0 "$server" 2>/dev/null; then
    echo "own-display: Xvfb gave no display number within ${bound} s" >&2
  else
    echo "own-display: Xvfb did not start" >&2
  fi
  cat "$dir/server.log" >&2
  exit 1
fi
# A stop of this script (a time-out) stops the test and then the server.
DISPLAY=":$number" "$@" &
test=$!
trap 'kill "$test" 2>/dev/null' TERM INT HUP
wait "$test"
rc=$?
# A trapped signal ends the first wait early: the test's own end is waited for.
if kill -0 "$test" 2>/dev/null; then
  wait "$test"
  rc=$?
fi
exit "$rc"
