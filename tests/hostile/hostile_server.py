"""A fake Vendrel server that logs a client in and then misbehaves on cue.

    from hostile_server import HostileServer
    with HostileServer("truncated-frame") as server:
        connect to 127.0.0.1:server.port (user "tester", password "secret")

or, by hand:  /usr/bin/python3 hostile_server.py CASE   (prints "port N", serves until stopped)

A case is one entry of CASES: the request it waits for (an operation name, or
"accept" / "sasl" for the stages before any request) and the misbehaviour it
answers that request with. Every other request gets a well-formed answer: a
session, a statement with one INT column "id" holding 1, 2 and 3, and plain
successes for closing. How to add a case: see the notes file hostile-server.md.

The replies are written with python3-thrift's binary protocol and the
TCLIService bindings generated from the same IDL the driver uses (the
directory in PLEXOR_HOSTILE_BINDINGS), so a well-formed answer is exactly
what a real server sends and a malformed one differs only where the case says.
"""
import os
import random
import select
import socket
import struct
import sys
import threading

sys.path.insert(0, os.environ.get("PLEXOR_HOSTILE_BINDINGS", ""))

from thrift.protocol import TBinaryProtocol  # noqa: E402
from thrift.Thrift import TMessageType, TType  # noqa: E402
from thrift.transport import TTransport  # noqa: E402
from TCLIService import TCLIService, ttypes  # noqa: E402

USER = "tester"
PASSWORD = "secret"
SASL_START, SASL_OK, SASL_COMPLETE = 1, 2, 5
ROWS = [1, 2, 3]


# ---- well-formed answers -------------------------------------------------

def _handle():
    return ttypes.THandleIdentifier(guid=os.urandom(16), secret=os.urandom(16))


def _ok():
    return ttypes.TStatus(statusCode=ttypes.TStatusCode.SUCCESS_STATUS)


def _id_column_schema():
    entry = ttypes.TTypeEntry(primitiveEntry=ttypes.TPrimitiveTypeEntry(type=ttypes.TTypeId.INT_TYPE))
    column = ttypes.TColumnDesc(columnName="id", typeDesc=ttypes.TTypeDesc(types=[entry]), position=1)
    return ttypes.TTableSchema(columns=[column])


def _rows(values):
    column = ttypes.TColumn(i32Val=ttypes.TI32Column(values=values, nulls=b"\x00"))
    return ttypes.TRowSet(startRowOffset=0, rows=[], columns=[column])


def well_formed(name, peer):
    """The answer a sound server gives to request name."""
    if name == "OpenSession":
        return ttypes.TOpenSessionResp(
            status=_ok(), serverProtocolVersion=ttypes.TProtocolVersion.HIVE_CLI_SERVICE_PROTOCOL_V8,
            sessionHandle=ttypes.TSessionHandle(sessionId=_handle()), configuration={})
    if name == "ExecuteStatement":
        operation = ttypes.TOperationHandle(operationId=_handle(),
                                            operationType=ttypes.TOperationType.EXECUTE_STATEMENT,
                                            hasResultSet=True)
        return ttypes.TExecuteStatementResp(status=_ok(), operationHandle=operation)
    if name == "GetOperationStatus":
        state = ttypes.TOperationState.RUNNING_STATE if peer.case.runs_on else ttypes.TOperationState.FINISHED_STATE
        return ttypes.TGetOperationStatusResp(status=_ok(), operationState=state)
    if name == "GetInfo":
        return ttypes.TGetInfoResp(status=_ok(), infoValue=ttypes.TGetInfoValue(stringValue="1.0"))
    if name == "GetResultSetMetadata":
        return ttypes.TGetResultSetMetadataResp(status=_ok(), schema=_id_column_schema())
    if name == "FetchResults":
        values, peer.rows_left = peer.rows_left, []
        return ttypes.TFetchResultsResp(status=_ok(), hasMoreRows=False, results=_rows(values))
    result_type = getattr(ttypes, "T%sResp" % name)
    return result_type(status=_ok())


# ---- writing replies -------------------------------------------------------

def reply_bytes(name, seqid, write_body):
    """A whole reply message for request name; write_body(protocol) writes the result struct."""
    buffer = TTransport.TMemoryBuffer()
    protocol = TBinaryProtocol.TBinaryProtocol(buffer)
    protocol.writeMessageBegin(name, TMessageType.REPLY, seqid)
    write_body(protocol)
    protocol.writeMessageEnd()
    return buffer.getvalue()


