"""Writes the seeds of the block decoder's fuzz target: FetchResults replies
exactly as the test server sends them, one file each.

    /usr/bin/python3 tests/fuzz/capture_fetch_replies.py BUILD-DIR [OUT-DIR]

It starts BUILD-DIR's test server with the sample database in NOSASL mode
(unframed Thrift, so a reply's bytes on the socket are the message the
decoder reads), runs each query of QUERIES through the Python bindings the
hostile-server tests generate, and keeps the bytes read while each
FetchResults reply was received. OUT-DIR defaults to tests/fuzz/corpus/fetch_reply.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv[1])
OUT = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "corpus", "fetch_reply")
os.environ.setdefault("PLEXOR_TESTSERVER", os.path.join(BUILD, "tools/testserver/vendrel-testserver"))
os.environ.setdefault("PLEXOR_SAMPLE_DB", os.path.join(BUILD, "tools/testserver/sample.db"))
os.environ.setdefault("PLEXOR_SAMPLE_CATALOG", os.path.join(HERE, "../../tools/testserver/sample/catalog.json"))
sys.path.insert(0, os.path.join(HERE, "../support"))
sys.path.insert(0, os.path.join(BUILD, "tests/hostile/gen-py"))

from thrift.protocol import TBinaryProtocol  # noqa: E402
from thrift.transport import TSocket, TTransport  # noqa: E402
from TCLIService import TCLIService, ttypes  # noqa: E402
from testserver import TestServer  # noqa: E402

# Seed name, statement, rows asked for per block: every column kind, NULLs
# in each, several blocks, an empty result and a wide one.
QUERIES = [
    ("all_types", "SELECT * FROM all_types", 100),
    ("orders", "SELECT * FROM orders", 2),
    ("synthetic_blocks", "SELECT * FROM plexor_synthetic(40)", 16),
    ("nulls", "SELECT NULL AS n, CAST(NULL AS INT) AS i, '' AS s, 1 AS one", 10),
    ("empty", "SELECT * FROM orders WHERE 1 = 0", 10),
    ("text", "SELECT 'caf\u00e9' AS t, 'a''b\\\\c' AS u, X'00ff10' AS b", 10),
]


class RecordingTransport(TTransport.TTransportBase):
    """Passes reads and writes through, keeping what was read since the last take()."""

    def __init__(self, inner):
        self.inner = inner
        self.read_bytes = bytearray()

    def isOpen(self):
        return self.inner.isOpen()

    def open(self):
        self.inner.open()

    def close(self):
        self.inner.close()

    def read(self, size):
        chunk = self.inner.read(size)
        self.read_bytes += chunk
        return chunk

    def write(self, data):
        self.inner.write(data)

    def flush(self):
        self.inner.flush()

    def take(self):
        taken, self.read_bytes = bytes(self.read_bytes), bytearray()
        return taken


def capture(client, recorder, session, name, query, rows):
    executed = client.ExecuteStatement(ttypes.TExecuteStatementReq(sessionHandle=session, statement=query))
    operation = executed.operationHandle
    request = ttypes.TFetchResultsReq(operationHandle=operation, orientation=ttypes.TFetchOrientation.FETCH_NEXT,
                                      maxRows=rows)
    for block in range(4):
        recorder.take()
        reply = client.FetchResults(request)
        write(f"{name}_{block}", recorder.take())
        if not reply.hasMoreRows and not block_rows(reply):
            break
    client.CloseOperation(ttypes.TCloseOperationReq(operationHandle=operation))
    # A fetch of the closed operation: the server's error status.
    recorder.take()
    client.FetchResults(request)
    if name == "orders":
        write("closed_operation", recorder.take())


def block_rows(reply):
    """The rows in a reply's block (its first column's values), 0 for none."""
    columns = reply.results.columns if reply.results else None
    if not columns:
        return 0
    member = next(value for value in vars(columns[0]).values() if value is not None)
    return len(member.values)


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as seed:
        seed.write(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    with TestServer(sasl_mechanism="NONE") as server:
        socket = TSocket.TSocket(server.host, server.port)
        recorder = RecordingTransport(TTransport.TBufferedTransport(socket))
        client = TCLIService.Client(TBinaryProtocol.TBinaryProtocol(recorder))
        recorder.open()
        opened = client.OpenSession(ttypes.TOpenSessionReq(
            client_protocol=ttypes.TProtocolVersion.HIVE_CLI_SERVICE_PROTOCOL_V10, username="fuzz"))
        for name, query, rows in QUERIES:
            capture(client, recorder, opened.sessionHandle, name, query, rows)
        recorder.close()


if __name__ == "__main__":
    main()
