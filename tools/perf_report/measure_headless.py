"""What the report measures without a window: the long game's key script,
the hot paths, the rewinds, the headless runner and the game's sound."""

import json
import statistics
import subprocess

from perf_report.processes import Run, log

GAME_CLOCK_S = 1_000_000_000
CLOCK = ["--clock", str(GAME_CLOCK_S)]


def long_game(bench, work, m):
    """The autopilot's key script of a whole game; its first frame and end."""
    log("playing the long game (autopilot)")
    keys = work / "game.keys"
    out = subprocess.run([str(bench / "bench_game_script"), str(keys)], check=True, capture_output=True,
                         text=True).stdout
    played = dict(line.split() for line in out.splitlines())
    m["first_frame_us"], m["end_us"] = int(played["first_frame_us"]), int(played["end_us"])
    m["game_s"] = m["end_us"] / 1e6
    m["first_frame_ms"] = m["first_frame_us"] // 1000
    return keys


def hot_paths(bench, work, m):
    log("hot paths")
    hot_json = work / "hot_paths.json"
    subprocess.run([str(bench / "bench_hot_paths"), f"--benchmark_out={hot_json}", "--benchmark_out_format=json",
                    "--benchmark_min_time=0.3"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    m["hot"] = {b["name"]: b for b in json.loads(hot_json.read_text())["benchmarks"]}
    out = subprocess.run([str(bench / "bench_wake_up"), "--benchmark_format=json"], check=True, capture_output=True,
                         text=True).stdout
    m["wake_up_ns"] = json.loads(out)["benchmarks"][0]["sleeper_cpu_per_wake_up_ns"]


def rewinds(bench, m):
    log("rewinds in the long game")
    out = subprocess.run([str(bench / "bench_rewind")], check=True, capture_output=True, text=True).stdout
    m["rewind"] = {k: float(v) for k, v in (line.split() for line in out.splitlines())}


def resampler(bench, m):
    """What libsamplerate would add to the window's sound (bench/resampler_delay.cpp)."""
    out = subprocess.run([str(bench / "bench_resampler_delay")], check=True, capture_output=True, text=True).stdout
    m["resampler"] = {k: float(v) for k, v in (line.split() for line in out.splitlines())}


def headless(quadrovex, keys, work, m):
    log("headless: speed, start-up, memory")
    run = [str(quadrovex), "--headless", *CLOCK, "--keys", str(keys)]
    # The game and a program that does nothing in turn, so that both meet
    # the machine in the same state.
    runs, trues = [], []
    for _ in range(31):
        runs.append(Run(run))
        trues.append(Run(["/bin/true"]))
    if any(r.status != 0 for r in runs):
        raise RuntimeError("the headless game did not end normally: " + runs[0].stderr)
    m["headless_wall_s"] = statistics.median(r.wall_s for r in runs)
    m["true_wall_s"] = statistics.median(r.wall_s for r in trues)
    m["headless_rss_kib"] = Run(run, measure=True).peak_rss_kib
    starts = [Run(run + ["--until", str(m["first_frame_ms"] + 1)]) for _ in range(31)]
    m["headless_start_s"] = statistics.median(r.wall_s for r in starts)
    m["help_rss_kib"] = Run([str(quadrovex), "--help"], measure=True).peak_rss_kib
    stats = work / "headless.json"
    Run(run + ["--stats", str(stats)])
    m["headless_stats"] = json.loads(stats.read_text())


def game_sound(quadrovex, bench, keys, work, m):
    log("sound: --wav against --tones")
    wav, tones = work / "game.wav", work / "game.tones"
    m["wav_rss_kib"] = Run([str(quadrovex), "--headless", *CLOCK, "--keys", str(keys), "--wav", str(wav),
                            "--tones", str(tones)], measure=True).peak_rss_kib
    out = subprocess.run([str(bench / "bench_wav_check"), str(wav), str(tones)], check=True, capture_output=True,
                         text=True).stdout
    m["sound"] = {k: float(v) for k, v in (line.split() for line in out.splitlines())}
    wav.unlink()
