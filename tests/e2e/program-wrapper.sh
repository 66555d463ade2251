#!/bin/sh
# WebKitWebDriver starts this in place of the program. It runs the program with the driver's
# arguments and writes the program's exit status to $TONQUEL_E2E_EXIT_FILE, which the driver
# does not report, and the address of its session bus, if it has one, to
# $TONQUEL_E2E_BUS_FILE, so that a test can start the program a second time beside it. A signal
# to this script is passed on to the program.
printf '%s\n' "${DBUS_SESSION_BUS_ADDRESS:-}" > "$TONQUEL_E2E_BUS_FILE"
"$TONQUEL_PROGRAM" "$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
while :; do
  wait "$child"
  status=$?
  kill -0 "$child" 2>/dev/null || break
done
echo "$status" > "$TONQUEL_E2E_EXIT_FILE"
exit "$status"
