#!/usr/bin/env bash
# The installed tree and the Debian packages, tried as a user would:
#   - `cmake --install` into a temporary prefix gives the full layout; the
#     installed tool and workbench run, find the library through their
#     RUNPATH, and still do after the prefix is moved;
#   - a program built against the installed tree with pkg-config, and again
#     with find_package(morvane), converts a text;
#   - the man pages are clean for groff and man, and morvane(1) documents
#     every option of `morvane --help`;
#   - the library exports the public API and the C entry points only;
#   - cpack makes the four .deb packages with their Depends, lintian finds no
#     error in them, and (as root) they install, run and remove cleanly.
# Usage: tests/install_test.sh [BUILD_DIR]   (default: build, the release build)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
work=$(mktemp -d /tmp/morvane-install-test.XXXXXX)
installed_debs=""
cleanup() {
  if [ -n "$installed_debs" ]; then dpkg -P $installed_debs >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "install_test: FAIL: $*" >&2; exit 1; }
step() { echo "install_test: $*"; }
# `grep -q` on a pipe stops reading at its first match; a long writer such as
# `ldconfig -p` then dies of SIGPIPE, which pipefail reports as a failure.
# This reads the whole output first.
holds() { local all; all=$(cat); grep -q "$@" <<<"$all"; }

