#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/TARGET/seed-*) from the two sample
companies that velm-sample lays out, the 3.00 one in NEW and the old one in OLD, and from edge
cases written here. Inputs the fuzzing found are kept beside them as found-*.

    velm-sample NEW && velm-sample --old OLD && fuzz/make_seeds.py NEW OLD
"""
import pathlib
import struct
import sys

new, old = (pathlib.Path(a) for a in sys.argv[1:3])
corpus = pathlib.Path(__file__).resolve().parent / "corpus"


def read(base, name):
    return (base / name).read_bytes()


def seeds(target, items):
    d = corpus / target
    d.mkdir(parents=True, exist_ok=True)
    for p in d.glob("seed-*"):
        p.unlink()
    for name, data in items.items():
        (d / f"seed-{name}").write_bytes(data)


def mbf_double(value):
    """An MBF double of a value that has one (for the seeds only: exact for these values)."""
    if value == 0:
        return bytes(8)
    bits = struct.unpack("<Q", struct.pack("<d", value))[0]
    sign, exponent, fraction = bits >> 63, (bits >> 52) & 0x7FF, bits & ((1 << 52) - 1)
    mbf = ((exponent - 894) << 56) | (sign << 55) | (fraction << 3)
    return struct.pack("<Q", mbf)


master, jan, summary, transcat = (read(new, "DATA/" + n)
                                   for n in ("CUSTOMER.MAS", "JAN.TRN", "SUMMARY.CAT", "TRANS.CAT"))
ytd = b"".join(struct.pack("<d", 100.25 * i) for i in range(23)) + b" " * 21
number_texts = b"".join(transcat[:52] + t + transcat[55:201]
                       for t in (b" 12", b"12 ", b"   ", b"-5 ", b"1.5", b"999", b"A1 "))
seeds("system_file", {
    "sample": read(new, "VELM.SYS"), "old-sample": read(old, "VELM.SYS"), "longer": read(new,
    "VELM.SYS") + b"tail",
    "one-short": read(new, "VELM.SYS")[:385], "empty": b"",
})
seeds("records", {
    "customers": b"\0" + master[:3 * 302 + 100], "transactions": b"\1" + jan[:4 * 117 + 60],
    "transactions-short-tail": b"\1" + jan[:2 * 117 + 58], "summary": b"\2" + summary,
    "summary-short": b"\2" + summary[:10 * 29 + 5], "transcat": b"\3" + transcat[:2 * 201 + 50],
    "transcat-number-texts": b"\3" + number_texts, "ytd": b"\4" + ytd,
})
oldmaster, oldsum, oldcat, oldjan = (read(old, "DATA/" + n)
                                     for n in ("CUSTOMER.MAS", "SUMMARY.CAT", "TRANS.CAT", "JAN.TRN"))
edges = b"".join([
    mbf_double(1.0), mbf_double(-0.5), bytes(7) + b"\x81",
    bytes([0, 1, 2, 3, 4, 5, 6, 0]),                   # exponent 0: zero whatever the rest
    bytes([4, 0, 0, 0, 0, 0, 0, 0x81]),                # an exact half, kept bit even: down
    bytes([0x0C, 0, 0, 0, 0, 0, 0, 0x81]),             # an exact half, kept bit odd: up
    bytes([5, 0, 0, 0, 0, 0, 0, 0x81]),                # more than half: up
    b"\xff" * 6 + b"\x7f\xff", b"\xff" * 8,            # the carry out of the fraction
    bytes(6) + b"\x80\x01", mbf_double(1234.56), mbf_double(-0.01),
])
singles = b"".join([bytes([0, 0, 0, 1]), bytes([0, 0, 0, 2]), bytes([0, 0, 0, 3]), bytes([0, 0, 0, 0x81]),
                    bytes([0, 0, 0x28, 0x85]), b"\xff\xff\xff\xff", bytes([1, 2, 0x83, 0x90])])
seeds("old_layouts", {
    "system": b"\0" + read(old, "VELM.SYS"), "customer": b"\1" + oldmaster[207:414],
    "summary": b"\2" + oldsum[:29],
    "transcat": b"\3" + oldcat[:77], "transaction": b"\4" + oldjan[:117], "ytd": b"\5" + read(old,
    "DATA/VELM.SUM"),
    "doubles": b"\6" + edges, "singles": b"\7" + singles,
})
seeds("key_decoder", {
    "typed": b"hello, World 123", "esc": b"\x1b", "esc-pause-then-keys": b"\x1b\xfeab\xfe",
    "cursor": b"\x1b[A\x1b[B",
    "unknown-sequence": b"\x1b[1;5A x", "keypad": b"\x1bOM\x1bOp\x1bOX", "linux-f1": b"\x1b[[A",
    "esc-o": b"\x1bO\xfe",
    "esc-letter": b"\x1bx", "curses-keys": b"\xfd\x00\xfd\x10\xfd\x19\xfd\x1a",
    "high": b"caf\xe9 \x82\x7f\x00\x08\r",
})
seeds("dos_names", {
    "data": b"DATA\\".ljust(20) + b"\0", "drive": b"C:\\AR\\".ljust(20) + b"\0",
    "drive-relative": b"d:".ljust(20) + b"\1",
    "rooted": b"\\TMP\\".ljust(20) + b"\2", "empty": b" " * 20 + b"\3",
    "spaced": b"D A T A \\".ljust(20) + b"\4",
    "typed": b"DATA\\".ljust(20) + b"\7jan", "mixed": b"mixed\\sub\\..\\".ljust(20) + b"\7Jan",
    "dup": b"".ljust(20) + b"\7dup",
})


def text_cell(b):
    return bytes([0, len(b)]) + b


def raw_cell(b):
    return bytes([1, len(b)]) + b


def double_cell(v):
    return b"\2" + struct.pack(">d", v)


def single_cell(v):
    return b"\3" + struct.pack(">f", v)


header = text_cell(b"Id") + text_cell(b"Name") + text_cell(b"Charges") + text_cell(b"Count")
row = text_cell(master[:12]) + text_cell(b'ACME, "The" Shop\r\n  ') + double_cell(0.1) + single_cell(0.1)
odd = (raw_cell(b"") + text_cell(b"\0\1\x1b\x7f\xe9\xff") + double_cell(float("nan"))
       + single_cell(float("-inf")))
more = raw_cell(b"\xc3\xa9,\"") + b"\4\x80\x00" + double_cell(-0.0) + double_cell(1e300)
seeds("export_writers", {
    "csv": b"\0\3" + header + row + odd + more, "json": b"\1\3" + header + row + odd + more,
    "json-empty": b"\1\0" + text_cell(b"x"),
})

check_names = {"VELM.SYS": 0, "DATA/CUSTOMER.MAS": 1, "DATA/SUMMARY.CAT": 2, "DATA/TRANS.CAT": 3,
"DATA/VELM.SUM": 4,
               "DATA/JAN.TRN": 5, "DATA/JAN.BSM": 6, "DATA/FEB.TRN": 7, "DATA/FEB.BSM": 8, "DATA/MAR.TRN": 24}


def company(base, change=None):
    out = b""
    for path, pick in check_names.items():
        if not (base / path).exists():
            continue
        data = (base / path).read_bytes()
        if change:
            data = change(path, data)
        out += bytes([pick]) + struct.pack("<H", len(data)) + data
    return out


def damaged(path, data):
    if path == "DATA/CUSTOMER.MAS":  # out of key order, a partial record
        return data[302:604] + data[:302] + data[604:] + b"Z" * 100
    if path == "DATA/JAN.TRN":  # a NaN amount, a flag of neither kind
        rec = bytearray(data[:117])
        rec[82:90] = b"\0\0\0\0\0\0\xf8\x7f"
        rec[115] = ord("N")
        return bytes(rec) + data[117:]
    return data


companies = {
    "sample": company(new), "old-sample": company(old), "damaged": company(new, damaged),
    "leftovers": company(new) + bytes([11]) + struct.pack("<H", 302) + master[:302] + bytes([19, 0, 0]),
    "empty": b"",
}
seeds("check", companies)
seeds("export", companies)


def rule(kind, length, first):
    return bytes([kind]) + struct.pack("<H", length) + first


sys3, sys2 = read(new, "VELM.SYS"), read(old, "VELM.SYS")
oldytd = read(old, "DATA/VELM.SUM")
seeds("layout_rule", {
    "system-new": rule(0, 386, sys3), "system-old": rule(0, 168, sys2),
    "system-long": rule(0, 400, sys3 + b"x" * 14),
    "system-long-old": rule(0, 400, sys2), "system-short": rule(0, 167, sys2),
    "master-new": rule(1, len(master), master), "master-old": rule(1, len(oldmaster), oldmaster),
    "master-both-old": rule(1, 62514, oldmaster[:207]), "master-both-new": rule(1, 62514, master[:302]),
    "summary-old": rule(2, 638, oldsum), "summary-666": rule(2, 666, oldsum),
    "summary-new": rule(2, 667, summary),
    "transcat-new": rule(3, len(transcat), transcat), "transcat-old": rule(3, len(oldcat), oldcat),
    "transcat-47-old": rule(3, 47 * 77, oldcat[:77]), "transcat-empty": rule(3, 0, b""),
    "ytd-old": rule(4, 176, oldytd), "ytd-177": rule(4, 177, oldytd), "ytd-new": rule(4, 205, ytd),
    "bsm-177": rule(5, 177, oldytd), "bsm-178": rule(5, 178, oldytd),
    "trn-new": rule(6, len(jan), jan), "trn-old": rule(6, len(oldjan), oldjan), "trn-58": rule(6, 58, oldjan),
    "trn-59": rule(6, 59, oldjan),
})

# UNPOST's journal: the unposting of a transaction of JAN.TRN worked out by the target, with
# the books holding its records old (stopped before the first write), new, torn or changed since.
OLD, NEW, TORN, OTHER = 0, 1, 2, 3
journal = {}
for n in (1, 5, 7, 9, 12):
    journal[f"fresh-{n}"] = bytes([2, n - 1, OLD, OLD, OLD, OLD])
journal["fresh-4"] = bytes([2, 3, OLD, OLD, OLD])  # summary category 22: no transaction category
journal["complete"] = bytes([2, 6, NEW, NEW, NEW, NEW])
journal["stopped-after-two"] = bytes([2, 6, NEW, NEW, OLD, OLD])
journal["torn-summary"] = bytes([2, 6, NEW, NEW, TORN]) + struct.pack("<H", 300) + bytes([OLD])
journal["changed-since"] = bytes([2, 6, NEW, OLD, OLD, OTHER]) + struct.pack("<H", 40) + b"\x05"
journal["work-file-left"] = bytes([0x80 | 2, 6, OLD, OLD, OLD, OLD])
# entry 0 named in small letters, the transaction's file too
journal["renamed-lower"] = bytes([2, 6, NEW, OLD, OLD, OLD, 0, 0, 14, 3, 0, 0])
journal["planted-outside"] = bytes([2, 6, OLD, OLD, OLD, OLD, 3, 0, 9])
journal["planted-dotdot"] = bytes([2, 6, OLD, OLD, OLD, OLD, 3, 0, 1])
journal["record-moved"] = bytes([2, 6, OLD, OLD, OLD, OLD, 0, 1, 5, 0])
journal["new-bytes-changed"] = bytes([2, 6, OLD, OLD, OLD, OLD, 1, 4, 20, 0, 0x41])
journal["entry-dropped"] = bytes([2, 6, OLD, OLD, OLD, OLD, 0, 5, 1])
journal["entry-doubled"] = bytes([2, 6, OLD, OLD, OLD, OLD, 3, 6])
# The journal cut after its fixed part, a bit of it flipped, a sector of zeros: over the books as
# the unposting left them after none, two and all of its writes, and with the summary torn.
CUT, FLIP, ZEROS = 0, 1, 2
for name, states in {"none": [OLD, OLD, OLD, OLD], "two": [NEW, NEW, OLD, OLD], "all": [NEW] * 4,
                     "torn": [NEW, NEW, TORN, 44, 1, OLD]}.items():
    for damage, (at, how) in {"cut": (400, CUT), "flip-head": (20, FLIP + 3), "flip-body": (900, FLIP),
                              "sector": (600, ZEROS)}.items():
        journal[f"damaged-{damage}-{name}"] = (bytes([0x20 | 2, 6] + states) + struct.pack("<H", at)
                                               + bytes([how]))
journal["garbage"] = b"\0VELMUNPJ\2\0\0\0garbage"
journal["empty"] = b"\0"
body = (b"VELMUNPJ" + struct.pack("<II", 2, 1) + struct.pack("<I", 11) + b"OUTSIDE.TRN"
        + struct.pack("<II", 3, 1))
journal["checksummed-planted"] = b"\1" + body + b"ooo" + b"XXX"
seeds("journal", journal)

# velm-check and velm-export over companies with more to find: a journal left by an
# interrupted unposting and one set aside, files of both layouts side by side, transactions
# naming what is not there, odd sizes.
import zlib


import hashlib


def journal_bytes(entries):
    head = b"VELMUNPJ" + struct.pack("<II", 2, len(entries))
    for name, number, old_bytes, new_bytes in entries:
        head += (struct.pack("<I", len(name)) + name + struct.pack("<II", len(old_bytes), number)
                 + hashlib.sha256(old_bytes).digest() + hashlib.sha256(new_bytes).digest())
    head += struct.pack("<I", zlib.crc32(head))
    body = head + b"".join(old_bytes + new_bytes for _, _, old_bytes, new_bytes in entries)
    body += head + struct.pack("<I", len(head))
    return body + struct.pack("<I", zlib.crc32(body))


def entry(pick, data):
    return bytes([pick]) + struct.pack("<H", len(data)) + data


jnl = journal_bytes([(b"DATA\\CUSTOMER.MAS", 2, master[302:604], master[302:604]),
                     (b"DATA\\SUMMARY.CAT", 1, summary[:667], summary[:667]),
                     (b"DATA\\JAN.TRN", 7, jan[6 * 117:7 * 117], jan[6 * 117:7 * 117])])
bad_trn = bytearray(jan[:3 * 117])
bad_trn[0:12] = b"NOBODY      "
bad_trn[117 + 98:117 + 102] = struct.pack("<f", 30.0)
bad_trn[234 + 98:234 + 102] = struct.pack("<f", 2.5)
bad_trn[234 + 110:234 + 114] = struct.pack("<f", 99.0)
dup_master = master[:302] + master[:302] + master[604:]
sys_c_drive = sys3[:152] + b"C:\\AR\\".ljust(20) + sys3[172:]
sys_file_path = sys3[:152] + b"VELM.SYS\\".ljust(20) + sys3[172:]
more = {
    "journal": company(new) + entry(9, jnl) + entry(10, b"work"),
    "journal-torn": company(new) + entry(9, jnl[:-1]),
    "set-aside": company(new) + entry(25, jnl) + entry(23, jan[:117]),
    "mixed-layouts": company(new) + entry(1, oldmaster) + entry(4, oldytd),
    "bad-transactions": company(new) + entry(5, bytes(bad_trn)) + entry(1, dup_master),
    "odd-sizes": company(new) + entry(2, summary[:22 * 29]) + entry(4, ytd + ytd) + entry(3, transcat + b"xy")
                 + entry(0, sys3 + b"tail"),
    "system-short": entry(0, sys3[:100]) + company(new)[3 + 386:],
    "drive-unmapped": entry(0, sys_c_drive) + company(new)[3 + 386:],
    "data-path-a-file": entry(0, sys_file_path) + company(new)[3 + 386:],
    "old-and-backups": company(old) + entry(11, oldmaster) + entry(14, oldjan) + entry(20, sys2),
}
for name, data in more.items():
    (corpus / "check" / f"seed-{name}").write_bytes(data)
    (corpus / "export" / f"seed-{name}").write_bytes(data)

# The same with the host failing: the nth call of one kind (open, pread, pwrite, fsync, close,
# fstat, stat, rename, renameat2, unlink, link, opendir, lstat) gives an I/O error.
for call in range(13):
    for nth in (1, 3, 8):
        journal[f"fault-{call}-{nth}"] = bytes([0x40 | 2, call, nth - 1, 6, OLD, OLD, OLD, OLD])
    journal[f"fault-{call}-planted"] = bytes([0x40 | 2, call, 0, 6, OLD, OLD, OLD, OLD, 3, 0, 9])
seeds("journal", journal)
