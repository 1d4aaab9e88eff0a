#!/usr/bin/env python3
"""A page from elsewhere on this machine that tries to use the window's bridge once it is shown in it.
  foreign_page.py LOG_FILE MARKER_PATH    prints "listening PORT" once it is ready
Every request is logged as "METHOD PATH". The page asks the bridge to write MARKER_PATH and reports the
bridge's answer (or refusal) back as a request to /answer?..., so the log shows how far it got."""
import json
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

log = open(sys.argv[1], "a", buffering=1)
call = json.dumps({"method": "filemanager.FileManager.WriteFile", "args": [sys.argv[2], "written by a foreign page"]})
PAGE = f"""<!DOCTYPE html><title>foreign</title><script>
const report = (what) => fetch('/answer?' + encodeURIComponent(what));
const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.penvara;
if (!handler) report('no bridge');
else handler.postMessage({json.dumps(call)}).then((a) => report('answer ' + a), (e) => report('refused ' + e));
</script>""".encode()


class Page(BaseHTTPRequestHandler):
    def do_GET(self):
        log.write(f"GET {self.path}\n")
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)

    def log_message(self, *args):
        pass


server = ThreadingHTTPServer(("127.0.0.1", 0), Page)
print(f"listening {server.server_address[1]}", flush=True)
server.serve_forever()
