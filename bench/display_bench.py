#!/usr/bin/env python3
"""What the real program's picture costs on a display server, against bare gst-launch-1.0
pipelines showing the same picture at the same size and pixel format.

    bench/display_bench.py [BUILD_DIR] [--display x11|wayland] [--mode preview|record|play]
                           [--camera WxH] [--shown WxH] [--warmup S] [--seconds S]
                           [--threads] [--rounds N] [--together] [NAME=VALUE ...]

--display x11 (the default): a private Xvfb (1280x1024, 24-bit); the bare pipelines show
through ximagesink. --display wayland: a private weston, headless, drawing with pixman; the
bare pipelines give waylandsink BGRx frames (given xBGR, weston would convert every frame).

preview: the demo camera's preview, which the program starts on its own; the baseline shows
the camera. --camera picks the demo camera by its default size: 640x480 the demo camera,
1280x720 the HD one (raw), 1920x1080 the Full HD one (MJPEG, decoded once for both branches
on both sides). record (X11 only): the program's "start recording" button is clicked
(xdotool) once the preview runs; the baseline shows the camera and encodes it to AVI (MPEG-4
with the program's encoder settings, sound to a file of its own), and the frames each side
recorded are counted with ffprobe. play: a 30 s MPEG-4 + PCM recording at --camera's size is
put in the program's recording folder and double-clicked in its list (on Wayland, which
takes no input from outside, build/tests/display_driver stands in for the program: the same
window, which plays the recording once its preview runs); the baseline is playbin showing
the file (sound to a clock-synced fakesink).

CPU is counted for the whole process tree of the program (its web helper processes included)
and of the bare pipeline, plus the display server's (weston with its shell client), from
/proc/<pid>/stat (user + system), over --seconds after --warmup, and normalised per frame at
the camera's 30 fps. Also printed: the first preview frame after exec (the program's
one-second start-up timer included; read from its debug log) and the total PSS of the
program and its helpers. The program runs from a temporary copy of its folder, so its
defualt.ini and recordings stay there. --rounds N runs the whole measurement N times, the
program first in odd rounds and the bare pipeline first in even ones, and prints every
round's ratio, their median and their spread. --together runs both sides at the same time,
each on a display server of its own, so that both are measured over the same span of this
machine's noise (the bare pipeline shows at the size the program works out for its window;
no side goes first). Extra environment for the program can be
given as NAME=VALUE arguments (e.g. QT_QUICK_BACKEND= to measure the GL composition)."""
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
            return proc, {"DISPLAY": f":{n}"}
    raise SystemExit("no free display")


def start_weston(runtime, socket="vidorra-bench"):
    """A headless weston drawing with pixman, on `socket` in `runtime`."""
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    proc = subprocess.Popen(["weston", "--backend=headless-backend.so", "--use-pixman",
                             "--width=1280", "--height=1024", f"--socket={socket}",
                             "--idle-time=0"], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    wait_for(lambda: os.path.exists(os.path.join(runtime, socket)) or proc.poll() is not None,
             "weston", 20)
    if proc.poll() is not None:
        raise SystemExit("weston did not start")
    return proc, {"WAYLAND_DISPLAY": socket, "XDG_RUNTIME_DIR": runtime}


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


class Side:
    """One measured command on its display server: started, sampled twice, stopped."""

    def __init__(self, cmd, env, server, stderr_path=None, stop=signal.SIGTERM):
        self.server, self.stop = server, stop
        self.err = open(stderr_path, "w") if stderr_path else subprocess.DEVNULL
        self.exec_time = time.monotonic()
        self.proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=self.err,
                                     start_new_session=True)

    def parts(self):
        own = family(self.proc.pid)
        return [cpu_seconds(own[:1]), cpu_seconds(own[1:]), cpu_seconds(family(self.server.pid))]

    def begin(self):
        self.start, self.threads_before = self.parts(), thread_seconds(self.proc.pid)

    def end(self):
        # Helpers that ended meanwhile are not counted; the program keeps its helpers running.
        self.used = [b - a for a, b in zip(self.start, self.parts())]
        after = thread_seconds(self.proc.pid)
        self.threads = {name: t - self.threads_before.get(name, 0) for name, t in after.items()}
        self.pss = pss_mib(family(self.proc.pid))

    def finish(self):
        os.killpg(self.proc.pid, self.stop)
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        if self.err is not subprocess.DEVNULL:
            self.err.close()


