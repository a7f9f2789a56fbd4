#!/usr/bin/env python3
"""What the real program's camera preview costs under a real X server (Xvfb), against a bare
gst-launch-1.0 pipeline showing the same demo camera at the same size through ximagesink.

    bench/display_bench.py [BUILD_DIR] [--shown WxH] [--warmup S] [--seconds S]

CPU is counted for the whole program (its web helper processes included) plus the X server,
from /proc/<pid>/stat (user + system), over --seconds after --warmup, and normalised per
frame at the camera's 30 fps. Also printed: the first preview frame after exec (the program's
one-second start-up timer included; read from its debug log) and the total PSS of the
program and its helpers while previewing. The program runs from a temporary copy of its
folder, so its defualt.ini and recordings stay there. Extra environment for the program can
be given as NAME=VALUE arguments (e.g. QT_QUICK_BACKEND= to measure the GL composition)."""
import argparse
import os
import shutil
import signal
import subprocess
import tempfile
import time

TICK = os.sysconf("SC_CLK_TCK")


def children_of(pid):
    kids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            kids.append(int(entry))
    return kids


def family(pid):
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children_of(p))
    return out


def cpu_seconds(pids):
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except OSError:
            pass
    return total / TICK


def pss_mib(pids):
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total / 1024


def start_xvfb():
    for n in range(90, 140):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            proc = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp"], stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 10
            while not os.path.exists(f"/tmp/.X11-unix/X{n}"):
                if time.monotonic() > deadline or proc.poll() is not None:
                    raise SystemExit("Xvfb did not start")
                time.sleep(0.05)
            return proc, f":{n}"
    raise SystemExit("no free display")


def measure(cmd, env, xvfb, warmup, seconds, stderr_path=None):
    err = open(stderr_path, "w") if stderr_path else subprocess.DEVNULL
    exec_time = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=err,
                            start_new_session=True)
    time.sleep(warmup)  # the warm-up is a fixed span by definition, not a wait for an event
    def parts():
        own = family(proc.pid)
        return [cpu_seconds(own[:1]), cpu_seconds(own[1:]), cpu_seconds([xvfb.pid])]
    start = parts()
    time.sleep(seconds)
    # Helpers that ended meanwhile are not counted; the program keeps its helpers running.
    used = [b - a for a, b in zip(start, parts())]
    pss = pss_mib(family(proc.pid))
    os.killpg(proc.pid, signal.SIGTERM)
    try:
        proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    if stderr_path:
        err.close()
    return used, pss, exec_time


def first_frame_ms(log_path, exec_time):
    # The program logs the monotonic time of its first painted frame (see VideoWindow).
    with open(log_path, errors="replace") as f:
        for line in f:
            if "first frame painted at" in line:
                return (float(line.rsplit("at", 1)[1].split()[0].strip("\"")) - exec_time) * 1000
    return None


def shown_size(log_path):
    # The size the program asked its pipeline for (see SampleGrabber::setShownSize).
    size = None
    with open(log_path, errors="replace") as f:
        for line in f:
            if "picture asked for at QSize(" in line:
                w, h = line.split("QSize(", 1)[1].split(")")[0].split(",")
                if int(w) > 0 and int(h) > 0:
                    size = f"{int(w)}x{int(h)}"
    return size


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default="build")
    ap.add_argument("--shown", help="the size the bare pipeline shows (default: the program's)")
    ap.add_argument("--camera", default="640x480")
    ap.add_argument("--warmup", type=float, default=4)
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("env", nargs="*", help="NAME=VALUE for the program")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    cw, ch = args.camera.split("x")
    frames = 30 * args.seconds
    xvfb, display = start_xvfb()
    base_env = dict(os.environ, DISPLAY=display, GST_PLUGIN_PATH=os.path.join(build, "gst-plugins"),
                    VIDORRA_DEMO_DEVICES="camera,microphone")
    base_env.pop("QT_QPA_PLATFORM", None)
    base_env.pop("WAYLAND_DISPLAY", None)
    try:
        with tempfile.TemporaryDirectory() as tmp:
            folder = os.path.join(tmp, "bin")
            shutil.copytree(os.path.join(build, "bin"), folder, symlinks=True)
            env = dict(base_env, QT_LOGGING_RULES="vidorra.media.debug=true")
            if os.geteuid() == 0:
                env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
            for kv in args.env:
                k, v = kv.split("=", 1)
                env[k] = v
            log = os.path.join(tmp, "stderr.log")
            used, pss, exec_time = measure([os.path.join(folder, "vidorra")], env, xvfb,
                                           args.warmup, args.seconds, log)
            first = first_frame_ms(log, exec_time)
            args.shown = args.shown or shown_size(log) or "520x390"
            sw, sh = args.shown.split("x")
            bare = (f"vidorrademocamsrc ! video/x-raw,format=YUY2,width={cw},height={ch} "
                    f"! videoconvert ! videoscale ! video/x-raw,width={sw},height={sh} "
                    f"! ximagesink").split()
            bare_used, _, _ = measure(["gst-launch-1.0", "-q"] + bare, base_env, xvfb,
                                      args.warmup, args.seconds)
    finally:
        xvfb.terminate()
        xvfb.wait()
    print(f"preview {args.camera} shown at {args.shown}, {args.seconds:.0f} s after "
          f"{args.warmup:.0f} s, X server included, {os.cpu_count()} cores"
          + (f", env {' '.join(args.env)}" if args.env else ""))
    def split(parts):
        return f"(program {parts[0]:.2f}, helpers {parts[1]:.2f}, X server {parts[2]:.2f})"
    print(f"  vidorra:       cpu {sum(used):5.2f} s  {sum(used) / frames * 1000:5.2f} ms/frame  "
          f"{split(used)}")
    print(f"                 total PSS {pss:.0f} MiB  first frame "
          + (f"{first:.0f} ms after exec" if first is not None else "not logged"))
    print(f"  bare pipeline: cpu {sum(bare_used):5.2f} s  "
          f"{sum(bare_used) / frames * 1000:5.2f} ms/frame  {split(bare_used)}")
    print(f"  ratio {sum(used) / sum(bare_used):.2f}")


if __name__ == "__main__":
    main()
