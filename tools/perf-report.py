#!/usr/bin/env python3
"""Measures Quadrovex on this machine and writes docs/PERFORMANCE.md.

    tools/perf-report.py [--build DIR] [--out FILE] [--quick] [--videos-only]

Builds a Release tree (build-perf at the root by default), then in one go:
the hot-path benchmarks (bench_hot_paths, bench_wake_up, and bench_present
under Xvfb), the headless runner over a long scripted game (speed,
start-up, memory), the sound of that game from --wav against its speaker
log, and the window under Xvfb: a replay of the whole game traced for
pacing and audio, the whole game again under load, shorter runs of each
renderer for CPU and memory, and the window's stream at other request
sizes for the sound server's share; and the long game made into each kind
of video on two cores. --quick shortens the window runs (for trying the
script, not for the report); --videos-only measures the videos alone and
rewrites just their section of the report.

The window's audio needs a device that plays at the true sample rate; when
pulseaudio is installed the script starts one with a null sink, otherwise it
falls back to SDL's dummy driver, which takes samples about 3 % too fast.
Everything started here (Xvfb, pulseaudio) is stopped by its process id.
The measuring is in tools/perf_report/, one module a job.
"""

import argparse
import os
import shutil
import tempfile
import time
from pathlib import Path

from perf_report import measure_headless, measure_window, stream_trade
from perf_report.page import report
from perf_report.processes import ROOT, build, log, start_pulseaudio, start_xvfb
from perf_report.trace import DEVICE_BUFFER_FRAMES
from perf_report.videos import kept_sections, replace_section, video_section

TARGETS = ["quadrovex", "quadrovex-window", "bench_game_script", "bench_hot_paths", "bench_wake_up", "bench_rewind",
           "bench_wav_check", "quadrovex_traced", "bench_present", "bench_video", "bench_stream_cost", "bench_resampler_delay"]
VIDEO_TARGETS = ["quadrovex", "bench_game_script", "bench_video"]


def window_figures(build_dir, quadrovex, keys, work, quick, m):
    """Everything measured under the private Xvfb and sound server."""
    bench = build_dir / "bench"
    traced = bench / "quadrovex_traced"
    xvfb, display = start_xvfb()
    runtime_dir = tempfile.mkdtemp(prefix="quadrovex-pulse-")
    os.chmod(runtime_dir, 0o700)
    pulse = start_pulseaudio(runtime_dir)
    try:
        env = dict(os.environ, DISPLAY=display)
        env.pop("QUADROVEX_RENDERER", None)
        servers = {"x": xvfb.process.pid}
        if pulse is not None:
            env.update(SDL_AUDIODRIVER="pulseaudio", XDG_RUNTIME_DIR=runtime_dir, HOME=runtime_dir)
            servers["sound"] = pulse.process.pid
            m["audio_device"] = ("PulseAudio with a null sink at 48 kHz (the window's own stream, asked for one "
                                 f"{DEVICE_BUFFER_FRAMES}-frame buffer at a time)")
        else:
            env.update(SDL_AUDIODRIVER="dummy")
            m["audio_device"] = "SDL's dummy driver (pulseaudio is not installed)"
        measure_window.presents(bench, work, env, m)
        measure_window.start_up(traced, work, env, pulse, m)
        # Playing: from one second into the first frame on, past the start-up.
        m["playing_after_s"] = m["first_frame_us"] / 1e6 + 1
        m["forced_play_s"] = 10 if quick else 15
        measure_window.traced_game(traced, keys, work, env, servers, quick, m)
        if pulse is not None:
            measure_window.under_load(traced, keys, work, env, quick, m)
            stream_trade.measure(bench, env, pulse.process.pid, quick, m)
        measure_window.forced_renderers(quadrovex, keys, env, servers, m)
    finally:
        if pulse is not None:
            pulse.stop()
        xvfb.stop()
        shutil.rmtree(runtime_dir, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, default=ROOT / "build-perf")
    parser.add_argument("--out", type=Path, default=ROOT / "docs" / "PERFORMANCE.md")
    parser.add_argument("--quick", action="store_true", help="short window runs, for trying the script")
    parser.add_argument("--videos-only", action="store_true", help="measure the videos and rewrite their section")
    args = parser.parse_args()
    work = Path(tempfile.mkdtemp(prefix="quadrovex-perf-"))
    try:
        if args.videos_only:
            build(args.build, VIDEO_TARGETS)
            args.out.write_text(replace_section(args.out.read_text(), video_section(args.build, work)))
            log(f"rewrote the videos in {args.out}")
            return
        started_at = time.monotonic()
        m = {"quick": args.quick, "load_start": os.getloadavg()[0]}
        build(args.build, TARGETS)
        bench = args.build / "bench"
        quadrovex = next(p for p in (args.build / "quadrovex", args.build / "host" / "quadrovex") if p.exists())
        keys = measure_headless.long_game(bench, work, m)
        measure_headless.hot_paths(bench, work, m)
        measure_headless.rewinds(bench, m)
        measure_headless.resampler(bench, m)
        measure_headless.headless(quadrovex, keys, work, m)
        measure_headless.game_sound(quadrovex, bench, keys, work, m)
        window_figures(args.build, quadrovex, keys, work, args.quick, m)
        videos = video_section(args.build, work)
        m["run_s"] = time.monotonic() - started_at
        m["load_end"] = os.getloadavg()[0]
        args.out.write_text(replace_section(report(m), videos) + kept_sections(args.out))
        log(f"wrote {args.out} in {m['run_s']:.0f} s")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
