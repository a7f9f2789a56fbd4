#!/usr/bin/env python3
"""What the real program's picture costs under a real X server (Xvfb), against bare
gst-launch-1.0 pipelines showing the same picture at the same size through ximagesink.

    bench/display_bench.py [BUILD_DIR] [--mode preview|record|play] [--shown WxH]
                           [--warmup S] [--seconds S] [--threads] [--rounds N]
                           [NAME=VALUE ...]

preview: the demo camera's preview, which the program starts on its own; the baseline shows
the camera. --camera 1280x720 uses the HD demo camera, whose default format is 720p. record: the program's "start recording" button is clicked (xdotool) once the
preview runs; the baseline shows the camera and encodes it to AVI (MPEG-4, sound to a file of
its own), and the frames the program recorded are counted with ffprobe. play: a 30 s 640x480
MPEG-4 + PCM recording at --camera's size is put in the program's recording folder and double-clicked in its
list; the baseline is playbin showing the file (sound to a clock-synced fakesink).

CPU is counted for the whole program (its web helper processes included) plus the X server,
from /proc/<pid>/stat (user + system), over --seconds after --warmup, and normalised per
frame at the camera's 30 fps. Also printed: the first preview frame after exec (the program's
one-second start-up timer included; read from its debug log) and the total PSS of the
program and its helpers while previewing. The program runs from a temporary copy of its
folder, so its defualt.ini and recordings stay there. Extra environment for the program can
be given as NAME=VALUE arguments (e.g. QT_QUICK_BACKEND= to measure the GL composition)."""
import argparse
import json
import os
import shlex
import shutil
import signal
import subprocess
import sys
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


def stat_cpu(path):
    """(name, CPU seconds) from a /proc stat file; (None, 0) when it is gone."""
    try:
        with open(path) as f:
            text = f.read()
    except OSError:
        return None, 0
    name = text.split("(", 1)[1].rsplit(")", 1)[0]
    fields = text.rsplit(")", 1)[1].split()
    return name, (int(fields[11]) + int(fields[12])) / TICK  # utime, stime


def cpu_seconds(pids):
    return sum(stat_cpu(f"/proc/{p}/stat")[1] for p in pids)


def thread_seconds(pid):
    """CPU seconds per thread name of one process."""
    out = {}
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return out
    for tid in tasks:
        name, seconds = stat_cpu(f"/proc/{pid}/task/{tid}/stat")
        if name is not None:
            out[name] = out.get(name, 0) + seconds
    return out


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


def wait_for(check, what, timeout=60):
    deadline = time.monotonic() + timeout
    while not check():
        if time.monotonic() > deadline:
            raise SystemExit(f"timed out waiting for {what}")
        time.sleep(0.05)


def painted_frames(log_path):
    with open(log_path, errors="replace") as f:
        return sum("first frame painted at" in line for line in f)


def click(env, x, y, double=False):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "--repeat",
                    "2" if double else "1", "--delay", "80", "1"], env=env, check=True)


def measure(cmd, env, xvfb, warmup, seconds, stderr_path=None, act=None):
    err = open(stderr_path, "w") if stderr_path else subprocess.DEVNULL
    exec_time = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=err,
                            start_new_session=True)
    if act:
        act()
    time.sleep(warmup)  # the warm-up is a fixed span by definition, not a wait for an event
    def parts():
        own = family(proc.pid)
        return [cpu_seconds(own[:1]), cpu_seconds(own[1:]), cpu_seconds([xvfb.pid])]
    start = parts()
    threads_before = thread_seconds(proc.pid)
    time.sleep(seconds)
    # Helpers that ended meanwhile are not counted; the program keeps its helpers running.
    used = [b - a for a, b in zip(start, parts())]
    threads_after = thread_seconds(proc.pid)
    measure.threads = {name: t - threads_before.get(name, 0)
                       for name, t in threads_after.items()}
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


