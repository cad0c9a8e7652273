#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the installed tree as
# an outside user meets it: the shared library's SONAME and exported symbols,
# a C consumer built (a) through pkg-config and (b) through the CMake
# package, and a C++20 consumer of <tarvex/tarvex.hpp> built (c) through
# pkg-config and (d) through the CMake package, each run against the
# installed library; the round-trip programs under libexec/tarvex/.
# Arguments: BUILD_DIR LIBDIR CMAKE CC CXX GENERATOR PKG_CONFIG NM OBJDUMP [CFLAGS [LDFLAGS]]
set -euo pipefail

build=$1 libdir=$2 cmake=$3 cc=$4 cxx=$5 generator=$6 pkg_config=$7 nm=$8 objdump=$9
cflags=${10:-}
ldflags=${11:-}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
lib=$prefix/$libdir

fail() {
  echo "install test: $*" >&2
  exit 1
}

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install failed"; }

# The library: its SONAME, the links a linker and a loader look for, and
# nothing exported beyond the documented C API and the C++ calls of
# namespace tarvex.
[ -f "$lib/libtarvex.so.1" ] && [ -L "$lib/libtarvex.so" ] ||
  fail "no libtarvex.so and libtarvex.so.1 in $lib"
soname=$("$objdump" -p "$lib/libtarvex.so" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libtarvex.so.1 ] || fail "SONAME is '$soname', not libtarvex.so.1"

expected_exports="build_dad build_tlv build_udad destroy_dad destroy_tlv destroy_udad
ptrerror tarvex_destroy_lists tarvex_dumpBuf tarvex_dumpPdu tarvex_dumpPdu2 tarvex_errno
tarvex_free tarvex_malloc tarvex_pack tarvex_pack2 tarvex_realloc
tarvex_set_memory_functions tarvex_strerror tarvex_unpack tarvex_unpack2 tarvex_unpack_tlvs
tarvex_build_receipt tarvex_parse_receipt tarvex_parse_receipt_deliver_sm
tarvex_reassembler_add_data_sm tarvex_reassembler_add_deliver_sm tarvex_reassembler_expire
tarvex_reassembler_free tarvex_reassembler_new tarvex_text_data_coding tarvex_text_decode
tarvex_text_encode tarvex_text_fill_submit_sm tarvex_text_fits_gsm7 tarvex_text_from_gsm7
tarvex_text_from_ucs2 tarvex_text_parts_count tarvex_text_parts_free tarvex_text_split
tarvex_text_parse_udh tarvex_text_build_udh
tarvex_text_to_gsm7 tarvex_text_to_ucs2"
printf '%s\n' $expected_exports | LC_ALL=C sort >"$work/exports.want"
# AddressSanitizer adds an __odr_asan.<name> marker beside each exported
# global, and clang's UBSan the type data (_ZTI, _ZTS) of its function checks.
sanitizer_marks='^__odr_asan\.'
[ -n "$cflags" ] && sanitizer_marks='^(__odr_asan\.|_ZT[SI])'
"$nm" -D --defined-only "$lib/libtarvex.so.1" | awk -v m="$sanitizer_marks" '$NF !~ m { print $NF }' |
  LC_ALL=C sort >"$work/exports.all"
# C++ names (mangled, _Z...) are checked apart: each must be of namespace
# tarvex, so that no instance of a standard template leaks out.
grep -v '^_Z' "$work/exports.all" >"$work/exports.got" || true
diff -u "$work/exports.want" "$work/exports.got" >"$work/exports.diff" ||
  { cat "$work/exports.diff"; fail "the exported symbols differ from the documented API (- missing, + extra)"; }
grep '^_Z' "$work/exports.all" | c++filt | grep -v '^tarvex::' >"$work/exports.stray" || true
[ ! -s "$work/exports.stray" ] ||
  { cat "$work/exports.stray"; fail "C++ symbols outside namespace tarvex are exported"; }

