#!/usr/bin/env bash
# The program as `make install` puts it into a temporary DESTDIR: its files in their places
# and nowhere else, its command-line options, and a run from a folder of books (the installed
# examples) with the keys from redirected input: one address added, one envelope printed.
# Usage: installed_program_test.sh BUILD-DIR PREFIX VERSION [LIBFAKETIME]
set -euo pipefail
build=$1 prefix=$2 version=$3 faketime=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

DESTDIR="$work/root" cmake --install "$build" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; exit 1; }
top="$work/root$prefix"
expected=(bin/kestrun share/man/man1/kestrun.1.gz share/doc/kestrun/README.md
  share/doc/kestrun/examples/RETADD.DAT share/doc/kestrun/examples/MAILADD.DAT
  share/doc/kestrun/examples/kestrun.conf
  share/applications/kestrun.desktop share/icons/hicolor/scalable/apps/kestrun.svg)
for file in "${expected[@]}"; do
  [[ -f "$top/$file" ]] || fail "$prefix/$file is not installed"
done
[[ -x "$top/bin/kestrun" ]] || fail "the program is not executable"
# The modules that the program opens at first use, in the module folder.
for module in kestrun-print.so kestrun-pictures.so kestrun-window.so; do
  [[ -n $(find "$top" -path "*/kestrun/$module" -type f) ]] || fail "$module is not installed"
done
outside=$(find "$work/root" ! -type d ! -path "$top/*")
[[ -z "$outside" ]] || fail "installed outside $prefix: $outside"
# Every picture the README shows, and every page it links to, is installed beside it.
for picture in $(grep -o '(docs/[a-z]*\.\(png\|md\))' "$top/share/doc/kestrun/README.md" | tr -d '()'); do
  [[ -f "$top/share/doc/kestrun/$picture" ]] || fail "the README's $picture is not installed"
done
# The desktop entry starts the program in its window, and names an icon that is installed.
entry="$top/share/applications/kestrun.desktop"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" >"$work/validate" 2>&1 || fail "the desktop entry: $(cat "$work/validate")"
fi
grep -qx 'Exec=kestrun --window' "$entry" || fail "the desktop entry does not run kestrun --window"
grep -qx 'Terminal=false' "$entry" || fail "the desktop entry asks for a terminal"
icon=$(sed -n 's/^Icon=//p' "$entry")
[[ -f "$top/share/icons/hicolor/scalable/apps/$icon.svg" ]] || fail "the icon '$icon' is not installed"
gzip -t "$top/share/man/man1/kestrun.1.gz" || fail "the manual page is not a gzip file"
zcat "$top/share/man/man1/kestrun.1.gz" | grep -q '^\.TH KESTRUN 1 ' ||
  fail "the manual page has no .TH KESTRUN 1 header"

program="$top/bin/kestrun"
# Runs the installed program with arguments; its status and both outputs in $work/out, $work/err.
run() {
  local status=0
  "$program" "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
  echo "$status"
}
status=$(run --help)
[[ $status == 0 ]] || fail "--help exits $status"
head -n1 "$work/out" | grep -q '^usage: kestrun ' || fail "--help does not start with the usage"
grep -q -- '--version' "$work/out" || fail "--help does not name --version"
[[ ! -s "$work/err" ]] || fail "--help writes to standard error"
status=$(run --version)
[[ $status == 0 ]] || fail "--version exits $status"
[[ $(cat "$work/out") == "kestrun $version" ]] || fail "--version prints '$(cat "$work/out")'"
for arguments in "-x" "--helpx" "--" "" "RETADD.DAT" "--help extra" "--version --bogus"; do
  read -r -a words <<<"$arguments"
  [[ -n $arguments ]] || words=("")
  status=$(run "${words[@]}")
  [[ $status == 2 ]] || fail "'$arguments' exits $status, not 2"
  [[ ! -s "$work/out" ]] || fail "'$arguments' writes to standard output"
  [[ $(wc -l <"$work/err") == 1 ]] && grep -q '^usage: kestrun ' "$work/err" ||
    fail "'$arguments' does not write the one-line usage: $(cat "$work/err")"
done

# --window with no display server: the installed window module says so in one line on
# standard error, status 1, before anything else. The program looks for its modules in the
# folder they are installed to under PREFIX, which is not there under DESTDIR; a copy of it
# beside them finds them there instead.
modules=$(dirname "$(find "$top" -path '*/kestrun/kestrun-window.so' -type f | head -n1)")
cp "$program" "$modules/kestrun-check"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$modules/kestrun-check" --window \
  >"$work/out" 2>"$work/err" </dev/null || status=$?
rm -f "$modules/kestrun-check"
[[ $status == 1 ]] || fail "--window without a display server exits $status, not 1"
[[ $(wc -l <"$work/err") == 1 && ! -s "$work/out" ]] &&
  grep -q 'no display server' "$work/err" ||
  fail "--window without a display server writes: $(cat "$work/out" "$work/err")"

# A run in a folder of books, as a user starts it: the title (on a fast clock when libfaketime
# is there), choice 2 adds an address, choice 1 picks return address 1 and mailing address 2,
# choice 5 prints into a file, choice 6 ends. The printer is set in the settings file: the
# installed example with one line added.
books="$work/books"
mkdir "$books"
cp "$top/share/doc/kestrun/examples/RETADD.DAT" "$top/share/doc/kestrun/examples/MAILADD.DAT" "$books"
mkdir -p "$work/config/kestrun"
cp "$top/share/doc/kestrun/examples/kestrun.conf" "$work/config/kestrun/kestrun.conf"
echo "printer = file:$work/envelopes.prn" >>"$work/config/kestrun/kestrun.conf"
environment=(XDG_CONFIG_HOME="$work/config")
[[ -n $faketime ]] && environment+=(LD_PRELOAD="$faketime" FAKETIME="+0 x10" FAKETIME_NO_CACHE=1)
status=0
(cd "$books" && printf '2\rIda Quill\r5 Fern Row\rElmstead\rQC\rJ0J 1J0\r1\r1\r2\r5\r6\r' |
  env "${environment[@]}" "$program" >"$work/out" 2>"$work/err") || status=$?
[[ $status == 0 ]] || fail "the run exits $status: $(cat "$work/err")"
[[ ! -s "$work/out" ]] || fail "the run without a terminal writes: $(head -c 200 "$work/out")"
[[ $(tail -n1 "$books/RETADD.DAT") == $'"Ida Quill","5 Fern Row","Elmstead","QC","J0J 1J0"\r' ]] ||
  fail "the added address is not the last line of RETADD.DAT"
envelope=$(cat "$work/envelopes.prn" 2>/dev/null || true)
[[ $envelope == *"Margaret Oyelaran"* && $envelope == *"Priya Halvorsen"* ]] ||
  fail "the printed envelope lacks the chosen addresses: $envelope"

[[ $failures == 0 ]] || exit 1
echo "the installed program passed"
