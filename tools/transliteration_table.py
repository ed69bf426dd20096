#!/usr/bin/env python3
# Writes src/commands/transliteration_table.inc: for every letter with marks that code page 437
# lacks, the nearest text that it has; and src/commands/composition_table.inc: the letters with
# a mark that a letter and a combining mark written apart make (text saved decomposed). The letters come from the decompositions of the
# Unicode Character Database (Python's unicodedata): a letter is its base letter with the
# largest set of its marks that code page 437 still has (U+1EC7 e with dot below and
# circumflex is U+00EA e with circumflex); a double acute counts as a diaeresis (Hungarian
# o and u with double acute are o and u with diaeresis). Letters without a decomposition
# (l with stroke, o with stroke, the ligatures) are named by hand below. Run it again after
# changing the rules; the table is committed.
import itertools, os, re, unicodedata

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
header = open(os.path.join(root, 'src/platform/cp437.h')).read()
codes = [int(h, 16) for h in re.findall(r'0x([0-9A-F]{4})', header.split('kCp437{')[1].split('};')[0])]
assert len(codes) == 256
cp437 = {chr(c): b for b, c in enumerate(codes) if b != 0}
cp437[' '] = 32

# Letters that decompose to nothing: the nearest letters, by the usual convention.
by_hand = {
    'ł': 'l', 'Ł': 'L', 'đ': 'd', 'Đ': 'D', 'ð': 'd', 'Ð': 'D', 'ø': 'o', 'Ø': 'O',
    'ħ': 'h', 'Ħ': 'H', 'ŧ': 't', 'Ŧ': 'T', 'ı': 'i', 'ĸ': 'k', 'ŀ': 'l', 'Ŀ': 'L',
    'ŋ': 'n', 'Ŋ': 'N', 'œ': 'oe', 'Œ': 'OE', 'ĳ': 'ij', 'Ĳ': 'IJ', 'þ': 'th', 'Þ': 'Th',
    'ŉ': "'n", 'ſ': 's', 'ƀ': 'b', 'Ɓ': 'B', 'ƈ': 'c', 'Ƈ': 'C', 'Ɗ': 'D',
    'ǥ': 'g', 'Ǥ': 'G', 'ɨ': 'i', 'Ɨ': 'I', 'ƚ': 'l', 'Ƚ': 'L', 'ƶ': 'z', 'Ƶ': 'Z',
    'ȥ': 'z', 'Ȥ': 'Z', 'ɍ': 'r', 'Ɍ': 'R', 'ɏ': 'y', 'Ɏ': 'Y', 'ȼ': 'c', 'Ȼ': 'C',
    'Ə': 'E', 'ə': 'e', 'Ʃ': 'Σ', 'ǝ': 'e', 'Ǝ': 'E',
}
marks_like = {'\u030B': '\u0308'}  # double acute: diaeresis


def nearest(ch):
    if ch in by_hand:
        return by_hand[ch]
    d = unicodedata.normalize('NFD', ch)
    base, marks = d[0], [marks_like.get(m, m) for m in d[1:]]
    if not marks or not all(unicodedata.category(m) == 'Mn' for m in marks):
        return None
    if not unicodedata.category(base).startswith('L'):
        return None
    for size in range(len(marks), -1, -1):
        for chosen in itertools.combinations(marks, size):
            candidate = unicodedata.normalize('NFC', base + ''.join(chosen))
            if all(c in cp437 for c in candidate):
                return candidate
    return None


blocks = [(0x00C0, 0x024F), (0x0370, 0x03FF), (0x1E00, 0x1EFF)]
rows = []
for lo, hi in blocks:
    for code in range(lo, hi + 1):
        ch = chr(code)
        if ch in cp437 or unicodedata.category(ch)[0] != 'L':
            continue
        text = nearest(ch)
        if text is None:
            continue
        data = bytes(cp437[c] for c in text)
        rows.append((code, data, ch, text))

out = ['// Written by tools/transliteration_table.py from the decompositions of the Unicode',
       '// Character Database ' + unicodedata.unidata_version + '; do not edit. Each row: a letter that code page 437',
       '// lacks, and the code page 437 bytes of the nearest text it has. Sorted by the letter.']
for code, data, ch, text in rows:
    literal = ''.join('\\x%02X' % b for b in data)
    out.append('{0x%04X, "%s"},  // %s -> %s' % (code, literal, ch, text))
open(os.path.join(root, 'src/commands/transliteration_table.inc'), 'w').write('\n'.join(out) + '\n')
print(len(rows), 'letters')

# Canonical compositions: a letter and one combining mark, as one step of a decomposition.
pairs = []
for lo, hi in [(0x00C0, 0x024F), (0x0370, 0x03FF), (0x1E00, 0x1EFF)]:
    for code in range(lo, hi + 1):
        parts = unicodedata.decomposition(chr(code)).split()
        if len(parts) != 2 or parts[0].startswith('<'):
            continue
        first, mark = int(parts[0], 16), int(parts[1], 16)
        if unicodedata.category(chr(mark)) != 'Mn':
            continue
        pairs.append((first, mark, code))
pairs.sort()
out = ['// Written by tools/transliteration_table.py from the decompositions of the Unicode',
       '// Character Database ' + unicodedata.unidata_version + '; do not edit. Each row: a letter, a combining mark, and',
       '// the letter with that mark. Sorted by the letter and the mark.']
for first, mark, code in pairs:
    out.append('{0x%04X, 0x%04X, 0x%04X},  // %s' % (first, mark, code, chr(code)))
open(os.path.join(root, 'src/commands/composition_table.inc'), 'w').write('\n'.join(out) + '\n')
print(len(pairs), 'compositions')
