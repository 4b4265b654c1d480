#!/bin/bash
# SMTP throughput benchmark: the stored-password send path of the core (bench/smtp_throughput,
# 1,000 small messages, ten in flight) against Postfix's smtp-source as the reference, both sending
# to one Postfix smtp-sink on loopback. Prints both rates and the ratio ours / reference.
#   bench/smtp-throughput.sh [BUILD_DIR]      (default: build/bench; configured when missing, built again on every run)
# Installs the Debian package postfix when smtp-sink is missing: only this benchmark needs it,
# never the tests. Postfix replaces another mail server; on a machine that has one, the script
# stops unless VELMORA_BENCH_INSTALL_POSTFIX=1.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
root=$(dirname "$here")
build=${1:-$root/build/bench}
messages=${MESSAGES:-1000}
parallel=${PARALLEL:-10}

if ! command -v smtp-sink >/dev/null || ! command -v smtp-source >/dev/null; then
  if dpkg -s exim4-daemon-light exim4-daemon-heavy sendmail-bin opensmtpd >/dev/null 2>&1 &&
     [ "${VELMORA_BENCH_INSTALL_POSTFIX:-0}" != 1 ]; then
    echo "smtp-throughput.sh: installing postfix would replace this machine's mail server;" >&2
    echo "set VELMORA_BENCH_INSTALL_POSTFIX=1 to allow it" >&2
    exit 1
  fi
  echo "postfix postfix/main_mailer_type select No configuration" | debconf-set-selections
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends postfix >/dev/null
fi
sink=$(command -v smtp-sink || echo /usr/sbin/smtp-sink)
source_bin=$(command -v smtp-source || echo /usr/sbin/smtp-source)

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_UI=OFF >/dev/null
fi
# Built again whenever the sources changed, so that a kept build never measures old code.
ninja -C "$build" smtp_throughput >/dev/null

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
work=$(mktemp -d)
sink_pid=
cleanup() {
  [ -n "$sink_pid" ] && kill "$sink_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# -u: smtp-sink refuses to keep root privileges; -a: it offers no AUTH (its AUTH answers 250, which
# no client takes for a login), so the core sends without a login, as the reference does.
sink_args=(-a -u nobody 127.0.0.1:"$port" 256)
"$sink" "${sink_args[@]}" &
sink_pid=$!
for _ in $(seq 100); do
  (echo >/dev/tcp/127.0.0.1/"$port") 2>/dev/null && break
  sleep 0.05
done

ours=$("$build/bench/smtp_throughput" --no-login --port "$port" --messages "$messages" --parallel "$parallel")
echo "$ours"
ours_rate=$(sed -n 's/.* rate=\([0-9.]*\).*/\1/p' <<<"$ours")

# The reference: the same number of small messages over ten parallel sessions that stay connected
# (-d), as our pooled connections do.
start=$(date +%s.%N)
"$source_bin" -d -s "$parallel" -m "$messages" -l 400 -f bench@velmora.test -t recipient@example.test 127.0.0.1:"$port"
end=$(date +%s.%N)
ref_rate=$(/usr/bin/python3 -c "print('%.1f' % ($messages / ($end - $start)))")
echo "smtp-source messages=$messages seconds=$(/usr/bin/python3 -c "print('%.3f' % ($end - $start))") rate=$ref_rate"
/usr/bin/python3 -c "print('ratio ours/reference = %.2f' % ($ours_rate / $ref_rate))"
