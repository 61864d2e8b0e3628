#!/usr/bin/env python3
"""Holds abstract Unix socket names the way another user's program could, to
squat on the game's single-copy lock.

    squat.py MODE NAME...      prints "ready" once every name is held, then
                               holds them until killed

MODE: listen (listens and never accepts), bound (bound, not listening), full
(listens with its backlog filled, so a connection gets EAGAIN)."""
import signal
import socket
import sys
import time

mode, names = sys.argv[1], sys.argv[2:]
held = []
for name in names:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.bind("\0" + name)
    if mode in ("listen", "full"):
        s.listen(0)
    if mode == "full":
        for _ in range(8):
            c = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            c.setblocking(False)
            try:
                c.connect("\0" + name)
            except BlockingIOError:
                break
            held.append(c)
    held.append(s)
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
print("ready", flush=True)
while True:
    time.sleep(3600)
