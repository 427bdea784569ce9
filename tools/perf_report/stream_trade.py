"""The sound server's share against the latency: the window's stream in
other shapes (bench/stream_cost.cpp) on the same null sink, as a section
of the report and the words the whole-CPU goal gives when it is missed."""

import subprocess

from perf_report.processes import log
from perf_report.trace import DEVICE_BUFFER_FRAMES, RATE_HZ

# (request frames, the sink's block in frames): the window's own first
# (host/window/audio_out.h).
SHAPES = [(DEVICE_BUFFER_FRAMES, DEVICE_BUFFER_FRAMES), (DEVICE_BUFFER_FRAMES, DEVICE_BUFFER_FRAMES // 4),
          (DEVICE_BUFFER_FRAMES, DEVICE_BUFFER_FRAMES // 2), (2 * DEVICE_BUFFER_FRAMES, DEVICE_BUFFER_FRAMES),
          (4 * DEVICE_BUFFER_FRAMES, DEVICE_BUFFER_FRAMES)]


def ms(frames):
    return frames * 1000 / RATE_HZ


def measure(bench, env, server_pid, quick, m):
    seconds = 3 if quick else 20
    found = []
    for frames, block in SHAPES:
        log(f"the window's stream: requests of {frames} frames, the sink's blocks {block}, {seconds} s")
        out = subprocess.run([str(bench / "bench_stream_cost"), str(frames), str(block), str(seconds),
                              str(server_pid)], check=True, capture_output=True, text=True, env=env).stdout
        found.append({"frames": frames, "block": block,
                      **{k: float(v) for k, v in (line.split() for line in out.splitlines())}})
    m["trade"] = found
    m["trade_seconds"] = seconds
    m["trade_section"] = section(found, seconds)
    m["trade_why"] = why(found)


def shape_name(t):
    return f"{t['frames']:.0f} frames ({ms(t['frames']):.2f} ms), blocks of {t['block']:.0f}"


def section(found, seconds):
    rows = [f"| {shape_name(t)} | {t['cpu_share'] * 100:.2f} % | {t['server_share'] * 100:.2f} % | "
            f"{(t['cpu_share'] + t['server_share']) * 100:.2f} % | {t['requests'] / seconds:.0f} | "
            f"{t['latency_p50_ms']:.1f} ms, {t['latency_p99_ms']:.1f} ms | {ms(t['tlength_frames']):.1f} ms |"
            for t in found]
    return [
        "## The sound server's share",
        "",
        f"The window's stream alone (`bench/stream_cost.cpp`: the window's `PulledSound` and `SoundServerStream`, "
        f"a tone changing every 50 ms, no window) on the same null sink, {seconds} s in each shape once it "
        f"plays: its request size, and the sink's block, the span the null sink's timer sleeps between taking "
        f"frames (the stream asks for it through tlength). The window's CPU is that process's (every thread); "
        f"the server's is from /proc, in the clock's ticks of 10 ms. The latency is the figures' own: a tone's "
        f"instant to the request that takes its first sample; what the server then holds ahead of the sink "
        f"(the queue, tlength) is played after it.",
        "",
        "| Requests, sink's blocks | Stream's CPU | Server's CPU | Both | Requests a second | Latency median, "
        "99th percentile | Queue at the server |",
        "|---|---|---|---|---|---|---|",
        *rows,
        "",
    ]


def why(found):
    own, *others = found
    cheaper = [t for t in others if t["cpu_share"] + t["server_share"] < own["cpu_share"] + own["server_share"]]
    text = (f"The window's stream alone, in its own shape ({shape_name(own)}), costs "
            f"{(own['cpu_share'] + own['server_share']) * 100:.2f} % of stream and server (the section below): "
            f"the server wakes once a block, and a block shorter than a request costs it more for no less "
            f"latency. ")
    if cheaper:
        text += ("The shapes tried that cost less hand each tone over later: "
                 + "; ".join(f"{shape_name(t)}, {(t['cpu_share'] + t['server_share']) * 100:.2f} % at "
                             f"{t['latency_p99_ms']:.1f} ms" for t in cheaper) + ". ")
    return text + ("What is left is the window's own loop, told in the figure above, and the X server's. "
                   "PipeWire's server is not installed on this machine and was not measured.")