version=$(sed -n 's/^project(morvane VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
major=${version%%.*}
has_quor=0
[ -x "$build/workbench/quor" ] && has_quor=1

# A conversion every installed program must get right: the shipped word list example.
example="$src/examples/word_list"
check_conversion() {  # $1: the morvane program
  local out
  out=$("$1" --quiet "$example/schema.txt" - < "$example/source.txt") || fail "$1 ended with status $?"
  [ "$out" = "$(cat "$example/expected.txt")" ] || fail "$1 converted the word list wrongly: $out"
}
# The example program reads standard input and upper-cases its words, one a line.
check_consumer() {  # $1: the program
  local out
  out=$(printf 'Hello, big world.' | "$1") || fail "$1 ended with status $?"
  [ "$out" = "$(printf 'HELLO,\nBIG\nWORLD.')" ] || fail "$1 printed: $out"
}
# Every library a program needs is found, and libmorvane inside `$2`.
check_resolves_inside() {  # $1: program, $2: prefix
  local deps
  deps=$(ldd "$1")
  if grep -q "not found" <<<"$deps"; then fail "$1: $deps"; fi
  local found
  found=$(awk -v lib="libmorvane.so.$major" '$1 == lib { print $3 }' <<<"$deps")
  [ -n "$found" ] && [ "$(realpath "$found")" = "$(realpath "$2/lib/libmorvane.so.$major")" ] ||
    fail "$1 does not take libmorvane from $2/lib: $deps"
}

# The web host's module loads: `serve --help` runs inside it.
check_serve() {  # $1: the program
  "$1" serve --help 2>&1 | holds '^Usage: morvane serve' || fail "$1 serve --help: $("$1" serve --help 2>&1 | head -3)"
}

step "cmake --install into a temporary prefix"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
expected_files=(
  bin/morvane lib/morvane/morvane-serve.so
  "lib/libmorvane.so.$version" "lib/libmorvane.so.$major" lib/libmorvane.so
  lib/pkgconfig/morvane.pc
  lib/cmake/morvane/morvaneConfig.cmake lib/cmake/morvane/morvaneConfigVersion.cmake
  lib/cmake/morvane/morvaneTargets.cmake
  share/man/man1/morvane.1 share/man/man5/morvane-schema.5
  share/morvane/examples/word_list/schema.txt
  share/doc/morvane/README.md share/doc/morvane/LICENSE share/doc/morvane/guide/README.md
)
if [ $has_quor = 1 ]; then
  expected_files+=(bin/quor share/man/man1/quor.1 share/applications/quor.desktop
                   share/icons/hicolor/scalable/apps/quor.svg)
fi
for f in "${expected_files[@]}"; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
[ -L "$prefix/lib/libmorvane.so.$major" ] && [ -L "$prefix/lib/libmorvane.so" ] ||
  fail "the SONAME and development names of the library are not links"
[ "$(readlink "$prefix/lib/libmorvane.so")" = "libmorvane.so.$major" ] || fail "libmorvane.so does not point to the SONAME"
# Exactly the public headers are installed.
diff <(cd "$src/engine/include/morvane" && ls *.h) <(cd "$prefix/include/morvane" && ls) ||
  fail "installed headers differ from the public headers"
[ -z "$(ls "$prefix/include" | grep -v '^morvane$')" ] || fail "something besides include/morvane installed"
for h in "$prefix"/include/morvane/*.h; do
  if grep -n '#include "engine/\|#include "files/' "$h"; then fail "$h includes an internal header"; fi
done

step "installed programs: RUNPATH, version, a conversion"
for p in morvane $([ $has_quor = 1 ] && echo quor); do
  runpath=$(readelf -d "$prefix/bin/$p" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [ "$runpath" = '$ORIGIN/../lib' ] || fail "bin/$p has RUNPATH '$runpath'"
  if readelf -d "$prefix/bin/$p" | holds '(RPATH)'; then fail "bin/$p has an RPATH"; fi
  check_resolves_inside "$prefix/bin/$p" "$prefix"
done
"$prefix/bin/morvane" --version | holds -x "Morvane Version $version\. .*" || fail "installed morvane --version"
if [ $has_quor = 1 ]; then
  env -u DISPLAY "$prefix/bin/quor" --version | holds -x "quor $version" || fail "installed quor --version"
  env -u DISPLAY "$prefix/bin/quor" --help | holds '^Usage: quor' || fail "installed quor --help"
fi
[ -f "$prefix/share/bash-completion/completions/morvane" ] || fail "no bash completion installed"
check_conversion "$prefix/bin/morvane"
runpath=$(readelf -d "$prefix/lib/morvane/morvane-serve.so" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = '$ORIGIN/..' ] || fail "lib/morvane/morvane-serve.so has RUNPATH '$runpath'"
if ldd "$prefix/lib/morvane/morvane-serve.so" | holds "not found"; then
  fail "the web host module lacks a library: $(ldd "$prefix/lib/morvane/morvane-serve.so")"
fi
check_serve "$prefix/bin/morvane"
# Every other run starts without the web host's libraries.
if ldd "$prefix/bin/morvane" | holds 'libssl\|httplib'; then fail "bin/morvane links the web host's libraries"; fi

run_quor() {  # $1: quor program; converts a file once without a display
  local dir="$work/quor-run"
  rm -rf "$dir" && mkdir -p "$dir"
  cp "$example/source.txt" "$dir/source.txt"
  QT_QPA_PLATFORM=offscreen QUOR_HOME="$dir/home" timeout 60 "$1" "$example/schema.txt" "$dir/source.txt" \
    >/dev/null 2>&1 || fail "$1 SCHEMA SOURCE ended with status $?"
  cmp -s "$dir/RESULT_FILES/source.txt" "$example/expected.txt" || fail "$1 wrote no or a wrong result"
}
[ $has_quor = 1 ] && run_quor "$prefix/bin/quor"

step "the prefix moved elsewhere"
moved="$work/moved/elsewhere"
mkdir -p "$(dirname "$moved")" && mv "$prefix" "$moved"
check_resolves_inside "$moved/bin/morvane" "$moved"
check_conversion "$moved/bin/morvane"
check_serve "$moved/bin/morvane"
[ $has_quor = 1 ] && check_resolves_inside "$moved/bin/quor" "$moved"

step "a consumer built with pkg-config against the moved tree"
export PKG_CONFIG_PATH="$moved/lib/pkgconfig"
[ "$(pkg-config --modversion morvane)" = "$version" ] || fail "pkg-config --modversion morvane"
g++ -std=c++17 -Wall -Wextra -Werror "$src/examples/embed_convert/main.cpp" \
  $(pkg-config --cflags --libs morvane) -Wl,-rpath,"$moved/lib" -o "$work/consumer-pc"
check_resolves_inside "$work/consumer-pc" "$moved"
check_consumer "$work/consumer-pc"
unset PKG_CONFIG_PATH

step "a consumer built with find_package(morvane) against the moved tree"
cmake -S "$src/examples/embed_convert" -B "$work/consumer-cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$moved" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$work/consumer-cmake" >/dev/null
check_resolves_inside "$work/consumer-cmake/embed_convert" "$moved"
check_consumer "$work/consumer-cmake/embed_convert"

step "man pages"
for page in "$moved"/share/man/man*/*.[15]; do
  warnings=$(groff -ww -man -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff -ww $page: $warnings"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings $page: $warnings"
done
page="$moved/share/man/man1/morvane.1"
for section in OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
  grep -q "^\.SH \"\?$section\"\?$" "$page" || fail "morvane(1) has no $section section"
done
# Every option of the help is the tag of an entry (the line after .TP) in OPTIONS.
options=$("$moved/bin/morvane" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ "$(wc -l <<<"$options")" -ge 8 ] || fail "morvane --help lists too few options: $options"
tags=$(awk '/^\.SH/ { in_options = ($0 ~ /OPTIONS/) } in_options && previous == ".TP" { print } { previous = $0 }' "$page")
for o in $options; do
  grep -qF -- "${o//-/\\-}" <<<"$tags" || fail "morvane(1) does not describe option $o"
done

if [ $has_quor = 1 ] && command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$moved/share/applications/quor.desktop" || fail "quor.desktop is not valid"
fi

step "the library exports the public API only"
exports=$(nm -D --defined-only "$build/libmorvane.so.$version" | awk '{ print $3 }')
for entry in DllGetClassObject DllCanUnloadNow DllRegisterServer DllUnregisterServer; do
  grep -qx "$entry" <<<"$exports" || fail "$entry is not exported"
done
demangled=$(c++filt <<<"$exports")
# Nothing else: no std:: instantiation, no internal function or class.
others=$(grep -v '^Dll\|^morvane::\|^typeinfo for morvane::\|^typeinfo name for morvane::\|^vtable for morvane::' <<<"$demangled" || true)
[ -z "$others" ] || fail "the library exports more than its API: $(head -5 <<<"$others")"
for name in $(sed -n 's/^\(typeinfo name for \|typeinfo for \|vtable for \)\?morvane::\([A-Za-z_0-9]*\).*/\2/p' <<<"$demangled" | sort -u); do
  grep -qw "$name" "$src"/engine/include/morvane/*.h || fail "exported morvane::$name is not in a public header"
done
for api in 'morvane::qocomp::Go(' 'morvane::Disk_variables::GetVar(' 'morvane::convert(' 'morvane::Schema::compile('; do
  grep -qF "$api" <<<"$demangled" || fail "$api is not exported"
done

step "Debian packages"
debs="$work/debs"
(cd "$build" && cpack -G DEB -B "$debs" >/dev/null) || fail "cpack -G DEB"
packages=(morvane libmorvane0 libmorvane-dev)
[ $has_quor = 1 ] && packages+=(quor)
deb_version="$version-1"
arch=$(dpkg --print-architecture)
deb_of() { echo "$debs/${1}_${deb_version}_$arch.deb"; }
for p in "${packages[@]}"; do
  [ -f "$(deb_of "$p")" ] || fail "no package $p: $(ls "$debs")"
done
depends() { dpkg-deb -f "$(deb_of "$1")" Depends; }
depends morvane | holds "libmorvane0 (= $deb_version)" || fail "morvane Depends: $(depends morvane)"
depends morvane | holds "libc6" || fail "morvane Depends lacks libc6: $(depends morvane)"
depends libmorvane0 | holds "libicu" || fail "libmorvane0 Depends lacks ICU: $(depends libmorvane0)"
depends libmorvane-dev | holds "libmorvane0 (= $deb_version)" || fail "libmorvane-dev Depends: $(depends libmorvane-dev)"
if [ $has_quor = 1 ]; then
  depends quor | holds "libqt6widgets6" || fail "quor Depends lacks Qt 6: $(depends quor)"
  depends quor | holds "libmorvane0 (= $deb_version)" || fail "quor Depends: $(depends quor)"
fi
# The packaged programs carry no RUNPATH; the library is in the system's search path.
unpacked="$work/unpacked"
for p in morvane $([ $has_quor = 1 ] && echo quor); do
  dpkg-deb -x "$(deb_of "$p")" "$unpacked"
  if readelf -d "$unpacked/usr/bin/$p" | holds 'RUNPATH\|RPATH'; then fail "packaged $p has a RUNPATH"; fi
done
if readelf -d "$unpacked/usr/lib/morvane/morvane-serve.so" | holds 'RUNPATH\|RPATH'; then
  fail "the packaged web host module has a RUNPATH"
fi
lib_files=$(dpkg-deb -c "$(deb_of libmorvane0)")
dev_files=$(dpkg-deb -c "$(deb_of libmorvane-dev)")
grep -q "usr/lib/libmorvane.so.$major -> libmorvane.so.$version" <<<"$lib_files" || fail "libmorvane0 lacks the SONAME link"
if grep -q "libmorvane.so -> " <<<"$lib_files"; then fail "libmorvane0 holds the development link"; fi
grep -q "usr/lib/libmorvane.so -> libmorvane.so.$major" <<<"$dev_files" || fail "libmorvane-dev lacks the development link"
grep -q "usr/include/morvane/convert.h" <<<"$dev_files" || fail "libmorvane-dev lacks the headers"
grep -q "usr/lib/pkgconfig/morvane.pc" <<<"$dev_files" || fail "libmorvane-dev lacks the pkg-config file"

step "lintian"
lintian_out=$(for p in "${packages[@]}"; do deb_of "$p"; done | xargs lintian --fail-on error 2>&1) &&
  lintian_status=0 || lintian_status=$?
grep '^[EW]: ' <<<"$lintian_out" || true
[ $lintian_status = 0 ] || fail "lintian reports errors (status $lintian_status)"

if [ "$(id -u)" = 0 ] && [ "${MORVANE_SKIP_DPKG:-0}" != 1 ]; then
  step "dpkg -i, a conversion from /usr/bin, dpkg -r and -P"
  for p in "${packages[@]}"; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | holds 'ok installed'; then
      fail "$p is already installed on this machine"
    fi
  done
  installed_debs="${packages[*]}"
  dpkg -i $(for p in "${packages[@]}"; do deb_of "$p"; done) >/dev/null || fail "dpkg -i"
  [ "$(command -v morvane)" = /usr/bin/morvane ] || fail "morvane is not /usr/bin/morvane"
  check_conversion /usr/bin/morvane
  check_serve /usr/bin/morvane
  ldconfig -p | holds "libmorvane.so.$major " ||
    fail "libmorvane is not in the linker cache after dpkg -i (cache: $(ldconfig -p | head -1); files: $(ls /usr/lib/libmorvane* 2>&1 | tr '\n' ' '))"
  g++ -std=c++17 "$src/examples/embed_convert/main.cpp" $(pkg-config --cflags --libs morvane) -o "$work/consumer-system"
  check_consumer "$work/consumer-system"
  [ $has_quor = 1 ] && run_quor /usr/bin/quor
  dpkg -r "${packages[@]}" >/dev/null || fail "dpkg -r"
  installed_debs=""
  [ -z "$(ldconfig -p | grep libmorvane)" ] || fail "libmorvane is still in the linker cache after dpkg -r"
  dpkg -P "${packages[@]}" >/dev/null 2>&1 || fail "dpkg -P"
  for p in "${packages[@]}"; do
    if [ -n "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -v 'not-installed')" ]; then fail "$p is left after dpkg -P"; fi
  done
  for f in /usr/bin/morvane /usr/lib/morvane /usr/bin/quor /usr/include/morvane "/usr/lib/libmorvane.so.$major"; do
    [ ! -e "$f" ] || fail "$f is left after dpkg -r"
  done
else
  step "not root: the packages are not installed"
fi
step "all passed"
