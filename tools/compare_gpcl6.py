#!/usr/bin/env python3
"""Lays out test streams with the virtual PCL printer and with GhostPCL, side by side.

    tools/compare_gpcl6.py GPCL6 LAYOUT [CASE...]
    tools/compare_gpcl6.py GPCL6 LAYOUT --random COUNT SEED

GPCL6 is GhostPCL's PCL interpreter, gpcl6, a PCL 5 reference interpreter built from the
GhostPDL sources (https://ghostscript.com/releases/gpcldnld.html; ./configure && make pcl).
LAYOUT is this project's build/kestrun_pcl_layout (cmake --build build --target
kestrun_pcl_layout). Needs python3-pdfminer to read gpcl6's PDF. Nothing of this runs in the
tests: it is run by hand, and prints a table in 1/300 in.

Each stream is printed by gpcl6 on a #10 envelope in landscape (PJL PAPER=COM_10,
ORIENTATION=LANDSCAPE): its text device gives the glyph origins at 1200 dpi, and its PDF, read
by pdfminer, the underlines; the renderer's come from LAYOUT. Both are taken in reading position on the envelope (x from its left edge, y from its top
edge) and paired glyph by glyph in reading order on each page. The table gives, for each case,
the pages and glyphs of each; the first and last glyph of the lines that differ from the plain
envelope's (all of them from the second page on), and the underlines; and the largest
difference over all glyphs and underlines. gpcl6 prints a page of another size on paper of that size; only what
falls on the envelope, aligned at the paper's top left corner as a printer aligns it, counts.
"""

import os
import subprocess
import sys
import tempfile

from pdfminer.high_level import extract_pages
from pdfminer.layout import LTCurve

ENVELOPE_LENGTH = 2850  # the envelope's long edge, 9.5 in, in 1/300 in
ENVELOPE_WIDTH = 1237  # and its short edge, as PCL gives it


def envelope(from_lines, to_lines):
    """The stream that the program sends for one envelope: four return lines, four mailing
    lines, each a list of items, by the printer channel's fit and width rules."""
    out = bytearray()
    column = 0

    def send(byte):
        nonlocal column
        out.append(byte)
        if byte == 13:
            out.append(10)
            column = 0
        elif byte == 8:
            column = max(0, column - 1)
        elif byte >= 32:
            column += 1
            if column == 80:
                out.extend(b"\r\n")
                column = 0

    def item(text):
        if text and len(text) > 80 - column and column != 0:
            line_end()
        for byte in text:
            send(byte)

    def line_end():
        nonlocal column
        out.extend(b"\r\n")
        column = 0

    for byte in b"\x1b(s0p12h6T\x00":
        item(bytes([byte]))
    line_end()
    for text in from_lines:
        item(text)
        line_end()
    for _ in range(4):
        line_end()
    for byte in b"\x1b(s1p4101T\x00":
        item(bytes([byte]))
    line_end()
    for text in to_lines:
        if column > 49:
            line_end()
        while column < 49:
            send(32)
        item(text)
        line_end()
    item(b"\x0c")
    line_end()
    item(b"\x1b")
    item(b"E")
    line_end()
    return bytes(out)


FROM = [b"Margaret Oyelaran", b"14 Tamarack Lane", b"Fenwick Harbour NS", b"B0J 2K4"]
TO = [b"Dunmore Seed & Feed Co.", b"88 Station Street", b"Ashcombe SK", b"S0K 3P2"]


def mailing(*lines):
    rest = list(lines) + TO[len(lines):]
    return envelope(FROM, rest)


