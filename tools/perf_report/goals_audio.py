"""The goals of the window's sound on the sound server's null sink."""

from perf_report.goal import Goal
from perf_report.trace import DEVICE_BUFFER_FRAMES, RATE_HZ

LATENCY_GOAL_MS = 5.34  # 5.3 ms as the 0.1 ms bins show it


def latency_why(m):
    buffer_ms = DEVICE_BUFFER_FRAMES * 1000 / RATE_HZ
    return (f"{m['audio_latency_p99_ms']:.1f} ms against 5.3 ms. The device's callback renders the sound up to the "
            f"wall's instant, so a tone's first sample goes to the device in the first request after the tone is "
            f"due: within one buffer ({buffer_ms:.1f} ms) when the requests come steadily. They do not quite: the "
            f"sound server asked every {m['pull_gap_p99_ms']:.1f} ms or sooner at the 99th percentile, straying "
            f"over {m['pull_jitter_ms']:.1f} ms (1st to 99th percentile) from its own steady schedule, and a "
            f"request that comes late hands its tone over late by as much (the callback itself takes "
            f"{m['pull_took_p99_us']} µs at the 99th percentile). The sound is rendered only as far as it is "
            f"final, so the window cannot hand it over sooner without guessing the program's next tone.")


def empty_why(m):
    return (f"{m['audio_empty_buffers']} times the device, if it plays at the wall's rate, had played every frame "
            f"it was given more than half a buffer before it asked again (the sound server was late), and "
            f"{m['audio_short_buffers']} requests found the speaker's log not final up to the wall (the program "
            f"behind: a stall of the host).")


def requests_met(m):
    whole = m["requests_of_a_buffer"] >= 0.99 * m["requests"]
    return whole and m["wake_ups_per_request"] <= 1.25 and m["stream_underflows"] == 0


def load_measured(m):
    load, audio = m["load"], m["load_stats"]["audio"]
    return (f"{audio['empty_buffers']} empty and {audio['short_buffers']} short of {load['audio_buffers']} "
            f"requests, {load['stream_underflows']} underflows, latency {audio['latency_ms']['p99']:.1f} ms at the "
            f"99th percentile; the stream's thread {load['stream_thread_priority']}")


def load_met(m):
    audio = m["load_stats"]["audio"]
    return audio["empty_buffers"] == 0 and audio["short_buffers"] == 0 and audio["latency_ms"]["p99"] <= LATENCY_GOAL_MS


GOALS = [
    Goal("Audio latency: a sound() call to its first sample handed to the device", "≤ 5.3 ms",
         lambda m: f"{m['audio_latency_p50_ms']:.1f} ms median, {m['audio_latency_p99_ms']:.1f} ms 99th percentile "
         f"({m['tone_starts']} tones; {m['audio_skipped_tones']} more due before the device's first request, "
         f"{m['device_start_ms']:.0f} ms after the window's clock started, were jumped over)",
         lambda m: m["audio_latency_p99_ms"] <= LATENCY_GOAL_MS, latency_why),
    Goal("Empty device buffers while playing", "none",
         lambda m: f"{m['audio_empty_buffers']} requests after the device had played all it had, "
         f"{m['audio_short_buffers']} filled short because the program was behind the wall, of "
         f"{m['audio_buffers']}", lambda m: m["audio_empty_buffers"] + m["audio_short_buffers"] == 0, empty_why),
    Goal("The sound server's requests: one buffer each, one wake-up of the stream's thread each, the sink never "
         "empty", "≥ 99 %, at most 1.25, none",
         lambda m: f"{m['requests_of_a_buffer']} of {m['requests']} requests of {DEVICE_BUFFER_FRAMES} frames (or "
         f"one more); {m['wake_ups_per_request']:.2f} wake-ups a request; {m['stream_underflows']} underflows",
         requests_met,
         lambda m: f"{m['requests'] - m['requests_of_a_buffer']} requests of another size, "
         f"{m['wake_ups_per_request']:.2f} wake-ups a request, {m['stream_underflows']} times the sink found the "
         f"stream empty: the server asked in other pieces, or the stream's thread woke for more than the "
         f"requests, or it was held past the buffer.", lambda m: m.get("wake_ups_per_request") is not None),
    Goal("Device against the wall: drift", "none: no skip or hold once playing, the rate followed",
         lambda m: f"the device took {m['device_rate_hz']:.0f} frames a second; the sound followed it at "
         f"{m['audio_ratio']:.5f} samples a frame at the end ({m['audio_rate_slips']} samples read twice or passed "
         f"over where it stood still); {m['audio_skips']} skips, {m['audio_holds']} holds after the start",
         lambda m: m["audio_skips"] + m["audio_holds"] == 0,
         lambda m: f"the sound had to jump to the wall {m['audio_skips'] + m['audio_holds']} times: the device or "
         f"the host stalled for more than 21 ms."),
    Goal("The sound against the device's clock: how far the averaged lag strayed over the run", "within ± 0.5 ms",
         lambda m: f"{m['lag_average_low_frames'] * 1000 / RATE_HZ:+.2f} ms to "
         f"{m['lag_average_high_frames'] * 1000 / RATE_HZ:+.2f} ms over {m['traced_virtual_s']:.0f} s",
         lambda m: max(-m["lag_average_low_frames"], m["lag_average_high_frames"]) <= RATE_HZ / 2000,
         lambda m: "the controller let the sound stray from its instant by more than half a millisecond: the "
         "device's rate moved faster than it follows, or the host stalled."),
    Goal(lambda m: f"Under load: {m['load_play_s']:.0f} s of play, a busy loop on each of the window's two cores",
         "0 empty or short buffers, sound latency ≤ 5.3 ms at the 99th percentile", load_measured, load_met,
         lambda m: f"the stream's thread ({m['load']['stream_thread_priority']}: see host/window/audio_priority.h) "
         f"or the program was held past a buffer beside the busy loops.", lambda m: "load" in m),
]
