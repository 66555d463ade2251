#!/bin/sh
# WebKitWebDriver starts this in place of the program. It runs the program with the driver's
# arguments and writes the program's exit status to $TONQUEL_E2E_EXIT_FILE, which the driver
# does not report, and the address of its session bus, if it has one, to
# $TONQUEL_E2E_BUS_FILE, so that a test can start the program a second time beside it. A signal
# to this script is passed on to the program. SIGUSR1 puts the machine under load as the
# program sees it: a busy loop for every core, in the program's own session, where the system
# weighs them against the program (busy loops in another session would get a share of their
# own); they end with this script.
printf '%s\n' "${DBUS_SESSION_BUS_ADDRESS:-}" > "$TONQUEL_E2E_BUS_FILE"
"$TONQUEL_PROGRAM" "$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
busy_loops=""
trap 'for _ in $(seq "$(nproc)"); do sh -c "while :; do :; done" & busy_loops="$busy_loops $!"; done' USR1
while :; do
  wait "$child"
  status=$?
  kill -0 "$child" 2>/dev/null || break
done
[ -z "$busy_loops" ] || kill $busy_loops
echo "$status" > "$TONQUEL_E2E_EXIT_FILE"
exit "$status"
