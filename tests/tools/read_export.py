#!/usr/bin/env python3
"""Reads an export of velm-export back with Python's csv and json modules and compares every
field of every record with the company's own files, decoded here on their own from the record
layouts (3.00). Prints a JSON summary of what was compared; exits 1 on the first mismatches.
With --same, compares an export of a company before 3.00 with the export of the company
converted: every value of the first is in the second, in the same record and column.

usage: read_export.py COMPANY_DIR EXPORT_DIR csv|json
       read_export.py --same OLD_EXPORT_DIR NEW_EXPORT_DIR csv|json
"""
import csv
import datetime
import json
import math
import os
import re
import struct
import sys

T, F64, F32, I16 = "text", "f64", "f32", "i16"

SYSTEM = [("CompanyName", 0, 30, T), ("CompanyAddress1", 30, 29, T), ("CompanyAddress2", 59, 29, T),
          ("CompanyCity", 88, 25, T), ("CompanyState", 113, 15, T), ("CompanyZip", 128, 10, T),
          ("CompanyTelephone", 138, 14, T), ("DataPath", 152, 20, T), ("DisplayType", 172, 1, T),
          ("Option1", 173, 1, T), ("Option2", 174, 1, T), ("Setting1", 175, 8, F64),
          ("Setting2", 183, 8, F64),
          ("DateOrder", 191, 1, T), ("CurrencySymbol", 192, 2, T), ("StatementMessage1", 194, 30, T),
          ("StatementMessage2", 224, 30, T), ("StatementTitle", 254, 12, T), ("PastDueMessage1", 266, 30, T),
          ("PastDueMessage2", 296, 30, T), ("Setting3", 326, 8, F64), ("Setting4", 334, 8, F64),
          ("Setting5", 342, 8, F64), ("CustomerWord", 350, 8, T), ("CustomerAbbrev", 358, 3, T),
          ("Option3", 361, 1, T), ("SpareText", 362, 24, T)]
CUSTOMER = [("Id", 0, 12, T), ("Name", 12, 30, T), ("Address1", 42, 27, T), ("Address2", 69, 27, T),
            ("City", 96, 25, T), ("State", 121, 15, T), ("Zip", 136, 10, T), ("Telephone", 146, 14, T),
            ("TaxExempt", 160, 1, T), ("Charges", 161, 8, F64), ("PresentBalance", 169, 8, F64),
            ("PastDue", 177, 8, F64), ("Ytd", 185, 8, F64), ("PaymentDate", 193, 8, "typed-date"),
            ("CheckNo", 201, 7, T), ("LastPayment", 208, 8, F64), ("MonthlyFinanceCharge", 216, 8, F64),
            ("Spare", 224, 1, T), ("Contact", 225, 15, T), ("Payments", 240, 8, F64),
            ("Reference", 248, 30, T)]
TRANSACTION = [("CustomerId", 0, 12, T), ("Date", 12, 8, "yymmdd"), ("RecordNumber", 20, 2, I16),
               ("Description", 22, 30, T), ("Comment", 52, 30, T), ("Amount", 82, 8, F64),
               ("SalesTax", 90, 8, F64),
               ("SummaryCategory", 98, 4, F32), ("AuxAmount", 102, 8, F64), ("TransCategory", 110, 4, F32),
               ("Posted", 114, 1, T), ("Billed", 115, 1, T), ("Deleted", 116, 1, T)]
SUMMARY = [("SummaryName", 0, 20, T), ("SummaryTotal", 20, 8, F64), ("SummaryFlag", 28, 1, T)]
TRANS_CATEGORY = [("CategoryName", 0, 30, T), ("CategoryValue", 30, 8, F64), ("CategoryFlag1", 38, 1, T),
                  ("CategoryFlag2", 39, 1, T), ("CategoryCode", 40, 12, T),
                  ("CategoryNumberText", 52, 3, "number-text"), ("CategoryCount", 55, 4, F32),
                  ("CategoryTotal", 59, 8, F64), ("CategoryAuxTotal", 67, 8, F64),
                  ("CategoryFlag3", 75, 1, T), ("CategoryFlag4", 76, 1, T)]
YTD = [("YtdTotal%d" % i, 8 * (i - 1), 8, F64) for i in range(1, 24)]

problems = []
json_mode = False
compared = {"files": 0, "records": 0, "values": 0}


def fail(where, message):
    problems.append("%s: %s" % (where, message))


def iso(yy, mm, dd):
    year = 1900 + yy if yy >= 80 else 2000 + yy
    try:
        return datetime.date(year, mm, dd).isoformat()
    except ValueError:
        return ""


