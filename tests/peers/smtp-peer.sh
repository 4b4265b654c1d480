#!/bin/bash
# Starts and stops the loopback SMTP server of the tests (tests/peers/smtpd.py):
#   smtp-peer.sh start DIR [PKI_DIR]
#                           -> makes a test CA in PKI_DIR (default DIR/pki; an existing one is kept
#                              while its certificates stay valid for another hour), starts the
#                              server, waits until every listener is up and prints DIR/ports.env
#                              (NAME_PORT=... lines)
#   smtp-peer.sh stop DIR   -> stops the server started for DIR, by its PID
# Needs Debian's python3-aiosmtpd and openssl; always runs /usr/bin/python3.
set -euo pipefail
command=${1:-}
dir=${2:-}
if [ -z "$command" ] || [ -z "$dir" ]; then
  echo "usage: smtp-peer.sh start DIR [PKI_DIR] | stop DIR" >&2
  exit 2
fi
here=$(dirname "$(realpath "$0")")
dir=$(realpath -m "$dir")

stop_server() {
  [ -f "$dir/smtpd.pid" ] || return 0
  local pid
  pid=$(cat "$dir/smtpd.pid")
  if kill "$pid" 2>/dev/null; then
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$dir/smtpd.pid"
}

case "$command" in
  stop)
    stop_server
    ;;
  start)
    mkdir -p "$dir"
    stop_server
    rm -f "$dir/ports.env"
    pki=$(realpath -m "${3:-$dir/pki}")
    mkdir -p "$(dirname "$pki")"
    (
      # Several test programs may share one PKI directory: one makes it, the others wait.
      flock 9
      if [ -f "$pki/server.crt" ] && ! openssl x509 -checkend 3600 -noout -in "$pki/server.crt" >/dev/null 2>&1; then
        rm -rf "$pki"
      fi
      "$here/test-ca.sh" "$pki"
    ) 9>"$pki.lock"
    /usr/bin/python3 -W ignore "$here/smtpd.py" "$pki" "$dir" >"$dir/smtpd.log" 2>&1 &
    echo $! >"$dir/smtpd.pid"
    for _ in $(seq 200); do
      if [ -f "$dir/ports.env" ]; then
        cat "$dir/ports.env"
        exit 0
      fi
      if ! kill -0 "$(cat "$dir/smtpd.pid")" 2>/dev/null; then
        echo "smtp-peer.sh: the SMTP server exited early:" >&2
        cat "$dir/smtpd.log" >&2
        rm -f "$dir/smtpd.pid"
        exit 1
      fi
      sleep 0.05
    done
    echo "smtp-peer.sh: the SMTP server did not come up within 10 s" >&2
    stop_server
    exit 1
    ;;
  *)
    echo "usage: smtp-peer.sh start|stop DIR" >&2
    exit 2
    ;;
esac
