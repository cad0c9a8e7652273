#!/usr/bin/env bash
# The session engine touches no socket, clock or thread: none of its object
# files calls read, write, socket, epoll_*, clock_gettime or a clock's now().
# Usage: no_io_test.sh OBJECT... (the library's objects; those of the
# session are picked out by their folder).
set -euo pipefail
found=0
checked=0
for obj in "$@"; do
  case "$obj" in
    */session/*) ;;
    *) continue ;;
  esac
  checked=$((checked + 1))
  bad=$(nm -u "$obj" | awk '{print $NF}' |
    grep -E '^(read|write|socket|clock_gettime|gettimeofday|time|epoll_[a-z_]*|poll|select|recv|send|pthread_create)(@.*)?$' || true)
  clock=$(nm -uC "$obj" | grep -E 'clock::now\(\)' || true)
  if [ -n "$bad$clock" ]; then
    echo "$obj calls:" $bad $clock
    found=1
  fi
done
if [ "$checked" -eq 0 ]; then
  echo "no object file of src/session/ among the arguments" >&2
  exit 1
fi
echo "$checked object files of the session checked"
exit $found