CASES = [
    ("plain envelope", envelope(FROM, TO)),
    ("two envelopes in a run", envelope(FROM, TO) * 2),
    ("empty envelope: a blank page", envelope([b""] * 3 + [b""], [b""] * 4)),
    ("narrow letters", mailing(b"iIl.,;:'|!fjrt()[]-", b"sz?ceJ`a/")),
    ("middle letters", mailing(b"0123456789$#*bdghknopquvxy", b"ELFPSZTB_^")),
    ("wide letters", mailing(b"MWmwAGHNOQUXY%&@", b"CDKRVw+=<>~")),
    ("a line of 30 mixed letters", mailing(b"Attn: Wm. O'Hara-Lytle, M.D.,", b"Ph.D.")),
    ("a tab after Attn:", mailing(b"Attn:\tAccounts", b"Attn\tx")),
    ("code page 437 letters", mailing(b"Zo\x89 M\x81ller \x8e\x99\x9a", b"\xa0\xa1\xa2\xa3\xa4\xe1\xab\xac")),
    ("box and symbol glyphs", mailing(b"\xb0\xb3\xc4\xc9\xcd\xdb\xf1\xfb\xfe\x7f~")),
    ("control glyphs 1-6, 16-26, 28-31",
     mailing(bytes(range(1, 7)) + b"." + bytes(range(16, 27)) + b"." + bytes(range(28, 32)))),
    ("control glyphs in the return address",
     envelope([bytes(range(1, 7)) + bytes(range(16, 27)) + bytes(range(28, 32))] + FROM[1:], TO)),
    ("bold in the return address carries on", envelope([b"Ann \x1b(s3BBold"] + FROM[1:], TO)),
    ("italic", mailing(b"Ms \x1b(s1SItalic Name")),
    ("bold italic", mailing(b"Ms \x1b(s1s3BBold Italic")),
    ("Univers", mailing(b"\x1b(s4148TUnivers Type Co.")),
    ("Courier by typeface", mailing(b"\x1b(s0p10h3TCourier Ten")),
    ("height 14 point", mailing(b"\x1b(s14VTall Letters Inc.")),
    ("pitch 10 in the return address", envelope([b"\x1b(s10HTen Pitch Name"] + FROM[1:], TO)),
    ("symbol set Roman-8", mailing(b"\x1b(8U\xc5\xc8\xe0\xfd Ga\x60\x27", b"\x1b(10U\x82\x83")),
    ("symbol set ISO Latin 1", mailing(b"\x1b(0N\xe9\xe8\xfc\xdf\xa9 ~^")),
    ("SO and SI", mailing(b"Ann\x0eCourier\x0fTimes")),
    ("secondary font selected", mailing(b"\x1b)s1p4148T\x0eSecondary Univers\x0f")),
    ("default font (3@)", mailing(b"Ann \x1b(3@Default Font")),
    ("ESC E inside a field", envelope([b"Rona", b"Mid\x1bEAft"] + FROM[2:], TO)),
    ("orientation portrait in a field", mailing(b"Ned\x1b&l0OPortrait")),
    ("orientation reverse landscape", mailing(b"\x1b&l3OUpside Down")),
    ("page size letter in a field", mailing(b"Ned\x1b&l2ALetter")),
    ("left and right margins", envelope([b"\x1b&a10L\x1b&a30M\rTen" + b"x" * 30] + FROM[1:], TO)),
    ("clear margins (ESC 9)", envelope([b"\x1b&a10L\rMargin\x1b9\rEdge"] + FROM[1:], TO)),
    ("top margin and text length", envelope([b"\x1b&l3E\x1b&l8FTop"] + FROM[1:], TO)),
    ("8 lines an inch", envelope([b"\x1b&l8DEight"] + FROM[1:], TO)),
    ("VMI 12/48 in", envelope([b"\x1b&l12CTwelve"] + FROM[1:], TO)),
    ("HMI 15/120 in", envelope([b"\x1b&k15HWide Cells"] + FROM[1:], TO)),
    ("cursor by columns and rows", mailing(b"A\x1b&a20CB\x1b&a+5CC\x1b&a2RD\x1b&a-1RE")),
    ("cursor by decipoints", mailing(b"A\x1b&a720HB\x1b&a+360HC\x1b&a1800VD\x1b&a-90VE")),
    ("cursor by dots", mailing(b"A\x1b*p300XB\x1b*p+150XC\x1b*p600YD\x1b*p-25YE")),
    ("unit of measure 600", mailing(b"A\x1b&u600D\x1b*p600XB\x1b*p+300XC")),
    ("push and pop", mailing(b"A\x1b&f0S\x1b&a+3RBelow\x1b&f1SNext")),
    ("half line feed", mailing(b"Down\x1b=Half\x1b=Full")),
    ("fixed underline", mailing(b"\x1b&d0DUnder Lined\x1b&d@ plain")),
    ("floating underline", mailing(b"\x1b&d3DFloating\x1b&d@ plain")),
    ("wrap on, a long line", envelope([b"\x1b&s0C" + b"Wrap " * 16] + FROM[1:], TO)),
    ("wrap off: cut at the margin", envelope([b"W" * 79, b"i" * 79] + FROM[2:], TO)),
    ("perforation skip off", envelope([b"\x1b&l0L"] + FROM[1:], TO) * 2),
    ("line termination 2 (LF is CR LF)", mailing(b"\x1b&k2GOne\nTwo")),
    ("transparent print data", mailing(b"\x1b&p6X\x01\x02\x0c\x0d\x1b\x7fEnd")),
    ("display functions", mailing(b"\x1bYShown \x1b&l0O \x1bZAfter")),
    ("backspace overstrike", mailing(b"e\x08'x o\x08\x08\x08ab", b"W\x08i")),
    ("field with a form feed", mailing(b"Ann\x0cBee")),
    ("a stray ESC and unknown commands", mailing(b"A\x1b B\x1b&z5QC\x1b(s2wXYD")),
]


