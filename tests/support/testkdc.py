"""A throwaway MIT Kerberos KDC for tests (tests/support/test_kdc.sh): its own
realm, PLEXOR.TEST, in a temporary folder, on a free loopback port.

    from testkdc import TestKdc
    kdc = TestKdc()                      # sets KRB5_CONFIG for this process and its children
    kdc.kinit("alice", cache)            # a ticket for alice into the cache file
    server = TestServer(**kdc.server_args("auth-conf"))
    kdc.stop()                           # by its PID; removes the folder
"""
import os
import shutil
import socket
import subprocess
import tempfile
import time

REALM = "PLEXOR.TEST"
SERVICE_PRINCIPAL = "hive/localhost@PLEXOR.TEST"
START_TIMEOUT_S = 15
START_ATTEMPTS = 3  # another process may take the free port first


def _free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def _listening(port):
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0


class TestKdc:
    def __init__(self):
        for _ in range(START_ATTEMPTS):
            self.folder = tempfile.mkdtemp(prefix="plexor-kdc-")
            if self._start():
                os.environ["KRB5_CONFIG"] = os.path.join(self.folder, "krb5.conf")
                return
            self.stop()
        raise RuntimeError("the test KDC did not start (its messages are on stderr)")

    def _start(self):
        self.port = _free_port()
        self._process = subprocess.Popen(["sh", os.environ["PLEXOR_TEST_KDC_SCRIPT"], self.folder, str(self.port)],
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        deadline = time.monotonic() + START_TIMEOUT_S
        while time.monotonic() < deadline:
            if self._process.poll() is not None:
                return False  # the port was taken, or the realm could not be made
            if _listening(self.port):
                return True
            time.sleep(0.01)
        return False

    def keytab(self, name):
        """The keytab of "service" (hive/localhost), "alice" or "brief" (tickets live 4 s)."""
        return os.path.join(self.folder, name + ".keytab")

    def kinit(self, user, cache):
        subprocess.run(["kinit", "-k", "-t", self.keytab(user), user], check=True, timeout=15,
                       env=dict(os.environ, KRB5CCNAME="FILE:" + cache))

    def server_args(self, qop="auth"):
        """TestServer arguments for a server that signs clients on with GSSAPI, demanding qop."""
        return dict(sasl_mechanism="GSSAPI", record=True,
                    extra_args=["--keytab", self.keytab("service"), "--service-principal", SERVICE_PRINCIPAL,
                                "--qop", qop])

    def stop(self):
        process = getattr(self, "_process", None)
        if process is not None and process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self._process = None
        shutil.rmtree(self.folder, ignore_errors=True)