def result_writer(name, response):
    """Writes response as the success field of name's result struct."""
    def write(protocol):
        getattr(TCLIService, "%s_result" % name)(success=response).write(protocol)
    return write


def frame(payload):
    return struct.pack(">I", len(payload)) + payload


# ---- misbehaviours -----------------------------------------------------------
# Each takes (peer, name, seqid) and does what the case says instead of answering.

def silence(peer, name=None, seqid=0):
    """Reads on but never answers, until the client goes away or the server stops."""
    peer.drain_until_closed()


def send_then_silence(data):
    def act(peer, name, seqid):
        peer.send(data)
        silence(peer)
    return act


def truncated_frame(peer, name, seqid):
    whole = reply_bytes(name, seqid, result_writer(name, well_formed(name, peer)))
    send_then_silence(struct.pack(">I", len(whole)) + whole[:len(whole) // 2])(peer, name, seqid)


def frame_length(length):
    """A frame header announcing length bytes, then silence."""
    return send_then_silence(struct.pack(">I", length))


def trickle(interval_s):
    """The well-formed answer, one byte every interval_s seconds: each wait is short, the whole is long."""
    def act(peer, name, seqid):
        data = frame(reply_bytes(name, seqid, result_writer(name, well_formed(name, peer))))
        for at in range(len(data)):
            if peer.stopping.wait(interval_s):
                return
            peer.send(data[at:at + 1])
    return act


def reply_with(write_body):
    """A complete, correctly framed reply whose result struct write_body(protocol, name, peer) writes."""
    def act(peer, name, seqid):
        peer.send(frame(reply_bytes(name, seqid, lambda protocol: write_body(protocol, name, peer))))
    return act


def status_of_wrong_type(protocol, name, peer):
    # The result's success struct holds its required status field as an i32.
    protocol.writeStructBegin("result")
    protocol.writeFieldBegin("success", TType.STRUCT, 0)
    protocol.writeStructBegin("response")
    protocol.writeFieldBegin("status", TType.I32, 1)
    protocol.writeI32(0)
    protocol.writeFieldEnd()
    protocol.writeFieldStop()
    protocol.writeStructEnd()
    protocol.writeFieldEnd()
    protocol.writeFieldStop()
    protocol.writeStructEnd()


def unknown_operation_state(protocol, name, peer):
    response = well_formed(name, peer)
    response.operationState = 99
    TCLIService.GetOperationStatus_result(success=response).write(protocol)


def hang_up(peer, name=None, seqid=0):
    """Closes the connection instead of answering."""
    peer.sock.shutdown(socket.SHUT_RDWR)


class ManyOnes(ttypes.TI32Column):
    """An INT column of count values 1, written at once rather than value by value."""

    def __init__(self, count):
        super().__init__(values=[], nulls=b"")
        self.count = count

    def write(self, oprot):
        oprot.writeStructBegin("TI32Column")
        oprot.writeFieldBegin("values", TType.LIST, 1)
        oprot.writeListBegin(TType.I32, self.count)
        oprot.trans.write(struct.pack(">i", 1) * self.count)
        oprot.writeListEnd()
        oprot.writeFieldEnd()
        oprot.writeFieldBegin("nulls", TType.STRING, 2)
        oprot.writeBinary(b"")
        oprot.writeFieldEnd()
        oprot.writeFieldStop()
        oprot.writeStructEnd()


def large_block(count):
    """A well-formed block of count rows, larger than the socket buffers hold; the
    server's answered event is set once all of it has gone out."""
    def act(peer, name, seqid):
        rows = ttypes.TRowSet(startRowOffset=0, rows=[], columns=[ttypes.TColumn(i32Val=ManyOnes(count))])
        response = ttypes.TFetchResultsResp(status=_ok(), hasMoreRows=False, results=rows)
        peer.send(frame(reply_bytes(name, seqid, result_writer(name, response))))
        peer.answered.set()
    return act


# ---- replies that announce more than they hold ---------------------------
# Each writes a whole, correctly framed message whose bytes are wrong in one
# way; the driver must refuse it before it sizes anything by it.

def status_holding(write_value):
    """A result whose response's status holds one more field: write_value(protocol) writes its header and value."""
    def write(protocol):
        protocol.writeStructBegin("result")
        protocol.writeFieldBegin("success", TType.STRUCT, 0)
        protocol.writeStructBegin("response")
        protocol.writeFieldBegin("status", TType.STRUCT, 1)
        protocol.writeStructBegin("TStatus")
        protocol.writeFieldBegin("statusCode", TType.I32, 1)
        protocol.writeI32(ttypes.TStatusCode.SUCCESS_STATUS)
        write_value(protocol)
        protocol.trans.write(b"\0" * 16)  # a few bytes: nowhere near what was announced
    return write


def string_of(length):
    def write(protocol):
        protocol.writeFieldBegin("errorMessage", TType.STRING, 5)
        protocol.trans.write(struct.pack(">i", length))
    return write


def list_of(element, count):
    def write(protocol):
        protocol.writeFieldBegin("infoMessages", TType.LIST, 2)
        protocol.writeListBegin(element, count)
    return write


def cut_short(name, seqid, peer):
    whole = reply_bytes(name, seqid, result_writer(name, well_formed(name, peer)))
    return whole[:len(whole) // 2]


def random_bytes(count, after_header):
    """count bytes drawn from a generator seeded by the request's name, so that a case is the same every run."""
    def message(name, seqid, peer):
        drawn = random.Random(name).randbytes(count)
        return (reply_bytes(name, seqid, lambda protocol: None) if after_header else b"") + drawn
    return message


def announced(write_body):
    return lambda name, seqid, peer: reply_bytes(name, seqid, write_body)


# name: the message bytes, from (request name, sequence id, peer).
BAD_REPLIES = {
    "string-of-2g": announced(status_holding(string_of(2 ** 31 - 1))),
    "list-of-2g-strings": announced(status_holding(list_of(TType.STRING, 2 ** 31 - 1))),
    # 2^30 elements of 4 bytes: a count whose byte size wraps to 0 in 32 bits.
    "list-count-wrapping": announced(status_holding(list_of(TType.I32, 2 ** 30))),
    # A struct's least is its T_STOP byte, which Thrift counts as none.
    "list-of-2m-structs": announced(status_holding(list_of(TType.STRUCT, 2 ** 21))),
    "cut-short": cut_short,
    "random-64": random_bytes(64, after_header=False),
    "random-after-header": random_bytes(64, after_header=True),
}

# The requests the driver makes for a connect, a query, a catalog function
# and a cancel, each answered with every bad reply.
ASKED = ("OpenSession", "GetInfo", "ExecuteStatement", "GetOperationStatus", "GetResultSetMetadata",
         "FetchResults", "CloseOperation", "GetTables", "CancelOperation")


def answer_with(message):
    def act(peer, name, seqid):
        peer.send_reply(message(name, seqid, peer))
    return act


class Case:
    def __init__(self, at, act, occurrence=1, runs_on=False, unframed=False):
        self.at = at                  # "accept", "sasl" or the name of a request
        self.act = act
        self.occurrence = occurrence  # which request of that name (1: the first)
        self.runs_on = runs_on        # every statement runs until cancelled
        self.unframed = unframed      # HiveServer2's NOSASL mode: no login, no frames


CASES = {
    "well-formed": Case("never", None),
    "silent-after-accept": Case("accept", silence),
    "silent-mid-sasl": Case("sasl", silence),
    "silent-open-session": Case("OpenSession", silence),
    "trickled-open-session": Case("OpenSession", trickle(0.5)),
    "silent-poll": Case("GetOperationStatus", silence),
    "silent-execute": Case("ExecuteStatement", silence),
    "silent-mid-fetch": Case("FetchResults", silence),
    "truncated-frame": Case("FetchResults", truncated_frame),
    "frame-of-2g": Case("FetchResults", frame_length(2 ** 31)),
    # Just under the driver's frame bound: legal, but its bytes never come.
    "frame-of-255m-then-silence": Case("FetchResults", frame_length(255 * 1024 * 1024)),
    "wrong-field-type": Case("GetOperationStatus", reply_with(status_of_wrong_type)),
    "unknown-operation-state": Case("GetOperationStatus", reply_with(unknown_operation_state)),
    # SQLCancel asks the server only while a statement runs.
    "silent-cancel": Case("CancelOperation", silence, runs_on=True),
    # The driver asks for the second block as soon as the first has come.
    "silent-second-fetch": Case("FetchResults", silence, occurrence=2),
    "hang-up-at-second-fetch": Case("FetchResults", hang_up, occurrence=2),
    "large-second-fetch": Case("FetchResults", large_block(8 * 1024 * 1024), occurrence=2),
}
# Without frames the driver finds a reply's end by walking it as it comes:
# the string's bytes never come.
CASES["unframed-string-of-200m"] = Case("ExecuteStatement", answer_with(announced(status_holding(
    string_of(200 * 1024 * 1024)))), unframed=True)
CASES.update(("%s@%s" % (bad, asked), Case(asked, answer_with(message), runs_on=asked == "CancelOperation"))
             for bad, message in BAD_REPLIES.items() for asked in ASKED)


# ---- serving -----------------------------------------------------------------

class FrameStream(TTransport.TTransportBase):
    """The bytes of the client's frames as one stream: a client may send a
    message in several frames, as the driver does (one per write)."""

    def __init__(self, peer):
        self.peer = peer
        self.pending = b""

    def read(self, count):
        while not self.pending:
            (length,) = struct.unpack(">I", self.peer.receive(4))
            self.pending = self.peer.receive(length)
        data, self.pending = self.pending[:count], self.pending[count:]
        return data


class SocketStream(TTransport.TTransportBase):
    """The client's bytes as they come, without frames."""

    def __init__(self, peer):
        self.peer = peer

    def read(self, count):
        return self.peer.receive(count)


class Peer:
    """One client connection, answered as the case says."""

    def __init__(self, sock, case, stopping, answered):
        self.sock = sock
        self.case = case
        self.stopping = stopping
        self.answered = answered
        self.seen = {}
        self.rows_left = list(ROWS)

    def send(self, data):
        self.sock.sendall(data)

    def send_reply(self, message):
        self.send(message if self.case.unframed else frame(message))

    def receive(self, count):
        data = b""
        while len(data) < count:
            if not self._readable():
                raise EOFError
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                raise EOFError
            data += chunk
        return data

    def _readable(self):
        while not self.stopping.is_set():
            if select.select([self.sock], [], [], 0.1)[0]:
                return True
        return False

    def drain_until_closed(self):
        try:
            while self._readable() and self.sock.recv(65536):
                pass
        except OSError:
            pass

    def misbehaves_at(self, stage):
        self.seen[stage] = self.seen.get(stage, 0) + 1
        return self.case.at == stage and self.seen[stage] == self.case.occurrence

    def serve(self):
        if self.misbehaves_at("accept"):
            return self.case.act(self)  # silence until the client gives up
        if self.case.unframed:
            return self.answer(SocketStream(self))
        status, length = struct.unpack(">BI", self.receive(5))
        self.receive(length)  # the mechanism, "PLAIN"
        if self.misbehaves_at("sasl"):
            return self.case.act(self)
        status, length = struct.unpack(">BI", self.receive(5))
        # authzid NUL authcid NUL password; the authzid may be empty or the user.
        login = self.receive(length).split(b"\0")
        if status != SASL_OK or login[1:] != [USER.encode(), PASSWORD.encode()]:
            return
        self.send(struct.pack(">BI", SASL_COMPLETE, 0))
        self.answer(FrameStream(self))

    def answer(self, stream):
        request = TBinaryProtocol.TBinaryProtocol(stream)
        while True:
            name, _, seqid = request.readMessageBegin()
            getattr(TCLIService, "%s_args" % name)().read(request)
            request.readMessageEnd()
            if self.misbehaves_at(name):
                self.case.act(self, name, seqid)  # a misbehaviour that ends the talk blocks here
                continue
            self.send_reply(reply_bytes(name, seqid, result_writer(name, well_formed(name, self))))


class HostileServer:
    def __init__(self, case_name):
        self.case = CASES[case_name]
        self.stopping = threading.Event()
        self.answered = threading.Event()  # set by a case that answers in a way worth waiting for
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while not self.stopping.is_set():
            if not select.select([self.listener], [], [], 0.1)[0]:
                continue
            sock, _ = self.listener.accept()
            threading.Thread(target=self._serve, args=(sock,), daemon=True).start()

    def _serve(self, sock):
        try:
            Peer(sock, self.case, self.stopping, self.answered).serve()
        except (EOFError, OSError):
            pass
        finally:
            sock.close()

    def stop(self):
        self.stopping.set()
        self.thread.join()
        self.listener.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


if __name__ == "__main__":
    server = HostileServer(sys.argv[1])
    print("port %d" % server.port, flush=True)
    try:
        server.thread.join()
    except KeyboardInterrupt:
        server.stop()
