#!/bin/bash
# Runs a command against a private Secret Service:
#   with-keyring.sh COMMAND [ARGS...]
# The command runs inside its own D-Bus session (dbus-run-session) with a fresh 0700
# XDG_RUNTIME_DIR and a fresh XDG_DATA_HOME, where gnome-keyring-daemon serves the secrets
# component with an unlocked login keyring; VELMORA_PRIVATE_KEYRING=1 tells the command so. The
# keyring's password comes through a pipe, so no terminal is needed. The daemon is stopped by its
# PID and the directories are removed at the end, also when the command fails. The exit status is
# the command's.
set -euo pipefail

if [ "${1:-}" != "--inside-session" ]; then
  if [ $# -eq 0 ]; then
    echo "usage: with-keyring.sh COMMAND [ARGS...]" >&2
    exit 2
  fi
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmora-keyring.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
  mkdir -m 700 "$scratch/runtime" "$scratch/data"
  chmod 700 "$scratch"
  status=0
  XDG_RUNTIME_DIR="$scratch/runtime" XDG_DATA_HOME="$scratch/data" \
    dbus-run-session -- "$0" --inside-session "$@" || status=$?
  exit "$status"
fi
shift

keyring_password="velmora-test-keyring"
printf '%s' "$keyring_password" |
  gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>"$XDG_RUNTIME_DIR/keyring.log" &
keyring_pid=$!
stop_keyring() {
  kill "$keyring_pid" 2>/dev/null || true
  wait "$keyring_pid" 2>/dev/null || true
}
trap stop_keyring EXIT

# Wait (at most 10 s) until the daemon owns the Secret Service's bus name.
ready=0
for _ in $(seq 100); do
  owned=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null || true)
  if [[ $owned == *true* ]]; then
    ready=1
    break
  fi
  if ! kill -0 "$keyring_pid" 2>/dev/null; then
    echo "with-keyring.sh: gnome-keyring-daemon exited early:" >&2
    cat "$XDG_RUNTIME_DIR/keyring.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ "$ready" != 1 ]; then
  echo "with-keyring.sh: gnome-keyring-daemon did not take the Secret Service bus name within 10 s" >&2
  exit 1
fi

# Tests that write to a Secret Service check this, so that they never touch a desktop keyring.
export VELMORA_PRIVATE_KEYRING=1

status=0
"$@" || status=$?
exit "$status"
