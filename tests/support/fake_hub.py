#!/usr/bin/env python3
"""A stand-in for the model hub on 127.0.0.1, for the download tests.

    fake_hub.py FOLDER [--cut BYTES] [--corrupt N] [--missing NAME]

Serves FOLDER's files as the revision "main" of any repository, as the hub
does: HEAD answers with the file's SHA-256 as its etag, a commit, and its
length; GET honours a Range. --cut ends the first GET of each file after
BYTES bytes, as a dropped connection does; --corrupt changes a byte of
the first N GETs of each file. Prints its port, then the Range header of
each GET ("-" for none), a line each.
"""
import hashlib
import http.server
import os
import sys

folder = sys.argv[1]
args = sys.argv[2:]
cut = int(args[args.index("--cut") + 1]) if "--cut" in args else None
corrupt = int(args[args.index("--corrupt") + 1]) if "--corrupt" in args else 0
gets = {}


class Hub(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *_):
        pass

    def file(self):
        parts = self.path.split("/resolve/main/")
        path = os.path.join(folder, parts[-1]) if len(parts) == 2 else None
        if not path or not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return None
        with open(path, "rb") as f:
            return f.read()

    def headers_for(self, data, status, length):
        self.send_response(status)
        self.send_header("ETag", '"%s"' % hashlib.sha256(data).hexdigest())
        self.send_header("X-Repo-Commit", "0123456789abcdef0123456789abcdef01234567")
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(length))
        self.end_headers()

    def do_HEAD(self):
        data = self.file()
        if data is not None:
            self.headers_for(data, 200, len(data))

    def do_GET(self):
        data = self.file()
        if data is None:
            return
        name = self.path
        gets[name] = gets.get(name, 0) + 1
        rng = self.headers.get("Range")
        print(rng or "-", flush=True)
        start = int(rng.split("=")[1].split("-")[0]) if rng else 0
        body = bytearray(data[start:])
        if gets[name] <= corrupt and body:
            body[len(body) // 2] ^= 0xFF
        self.headers_for(data, 206 if rng else 200, len(body))
        if cut is not None and gets[name] == 1 and cut < len(body):
            self.wfile.write(body[:cut])
            self.wfile.flush()
            self.connection.shutdown(2)
            return
        self.wfile.write(body)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Hub)
print(server.server_address[1], flush=True)
server.serve_forever()
