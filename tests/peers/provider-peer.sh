#!/bin/bash
# Starts and stops the fake provider of the sign-in and provider-send tests (provider_fake.py):
#   provider-peer.sh start DIR [OWNER_PID]   -> DIR/ports.env (PROVIDER_FAKE_PORT=...), DIR/provider.pid
#   provider-peer.sh stop DIR                -> stops the process named in DIR/provider.pid
# The fake listens on a free port of 127.0.0.1 and serves every provider host name with one
# certificate signed by the test CA (DIR/tls/ca.crt, or $VELMORA_PEER_TLS_DIR/ca.crt when set, so
# several test processes can share one set of certificates). With OWNER_PID the fake exits by itself
# when that process is gone.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

hosts=(accounts.google.com oauth2.googleapis.com openidconnect.googleapis.com gmail.googleapis.com
  login.microsoftonline.com graph.microsoft.com
  accounts.zoho.com accounts.zoho.eu accounts.zoho.in accounts.zoho.com.au accounts.zoho.jp accounts.zohocloud.ca
  mail.zoho.com mail.zoho.eu mail.zoho.in mail.zoho.com.au mail.zoho.jp mail.zohocloud.ca localhost)

make_certificates() {
  local tls=$1
  mkdir -p "$tls"
  exec 9>"$tls/.lock"
  flock 9
  # Certificates of an earlier run that expire within the hour are made anew.
  if [ -f "$tls/provider.crt" ] && ! openssl x509 -checkend 3600 -noout -in "$tls/provider.crt" >/dev/null 2>&1; then
    rm -f "$tls"/*.crt "$tls"/*.key "$tls"/*.csr "$tls"/*.ext "$tls"/*.srl
  fi
  "$here/test-ca.sh" "$tls"
  if [ ! -f "$tls/provider.crt" ]; then
    local san="IP:127.0.0.1"
    for h in "${hosts[@]}"; do san="$san,DNS:$h"; done
    (
      cd "$tls"
      openssl req -newkey rsa:2048 -nodes -keyout provider.key -out provider.csr -subj "/CN=provider-fake" 2>/dev/null
      printf "subjectAltName=%s\nextendedKeyUsage=serverAuth\n" "$san" >provider.ext
      openssl x509 -req -in provider.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out provider.tmp.crt -days 2 \
        -extfile provider.ext 2>/dev/null
      mv provider.tmp.crt provider.crt
    )
  fi
  flock -u 9
}

command=${1:-}
dir=${2:-}
if [ -z "$command" ] || [ -z "$dir" ]; then
  echo "usage: provider-peer.sh start|stop DIR [OWNER_PID]" >&2
  exit 2
fi

case "$command" in
start)
  mkdir -p "$dir"
  tls=${VELMORA_PEER_TLS_DIR:-$dir/tls}
  make_certificates "$tls"
  rm -f "$dir/ports.env"
  /usr/bin/python3 "$here/provider_fake.py" --cert "$tls/provider.crt" --key "$tls/provider.key" \
    --ports-file "$dir/ports.env" --owner-pid "${3:-0}" >"$dir/provider.log" 2>&1 </dev/null &
  pid=$!
  echo "$pid" >"$dir/provider.pid"
  for _ in $(seq 100); do
    if [ -f "$dir/ports.env" ]; then
      echo "VELMORA_TEST_CA_FILE=$tls/ca.crt" >>"$dir/ports.env"
      exit 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "provider-peer.sh: the fake provider exited early:" >&2
      cat "$dir/provider.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "provider-peer.sh: the fake provider did not start within 10 s" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
  ;;
stop)
  [ -f "$dir/provider.pid" ] || exit 0
  pid=$(cat "$dir/provider.pid")
  kill "$pid" 2>/dev/null || true
  stopped=0
  for _ in $(seq 100); do
    # Gone, or a zombie waiting for its new parent to reap it: either way it serves no more.
    state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || true)
    if [ -z "$state" ] || [ "$state" = Z ]; then
      stopped=1
      break
    fi
    sleep 0.05
  done
  [ "$stopped" = 1 ] || kill -9 "$pid" 2>/dev/null || true
  rm -f "$dir/provider.pid"
  ;;
*)
  echo "usage: provider-peer.sh start|stop DIR [OWNER_PID]" >&2
  exit 2
  ;;
esac
