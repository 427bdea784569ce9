#!/usr/bin/env python3
"""Measures Quadrovex on this machine and writes docs/PERFORMANCE.md.

    tools/perf-report.py [--build DIR] [--out FILE] [--quick] [--videos-only]

Builds a Release tree (build-perf at the root by default), then in one go:
the hot-path benchmarks (bench_hot_paths, bench_wake_up, and bench_present
under Xvfb), the headless runner over a long scripted game (speed,
start-up, memory), the sound of that game from --wav against its speaker
log, and the window under Xvfb: a replay of the whole game traced for
pacing and audio, and shorter runs of each renderer for CPU and memory; and
the long game made into each kind of video on two cores. --quick shortens the window runs (for
trying the script, not for the report); --videos-only measures the videos
alone and rewrites just their section of the report.

The window's audio needs a device that plays at the true sample rate; when
pulseaudio is installed the script starts one with a null sink, otherwise it
falls back to SDL's dummy driver, which takes samples about 3 % too fast.
Everything started here (Xvfb, pulseaudio) is stopped by its process id.
"""

import argparse
import bisect
import datetime
import json
import os
import platform
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
RATE_HZ = 48000
DEVICE_BUFFER_FRAMES = 240
LOAD_CORES = "0,1"
GAME_CLOCK_S = 1_000_000_000
TARGETS = ["quadrovex", "quadrovex-window", "bench_game_script", "bench_hot_paths", "bench_wake_up", "bench_rewind",
           "bench_wav_check", "quadrovex_traced", "bench_present", "bench_video"]
VIDEO_TARGETS = ["quadrovex", "bench_game_script", "bench_video"]
VIDEO_CODECS = {"mp4": "H.264 + AAC", "webm": "VP9 + Opus", "mkv": "lossless H.264 (RGB) + FLAC",
                "gif": "GIF, the DAC's palette, no sound"}


def log(text):
    print(f"perf-report: {text}", file=sys.stderr, flush=True)


# The browser page's section (web/page-report.mjs), and any other section
# between "<!-- NAME begin -->" and "<!-- NAME end -->", has a script of its
# own; a new report keeps those the file has.
KEPT_SECTION = re.compile(r"<!-- (\S+) begin -->.*?<!-- \1 end -->", re.S)


def kept_sections(out):
    text = out.read_text() if out.exists() else ""
    return "".join("\n" + section.group(0) + "\n" for section in KEPT_SECTION.finditer(text))


def build(build_dir, targets=TARGETS):
    log(f"building {build_dir} (Release)")
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DQUADROVEX_BENCH=ON", "-DQUADROVEX_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build_dir), "--target", *targets], check=True,
                   stdout=subprocess.DEVNULL)


def video_section(build_dir, work):
    """The long game to each kind of video on two cores (bench/video.cpp),
    and the whole process for .mp4, as the report's section of its own."""
    log("videos: the long game to each kind, on two cores")
    cores = ["taskset", "-c", "0,1"] if shutil.which("taskset") else []
    out = subprocess.run([*cores, str(build_dir / "bench" / "bench_video"), str(work)], check=True,
                         capture_output=True, text=True).stdout
    videos = {}
    for line in out.splitlines():
        kind, *pairs = line.split()
        videos[kind] = {pairs[i]: float(pairs[i + 1]) for i in range(0, len(pairs), 2)}
    quadrovex = next(p for p in (build_dir / "quadrovex", build_dir / "host" / "quadrovex") if p.exists())
    keys = work / "video.keys"
    subprocess.run([str(build_dir / "bench" / "bench_game_script"), str(keys)], check=True,
                   stdout=subprocess.DEVNULL)
    whole = Run([*cores, str(quadrovex), "--headless", "--clock", str(GAME_CLOCK_S), "--keys", str(keys),
                 "--video", str(work / "whole.mp4")], measure=True)
    mp4 = videos["mp4"]
    game_s = mp4["virtual_s"]
    rows, misses = [], []
    for kind, v in videos.items():
        if kind == "mp4":
            goal, ok = "< 5 s (≥ 30 x real time)", v["wall_s"] < 5
        elif kind == "webm":
            goal, ok = "none", None
        else:
            goal, ok = f"faster than .mp4 ({mp4['wall_s']:.2f} s)", v["wall_s"] < mp4["wall_s"]
        rows.append(f"| .{kind} | {VIDEO_CODECS[kind]} | {v['wall_s']:.2f} s | {game_s / v['wall_s']:.0f} x | "
                    f"{v['cpu_s']:.2f} s | {v['wall_s'] / v['frames'] * 1000:.2f} ms | {int(v['frames'])} | "
                    f"{v['bytes'] / 2**20:.1f} MiB | {goal} | {'' if ok is None else 'met' if ok else '**missed**'} |")
        if ok is None:
            continue
        if not ok and kind == "mkv":
            misses.append(
                f"- **.mkv**: {v['wall_s']:.2f} s against the .mp4's {mp4['wall_s']:.2f} s. The lossless video is "
                f"H.264 at quantiser 0 of the RGB itself (three whole planes, twice the samples of the .mp4's "
                f"4:2:0), the same encoder as the .mp4 at its fastest preset; losslessly it skips no block "
                f"early, so it codes every block of every frame however little changed, and its thread is the "
                f"run's critical path. The other lossless encoders of FFmpeg 5.1 "
                f"are slower for these frames (FFV1 takes about 25 s of CPU for them) or write every frame "
                f"whole (Ut Video, HuffYUV: half a gigabyte and more for the game).")
        elif not ok:
            misses.append(f"- **.{kind}**: {v['wall_s']:.2f} s against {goal}.")
    return [
        "## Videos",
        "",
        "The long game made into each kind of video at its default size (640 x 480; a .mkv 640 x 400, "
        "mode 13h's pixels whole and shown 4:3 by their aspect; a GIF 320 x 240) by "
        "`bench/video.cpp` in one process on two cores (`taskset -c 0,1`): the fastest of three runs, process "
        "start and the loading of the libraries left out; CPU is the time of every thread of that run; a frame is "
        "one the screen changed in (the frames a GIF keeps, at most 35 a second, are fewer). The whole process, "
        f"`quadrovex --headless --video game.mp4` on the same two cores, takes {whole.wall_s:.2f} s and at most "
        f"{whole.peak_rss_kib / 1024:.1f} MiB (the file is written as it is encoded).",
        "",
        "| Kind | Codecs | Wall | Ratio to real time | CPU | Wall per frame | Frames | Size | Goal | |",
        "|---|---|---|---|---|---|---|---|---|---|",
        *rows,
        "",
        *(["Goals missed:", "", *misses, ""] if misses else []),
    ]


