#!/usr/bin/env python3
"""A stand-in X server for start-up failures: listens on a free display's
socket and either never answers a client (`hang`) or refuses every client
the way an X server without the client's authorization does (`refuse`).

    fake_x.py hang|refuse      prints the display number, then serves until killed

It claims the display with the X servers' own lock file (/tmp/.X<n>-lock), so
a real server started meanwhile takes another number, and removes both
files when it ends."""
import os
import random
import signal
import socket
import struct
import sys

REASON = b"Authorization required, but no authorization protocol specified\n"


def claim():
    os.makedirs("/tmp/.X11-unix", exist_ok=True)
    n = random.randrange(200, 900)
    for _ in range(50):
        n += 1
        lock, path = f"/tmp/.X{n}-lock", f"/tmp/.X11-unix/X{n}"
        if os.path.exists(path):
            continue
        try:
            fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
        except FileExistsError:
            continue
        os.write(fd, b"%10d\n" % os.getpid())
        os.close(fd)
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            sock.bind(path)
        except OSError:
            os.unlink(lock)
            continue
        sock.listen(16)
        return n, lock, path, sock
    sys.exit("fake_x.py: no free display number")


def main():
    mode = sys.argv[1]
    n, lock, path, sock = claim()

    def end(*_):
        for f in (path, lock):
            try:
                os.unlink(f)
            except OSError:
                pass
        os._exit(0)

    signal.signal(signal.SIGTERM, end)
    signal.signal(signal.SIGINT, end)
    print(n, flush=True)
    clients = []
    while True:
        conn, _ = sock.accept()
        clients.append(conn)  # held open, never answered
        if mode == "refuse":
            conn.recv(4096)  # the client's set-up request
            pad = (4 - len(REASON) % 4) % 4
            # Set-up reply "Failed": status 0, reason length, protocol 11.0,
            # length of the rest in 4-byte units, then the padded reason.
            conn.sendall(struct.pack("<BBHHH", 0, len(REASON), 11, 0, (len(REASON) + pad) // 4)
                         + REASON + b"\0" * pad)


main()
