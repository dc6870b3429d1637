#!/usr/bin/env python3
"""Reads the database of velm-export --format sqlite back with Python's sqlite3 module and the
sqlite3 command, and compares it with the CSV export of the same company (which read_export.py
compares with the company's bytes): every customer, transaction and category with the values
the programs show (cents rounded as the screens round, Total Account, the flags in their
meaning, ISO dates, category numbers rounded), numbers that sort as numbers, the views' sums
against sums made here from the CSV, and the dictionary against the tables.

usage: read_database.py DATABASE CSV_EXPORT_DIR COMPANY_NUMBER
Prints a JSON summary; exits 1 with the mismatches.
"""
import csv
import decimal
import json
import math
import os
import sqlite3
import subprocess
import sys

problems = []
compared = {"rows": 0, "values": 0}


def fail(where, message):
    problems.append("%s: %s" % (where, message))


def cents(text):
    """Cents of a stored number as the screens round it: the nearest two-decimal value of the
    exact binary number, an exact half to the even one; None where no cents are shown."""
    v = float(text)
    if math.isnan(v) or math.isinf(v) or abs(v) >= 1e15:
        return None
    return int(decimal.Decimal(v).quantize(decimal.Decimal("0.01"), decimal.ROUND_HALF_EVEN) * 100)


def real(text):
    v = float(text)
    return None if math.isnan(v) else v


def same(where, got, want):
    compared["values"] += 1
    if isinstance(want, float) and isinstance(got, float):
        if got != want or math.copysign(1, got) != math.copysign(1, want):
            fail(where, "%r is not %r" % (got, want))
    elif got != want or type(got) != type(want):
        fail(where, "%r is not %r" % (got, want))


def csv_rows(export, name):
    path = os.path.join(export, name + ".csv")
    if not os.path.exists(path):
        return []
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def category(text):
    v = float(text)
    return None if math.isnan(v) or math.isinf(v) or not -32768.5 < v < 32767.5 else round(v)


def check_customers(db, export, company):
    rows = {r["record"]: r for r in db.execute("SELECT * FROM customers WHERE company = ?", (company,))}
    csvs = csv_rows(export, "CUSTOMER.MAS")
    if len(rows) != len(csvs):
        fail("customers", "%d rows, the CSV %d" % (len(rows), len(csvs)))
    for c in csvs:
        where = "customer %s" % c["Record"]
        r = rows.get(int(c["Record"]))
        if r is None:
            fail(where, "not in the database")
            continue
        compared["rows"] += 1
        same(where + " id_text", r["id_text"], c["Id"])
        same(where + " id", r["id"].rstrip(" "), c["Id"])
        same(where + " customer_key", r["customer_key"], r["id"].replace(" ", ""))
        for field in ("Name", "City", "Telephone", "CheckNo", "Address1"):
            same(where + " " + field, r[col(field)], c[field])
        for field in ("Charges", "PresentBalance", "PastDue", "Ytd", "LastPayment") + (
                ("Payments",) if "Payments" in c else ()):
            same(where + " " + field, r[col(field)], real(c[field]))
            same(where + " " + field + " cents", r[col(field) + "_cents"], cents(c[field]))
        total = float(c["Charges"]) + float(c["PresentBalance"]) + float(c["PastDue"])
        same(where + " total_account", r["total_account"], None if math.isnan(total) else total)
        same(where + " total_account_cents", r["total_account_cents"], cents(repr(total)))
        same(where + " payment_date_iso", r["payment_date_iso"], c["PaymentDateIso"] or None)
        want = {"Y": 1, "y": 1, "N": 0, "n": 0}.get(c["TaxExempt"])
        same(where + " is_tax_exempt", r["is_tax_exempt"], want)


def col(field):
    out = ""
    for i, ch in enumerate(field):
        out += ("_" if i and ch.isupper() else "") + ch.lower()
    return out


def check_transactions(db, export, company):
    files = [n[:-4] for n in sorted(os.listdir(export)) if n.endswith(".TRN.csv")]
    total = 0
    sums = {}
    for name in files:
        rows = {r["record"]: r for r in db.execute(
            "SELECT * FROM transactions WHERE company = ? AND file = ?", (company, name))}
        for t in csv_rows(export, name):
            where = "%s record %s" % (name, t["Record"])
            r = rows.get(int(t["Record"]))
            if r is None:
                fail(where, "not in the database")
                continue
            compared["rows"] += 1
            total += 1
            same(where + " customer_id_text", r["customer_id_text"], t["CustomerId"])
            same(where + " amount", r["amount"], real(t["Amount"]))
            same(where + " amount_cents", r["amount_cents"], cents(t["Amount"]))
            same(where + " sales_tax_cents", r["sales_tax_cents"], cents(t["SalesTax"]))
            same(where + " date_iso", r["date_iso"], t["DateIso"] or None)
            same(where + " record_number", r["record_number"], int(t["RecordNumber"]))
            same(where + " summary_category", r["summary_category"], category(t["SummaryCategory"]))
            same(where + " trans_category", r["trans_category"], category(t["TransCategory"]))
            posted, billed, deleted = t["Posted"] != "1", t["Billed"] == "0", t["Deleted"] == "0"
            same(where + " is_posted", r["is_posted"], int(posted))
            same(where + " is_billed", r["is_billed"], int(billed))
            same(where + " is_deleted", r["is_deleted"], int(deleted))
            key = (name, category(t["SummaryCategory"]))
            s = sums.setdefault(key, {"transactions": 0, "posted_cents": 0, "billed_cents": 0,
                                      "deleted_cents": 0})
            s["transactions"] += 1
            for flag, on in (("posted", posted), ("billed", billed), ("deleted", deleted)):
                if on and cents(t["Amount"]) is not None:
                    s[flag + "_cents"] += cents(t["Amount"])
    views = {(r["file"], r["summary_category"]): r
             for r in db.execute("SELECT * FROM transaction_totals WHERE company = ?", (company,))}
    if set(views) != set(sums):
        fail("transaction_totals",
             "groups %r, from the CSV %r" % (sorted(views, key=str), sorted(sums, key=str)))
    for key, s in sums.items():
        for k, v in s.items():
            same("transaction_totals %r %s" % (key, k), views.get(key, {k: None})[k], v)
    return total