def replace_section(text, lines):
    """text with its "## Videos" section replaced by lines (or them added at
    the end), up to the next section or one that another script keeps."""
    section = "\n".join(lines) + "\n"
    start = text.find("\n## Videos\n")
    if start < 0:
        return text.rstrip("\n") + "\n\n" + section
    kept = KEPT_SECTION.search(text, start + 1)
    ends = [i for i in (text.find("\n## ", start + 1), kept.start() - 1 if kept else -1) if i >= 0]
    end = min(ends, default=-1)
    return text[:start + 1] + section + (text[end + 1:] if end >= 0 else "")


class Run:
    """One child process: its wall time, and with measure=True (through
    /usr/bin/time, whose own small size is what the kernel counts before the
    exec, where a fork of this script would count the script) its CPU time
    and peak resident size. With playing_after_s, the CPU share is also taken
    from that moment on, leaving out the start-up; server is then a process
    whose CPU over the same span is taken as well."""

    def __init__(self, argv, env=None, measure=False, playing_after_s=None, server=None):
        with tempfile.NamedTemporaryFile(mode="r") as usage, tempfile.TemporaryFile() as errors:
            command = ["/usr/bin/time", "-o", usage.name, "-f", "%M %U %S", *argv] if measure else argv
            self.start_ns = time.monotonic_ns()
            child = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=errors)
            sample = None
            if playing_after_s is not None:
                try:
                    child.wait(playing_after_s)
                except subprocess.TimeoutExpired:
                    program = int(Path(f"/proc/{child.pid}/task/{child.pid}/children").read_text().split()[0])
                    sample = (time.monotonic_ns(), process_cpu_s(program), process_cpu_s(server))
            self.status = child.wait()
            end_ns = time.monotonic_ns()
            self.wall_s = (end_ns - self.start_ns) / 1e9
            errors.seek(0)
            self.stderr = errors.read().decode(errors="replace")
            if measure:
                rss_kib, user_s, system_s = usage.read().split()[-3:]
                self.peak_rss_kib = int(rss_kib)
                self.cpu_s = float(user_s) + float(system_s)
                self.cpu_share = self.cpu_s / self.wall_s
        if self.status != 0 and measure and "Command exited with non-zero status" in self.stderr:
            self.stderr = "\n".join(l for l in self.stderr.splitlines() if not l.startswith("Command exited"))
        if sample is not None:
            playing_s = (end_ns - sample[0]) / 1e9
            self.playing_cpu_share = (self.cpu_s - sample[1]) / playing_s
            self.server_share = (process_cpu_s(server) - sample[2]) / playing_s


def process_cpu_s(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Started:
    """A helper process started here, stopped by its id."""

    def __init__(self, argv, env=None, pass_fds=()):
        self.process = subprocess.Popen(argv, env=env, pass_fds=pass_fds, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def start_xvfb():
    read_fd, write_fd = os.pipe()
    xvfb = Started(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                    "-noreset"],
                   pass_fds=(write_fd,))
    os.close(write_fd)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_fd, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_fd)
    return xvfb, ":" + number.decode().strip()


def start_pulseaudio(runtime_dir):
    """A sound server with a null sink at 48 kHz, or None without pulseaudio."""
    if shutil.which("pulseaudio") is None:
        return None
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime_dir, HOME=runtime_dir)
    server = Started(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                      "--load=module-null-sink sink_name=bench rate=48000 channels=1",
                      "--load=module-native-protocol-unix"], env=env)
    socket = Path(runtime_dir) / "pulse" / "native"
    for _ in range(100):
        if socket.exists():
            return server
        time.sleep(0.05)
    server.stop()
    return None


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def least_squares_slope(xs, ys):
    mean_x = statistics.fmean(xs)
    mean_y = statistics.fmean(ys)
    num = sum((x - mean_x) * (y - mean_y) for x, y in zip(xs, ys))
    den = sum((x - mean_x) ** 2 for x in xs)
    return num / den if den else 0.0


def read_trace(path):
    """The trace's presents, the device's pulls (wall instant, frames, time
    taken), the wall instant the paced host was built (virtual 0), and the
    sound's own figures when the device closed."""
    presents, pulls, built, audio = [], [], None, {}
    for line in Path(path).read_text().splitlines():
        kind, *fields = line.split()
        if kind == "audio":
            audio[fields[0]] = [v if fields[0] == "stream_thread_priority" else float(v) for v in fields[1:]]
            continue
        values = [int(v) for v in fields]
        if kind == "present":
            presents.append(values)
        elif kind == "host" and built is None:
            built = values[0]
        elif kind == "pull":
            pulls.append(values)
    return presents, pulls, built, audio


def histogram_percentile_ms(bins, fraction, bin_ms=0.1):
    total = sum(bins)
    seen = 0
    for i, count in enumerate(bins):
        seen += count
        if seen >= fraction * total:
            return (i + 1) * bin_ms
    return len(bins) * bin_ms


