#!/bin/bash
# Makes a throw-away certificate authority for the loopback peers of the tests:
#   test-ca.sh DIR  -> DIR/ca.crt, DIR/server.{crt,key} (localhost, 127.0.0.1),
#                      DIR/other.{crt,key} (a certificate for another host name)
# Idempotent: an existing DIR/ca.crt is kept.
set -euo pipefail
D=$1
mkdir -p "$D"
cd "$D"
[ -f ca.crt ] && [ -f server.crt ] && [ -f other.crt ] && exit 0
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 2 -subj "/CN=Velmora Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
for n in server:"DNS:localhost,IP:127.0.0.1" other:"DNS:other.test"; do
  name=${n%%:*}; san=${n#*:}
  openssl req -newkey rsa:2048 -nodes -keyout "$name.key" -out "$name.csr" -subj "/CN=$name" 2>/dev/null
  printf "subjectAltName=%s\nextendedKeyUsage=serverAuth\n" "$san" > "$name.ext"
  openssl x509 -req -in "$name.csr" -CA ca.crt -CAkey ca.key -CAcreateserial -out "$name.crt" -days 2 \
    -extfile "$name.ext" 2>/dev/null
done
chmod 644 ./*.crt
