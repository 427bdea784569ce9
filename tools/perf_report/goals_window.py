"""The window's goals: pacing, presents, CPU and memory, start-up."""

from perf_report.goal import Goal, mib, share
from perf_report.trace import DEVICE_BUFFER_FRAMES, RATE_HZ


def present_timing(m):
    shown = m["window_stats"]["present"]
    if shown["vsync"]:
        return "the renderer waits for the display's refresh (vsync): presents land on refreshes"
    return (f"no vsync: each present is started {shown['lead_ms']:.2f} ms ahead of its instant (the cost learnt at "
            f"run time) so that it ends at it")


def lateness(m):
    return m["window_stats"]["present"]["lateness_ms"]


def lateness_measured(m):
    late = lateness(m)
    return (f"{late['p99']:.1f} ms (median {late['p50']:.1f} ms, worst {late['max']:.1f} ms; "
            f"{m['window_stats']['present']['count']} presents; {present_timing(m)})")


def lateness_why(m):
    return (f"{lateness(m)['p99']:.1f} ms against 1 ms ({present_timing(m)}). `SDL_RenderPresent` alone takes "
            f"{m['present_call_p50_us'] / 1000:.2f} ms at the median and {m['present_call_p99_us'] / 1000:.2f} ms "
            f"at the 99th percentile here (the trace), the software renderer handing a 960 x 720 picture to the X "
            f"server. What is left is the wake-up: a sleep that ends late by more than the lead (the machine's "
            f"load, the scheduler) delays the frame's present by as much.")


def drift_ms(m):
    return m["late_drift_us_per_min"] * m["late_drift_span_s"] / 60 / 1000


PACING = [
    Goal("Window pacing: wall duration / virtual duration", "1.000 ± 0.2 %",
         lambda m: f"{m['pacing_ratio']:.5f} ({(m['pacing_ratio'] - 1) * 100:+.3f} %) over "
         f"{m['traced_virtual_s']:.0f} s", lambda m: abs(m["pacing_ratio"] - 1) <= 0.002,
         lambda m: "the window's clock does not follow the wall."),
    Goal("Present lateness, 99th percentile (the window's own --stats)", "< 1 ms", lateness_measured,
         lambda m: lateness(m)["p99"] < 1, lateness_why),
    Goal("Present lateness, drift", "none (under 0.5 ms over the run)",
         lambda m: f"{m['late_drift_us_per_min']:+.1f} µs per minute ({drift_ms(m):+.3f} ms over "
         f"{m['late_drift_span_s']} s of play; median lateness {m['late_first_bin_us'] / 1000:.2f} ms in the first "
         f"10 s, {m['late_last_bin_us'] / 1000:.2f} ms in the last)", lambda m: abs(drift_ms(m)) < 0.5,
         lambda m: "the lateness grows over the run: the window's clock slips against the wall.",
         lambda m: "late_drift_us_per_min" in m),
]


def cpu_why(m, value):
    presents_per_s = m["presents"] / m["traced_virtual_s"]
    software_cpu_ms = m["present"]["software"]["cpu_time"] / 1e6
    presenting = presents_per_s * software_cpu_ms / 10
    audio = m["software_cpu_share"] - m["silent_cpu_share"]
    wake_ups_per_s = RATE_HZ / DEVICE_BUFFER_FRAMES
    return (f"{value * 100:.2f} % against the goal. Where it goes, from the runs here: presenting, "
            f"{presents_per_s:.0f} presents a second on average over the game (the trace) at "
            f"{software_cpu_ms:.2f} ms of CPU each through the software renderer (hot paths), about "
            f"{presenting:.1f} % of a core; the audio device, {audio * 100:.1f} % (the same play with no audio "
            f"device takes {m['silent_cpu_share'] * 100:.2f} %): the window's own stream is asked for one "
            f"{DEVICE_BUFFER_FRAMES}-frame buffer at a time, and its thread wakes about {wake_ups_per_s:.0f} "
            f"times a second, once for each buffer; a thread woken from sleep costs this machine "
            f"{m['wake_up_ns'] / 1000:.0f} µs of CPU (hot paths), so the wake-ups alone take "
            f"{wake_ups_per_s * m['wake_up_ns'] / 1e7:.1f} % (a machine that wakes a thread in 5 µs would spend "
            f"{wake_ups_per_s * 5e-6 * 100:.1f} %); the rest, about {(m['silent_cpu_share'] * 100 - presenting):.1f} "
            f"%, is the window's own loop (pumping events, rendering the screen to see whether it changed, waking "
            f"at each wait's end: it sleeps until something is due) and the X client. The game and the machine "
            f"take a thousandth of it (hot paths).")


def servers_beside(m, name):
    sound = m.get(f"{name}_sound_server_share")
    return (f"the X server {share(m[f'{name}_server_share'])} more"
            + ("" if sound is None else f", the sound server {share(sound)}"))


def whole_share(m):
    return m["pacing_cpu_share"] + m["pacing_server_share"] + m["pacing_sound_server_share"]


def ended(name):
    """A forced renderer's run that ended before it played: what it said."""
    return Goal(f"Window with the {name} renderer forced", "plays", lambda m: "ended before it played",
                lambda m: False, lambda m: f"the window said: {m[f'{name}_ended']}",
                lambda m: f"{name}_ended" in m)


