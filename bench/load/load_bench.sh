#!/usr/bin/env bash
# smload's figures, side by side with the npm `smpp` client doing the same
# job against the same SMSC in the same run: messages/s on 1 and 8
# connections, with and without receipts; then the memory per session of
# the SMSC and of smload, from their resident sizes with 1 and with 400
# sessions open. The SMSC is bench_smsc (the engine on the event loop).
#
#   bash bench/load/load_bench.sh [BUILD_DIR] [COUNT]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
count=${2:-200000}
window=50
smsc=$build/bench/bench_smsc
smload=$build/programs/smload/smload
[ -x "$smsc" ] && [ -x "$smload" ] || { echo "build $smsc and $smload first" >&2; exit 1; }
. bench/load_prologue.sh
start_smsc() {
  rm -f "$tmp/port"
  "$smsc" --threads "$1" --port-file "$tmp/port" >/dev/null &
  smsc_pid=$!
  pids+=("$smsc_pid")
  for _ in $(seq 100); do [ -s "$tmp/port" ] && break; sleep 0.05; done
  port=$(cat "$tmp/port")
}
stop_smsc() { kill "$smsc_pid"; wait "$smsc_pid" 2>/dev/null || true; }
field() { sed -n "s/.*\"$1\":\([0-9.]*\).*/\1/p"; }
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

echo "cores: $cores; SMSC threads: $threads; window $window; $count submit_sm per run (npm: a quarter)"
echo
echo "| connections | receipts | smload msg/s | npm smpp msg/s | ratio | smload p99 ms |"
echo "|---|---|---|---|---|---|"
start_smsc "$threads"
for c in 1 8; do
  for dlr in "" "--dlr"; do
    s=$("$smload" --port "$port" --count "$count" --connections "$c" --window "$window" $dlr --json)
    n=$(node bench/load/npm_load.js --port "$port" --count $((count / 4)) --connections "$c" \
          --window "$window" $dlr)
    sm=$(echo "$s" | field messages_per_second)
    np=$(echo "$n" | field messages_per_second)
    p99=$(echo "$s" | sed -n 's/.*"latency_ms":{[^}]*"p99":\([0-9.]*\).*/\1/p')
    receipts=no
    [ -n "$dlr" ] && receipts=yes
    printf "| %d | %s | %.0f | %.0f | %.1f | %s |\n" "$c" "$receipts" "$sm" "$np" \
      "$(echo "$sm / $np" | bc -l)" "$p99"
  done
done
stop_smsc

# Sessions held open at a low rate while the sizes are read.
hold() {
  "$smload" --port "$port" --connections "$1" --window 10 --rate "$1" --duration 3 \
    --threads 1 --json >"$tmp/hold.json" &
  load_pid=$!
  pids+=("$load_pid")
  sleep 2
  load_rss=$(rss_kib "$load_pid")
  smsc_rss=$(rss_kib "$smsc_pid")
  wait "$load_pid"
}
start_smsc 1
hold 1
smsc_one=$smsc_rss load_one=$load_rss
hold 401
echo
printf "memory per session (resident, KiB): SMSC %.1f, smload %.1f\n" \
  "$(echo "($smsc_rss - $smsc_one) / 400" | bc -l)" "$(echo "($load_rss - $load_one) / 400" | bc -l)"
stop_smsc