def random_stream(rng):
    """Text, control codes and commands at random, with the families, symbol sets, weights
    and styles that the virtual printer has: where a printer with more resident fonts would
    pick another family, the two differ by design. No page sizes: where the paper size
    changes, gpcl6's text and PDF devices keep what a printer erases."""
    def number():
        value = rng.choice([0, 1, 2, 3, 5, 8, 12, 20, 36, 90, 300, 720, 1500, 40000])
        text = str(value)
        if rng.random() < 0.2:
            text += "." + str(rng.randint(0, 99))
        if rng.random() < 0.3:
            text = rng.choice("+-") + text
        return text.encode()

    commands = [
        lambda: b"\x1b(s" + rng.choice([b"0", b"3"]) + b"B",
        lambda: b"\x1b(s" + rng.choice([b"0", b"1", b"32", b"33"]) + b"S",
        lambda: b"\x1b" + rng.choice(b"()").to_bytes(1, "big") + b"s" +
        rng.choice([b"3", b"4099", b"4101", b"4148", b"6", b"4102", b"5", b"52"]) + b"T",
        lambda: b"\x1b" + rng.choice(b"()").to_bytes(1, "big") + b"s" + rng.choice(b"01").to_bytes(1, "big") + b"P",
        lambda: b"\x1b(s" + rng.choice([b"10", b"12", b"16.67", b"8", b"20", b"2.5"]) + b"H",
        lambda: b"\x1b(s" + rng.choice([b"12", b"10", b"14", b"8.5", b"24", b"6.25"]) + b"V",
        lambda: b"\x1b(" + rng.choice([b"10U", b"8U", b"0N", b"19U", b"0U", b"12U", b"99Q"]),
        lambda: b"\x1b(3@",
        lambda: b"\x1b&l" + number() + b"O",
        lambda: b"\x1b&a" + number() + rng.choice([b"L", b"M", b"C", b"R", b"H", b"V"]),
        lambda: b"\x1b*p" + number() + rng.choice([b"X", b"Y"]),
        lambda: b"\x1b&l" + number() + rng.choice([b"E", b"F", b"D", b"C", b"L"]),
        lambda: b"\x1b&k" + number() + rng.choice([b"H", b"G", b"S"]),
        lambda: b"\x1b&f" + rng.choice([b"0", b"1"]) + b"S",
        lambda: b"\x1b&d" + rng.choice([b"0D", b"3D", b"@"]),
        lambda: b"\x1b&s" + rng.choice([b"0", b"1"]) + b"C",
        lambda: b"\x1b&u" + rng.choice([b"300", b"600", b"720", b"100", b"127"]) + b"D",
        lambda: (lambda n: b"\x1b&p%dX" % n + bytes(rng.randrange(256) for _ in range(n)))(
            rng.randint(1, 6)),
        lambda: b"\x1bY" + bytes(rng.choice(b"ab \r\n\x1b&") for _ in range(8)) + b"\x1bZ",
        lambda: rng.choice([b"\x1b9", b"\x1b=", b"\x1bE", b"\x1b(s1p12v4101T"]),
    ]
    controls = b"\r\n\x0c\x08\x09\x0e\x0f\x0b\x07\x00"
    letters = b"AaWwiIlm.,;' 0123456789" + bytes(range(1, 7)) + bytes(range(16, 27)) + \
        bytes([0x82, 0xc5, 0xe1, 0xb3, 0x7f, 0xfe, 0x7e])
    out = bytearray()
    for _ in range(rng.randint(5, 60)):
        choice = rng.random()
        if choice < 0.5:
            out += bytes(rng.choice(letters) for _ in range(rng.randint(1, 12)))
        elif choice < 0.75:
            out.append(rng.choice(controls))
        else:
            out += rng.choice(commands)()
    return bytes(out)


