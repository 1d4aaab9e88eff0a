#!/usr/bin/env python3
"""Many users saving at once across two penvara-notes instances; one instance is killed (SIGKILL) half
way. Each user saves its note over and over, each save on top of the revision the last one made, at
the instance of its turn, and moves to the other instance when its own is gone (as a load balancer
would). A save whose answer was lost is settled the way the page settles it: it reads the note, and
takes the save as made when the note holds its text.

  notes_soak.py SESSIONS_FILE SAVES BASE_ONE BASE_TWO PID_ONE

SESSIONS_FILE: one line per user, "NOTE_ID COOKIE SECRET". Prints one line per user, "NOTE_ID
ACKNOWLEDGED_SAVES LAST_TEXT_DIGEST", for the caller to compare with the database, then a summary on
standard error.
"""
import hashlib
import http.client
import json
import os
import signal
import sys
import threading
import time
from urllib.parse import urlparse

sessions_file, saves, base_one, base_two, pid_one = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], int(sys.argv[5])
bases = [urlparse(base_one), urlparse(base_two)]
users = [line.split() for line in open(sessions_file) if line.strip()]
alive = [True, True]
acknowledged = 0
lock = threading.Lock()
killed_at = None
padding = "x" * 2000


def text_of(user, k):
    return f"user {user} save {k} {padding}"


class User(threading.Thread):
    def __init__(self, index, note, cookie, secret):
        super().__init__()
        self.index, self.note, self.secret = index, note, secret
        self.headers = {"Content-Type": "application/json", "Cookie": cookie, "X-Notes-Secret": secret}
        # Each user from an address of its own among a few, as users come from many machines.
        self.source = f"127.0.0.{2 + index % 50}"
        self.connections = [None, None]
        self.acked = 0
        self.revision = 1

    def call(self, turn, method, path, body=None):
        """The reply's status and JSON, or None when the instance did not answer."""
        for which in (turn % 2, (turn + 1) % 2):
            if not alive[which]:
                continue
            try:
                c = self.connections[which]
                if c is None:
                    u = bases[which]
                    c = http.client.HTTPConnection(u.hostname, u.port, timeout=30, source_address=(self.source, 0))
                    self.connections[which] = c
                c.request(method, "/cfapi" + path, body=json.dumps(body) if body is not None else None, headers=self.headers)
                r = c.getresponse()
                return r.status, json.loads(r.read() or b"null")
            except (OSError, http.client.HTTPException):
                self.connections[which] = None
                return None
        raise RuntimeError("no instance left")

    def run(self):
        k = 1
        turn = self.index
        while k <= saves:
            turn += 1
            text = text_of(self.index, k)
            reply = self.call(turn, "PUT", f"/notes/{self.note}/save",
                              {"title": "soak", "content": text, "base_revision": self.revision})
            if reply and reply[0] == 200:
                self.revision = reply[1]["revision"]
            else:
                # No answer, or a conflict with a save of ours that was made but not answered: read.
                got = self.call(turn, "GET", f"/notes/{self.note}/content")
                if not got or got[0] != 200:
                    continue
                self.revision = got[1]["revision"]
                if got[1]["content"] != text:
                    continue
            self.acked = k
            k += 1
            with lock:
                global acknowledged
                acknowledged += 1


def main():
    global killed_at
    threads = [User(i, *u) for i, u in enumerate(users)]
    started = time.time()
    for t in threads:
        t.start()
    total = len(threads) * saves
    while any(t.is_alive() for t in threads):
        if killed_at is None and acknowledged >= total // 2:
            os.kill(pid_one, signal.SIGKILL)
            alive[0] = False
            killed_at = acknowledged
        time.sleep(0.01)
    elapsed = time.time() - started
    for i, t in enumerate(threads):
        print(t.note, t.acked, t.revision, hashlib.sha256(text_of(i, t.acked).encode()).hexdigest())
    print(f"{len(threads)} users x {saves} saves: {acknowledged} acknowledged in {elapsed:.1f} s "
          f"({acknowledged / elapsed:.0f} saves/s); instance one killed after {killed_at}", file=sys.stderr)


main()