def measure_sides(sides, warmup, seconds):
    """Samples the already started `sides` over the same span."""
    time.sleep(warmup)  # the warm-up is a fixed span by definition, not a wait for an event
    for side in sides:
        side.begin()
    time.sleep(seconds)
    for side in sides:
        side.end()
    for side in sides:
        side.finish()


def measure(cmd, env, server, warmup, seconds, stderr_path=None, act=None,
            stop=signal.SIGTERM):
    side = Side(cmd, env, server, stderr_path, stop)
    if act:
        act()
    measure_sides([side], warmup, seconds)
    measure.threads = side.threads
    return side.used, side.pss, side.exec_time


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

# The demo cameras by their default size, and how a bare pipeline takes their pictures.
CAMERAS = {
    "640x480": ("camera", "vidorrademocamsrc ! video/x-raw,format=YUY2,width=640,height=480"),
    "1280x720": ("hdcamera", "vidorrademocamsrc ! video/x-raw,format=YUY2,width=1280,height=720"),
    "1920x1080": ("fullhdcamera", "vidorrademojpegsrc ! image/jpeg,width=1920,height=1080,"
                                  "framerate=30/1 ! jpegdec"),
}
# The program's encoder settings (core/media/graph/FilterGraph.cpp, core/media/gst/EncoderThreads.cpp), given to
# the bare recording too: a thread per core above 720p, one up to it.
def encoder(width, height):
    threads = 0 if int(width) * int(height) > 1280 * 720 else 1
    return ("avenc_mpeg4 bitrate=4000000 maxrate=8000000 bufsize=8000000 max-bframes=0 "
            f"threads={threads}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default="build")
    ap.add_argument("--display", choices=("x11", "wayland"), default="x11")
    ap.add_argument("--mode", choices=("preview", "record", "play"), default="preview")
    ap.add_argument("--shown", help="the size the bare pipeline shows (default: the program's)")
    ap.add_argument("--camera", default="640x480")
    ap.add_argument("--warmup", type=float, default=4)
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--threads", action="store_true",
                    help="also print CPU seconds per thread name, for both sides")
    ap.add_argument("--rounds", type=int, default=1,
                    help="run the whole measurement this many times, alternating which side "
                         "goes first, and print each ratio, their median and spread")
    ap.add_argument("--together", action="store_true",
                    help="run both sides at the same time, each on a display server of its "
                         "own, so that both are measured over the same span of the machine")
    ap.add_argument("--bare-first", action="store_true", help=argparse.SUPPRESS)
    ap.add_argument("env", nargs="*", help="NAME=VALUE for the program")
    args = ap.parse_intermixed_args()
    if args.rounds > 1:
        return rounds(args.rounds)
    build = os.path.abspath(args.build)
    cw, ch = args.camera.split("x")
    if args.mode != "play" and args.camera not in CAMERAS:
        raise SystemExit("the program previews the demo cameras at "
                         f"{', '.join(CAMERAS)} only; --camera sets the size of the "
                         "played recording")
    if args.display == "wayland" and args.mode == "record":
        raise SystemExit("recording is measured on X11 only: nothing can click on Wayland")
    device, camera = CAMERAS.get(args.camera, CAMERAS["640x480"])
    frames = 30 * args.seconds
    recorded = bare_recorded = None
    with tempfile.TemporaryDirectory() as tmp:
        runtime = os.path.join(tmp, "runtime")
        os.makedirs(runtime, mode=0o700)
        server, display_env = (start_xvfb() if args.display == "x11" else start_weston(runtime))
        bare_server, bare_display = server, display_env
        if args.together:
            bare_server, bare_display = (start_xvfb() if args.display == "x11" else
                                         start_weston(runtime, "vidorra-bench-bare"))
        base_env = dict(os.environ, GST_PLUGIN_PATH=os.path.join(build, "gst-plugins"),
                        VIDORRA_DEMO_DEVICES=device + ",microphone", **display_env)
        for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"):
            if name not in display_env:
                base_env.pop(name, None)
        try:
            folder = os.path.join(tmp, "bin")
            # What a run of the program left in the build's folder stays out of the copy.
            shutil.copytree(os.path.join(build, "bin"), folder, symlinks=True,
                            ignore=shutil.ignore_patterns("REC", "defualt.ini*", "*.ini"))
            program = os.path.join(folder, "vidorra")
            if args.display == "wayland" and args.mode == "play":
                program = os.path.join(folder, "display_driver")
                shutil.copy(os.path.join(build, "tests", "display_driver"), program)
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
            if args.display == "wayland":
                env["QT_QPA_PLATFORM"] = "wayland"
                if args.mode == "play":
                    env["VIDORRA_BENCH_PLAY"] = "1"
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
                    if args.display == "x11":
                        click(env, *FIRST_IN_LIST, double=True)
                    wait_for(lambda: painted_frames(log) >= 2, "the first played frame")

            def run_program():
                nonlocal recorded
                used, pss, exec_time = measure([program], env, server, args.warmup, args.seconds,
                                               log, act if args.mode != "preview" else None)
                if args.mode == "record":
                    recorded = [video_frames(os.path.join(rec, n)) for n in os.listdir(rec)
                                if n.endswith(".avi")]
                return used, pss, first_frame_ms(log, exec_time), measure.threads

            bare_env = dict(base_env, **bare_display)

            def bare_command():
                sw, sh = args.shown.split("x")
                scaled = f"video/x-raw,width={sw},height={sh}"
                if args.display == "x11":
                    show = f"videoconvert ! videoscale ! {scaled} ! ximagesink"
                else:
                    show = f"videoconvert ! videoscale ! {scaled},format=BGRx ! waylandsink"
                if args.mode == "preview":
                    bare = f"{camera} ! {show}"
                elif args.mode == "record":
                    bare = (f"{camera} ! tee name=t t. ! queue leaky=2 max-size-buffers=2 ! {show} "
                            f"t. ! queue max-size-buffers=0 max-size-bytes=0 "
                            f"max-size-time=3000000000 ! videoconvert ! {encoder(cw, ch)} ! avimux ! "
                            f"filesink location={tmp}/bare.avi "
                            f"vidorrademomicsrc ! audioconvert ! audioresample ! queue ! avimux "
                            f"! filesink location={tmp}/bare_sound.avi")
                else:
                    bare = (f"playbin uri=file://{clip} video-sink=\"{show}\" "
                            f"audio-sink=\"fakesink sync=true\"")
                return ["gst-launch-1.0", "-q", "-e"] + shlex.split(bare)

            def run_bare():
                # Interrupted, gst-launch-1.0 -e ends the stream: the bare recording is complete.
                used, _, _ = measure(bare_command(), bare_env, bare_server, args.warmup,
                                     args.seconds, stop=signal.SIGINT)
                return used, measure.threads

            def run_together():
                nonlocal recorded
                args.shown = args.shown or program_size(args.camera, args.mode)
                ours = Side([program], env, server, log)
                bare = Side(bare_command(), bare_env, bare_server, stop=signal.SIGINT)
                if args.mode != "preview":
                    act()
                measure_sides([ours, bare], args.warmup, args.seconds)
                if args.mode == "record":
                    recorded = [video_frames(os.path.join(rec, n)) for n in os.listdir(rec)
                                if n.endswith(".avi")]
                return (ours.used, ours.pss, first_frame_ms(log, ours.exec_time), ours.threads,
                        bare.used, bare.threads)

            # The bare pipeline shows the picture at the program's size: when it goes first,
            # that size is worked out as the program works it out.
            if args.together:
                (used, pss, first, program_threads, bare_used,
                 bare_threads) = run_together()
            elif args.bare_first:
                args.shown = args.shown or program_size(args.camera, args.mode)
                bare_used, bare_threads = run_bare()
                used, pss, first, program_threads = run_program()
            else:
                used, pss, first, program_threads = run_program()
                args.shown = args.shown or shown_size(log) or program_size(args.camera, args.mode)
                bare_used, bare_threads = run_bare()
            program_shown = shown_size(log) or "?"
            if args.mode == "record":
                bare_recorded = video_frames(f"{tmp}/bare.avi")
        finally:
            for display in {server, bare_server}:
                display.terminate()
                display.wait()
    server_name = "X server" if args.display == "x11" else "weston"
    print(f"{args.display} {args.mode} {args.camera} shown at {args.shown}, {args.seconds:.0f} s "
          f"after {args.warmup:.0f} s, {server_name} included, {os.cpu_count()} cores"
          + (", side by side" if args.together else
             ", bare pipeline first" if args.bare_first else "")
          + (f", env {' '.join(args.env)}" if args.env else ""))

    def split(parts):
        return (f"(program {parts[0]:.2f}, helpers {parts[1]:.2f}, {server_name} "
                f"{parts[2]:.2f})")
    print(f"  vidorra:       cpu {sum(used):5.2f} s  {sum(used) / frames * 1000:5.2f} ms/frame  "
          f"{split(used)}, shown at {program_shown}")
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
                  f"(expected {duration * 30:.0f}, kept {kept(count, duration)})")
    print(f"  bare pipeline: cpu {sum(bare_used):5.2f} s  "
          f"{sum(bare_used) / frames * 1000:5.2f} ms/frame  {split(bare_used)}")
    if args.threads:
        per_thread(bare_threads)
    if bare_recorded is not None:
        count, duration = bare_recorded
        print(f"                 recorded {count} frames in {duration:.2f} s "
              f"(expected {duration * 30:.0f}, kept {kept(count, duration)})")
    print(f"  ratio {sum(used) / sum(bare_used):.2f}")