def check_categories(db, export, company):
    summary = list(db.execute("SELECT * FROM summary_categories WHERE company = ? ORDER BY record",
                              (company,)))
    csvs = csv_rows(export, "SUMMARY.CAT")
    same("summary categories", len(summary), len(csvs))
    for r, c in zip(summary, csvs):
        compared["rows"] += 1
        same("summary %s name" % c["Record"], r["summary_name"], c["SummaryName"])
        same("summary %s total" % c["Record"], r["summary_total"], real(c["SummaryTotal"]))
        same("summary %s cents" % c["Record"], r["summary_total_cents"], cents(c["SummaryTotal"]))
    trans = list(db.execute("SELECT * FROM trans_categories WHERE company = ? ORDER BY record", (company,)))
    csvs = csv_rows(export, "TRANS.CAT")
    same("transaction categories", len(trans), len(csvs))
    for r, c in zip(trans, csvs):
        compared["rows"] += 1
        same("category %s name" % c["Record"], r["category_name"], c["CategoryName"])
        same("category %s count" % c["Record"], r["category_count"], real(c["CategoryCount"]))
        same("category %s total cents" % c["Record"], r["category_total_cents"], cents(c["CategoryTotal"]))
    ytd = {r["category"]: r for r in db.execute(
        "SELECT * FROM ytd_summaries WHERE company = ? AND file = 'VELM.SUM'", (company,))}
    for c in csv_rows(export, "VELM.SUM"):
        for k, v in c.items():
            if k.startswith("YtdTotal"):
                r = ytd.get(int(k[8:]))
                same("VELM.SUM " + k, r and r["total"], real(v))


def check_whole(db, path, export, company):
    same("integrity_check", db.execute("PRAGMA integrity_check").fetchone()[0], "ok")
    same("user_version", db.execute("PRAGMA user_version").fetchone()[0], 1)
    # Amounts sort as numbers, not as text.
    amounts = [r[0] for r in db.execute(
        "SELECT amount FROM transactions WHERE amount IS NOT NULL ORDER BY amount")]
    if amounts != sorted(amounts):
        fail("ORDER BY amount", "does not sort as numbers")
    kinds = {r[0] for r in db.execute("SELECT DISTINCT typeof(amount) FROM transactions")}
    if not kinds <= {"real", "null"}:
        fail("amount", "stored as %r" % kinds)
    # The receivables are the sum of Total Account as the CSV gives it.
    want = sum(cents(repr(float(c["Charges"]) + float(c["PresentBalance"]) + float(c["PastDue"]))) or 0
               for c in csv_rows(export, "CUSTOMER.MAS"))
    got = db.execute("SELECT total_account_cents FROM receivables WHERE company = ?", (company,)).fetchone()
    same("receivables", got and got[0], want)
    # The dictionary names every column of every table, and nothing else.
    listed = {(r[0], r[1]) for r in db.execute("SELECT table_name, column_name FROM fields")}
    actual = set()
    for (table,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'"):
        for c in db.execute("PRAGMA table_info(%s)" % table):
            actual.add((table, c[1]))
    if listed != actual:
        fail("fields",
             "not listed %r; listed, not there %r" % (sorted(actual - listed), sorted(listed - actual)))
    for (meaning,) in db.execute("SELECT meaning FROM fields"):
        if not meaning:
            fail("fields", "a column without a meaning")
    # The sqlite3 command reads the same balances.
    out = subprocess.run(["sqlite3", "-readonly", "-separator", "|", path,
                          "SELECT id, total_account_cents FROM customer_balances WHERE company = %d"
                          % company],
                         capture_output=True, text=True, check=False)
    rows = [line.split("|") for line in out.stdout.splitlines()]
    mine = [[r[0], str(r[1])] for r in db.execute(
        "SELECT id, total_account_cents FROM customer_balances WHERE company = ?", (company,))]
    if out.returncode != 0 or rows != mine:
        fail("sqlite3 command", "%r (%s) is not %r" % (rows[:3], out.stderr.strip(), mine[:3]))


def main():
    path, export, company = sys.argv[1], sys.argv[2], int(sys.argv[3])
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    db.row_factory = sqlite3.Row
    check_whole(db, path, export, company)
    check_customers(db, export, company)
    transactions = check_transactions(db, export, company)
    check_categories(db, export, company)
    print(json.dumps({"compared": compared, "transactions": transactions, "problems": problems[:20]}))
    sys.exit(1 if problems else 0)


main()