def two(s, at):
    d = s[at:at + 2]
    return int(d) if re.fullmatch(r"[0-9]{2}", d) else None


def iso_yymmdd(s):
    parts = [two(s, 0), two(s, 2), two(s, 4)]
    return "" if None in parts else iso(parts[0], parts[1], parts[2])


def iso_typed(s, month_first):
    s = s.rstrip(" ")
    if len(s) == 8 and not s[2].isdigit() and s[2] != " " and s[5] == s[2]:
        parts = [two(s, 0), two(s, 3), two(s, 6)]
    elif len(s) == 6:
        parts = [two(s, 0), two(s, 2), two(s, 4)]
    else:
        return ""
    if None in parts:
        return ""
    a, b, yy = parts
    return iso(yy, a, b) if month_first else iso(yy, b, a)


def number_text(raw):
    m = re.match(r" *([+-]?)([0-9]*\.?[0-9]*)", raw)
    digits = m.group(2)
    if not re.search(r"[0-9]", digits):
        return 0.0
    return float(("-" if m.group(1) == "-" else "") + digits)


class Num(str):
    """A JSON number as the text it was written as."""


def shortest(value):
    """Python's shortest round-trip text, without the ".0" it adds to whole numbers."""
    text = repr(value)
    return text[:-2] if text.endswith(".0") else text


def same_number(where, got, value, single, raw):
    compared["values"] += 1
    if isinstance(value, float) and (math.isnan(value) or math.isinf(value)):
        want = "NaN" if math.isnan(value) else ("Infinity" if value > 0 else "-Infinity")
        if got != want:
            fail(where, "%r is not %s" % (got, want))
        return
    if not isinstance(got, str) or (json_mode and not isinstance(got, Num)):
        fail(where, "%r is not a number" % (got,))
        return
    try:
        back = float(got)
    except ValueError:
        fail(where, "%r is not a number" % (got,))
        return
    if single:
        if struct.pack("<f", back) != raw:
            fail(where, "%r does not read back as the stored single %r" % (got, struct.unpack("<f", raw)[0]))
    else:
        if back != value or math.copysign(1, back) != math.copysign(1, value):
            fail(where, "%r does not read back as the stored %r" % (got, value))
        elif len(got) > len(shortest(value)):
            fail(where, "%r is longer than the shortest text %r" % (got, shortest(value)))


def same_text(where, got, want):
    compared["values"] += 1
    if got != want:
        fail(where, "%r is not %r" % (got, want))


def expected_row(layout, rec, month_first):
    """The export's columns of one record: (name, kind, value, raw bytes)."""
    cols = []
    for name, off, width, kind in layout:
        raw = rec[off:off + width]
        if kind in (T, "yymmdd", "typed-date"):
            text = raw.decode("cp437").rstrip(" ")
            cols.append((name, T, text, raw))
            if kind == "yymmdd":
                cols.append((name + "Iso", T, iso_yymmdd(raw.decode("cp437")), raw))
            if kind == "typed-date":
                cols.append((name + "Iso", T, iso_typed(raw.decode("cp437"), month_first), raw))
        elif kind == F64:
            cols.append((name, F64, struct.unpack("<d", raw)[0], raw))
        elif kind == F32:
            cols.append((name, F32, struct.unpack("<f", raw)[0], raw))
        elif kind == I16:
            cols.append((name, I16, struct.unpack("<h", raw)[0], raw))
        else:
            value = number_text(raw.decode("cp437"))
            cols.append((name, F32, value, struct.pack("<f", value)))
    return cols


def read_rows(path, fmt):
    if fmt == "csv":
        with open(path, newline="", encoding="utf-8") as f:
            raw = f.read()
        if raw and not raw.endswith("\r\n"):
            fail(path, "lines do not end in CRLF")
        rows = list(csv.reader(raw.splitlines(keepends=True)))
        return rows[0], [dict(zip(rows[0], r)) for r in rows[1:]], [len(r) for r in rows[1:]]
    with open(path, encoding="utf-8") as f:
        data = json.load(f, parse_float=Num, parse_int=Num)
    if not isinstance(data, list):
        fail(path, "not an array")
        return [], [], []
    header = list(data[0].keys()) if data else None
    return header, data, [len(r) for r in data]


