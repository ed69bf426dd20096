#!/usr/bin/env bash
# The Debian package of a build (made by `cpack -G DEB` in BUILD-DIR): its control fields, its
# files (the same as `make install` installs, owned by root), and its Depends: exactly the
# packages that hold the shared libraries its programs link.
# Usage: package_test.sh BUILD-DIR PREFIX VERSION
set -euo pipefail
build=$1 prefix=$2 version=$3
arch=$(dpkg --print-architecture)
deb="$build/kestrun_${version}_${arch}.deb"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
[[ -f $deb ]] || { echo "FAIL: no package $deb" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == kestrun ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)'"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture is '$(field Architecture)'"
[[ -n $(field Maintainer) && -n $(field Description) ]] || fail "no Maintainer or Description"

# The files: what an install of the same build puts under PREFIX, owned by root.
DESTDIR="$work/installed" cmake --install "$build" >/dev/null
(cd "$work/installed" && find . ! -type d | sort) >"$work/installed.list"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort >"$work/package.list"
diff -u "$work/installed.list" "$work/package.list" >&2 ||
  fail "the package's files are not the installed files (- installed, + package)"
grep -qx "./${prefix#/}/bin/kestrun" "$work/package.list" || fail "no $prefix/bin/kestrun"
dpkg-deb -c "$deb" | awk '$2 != "root/root" {print}' >"$work/owners"
[[ ! -s "$work/owners" ]] || fail "files not owned by root: $(cat "$work/owners")"
dpkg-deb -c "$deb" | awk '$6 ~ /\/bin\/kestrun$/ && $1 != "-rwxr-xr-x" {print}' >"$work/modes"
[[ ! -s "$work/modes" ]] || fail "the program's mode: $(cat "$work/modes")"

# Depends: the package of each library that a program or module of the package links.
dpkg-deb -x "$deb" "$work/unpacked"
owner() {  # the package that holds a library file, looked up with and without /usr
  local path
  for path in "$1" "/usr$1" "${1#/usr}"; do
    dpkg -S "$path" 2>/dev/null | head -n1 | cut -d: -f1 && return 0
  done
  return 1
}
needed=()
while IFS= read -r elf; do
  while read -r soname; do
    path=$(ldd "$elf" | awk -v so="$soname" '$1 == so && $2 == "=>" {print $3}')
    [[ -n $path ]] || { fail "$soname of ${elf#"$work/unpacked"} is not found"; continue; }
    package=$(owner "$path") || { fail "no package holds $path"; continue; }
    needed+=("$package")
  done < <(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done < <(find "$work/unpacked" -type f -exec sh -c 'head -c4 "$1" | grep -q "ELF"' _ {} \; -print)
printf '%s\n' "${needed[@]}" | sort -u >"$work/needed"
field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -v '^$' | sort -u >"$work/depends"
[[ -s "$work/needed" ]] || fail "no linked library found in the package"
diff -u "$work/needed" "$work/depends" >&2 ||
  fail "Depends is not the packages of the linked libraries (- needed, + Depends)"

[[ $failures == 0 ]] || exit 1
echo "the package passed: Depends: $(field Depends)"
