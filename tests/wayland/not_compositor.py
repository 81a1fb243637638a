"""A socket that is not a Wayland compositor, for the tests of a broken desktop.

Usage: not_compositor.py PATH KIND, with KIND one of
  listen  listens and never accepts a connection;
  silent  accepts every connection and says nothing;
  random  accepts every connection and sends it 64 KiB of random bytes, then nothing.
It runs until it is killed.
"""
import os
import socket
import sys
import time


def main():
    path, kind = sys.argv[1], sys.argv[2]
    if kind not in ('listen', 'silent', 'random'):
        sys.exit('not_compositor.py: unknown kind %r' % kind)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(16)
    if kind == 'listen':
        while True:
            time.sleep(3600)
    held = []  # kept open: a closed connection would be a compositor that went away
    while True:
        connection, _ = server.accept()
        held.append(connection)
        if kind == 'random':
            try:
                connection.sendall(os.urandom(1 << 16))
            except OSError:
                pass  # the client gave up first


main()
