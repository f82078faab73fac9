#!/usr/bin/env python3
"""A scripted HTTP(S) server for the URL-loading tests, on a loopback address only.

  url_test_server.py CONFIG LOG [--bind ADDRESS] [--cert FILE --key FILE]

CONFIG is a JSON object mapping request paths to responses:
  status       status code (200)
  headers      [[name, value], ...] or {name: value} sent as given
  body         text of the body ("")
  body_size    a body of this many "x" bytes instead
  body_file    a body of the bytes of this file instead (read at each request)
  length       send Content-Length (true); false ends the body by closing the connection
  chunked      send the body with chunked transfer coding
  chunk, delay send the body in pieces of `chunk` bytes with `delay` seconds between them
  stall_after  after this many body bytes wait (at most 20 s) for the client to go away
A client that goes away before the body is out is logged as {"event": "closed", "path", "seconds"}.
  auth         "user:password": without that Basic credential answer 401 with a Basic challenge
  redirect     answer 302 to this URL
  raw          send this text (latin-1) as the whole answer, status line and all, then close
  raw_repeat   after `raw`, send this text again and again until the client goes away (at most 20 s)
  raw_gzip_zeros  after `raw`, send the gzip form of this many zero bytes, then close
  silent       accept the request and answer nothing until the client goes away (at most 20 s)
Each request is logged to LOG as one JSON line {"method", "path", "headers", "body"}. The chosen port
is printed on standard output; the server ends when its standard input closes, or after 120 s.
"""

import base64
import json
import os
import select
import socket
import ssl
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LIFETIME_SECONDS = 120
STALL_LIMIT_SECONDS = 20


def main():
    args = sys.argv[1:]
    config_path, log_path = args[0], args[1]
    bind, cert, key = "127.0.0.1", None, None
    i = 2
    while i < len(args):
        if args[i] == "--bind":
            bind = args[i + 1]
        elif args[i] == "--cert":
            cert = args[i + 1]
        elif args[i] == "--key":
            key = args[i + 1]
        i += 2
    if not bind.startswith("127."):
        sys.exit("loopback addresses only")
    with open(config_path) as f:
        routes = json.load(f)
    log_lock = threading.Lock()

    def log(entry):
        with log_lock:
            with open(log_path, "a") as f:
                f.write(json.dumps(entry) + "\n")

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def handle_any(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length > 0 else b""
            log({"method": self.command, "path": self.path, "headers": [[k, v] for k, v in self.headers.items()],
                 "body": body.decode("latin-1")})
            route = routes.get(self.path.split("?")[0], routes.get(self.path, {"status": 404, "body": "no route"}))
            if "auth" in route:
                expected = "Basic " + base64.b64encode(route["auth"].encode()).decode()
                if self.headers.get("Authorization") != expected:
                    self.send_response(401)
                    self.send_header("WWW-Authenticate", 'Basic realm="tests"')
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
            if "raw" in route or "raw_repeat" in route or "raw_gzip_zeros" in route or "silent" in route:
                self.send_raw(route)
                return
            if "redirect" in route:
                self.send_response(302)
                self.send_header("Location", route["redirect"])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            payload = route.get("body", "").encode("latin-1")
            if "body_size" in route:
                payload = b"x" * route["body_size"]
            if "body_file" in route:
                with open(route["body_file"], "rb") as f:
                    payload = f.read()
            self.send_response(route.get("status", 200))
            headers = route.get("headers", [])
            for name, value in headers.items() if isinstance(headers, dict) else headers:
                self.send_header(name, value)
            chunked = route.get("chunked", False)
            if chunked:
                self.send_header("Transfer-Encoding", "chunked")
            elif route.get("length", True):
                self.send_header("Content-Length", str(len(payload)))
            else:
                self.send_header("Connection", "close")
                self.close_connection = True
            self.end_headers()
            self.wfile.flush()
            piece = route.get("chunk", len(payload) or 1)
            delay = route.get("delay", 0)
            stall = route.get("stall_after")
            sent = 0
            start = time.monotonic()
            try:
                while sent < len(payload):
                    if stall is not None and sent >= stall:
                        self.wait_for_client_to_leave()
                        return
                    part = payload[sent:sent + piece]
                    if chunked:
                        self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
                    else:
                        self.wfile.write(part)
                    self.wfile.flush()
                    sent += len(part)
                    if delay and sent < len(payload):
                        time.sleep(delay)
                if chunked:
                    self.wfile.write(b"0\r\n\r\n")
                    self.wfile.flush()
            except (BrokenPipeError, ConnectionResetError):
                self.close_connection = True
                log({"event": "closed", "path": self.path, "seconds": time.monotonic() - start})

        def send_raw(self, route):
            self.close_connection = True
            start = time.monotonic()
            try:
                if "raw" in route:
                    self.wfile.write(route["raw"].encode("latin-1"))
                    self.wfile.flush()
                if "raw_gzip_zeros" in route:
                    packer = zlib.compressobj(9, zlib.DEFLATED, 31)
                    zeros = bytes(1 << 20)
                    left = route["raw_gzip_zeros"]
                    while left > 0:
                        self.wfile.write(packer.compress(zeros[:min(left, len(zeros))]))
                        left -= len(zeros)
                    self.wfile.write(packer.flush())
                    self.wfile.flush()
                    return
                if "raw_repeat" in route:
                    piece = route["raw_repeat"].encode("latin-1")
                    while time.monotonic() - start < STALL_LIMIT_SECONDS:
                        self.wfile.write(piece)
                        self.wfile.flush()
                    return
            except (BrokenPipeError, ConnectionResetError):
                log({"event": "closed", "path": self.path, "seconds": time.monotonic() - start})
                return
            if "silent" in route:
                self.wait_for_client_to_leave()

        def wait_for_client_to_leave(self):
            start = time.monotonic()
            self.close_connection = True
            while time.monotonic() - start < STALL_LIMIT_SECONDS:
                readable, _, _ = select.select([self.connection], [], [], 0.05)
                if readable:
                    try:
                        if self.connection.recv(1, socket.MSG_PEEK) == b"":
                            log({"event": "closed", "path": self.path, "seconds": time.monotonic() - start})
                            return
                    except OSError:
                        log({"event": "closed", "path": self.path, "seconds": time.monotonic() - start})
                        return
                    self.connection.recv(4096)

        do_GET = handle_any
        do_POST = handle_any

    server = ThreadingHTTPServer((bind, 0), Handler)
    server.daemon_threads = True
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    time.sleep(LIFETIME_SECONDS)
    os._exit(0)


if __name__ == "__main__":
    main()
