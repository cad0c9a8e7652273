#!/usr/bin/env bash
# The demo: builds everything, then on this machine alone
#  1. starts tarvex-smsc, the SMSC simulator, on 127.0.0.1 (a free port) with
#     samples/smsc.toml,
#  2. runs smsubmit and smbatch against it with the sample configurations,
#  3. shows a captured delivery receipt with pduview,
#  4. runs the submit_sm round trip,
#  5. runs smload against it with transceiver binds and receipts,
#  6. stops the simulator (SIGTERM) and shows its statistics.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --demo

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" >/dev/null

work=$(mktemp -d)
smsc=""
cleanup() {
  [ -n "$smsc" ] && kill "$smsc" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

banner() { printf '\n========== %s ==========\n' "$1"; }

banner "tarvex-smsc --port 0 --config samples/smsc.toml"
build/programs/smsc/tarvex-smsc --port 0 --config samples/smsc.toml --log-level warn \
  >"$work/smsc.out" 2>"$work/smsc.log" &
smsc=$!
for _ in $(seq 1 100); do
  grep -q '^listening on ' "$work/smsc.out" 2>/dev/null && break
  sleep 0.1
done
grep -q '^listening on ' "$work/smsc.out" || { echo "tarvex-smsc did not start:"; cat "$work/smsc.log"; exit 1; }
head -n 1 "$work/smsc.out"
port=$(sed -n '1s/^listening on .*:\([0-9]*\)$/\1/p' "$work/smsc.out")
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

banner "smload --bind trx --dlr --count 10000 --connections 4 --window 20"
build/programs/smload/smload --host 127.0.0.1 --port "$port" --system-id demo --password demo \
  --bind trx --dlr --count 10000 --connections 4 --window 20

banner "tarvex-smsc statistics (after SIGTERM)"
kill -TERM "$smsc"
wait "$smsc"
smsc=""
tail -n +2 "$work/smsc.out"