def on_envelope(x, y):
    """Glyphs are compared where their origin is on the envelope or on its left or bottom edge
    (a glyph stands right of its origin and above its baseline): of one further off, what
    shows depends only on how much of it the edge cuts off."""
    return -2 <= x < ENVELOPE_LENGTH and 0 < y <= ENVELOPE_WIDTH + 2


def centre_line(left, top, right, bottom):
    """An underline as where it runs along and across: (start, end, middle) along its length;
    None for one shorter than it is thick (3/300 in), which pdfminer cannot tell from a mark
    across."""
    if max(right - left, bottom - top) <= 3.5:
        return None
    if right - left >= bottom - top:
        return (left, right, (top + bottom) / 2)
    return (top, bottom, (left + right) / 2)


def gpcl6_glyphs(gpcl6, stream, folder):
    """gpcl6's pages: the glyph origins as its text device reports them at 1200 dpi, and the
    underlines of its PDF (straight strokes)."""
    pcl = os.path.join(folder, "job.pcl")
    pdf = os.path.join(folder, "job.pdf")
    with open(pcl, "wb") as f:
        f.write(stream)
    pjl = "-J@PJL SET PAPER=COM_10;@PJL SET ORIENTATION=LANDSCAPE"
    text = subprocess.run([gpcl6, pjl, "-sDEVICE=txtwrite", "-r1200", "-dTextFormat=0",
                           "-o", "-", pcl], check=True, capture_output=True).stdout.decode(
                               "utf-8", "replace")
    pages = []
    for line in text.splitlines():
        if line.startswith("<page>"):
            pages.append(([], []))
        elif line.startswith("<char bbox="):
            # From the top left corner of the paper, portrait, at 1200 dpi. The envelope is the
            # paper's top left corner (a printer aligns every paper there); in reading position
            # its long edge is across, its left edge at the top.
            x, y = (float(v) / 4 for v in line.split('"')[1].split()[:2])
            if on_envelope(ENVELOPE_LENGTH - y, x):
                pages[-1][0].append((ENVELOPE_LENGTH - y, x))
    subprocess.run([gpcl6, pjl, "-sDEVICE=pdfwrite", "-o", pdf, pcl], check=True,
                   capture_output=True)
    drawn = list(extract_pages(pdf))
    if len(drawn) != max(1, len(pages)):
        # The PDF device starts a new page where the paper size changes on a page with nothing
        # on it, which a printer does not: its underlines cannot be told to a page.
        return [(glyphs, None) for glyphs, _ in pages]
    for number, page in enumerate(drawn[:len(pages)]):
        for item in page:
            if not isinstance(item, LTCurve):
                continue
            # PDF points from the bottom left corner of the paper; on the envelope.
            left = max(0, ENVELOPE_LENGTH - (page.height - item.y0) * 300 / 72)
            right = min(ENVELOPE_LENGTH, ENVELOPE_LENGTH - (page.height - item.y1) * 300 / 72)
            top, bottom = max(0, item.x0 * 300 / 72), min(ENVELOPE_WIDTH, item.x1 * 300 / 72)
            line = centre_line(left, top, right, bottom)
            if line and right >= left - 0.01 and bottom >= top - 0.01:
                pages[number][1].append(line)
    return pages


def layout_glyphs(layout, stream, folder):
    pcl = os.path.join(folder, "job.pcl")
    with open(pcl, "wb") as f:
        f.write(stream)
    out = subprocess.run([layout, pcl], check=True, capture_output=True, text=True).stdout
    pages = []
    for line in out.splitlines():
        fields = line.split()
        if fields[0] == "page":
            pages.append(([], []))
        elif fields[1] == "rule":
            x, y, width, height = (float(v) for v in fields[2:6])
            line = centre_line(x, y, x + width, y + height)
            if line:
                pages[-1][1].append(line)
        elif on_envelope(float(fields[1]), float(fields[2])):
            pages[-1][0].append((float(fields[1]), float(fields[2])))
    return pages


def reading_order(glyphs):
    """Line by line from the top (glyphs within 1/300 in of a line's first one are on it; gpcl6
    puts its glyphs on its device's grid), each from the left."""
    ordered, line = [], []
    for glyph in sorted(glyphs, key=lambda g: (g[1], g[0])):
        if line and glyph[1] - line[0][1] > 1:
            ordered += sorted(line)
            line = []
        line.append(glyph)
    return ordered + sorted(line)


