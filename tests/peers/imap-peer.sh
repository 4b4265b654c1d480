#!/bin/bash
# A loopback IMAP server for the mailbox tests and benchmarks: Debian's dovecot with its own
# configuration, on implicit TLS (a certificate from test-ca.sh) on a free port of 127.0.0.1.
# The system's dovecot service is never used or touched.
#
#   imap-peer.sh start DIR   makes DIR/pki (the test CA), DIR/dovecot.conf, the users' Maildirs,
#                            starts dovecot and writes DIR/ports.env:
#                              VELMORA_IMAP_PORT, VELMORA_IMAP_CA_FILE
#   imap-peer.sh stop DIR    stops the dovecot started for DIR, by its PID
#
# Users (passwd-file, plain passwords):
#   sender@example.test   password: s3cret "quoted" \pass   the fixture corpus of
#                         core/mailbox/testdata/corpus (unread; 19-*.eml flagged \Flagged \Seen)
#   empty@example.test    password: empty-pass              an empty INBOX
#   literal@example.test  password: pässwörd-ü              the corpus too; an 8-bit password
#   bulk@example.test     password: bulk-pass               60 generated messages of about 8 KB
#   fresh@example.test    password: fresh-pass              50 generated messages; a test adds more
# Runs as root (dovecot's mail processes then use uid/gid 65534).
set -euo pipefail

cmd=${1:-}
[ -n "$cmd" ] && [ -n "${2:-}" ] || { echo "usage: imap-peer.sh start|stop DIR" >&2; exit 2; }
D=$(realpath -m "$2")
HERE=$(cd "$(dirname "$0")" && pwd)
CORPUS="$HERE/../../core/mailbox/testdata/corpus"
PY=/usr/bin/python3

stop() {
  [ -f "$D/dovecot.pid" ] || return 0
  local pid
  pid=$(cat "$D/dovecot.pid")
  if kill "$pid" 2>/dev/null; then
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  fi
  rm -f "$D/dovecot.pid"
}

if [ "$cmd" = stop ]; then
  stop
  exit 0
fi
[ "$cmd" = start ] || { echo "usage: imap-peer.sh start|stop DIR" >&2; exit 2; }
command -v dovecot >/dev/null || { echo "imap-peer: dovecot is not installed (package dovecot-imapd)" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "imap-peer: must run as root (dovecot's own user switching)" >&2; exit 1; }

stop
mkdir -p "$D"
chmod 755 "$D"
bash "$HERE/test-ca.sh" "$D/pki"
V="$D/dovecot"
rm -rf "$V"
mkdir -p "$V/run" "$V/state" "$V/home"

cat > "$V/users" <<USERS
sender@example.test:{PLAIN}s3cret "quoted" \\pass:65534:65534::$V/home/sender::
empty@example.test:{PLAIN}empty-pass:65534:65534::$V/home/empty::
literal@example.test:{PLAIN}pässwörd-ü:65534:65534::$V/home/literal::
bulk@example.test:{PLAIN}bulk-pass:65534:65534::$V/home/bulk::
fresh@example.test:{PLAIN}fresh-pass:65534:65534::$V/home/fresh::
USERS

$PY "$HERE/fill-maildir.py" "$V/home/sender/Maildir" --messages "$CORPUS" --flags 19-auto-submitted-no.eml=FS
$PY "$HERE/fill-maildir.py" "$V/home/empty/Maildir"
$PY "$HERE/fill-maildir.py" "$V/home/literal/Maildir" --messages "$CORPUS"
$PY "$HERE/fill-maildir.py" "$V/home/bulk/Maildir" --generate 60
$PY "$HERE/fill-maildir.py" "$V/home/fresh/Maildir" --generate 50
chown -R 65534:65534 "$V/home"

free_port() {
  $PY -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Where the host name "localhost" may resolve to ::1 first, the server listens there too.
listen=127.0.0.1
if $PY -c 'import socket; socket.socket(socket.AF_INET6).bind(("::1", 0))' 2>/dev/null; then
  listen="127.0.0.1, ::1"
fi

for attempt in 1 2 3 4 5; do
  port=$(free_port)
  cat > "$V/dovecot.conf" <<CONF
protocols = imap
listen = $listen
base_dir = $V/run
state_dir = $V/state
log_path = $V/dovecot.log
ssl = required
ssl_cert = <$D/pki/server.crt
ssl_key = <$D/pki/server.key
ssl_min_protocol = TLSv1.2
auth_mechanisms = plain login
first_valid_uid = 65534
mail_location = maildir:~/Maildir
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $V/users
}
userdb {
  driver = passwd-file
  args = username_format=%u $V/users
}
service imap-login {
  inet_listener imap {
    port = 0
  }
  inet_listener imaps {
    port = $port
    ssl = yes
  }
}
# No login delay after a wrong password: the tests try one on purpose.
auth_failure_delay = 0
service anvil {
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
CONF
  dovecot -F -c "$V/dovecot.conf" >"$V/dovecot.stdout" 2>&1 &
  echo $! > "$D/dovecot.pid"
  for _ in $(seq 100); do
    if listening "$port"; then
      printf 'VELMORA_IMAP_PORT=%s\nVELMORA_IMAP_CA_FILE=%s\n' "$port" "$D/pki/ca.crt" > "$D/ports.env"
      exit 0
    fi
    kill -0 "$(cat "$D/dovecot.pid")" 2>/dev/null || break
    sleep 0.05
  done
  stop  # the port was taken in between, or dovecot failed: try another port
done
echo "imap-peer: dovecot did not start" >&2
cat "$V/dovecot.stdout" "$V/dovecot.log" >&2 2>/dev/null || true
exit 1