# Where the program's controls are on the screen: its window is placed at a fixed spot.
START_RECORDING = (96, 110)
FIRST_IN_LIST = (225, 105)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default="build")
    ap.add_argument("--mode", choices=("preview", "record", "play"), default="preview")
    ap.add_argument("--shown", help="the size the bare pipeline shows (default: the program's)")
    ap.add_argument("--camera", default="640x480")
    ap.add_argument("--warmup", type=float, default=4)
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--threads", action="store_true",
                    help="also print the program's CPU seconds per thread name")
    ap.add_argument("--rounds", type=int, default=1,
                    help="run the whole measurement this many times and print the median "
                         "ratio: the machine's speed drifts between the two sides of one run")
    ap.add_argument("env", nargs="*", help="NAME=VALUE for the program")
    args = ap.parse_args()
    if args.rounds > 1:
        return rounds(args.rounds)
    build = os.path.abspath(args.build)
    cw, ch = args.camera.split("x")
    # The program opens a camera at its first (default) format: the demo camera's is
    # 640x480, the HD demo camera's 1280x720.
    cameras = {"640x480": "camera", "1280x720": "hdcamera"}
    if args.mode != "play" and args.camera not in cameras:
        raise SystemExit("the program previews the demo cameras at "
                         f"{' or '.join(cameras)} only; --camera sets the size of the "
                         "played recording")
    frames = 30 * args.seconds
    xvfb, display = start_xvfb()
    base_env = dict(os.environ, DISPLAY=display, GST_PLUGIN_PATH=os.path.join(build, "gst-plugins"),
                    VIDORRA_DEMO_DEVICES=cameras.get(args.camera, "camera") + ",microphone")
    base_env.pop("QT_QPA_PLATFORM", None)
    base_env.pop("WAYLAND_DISPLAY", None)
    recorded = None
    try:
        with tempfile.TemporaryDirectory() as tmp:
            folder = os.path.join(tmp, "bin")
            shutil.copytree(os.path.join(build, "bin"), folder, symlinks=True)
            rec = os.path.join(folder, "REC")
            os.makedirs(rec)
            with open(os.path.join(folder, "defualt.ini"), "w") as ini:
                ini.write(f"[default]\nRECPath={rec}\nRECName=REC\nautoSaveToPath=1\n")
            clip = os.path.join(rec, "clip.avi")
            if args.mode == "play":
                subprocess.run(
                    ("gst-launch-1.0 -q -e videotestsrc num-buffers=900 pattern=ball ! "
                     f"video/x-raw,width={cw},height={ch},framerate=30/1 ! avenc_mpeg4 bitrate=4000000 "
                     "max-bframes=0 ! avimux name=m ! filesink location=" + clip +
                     " audiotestsrc num-buffers=1407 ! audio/x-raw,format=S16LE,rate=48000,"
                     "channels=2 ! m.").split(), check=True)
            env = dict(base_env, QT_LOGGING_RULES="vidorra.media.debug=true")
            if os.geteuid() == 0:
                env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
            for kv in args.env:
                k, v = kv.split("=", 1)
                env[k] = v
            log = os.path.join(tmp, "stderr.log")

            def act():
                # Waits for the events (a painted frame, a file), never for a fixed time.
                wait_for(lambda: painted_frames(log) >= 1, "the first preview frame")
                if args.mode == "record":
                    click(env, *START_RECORDING)
                    wait_for(lambda: any(n.endswith(".avi") for n in os.listdir(rec)),
                             "the recording's file")
                elif args.mode == "play":
                    click(env, *FIRST_IN_LIST, double=True)
                    wait_for(lambda: painted_frames(log) >= 2, "the first played frame")

            used, pss, exec_time = measure([os.path.join(folder, "vidorra")], env, xvfb,
                                           args.warmup, args.seconds, log,
                                           act if args.mode != "preview" else None)
            first = first_frame_ms(log, exec_time)
            program_threads = measure.threads
            if args.mode == "record":
                files = [os.path.join(rec, n) for n in os.listdir(rec) if n.endswith(".avi")]
                recorded = [video_frames(f) for f in files]
            args.shown = args.shown or shown_size(log) or "520x390"
            sw, sh = args.shown.split("x")
            show = f"videoconvert ! videoscale ! video/x-raw,width={sw},height={sh} ! ximagesink"
            camera = f"vidorrademocamsrc ! video/x-raw,format=YUY2,width={cw},height={ch}"
            if args.mode == "preview":
                bare = f"{camera} ! {show}"
            elif args.mode == "record":
                bare = (f"{camera} ! tee name=t t. ! queue leaky=2 max-size-buffers=2 ! {show} "
                        f"t. ! queue max-size-buffers=0 max-size-bytes=0 "
                        f"max-size-time=3000000000 ! videoconvert ! avenc_mpeg4 bitrate=4000000 "
                        f"max-bframes=0 ! avimux ! filesink location={tmp}/bare.avi "
                        f"vidorrademomicsrc ! audioconvert ! audioresample ! queue ! avimux "
                        f"! filesink location={tmp}/bare_sound.avi")
            else:
                bare = (f"playbin uri=file://{clip} video-sink=\"{show}\" "
                        f"audio-sink=\"fakesink sync=true\"")
            bare_used, _, _ = measure(["gst-launch-1.0", "-q"] + shlex.split(bare), base_env,
                                      xvfb, args.warmup, args.seconds)
            bare_threads = measure.threads
    finally:
        xvfb.terminate()
        xvfb.wait()
    print(f"{args.mode} {args.camera} shown at {args.shown}, {args.seconds:.0f} s after "
          f"{args.warmup:.0f} s, X server included, {os.cpu_count()} cores"
          + (f", env {' '.join(args.env)}" if args.env else ""))

    def split(parts):
        return f"(program {parts[0]:.2f}, helpers {parts[1]:.2f}, X server {parts[2]:.2f})"
    print(f"  vidorra:       cpu {sum(used):5.2f} s  {sum(used) / frames * 1000:5.2f} ms/frame  "
          f"{split(used)}")
    print(f"                 total PSS {pss:.0f} MiB  first frame "
          + (f"{first:.0f} ms after exec" if first is not None else "not logged"))
    def per_thread(threads):
        busy = sorted(threads.items(), key=lambda kv: -kv[1])
        print("                 per thread: " + ", ".join(
            f"{name} {t:.2f}" for name, t in busy if t >= 0.01))
    if args.threads:
        per_thread(program_threads)
    if recorded is not None:
        for count, duration in recorded:
            print(f"                 recorded {count} frames in {duration:.2f} s "
                  f"(expected {duration * 30:.0f})")
    print(f"  bare pipeline: cpu {sum(bare_used):5.2f} s  "
          f"{sum(bare_used) / frames * 1000:5.2f} ms/frame  {split(bare_used)}")
    if args.threads:
        per_thread(bare_threads)
    print(f"  ratio {sum(used) / sum(bare_used):.2f}")


