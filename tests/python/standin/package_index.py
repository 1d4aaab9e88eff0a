#!/usr/bin/env python3
"""Builds the stand-in wheels and serves them as a "simple" package index on loopback.

Usage: package_index.py FOLDER. Prints the index address ("http://127.0.0.1:PORT/simple") as its first
line once it serves, then serves until ended. Wheels:
  pix2text  the stand-in recognition server (program p2t)
  fakemod   a module that a stand-in start can be told to need
  ghostmod  a package that installs no module of its name, so needing it never resolves
"""
import base64
import functools
import hashlib
import http.server
import os
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def record_line(path, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d" % (path, digest, len(data))


def build_wheel(folder, name, files, entry_points=""):
    """files: path inside the wheel -> bytes. Returns the wheel's file name."""
    version = "1.0.0"
    info = "%s-%s.dist-info" % (name, version)
    files = dict(files)
    files[info + "/METADATA"] = ("Metadata-Version: 2.1\nName: %s\nVersion: %s\n" % (name, version)).encode()
    files[info + "/WHEEL"] = b"Wheel-Version: 1.0\nGenerator: penvara-tests\nRoot-Is-Purelib: true\nTag: py3-none-any\n"
    if entry_points:
        files[info + "/entry_points.txt"] = entry_points.encode()
    record = [record_line(path, data) for path, data in files.items()] + [info + "/RECORD,,"]
    files[info + "/RECORD"] = ("\n".join(record) + "\n").encode()
    wheel = "%s-%s-py3-none-any.whl" % (name, version)
    with zipfile.ZipFile(os.path.join(folder, "files", wheel), "w", zipfile.ZIP_DEFLATED) as archive:
        for path, data in files.items():
            archive.writestr(path, data)
    return wheel


def write_index(folder, wheels):
    names = []
    for name, wheel in wheels:
        with open(os.path.join(folder, "files", wheel), "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        os.makedirs(os.path.join(folder, "simple", name), exist_ok=True)
        with open(os.path.join(folder, "simple", name, "index.html"), "w") as f:
            f.write('<!DOCTYPE html><html><body><a href="../../files/%s#sha256=%s">%s</a></body></html>\n'
                    % (wheel, digest, wheel))
        names.append('<a href="%s/">%s</a>' % (name, name))
    with open(os.path.join(folder, "simple", "index.html"), "w") as f:
        f.write("<!DOCTYPE html><html><body>%s</body></html>\n" % "".join(names))


def build(folder):
    os.makedirs(os.path.join(folder, "files"), exist_ok=True)
    source = {}
    for file in ("__init__.py", "cli.py"):
        with open(os.path.join(HERE, "pix2text", file), "rb") as f:
            source["pix2text/" + file] = f.read()
    wheels = [
        ("pix2text", build_wheel(folder, "pix2text", source, "[console_scripts]\np2t = pix2text.cli:main\n")),
        ("fakemod", build_wheel(folder, "fakemod", {"fakemod.py": b"VALUE = 1\n"})),
        ("ghostmod", build_wheel(folder, "ghostmod", {"ghostmod_other.py": b"VALUE = 1\n"})),
    ]
    write_index(folder, wheels)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass


def main():
    folder = os.path.abspath(sys.argv[1])
    build(folder)
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print("http://127.0.0.1:%d/simple" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
