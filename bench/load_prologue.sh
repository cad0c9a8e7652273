# Sourced by the load benchmarks, from the top of the tree: a scratch folder,
# the processes they start (ended on exit, also on failure), and the threads
# a server gets (half the cores, at most 4, so that smload has the rest).
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

cores=$(nproc)
threads=$(( cores >= 8 ? 4 : (cores + 1) / 2 ))
