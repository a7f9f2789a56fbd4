#!/usr/bin/env python3
"""Recording + preview cost of our engine against a bare gst-launch-1.0 doing the same
capture, encode and mux, on the demo camera and microphone.

    bench/record_bench.py [BUILD_DIR] [SECONDS]     (defaults: build, 60)

Prints per size: CPU seconds, frames recorded vs expected (dropped/late), first-frame
latency, peak RSS. Needs the build's record_bench and demo plugin, and ffprobe."""
import json
import os
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
env = dict(os.environ, QT_QPA_PLATFORM="offscreen",
           GST_PLUGIN_PATH=os.path.join(build, "gst-plugins"),
           VIDORRA_DEMO_DEVICES="camera,microphone")
engine = os.path.join(build, "bin", "record_bench")
if not os.path.exists(engine):
    engine = os.path.join(build, "tests", "record_bench")


def frames(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_packets", "-show_entries",
                          "stream=codec_type,nb_read_packets", "-of", "json", path],
                         capture_output=True, text=True).stdout
    counts = {s["codec_type"]: int(s.get("nb_read_packets", 0))
              for s in json.loads(out or "{}").get("streams", [])}
    return counts.get("video", 0)


def run_measured(cmd, **kw):
    """Runs cmd under /usr/bin/time: CPU seconds (user + system), wall time, peak RSS in KiB."""
    with tempfile.NamedTemporaryFile("r") as stats:
        start = time.monotonic()
        proc = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", stats.name] + cmd,
                              env=env, capture_output=True, text=True, **kw)
        wall = time.monotonic() - start
        user, system, rss = stats.read().split()[-3:]
    return proc, float(user) + float(system), wall, int(rss)


def gst_launch(width, height, out):
    # The same work as the engine's camera start with recording, preview into a fakesink.
    # Picture and sound go to two multiplexers: avenc_mpeg4 leaves its output without times,
    # and one multiplexer fed by both streams would then starve the picture (the engine
    # repairs the times; a bare pipeline cannot).
    pipeline = (
        f"vidorrademocamsrc ! capsfilter caps=video/x-raw,width={width},height={height} "
        f"! tee name=t "
        f"t. ! queue max-size-buffers=0 max-size-bytes=0 max-size-time=3000000000 "
        f"! videoconvert ! avenc_mpeg4 bitrate=4000000 max-bframes=0 ! avimux "
        f"! filesink location={out} "
        f"t. ! queue leaky=2 max-size-buffers=2 ! videoconvert ! video/x-raw,format=BGR "
        f"! fakesink "
        f"vidorrademomicsrc ! audioconvert ! audioresample "
        f"! queue max-size-buffers=0 max-size-bytes=0 max-size-time=3000000000 ! avimux "
        f"! filesink location={out}.sound.avi")
    # -e: the interrupt becomes an end of stream, so the file gets its index.
    cmd = ["timeout", "-s", "INT", str(int(seconds + 1)), "gst-launch-1.0", "-e"] + pipeline.split()
    # (timeout's own cost is negligible; /usr/bin/time measures timeout and its child.)
    return run_measured(cmd)


with tempfile.TemporaryDirectory() as tmp:
    print(f"{seconds:.0f} s recording + preview, demo camera and microphone, "
          f"{os.cpu_count()} cores")
    for width, height in ((640, 480), (1280, 720)):
        expected = int(seconds * 30)
        ours = os.path.join(tmp, f"ours_{width}.avi")
        proc, cpu, wall, rss = run_measured([engine, str(width), str(height), str(seconds), ours])
        fields = dict(kv.split("=") for kv in proc.stdout.split())
        rec = frames(ours)
        ours_per_frame = cpu / max(rec, 1)
        print(f"{width}x{height} engine:     cpu {cpu:6.2f} s  recorded {rec}/{expected} "
              f"(dropped/late {max(0, expected - rec)})  preview {fields.get('grabbed')} grabbed, "
              f"{fields.get('painted')} painted  first frame {fields.get('first_frame_ms')} ms  "
              f"peak RSS {rss // 1024} MiB")
        bare = os.path.join(tmp, f"bare_{width}.avi")
        proc, cpu, wall, rss = gst_launch(width, height, bare)
        rec = frames(bare)
        print(f"{width}x{height} gst-launch: cpu {cpu:6.2f} s  recorded {rec}/{expected} "
              f"(dropped/late {max(0, expected - rec)})  peak RSS {rss // 1024} MiB")
        # The bare pipeline runs a little longer (its start-up and the interrupt): the two are
        # compared per recorded frame, not per run.
        bare_per_frame = cpu / max(rec, 1)
        print(f"{width}x{height} per frame:  engine {ours_per_frame * 1000:.2f} ms, "
              f"gst-launch {bare_per_frame * 1000:.2f} ms, "
              f"ratio {ours_per_frame / max(bare_per_frame, 1e-9):.2f}")
