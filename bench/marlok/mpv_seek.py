#!/usr/bin/env python3
"""The seeks of `bench_marlok --seek` done by mpv, the comparison anchor.

mpv_seek.py FILE FROM TO N: starts mpv paused on FILE (25 fps) with exact
seeks and no output, then N times seeks onto frame FROM and times a seek onto
frame TO, from the command to mpv's report that playback restarted there
(the picture is decoded). Prints min, median and max in ms, as the layer's
child does.

mpv_seek.py --back FILE FROM TO N: as `bench_marlok --seek-back`, N times
seeks onto frame FROM, then onto frame TO, and times one `frame-back-step`
from there (mpv seeks exactly onto the frame before), to the same report.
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
    args = sys.argv[1:]
    back = args[:1] == ["--back"]
    if back:
        args = args[1:]
    path, frm, to, reps = args[0], int(args[1]), int(args[2]), int(args[3])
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

            def timed(command):
                t0 = time.monotonic()
                sock.sendall((json.dumps({"command": command}) + "\n").encode())
                restarted()
                return time.monotonic() - t0

            def seek(frame):
                return timed(["seek", frame * 0.04, "absolute+exact"])

            restarted()
            times = []
            for _ in range(reps):
                seek(frm)
                if back:
                    seek(to)
                    times.append(timed(["frame-back-step"]))
                else:
                    times.append(seek(to))
            print("%s ms: min %.1f median %.1f max %.1f" % ("step" if back else "seek",
                  min(times) * 1000, statistics.median(times) * 1000, max(times) * 1000))
        finally:
            mpv.terminate()
            mpv.wait()


if __name__ == "__main__":
    main()
