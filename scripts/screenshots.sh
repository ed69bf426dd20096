#!/usr/bin/env bash
# Makes the pictures of the README (docs/*.png) with the program itself: it runs on the
# sample books with KESTRUN_SCREENSHOTS set, driven by redirected input, and the pictures of
# the screens shown are kept under their names. The title wait is sped up with faketime.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$top/samples/RETADD.DAT" "$top/samples/MAILADD.DAT" "$work/"
mkdir "$work/shots"
# The menu, choice 1 with both numbers, the preview, the add form (its first field), Ctrl-C.
cd "$work"
printf '1\r1\r2\r4\r\r2\r\003' |
  KESTRUN_SCREENSHOTS="$work/shots" setsid faketime -f '+0 x10' "$top/build/kestrun" >/dev/null
ls "$work/shots"
shots=("$work"/shots/*.png)
mkdir -p "$top/docs"
cp "${shots[0]}" "$top/docs/title.png"
cp "${shots[1]}" "$top/docs/menu.png"
cp "${shots[3]}" "$top/docs/choose.png"
cp "${shots[5]}" "$top/docs/preview.png"
cp "${shots[7]}" "$top/docs/form.png"

# The same envelope printed: choice 5 to a PDF file, its page as a picture (pdftoppm).
printf '1\r1\r2\r5\r6\r' |
  KESTRUN_LPT1="pdf:$work/printed.pdf" setsid faketime -f '+0 x10' "$top/build/kestrun" >/dev/null
pdftoppm -png -r 96 -singlefile "$work/printed.pdf" "$top/docs/printed"