def compare(company, export, fmt, dos_path, layout, length, month_first, single=False):
    path = os.path.join(export, os.path.basename(dos_path).upper() + "." + fmt)
    with open(os.path.join(company, dos_path), "rb") as f:
        data = f.read()
    count = len(data) // length
    if single:
        count = min(count, 1)
    header, rows, widths = read_rows(path, fmt)
    names = ["Record"] + [c[0] for c in expected_row(layout, bytes(length), month_first)]
    if header is not None and header != names:
        fail(path, "header %r is not %r" % (header, names))
    if any(w != len(names) for w in widths):
        fail(path, "a row without every field")
    if len(rows) != count:
        fail(path, "%d rows for %d records" % (len(rows), count))
    compared["files"] += 1
    for n, row in enumerate(rows[:count], start=1):
        compared["records"] += 1
        rec = data[(n - 1) * length:n * length]
        same_number("%s record %d Record" % (path, n), row.get("Record"), float(n), False, b"")
        if json_mode:
            for name, value in row.items():
                if (isinstance(value, str) and not isinstance(value, Num)
                        and value in ("NaN", "Infinity", "-Infinity")):
                    continue
                if not isinstance(value, str):
                    fail("%s record %d %s" % (path, n, name), "%r is neither text nor a number" % (value,))
        for name, kind, value, raw in expected_row(layout, rec, month_first):
            where = "%s record %d %s" % (path, n, name)
            got = row.get(name)
            if kind == T:
                same_text(where, got, value)
            else:
                same_number(where, got, float(value), kind == F32, raw)


def same(old_dir, new_dir, fmt):
    with open(os.path.join(old_dir, "velm-export.json")) as f:
        old_manifest = json.load(f)
    with open(os.path.join(new_dir, "velm-export.json")) as f:
        new_manifest = json.load(f)
    new_files = {e["file"]: e for e in new_manifest["files"]}
    for entry in old_manifest["files"]:
        if entry.get("missing"):
            continue
        if entry["layout"] != "before 3.00":
            fail(entry["file"], "exported as %r, not before 3.00" % entry["layout"])
        twin = new_files.get(entry["file"])
        if not twin or twin.get("layout") != "3.00":
            fail(entry["file"], "not exported from the converted company in the 3.00 layout")
            continue
        old_header, old_rows, _ = read_rows(os.path.join(old_dir, entry["export"]), fmt)
        new_header, new_rows, _ = read_rows(os.path.join(new_dir, twin["export"]), fmt)
        compared["files"] += 1
        if old_header and new_header and new_header[:len(old_header)] != old_header and \
                not set(old_header) <= set(new_header):
            fail(entry["file"], "columns %r are not among %r" % (old_header, new_header))
        if len(new_rows) < len(old_rows):
            fail(entry["file"], "%d records became %d" % (len(old_rows), len(new_rows)))
        for n, (o, w) in enumerate(zip(old_rows, new_rows), start=1):
            compared["records"] += 1
            for name, value in o.items():
                compared["values"] += 1
                if w.get(name) != value:
                    fail("%s record %d %s" % (entry["file"], n, name), "%r became %r" % (value, w.get(name)))


def main():
    global json_mode
    if sys.argv[1] == "--same":
        json_mode = sys.argv[4] == "json"
        same(sys.argv[2], sys.argv[3], sys.argv[4])
        print(json.dumps(compared))
        if problems:
            print("\n".join(problems[:40]), file=sys.stderr)
            sys.exit(1)
        return
    company, export, fmt = sys.argv[1:4]
    json_mode = fmt == "json"
    with open(os.path.join(company, "VELM.SYS"), "rb") as f:
        sysrec = f.read(386)
    data_dir = sysrec[152:172].decode("cp437").replace(" ", "").replace("\\", "/")
    month_first = sysrec[191:192] == b"A"
    compare(company, export, fmt, "VELM.SYS", SYSTEM, 386, month_first, single=True)
    plain = [("CUSTOMER.MAS", CUSTOMER, 302, False), ("SUMMARY.CAT", SUMMARY, 29, False),
             ("TRANS.CAT", TRANS_CATEGORY, 201, False), ("VELM.SUM", YTD, 205, True)]
    names = sorted(os.listdir(os.path.join(company, data_dir)))
    for name in names:
        up = name.upper()
        if up.endswith(".TRN"):
            plain.append((name, TRANSACTION, 117, False))
        elif up.endswith(".BSM"):
            plain.append((name, YTD, 205, True))
    for name, layout, length, single in plain:
        if os.path.exists(os.path.join(company, data_dir, name)):
            compare(company, export, fmt, os.path.join(data_dir, name), layout, length, month_first, single)
    print(json.dumps(compared))
    if problems:
        print("\n".join(problems[:40]), file=sys.stderr)
        sys.exit(1)


main()