def lines(glyphs):
    """The first and last glyph of each line (one baseline): (first x, last x, y)."""
    found = []
    for x, y in reading_order(glyphs):
        if found and abs(found[-1][2] - y) <= 1:
            found[-1] = (found[-1][0], x, found[-1][2])
        else:
            found.append((x, x, y))
    return found


def matched_distance(ours, theirs):
    """Each glyph of ours against the nearest of theirs not yet taken: the largest difference
    across or down."""
    left = list(theirs)
    worst = 0.0
    for x, y in ours:
        if not left:
            break
        nearest = min(left, key=lambda g: max(abs(g[0] - x), abs(g[1] - y)))
        left.remove(nearest)
        worst = max(worst, abs(nearest[0] - x), abs(nearest[1] - y))
    return worst


MAX_PAGES = 20  # the renderer keeps as many pages of one job


def compare(name, ours, theirs, plain):
    """One row of the table; the largest difference."""
    if len(ours) == MAX_PAGES:
        theirs = theirs[:MAX_PAGES]
    worst = 0.0
    if len(ours) != len(theirs):
        worst = float("inf")
    usual = {tuple(round(v) for v in line) for line in lines(plain[0][0])}
    shown = []
    for number, ((our_glyphs, our_rules), (their_glyphs, their_rules)) in enumerate(
            zip(ours, theirs), 1):
        a, b = reading_order(our_glyphs), reading_order(their_glyphs)
        if their_rules is None:
            their_rules = our_rules  # not told: not compared
        if len(a) != len(b) or len(our_rules) != len(their_rules):
            worst = float("inf")
        worst = max(worst, matched_distance(a, b))
        for r0, r1 in zip(sorted(our_rules), sorted(their_rules)):
            worst = max(worst, *(abs(p - q) for p, q in zip(r0, r1)))
        page = f"p{number} " if len(ours) > 1 else ""
        for l0, l1 in zip(lines(a), lines(b)):
            if tuple(round(v) for v in l0) not in usual or number > 1:
                shown.append(f"{page}{l0[0]:.0f}-{l0[1]:.0f},{l0[2]:.1f} / "
                             f"{l1[0]:.0f}-{l1[1]:.0f},{l1[2]:.1f}")
        for r0, r1 in zip(our_rules, their_rules):
            shown.append(f"{page}underline {r0[0]:.0f}-{r0[1]:.0f},{r0[2]:.1f} / "
                         f"{r1[0]:.0f}-{r1[1]:.0f},{r1[2]:.1f}")
    text = "; ".join(shown[:3]) + ("; ..." if len(shown) > 3 else "")
    counts = "/".join(str(sum(len(g) for g, _ in p)) for p in (ours, theirs))
    print(f"| {name} | {len(ours)}/{len(theirs)} | {counts} | "
          f"{text or 'as the plain envelope'} | {worst:.1f} |")
    return worst


def random_run(gpcl6, layout, count, seed):
    """Random streams until one differs by more than 2/300 in; prints it."""
    import random
    rng = random.Random(seed)
    with tempfile.TemporaryDirectory() as folder:
        plain = layout_glyphs(layout, CASES[0][1], folder)
        for i in range(count):
            stream = random_stream(rng)
            ours = layout_glyphs(layout, stream, folder)
            theirs = gpcl6_glyphs(gpcl6, stream, folder)
            if compare(f"random {i}", ours, theirs, plain) > 2:
                print(repr(stream))
                return 1
    print(f"{count} random streams within 2/300 in")
    return 0


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    gpcl6, layout = sys.argv[1], sys.argv[2]
    if len(sys.argv) == 6 and sys.argv[3] == "--random":
        sys.exit(random_run(gpcl6, layout, int(sys.argv[4]), int(sys.argv[5])))
    wanted = sys.argv[3:]
    print("| stream | pages (renderer/gpcl6) | glyphs | lines: first-last x, y (renderer / gpcl6) "
          "| largest difference |")
    print("|---|---|---|---|---|")
    worst = 0.0
    with tempfile.TemporaryDirectory() as folder:
        plain = layout_glyphs(layout, CASES[0][1], folder)
        for name, stream in CASES:
            if wanted and not any(w in name for w in wanted):
                continue
            ours = layout_glyphs(layout, stream, folder)
            theirs = gpcl6_glyphs(gpcl6, stream, folder)
            worst = max(worst, compare(name, ours, theirs, plain))
    print(f"\nlargest difference over all streams: {worst:.1f}/300 in")


if __name__ == "__main__":
    main()
