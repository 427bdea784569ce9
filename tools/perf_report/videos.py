"""The report's section on videos (bench/video.cpp), which --videos-only
rewrites alone, and the sections other scripts keep in the same file."""

import re
import shutil
import subprocess

from perf_report.processes import Run, log

GAME_CLOCK_S = 1_000_000_000
VIDEO_CODECS = {"mp4": "H.264 + AAC", "webm": "VP9 + Opus", "mkv": "lossless H.264 (RGB) + FLAC",
                "gif": "GIF, the DAC's palette, no sound"}

# The browser page's section (web/page-report.mjs), and any other section
# between "<!-- NAME begin -->" and "<!-- NAME end -->", has a script of its
# own; a new report keeps those the file has.
KEPT_SECTION = re.compile(r"<!-- (\S+) begin -->.*?<!-- \1 end -->", re.S)


def kept_sections(out):
    text = out.read_text() if out.exists() else ""
    return "".join("\n" + section.group(0) + "\n" for section in KEPT_SECTION.finditer(text))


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


