#!/usr/bin/env python3
"""A stand-in for the notifications web service, for the tests.

Listens on 127.0.0.1 (a free port, printed as the first line of standard output), optionally
with TLS. The first path segment picks the answer, so one server serves every case:

  /echo/...        200, one notification telling the request target and the User-Agent
  /list/...        200, a list exercising the call-to-action and dismissal rules
  /json/NAME/...   200 with the body BODIES[NAME]
  /status/NNN/...  status NNN with a small body
  /hang/...        reads the request and never answers
  /truncated/...   200 promising 1000 bytes and closing after a few
  /big/N/...       200, an empty list padded with blanks to N bytes, Content-Length announced
  /unannounced/N/  the same without Content-Length (the body ends when the connection closes)
  /endless/...     200, blanks without end until the client goes away
"""
import http.server
import json
import ssl
import sys
import time

LIST = {
    "notifications": [
        {"id": "n1", "title": "Welcome", "body": "Hello", "kind": "info", "display": "banner",
         "cta_label": "Read", "cta_url": "https://example.com/read", "date": "2026-01-02"},
        {"id": "n2", "title": "Plain link", "cta_label": "Open", "cta_url": "http://example.com/"},
        {"id": "n3", "title": "Bare scheme", "cta_label": "Go", "cta_url": "https://"},
        {"id": "n4", "title": "Label only", "cta_label": "Orphan"},
        {"id": "n5", "title": "Upper case", "cta_label": "Up", "cta_url": "HTTPS://example.com/"},
        {"id": "gone", "title": "Dismissed", "kind": "warning", "display": "modal"},
        {"id": "n6", "title": "Custom kind", "kind": "promo", "display": "modal"},
    ]
}

BODIES = {
    "empty": '{"notifications": []}',
    "nomember": '{"other": 1}',
    "string": '"hello"',
    "html": "<html>not json</html>",
    "duplicate": '{"notifications": [], "notifications": []}',
    "notitle": '{"notifications": [{"id": "x"}]}',
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, content_type="application/json"):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if status not in (204, 304):
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if status not in (204, 304):
            self.wfile.write(data)

    def do_GET(self):
        parts = self.path.split("/")
        scenario = parts[1] if len(parts) > 1 else ""
        if scenario == "echo":
            note = {"id": "echo", "title": self.path, "body": self.headers.get("User-Agent", "")}
            self.send_body(200, json.dumps({"notifications": [note]}))
        elif scenario == "list":
            self.send_body(200, json.dumps(LIST))
        elif scenario == "json":
            self.send_body(200, BODIES[parts[2]])
        elif scenario == "status":
            self.send_body(int(parts[2]), '{"notifications": []}')
        elif scenario == "hang":
            time.sleep(3600)
        elif scenario == "truncated":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b'{"notifications"')
            self.wfile.flush()
            self.close_connection = True
        elif scenario in ("big", "unannounced"):
            self.send_padded(int(parts[2]), scenario == "big")
        elif scenario == "endless":
            self.send_padded(None, False)
        else:
            self.send_body(404, "no such scenario", "text/plain")

    def send_padded(self, size, announce):
        head = b'{"notifications": []}'
        self.send_response(200)
        if announce:
            self.send_header("Content-Length", str(size))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        chunk = b" " * 65536
        try:
            self.wfile.write(head)
            left = None if size is None else size - len(head)
            while left is None or left > 0:
                piece = chunk if left is None or left >= len(chunk) else chunk[:left]
                self.wfile.write(piece)
                if left is not None:
                    left -= len(piece)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client stopped reading, as it should for a reply this long


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    if len(sys.argv) == 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
