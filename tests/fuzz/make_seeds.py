#!/usr/bin/env python3
# Writes the seed corpus of the fuzz targets (tests/fuzz/corpus/<target>/): inputs laid out
# the way each target reads them through FuzzedDataProvider (strings from the front, numbers
# from the back), so that every seed starts the target on a meaningful path. Run it again
# after changing how a target reads its input; the addresses in it are made up.
import os, math
root = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')

class Seed:
    """Builds bytes for FuzzedDataProvider: strings from the front, integers from the end."""
    def __init__(self):
        self.front = b''
        self.back = []          # in consumption order
    def string(self, s):
        if isinstance(s, str): s = s.encode('latin-1')
        self.front += s.replace(b'\\', b'\\\\') + b'\\x'
    def integral(self, value, lo, hi):
        rng = hi - lo
        v = value - lo
        assert 0 <= v <= rng
        n = 0
        while n < 8 and (rng >> (8 * n)) > 0: n += 1
        # result = (result << 8) | byte, bytes taken from the end: first byte taken is most significant
        for i in reversed(range(n)):
            self.back.append((v >> (8 * i)) & 0xFF)
    def byte(self, b): self.back.append(b)
    def boolean(self, b): self.back.append(1 if b else 0)
    def bytes(self, rest=b''):
        return self.front + rest + bytes(reversed(self.back))

def write(target, name, data):
    d = os.path.join(root, target); os.makedirs(d, exist_ok=True)
    open(os.path.join(d, name), 'wb').write(data)

def line(*f): return ('"' + '","'.join(f) + '"\r\n')
ann = line('Ann Vole', '12 Elm Row', 'Tarrow', 'ON', 'K0A 1B0')
bo = line('Bo Tran', '8 Pine Ct, Unit 4', 'Lissom', 'BC', 'V0N 2P0')
ten = ''.join(line('Name %d' % i, '%d Oak St' % i, 'Town', 'PR', 'A1A 1A1') for i in range(10))

# fuzz_book_files: room, return book, mailing book, five fields, fault, fault place
def storable(f): return f.replace('"', "'").replace('\x1a', '').replace('\0', '')
def books(name, ret, mail, fields, fault=0, at=0, small=None, written=None, ctrlz=False):
    s = Seed()
    s.boolean(small is not None)
    if small is not None: s.integral(small, 0, 512)
    s.string(ret); s.string(mail)
    if written is None:
        s.boolean(True)
        old = ret
    else:
        s.boolean(False)
        s.integral(len(written), 0, 10)
        old = ''
        for rec in written:
            for f in rec: s.string(f)
            old += line(*[storable(f) for f in rec])
        s.boolean(ctrlz)
        if ctrlz: old += '\x1a'
    for f in fields: s.string(f)
    s.integral(fault, 0, 6)
    s.integral(at, 0, len(old.encode('latin-1')) + 300)
    write('book_files', name, s.bytes())
fields = ['Cy Fenn', '9 Mill Lane', 'Oxbow', 'SK', 'S0K 3A0']
books('two-records', ann + bo, bo, fields)
books('ctrl-z-and-unquoted', ' Dee Holt , 4 Bay Rd,\tCrag ,NT,X0E\r\n' + ann + '\x1a', '', fields, 1, 30)
books('ten-records-full', ten, ann, fields, 0, 0)
books('cut-short-sync-fault', ann + '"a","b"\r\n', ann, fields, 3, 0)
books('long-field-small-room', '"' + 'q' * 900 + '",b,c,d,e\r\n', ann, fields, 0, 0, small=200)
books('nul-and-line-feeds-close-fault', 'a\0b,"c\0\nd\r",e\nf,g\n\rh,"i"\r\n', '', ['', '', '', '', ''], 4, 0)
books('quote-inside-read-fault', '"ab"cd","2","3","4","5"\r\n' + ann, ann, fields, 5, 40)
books('locked-by-another', ann, ann, fields, 6, 0)
books('write-fault-after-byte-26-tail', ann + '\x1a' + 'k' * 100, '', fields, 2, 0)
recs = [['Gil Sand', '77 Ridge Rd', 'Welby', 'AB', 'T0A 0A0'], ['  lead  ', ',', '', 'tab\there', 'a "q" b']]
books('written-two-then-add', ann, '', fields, 0, 0, written=recs)
books('written-with-ctrl-z-disk-full', ann, '', fields, 1, 30, written=recs, ctrlz=True)
books('written-nine-sync-fault', '', '', fields, 3, 0, written=recs * 4 + recs[:1])
books('written-ten', '', '', fields, 0, 0, written=recs * 5)

