"""The goals of the headless runner, the game's sound and the rewinds."""

from perf_report.goal import Goal, mib, ns


def whole_speed(m):
    return m["game_s"] / m["headless_wall_s"]


def whole_speed_why(m):
    speed = whole_speed(m)
    return (f"{speed:,.0f} against 40,000: a run of the game takes {m['headless_wall_s'] * 1000:.2f} ms from "
            f"spawning the process to its exit, of which {m['headless_start_s'] * 1000:.2f} ms go to starting it "
            f"and the game's first seconds (see the start-up figure) and {ns(m, 'BM_HeadlessGame') / 1e6:.2f} ms "
            f"to the whole game in process (the hot paths); the spawning alone, of a program that does nothing "
            f"(`/bin/true`, run in turn with the game), takes {m['true_wall_s'] * 1000:.2f} ms here. Less that, "
            f"the program's own part runs at {m['game_s'] / (m['headless_wall_s'] - m['true_wall_s']):,.0f} x. On "
            f"this virtual machine a process's start is slow and varies by half from one minute to the next with "
            f"the host's state: each page the process touches first, and each cpuid the C library's start-up "
            f"asks, costs microseconds.")


def in_process_speed(m):
    return m["hot"]["BM_HeadlessGame"]["times_real_time"]


SPEED = [
    Goal("Headless speed, whole process (virtual s of play per wall s)", "≥ 40,000",
         lambda m: f"{whole_speed(m):,.0f}", lambda m: whole_speed(m) >= 40000, whole_speed_why),
    Goal("Headless speed, in process (`run_headless`)", "≥ 40,000", lambda m: f"{in_process_speed(m):,.0f}",
         lambda m: in_process_speed(m) >= 40000, lambda m: "the frame loop itself is slower than the goal; see the "
         "hot paths."),
]

MEMORY = [
    Goal("Peak resident size, headless", "< 8 MB", lambda m: mib(m["headless_rss_kib"]),
         lambda m: m["headless_rss_kib"] < 8 * 1024,
         lambda m: f"{mib(m['headless_rss_kib'])} against 8 MB. `quadrovex --help`, which runs nothing, peaks at "
         f"{mib(m['help_rss_kib'])}: the C library and the program's own pages; the machine and the whole run add "
         f"{(m['headless_rss_kib'] - m['help_rss_kib']) / 1024:.1f} MiB."),
    Goal(lambda m: f"Peak resident size, headless with --wav ({m['game_s']:.0f} s of sound)", "< 8 MB",
         lambda m: mib(m["wav_rss_kib"]), lambda m: m["wav_rss_kib"] < 8 * 1024,
         lambda m: f"{mib(m['wav_rss_kib'])} against 8 MB: the sound is rendered and written a piece at a time, "
         f"so this is the plain headless figure and the pieces' buffers."),
]

SOUND = [
    Goal("Tone lengths against their virtual durations", "within 1 sample",
         lambda m: f"{m['sound']['length_checked']:.0f} of {m['sound']['tones_audible']:.0f} tones measured, worst "
         f"{m['sound']['length_worst_error_samples']:.3f} samples off",
         lambda m: m["sound"]["length_over_one_sample"] == 0
         and m["sound"]["length_checked"] == m["sound"]["tones_audible"],
         lambda m: f"{m['sound']['length_over_one_sample']:.0f} tones off by more than a sample, "
         f"{m['sound']['tones_audible'] - m['sound']['length_checked']:.0f} not measurable."),
    Goal("Tone frequencies against 1193181 / divisor", "within 0.1 %",
         lambda m: f"{m['sound']['frequency_checked']:.0f} tones with three or more zero crossings, worst "
         f"{m['sound']['frequency_worst_error_ppm']:.0f} ppm",
         lambda m: m["sound"]["frequency_over_0_1_percent"] == 0,
         lambda m: f"{m['sound']['frequency_over_0_1_percent']:.0f} tones off pitch by more than 0.1 %."),
    Goal("Largest step next to a gate change against the square's own", "no larger",
         lambda m: f"{m['sound']['gate_step_max']:.0f} against {m['sound']['square_step_max']:.0f} (polyBLEP bound "
         f"{m['sound']['square_step_bound']:.0f} at amplitude {m['sound']['amplitude']:.0f})",
         lambda m: m["sound"]["clicks"] == 0,
         lambda m: "a tone's edge makes a harder step than the band-limited square: a click."),
]

START_UP = [
    Goal("Headless start-up: process start to the first frame of the loop (wall)", "< 3 ms",
         lambda m: f"{m['headless_start_s'] * 1000:.2f} ms", lambda m: m["headless_start_s"] < 0.003,
         lambda m: f"{m['headless_start_s'] * 1000:.2f} ms against 3 ms. The run itself, power-on to the first "
         f"frame, takes {ns(m, 'BM_PowerOnToFirstFrame') / 1e6:.2f} ms in process (below); the rest is the system "
         f"starting a process, which takes {m['true_wall_s'] * 1000:.2f} ms for `/bin/true` here, and the "
         f"program's own loading (no window library is loaded: tests/host/headless_libraries_test.sh)."),
    Goal("Headless power-on to the first frame, in process", "< 20 ms",
         lambda m: f"{ns(m, 'BM_PowerOnToFirstFrame') / 1e6:.2f} ms",
         lambda m: ns(m, "BM_PowerOnToFirstFrame") < 20e6,
         lambda m: "the story, fades and jingle take longer than the goal to compute."),
]


def rewind_goal(length, key, goal_ms, goal):
    def measured(m):
        r = m["rewind"]
        return (f"{r[key]:.1f} ms (the long game's {r['played_s']:.0f} s: {r['median_ms']:.2f} ms median, "
                f"{r['most_ms']:.2f} ms at most, of {r['rewinds']:.0f}; no checkpoints)")

    return Goal(f"Rewind: Backspace to the first present of the rewound instant, {length} of play", goal, measured,
                lambda m: m["rewind"][key] <= goal_ms,
                lambda m: f"{m['rewind'][key]:.1f} ms against {goal_ms:.1f} ms: replaying the course from "
                f"power-on takes it; checkpoints of the machine would shorten it.")


REWINDS = [
    rewind_goal("10 minutes", "ten_minutes_ms", 1000 / 70, "≤ 14.3 ms (one refresh)"),
    rewind_goal("an hour", "hour_ms", 50, "≤ 50 ms"),
]
