"""Records a PulseAudio source as raw mono s16le, noting when each chunk arrived.

record.py SOURCE RATE OUT   writes OUT.raw and OUT.times ("frames_so_far monotonic_s"
a line) until terminated. The arrival times map sample positions to the monotonic
clock: a chunk cannot arrive before its samples were played.
"""
import os
import signal
import subprocess
import sys
import time

source, rate, out = sys.argv[1], sys.argv[2], sys.argv[3]
parec = subprocess.Popen(["parec", "-d", source, "--format=s16le", "--rate=" + rate, "--channels=1",
                          "--latency-msec=5"], stdout=subprocess.PIPE, bufsize=0)
signal.signal(signal.SIGTERM, lambda *_: (parec.terminate(), sys.exit(0)))
frames = 0
with open(out + ".raw", "wb") as raw, open(out + ".times", "w") as times:
    fd = parec.stdout.fileno()
    while True:
        chunk = os.read(fd, 65536)
        now = time.monotonic()
        if not chunk:
            break
        raw.write(chunk)
        frames += len(chunk) // 2
        times.write("%d %.6f\n" % (frames, now))
        times.flush()
        raw.flush()
