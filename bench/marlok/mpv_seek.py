#!/usr/bin/env python3
"""The seeks of `bench_marlok --seek` done by mpv, the comparison anchor.

mpv_seek.py FILE FROM TO N: starts mpv paused on FILE (25 fps) with exact
seeks and no output, then N times seeks onto frame FROM and times a seek onto
frame TO, from the command to mpv's report that playback restarted there
(the picture is decoded). Prints min, median and max in ms, as the layer's
child does.
"""
import json
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    path, frm, to, reps = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    with tempfile.TemporaryDirectory() as d:
        sock_path = os.path.join(d, "ipc")
        mpv = subprocess.Popen(["mpv", "--no-config", "--pause", "--vo=null", "--ao=null", "--hwdec=no",
                                "--hr-seek=yes", "--input-ipc-server=" + sock_path, path],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            while not os.path.exists(sock_path):
                if mpv.poll() is not None:
                    sys.exit("mpv ended")
                time.sleep(0.01)
            sock = socket.socket(socket.AF_UNIX)
            sock.connect(sock_path)
            events = sock.makefile("r")

            def restarted():
                for line in events:
                    if json.loads(line).get("event") == "playback-restart":
                        return
                sys.exit("mpv ended")

            def seek(frame):
                t0 = time.monotonic()
                sock.sendall((json.dumps({"command": ["seek", frame * 0.04, "absolute+exact"]}) + "\n").encode())
                restarted()
                return time.monotonic() - t0

            restarted()
            times = []
            for _ in range(reps):
                seek(frm)
                times.append(seek(to))
            print("seek ms: min %.1f median %.1f max %.1f" %
                  (min(times) * 1000, statistics.median(times) * 1000, max(times) * 1000))
        finally:
            mpv.terminate()
            mpv.wait()


if __name__ == "__main__":
    main()
