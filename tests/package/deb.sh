#!/usr/bin/env bash
# Checks a built Debian package: its name and version, its files and Depends, lintian (no
# errors), the manual page as man renders it, and the packaged editor itself, unpacked into
# a scratch folder and run against a private X server.
# Usage: tests/package/deb.sh dist/brevandel_VERSION_amd64.deb
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
deb=$(realpath "$1")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/brevandel-deb-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

version=$(sed -n 's/^project(brevandel VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || fail "no version in project()"
[ "$(basename "$deb")" = "brevandel_${version}_amd64.deb" ] || fail "file name $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Package)" = brevandel ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "architecture"
[ "$(dpkg-deb -f "$deb" Section)" = video ] || fail "section"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
head -n1 "$root/packaging/changelog" | grep -qF "brevandel ($version)" ||
  fail "packaging/changelog does not start with version $version"

# Exactly these files, nothing from the build tree.
expected="./usr/bin/brevandel
./usr/lib/brevandel/libbrevandel-decoder.so
./usr/share/doc/brevandel/LICENSE
./usr/share/doc/brevandel/README.md
./usr/share/doc/brevandel/changelog.gz
./usr/share/doc/brevandel/copyright
./usr/share/doc/brevandel/ukazka.txt
./usr/share/man/man1/brevandel.1.gz"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$files" = "$expected" ] || fail "package files:"$'\n'"$files"

# The libraries come from the binary's real links, the font by name; no development or
# sanitizer runtime slips in.
depends=$(dpkg-deb -f "$deb" Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//')
for lib in fonts-liberation2 libsdl2-2.0-0 libsdl2-ttf-2.0-0 libfontconfig1 'libavformat[0-9]+' \
  'libavcodec[0-9]+' 'libavutil[0-9]+' 'libswresample[0-9]+' libsamplerate0 libpulse0 libpipewire-0.3-0 libc6 libstdc\\+\\+6; do
  grep -Eqx "$lib" <<<"$depends" || fail "Depends lacks $lib: $(dpkg-deb -f "$deb" Depends)"
done
! grep -Eq -- '-dev$|^libasan|^libubsan' <<<"$depends" || fail "Depends: $(dpkg-deb -f "$deb" Depends)"

lint=0
report=$(lintian --fail-on error "$deb" 2>&1) || lint=$?
echo "lintian on $(basename "$deb"):"
grep -v 'running with root privileges' <<<"$report" || echo "(nothing)"
[ "$lint" -eq 0 ] || fail "lintian reports errors"

dpkg-deb -x "$deb" "$scratch/root"
doc=$scratch/root/usr/share/doc/brevandel
cmp "$doc/README.md" "$root/README.md" && cmp "$doc/LICENSE" "$root/LICENSE" &&
  cmp "$doc/ukazka.txt" "$root/demo/ukazka.txt" && cmp "$doc/copyright" "$root/packaging/copyright" ||
  fail "a document differs from its source"
zcat "$scratch/root/usr/share/man/man1/brevandel.1.gz" | cmp - "$root/doc/brevandel.1" ||
  fail "manual page differs from doc/brevandel.1"
file "$scratch/root/usr/bin/brevandel" | grep -q ', stripped' || fail "binary not stripped"
! readelf -d "$scratch/root/usr/bin/brevandel" | grep -Eq 'RPATH|RUNPATH' || fail "binary carries a library path"
file "$scratch/root/usr/lib/brevandel/libbrevandel-decoder.so" | grep -q ', stripped' || fail "decoder module not stripped"
# The editor itself maps no FFmpeg library: only the module links them.
! readelf -d "$scratch/root/usr/bin/brevandel" | grep -Eq 'libav|libsw' || fail "the editor links FFmpeg itself"

# man renders the page without a warning and with every section.
page=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$scratch/root/usr/share/man/man1/brevandel.1.gz" \
  2>"$scratch/man.err")
[ ! -s "$scratch/man.err" ] || fail "man warns: $(cat "$scratch/man.err")"
for section in NAME SYNOPSIS DESCRIPTION KEYS FILES 'EXIT STATUS' EXAMPLES; do
  grep -qx "$section" <<<"$page" || fail "man page lacks $section"
done
grep -q 'brevandel - keyboard-driven subtitle timing editor' <<<"$page" || fail "man page NAME line"

bash "$here/installed_editor.sh" "$scratch/root/usr/bin/brevandel"
echo "package $(basename "$deb") checked"
