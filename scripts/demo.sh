#!/usr/bin/env bash
# The demo: builds everything, then on this machine alone
#  1. starts the local test SMSC on 127.0.0.1 (tests/smsc/peer.js, on a free port),
#  2. runs smsubmit and smbatch against it with the sample configurations,
#  3. shows a captured delivery receipt with pduview,
#  4. runs the submit_sm round trip.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" >/dev/null

work=$(mktemp -d)
peer=""
cleanup() {
  [ -n "$peer" ] && kill "$peer" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

banner() { printf '\n========== %s ==========\n' "$1"; }

banner "local SMSC"
node tests/smsc/peer.js --port-file "$work/port" --sessions 2 --timeout 60 >"$work/peer.log" 2>&1 &
peer=$!
for _ in $(seq 1 100); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
[ -s "$work/port" ] || { echo "the local SMSC did not start:"; cat "$work/peer.log"; exit 1; }
port=$(cat "$work/port")
echo "listening on 127.0.0.1:$port"
for client in smsubmit smbatch; do
  sed "s/port=\"2775\"/port=\"$port\"/" "samples/$client.xml" >"$work/$client.xml"
done

banner "smsubmit -c samples/smsubmit.xml"
build/test_apps/smsubmit -c "$work/smsubmit.xml"

banner "smbatch -c samples/smbatch.xml"
build/test_apps/smbatch -c "$work/smbatch.xml"

banner "pduview -f samples/deliver_sm.bin"
build/test_apps/pduview -f samples/deliver_sm.bin

banner "submit_sm_rt"
build/test_pdu/submit_sm_rt
