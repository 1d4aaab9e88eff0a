#!/usr/bin/env python3
"""Sits between the window and the notes service and records every exchange, so a test can see what the
window sent (its cookie above all) and what came back.
  notes_recorder.py SERVICE_ORIGIN LOG_FILE    prints "listening PORT" once it is ready
Each exchange is one line: METHOD PATH STATUS cookie=yes|no secret=yes|no BODY (the reply, cut at 200
characters); secret tells whether the session's secret header came along."""
import http.client
import sys
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

target = urllib.parse.urlsplit(sys.argv[1])
log = open(sys.argv[2], "a", buffering=1)


class Forward(BaseHTTPRequestHandler):
    def forward(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else None
        headers = {k: v for k, v in self.headers.items() if k.lower() not in ("host", "connection")}
        upstream = http.client.HTTPConnection(target.hostname, target.port, timeout=10)
        upstream.request(self.command, self.path, body=body, headers=headers)
        reply = upstream.getresponse()
        data = reply.read()
        self.send_response(reply.status)
        for k, v in reply.getheaders():
            if k.lower() not in ("connection", "transfer-encoding", "content-length"):
                self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        cookie = "yes" if self.headers.get("Cookie") else "no"
        secret = "yes" if self.headers.get("X-Notes-Secret") else "no"
        text = data.decode("utf-8", "replace").replace("\n", " ")[:200]
        log.write(f"{self.command} {self.path} {reply.status} cookie={cookie} secret={secret} {text}\n")

    do_GET = do_POST = do_PUT = do_DELETE = do_OPTIONS = forward

    def log_message(self, *args):
        pass


server = ThreadingHTTPServer(("127.0.0.1", 0), Forward)
print(f"listening {server.server_address[1]}", flush=True)
server.serve_forever()