def pacing_figures(trace_path, first_frame_us, end_us):
    presents, pulls, unpause, audio = read_trace(trace_path)
    if unpause is None:
        raise RuntimeError("the trace has no paced host, so the window clock's origin is unknown")
    f = {"presents": len(presents)}
    # Virtual 0 is shown at the wall instant the paced host was built (see present_trace.cpp).
    last_v, last_w = presents[-1][0], presents[-1][1]
    f["pacing_ratio"] = (last_w - unpause) / last_v
    f["traced_virtual_s"] = last_v / 1e6
    # The first present comes with the window's start-up; the rest are frames.
    late = [(v, w - unpause - v) for v, w, _ in presents[1:]]
    lateness = [l for _, l in late]
    f["late_p50_us"] = percentile(lateness, 0.5)
    f["late_p99_us"] = percentile(lateness, 0.99)
    f["late_max_us"] = max(lateness)
    calls = [d for _, _, d in presents[1:]]
    f["present_call_p50_us"] = percentile(calls, 0.5)
    f["present_call_p99_us"] = percentile(calls, 0.99)
    # Drift: the median lateness of each 10 s of play, and the straight line
    # through them (medians, so that the slower text-mode presents at either
    # end do not tilt it).
    bins = {}
    for v, l in late:
        if first_frame_us <= v < min(end_us, last_v):
            bins.setdefault((v - first_frame_us) // 10_000_000, []).append(l)
    full = sorted(k for k, values in bins.items() if len(values) >= 50)
    if len(full) >= 2:
        slope = least_squares_slope([k * 10.0 for k in full], [statistics.median(bins[k]) for k in full])
        f["late_drift_us_per_min"] = slope * 60
        f["late_drift_span_s"] = (full[-1] - full[0]) * 10
        f["late_first_bin_us"] = statistics.median(bins[full[0]])
        f["late_last_bin_us"] = statistics.median(bins[full[-1]])

    # Audio: the device's pulls from its second on (the first comes as it
    # opens, before the sound server's stream runs), and the sound's figures.
    f["device_start_ms"] = (pulls[1][0] - unpause) / 1000
    steady = pulls[1:]
    span_s = (steady[-1][0] - steady[0][0]) / 1e6
    f["device_rate_hz"] = sum(p[1] for p in steady[:-1]) / span_s
    # How far each pull strays from the device's own steady schedule: the
    # sound server's jitter, which the latency carries.
    offsets, handed = [], 0
    for wall, frames, _ in steady:
        offsets.append((wall - steady[0][0]) / 1000 - handed * 1000 / f["device_rate_hz"])
        handed += frames
    f["pull_jitter_ms"] = percentile(offsets, 0.99) - percentile(offsets, 0.01)
    f["pull_gap_p99_ms"] = percentile([(b[0] - a[0]) / 1000 for a, b in zip(steady, steady[1:])], 0.99)
    f["pull_took_p99_us"] = percentile([p[2] for p in steady], 0.99)
    bins = audio["latency_bins"]
    f["tone_starts"] = int(sum(bins))
    f["audio_latency_p50_ms"] = histogram_percentile_ms(bins, 0.5)
    f["audio_latency_p99_ms"] = histogram_percentile_ms(bins, 0.99)
    for name in ("buffers", "empty_buffers", "short_buffers", "skips", "skipped_tones", "holds"):
        f[f"audio_{name}"] = int(audio[name][0])
    f["audio_ratio"] = audio["ratio"][0]
    # The sound server's requests: one device buffer each (a frame more now
    # and then, where the sink's clock, counted in whole microseconds, runs
    # a little fast), each waking the stream's thread once.
    f["requests_of_a_buffer"] = sum(1 for p in steady if p[1] in (DEVICE_BUFFER_FRAMES, DEVICE_BUFFER_FRAMES + 1))
    f["requests"] = len(steady)
    f["stream_underflows"] = int(audio["underflows"][0]) if "underflows" in audio else None
    f["stream_thread_priority"] = audio.get("stream_thread_priority", ["unknown"])[0]
    if "stream_thread_sleeps" in audio:
        ready, closed = audio["stream_thread_sleeps"]
        f["wake_ups_per_request"] = (closed - ready) / len(pulls)
    return f


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, default=ROOT / "build-perf")
    parser.add_argument("--out", type=Path, default=ROOT / "docs" / "PERFORMANCE.md")
    parser.add_argument("--quick", action="store_true", help="short window runs, for trying the script")
    parser.add_argument("--videos-only", action="store_true", help="measure the videos and rewrite their section")
    args = parser.parse_args()

    if args.videos_only:
        build(args.build, VIDEO_TARGETS)
        work = Path(tempfile.mkdtemp(prefix="quadrovex-perf-"))
        try:
            args.out.write_text(replace_section(args.out.read_text(), video_section(args.build, work)))
        finally:
            shutil.rmtree(work, ignore_errors=True)
        log(f"rewrote the videos in {args.out}")
        return

    started_at = time.monotonic()
    m_load_start = os.getloadavg()[0]
    build(args.build)
    bench = args.build / "bench"
    quadrovex = next(path for path in (args.build / "quadrovex", args.build / "host" / "quadrovex") if path.exists())
    traced = bench / "quadrovex_traced"
    work = Path(tempfile.mkdtemp(prefix="quadrovex-perf-"))
    m = {"quick": args.quick, "load_start": m_load_start}

    log("playing the long game (autopilot)")
    game_keys = work / "game.keys"
    out = subprocess.run([str(bench / "bench_game_script"), str(game_keys)], check=True, capture_output=True,
                         text=True).stdout
    played = dict(line.split() for line in out.splitlines())
    first_frame_us, end_us = int(played["first_frame_us"]), int(played["end_us"])
    m["game_s"] = end_us / 1e6
    m["first_frame_ms"] = first_frame_us // 1000
    clock = ["--clock", str(GAME_CLOCK_S)]
    headless = [str(quadrovex), "--headless", *clock, "--keys", str(game_keys)]

    log("hot paths")
    hot_json = work / "hot_paths.json"
    subprocess.run([str(bench / "bench_hot_paths"), f"--benchmark_out={hot_json}", "--benchmark_out_format=json",
                    "--benchmark_min_time=0.3"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    hot = {b["name"]: b for b in json.loads(hot_json.read_text())["benchmarks"]}
    out = subprocess.run([str(bench / "bench_wake_up"), "--benchmark_format=json"], check=True, capture_output=True,
                         text=True).stdout
    wake = json.loads(out)["benchmarks"][0]
    m["wake_up_ns"] = wake["sleeper_cpu_per_wake_up_ns"]

    log("rewinds in the long game")
    out = subprocess.run([str(bench / "bench_rewind")], check=True, capture_output=True, text=True).stdout
    m["rewind"] = {k: float(v) for k, v in (line.split() for line in out.splitlines())}

    log("headless: speed, start-up, memory")
    # The game and a program that does nothing in turn, so that both meet
    # the machine in the same state.
    runs, trues = [], []
    for _ in range(31):
        runs.append(Run(headless))
        trues.append(Run(["/bin/true"]))
    if any(r.status != 0 for r in runs):
        raise RuntimeError("the headless game did not end normally: " + runs[0].stderr)
    m["headless_wall_s"] = statistics.median(r.wall_s for r in runs)
    m["true_wall_s"] = statistics.median(r.wall_s for r in trues)
    m["headless_rss_kib"] = Run(headless, measure=True).peak_rss_kib
    starts = [Run(headless + ["--until", str(m["first_frame_ms"] + 1)]) for _ in range(31)]
    m["headless_start_s"] = statistics.median(r.wall_s for r in starts)
    m["help_rss_kib"] = Run([str(quadrovex), "--help"], measure=True).peak_rss_kib
    headless_stats = work / "headless.json"
    Run(headless + ["--stats", str(headless_stats)])
    m["headless_stats"] = json.loads(headless_stats.read_text())

    log("sound: --wav against --tones")
    wav, tones = work / "game.wav", work / "game.tones"
    m["wav_rss_kib"] = Run(headless + ["--wav", str(wav), "--tones", str(tones)], measure=True).peak_rss_kib
    out = subprocess.run([str(bench / "bench_wav_check"), str(wav), str(tones)], check=True, capture_output=True,
                         text=True).stdout
    sound = {k: float(v) for k, v in (line.split() for line in out.splitlines())}
    wav.unlink()

    xvfb, display = start_xvfb()
    runtime_dir = tempfile.mkdtemp(prefix="quadrovex-pulse-")
    os.chmod(runtime_dir, 0o700)
    pulse = start_pulseaudio(runtime_dir)
    try:
        window_env = dict(os.environ, DISPLAY=display)
        window_env.pop("QUADROVEX_RENDERER", None)
        if pulse is not None:
            window_env.update(SDL_AUDIODRIVER="pulseaudio", XDG_RUNTIME_DIR=runtime_dir, HOME=runtime_dir)
            m["audio_device"] = ("PulseAudio with a null sink at 48 kHz (the window's own stream, asked for one "
                                 f"{DEVICE_BUFFER_FRAMES}-frame buffer at a time)")
        else:
            window_env.update(SDL_AUDIODRIVER="dummy")
            m["audio_device"] = "SDL's dummy driver (pulseaudio is not installed)"

        log("window: one present per renderer")
        present_json = work / "present.json"
        subprocess.run([str(bench / "bench_present"), f"--benchmark_out={present_json}",
                        "--benchmark_out_format=json", "--benchmark_min_time=0.3"], check=True, env=window_env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        present = {b["name"].split("/")[1]: b for b in json.loads(present_json.read_text())["benchmarks"]}

        log("window: start-up")
        start_keys = work / "start.keys"
        start_keys.write_text("500 tap space\n")
        for choice, variable, renderer in (("by_cost", None, None), ("software", "QUADROVEX_RENDERER", "software"),
                                           ("sdl_software", "SDL_RENDER_DRIVER", "software")):
            env = dict(window_env)
            if renderer:
                env[variable] = renderer
            delays = []
            for i in range(5):
                trace = work / f"start-{choice}-{i}.trace"
                env["QUADROVEX_BENCH_TRACE"] = str(trace)
                run = Run([str(traced), *clock, "--keys", str(start_keys), "--until", "300"], env=env)
                delays.append((read_trace(trace)[0][0][1] * 1000 - run.start_ns) / 1e9)
            m[f"window_start_{choice}_s"] = statistics.median(delays)
        if pulse is not None:
            # The sound server stopped (SIGSTOP): it takes the window's
            # connection and never answers.
            os.kill(pulse.process.pid, signal.SIGSTOP)
            try:
                env = dict(window_env)
                delays = []
                for i in range(5):
                    trace = work / f"start-hung-{i}.trace"
                    env["QUADROVEX_BENCH_TRACE"] = str(trace)
                    run = Run([str(traced), *clock, "--keys", str(start_keys), "--until", "300"], env=env)
                    delays.append((read_trace(trace)[0][0][1] * 1000 - run.start_ns) / 1e9)
                m["window_start_server_hung_s"] = statistics.median(delays)
            finally:
                os.kill(pulse.process.pid, signal.SIGCONT)

        # Playing: from one second into the first frame on, past the start-up.
        playing_after_s = first_frame_us / 1e6 + 1
        until = ["--until", "40000"] if args.quick else []
        log("window: the game in real time, traced")
        trace = work / "game.trace"
        window_stats = work / "window.json"
        env = dict(window_env, QUADROVEX_BENCH_TRACE=str(trace))
        run = Run([str(traced), *clock, "--keys", str(game_keys), *until, "--stats", str(window_stats)], env=env,
                  measure=True, playing_after_s=playing_after_s, server=xvfb.process.pid)
        m["window_stats"] = json.loads(window_stats.read_text())
        m["pacing_wall_s"] = run.wall_s
        m["pacing_cpu_share"] = run.playing_cpu_share
        m["pacing_server_share"] = run.server_share
        m["pacing_rss_kib"] = run.peak_rss_kib
        m["pacing_stderr"] = run.stderr.strip()
        m.update(pacing_figures(trace, first_frame_us, end_us))

        m["forced_play_s"] = 10 if args.quick else 15
        if pulse is not None:
            # Every core the window may run on busy: the window on two
            # cores, a busy loop on each beside it.
            load_play_s = m["forced_play_s"] * 2
            log(f"window: {load_play_s} s of play beside a busy loop on each of its two cores")
            trace = work / "load.trace"
            load_stats = work / "load.json"
            busy = [subprocess.Popen(["taskset", "-c", core, "sh", "-c", "while :; do :; done"])
                    for core in LOAD_CORES.split(",")]
            try:
                env = dict(window_env, QUADROVEX_BENCH_TRACE=str(trace))
                Run(["taskset", "-c", LOAD_CORES, str(traced), *clock, "--keys", str(game_keys), "--until",
                     str(int((playing_after_s + load_play_s) * 1000)), "--stats", str(load_stats)], env=env)
            finally:
                for loop in busy:
                    loop.kill()
                    loop.wait()
            m["load_play_s"] = load_play_s
            m["load_stats"] = json.loads(load_stats.read_text())
            m["load"] = pacing_figures(trace, first_frame_us, end_us)

        for name, variable, renderer, audio in (("software", "QUADROVEX_RENDERER", "software", True),
                                                ("accelerated", "QUADROVEX_RENDERER", "accelerated", True),
                                                ("sdl_software", "SDL_RENDER_DRIVER", "software", True),
                                                ("silent", "QUADROVEX_RENDERER", "software", False)):
            log(f"window: {m['forced_play_s']} s of play, {variable}={renderer}" + ("" if audio else ", no audio"))
            env = dict(window_env, **{variable: renderer})
            if not audio:
                env["SDL_AUDIODRIVER"] = "none"  # no such driver: the window plays without sound
            run = Run([str(quadrovex), *clock, "--keys", str(game_keys), "--until",
                       str(int((playing_after_s + m["forced_play_s"]) * 1000))], env=env, measure=True,
                      playing_after_s=playing_after_s, server=xvfb.process.pid)
            m[f"{name}_cpu_share"] = run.playing_cpu_share
            m[f"{name}_server_share"] = run.server_share
            m[f"{name}_rss_kib"] = run.peak_rss_kib
    finally:
        if pulse is not None:
            pulse.stop()
        xvfb.stop()
        shutil.rmtree(runtime_dir, ignore_errors=True)

    videos = video_section(args.build, work)
    m["run_s"] = time.monotonic() - started_at
    m["load_end"] = os.getloadavg()[0]
    args.out.write_text(replace_section(report(m, hot, present, sound), videos) + kept_sections(args.out))
    shutil.rmtree(work, ignore_errors=True)
    log(f"wrote {args.out} in {m['run_s']:.0f} s")


def machine_line():
    cpu = "unknown CPU"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
    compiler = subprocess.run(["c++", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    sdl = subprocess.run(["sdl2-config", "--version"], capture_output=True, text=True).stdout.strip()
    commit = subprocess.run(["git", "-C", str(ROOT), "rev-parse", "--short", "HEAD"], capture_output=True,
                            text=True).stdout.strip()
    return (f"{cpu}, {os.cpu_count()} logical CPUs; Linux {platform.release()}; {compiler}; SDL {sdl}; "
            f"tree at {commit or 'unknown'} plus the working copy")


def report(m, hot, present, sound):
    def ns(name):
        b = hot[name]
        return b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]

    def mib(kib):
        return f"{kib / 1024:.1f} MiB"

    rows, misses = [], []

    def row(figure, goal, measured, ok, why):
        rows.append(f"| {figure} | {goal} | {measured} | {'met' if ok else '**missed**'} |")
        if not ok:
            misses.append(f"- **{figure}**: {why}")

    software_cpu_ms = present["software"]["cpu_time"] / 1e6
    accelerated_cpu_ms = present["accelerated"]["cpu_time"] / 1e6

    speed = m["game_s"] / m["headless_wall_s"]
    row("Headless speed, whole process (virtual s of play per wall s)", "≥ 40,000", f"{speed:,.0f}",
        speed >= 40000,
        f"{speed:,.0f} against 40,000: a run of the game takes {m['headless_wall_s'] * 1000:.2f} ms from spawning "
        f"the process to its exit, of which {m['headless_start_s'] * 1000:.2f} ms go to starting it and the "
        f"game's first seconds (see the start-up figure) and {ns('BM_HeadlessGame') / 1e6:.2f} ms to the whole "
        f"game in process (the hot paths); the spawning alone, of a program that does nothing "
        f"(`/bin/true`, run in turn with the game), takes {m['true_wall_s'] * 1000:.2f} ms here. Less that, the "
        f"program's own part runs at {m['game_s'] / (m['headless_wall_s'] - m['true_wall_s']):,.0f} x. On this "
        f"virtual machine a process's start is slow and varies by half from one minute to the next with the "
        f"host's state: each page the process touches first, and each cpuid the C library's start-up asks, "
        f"costs microseconds.")
    speed = hot["BM_HeadlessGame"]["times_real_time"]
    row("Headless speed, in process (`run_headless`)", "≥ 40,000", f"{speed:,.0f}", speed >= 40000,
        "the frame loop itself is slower than the goal; see the hot paths.")

    ratio = m["pacing_ratio"]
    row("Window pacing: wall duration / virtual duration", "1.000 ± 0.2 %",
        f"{ratio:.5f} ({(ratio - 1) * 100:+.3f} %) over {m['traced_virtual_s']:.0f} s", abs(ratio - 1) <= 0.002,
        "the window's clock does not follow the wall.")
    shown = m["window_stats"]["present"]
    lateness = shown["lateness_ms"]
    p99 = lateness["p99"]
    timing = ("the renderer waits for the display's refresh (vsync): presents land on refreshes"
              if shown["vsync"] else
              f"no vsync: each present is started {shown['lead_ms']:.2f} ms ahead of its instant (the cost learnt at "
              f"run time) so that it ends at it")
    row("Present lateness, 99th percentile (the window's own --stats)", "< 1 ms",
        f"{p99:.1f} ms (median {lateness['p50']:.1f} ms, worst {lateness['max']:.1f} ms; {shown['count']} presents; "
        f"{timing})", p99 < 1,
        f"{p99:.1f} ms against 1 ms ({timing}). `SDL_RenderPresent` alone takes "
        f"{m['present_call_p50_us'] / 1000:.2f} ms at the median and {m['present_call_p99_us'] / 1000:.2f} ms at "
        f"the 99th percentile here (the trace), the software renderer handing a 960 x 720 picture to the X "
        f"server. What is left is the wake-up: a sleep that ends late by more than the lead (the machine's load, "
        f"the scheduler) delays the frame's present by as much.")
    drift = m.get("late_drift_us_per_min")
    if drift is not None:
        change_ms = drift * m["late_drift_span_s"] / 60 / 1000
        row("Present lateness, drift", "none (under 0.5 ms over the run)",
            f"{drift:+.1f} µs per minute ({change_ms:+.3f} ms over {m['late_drift_span_s']} s of play; median "
            f"lateness {m['late_first_bin_us'] / 1000:.2f} ms in the first 10 s, "
            f"{m['late_last_bin_us'] / 1000:.2f} ms in the last)", abs(change_ms) < 0.5,
            "the lateness grows over the run: the window's clock slips against the wall.")

    presents_per_s = m["presents"] / m["traced_virtual_s"]

    wake_ups_per_s = RATE_HZ / DEVICE_BUFFER_FRAMES
    wake_ups_share = wake_ups_per_s * m["wake_up_ns"] / 1e9

    def cpu_why(share):
        presenting = presents_per_s * software_cpu_ms / 10
        audio = m["software_cpu_share"] - m["silent_cpu_share"]
        return (f"{share * 100:.2f} % against 3 %. Where it goes, from the runs here: presenting, "
                f"{presents_per_s:.0f} presents a second on average over the game (the trace) at "
                f"{software_cpu_ms:.2f} ms of CPU each through the software renderer (hot paths), about "
                f"{presenting:.1f} % of a core; the audio device, {audio * 100:.1f} % (the same play with no audio "
                f"device takes {m['silent_cpu_share'] * 100:.2f} %): the window's own stream is asked for one "
                f"{DEVICE_BUFFER_FRAMES}-frame buffer at a time, and its thread wakes about {wake_ups_per_s:.0f} "
                f"times a second, once for each buffer (the samples go with the stream's messages, not in a block "
                f"of shared memory that the server would hand back in a message of its own); a thread woken "
                f"from sleep costs this machine {m['wake_up_ns'] / 1000:.0f} µs "
                f"of CPU (hot paths), so the wake-ups alone take {wake_ups_share * 100:.1f} % (a machine that "
                f"wakes a thread in 5 µs would spend {wake_ups_per_s * 5e-6 * 100:.1f} %); the rest, about "
                f"{(m['silent_cpu_share'] * 100 - presenting):.1f} %, is the window's own loop (pumping events, "
                f"rendering the screen to see whether it changed, waking at each wait's end: it sleeps until "
                f"something is due) and the X client. The "
                f"game and the machine take a thousandth of it (hot paths).")

    share = m["pacing_cpu_share"]
    row("CPU playing in the window, renderer chosen by cost (share of one core)", "< 3 %",
        f"{share * 100:.2f} % (the X server {m['pacing_server_share'] * 100:.2f} % more)", share < 0.03,
        cpu_why(share))
    for renderer in ("software", "accelerated"):
        share = m[f"{renderer}_cpu_share"]
        row(f"CPU playing in the window, {renderer} renderer forced", "< 3 %",
            f"{share * 100:.2f} % (the X server {m[f'{renderer}_server_share'] * 100:.2f} % more)", share < 0.03,
            f"{share * 100:.2f} % against 3 %: under Xvfb the accelerated renderer is OpenGL drawn by Mesa's "
            f"llvmpipe on the CPU, {accelerated_cpu_ms / software_cpu_ms:.0f} times the CPU of a software present "
            f"(hot paths). This is the path the window avoids when it finds a software OpenGL; on a real GPU it "
            f"is the cheap one." if renderer == "accelerated" else
            f"{share * 100:.2f} % against 3 %: the renderer chosen by cost under Xvfb, where it goes is told above."
            if m["pacing_cpu_share"] >= 0.03 else cpu_why(share))

    rss = m["pacing_rss_kib"]
    row("Peak resident size, window (renderer chosen by cost)", "< 40 MB", mib(rss), rss < 40 * 1024,
        f"{mib(rss)} against 40 MB, although the software renderer alone stays at {mib(m['software_rss_kib'])}: "
        f"the X server offered direct rendering, so the window created the accelerated renderer to learn what "
        f"it is, which loads the GL driver; under Xvfb it can tell without.")
    share = m["sdl_software_cpu_share"]
    rss = m["sdl_software_rss_kib"]
    row("Window with SDL_RENDER_DRIVER=software: CPU playing, peak resident size", "as the software renderer",
        f"{share * 100:.2f} % of a core, {mib(rss)} (QUADROVEX_RENDERER=software: "
        f"{m['software_cpu_share'] * 100:.2f} %, {mib(m['software_rss_kib'])})",
        share < m["software_cpu_share"] * 1.25 + 0.005 and rss < m["software_rss_kib"] * 1.25,
        f"SDL's variable costs more than the window's own software path: it is not taken the same way.")
    rss = m["software_rss_kib"]
    row("Peak resident size, window (software renderer forced)", "< 40 MB", mib(rss), rss < 40 * 1024,
        f"{mib(rss)} against 40 MB.")
    rss = m["accelerated_rss_kib"]
    row("Peak resident size, window (accelerated renderer forced)", "< 40 MB", mib(rss), rss < 40 * 1024,
        f"{mib(rss)} against 40 MB: Mesa's llvmpipe driver, LLVM and the driver's threads and buffers; on a GPU "
        f"the driver's own size takes their place.")
    rss = m["headless_rss_kib"]
    row("Peak resident size, headless", "< 8 MB", mib(rss), rss < 8 * 1024,
        f"{mib(rss)} against 8 MB. `quadrovex --help`, which runs nothing, peaks at {mib(m['help_rss_kib'])}: the "
        f"C library and the program's own pages; the machine and the whole run add "
        f"{(rss - m['help_rss_kib']) / 1024:.1f} MiB.")
    rss = m["wav_rss_kib"]
    row(f"Peak resident size, headless with --wav ({m['game_s']:.0f} s of sound)", "< 8 MB", mib(rss),
        rss < 8 * 1024,
        f"{mib(rss)} against 8 MB: the sound is rendered and written a piece at a time, so this is the plain "
        f"headless figure and the pieces' buffers.")

    row("Tone lengths against their virtual durations", "within 1 sample",
        f"{sound['length_checked']:.0f} of {sound['tones_audible']:.0f} tones measured, worst "
        f"{sound['length_worst_error_samples']:.3f} samples off",
        sound["length_over_one_sample"] == 0 and sound["length_checked"] == sound["tones_audible"],
        f"{sound['length_over_one_sample']:.0f} tones off by more than a sample, "
        f"{sound['tones_audible'] - sound['length_checked']:.0f} not measurable.")
    row("Tone frequencies against 1193181 / divisor", "within 0.1 %",
        f"{sound['frequency_checked']:.0f} tones with three or more zero crossings, worst "
        f"{sound['frequency_worst_error_ppm']:.0f} ppm", sound["frequency_over_0_1_percent"] == 0,
        f"{sound['frequency_over_0_1_percent']:.0f} tones off pitch by more than 0.1 %.")
    row("Largest step next to a gate change against the square's own", "no larger",
        f"{sound['gate_step_max']:.0f} against {sound['square_step_max']:.0f} (polyBLEP bound "
        f"{sound['square_step_bound']:.0f} at amplitude {sound['amplitude']:.0f})", sound["clicks"] == 0,
        "a tone's edge makes a harder step than the band-limited square: a click.")

    latency = m["audio_latency_p99_ms"]
    buffer_ms = DEVICE_BUFFER_FRAMES * 1000 / RATE_HZ
    row("Audio latency: a sound() call to its first sample handed to the device", "≤ 5.3 ms",
        f"{m['audio_latency_p50_ms']:.1f} ms median, {latency:.1f} ms 99th percentile ({m['tone_starts']} tones; "
        f"{m['audio_skipped_tones']} more due before the device's first request, {m['device_start_ms']:.0f} ms "
        f"after the window's clock started, were jumped over)",
        latency <= 5.34,
        f"{latency:.1f} ms against 5.3 ms. The device's callback renders the sound up to the wall's instant, so a "
        f"tone's first sample goes to the device in the first request after the tone is due: within one buffer "
        f"({buffer_ms:.1f} ms) when the requests come steadily. They do not quite: the sound server asked every "
        f"{m['pull_gap_p99_ms']:.1f} ms or sooner at the 99th percentile, straying over "
        f"{m['pull_jitter_ms']:.1f} ms (1st to 99th percentile) from its own steady schedule, and a request "
        f"that comes late hands its tone over late by as much (the callback itself takes "
        f"{m['pull_took_p99_us']} µs at the 99th percentile). The sound is rendered only as far as it is final, "
        f"so the window cannot hand it over sooner without guessing the program's next tone.")
    empty = m["audio_empty_buffers"] + m["audio_short_buffers"]
    row("Empty device buffers while playing", "none",
        f"{m['audio_empty_buffers']} requests after the device had played all it had, {m['audio_short_buffers']} "
        f"filled short because the program was behind the wall, of {m['audio_buffers']}", empty == 0,
        f"{m['audio_empty_buffers']} times the device, if it plays at the wall's rate, had played every frame it "
        f"was given more than half a buffer before it asked again (the sound server was late), and "
        f"{m['audio_short_buffers']} requests found the speaker's log not final up to the wall (the program "
        f"behind: a stall of the host).")
    if m.get("wake_ups_per_request") is not None:
        wake = m["wake_ups_per_request"]
        whole = m["requests_of_a_buffer"] >= 0.99 * m["requests"]
        row("The sound server's requests: one buffer each, one wake-up of the stream's thread each, the sink "
            "never empty", "≥ 99 %, at most 1.25, none",
            f"{m['requests_of_a_buffer']} of {m['requests']} requests of {DEVICE_BUFFER_FRAMES} frames (or one "
            f"more); {wake:.2f} wake-ups a request; {m['stream_underflows']} underflows",
            whole and wake <= 1.25 and m["stream_underflows"] == 0,
            f"{m['requests'] - m['requests_of_a_buffer']} requests of another size, {wake:.2f} wake-ups a "
            f"request, {m['stream_underflows']} times the sink found the stream empty: the server asked in other "
            f"pieces, or the stream's thread woke for more than the requests, or it was held past the buffer.")
    realigned = m["audio_skips"] + m["audio_holds"]
    row("Device against the wall: drift", "none: no skip or hold once playing, the rate followed",
        f"the device took {m['device_rate_hz']:.0f} frames a second; the sound read at {m['audio_ratio']:.5f} "
        f"samples a frame at the end; {m['audio_skips']} skips, {m['audio_holds']} holds after the start",
        realigned == 0,
        f"the sound had to jump to the wall {realigned} times: the device or the host stalled for more than "
        f"21 ms.")

    if "load" in m:
        load, audio = m["load"], m["load_stats"]["audio"]
        p99 = audio["latency_ms"]["p99"]
        row(f"Under load: {m['load_play_s']} s of play, a busy loop on each of the window's two cores",
            "0 empty or short buffers, sound latency ≤ 5.3 ms at the 99th percentile",
            f"{audio['empty_buffers']} empty and {audio['short_buffers']} short of {load['audio_buffers']} requests, "
            f"{load['stream_underflows']} underflows, latency {p99:.1f} ms at the 99th percentile; the stream's "
            f"thread {load['stream_thread_priority']}",
            audio["empty_buffers"] == 0 and audio["short_buffers"] == 0 and p99 <= 5.34,
            f"the stream's thread ({load['stream_thread_priority']}: see host/window/audio_priority.h) or the "
            f"program was held past a buffer beside the busy loops.")
    start = m["window_start_by_cost_s"] * 1000
    row("Window start-up: process start to the first presented frame", "< 100 ms",
        f"{start:.0f} ms ({m['window_start_software_s'] * 1000:.0f} ms with QUADROVEX_RENDERER=software, "
        f"{m['window_start_sdl_software_s'] * 1000:.0f} ms with SDL_RENDER_DRIVER=software)",
        max(start, m["window_start_sdl_software_s"] * 1000) < 100,
        f"{start:.0f} ms against 100 ms: starting SDL's video and opening the window take it (the audio device "
        f"opens beside it, and after the first picture).")
    if "window_start_server_hung_s" in m:
        start = m["window_start_server_hung_s"] * 1000
        row("Window start-up with the sound server stopped (SIGSTOP)", "< 100 ms", f"{start:.0f} ms", start < 100,
            f"{start:.0f} ms against 100 ms: something of the start-up waited for the sound server.")
    start = m["headless_start_s"] * 1000
    row("Headless start-up: process start to the first frame of the loop (wall)", "< 3 ms", f"{start:.2f} ms",
        start < 3,
        f"{start:.2f} ms against 3 ms. The run itself, power-on to the first frame, takes "
        f"{ns('BM_PowerOnToFirstFrame') / 1e6:.2f} ms in process (below); the rest is the system starting a "
        f"process, which takes {m['true_wall_s'] * 1000:.2f} ms for `/bin/true` here, and the program's own "
        f"loading (no window library is loaded: tests/host/headless_libraries_test.sh).")
    start = ns("BM_PowerOnToFirstFrame") / 1e6
    row("Headless power-on to the first frame, in process", "< 20 ms", f"{start:.2f} ms", start < 20,
        "the story, fades and jingle take longer than the goal to compute.")

    rewind = m["rewind"]
    for length, key, goal_ms, goal in (("10 minutes", "ten_minutes_ms", 1000 / 70, "≤ 14.3 ms (one refresh)"),
                                       ("an hour", "hour_ms", 50, "≤ 50 ms")):
        row(f"Rewind: Backspace to the first present of the rewound instant, {length} of play", goal,
            f"{rewind[key]:.1f} ms (the long game's {rewind['played_s']:.0f} s: {rewind['median_ms']:.2f} ms median, "
            f"{rewind['most_ms']:.2f} ms at most, of {rewind['rewinds']:.0f}; no checkpoints)",
            rewind[key] <= goal_ms,
            f"{rewind[key]:.1f} ms against {goal_ms:.1f} ms: replaying the course from power-on takes it; "
            f"checkpoints of the machine would shorten it.")

    frame_ns = 1e9 / 70
    hot_rows = [
        ("A mode 13h screen through the DAC (`render_screen`, 320 x 200)", ns("BM_RenderMode13h"), frame_ns,
         "of a 70 Hz frame"),
        ("A text-mode screen drawn (`render_screen`, 720 x 400)", ns("BM_RenderText"), frame_ns,
         "of a 70 Hz frame"),
        ("One second of speaker sound (`SpeakerSynth::render`, tones throughout)", ns("BM_SynthOneSecond"), 1e9,
         "of a second"),
        ("One game frame (`run_frame` in the long game, mean)", ns("BM_GameFrame/manual_time"), 50e6,
         "of a 50 ms frame"),
        ("Power-on to the first frame (`run_headless`)", ns("BM_PowerOnToFirstFrame"), m["first_frame_ms"] * 1e6,
         f"of its {m['first_frame_ms'] / 1000:.1f} s of virtual time"),
        ("The whole game headless (`run_headless`)", ns("BM_HeadlessGame"), m["game_s"] * 1e9,
         f"of its {m['game_s']:.0f} s of virtual time"),
        ("A thread asleep in poll() woken through a pipe, as the sound thread is: the woken thread's CPU for "
         "each wake-up (the machine's own cost, `bench/wake_up.cpp`)", m["wake_up_ns"],
         1e9 / wake_ups_per_s, "of a core, at one a device buffer"),
    ]
    for renderer in ("software", "accelerated"):
        b = present[renderer]
        hot_rows.append((f"One present in the window, {renderer} renderer (CPU of all threads "
                         f"{b['cpu_time'] / 1e6:.2f} ms)", b["real_time"], frame_ns, "of a 70 Hz frame"))

    def fmt_ns(value):
        if value >= 1e6:
            return f"{value / 1e6:.2f} ms"
        if value >= 1e3:
            return f"{value / 1e3:.2f} µs"
        return f"{value:.0f} ns"

    lines = [
        "# Performance and fidelity",
        "",
        f"Generated by `tools/perf-report.py` in one run ({m['run_s']:.0f} s"
        + (", with --quick: shortened window runs" if m["quick"] else "") + ") on "
        + datetime.date.today().isoformat() + "; do not edit by hand.",
        "",
        "Machine: " + machine_line() + f"; load average {m['load_start']:.1f} when the run began, "
        f"{m['load_end']:.1f} when it ended" + (" (other work ran beside the measurements, and the timing "
                                                 "figures carry it)" if max(m["load_start"], m["load_end"]) > 2
                                                else "") + ".",
        "",
        "## Figures and goals",
        "",
        "| Figure | Goal | Measured | |",
        "|---|---|---|---|",
        *rows,
        "",
        "## Goals missed, by how much and why",
        "",
        *(misses or ["None."]),
        "",
        "## Hot paths",
        "",
        "Google Benchmark (`bench/hot_paths.cpp`, `bench/present.cpp`, `bench/wake_up.cpp`), wall time per call "
        "unless the path says otherwise, and as a share of the time it has to fit in: the shares are what to "
        "compare between machines.",
        "",
        "| Path | Time | Share |",
        "|---|---|---|",
        *(f"| {name} | {fmt_ns(value)} | {value / budget * 100:.3g} % {what} |"
          for name, value, budget, what in hot_rows),
        "",
        "## How each figure is taken",
        "",
        f"- The long game: the tests' autopilot plays a whole game, aiming to score, and its keys become a key "
        f"script (`bench/played_game.cpp`): {m['game_s']:.1f} s of virtual time, its first frame at "
        f"{m['first_frame_ms']} ms, `--clock {GAME_CLOCK_S}`.",
        "- Headless speed: the game's virtual duration over the median wall time of 31 runs of "
        "`quadrovex --headless`, process start to exit (loading the binary and its libraries included), each "
        "followed by a run of `/bin/true`, whose median is the machine's cost of spawning any program; and "
        "in process, `run_headless` in a benchmark.",
        f"- Headless start-up: the median of 31 runs cut by `--until {m['first_frame_ms'] + 1}`, which ends the "
        "run at the first frame's delay: loading, power-on, the story and its key, the fades, the jingle, one "
        "frame.",
        "- Window: a private Xvfb (1280 x 1024, 24 bits), the window at its default size (960 x 720). The whole "
        "game is replayed in real time by `quadrovex_traced`, the same program with a trace of its presents and "
        "audio device linked in (`bench/present_trace.cpp`, through the linker's `--wrap`; nothing else changes). "
        f"Audio device: {m['audio_device']}.",
        "- Pacing: the wall time from virtual 0 to the last present over the virtual time of that present. "
        "Lateness: a present's wall instant less the wall instant its virtual time is due at. The window maps "
        "virtual 0 onto the wall when its host is built (the audio device opens beside it, on its own thread); "
        "the trace takes that instant. The first present, the window's start-up, is left out. Drift: the straight line through "
        "the median lateness of each 10 s of play.",
        f"- CPU: user plus system time of the process (every thread) over wall time, from one second into the "
        f"first frame to the end, so that start-up is left out; the X server's CPU over the same span, from "
        f"/proc, beside it. The forced renderers (`QUADROVEX_RENDERER`, and SDL's `SDL_RENDER_DRIVER`) play "
        f"{m['forced_play_s']} s of the game "
        f"with the real `quadrovex`. Peak resident size: the kernel's maximum resident set of the process, from "
        f"`/usr/bin/time`, in MiB.",
        "- Audio: the window's own figures (`PulledSoundStats`, read by the trace when the device closes). "
        "Latency: for every tone of the run, from the wall instant its sound() call is due at to the device's "
        f"request that takes its first sample, in 0.1 ms bins; the device then plays that buffer, "
        f"{DEVICE_BUFFER_FRAMES} frames, so "
        "each sample plays one buffer after its instant. The buffer is 5 ms rather than the 5.33 ms of 256 frames: "
        "a tone's latency is spread evenly over one request period, whose own 99th percentile is 99 % of the "
        "period, and the requests of a sound server stray by some tenths of a millisecond; the 0.3 ms between "
        "the two is room for that. Empty buffers: requests that came more than half a "
        "buffer after the device, at the wall's rate, had played all it was given; short ones: requests the "
        "final log did not cover. The device's rate: frames taken over the wall time of its requests. The null "
        "sink wakes about every 2 s while idle, so its first request after the stream's own at opening comes "
        "late; "
        "the sound meets the wall there (the tones due before are jumped over and counted apart), and that "
        "first jump is not counted among the skips. The sound server's requests: their sizes from the trace, "
        "the sink's underflows as the stream's callback is told them, and the wake-ups of the stream's thread "
        "from its count of voluntary context switches in /proc between the stream's start and its end, over "
        "the requests it served.",
        "- Sound: a headless run of the whole game with `--wav` and `--tones`, measured by `bench/wav_check.cpp`: "
        "tone edges from the silence around them or, where tones join, from the square's phase (a tone starts "
        "high, so its first edge is half a period after its call); frequencies from zero crossings placed on "
        "the band-limited edge's own shape; the steps next to a gate change against the square's own (at most "
        "1.5 x the amplitude with the two-sample polyBLEP).",
        "- Window start-up: the median of 5 runs from the instant the process is spawned to the first present "
        "returning (the story screen); with the sound server stopped too (SIGSTOP: it takes the window's "
        "connection and never answers).",
        f"- Under load: the traced window on cores {LOAD_CORES} alone (`taskset`), beside a busy loop (`sh`) on "
        "each of them, plays the long game from its start; its own --stats give the buffers and the latency, "
        "the trace the sink's underflows and the priority the stream's thread got "
        "(`host/window/audio_priority.h`).",
        "- Rewinds: `bench/rewind.cpp` plays the long game on the paced clock against a wall that moves only when "
        "the pacing sleeps, presses Backspace at its end and again at each landing (15 rewinds, 5 s further back "
        "each), and times each from the key to the first present of the rewound instant (the picture rendered "
        "as the window does): power-on, the course replayed without pacing, the render. A game ends when its "
        "phases do, so the figures for 10 minutes and an hour are the median cost of a second of play "
        "measured, times those lengths: the cost of a replay grows with its course.",
    ]
    if m["pacing_stderr"]:
        lines += ["", "The traced window run wrote on standard error:", "", "```", m["pacing_stderr"], "```"]
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    main()