# fuzz_entry_parsers: the entry itself
for i, e in enumerate(['1', '2.5', '1e39', '&HFFFF', '&O17', '&777', '-', '.', '1 000', '12abc', '1,2',
                       '"Smith, John"', 'Smith, John', '  ab  ', '5"x', '1%', '70000%', '3.5&', '1D2',
                       '-1.5E-3#', '&', '\x1a', '"open', '\t\n 7 \t', '99999999999999999999']):
    write('entry_parsers', 'entry-%02d' % i, e.encode('latin-1'))

# fuzz_key_decoder: which terminal, pieces, the character set (UTF-8, Latin-1, EUC-JP), then the
# bytes
def keys(name, which, pieces, payload, charset=0):
    s = Seed()
    s.integral(which, 0, 3)
    s.integral(len(pieces), 0, 8)
    for p in pieces: s.integral(p, 1, 80)
    s.integral(charset, 0, 2)
    write('key_decoder', name, s.bytes(payload))
keys('arrows-and-modifiers', 0, [1], b'\x1b[A\x1b[1;5D\x1b[1;5C\x1bOA\x1b[3~\x1b[5;5~a')
keys('csi-u-and-modify-other-keys', 0, [3, 5], b'\x1b[13;5u\x1b[127;5u\x1b[27;5;13~\x1b[27;3;97~')
keys('utf-8-split', 0, [1, 2], '\u00e9\u263a\u2588x'.encode('utf-8'))
keys('over-long-csi-split', 0, [30, 40], b'\x1b[' + b'1' * 60 + b';5~x\x1b[A')
keys('linux-console', 2, [2], b'\x1b[[A\x1b[[E\x1b[1~\x1b[4~\x1b[15~')
keys('xterm-application-keys', 1, [1, 3], b'\x1bOA\x1bOP\x1b[15~\x1bOH\x1bOF\x1b' + b'a')
keys('vt52-and-alt', 3, [1], b'\x1bA\x1bB\x1bP\x1bb\x1b\x1b\x1b')
keys('reports-and-paste', 0, [7], b'\x1b[?1;2c\x1b[<0;3;4M\x1b[200~hi\x1b[201~')
keys('latin-1-and-alt', 0, [1, 2], '\u00e9\u00fc\u00dd\x1b\u00e9x'.encode('latin-1'), charset=1)
keys('euc-jp-split', 0, [1], '\u3042a\u00e9'.encode('euc-jp') + b'\xa4', charset=2)

# fuzz_line_editor: keys, all read from the end
NAMED = ['Left','Right','Up','Down','Home','End','Insert','Delete','PageUp','PageDown','CtrlLeft','CtrlRight',
         'CtrlHome','CtrlEnd','CtrlPageUp','CtrlPageDown','Function','ShiftFunction','CtrlFunction','AltFunction',
         'AltLetter','CtrlTwo','CtrlBreak','OtherExtended']
def editor(name, script):
    s = Seed()
    for item in script:
        if isinstance(item, tuple) and item[0] == 'batch':
            s.integral(0, 0, 7); s.integral(len(item[1]), 1, 16)
            for c in item[1]: s.integral(c, 0, 255)
            continue
        s.integral(1, 0, 7)
        if isinstance(item, int):
            s.boolean(True); s.integral(item, 0, 255)
        else:
            s.boolean(False); s.integral(NAMED.index(item), 0, len(NAMED) - 1); s.integral(1, 1, 12)
    write('line_editor', name, s.bytes())
editor('type-move-insert-delete', [ord(c) for c in 'hello'] + ['Left', 'Left', 'Insert', ord('X'), 'Home', 'Delete', 'End', 8, 13])
editor('words-and-erase', [ord(c) for c in 'ab cd-ef'] + ['CtrlLeft', 'CtrlLeft', 5, 'CtrlRight', 2, 6, 27, ord('z'), 21])
editor('tabs-and-right-at-end', [9, ord('a'), 9, 'Right', 'Right', 28, 29, 11, 14, 18, ord('q'), 10])
editor('batches-to-the-limit', [('batch', [ord('x')] * 16)] * 15 + [('batch', [ord('y')] * 16), ord('z'), 9, 'Up', 7])
editor('beeps-and-break', ['Up', 'Down', 'ShiftFunction', 'AltLetter', 0, 12, 30, ord('k'), 3, ord('m'), 13])

