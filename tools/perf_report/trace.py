"""The trace of the window's presents and audio device
(bench/present_trace.cpp), and the figures taken from it."""

import statistics
from pathlib import Path

RATE_HZ = 48000
DEVICE_BUFFER_FRAMES = 240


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
    """The presents' figures and the audio device's, from one trace."""
    presents, pulls, unpause, audio = read_trace(trace_path)
    if unpause is None:
        raise RuntimeError("the trace has no paced host, so the window clock's origin is unknown")
    return {**present_figures(presents, unpause, first_frame_us, end_us), **audio_figures(pulls, unpause, audio)}


def present_figures(presents, unpause, first_frame_us, end_us):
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
    return f


def audio_figures(pulls, unpause, audio):
    f = {}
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
    for name in ("buffers", "empty_buffers", "short_buffers", "skips", "skipped_tones", "holds",
                 "rate_slips"):
        f[f"audio_{name}"] = int(audio[name][0])
    f["audio_ratio"] = audio["ratio"][0]
    f["lag_average_low_frames"], f["lag_average_high_frames"] = audio["lag_average_frames"]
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


