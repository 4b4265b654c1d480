#!/usr/bin/env bash
# Tests of scripts/setup's decisions on a machine it must not change: which Node.js it accepts,
# on which processors it brings its own, and how it installs Debian packages as root, through sudo,
# or not at all. The set-up runs from a copy in a temporary tree, on a PATH of this machine's
# commands without sudo, node, npm, id, dpkg, dpkg-query and apt-get, in front of which stand fakes
# that answer as told and write what they were asked to a log.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

faked=" sudo node nodejs npm npx id dpkg dpkg-query apt-get "
system="$work/system"
mkdir -p "$system"
ln -s /usr/bin/* "$system/"
for name in $faked; do
  rm -f "$system/$name"
done

fakes="$work/fakes"
mkdir -p "$fakes"
# node answers --version with $FAKE_NODE.
cat > "$fakes/node" <<'EOF'
#!/bin/bash
[ "${1:-}" = --version ] && echo "$FAKE_NODE"
EOF
# npm: version 10; `npm ci` in the set-up's build/tools/node leaves a Node.js 20.20.2 and this npm
# there, as the pinned lock would.
cat > "$fakes/npm" <<'EOF'
#!/bin/bash
case ${1:-} in
  --version) echo 10.9.2 ;;
  ci)
    echo "npm ci in $PWD" >> "$FAKE_LOG"
    mkdir -p node_modules
    if [ -f package.json ] && grep -q velmora-build-node package.json; then
      mkdir -p node_modules/.bin
      printf '#!/bin/bash\necho v20.20.2\n' > node_modules/.bin/node
      cp "$0" node_modules/.bin/npm
      chmod +x node_modules/.bin/node node_modules/.bin/npm
    fi ;;
esac
EOF
cat > "$fakes/id" <<'EOF'
#!/bin/bash
[ "${1:-}" = -u ] && echo "$FAKE_UID"
EOF
cat > "$fakes/dpkg" <<'EOF'
#!/bin/bash
[ "${1:-}" = --print-architecture ] && echo "$FAKE_ARCH"
EOF
# dpkg-query -W: every package is installed except those in $FAKE_MISSING; -S knows no file.
cat > "$fakes/dpkg-query" <<'EOF'
#!/bin/bash
[ "${1:-}" = -W ] || exit 1
package=${*: -1}
if [[ " $FAKE_MISSING " == *" $package "* ]]; then
  echo "unknown ok not-installed"
else
  echo "install ok installed"
fi
EOF
cat > "$fakes/apt-get" <<'EOF'
#!/bin/bash
echo "apt-get $*" >> "$FAKE_LOG"
EOF
# sudo runs apt-get; anything else (policy-rc.d) is only written down.
cat > "$fakes/sudo" <<'EOF'
#!/bin/bash
echo "sudo $*" >> "$FAKE_LOG"
case $1 in
  apt-get) exec "$@" ;;
  tee) cat > /dev/null ;;
esac
EOF
chmod +x "$fakes"/*
mkdir -p "$work/without-sudo"
for f in "$fakes"/*; do
  [ "${f##*/}" = sudo ] || ln -s "$f" "$work/without-sudo/"
done

passed=0 failed=0
ok() { passed=$((passed + 1)); }
not_ok() { failed=$((failed + 1)); printf 'FAIL %s: %s\n' "$case_name" "$1"; }

# run_setup NAME BIN: the set-up ("run") from a fresh tree with the fakes of BIN; leaves $tree,
# $status, $out (standard output and error) and $log.
run_setup() {
  case_name=$1
  tree="$work/$case_name"
  mkdir -p "$tree/scripts/node" "$tree/ui"
  cp "$here/setup" "$tree/scripts/"
  cp "$here/node/package.json" "$here/node/package-lock.json" "$tree/scripts/node/"
  echo '{}' > "$tree/ui/package-lock.json"
  log="$tree/fake.log"
  : > "$log"
  out=$(cd "$tree" && env -i HOME="$tree" PATH="$2:$system" FAKE_LOG="$log" FAKE_NODE="$FAKE_NODE" \
          FAKE_UID="$FAKE_UID" FAKE_ARCH="$FAKE_ARCH" FAKE_MISSING="$FAKE_MISSING" \
          bash scripts/setup run 2>&1)
  status=$?
}

# ---- Which Node.js on PATH the build uses: ^20.19, ^22.12 or >= 24 --------------------------
FAKE_UID=1000 FAKE_ARCH=amd64 FAKE_MISSING=""
while read -r version verdict; do
  FAKE_NODE=$version
  run_setup "node-$version" "$work/without-sudo"
  if ((status != 0)); then
    not_ok "the set-up stopped ($status): $out"
    continue
  fi
  chosen=$(cat "$tree/build/tools/node-bin")
  case $verdict in
    machine) [ -z "$chosen" ] && ok || not_ok "the machine's Node.js was not used (build/tools/node-bin: $chosen)" ;;
    pinned) [ "$chosen" = "$tree/build/tools/bin" ] && grep -q "npm ci in $tree/build/tools/node" "$log" && ok ||
              not_ok "the pinned Node.js was not fetched (build/tools/node-bin: '$chosen')" ;;
  esac
done <<'EOF'
v18.19.0 pinned
v20.18.3 pinned
v20.19.0 machine
v20.20.2 machine
v21.7.3 pinned
v22.0.0 pinned
v22.11.0 pinned
v22.12.0 machine
v22.21.1 machine
v23.11.1 pinned
v24.0.0 machine
v25.2.1 machine
EOF

# ---- Processors: the pinned Node.js is brought on amd64 and arm64, nowhere else ----------------
FAKE_NODE=v18.19.0
for arch in amd64 arm64 armhf; do
  FAKE_ARCH=$arch
  run_setup "arch-$arch" "$work/without-sudo"
  if [ "$arch" = armhf ]; then
    ((status != 0)) && [[ $out == *"only on amd64 and arm64"* ]] && ok ||
      not_ok "expected a stop naming amd64 and arm64, got ($status): $out"
  else
    ((status == 0)) && grep -q "npm ci in $tree/build/tools/node" "$log" && ok ||
      not_ok "expected the pinned Node.js to be fetched, got ($status): $out"
  fi
done

# ---- Installing missing Debian packages -------------------------------------------------------
FAKE_NODE=v20.20.2 FAKE_ARCH=amd64 FAKE_MISSING="xvfb netpbm"

FAKE_UID=1000
run_setup "user-without-sudo" "$work/without-sudo"
((status != 0)) && [[ $out == *"As root, run:"* ]] &&
  [[ $out == *"apt-get install -y --no-install-recommends xvfb netpbm"* ]] && ok ||
  not_ok "expected what to run as root, got ($status): $out"
[[ $out != *"command not found"* ]] && ok || not_ok "a command was missing: $out"
! grep -q . "$log" && ok || not_ok "it went on after it could not install: $(cat "$log")"

run_setup "user-with-sudo" "$fakes"
((status == 0)) && grep -q "^sudo apt-get install -y -qq --no-install-recommends xvfb netpbm$" "$log" && ok ||
  not_ok "expected sudo apt-get install, got ($status): $out / $(cat "$log")"

echo "setup: $passed passed, $failed failed"
((failed == 0))