# The round-trip programs are test programs: never in bin/. They are
# installed with the programs (TARVEX_INSTALLS_PROGRAMS=1).
if ls "$prefix"/bin/*_rt >/dev/null 2>&1; then
  fail "round-trip programs installed in $prefix/bin"
fi
if [ "${TARVEX_INSTALLS_PROGRAMS:-1}" = 1 ]; then
  [ -x "$prefix/libexec/tarvex/submit_sm_rt" ] || fail "no submit_sm_rt in $prefix/libexec/tarvex"
  "$prefix/libexec/tarvex/submit_sm_rt" >/dev/null || fail "the installed submit_sm_rt does not run"
fi

# The event loop is a library of its own: libtarvex needs neither it nor
# OpenSSL, and smload, built on it, is installed with the programs.
needed=$("$objdump" -p "$lib/libtarvex.so" | awk '$1 == "NEEDED" { print $2 }')
if grep -qE 'libssl|libcrypto|libtarvex_io' <<<"$needed"; then
  fail "libtarvex depends on the event loop or OpenSSL: $needed"
fi
if [ -e "$lib/libtarvex_io.so" ] && [ "${TARVEX_INSTALLS_PROGRAMS:-1}" = 1 ]; then
  [ -x "$prefix/bin/smload" ] || fail "no smload in $prefix/bin"
fi

# Only the public headers are installed, never the codec's own.
if ls "$prefix"/include/tarvex/codec_* >/dev/null 2>&1; then
  fail "private codec headers installed in $prefix/include/tarvex"
fi

# The consumer must load the installed library, not one from elsewhere.
# ldd's output is read whole first: grep -q would stop reading at the first
# match and, under pipefail, ldd's SIGPIPE would fail the check.
uses_installed() {
  local deps
  deps=$(ldd "$1")
  grep -qF "libtarvex.so.1 => $lib/libtarvex.so.1" <<<"$deps" ||
    { printf '%s\n' "$deps"; fail "$1 does not load $lib/libtarvex.so.1"; }
}

pc_flags=$(PKG_CONFIG_PATH="$lib/pkgconfig" "$pkg_config" --cflags --libs tarvex) ||
  fail "pkg-config does not find tarvex in $lib/pkgconfig"

# through_pkg_config COMPILER STD SOURCE NAME: builds SOURCE with the flags
# pkg-config gives, then runs it against the installed library.
through_pkg_config() {
  # shellcheck disable=SC2086 # flag lists are split on purpose
  "$1" -std="$2" -Wall -Wextra -Werror $cflags "$here/$3" -o "$work/$4" \
    $pc_flags $ldflags -Wl,-rpath,"$lib" || fail "the pkg-config build of $4 failed"
  uses_installed "$work/$4"
  "$work/$4" || fail "the pkg-config build of $4 failed when run"
}

# through_cmake_package LANG COMPILER PROJECT_DIR NAME: configures and builds
# the consumer project, which uses find_package(tarvex) and tarvex::tarvex,
# then runs it.
through_cmake_package() {
  "$cmake" -S "$here/$3" -B "$work/cmake-$4" -G "$generator" \
    -DCMAKE_"$1"_COMPILER="$2" -DCMAKE_"$1"_FLAGS="-Wall -Wextra -Werror $cflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_PREFIX_PATH="$prefix" \
    >"$work/configure-$4.log" 2>&1 ||
    { cat "$work/configure-$4.log"; fail "the CMake consumer $4 does not configure"; }
  "$cmake" --build "$work/cmake-$4" >"$work/build-$4.log" 2>&1 ||
    { cat "$work/build-$4.log"; fail "the CMake build of $4 failed"; }
  uses_installed "$work/cmake-$4/$4"
  "$work/cmake-$4/$4" || fail "the CMake build of $4 failed when run"
}

through_pkg_config "$cc" c11 consumer.c consumer                      # (a)
through_cmake_package C "$cc" consumer consumer                       # (b)
through_pkg_config "$cxx" c++20 consumer.cpp consumer_cpp             # (c)
through_cmake_package CXX "$cxx" consumer_cpp consumer_cpp            # (d)

echo "install test: passed"
