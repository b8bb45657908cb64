"""The Python helper starts the server, reads its ports and the record, and stops it cleanly."""
import socket
import unittest

from testserver import TestServer, tls_file


class TestServerHelper(unittest.TestCase):
    def test_starts_records_and_stops_on_sigterm(self):
        server = TestServer(user="alice", password="", rest=True, record=True, tls=True)
        try:
            self.assertGreater(server.port, 0)
            self.assertGreater(server.rest_port, 0)
            with socket.create_connection((server.host, server.port), timeout=5):
                pass
            self.assertEqual(server.requests(), [])
            process = server._process
        finally:
            server.stop()
        self.assertEqual(process.returncode, 0, "a clean stop on SIGTERM")

    def test_sasl_mechanism_none_takes_a_sasl_start_for_broken_thrift(self):
        with TestServer(sasl_mechanism="NONE") as server:
            with socket.create_connection((server.host, server.port), timeout=5) as client:
                client.sendall(b"\x01\x00\x00\x00\x05PLAIN")  # START "PLAIN"
                self.assertEqual(client.recv(1), b"", "the server closes at once, it does not wait")

    def test_tls_material_is_there(self):
        for name in ("ca.pem", "server.pem", "server.key", "wrong-host.pem", "self-signed.pem"):
            with open(tls_file(name), encoding="ascii") as pem:
                self.assertIn("-----BEGIN", pem.read())


if __name__ == "__main__":
    unittest.main()
