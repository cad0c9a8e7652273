#!/usr/bin/env bash
# Installs what the build, the tests and the demo need, where it is missing:
# Debian packages (compilers, CMake, GoogleTest, Google Benchmark, libxml2,
# OpenSSL, CLI11, toml++, cpp-httplib, clang's fuzzer runtime, Node.js, and
# xxd and hexdump, whose dumps pduview's tests read) and the npm packages of
# the test SMSC. With --demo, what the build and the demo need alone: the
# demo runs on tarvex-smsc, so Node.js and the npm packages are left out.
set -euo pipefail
cd "$(dirname "$0")/.."
demo_only=false
[ "${1:-}" = "--demo" ] && demo_only=true

packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libxml2-dev clang libclang-rt-14-dev libssl-dev openssl libcli11-dev
          libtomlplusplus-dev libcpp-httplib-dev xxd bsdextrautils)
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == *"ok installed"* ]] || missing+=("$p")
done
if ! $demo_only; then
  command -v node >/dev/null 2>&1 || missing+=(nodejs)
  command -v npm >/dev/null 2>&1 || missing+=(npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The test SMSC: reinstall its npm packages when the lock file changed.
if ! $demo_only && [ -f tests/smsc/package-lock.json ]; then
  stamp=tests/smsc/node_modules/.lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s tests/smsc/package-lock.json "$stamp"; then
    (cd tests/smsc && npm ci --no-audit --no-fund --loglevel=error)
    cp tests/smsc/package-lock.json "$stamp"
  fi
fi
