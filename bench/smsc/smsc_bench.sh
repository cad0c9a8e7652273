#!/usr/bin/env bash
# tarvex-smsc's figures, side by side with the npm `smpp` SMSC
# (tests/smsc/load_peer.js, answering at once) doing the same job in the same
# run: smload's messages/s and submit_sm_resp latency on 1, 8 and 64
# connections, with and without receipts; then the simulator's memory per
# bound session and per stored message, from its resident size.
#
#   bash bench/smsc/smsc_bench.sh [BUILD_DIR] [COUNT]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
count=${2:-200000}
window=50
smsc=$build/programs/smsc/tarvex-smsc
smload=$build/programs/smload/smload
[ -x "$smsc" ] && [ -x "$smload" ] || { echo "build $smsc and $smload first" >&2; exit 1; }
. bench/load_prologue.sh
start_tarvex() {
  "$smsc" --port 0 --threads "$1" --log-level error ${2:+--config "$2"} >"$tmp/smsc.out" 2>/dev/null &
  smsc_pid=$!
  pids+=("$smsc_pid")
  for _ in $(seq 100); do grep -q '^listening on ' "$tmp/smsc.out" 2>/dev/null && break; sleep 0.05; done
  port=$(sed -n '1s/^listening on .*:\([0-9]*\)$/\1/p' "$tmp/smsc.out")
}
stop_tarvex() { kill -TERM "$smsc_pid"; wait "$smsc_pid" 2>/dev/null || true; }
start_npm() {
  rm -f "$tmp/npm.port"
  node tests/smsc/load_peer.js --port-file "$tmp/npm.port" --stats "$tmp/npm.stats" \
    --sessions "$1" --delay-ms 0 --timeout 600 >/dev/null 2>&1 &
  npm_pid=$!
  pids+=("$npm_pid")
  for _ in $(seq 100); do [ -s "$tmp/npm.port" ] && break; sleep 0.05; done
  npm_port=$(cat "$tmp/npm.port")
}
field() { sed -n "s/.*\"$1\":\([0-9.]*\).*/\1/p"; }
p99() { sed -n 's/.*"latency_ms":{[^}]*"p99":\([0-9.]*\).*/\1/p'; }
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

echo "cores: $cores; tarvex-smsc threads: $threads; smload window $window;" \
  "$count submit_sm per run (against npm: a tenth)"
echo
echo "| connections | receipts | tarvex-smsc msg/s | p99 ms | npm smpp SMSC msg/s | p99 ms | ratio |"
echo "|---|---|---|---|---|---|---|"
start_tarvex "$threads"
for c in 1 8 64; do
  for dlr in "" "--dlr"; do
    t=$("$smload" --port "$port" --system-id demo --password demo --bind trx --count "$count" \
          --connections "$c" --window "$window" $dlr --json)
    start_npm "$c"
    n=$("$smload" --port "$npm_port" --bind trx --count $((count / 10)) --connections "$c" \
          --window "$window" $dlr --json || true)
    wait "$npm_pid" 2>/dev/null || true
    tm=$(echo "$t" | field messages_per_second)
    nm=$(echo "$n" | field messages_per_second)
    receipts=no
    [ -n "$dlr" ] && receipts=yes
    printf "| %d | %s | %.0f | %s | %.0f | %s | %.1f |\n" "$c" "$receipts" "$tm" \
      "$(echo "$t" | p99)" "$nm" "$(echo "$n" | p99)" "$(echo "$tm / $nm" | bc -l)"
  done
done
stop_tarvex

# Memory: 400 sessions held open at a low rate; then 200000 messages kept.
printf 'store_limit = 300000\n[[account]]\nsystem_id = "demo"\npassword = "demo"\n' >"$tmp/big.toml"
start_tarvex 1 "$tmp/big.toml"
base=$(rss_kib "$smsc_pid")
"$smload" --port "$port" --system-id demo --password demo --connections 400 --window 1 \
  --rate 400 --duration 3 --json >/dev/null &
load_pid=$!
pids+=("$load_pid")
sleep 2
held=$(rss_kib "$smsc_pid")
wait "$load_pid" || true
before=$(rss_kib "$smsc_pid")
"$smload" --port "$port" --system-id demo --password demo --connections 8 --window "$window" \
  --count 200000 --json >/dev/null
after=$(rss_kib "$smsc_pid")
stop_tarvex
echo
printf "memory (resident): %.1f KiB per bound session, %.0f octets per stored message\n" \
  "$(echo "($held - $base) / 400" | bc -l)" "$(echo "($after - $before) * 1024 / 200000" | bc -l)"
