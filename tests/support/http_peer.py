#!/usr/bin/env python3
"""A loopback HTTP server for tests: serves the files of one folder and misbehaves on request.

    http_peer.py --root DIR --log FILE [--port N] [--tls CERT KEY] [--rule PATH=KIND:VALUE ...]

With --tls the server speaks HTTPS with that certificate and key (PEM).

Rules, per request path ("/a.mp4"):
  status:N      answer status N (404, 500, ...) with a short body instead of the file
  throttle:N    send the file at about N bytes per second
  truncate:N    announce the whole Content-Length, send only the first N bytes, then close
  empty:N       answer status N with an empty body
  hold:0        answer nothing until a file named "<log>.release" exists, then follow the other
                rules of the path (or 200 with a short body); without the file, never
  close:0       read the request, then close the connection without an answer
  redirect:URL  answer a GET or HEAD with 302 Found and Location URL

A POST is read whole; its multipart/form-data body is parsed with Python's email parser and
logged on one line as
    POST <path> <JSON: {"contentType": ..., "parts": [{"name", "filename", "type", "size",
                        "sha256", "value" (text parts only)}, ...]}>
then it is answered by the rules of its path, by default 200 with a short body.

Range requests ("bytes=A-" and "bytes=A-B") are answered with 206 and Content-Range.
Every request is appended to the log file as one line, written before the answer:
    <method> <path> range=<Range header or -> paths=<distinct paths being answered now>
so a test can count requests. (A client that hangs up is noticed at the next write, so
"paths" may count a transfer that its client has already left.)
Once listening, the server prints "ready <port>" on its standard output.
"""

import argparse
import email.parser
import email.policy
import hashlib
import json
import os
import re
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote, urlsplit

CHUNK = 64 * 1024


class State:
    def __init__(self, root, log_path, rules):
        self.root = os.path.realpath(root)
        self.release_path = log_path + ".release"
        self.rules = rules
        self.lock = threading.Lock()
        self.in_flight = {}  # path -> number of requests being answered
        self.log = open(log_path, "a", buffering=1)

    def begin(self, method, path, range_header):
        with self.lock:
            self.in_flight[path] = self.in_flight.get(path, 0) + 1
            self.log.write("%s %s range=%s paths=%d\n" % (method, path, range_header or "-", len(self.in_flight)))
            self.log.flush()

    def record(self, line):
        with self.lock:
            self.log.write(line + "\n")
            self.log.flush()

    def end(self, path):
        with self.lock:
            self.in_flight[path] -= 1
            if self.in_flight[path] == 0:
                del self.in_flight[path]


