"""What the report measures of the window under a private Xvfb and sound
server: one present per renderer, the start-up, the whole game traced in
real time, the game under load, and shorter plays of each renderer."""

import json
import os
import signal
import statistics
import subprocess

from perf_report.measure_headless import CLOCK
from perf_report.processes import Run, log
from perf_report.trace import pacing_figures, read_trace

LOAD_CORES = "0,1"


def presents(bench, work, env, m):
    log("window: one present per renderer")
    out = work / "present.json"
    subprocess.run([str(bench / "bench_present"), f"--benchmark_out={out}", "--benchmark_out_format=json",
                    "--benchmark_min_time=0.3"], check=True, env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    m["present"] = {b["name"].split("/")[1]: b for b in json.loads(out.read_text())["benchmarks"]}


def start_delay_s(traced, work, env, name):
    """The median of 5 runs from spawning the window to its first present."""
    keys = work / "start.keys"
    keys.write_text("500 tap space\n")
    delays = []
    for i in range(5):
        trace = work / f"start-{name}-{i}.trace"
        run = Run([str(traced), *CLOCK, "--keys", str(keys), "--until", "300"],
                  env=dict(env, QUADROVEX_BENCH_TRACE=str(trace)))
        delays.append((read_trace(trace)[0][0][1] * 1000 - run.start_ns) / 1e9)
    return statistics.median(delays)


def start_up(traced, work, env, pulse, m):
    log("window: start-up")
    for choice, variable in (("by_cost", None), ("software", "QUADROVEX_RENDERER"),
                             ("sdl_software", "SDL_RENDER_DRIVER")):
        m[f"window_start_{choice}_s"] = start_delay_s(traced, work, dict(env, **({variable: "software"}
                                                                                  if variable else {})), choice)
    if pulse is not None:
        # The sound server stopped (SIGSTOP): it takes the window's
        # connection and never answers.
        os.kill(pulse.process.pid, signal.SIGSTOP)
        try:
            m["window_start_server_hung_s"] = start_delay_s(traced, work, env, "hung")
        finally:
            os.kill(pulse.process.pid, signal.SIGCONT)


def traced_game(traced, keys, work, env, servers, quick, m):
    """The whole game in real time, traced; CPU from a second into the
    first frame on, the servers' beside it."""
    log("window: the game in real time, traced")
    trace, stats = work / "game.trace", work / "window.json"
    until = ["--until", "40000"] if quick else []
    run = Run([str(traced), *CLOCK, "--keys", str(keys), *until, "--stats", str(stats)],
              env=dict(env, QUADROVEX_BENCH_TRACE=str(trace)), measure=True,
              playing_after_s=m["playing_after_s"], servers=servers)
    m["window_stats"] = json.loads(stats.read_text())
    m["pacing_wall_s"] = run.wall_s
    m["pacing_cpu_share"] = run.playing_cpu_share
    m["pacing_server_share"] = run.server_shares["x"]
    m["pacing_sound_server_share"] = run.server_shares.get("sound")
    m["pacing_rss_kib"] = run.peak_rss_kib
    m["pacing_stderr"] = run.stderr.strip()
    m.update(pacing_figures(trace, m["first_frame_us"], m["end_us"]))


def under_load(traced, keys, work, env, quick, m):
    """The whole game (with --quick, a part) on two cores, a busy loop on
    each of them beside it."""
    m["load_play_s"] = 2 * m["forced_play_s"] if quick else m["game_s"] - m["playing_after_s"]
    log(f"window: {m['load_play_s']:.0f} s of play beside a busy loop on each of its two cores")
    trace, stats = work / "load.trace", work / "load.json"
    busy = [subprocess.Popen(["taskset", "-c", core, "sh", "-c", "while :; do :; done"])
            for core in LOAD_CORES.split(",")]
    try:
        Run(["taskset", "-c", LOAD_CORES, str(traced), *CLOCK, "--keys", str(keys), "--until",
             str(int((m["playing_after_s"] + m["load_play_s"]) * 1000)), "--stats", str(stats)],
            env=dict(env, QUADROVEX_BENCH_TRACE=str(trace)))
    finally:
        for loop in busy:
            loop.kill()
            loop.wait()
    m["load_stats"] = json.loads(stats.read_text())
    m["load"] = pacing_figures(trace, m["first_frame_us"], m["end_us"])


def forced_renderers(quadrovex, keys, env, servers, m):
    for name, variable, renderer, audio in (("software", "QUADROVEX_RENDERER", "software", True),
                                            ("accelerated", "QUADROVEX_RENDERER", "accelerated", True),
                                            ("sdl_software", "SDL_RENDER_DRIVER", "software", True),
                                            ("silent", "QUADROVEX_RENDERER", "software", False)):
        log(f"window: {m['forced_play_s']} s of play, {variable}={renderer}" + ("" if audio else ", no audio"))
        run_env = dict(env, **{variable: renderer})
        if not audio:
            run_env["SDL_AUDIODRIVER"] = "none"  # no such driver: the window plays without sound
        run = Run([str(quadrovex), *CLOCK, "--keys", str(keys), "--until",
                   str(int((m["playing_after_s"] + m["forced_play_s"]) * 1000))], env=run_env, measure=True,
                  playing_after_s=m["playing_after_s"], servers=servers)
        if not hasattr(run, "playing_cpu_share"):
            m[f"{name}_ended"] = run.stderr.strip() or f"status {run.status}"
            continue
        m[f"{name}_cpu_share"] = run.playing_cpu_share
        m[f"{name}_server_share"] = run.server_shares["x"]
        m[f"{name}_sound_server_share"] = run.server_shares.get("sound")
        m[f"{name}_rss_kib"] = run.peak_rss_kib
