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
grep -qx 'Exec=kestrun --window --desktop' "$entry" ||
  fail "the desktop entry does not run kestrun --window --desktop"
grep -qx 'Terminal=false' "$entry" || fail "the desktop entry asks for a terminal"
icon=$(sed -n 's/^Icon=//p' "$entry")
[[ -f "$top/share/icons/hicolor/scalable/apps/$icon.svg" ]] || fail "the icon '$icon' is not installed"
gzip -t "$top/share/man/man1/kestrun.1.gz" || fail "the manual page is not a gzip file"
zcat "$top/share/man/man1/kestrun.1.gz" | grep -q '^\.TH KESTRUN 1 ' ||
  fail "the manual page has no .TH KESTRUN 1 header"
# At 80 columns the manual page fits, groff finds nothing to warn of, and no line is stretched
# to the margin: it reads the same as with the lines left ragged.
zcat "$top/share/man/man1/kestrun.1.gz" >"$work/kestrun.1"
page() { groff -man -Tutf8 -rLL=80n -ww -P-cbou "$@" 2>"$work/groff.err"; }
page "$work/kestrun.1" >"$work/page"
[[ ! -s "$work/groff.err" ]] || fail "groff warns of the manual page: $(cat "$work/groff.err")"
wide=$(awk 'length > 80' "$work/page")
[[ -z $wide ]] || fail "lines of the manual page are wider than 80 columns: $wide"
sed '/^\.TH/a .ad l' "$work/kestrun.1" | page >"$work/ragged"
diff -u "$work/ragged" "$work/page" >&2 || fail "the manual page stretches lines at 80 columns"
# Every form of KESTRUN_LPT1 has an example.
grep -Eq '^ *kestrun$' "$work/page" || fail "the manual page has no example without KESTRUN_LPT1"
for form in '/dev/[^ ]+' 'file:[^ ]+' 'pdf:[^ ]+' 'socket://[^ ]+' 'ipp://[^ ]+' 'ipps://[^ ]+' \
  'cups:[^ ]+' 'cups:' 'pcl[+][^ ]+' 'page[+][^ ]+'; do
  grep -Eq "^ *KESTRUN_LPT1=$form kestrun$" "$work/page" ||
    fail "the manual page has no example of KESTRUN_LPT1=$form"
done

program="$top/bin/kestrun"
# Runs the installed program with arguments; its status and both outputs in $work/out, $work/err.
run() {
  local status=0
  "$program" "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
  echo "$status"
}
for help in --help -h; do
  status=$(run $help)
  [[ $status == 0 ]] || fail "$help exits $status"
  head -n1 "$work/out" | grep -q '^usage: kestrun ' || fail "$help does not start with the usage"
  grep -q -- '--version' "$work/out" || fail "$help does not name --version"
  [[ ! -s "$work/err" ]] || fail "$help writes to standard error"
  long=$(awk 'length > 79' "$work/out")
  [[ -z $long ]] || fail "$help has lines wider than 79 columns: $long"
done
status=$(run --version)
[[ $status == 0 ]] || fail "--version exits $status"
[[ $(cat "$work/out") == "kestrun $version" ]] || fail "--version prints '$(cat "$work/out")'"
for arguments in "-x" "--helpx" "--" "" "RETADD.DAT" "--help extra" "--version --bogus" \
  "--books" "--window --books" "--books=" "--window=yes" "-hh"; do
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

# The desktop entry's run, in a new user's home: its first start makes the user's own books
# folder with two empty books (choice 1 lists them and takes two numbers), and an address
# added lands there; XDG_DATA_HOME moves the folder, and --books chooses any folder.
added=$'"Ida Quill","5 Fern Row","Elmstead","QC","J0J 1J0"\r'
keys=$'1\r1\r1\r2\rIda Quill\r5 Fern Row\rElmstead\rQC\rJ0J 1J0\r6\r'
# books_run HOME-DIR CURRENT-DIR ARGUMENT...: the run with those keys, XDG_DATA_HOME as set.
books_run() {
  local home=$1 dir=$2 status=0
  shift 2
  mkdir -p "$home" "$dir"
  (cd "$dir" && printf '%s' "$keys" |
    env HOME="$home" "${environment[@]}" "$program" "$@" >"$work/out" 2>"$work/err") || status=$?
  [[ $status == 0 && ! -s "$work/out" && ! -s "$work/err" ]] ||
    fail "kestrun $* exits $status: $(cat "$work/out" "$work/err")"
}
# expect_books FOLDER: the folder holds the two books, the added address the only line.
expect_books() {
  [[ $(cat "$1/RETADD.DAT" 2>/dev/null) == "$added" ]] || fail "$1/RETADD.DAT is not the added address"
  [[ -f $1/MAILADD.DAT && ! -s $1/MAILADD.DAT ]] || fail "$1/MAILADD.DAT is not an empty book"
}
home="$work/home"
unset XDG_DATA_HOME XDG_CONFIG_HOME
books_run "$home" "$home" $(sed -n 's/^Exec=kestrun --window //p' "$entry")
expect_books "$home/.local/share/kestrun"
[[ $(stat -c %a "$home/.local/share/kestrun") == 700 ]] || fail "the books folder is not private"
XDG_DATA_HOME="$work/data" books_run "$work/home2" "$work/home2" --desktop
expect_books "$work/data/kestrun"
mkdir "$work/chosen"
touch "$work/chosen/RETADD.DAT" "$work/chosen/MAILADD.DAT"
books_run "$home" "$work" --books "$work/chosen"
expect_books "$work/chosen"
[[ ! -e $work/RETADD.DAT ]] || fail "--books made a book in the current folder"
# books = in the settings file chooses the folder for the desktop's runs and the terminal's,
# with ~/ for the home; --books wins over it.
home3="$work/home3"
mkdir -p "$home3/.config/kestrun" "$home3/mine" "$work/other"
echo 'books = ~/mine' >"$home3/.config/kestrun/kestrun.conf"
for folder in "$home3/mine" "$work/other"; do touch "$folder/RETADD.DAT" "$folder/MAILADD.DAT"; done
saved=("${environment[@]}")
environment=(XDG_CONFIG_HOME="$home3/.config")
books_run "$home3" "$home3" --desktop
expect_books "$home3/mine"
[[ ! -e $home3/.local ]] || fail "--desktop made its folder where the settings name another"
books_run "$home3" "$home3" --books "$work/other"
expect_books "$work/other"
environment=("${saved[@]}")
status=$(run --books "$work/missing")
[[ $status == 1 && ! -s "$work/out" && $(cat "$work/err") == "kestrun: --books: $work/missing is not a folder" ]] ||
  fail "--books with a missing folder exits $status: $(cat "$work/out" "$work/err")"

[[ $failures == 0 ]] || exit 1
echo "the installed program passed"