def played(name):
    return lambda m: f"{name}_cpu_share" in m


def accelerated_why(m):
    ratio = m["present"]["accelerated"]["cpu_time"] / m["present"]["software"]["cpu_time"]
    return (f"{share(m['accelerated_cpu_share'])} against 3 %: under Xvfb the accelerated renderer is OpenGL "
            f"drawn by Mesa's llvmpipe on the CPU, {ratio:.0f} times the CPU of a software present (hot paths). "
            f"This is the path the window avoids when it finds a software OpenGL; on a real GPU it is the cheap "
            f"one.")


CPU = [
    Goal("CPU playing in the window, renderer chosen by cost (share of one core)", "< 3 %",
         lambda m: f"{share(m['pacing_cpu_share'])} ({servers_beside(m, 'pacing')})",
         lambda m: m["pacing_cpu_share"] < 0.03, lambda m: cpu_why(m, m["pacing_cpu_share"])),
    Goal("CPU playing, the whole: the window, the X server and the sound server", "≤ 2.5 %",
         lambda m: f"{share(whole_share(m))}", lambda m: whole_share(m) <= 0.025,
         lambda m: f"{share(whole_share(m))}: the window {share(m['pacing_cpu_share'])}, the X server "
         f"{share(m['pacing_server_share'])}, the sound server {share(m['pacing_sound_server_share'])}. "
         + m["trade_why"], lambda m: m.get("pacing_sound_server_share") is not None),
    Goal("CPU playing in the window, software renderer forced", "< 3 %",
         lambda m: f"{share(m['software_cpu_share'])} ({servers_beside(m, 'software')})",
         lambda m: m["software_cpu_share"] < 0.03, lambda m: cpu_why(m, m["software_cpu_share"]), played("software")),
    Goal("CPU playing in the window, accelerated renderer forced", "< 3 %",
         lambda m: f"{share(m['accelerated_cpu_share'])} ({servers_beside(m, 'accelerated')})",
         lambda m: m["accelerated_cpu_share"] < 0.03, accelerated_why, played("accelerated")),
    ended("software"),
    ended("accelerated"),
]

MEMORY = [
    Goal("Peak resident size, window (renderer chosen by cost)", "< 40 MB", lambda m: mib(m["pacing_rss_kib"]),
         lambda m: m["pacing_rss_kib"] < 40 * 1024,
         lambda m: f"{mib(m['pacing_rss_kib'])} against 40 MB, although the software renderer alone stays at "
         f"{mib(m['software_rss_kib'])}: the X server offered direct rendering, so the window created the "
         f"accelerated renderer to learn what it is, which loads the GL driver; under Xvfb it can tell without."),
    Goal("Window with SDL_RENDER_DRIVER=software: CPU playing, peak resident size", "as the software renderer",
         lambda m: f"{share(m['sdl_software_cpu_share'])} of a core, {mib(m['sdl_software_rss_kib'])} "
         f"(QUADROVEX_RENDERER=software: {share(m['software_cpu_share'])}, {mib(m['software_rss_kib'])})",
         lambda m: m["sdl_software_cpu_share"] < m["software_cpu_share"] * 1.25 + 0.005
         and m["sdl_software_rss_kib"] < m["software_rss_kib"] * 1.25,
         lambda m: "SDL's variable costs more than the window's own software path: it is not taken the same way."),
    Goal("Peak resident size, window (software renderer forced)", "< 40 MB", lambda m: mib(m["software_rss_kib"]),
         lambda m: m["software_rss_kib"] < 40 * 1024, lambda m: f"{mib(m['software_rss_kib'])} against 40 MB."),
    Goal("Peak resident size, window (accelerated renderer forced)", "< 40 MB",
         lambda m: mib(m["accelerated_rss_kib"]), lambda m: m["accelerated_rss_kib"] < 40 * 1024,
         lambda m: f"{mib(m['accelerated_rss_kib'])} against 40 MB: Mesa's llvmpipe driver, LLVM and the driver's "
         f"threads and buffers; on a GPU the driver's own size takes their place.", played("accelerated")),
]

START_UP = [
    Goal("Window start-up: process start to the first presented frame", "< 100 ms",
         lambda m: f"{m['window_start_by_cost_s'] * 1000:.0f} ms ({m['window_start_software_s'] * 1000:.0f} ms "
         f"with QUADROVEX_RENDERER=software, {m['window_start_sdl_software_s'] * 1000:.0f} ms with "
         f"SDL_RENDER_DRIVER=software)",
         lambda m: max(m["window_start_by_cost_s"], m["window_start_sdl_software_s"]) < 0.1,
         lambda m: f"{m['window_start_by_cost_s'] * 1000:.0f} ms against 100 ms: starting SDL's video and opening "
         f"the window take it (the audio device opens beside it, and after the first picture)."),
    Goal("Window start-up with the sound server stopped (SIGSTOP)", "< 100 ms",
         lambda m: f"{m['window_start_server_hung_s'] * 1000:.0f} ms", lambda m: m["window_start_server_hung_s"] < 0.1,
         lambda m: f"{m['window_start_server_hung_s'] * 1000:.0f} ms against 100 ms: something of the start-up "
         f"waited for the sound server.", lambda m: "window_start_server_hung_s" in m),
]
