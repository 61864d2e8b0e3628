#!/usr/bin/env python3
"""A sound server that takes every connection and never answers, as a stuck
PulseAudio does: mute_server.py SOCKET_PATH. Runs until killed."""
import os
import socket
import sys

path = sys.argv[1]
os.makedirs(os.path.dirname(path), exist_ok=True)
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
server.listen(64)
held = []
while True:
    held.append(server.accept()[0])
