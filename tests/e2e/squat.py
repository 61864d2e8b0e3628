#!/usr/bin/env python3
"""Holds or floods abstract Unix socket names the way another user's program
could, against the game's single-copy lock.

    squat.py MODE NAME...      prints "ready" once every name is held (or the
                               flood runs), then goes on until killed

MODE: listen (listens and never accepts), bound (bound, not listening), full
(listens with its backlog filled, so a connection gets EAGAIN), flood (six
processes connect to NAME and hang up again as fast as they can, to fill
the backlog of whoever holds it)."""
import ctypes
import os
import signal
import socket
import sys
import time

FLOODERS = 6


def connect_now(name):
    """A connection to NAME that does not wait: the socket, or None when the
    name's backlog is full or nobody listens."""
    c = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    c.setblocking(False)
    try:
        c.connect("\0" + name)
    except OSError:
        c.close()
        return None
    return c


def flood(name):
    libc = ctypes.CDLL(None, use_errno=True)
    kids = []
    for _ in range(FLOODERS):
        pid = os.fork()
        if pid == 0:
            libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG: end with the parent
            while True:
                c = connect_now(name)
                if c:
                    c.close()
        kids.append(pid)

    def end(*_):
        for pid in kids:
            os.kill(pid, signal.SIGKILL)
        os._exit(0)

    signal.signal(signal.SIGTERM, end)


mode, names = sys.argv[1], sys.argv[2:]
held = []
if mode == "flood":
    flood(names[0])
else:
    for name in names:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.bind("\0" + name)
        if mode in ("listen", "full"):
            s.listen(0)
        if mode == "full":
            for _ in range(8):
                c = connect_now(name)
                if not c:
                    break
                held.append(c)
        held.append(s)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
print("ready", flush=True)
while True:
    time.sleep(3600)