def parse_rules(texts):
    rules = {}
    for text in texts:
        path, _, spec = text.partition("=")
        kind, _, value = spec.partition(":")
        if kind not in ("status", "throttle", "truncate", "empty", "hold", "close", "redirect"):
            raise SystemExit("unknown rule kind: " + kind)
        rules.setdefault(path, {})[kind] = value if kind == "redirect" else int(value)
    return rules


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "http-peer"

    def log_message(self, *args):
        pass

    def do_HEAD(self):
        self.answer(send_body=False)

    def do_GET(self):
        self.answer(send_body=True)

    def do_POST(self):
        state = self.server.state
        path = unquote(urlsplit(self.path).path)
        body = self.read_body()
        state.record("POST %s %s" % (path, json.dumps(describe_form(self.headers.get("Content-Type", ""), body))))
        rule = state.rules.get(path, {})
        try:
            if "hold" in rule:
                while not os.path.exists(state.release_path):
                    time.sleep(0.05)
            if "close" in rule:
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            if "empty" in rule:
                self.send_response(rule["empty"])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_plain(rule.get("status", 200), "status %d\n" % rule.get("status", 200), True)
        except (BrokenPipeError, ConnectionResetError, OSError):
            self.close_connection = True

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            chunks = []
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(chunks)
                chunks.append(self.rfile.read(size))
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def answer(self, send_body):
        state = self.server.state
        path = unquote(urlsplit(self.path).path)
        state.begin(self.command, path, self.headers.get("Range"))
        try:
            self.answer_path(state, path, send_body)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
        finally:
            state.end(path)

    def answer_path(self, state, path, send_body):
        rule = state.rules.get(path, {})
        if "status" in rule:
            self.send_plain(rule["status"], "status %d\n" % rule["status"], send_body)
            return
        if "redirect" in rule:
            self.send_response(302)
            self.send_header("Location", rule["redirect"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        file_path = os.path.realpath(os.path.join(state.root, path.lstrip("/")))
        if not file_path.startswith(state.root + os.sep) or not os.path.isfile(file_path):
            self.send_plain(404, "not found\n", send_body)
            return
        size = os.path.getsize(file_path)
        start, end = 0, size - 1
        status = 200
        wanted = self.headers.get("Range")
        if wanted:
            match = re.fullmatch(r"bytes=(\d+)-(\d*)", wanted.strip())
            if not match or int(match.group(1)) >= size:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % size)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            start = int(match.group(1))
            if match.group(2):
                end = min(end, int(match.group(2)))
            status = 206
        length = end - start + 1
        self.send_response(status)
        self.send_header("Content-Type", "video/mp4")
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(length))
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, size))
        self.end_headers()
        if not send_body:
            return
        limit = length
        if "truncate" in rule:
            limit = min(limit, rule["truncate"])
        rate = rule.get("throttle")
        with open(file_path, "rb") as source:
            source.seek(start)
            self.send_bytes(source, limit, rate)
        if limit < length:
            # Close without the rest: the client sees fewer bytes than announced.
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)

    def send_bytes(self, source, count, rate):
        step = CHUNK if not rate else max(1, rate // 20)
        began = time.monotonic()
        sent = 0
        while sent < count:
            block = source.read(min(step, count - sent))
            if not block:
                break
            self.wfile.write(block)
            sent += len(block)
            if rate:
                # Sleep until the bytes sent so far are due at the given rate.
                due = began + sent / rate
                pause = due - time.monotonic()
                if pause > 0:
                    time.sleep(pause)
        self.wfile.flush()

    def send_plain(self, status, text, send_body):
        body = text.encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if send_body:
            self.wfile.write(body)


def describe_form(content_type, body):
    """What a multipart/form-data body holds, part by part, in order."""
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
    parts = []
    if message.is_multipart():
        for part in message.iter_parts():
            payload = part.get_payload(decode=True) or b""
            entry = {
                "name": part.get_param("name", header="content-disposition"),
                "filename": part.get_filename(),
                "type": part.get("Content-Type"),
                "size": len(payload),
                "sha256": hashlib.sha256(payload).hexdigest(),
            }
            if entry["filename"] is None:
                entry["value"] = payload.decode("utf-8", "replace")
            parts.append(entry)
    return {"contentType": content_type, "size": len(body), "parts": parts}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--rule", action="append", default=[])
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    # Further loopback addresses served on the same port (a camera serves its media on its own
    # address, which is not 127.0.0.1 in the tests).
    parser.add_argument("--also-on", action="append", default=[])
    args = parser.parse_args()
    state = State(args.root, args.log, parse_rules(args.rule))

    def serving(host, port):
        made = ThreadingHTTPServer((host, port), Handler)
        if args.tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(args.tls[0], args.tls[1])
            context.set_alpn_protocols(["http/1.1"])
            made.socket = context.wrap_socket(made.socket, server_side=True)
        made.daemon_threads = True
        made.state = state
        return made

    server = serving("127.0.0.1", args.port)
    for host in args.also_on:
        if host == "127.0.0.1":
            continue
        extra = serving(host, server.server_address[1])
        threading.Thread(target=extra.serve_forever, daemon=True).start()
    print("ready %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
