#!/usr/bin/env python3
"""Floods the running wheel's link with "OMNEL FENNOW ATIVADO" every 5 ms while a
peer holds the sibling's channel and never answers, so that every handling waits on
it. Then the silent peer goes and the wheel must still be up and answer a Find.
Usage: link_flood.py PID (the program's), with XDG_RUNTIME_DIR as the program has it."""
import os
import socket
import struct
import sys
import time

pid = int(sys.argv[1])
folder = os.path.join(os.environ["XDG_RUNTIME_DIR"], "omnel-link")


def socket_path(channel):
    safe = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_."
    name = "".join(chr(b) if b in safe else "%%%02X" % b for b in channel.encode())
    return os.path.join(folder, name + ".sock")


wheel = socket_path("Omnel Quillet XCOM")
sibling = socket_path("OMNEL FENNOW x OMNEL QUILLET")


def frame(payload):
    return struct.pack("<I", len(payload)) + payload


def find():
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(5)
    try:
        s.connect(wheel)
        s.sendall(frame(b"FText1"))
        reply = b""
        while len(reply) < 8:
            chunk = s.recv(8 - len(reply))
            if not chunk:
                return 0
            reply += chunk
        return struct.unpack("<Q", reply)[0]
    except OSError:
        return 0
    finally:
        s.close()


def alive():
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def open_fds():
    return len(os.listdir("/proc/%d/fd" % pid))


def fail(message):
    print("link_flood: " + message)
    sys.exit(1)


box = find()
if not box:
    fail("the wheel answers no Find before the flood")
before = open_fds()

silent = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
silent.bind(sibling)
silent.listen(1024)  # takes connections into its backlog and never answers them

request = frame(b"S" + struct.pack("<Q", box) + b"OMNEL FENNOW ATIVADO")
most = before
sent = 0
end = time.monotonic() + 4
while time.monotonic() < end:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.setblocking(False)
    try:
        s.connect(wheel)
        s.send(request)
        sent += 1
    except OSError:
        pass  # the wheel's backlog is full
    s.close()
    if not alive():
        fail("the program died during the flood, after %d requests" % sent)
    try:
        most = max(most, open_fds())
    except OSError:
        fail("the program died during the flood, after %d requests" % sent)
    time.sleep(0.005)

silent.close()
os.unlink(sibling)
print("link_flood: %d requests sent; open descriptors %d before, at most %d during" % (sent, before, most))
if most - before > 100:
    fail("open descriptors grew by %d" % (most - before))

start = time.monotonic()
while time.monotonic() - start < 20:
    if not alive():
        fail("the program died after the flood")
    if find() == box:
        print("link_flood: the wheel answered a Find %.1f s after the flood" % (time.monotonic() - start))
        sys.exit(0)
    time.sleep(0.2)
fail("the wheel answers no Find after the flood")
