#!/usr/bin/env bash
# The Debian package of a build (made by `cpack -G DEB` in BUILD-DIR): its control fields, its
# files (the same as `make install` installs, owned by root), and its Depends: exactly the
# packages that hold the shared libraries its programs link, and for each of the printed
# page's two groups of fonts a group of packages that hold the faces the program takes;
# lintian passes it, and its changelog is of this version.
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
# The entries of Depends: a group of font packages stands for one font, any other entry for
# one library's package.
field Depends | tr ',' '\n' | sed 's/^ *//; s/ *$//' | grep -v '^$' >"$work/entries"
grep -v '^fonts-' "$work/entries" | sed 's/ .*//' | sort -u >"$work/depends"
[[ -s "$work/needed" ]] || fail "no linked library found in the package"
diff -u "$work/needed" "$work/depends" >&2 ||
  fail "Depends is not the packages of the linked libraries (- needed, + Depends)"

# The fonts: the program takes faces of these families, by name (fontconfig's substitutes
# look otherwise). For CG Times a Times-metric serif, for Univers a Helvetica-metric sans, for
# Courier a Courier-metric monospaced face, each in its four styles (regular, bold, italic,
# bold italic); for Letter Gothic a sans monospaced face, upright and bold (an italic that the
# family lacks is drawn slanted). Each package of the first group holds all three of the first
# kind; each of the second group the second.
serif=("Nimbus Roman" "Liberation Serif" "TeX Gyre Termes")
sans=("Nimbus Sans" "Liberation Sans" "TeX Gyre Heros")
courier=("Nimbus Mono PS" "Liberation Mono" "TeX Gyre Cursor")
mono=("DejaVu Sans Mono" "Liberation Mono")
# The outline faces of an installed package, one a line: family, style (regular, bold,
# italic, bolditalic) and "mono" after a monospaced one.
faces() {
  dpkg -L "$1" | grep -Ei '\.(ttf|otf|t1|pfb|pfa)$' | while read -r file; do
    [[ ! -f $file ]] || fc-scan --format '%{family}\t%{weight}\t%{slant}\t%{spacing}\t%{outline}\n' "$file"
  done | awk -F'\t' '$5 == "True" && ($2 == 80 || $2 == 200) {
    style = ($2 == 200 ? "bold" : "") ($3 == 0 ? "" : "italic"); if (style == "") style = "regular"
    n = split($1, names, ","); for (i = 1; i <= n; i++) print names[i] "\t" style ($4 == 100 ? "\tmono" : "")
  }' | sort -u
}
# has FACES MONO STYLES FAMILY...: whether one of the families has every one of the styles
# (monospaced when MONO is "mono").
has() {
  local have=$1 spacing=$2 styles=$3 family style
  shift 3
  for family in "$@"; do
    for style in $styles; do
      grep -qxF "$family"$'\t'"$style${spacing:+$'\t'$spacing}" <<<"$have" || continue 2
    done
    return 0
  done
  return 1
}
# holds PACKAGE serif|mono: whether the package holds the faces the program takes for that
# font group.
holds() {
  local have
  have=$(faces "$1")
  if [[ $2 == mono ]]; then
    has "$have" mono "regular bold" "${mono[@]}"
  else
    local all="regular bold italic bolditalic"
    has "$have" "" "$all" "${serif[@]}" && has "$have" "" "$all" "${sans[@]}" &&
      has "$have" mono "$all" "${courier[@]}"
  fi
}
installed() { [[ $(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) == "install ok installed" ]]; }
# font_group serif|mono: the entry of Depends that stands for the font: font packages of which
# at least one is installed here, and every one installed holds a face of the font (those not
# installed cannot be looked into).
font_group() {
  local entry package found
  while IFS= read -r entry; do
    [[ $entry == fonts-* ]] || continue
    found=0
    for package in $(tr -d ' ' <<<"$entry" | tr '|' ' '); do
      installed "$package" || continue
      holds "$package" "$1" || { found=0; break; }
      found=1
    done
    [[ $found == 0 ]] || { echo "$entry"; return 0; }
  done <"$work/entries"
  return 1
}
serif_group=$(font_group serif) ||
  fail "Depends names no packages that hold a Times-metric serif, a sans and a Courier in all four styles (${serif[*]}; ${sans[*]}; ${courier[*]})"
mono_group=$(font_group mono) ||
  fail "Depends names no packages that hold a monospaced face, upright and bold (${mono[*]})"
while IFS= read -r entry; do
  [[ $entry != fonts-* || $entry == "${serif_group:-}" || $entry == "${mono_group:-}" ]] ||
    fail "the font packages '$entry' in Depends hold neither font"
done <"$work/entries"

# Debian's own checks: lintian finds no error and no warning (the notes of its info level
# are left to the reader: one module calls no libc function that could be fortified).
if lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1; then :; else
  fail "lintian: $(grep -E '^(E|W): ' "$work/lintian" || cat "$work/lintian")"
fi
# The changelog's newest entry is this version.
gunzip -c "$work/unpacked/${prefix#/}/share/doc/kestrun/changelog.gz" >"$work/changelog"
[[ $(dpkg-parsechangelog -l "$work/changelog" -S Version) == "$version" ]] ||
  fail "the changelog's newest entry is not version $version"

[[ $failures == 0 ]] || exit 1
echo "the package passed: Depends: $(field Depends)"
