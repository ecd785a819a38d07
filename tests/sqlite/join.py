"""Joins two data files through the clarion virtual table, from Python's own
sqlite3 module: each customer's name with the count and total of its orders.
Usage: join.py EXTENSION CUSTOMERS.DAT ORDERS.DAT"""
import sqlite3
import sys

extension, customers, orders = sys.argv[1:4]
db = sqlite3.connect(":memory:")
db.enable_load_extension(True)
db.load_extension(extension)
db.enable_load_extension(False)
db.execute("CREATE VIRTUAL TABLE customer USING clarion(?)".replace("?", "'" + customers.replace("'", "''") + "'"))
db.execute("CREATE VIRTUAL TABLE orders USING clarion('" + orders.replace("'", "''") + "')")
rows = db.execute(
    "SELECT c.NAME, count(*), sum(o.TOTAL) FROM customer c JOIN orders o ON o.CUST = c.ID "
    "GROUP BY c.Record ORDER BY c.Record")
for name, count, total in rows:
    print(f"{name}|{count}|{total:.2f}")