def rounds(count):
    """Runs this script `count` times with the same arguments; prints each run and the
    median of the ratios and of the per-frame costs."""
    import re
    import statistics
    argv = [a for i, a in enumerate(sys.argv[1:])
            if not a.startswith("--rounds") and sys.argv[i] != "--rounds"]
    ratios, ours, bares = [], [], []
    for i in range(count):
        out = subprocess.run([sys.executable, os.path.abspath(__file__)] + argv,
                             capture_output=True, text=True, check=True).stdout
        print(f"--- round {i + 1} of {count}\n{out}", end="", flush=True)
        ratios.append(float(re.search(r"ratio ([0-9.]+)", out).group(1)))
        costs = re.findall(r"([0-9.]+) ms/frame", out)
        ours.append(float(costs[0]))
        bares.append(float(costs[-1]))
    print(f"median of {count}: vidorra {statistics.median(ours):.2f} ms/frame, bare "
          f"{statistics.median(bares):.2f} ms/frame, ratio {statistics.median(ratios):.2f} "
          f"(runs {min(ratios):.2f}-{max(ratios):.2f})")


def video_frames(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_packets", "-select_streams", "v:0",
                          "-show_entries", "stream=nb_read_packets:format=duration", "-of",
                          "json", path], capture_output=True, text=True).stdout
    info = json.loads(out or "{}")
    streams = info.get("streams") or [{}]
    return (int(streams[0].get("nb_read_packets", 0)),
            float(info.get("format", {}).get("duration", 0)))


if __name__ == "__main__":
    main()
