#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the installed tree as
# an outside user meets it: the shared library's SONAME and exported symbols,
# a C consumer built (a) through pkg-config and (b) through the CMake
# package, and a C++20 consumer of <tarvex/tarvex.hpp> built (c) through
# pkg-config and (d) through the CMake package, each run against the
# installed library.
# Arguments: BUILD_DIR LIBDIR CMAKE CC CXX GENERATOR PKG_CONFIG NM OBJDUMP [CFLAGS]
set -euo pipefail

build=$1 libdir=$2 cmake=$3 cc=$4 cxx=$5 generator=$6 pkg_config=$7 nm=$8 objdump=$9
cflags=${10:-}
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
# nothing exported beyond the documented C API and the calls of the C++
# interface that its headers make (by name; the C++ ones without their
# parameter lists).
[ -f "$lib/libtarvex.so.1" ] && [ -L "$lib/libtarvex.so" ] ||
  fail "no libtarvex.so and libtarvex.so.1 in $lib"
soname=$("$objdump" -p "$lib/libtarvex.so" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libtarvex.so.1 ] || fail "SONAME is '$soname', not libtarvex.so.1"

expected_exports="build_dad build_tlv build_udad destroy_dad destroy_tlv destroy_udad
ptrerror tarvex_destroy_lists tarvex_dumpBuf tarvex_dumpPdu tarvex_dumpPdu2 tarvex_errno
tarvex_free tarvex_malloc tarvex_pack tarvex_pack2 tarvex_realloc
tarvex_set_memory_functions tarvex_strerror tarvex_unpack tarvex_unpack2 tarvex_unpack_tlvs
tarvex::decode tarvex::to_json tarvex::to_string tarvex::detail::encode
tarvex::detail::encoded_size tarvex::detail::fill_tlv tarvex::detail::make_error
tarvex::detail::put_text tarvex::detail::read_entry tarvex::detail::to_record
tarvex::detail::view_text"
printf '%s\n' $expected_exports | LC_ALL=C sort -u >"$work/exports.want"
# AddressSanitizer adds an __odr_asan.<name> marker beside each exported global.
"$nm" -DC --defined-only "$lib/libtarvex.so.1" | cut -d' ' -f3- |
  awk '$0 !~ /^__odr_asan\./ { sub(/(\[abi:cxx11\])?\(.*$/, ""); print }' |
  LC_ALL=C sort -u >"$work/exports.got"
diff -u "$work/exports.want" "$work/exports.got" >"$work/exports.diff" ||
  { cat "$work/exports.diff"; fail "the exported symbols differ from the documented API (- missing, + extra)"; }

# Only the public headers are installed, never the codec's own.
if ls "$prefix"/include/tarvex/codec_* >/dev/null 2>&1; then
  fail "private codec headers installed in $prefix/include/tarvex"
fi

# The consumer must load the installed library, not one from elsewhere.
uses_installed() {
  ldd "$1" | grep -q "libtarvex.so.1 => $lib/libtarvex.so.1" ||
    { ldd "$1"; fail "$1 does not load $lib/libtarvex.so.1"; }
}

pc_flags=$(PKG_CONFIG_PATH="$lib/pkgconfig" "$pkg_config" --cflags --libs tarvex) ||
  fail "pkg-config does not find tarvex in $lib/pkgconfig"

# Builds SOURCE with COMPILER and STD through pkg-config's flags into NAME,
# and runs it.
pc_consumer() {
  local compiler=$1 std=$2 source=$3 name=$4
  # shellcheck disable=SC2086 # flag lists are split on purpose
  "$compiler" -std="$std" -Wall -Wextra -Werror $cflags "$here/$source" -o "$work/$name" \
    $pc_flags -Wl,-rpath,"$lib" || fail "the pkg-config build of $name failed"
  uses_installed "$work/$name"
  "$work/$name" || fail "the pkg-config build of $name failed to run"
}

# Configures and builds the CMake project in DIR, whose program is NAME,
# with LANG's compiler COMPILER, and runs it.
cmake_consumer() {
  local dir=$1 name=$2 lang=$3 compiler=$4
  "$cmake" -S "$here/$dir" -B "$work/build-$dir" -G "$generator" \
    -DCMAKE_"$lang"_COMPILER="$compiler" -DCMAKE_"$lang"_FLAGS="-Wall -Wextra -Werror $cflags" \
    -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure-$dir.log" 2>&1 ||
    { cat "$work/configure-$dir.log"; fail "the CMake consumer $name does not configure"; }
  "$cmake" --build "$work/build-$dir" >"$work/build-$dir.log" 2>&1 ||
    { cat "$work/build-$dir.log"; fail "the CMake build of $name failed"; }
  uses_installed "$work/build-$dir/$name"
  "$work/build-$dir/$name" || fail "the CMake build of $name failed to run"
}

# (a), (b) the C consumer; (c), (d) the C++20 consumer of <tarvex/tarvex.hpp>
pc_consumer "$cc" c11 consumer.c consumer_pc
cmake_consumer consumer consumer C "$cc"
pc_consumer "$cxx" c++20 consumer.cpp consumer_cpp_pc
cmake_consumer consumer_cpp consumer_cpp CXX "$cxx"

echo "install test: passed"