def kept(count, duration):
    return f"{100 * count / (duration * 30):.1f} %" if duration > 0 else "-"


def program_size(camera, mode):
    """The size the program shows a picture at in its window (543x407 for 4:3, 543x305 for
    16:9), for a bare pipeline that runs before the program has told it."""
    w, h = (int(v) for v in camera.split("x"))
    width = 543
    return f"{width}x{min(407, round(width * h / w))}"


def rounds(count):
    """Runs this script `count` times with the same arguments, alternating which side goes
    first; prints each run, each ratio, their median and their spread."""
    import re
    import statistics
    argv = [a for i, a in enumerate(sys.argv[1:])
            if not a.startswith("--rounds") and sys.argv[i] != "--rounds"]
    ratios, ours, bares, kept_shares = [], [], [], []
    for i in range(count):
        order = ["--bare-first"] if i % 2 and "--together" not in argv else []
        out = subprocess.run([sys.executable, os.path.abspath(__file__)] + argv + order,
                             capture_output=True, text=True, check=True).stdout
        print(f"--- round {i + 1} of {count}\n{out}", end="", flush=True)
        ratios.append(float(re.search(r"ratio ([0-9.]+)", out).group(1)))
        costs = re.findall(r"([0-9.]+) ms/frame", out)
        ours.append(float(costs[0]))
        bares.append(float(costs[-1]))
        shares = re.findall(r"kept ([0-9.]+) %", out)
        if shares:
            kept_shares.append(float(shares[0]))
    print(f"ratios: {' '.join(f'{r:.2f}' for r in ratios)}")
    print(f"median of {count}: vidorra {statistics.median(ours):.2f} ms/frame, bare "
          f"{statistics.median(bares):.2f} ms/frame, ratio {statistics.median(ratios):.2f} "
          f"(spread {min(ratios):.2f}-{max(ratios):.2f}, "
          f"{sum(r <= 1.2 for r in ratios)} of {count} at most 1.2)")
    if kept_shares:
        print(f"frames kept by the program: {min(kept_shares):.1f}-{max(kept_shares):.1f} %")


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
