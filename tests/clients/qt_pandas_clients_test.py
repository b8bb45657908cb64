"""Clients nobody here wrote, through unixODBC and the built driver: pandas'
read_sql over pyodbc (the dtypes it infers from the descriptions) and Qt's
QODBC plug-in through PyQt5 (a timestamp parameter round trip, isNull before
value). Qt runs in a child process of its own, bounded in time.
"""
import json
import subprocess
import sys
import unittest
import warnings

from odbc_sandbox import OdbcSandbox, driver_string

SANDBOX = OdbcSandbox("plexor-qt-pandas-")

import pandas  # noqa: E402  (after the configuration above)
import pyodbc  # noqa: E402

server = None


def setUpModule():
    global server
    server = SANDBOX.serve()


class PandasReadSql(unittest.TestCase):
    def test_every_column_kind_has_its_dtype(self):
        query = ("select id, c_boolean, c_tinyint, c_smallint, c_int, c_bigint, c_float, c_double, c_decimal, "
                 "c_string, c_varchar, c_char, c_date, c_timestamp, c_binary from all_types "
                 "where c_int is not null order by id")
        with pyodbc.connect(driver_string(server)) as cnxn, warnings.catch_warnings():
            warnings.simplefilter("ignore", UserWarning)  # pandas prefers SQLAlchemy connections
            frame = pandas.read_sql(query, cnxn)
        dtypes = {name: str(dtype) for name, dtype in frame.dtypes.items()}
        self.assertEqual(dtypes, {
            "id": "int64", "c_boolean": "bool", "c_tinyint": "int64", "c_smallint": "int64", "c_int": "int64",
            # read_sql turns Decimal into float (coerce_float), and keeps datetime objects where one
            # (9999-12-31) is beyond datetime64[ns].
            "c_bigint": "int64", "c_float": "float64", "c_double": "float64", "c_decimal": "float64",
            "c_string": "object", "c_varchar": "object", "c_char": "object", "c_date": "object",
            "c_timestamp": "object", "c_binary": "object"})
        self.assertEqual(frame["c_boolean"].tolist(), [True, False, True])


# The Qt program: prints one JSON line of what it saw.
QT_PROGRAM = r'''
import json, sys
from PyQt5.QtCore import QCoreApplication, QDateTime, QDate, QTime
from PyQt5.QtSql import QSqlDatabase, QSqlQuery

app = QCoreApplication([])
db = QSqlDatabase.addDatabase("QODBC")
db.setDatabaseName(sys.argv[1])
if not db.open():
    print(json.dumps({"open": db.lastError().text()}))
    sys.exit(0)
seen = {}
query = QSqlQuery(db)
stamp = QDateTime(QDate(2024, 2, 29), QTime(13, 45, 59, 123))
query.exec_("create table qt_stamps (id int, at timestamp)")
query.prepare("insert into qt_stamps values (1, ?)")
query.addBindValue(stamp)
seen["insert"] = query.exec_() or query.lastError().text()
query.prepare("select id, at from qt_stamps where at = ?")
query.addBindValue(stamp)
seen["select"] = query.exec_() or query.lastError().text()
seen["matches"] = []
while query.next():
    seen["matches"].append([query.value(0), query.value(1).toString("yyyy-MM-dd HH:mm:ss.zzz")])

# isNull(k) asked before value(k), on a forward-only query read with SQLGetData.
query = QSqlQuery(db)
query.setForwardOnly(True)
query.exec_("select id, c_int, c_string from all_types order by id")
seen["nulls"] = []
while query.next():
    nulls, values = [], []
    for k in range(3):
        nulls.append(query.isNull(k))
        values.append(query.value(k))
    seen["nulls"].append([nulls, values])
print(json.dumps(seen))
'''


class QtQodbc(unittest.TestCase):
    def run_qt(self):
        done = subprocess.run([sys.executable, "-c", QT_PROGRAM, driver_string(server)],
                              capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr.decode("utf-8", "replace"))
        return json.loads(done.stdout.decode("utf-8").strip().splitlines()[-1])

    def test_a_bound_timestamp_keeps_its_milliseconds_and_nulls_are_told_before_values(self):
        seen = self.run_qt()
        self.assertEqual(seen["insert"], True)
        self.assertEqual(seen["select"], True)
        self.assertEqual(seen["matches"], [[1, "2024-02-29 13:45:59.123"]])
        self.assertEqual(seen["nulls"], [
            [[False, False, False], [1, 2147483647, "plain text"]],
            [[False, False, False], [2, -2147483648, "Grüße, 東京 ✓ 😀"]],
            [[False, True, True], [3, 0, ""]],  # PyQt5 turns a null QVariant into its type's zero
            [[False, False, False], [4, 0, ""]]])


if __name__ == "__main__":
    unittest.main()
