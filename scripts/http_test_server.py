#!/usr/bin/python3
"""Loopback HTTP server for the tests and benchmarks. Never a system service.

    http_test_server.py --port PORT [--root DIR] [--files DIR] [--max-seconds N]

Every response is written byte for byte by this server (no automatic Server or Date line) and ends
with "Connection: close". Any verb is accepted, in any case. Endpoints:

  /echo...                     200, text/plain: the request as received: request line, the header
                               lines ("Name: value", in order), an empty line, then the body
  /respond?status=N&header=L&cookie=C&body=T
                               answer with status N (default 200); each header=L adds the line L,
                               each cookie=C adds "Set-Cookie: C"; body T (default empty)
  /bytes/N[?chunked=1]         exactly N bytes, byte i being i % 251 (chunked transfer on request)
  /delay?s=S[&body=T]          answers T (default "late") after S seconds (at most 120)
  /header-total?total=N[&cookie=C...]
                               a response whose header block (status line to the empty line
                               included) is exactly N bytes, padded with an X-Pad line; body "ok"
  /redirect?to=URL[&status=N]  N (default 302) with "Location: URL"
  /auth...                     401 with a Basic challenge unless the request carries an
                               Authorization line; then like /echo
  /seen?tag=T                  how many requests so far carried tag=T in their query (any path)
  /static/PATH[?delay=S]       the file PATH below the static root (tests/fixtures/http by
                               default), GIF/PNG/JPEG/text by extension; 404 when missing; with
                               delay, answered after S seconds (at most 120)
  /qq/S/pa?p=1:N:17            a QQ online-status picture service of its own per session S: records
                               the query as received and answers as /qq/S/set decided for the
                               number N: "online" (the program's online picture,
                               forms/images/qq_online.gif), "offline" (qq/offline.gif of the static
                               root, the default), "lookalike" (the online picture with one byte
                               changed), "error" (500 without a body), "drop" (the connection is
                               closed without an answer) or "delay:S" (online after S seconds)
  /qq/S/set?n=N&a=ACTION...    sets the answer for each number N (pairs in order); clear=1 forgets
                               the session's answers and its record first
  /qq/S/log                    the session's recorded queries, one per line, in arrival order
  /live800/chatClient/chatbox.jsp?...
                               a small chat page (text/html) whose paragraph "target" holds the
                               request target as received, and a link to /live800/chatClient/next.html
  /live800/chatClient/next.html
                               a second small page
  /files/PATH                  the file PATH below the files folder (--files; tests write into it
                               while the server runs), served like /static; 404 without --files

Bounds: at most 64 connections at a time (more are closed at once), 60 s of silence per
connection, request bodies up to 16 MiB, response bodies up to 256 MiB; with --max-seconds the
server ends by itself after that long.
"""
import argparse
import os
import socket
import socketserver
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MAX_CONNECTIONS = 64
MAX_REQUEST_BODY = 16 << 20
MAX_RESPONSE_BODY = 256 << 20
MAX_DELAY = 120.0
REASONS = {200: "OK", 204: "No Content", 301: "Moved Permanently", 302: "Found", 303: "See Other",
           307: "Temporary Redirect", 400: "Bad Request", 401: "Unauthorized", 403: "Forbidden",
           404: "Not Found", 405: "Method Not Allowed", 413: "Payload Too Large",
           500: "Internal Server Error", 503: "Service Unavailable"}
TYPES = {".gif": "image/gif", ".png": "image/png", ".jpg": "image/jpeg", ".jpeg": "image/jpeg",
         ".txt": "text/plain", ".html": "text/html"}
PATTERN = bytes(i % 251 for i in range(251 * 4096))  # whole periods, so chunks can follow each other

seen_lock = threading.Lock()
seen = {}
QQ_ONLINE_PICTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "forms", "images",
                                 "qq_online.gif")
