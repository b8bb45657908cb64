"""A small HTTP proxy on the loopback address for the tests of TRANSPORTMODE=http:
CONNECT tunnels (HTTPS) and forwarded requests with an absolute target (HTTP),
each client connection kept alive, optionally asking for Basic proxy
credentials (407 without them). It notes every request it saw.

    with HttpProxy(user="pu", password="pp") as proxy:
        connect with PROXYHOST=127.0.0.1;PROXYPORT=proxy.port;PROXYUID=pu;PROXYPWD=pp
        proxy.seen: [("CONNECT" or "POST", had_credentials), ...]
"""
import base64
import socket
import socketserver
import threading
import urllib.parse

IDLE_TIMEOUT_S = 10


def _read_head(stream):
    """The request or status line and headers (lower-case names); None at the end."""
    line = stream.readline()
    if not line:
        return None
    headers = {}
    while True:
        header = stream.readline()
        if header in (b"\r\n", b"\n", b""):
            break
        name, _, value = header.decode("latin-1").partition(":")
        headers[name.strip().lower()] = value.strip()
    return line.decode("latin-1").rstrip("\r\n"), headers


def _pipe(source, target):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    finally:
        for end in (source, target):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class _Handler(socketserver.StreamRequestHandler):
    def handle(self):
        self.request.settimeout(IDLE_TIMEOUT_S)
        upstream = None
        try:
            while True:
                head = _read_head(self.rfile)
                if head is None:
                    return
                line, headers = head
                method, target, _ = line.split(" ", 2)
                allowed = self.server.proxy.allows(headers.get("proxy-authorization"))
                self.server.proxy.note(method, "proxy-authorization" in headers)
                body = self.rfile.read(int(headers.get("content-length", "0")))
                if not allowed:
                    self.wfile.write(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                                     b"Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\n\r\n")
                    continue
                if method == "CONNECT":
                    return self._tunnel(target)
                upstream = upstream or self._open(urllib.parse.urlsplit(target).netloc)
                self._forward(upstream, method, target, headers, body)
        except (OSError, ValueError):
            return
        finally:
            if upstream:
                upstream.close()

    @staticmethod
    def _open(netloc):
        host, _, port = netloc.rpartition(":")
        return socket.create_connection((host, int(port)), timeout=IDLE_TIMEOUT_S)

    def _tunnel(self, target):
        upstream = self._open(target)
        self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
        self.wfile.flush()
        back = threading.Thread(target=_pipe, args=(upstream, self.request), daemon=True)
        back.start()
        _pipe(self.request, upstream)
        back.join()
        upstream.close()

    def _forward(self, upstream, method, target, headers, body):
        parts = urllib.parse.urlsplit(target)
        lines = [f"{method} {parts.path or '/'}{'?' + parts.query if parts.query else ''} HTTP/1.1"]
        lines += [f"{name}: {value}" for name, value in headers.items()
                  if name not in ("proxy-authorization", "proxy-connection")]
        upstream.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body)
        reply = upstream.makefile("rb")
        status, reply_headers = _read_head(reply)
        reply_body = reply.read(int(reply_headers.get("content-length", "0")))
        out = [status] + [f"{name}: {value}" for name, value in reply_headers.items()]
        self.wfile.write(("\r\n".join(out) + "\r\n\r\n").encode("latin-1") + reply_body)


class _Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


class HttpProxy:
    def __init__(self, user=None, password=None):
        self._credentials = None
        if user is not None:
            self._credentials = "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()
        self._lock = threading.Lock()
        self.seen = []
        self._server = _Server(("127.0.0.1", 0), _Handler)
        self._server.proxy = self
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def allows(self, authorization):
        return self._credentials is None or authorization == self._credentials

    def note(self, method, had_credentials):
        with self._lock:
            self.seen.append((method, had_credentials))

    def stop(self):
        self._server.shutdown()
        self._server.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