# fuzz_program: console flags, books, faults, keys (keys are read from the end, first key last)
FAULT_CODES = 6
def program(name, keys_text, ret=ann + bo, mail=bo + ann, fault=0, params=(), stdin=True, stdout=True, missing=()):
    s = Seed()
    s.boolean(stdin); s.boolean(stdout)
    for i, book in enumerate([ret, mail]):
        if i in missing:
            s.integral(0, 0, 7); continue
        s.integral(1, 0, 7); s.string(book)
    s.integral(fault, 0, 9)
    for (v, lo, hi) in params: s.integral(v, lo, hi)
    for k in keys_text:
        if isinstance(k, str):
            for c in k.encode('latin-1'): s.integral(c, 0, 255)
        else:
            s.integral(0xFF, 0, 255); s.integral(k, 0, 9)
    write('program', name, s.bytes())
program('choose-preview-print-quit', '1\r2\r1\r4\r\r5\r6\r')
program('add-return-address', '2\rEve Pike\r"3 Ash Way, Apt 2"\rDunmere\rMB\rR0A 0A0\r6\r')
program('add-to-full-book', '3\r\r6\r', mail=ten)
program('add-disk-full', '2\rA Much Longer Name\rStreet\rCity\rPR\rCODE\r', fault=1, params=[(20, 0, 200)])
program('print-device-fault', '1\r1\r1\r5\r', fault=7, params=[(30, 1, 400), (5, 0, 5)])
program('missing-book', '1\r', missing=(0,))
program('redirected-break', '4\r', stdin=False, stdout=False)
program('editing-keys-at-menu', ['12', 0, 0, 4, '3', 5, 1, '\r', 'x\r', '6\r'])
program('ctrl-c-in-form', '3\rNed\r\x03')
program('read-fault', '1\r', fault=5, params=[(0, 0, 5), (10, 0, 4000)])

# fuzz_ipp_answers: IPP answers as printers send them (RFC 8010): version, status, request id,
# attribute groups, end tag
import struct
def ipp_value(tag, name, value):
    if isinstance(value, str): value = value.encode()
    return bytes([tag]) + struct.pack('>H', len(name)) + name.encode() + struct.pack('>H', len(value)) + value
def ipp_attribute(tag, name, *values):
    out = b''
    for i, v in enumerate(values): out += ipp_value(tag, name if i == 0 else '', v)
    return out
def ipp_answer(status, *groups):
    out = bytes([2, 0]) + struct.pack('>HI', status, 1)
    out += bytes([1]) + ipp_attribute(0x47, 'attributes-charset', 'utf-8') + \
        ipp_attribute(0x48, 'attributes-natural-language', 'en')
    for tag, attributes in groups: out += bytes([tag]) + b''.join(attributes)
    return out + bytes([3])
def resolution(x, y): return struct.pack('>iib', x, y, 3)
def enum(n): return struct.pack('>i', n)
printer = (4, [ipp_attribute(0x49, 'document-format-supported', 'application/pdf', 'image/pwg-raster', 'application/vnd.hp-PCL'),
               ipp_attribute(0x44, 'media-supported', 'na_number-10_4.125x9.5in', 'iso_a4_210x297mm'),
               ipp_attribute(0x32, 'pwg-raster-document-resolution-supported', resolution(300, 300), resolution(600, 600)),
               ipp_attribute(0x44, 'pwg-raster-document-type-supported', 'srgb_8', 'sgray_8', 'black_1'),
               ipp_attribute(0x23, 'printer-state', enum(3)),
               ipp_attribute(0x44, 'printer-state-reasons', 'none')])
write('ipp_answers', 'printer-attributes', ipp_answer(0, printer))
raster_only = (4, [ipp_attribute(0x49, 'document-format-supported', 'image/pwg-raster'),
                   ipp_attribute(0x32, 'pwg-raster-document-resolution-supported', resolution(600, 300)),
                   ipp_attribute(0x44, 'pwg-raster-document-type-supported', 'srgb_8', 'adobe-rgb_16')])
write('ipp_answers', 'raster-only-colour-types', ipp_answer(0, raster_only))
stopped = (4, [ipp_attribute(0x23, 'printer-state', enum(5)),
               ipp_attribute(0x44, 'printer-state-reasons', 'toner-low-warning', 'media-empty-error')])
write('ipp_answers', 'stopped-for-paper', ipp_answer(0, stopped))
job = (2, [ipp_attribute(0x21, 'job-id', enum(7)), ipp_attribute(0x23, 'job-state', enum(8))])
write('ipp_answers', 'job-aborted', ipp_answer(0, job))
write('ipp_answers', 'busy', ipp_answer(0x0507))
write('ipp_answers', 'cut-short', ipp_answer(0, printer)[:60])