qq_lock = threading.Lock()
qq_sessions = {}  # session -> {"answers": {number: action}, "log": [query, ...]}
MAX_QQ_SESSIONS = 1000
MAX_QQ_LOG = 10000
slots = threading.BoundedSemaphore(MAX_CONNECTIONS)
stopping = threading.Event()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 60
    static_root = ""
    files_root = ""

    def log_message(self, fmt, *args):
        sys.stderr.write("%s %s\n" % (self.address_string(), fmt % args))

    # One request per connection, whatever its verb.
    def handle(self):
        self.close_connection = True
        try:
            self.raw_requestline = self.rfile.readline(65537)
            if not self.raw_requestline or len(self.raw_requestline) > 65536:
                return
            if not self.parse_request():
                return
            self.dispatch()
            self.wfile.flush()
        except (ConnectionError, socket.timeout, BrokenPipeError):
            pass

    def send_raw(self, status, headers, body=b"", length=True):
        head = "HTTP/1.1 %d %s\r\n" % (status, REASONS.get(status, "Status"))
        lines = list(headers)
        if length:
            lines.append("Content-Length: %d" % len(body))
        lines.append("Connection: close")
        data = (head + "".join(l + "\r\n" for l in lines) + "\r\n").encode("latin-1")
        self.wfile.write(data + body)

    def read_body(self):
        n = int(self.headers.get("Content-Length") or 0)
        if n < 0 or n > MAX_REQUEST_BODY:
            raise ValueError("body too large")
        return self.rfile.read(n) if n else b""

    def dispatch(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        for tag in (query.get("tag", []) if url.path != "/seen" else []):
            with seen_lock:
                if len(seen) < 10000 or tag in seen:
                    seen[tag] = seen.get(tag, 0) + 1
        try:
            body = self.read_body()
        except ValueError:
            self.send_raw(413, ["Content-Type: text/plain"], b"too large")
            return
        path = url.path
        first = lambda k, d="": query.get(k, [d])[0]
        if path.startswith("/auth") and not self.headers.get("Authorization"):
            self.send_raw(401, ['WWW-Authenticate: Basic realm="test"', "Content-Type: text/plain"], b"who?")
        elif path.startswith("/echo") or path.startswith("/auth"):
            raw = self.raw_requestline.rstrip(b"\r\n") + b"\r\n"
            for name, value in self.headers.raw_items():
                raw += ("%s: %s\r\n" % (name, value)).encode("latin-1", "replace")
            self.send_raw(200, ["Content-Type: text/plain"], raw + b"\r\n" + body)
        elif path == "/respond":
            headers = list(query.get("header", [])) + ["Set-Cookie: " + c for c in query.get("cookie", [])]
            self.send_raw(int(first("status", "200")), headers, first("body").encode("latin-1", "replace"))
        elif path.startswith("/bytes/"):
            self.send_bytes(int(path[len("/bytes/"):]), first("chunked") == "1")
        elif path == "/delay":
            stopping.wait(min(max(float(first("s", "1")), 0.0), MAX_DELAY))
            self.send_raw(200, ["Content-Type: text/plain"], first("body", "late").encode("latin-1", "replace"))
        elif path == "/header-total":
            self.send_header_total(int(first("total", "1024")), query.get("cookie", []))
        elif path == "/redirect":
            self.send_raw(int(first("status", "302")), ["Location: " + first("to", "/")])
        elif path == "/seen":
            with seen_lock:
                n = seen.get(first("tag"), 0)
            self.send_raw(200, ["Content-Type: text/plain"], str(n).encode())
        elif path.startswith("/qq/"):
            self.send_qq(path, url.query, query)
        elif path == "/live800/chatClient/chatbox.jsp":
            target = self.path.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            page = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>chat</title></head><body>"
                    "<p id=\"target\">%s</p><p><a id=\"next\" href=\"/live800/chatClient/next.html\">next</a>"
                    "</p></body></html>" % target)
            self.send_raw(200, ["Content-Type: text/html; charset=utf-8"], page.encode("latin-1", "replace"))
        elif path == "/live800/chatClient/next.html":
            page = "<!DOCTYPE html><html><head><title>next</title></head><body><p>next</p></body></html>"
            self.send_raw(200, ["Content-Type: text/html"], page.encode())
        elif path.startswith("/static/"):
            if "delay" in query:
                stopping.wait(min(max(float(first("delay", "0")), 0.0), MAX_DELAY))
            self.send_static(urllib.parse.unquote(path[len("/static/"):]))
        elif path.startswith("/files/") and self.files_root:
            self.send_static(urllib.parse.unquote(path[len("/files/"):]), self.files_root)
        else:
            self.send_raw(404, ["Content-Type: text/plain"], b"not found")

    def send_qq(self, path, raw_query, query):
        parts = path.split("/")  # "", "qq", session, what
        if len(parts) != 4 or not parts[2]:
            self.send_raw(404, ["Content-Type: text/plain"], b"not found")
            return
        session, what = parts[2], parts[3]
        with qq_lock:
            if session not in qq_sessions:
                if len(qq_sessions) >= MAX_QQ_SESSIONS:
                    qq_sessions.clear()
                qq_sessions[session] = {"answers": {}, "log": []}
            state = qq_sessions[session]
            if what == "set":
                if query.get("clear", [""])[0] == "1":
                    state["answers"].clear()
                    state["log"].clear()
                for number, action in zip(query.get("n", []), query.get("a", [])):
                    state["answers"][number] = action
                action = None
            elif what == "log":
                text = "".join(q + "\n" for q in state["log"])
                action = None
            elif what == "pa":
                if len(state["log"]) < MAX_QQ_LOG:
                    state["log"].append(raw_query)
                fields = query.get("p", [""])[0].split(":")
                number = fields[1] if len(fields) == 3 else ""
                action = state["answers"].get(number, "offline")
            else:
                self.send_raw(404, ["Content-Type: text/plain"], b"not found")
                return
        if what == "set":
            self.send_raw(200, ["Content-Type: text/plain"], b"ok")
        elif what == "log":
            self.send_raw(200, ["Content-Type: text/plain"], text.encode("latin-1", "replace"))
        else:
            self.send_qq_picture(action)

    def send_qq_picture(self, action):
        if action.startswith("delay:"):
            try:
                seconds = float(action[len("delay:"):])
            except ValueError:
                seconds = 0.0
            stopping.wait(min(max(seconds, 0.0), MAX_DELAY))
            action = "online"
        if action == "error":
            self.send_raw(500, ["Content-Type: text/plain"])
            return
        if action == "drop":
            return  # the connection closes without an answer
        if action in ("online", "lookalike"):
            with open(QQ_ONLINE_PICTURE, "rb") as f:
                data = bytearray(f.read())
            if action == "lookalike":
                data[len(data) // 2] ^= 0x01
        else:
            with open(os.path.join(self.static_root, "qq", "offline.gif"), "rb") as f:
                data = bytearray(f.read())
        self.send_raw(200, ["Content-Type: image/gif"], bytes(data))

    def send_bytes(self, n, chunked):
        if n < 0 or n > MAX_RESPONSE_BODY:
            self.send_raw(413, ["Content-Type: text/plain"], b"too large")
            return
        if chunked:
            self.send_raw(200, ["Content-Type: application/octet-stream", "Transfer-Encoding: chunked"],
                          length=False)
        else:
            self.send_raw(200, ["Content-Type: application/octet-stream", "Content-Length: %d" % n],
                          length=False)
        sent = 0
        view = memoryview(PATTERN)
        while sent < n:
            k = min(len(PATTERN), n - sent)
            if chunked:
                self.wfile.write(b"%x\r\n" % k + view[:k] + b"\r\n")
            else:
                self.wfile.write(view[:k])
            sent += k
        if chunked:
            self.wfile.write(b"0\r\n\r\n")

    def send_header_total(self, total, cookies):
        lines = ["Content-Type: text/plain"] + ["Set-Cookie: " + c for c in cookies]
        body = b"ok"
        fixed = ["Content-Length: %d" % len(body), "Connection: close"]
        head = "HTTP/1.1 200 OK\r\n"
        used = len(head) + sum(len(l) + 2 for l in lines + fixed) + 2
        pad = total - used - len("X-Pad: ") - 2
        if pad >= 0:
            lines.append("X-Pad: " + "p" * pad)
        self.send_raw(200, lines, body)

    def send_static(self, relative, root=None):
        root = os.path.realpath(root or self.static_root)
        full = os.path.realpath(os.path.join(root, relative))
        if not full.startswith(root + os.sep) or not os.path.isfile(full):
            self.send_raw(404, ["Content-Type: text/plain"], b"not found")
            return
        with open(full, "rb") as f:
            data = f.read(MAX_RESPONSE_BODY + 1)
        if len(data) > MAX_RESPONSE_BODY:
            self.send_raw(413, ["Content-Type: text/plain"], b"too large")
            return
        kind = TYPES.get(os.path.splitext(full)[1].lower(), "application/octet-stream")
        self.send_raw(200, ["Content-Type: " + kind], data)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def verify_request(self, request, client_address):
        if not slots.acquire(blocking=False):
            return False  # too many at a time: closed at once
        return True

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            slots.release()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                   "..", "tests", "fixtures", "http"))
    ap.add_argument("--files", default="")
    ap.add_argument("--max-seconds", type=float, default=0)
    args = ap.parse_args()
    Handler.static_root = args.root
    Handler.files_root = args.files
    server = Server(("127.0.0.1", args.port), Handler)
    if args.max_seconds > 0:
        def end():
            time.sleep(args.max_seconds)
            stopping.set()
            server.shutdown()
        threading.Thread(target=end, daemon=True).start()
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    finally:
        stopping.set()
        server.server_close()


if __name__ == "__main__":
    main()
