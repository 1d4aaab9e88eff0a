"""`p2t serve`: answers the welcome and the recognition form the way the program expects.

PIX2TEXT_STANDIN in the environment changes how it behaves at start:
  missing:NAME  import NAME; when that fails, print the missing-module line, wait a moment, exit 1
  exit:CODE     exit at once with CODE
  silent        never listen
Every other start serves until it is ended.
"""
import argparse
import email.parser
import email.policy
import hashlib
import importlib
import json
import os
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def recognise(image, embed_sep, isolated_sep):
    """The same text for every PNG, wrapped in the delimiters the request named."""
    inline_left, inline_right = embed_sep.split(",", 1)
    block_left, block_right = isolated_sep.split(",", 1)
    return "Area" + inline_left + "x^2 + y^2" + inline_right + "of" + block_left + "E = mc^2" + block_right


def read_form(headers, body):
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + headers["Content-Type"].encode() + b"\r\n\r\n" + body)
    fields, files, order = {}, {}, []
    for part in message.iter_parts():
        name = part.get_param("name", header="content-disposition")
        order.append(name)
        payload = part.get_payload(decode=True) or b""
        if part.get_filename() is not None:
            files[name] = {"filename": part.get_filename(), "content_type": part.get_content_type(),
                           "headers": sorted(k.lower() for k in part.keys()), "bytes": payload}
        else:
            fields[name] = {"value": payload.decode(), "headers": sorted(k.lower() for k in part.keys())}
    return fields, files, order


class Handler(BaseHTTPRequestHandler):
    def reply(self, status, document):
        body = json.dumps(document).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.reply(200, {"message": "Welcome to Pix2Text Server!"})

    def do_POST(self):
        if self.path != "/pix2text":
            self.reply(404, {"detail": "Not Found"})
            return
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        fields, files, order = read_form(self.headers, body)
        image = files.get("image", {}).get("bytes", b"")
        received = {
            "order": order,
            "fields": fields,
            "image": {k: v for k, v in files.get("image", {}).items() if k != "bytes"},
            "image_sha256": hashlib.sha256(image).hexdigest(),
            "image_size": len(image),
        }
        if image == b"FAIL500":
            self.reply(500, {"detail": "recognition failed", "received": received})
            return
        if not image.startswith(PNG_SIGNATURE):
            self.reply(400, {"text": "not an image", "received": received})
            return
        text = recognise(image, fields["embed_sep"]["value"], fields["isolated_sep"]["value"])
        self.reply(200, {"status_code": 200, "results": text, "received": received})

    def log_message(self, format, *args):
        print("request: " + format % args, file=sys.stderr, flush=True)


def serve(args):
    mode = os.environ.get("PIX2TEXT_STANDIN", "")
    if mode.startswith("missing:"):
        module = mode.split(":", 1)[1]
        try:
            importlib.import_module(module)
        except ImportError:
            print("ModuleNotFoundError: No module named '%s'" % module, file=sys.stderr, flush=True)
            time.sleep(2)
            sys.exit(1)
    elif mode.startswith("exit:"):
        sys.exit(int(mode.split(":", 1)[1]))
    elif mode == "silent":
        print("loading models...", flush=True)
        while True:
            time.sleep(60)
    server = ThreadingHTTPServer((args.host, args.port), Handler)
    print("Serving on %s:%d with languages %s" % (args.host, args.port, args.languages), flush=True)
    server.serve_forever()


def main():
    parser = argparse.ArgumentParser(prog="p2t")
    commands = parser.add_subparsers(dest="command", required=True)
    serve_parser = commands.add_parser("serve")
    serve_parser.add_argument("-l", "--languages", default="en")
    serve_parser.add_argument("-H", "--host", default="0.0.0.0")
    serve_parser.add_argument("-p", "--port", type=int, default=8503)
    args = parser.parse_args()
    serve(args)


if __name__ == "__main__":
    main()
