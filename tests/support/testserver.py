"""Starts vendrel-testserver for a Python test and stops it again.

    from testserver import TestServer

    with TestServer(user="alice", password="secret", record=True) as server:
        connect to server.host, server.port (server.rest_port with rest=True)
        server.requests("FetchResults")   # recorded requests, as dicts

sasl_mechanism="NONE" starts it as HiveServer2 with NOSASL: unframed Thrift
on the socket, no login.

The server runs on a free loopback port with a copy of the database in a
temporary folder, which goes away with the server. Paths come from the
environment that CTest sets: PLEXOR_TESTSERVER (the executable),
PLEXOR_SAMPLE_DB, PLEXOR_SAMPLE_CATALOG and PLEXOR_TLS_MATERIAL (the folder of
ca.pem, server.pem, server.key, wrong-host.pem, ..., self-signed.pem).
"""
import json
import os
import select
import shutil
import subprocess
import tempfile
import time

START_TIMEOUT_S = 15
STOP_TIMEOUT_S = 10


def tls_file(name):
    return os.path.join(os.environ["PLEXOR_TLS_MATERIAL"], name)


class TestServer:
    def __init__(self, database=None, catalog=None, no_catalog=False, user=None, password=None,
                 tls=False, tls_cert=None, tls_key=None, rest=False, record=False, sasl_mechanism=None,
                 extra_args=()):
        self.host = "127.0.0.1"
        self.port = 0
        self.rest_port = 0
        self._process = None
        self.folder = tempfile.mkdtemp(prefix="plexor-server-")
        self.database = os.path.join(self.folder, "database.db")
        try:
            shutil.copyfile(database or os.environ["PLEXOR_SAMPLE_DB"], self.database)
        except Exception:
            self.stop()  # removes the folder
            raise
        self._record = os.path.join(self.folder, "requests.jsonl") if record else None
        args = [os.environ["PLEXOR_TESTSERVER"], "--database", self.database,
                "--host", self.host, "--port", "0"]
        if not no_catalog:
            args += ["--catalog", catalog or os.environ["PLEXOR_SAMPLE_CATALOG"]]
        if user:
            args += ["--user", user, "--password", password or ""]
        if tls:
            args += ["--tls-cert", tls_cert or tls_file("server.pem"),
                     "--tls-key", tls_key or tls_file("server.key")]
        if rest:
            args += ["--rest-port", "0"]
        if record:
            args += ["--record", self._record]
        if sasl_mechanism:
            args += ["--sasl-mechanism", sasl_mechanism]
        args += list(extra_args)
        self._process = subprocess.Popen(args, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                         bufsize=0)  # unbuffered, so select() sees every line
        try:
            self._read_ports(rest)
        except Exception:
            self.stop()
            raise

    def _read_ports(self, rest):
        deadline = time.monotonic() + START_TIMEOUT_S
        out = self._process.stdout
        while not self.port or (rest and not self.rest_port):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([out], [], [], left)[0]:
                raise RuntimeError("vendrel-testserver did not start in time")
            line = out.readline().decode()
            if not line:
                raise RuntimeError("vendrel-testserver ended before it was ready (see stderr)")
            name, _, address = line.strip().partition(" ")
            if name == "thrift":
                self.port = int(address.rsplit(":", 1)[1])
            elif name == "rest":
                self.rest_port = int(address.rsplit(":", 1)[1])

    def requests(self, op=None):
        """Recorded requests, oldest first, as dicts; only those of one operation when op is given."""
        if not self._record or not os.path.exists(self._record):
            return []
        with open(self._record, encoding="utf-8") as lines:
            entries = [json.loads(line) for line in lines if line.strip()]
        return [entry for entry in entries if op is None or entry["op"] == op]

    def cpu_seconds(self):
        """The server's CPU time so far, user and system, in seconds."""
        with open("/proc/%d/stat" % self._process.pid, encoding="ascii") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stop(self):
        if self._process and self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(STOP_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        if self._process and self._process.stdout:
            self._process.stdout.close()
        self._process = None
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
