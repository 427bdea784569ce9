#!/usr/bin/env python3
"""The house rules that a machine can check, over the project's files.

    tools/check-house-rules.py [--root DIR] [includes] [format] [scripts] [lengths]

includes  every #include keeps to the table below: a folder includes its own
          headers, the C++ standard library, the system's C and POSIX headers
          and what its row names, nothing else; project headers are named
          from the root, in quotes, and never with "..".
format    every C++ file is as clang-format 14 leaves it (.clang-format).
scripts   every shell script passes shellcheck.
lengths   no source file of the product is over 500 lines and no function
          over 80 (tools/house_lengths.py says what counts and how).

Without names, all four. The files are those git knows of in DIR (tracked,
or new and not ignored), or every file below DIR when it is no git work
tree. Each broken rule is one line, FILE:LINE: what is wrong. Exit status:
0 when every rule holds, 1 when one is broken, 77 when none is broken but a
check was skipped for want of its tool (clang-format 14 or shellcheck).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

from house_lengths import check_lengths

# Who may include whom. A key is a folder (or one file) from the root and
# covers the files directly in it; a key ending in "/*" makes each folder
# inside it a key of its own with that row. A file belongs to its most
# specific key; a file that no key covers breaks the rules. Its row names the project's folders and
# the outside libraries (LIBRARIES below) it may include, besides its own
# folder, the C++ standard library and the system's C and POSIX headers.
RULES = {
    # The virtual PC: all that a DOS program sees.
    "platform": [],
    # The libraries the program was written with.
    "vga": ["platform"],
    "palette": ["platform"],
    "console": ["platform"],
    "keyboard": ["platform"],
    "gfxlib": ["platform"],
    # The program.
    "enemies": ["platform", "vga", "gfxlib"],
    "game": ["platform", "vga", "palette", "console", "keyboard", "gfxlib", "enemies"],
    # Small programs of one's own, written against the same libraries.
    "examples/*": ["platform", "vga", "palette", "console", "keyboard", "gfxlib", "host/entry"],
    # The tutorial's program, and its test run in process.
    "examples/tutorial": ["platform", "vga", "palette", "console", "keyboard", "gfxlib", "host/entry", "host/testing",
                          "GoogleTest"],
    # What every reader of outside input shares: its limits, bounded lines,
    # bytes made fit to quote.
    "host/input": [],
    # What the front ends share: pictures, fonts, sound and whole-file
    # writes; PNG files; the run (options, key scripts, the journal, the
    # timeline, the outputs, the paced clock).
    "host/media": ["platform"],
    "host/png": ["platform", "host/media", "libpng"],
    "host/run": ["platform", "host/input", "host/media"],
    # The front ends: each brings the machine to life on its own terms. The
    # page's fast runs are the headless host's, so the page may use it.
    "host/headless": ["platform", "host/run", "host/media"],
    # The window and the video declare their own command-line options.
    "host/window": ["platform", "host/input", "host/run", "host/media", "host/png", "SDL", "X11", "libpulse",
                    "CLI11"],
    "host/web": ["platform", "host/entry", "host/input", "host/run", "host/media", "host/headless", "emscripten"],
    "host/video": ["platform", "host/input", "host/run", "host/media", "FFmpeg", "CLI11"],
    # A program run inside a test, as the headless runner runs it.
    "host/testing": ["platform", "host/entry", "host/run", "host/media", "host/headless"],
    # A program's entry: options, a front end, the program's own arguments.
    "host/entry": ["platform", "host/input", "host/run", "host/media", "host/png", "host/headless",
                   "host/window", "host/video", "CLI11"],
    # The game as a program of the kit.
    "host": ["game", "host/entry"],
    # Tests see their own folder, the shared test support and what they test;
    # videos are read back with FFmpeg's decoders, the sound server's sink
    # recorded with libpulse.
    "tests/*": ["product", "tests/support", "GoogleTest", "SDL", "libpng", "FFmpeg", "X11", "libpulse"],
    # The shared test support: a host, scratch files, PNG files read back,
    # the skip of a test whose outside tool is missing.
    "tests/support": ["platform", "host/media", "libpng", "GoogleTest"],
    # A program of one's own, built against the installed kit.
    "tests/install/kit_program": ["platform", "gfxlib", "host/entry"],
    "fuzz": ["platform", "gfxlib", "console", "host/headless", "host/run", "tests/support"],
    "bench": ["product", "tests/game", "Google Benchmark", "SDL", "FFmpeg", "libpulse", "libsamplerate"],
    "tools/*": ["CLI11"],
    # The kit's picture tool: the library's own file readers and writers on
    # a virtual PC, pictures through Magick++.
    "tools/assets": ["platform", "gfxlib", "host/media", "CLI11", "Magick++"],
}

# "product" in a row: every folder of the program, its libraries, the
# virtual PC and the host side.
PRODUCT = [key for key in RULES if not key.startswith(("tests", "fuzz", "bench", "tools"))]

# Outside libraries, by the headers that name them.
LIBRARIES = {
    "SDL": re.compile(r"SDL2?/|SDL(_\w+)?\.h$"),
    "libpng": re.compile(r"png(conf)?\.h$"),
    "FFmpeg": re.compile(r"(libavcodec|libavformat|libavutil|libavfilter|libavdevice|libswscale|libswresample)/"),
    "CLI11": re.compile(r"CLI/"),
    "emscripten": re.compile(r"emscripten(\.h$|/)"),
    "GoogleTest": re.compile(r"(gtest|gmock)/"),
    "Google Benchmark": re.compile(r"benchmark/"),
    "X11": re.compile(r"X11/"),
    "libpulse": re.compile(r"pulse/"),
    "Magick++": re.compile(r"Magick\+\+(\.h$|/)"),
    "libsamplerate": re.compile(r"samplerate\.h$"),
}

# The C library's and POSIX's headers that the project may use anywhere.
SYSTEM_HEADERS = re.compile(
    r"(assert|ctype|dlfcn|errno|fcntl|limits|poll|sched|signal|spawn|stdarg|stddef|stdint|stdio|stdlib|string|time|unistd)\.h$"
    r"|sys/\w+\.h$"
)

CXX_SUFFIXES = (".cpp", ".h", ".hpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]*)[>"]')
SKIPPED_FOLDERS = {".git", "node_modules"}


def git_top(root):
    try:
        run = subprocess.run(["git", "-C", root, "rev-parse", "--show-toplevel"], capture_output=True, text=True)
    except OSError:
        return None
    return os.path.realpath(run.stdout.strip()) if run.returncode == 0 else None


def project_files(root):
    """Paths relative to root, with forward slashes, sorted."""
    # Only a root that is the top of its own work tree: a copy inside another
    # one (in its ignored build folder, say) is walked instead.
    if git_top(root) == os.path.realpath(root):
        listed = subprocess.run(
            ["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
            capture_output=True, check=True)
        names = {name for name in listed.stdout.decode().split("\0") if name}
        return sorted(name for name in names if os.path.isfile(os.path.join(root, name)))
    names = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [d for d in subfolders if d not in SKIPPED_FOLDERS and not d.startswith("build")]
        for name in files:
            names.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return sorted(names)


def rule_key(path):
    """(the key a path belongs to, its row), or (None, None) for a path no row names.

    A folder's row covers the files directly in it, not those of its
    subfolders: a new folder needs a row of its own."""
    best, best_rank, best_row = None, None, None
    for key, row in RULES.items():
        each_folder = key.endswith("/*")
        prefix = key[:-2] if each_folder else key
        rest = path[len(prefix) + 1:] if path.startswith(prefix + "/") else None
        if path == prefix:
            area, specific = prefix, 2
        elif rest is not None and not each_folder and "/" not in rest:
            area, specific = prefix, 1
        elif rest is not None and each_folder and rest.count("/") == 1:
            area, specific = prefix + "/" + rest.split("/")[0], 0
        else:
            continue
        rank = (len(area), specific)
        if best_rank is None or rank > best_rank:
            best, best_rank, best_row = area, rank, row
    return best, best_row


def allowed_keys(row):
    keys = []
    for name in row:
        keys.extend(PRODUCT if name == "product" else [name])
    return keys


def within(area, keys):
    """Whether area is one of keys, or a folder of a key that ends in "/*"."""
    return any(area == k or (k.endswith("/*") and area.startswith(k[:-1])) for k in keys)


def library_of(header):
    for name, pattern in LIBRARIES.items():
        if pattern.search(header):
            return name
    return None


def is_standard(header):
    return ("/" not in header and "." not in header) or bool(SYSTEM_HEADERS.match(header))


def check_includes(root, files):
    problems = []
    known = set(files)
    for path in files:
        if not path.endswith(CXX_SUFFIXES):
            continue
        key, row = rule_key(path)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            lines = source.read().split("\n")
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, header = match.group(1) == '"', match.group(2)
            where = f"{path}:{number}"
            if key is None:
                problems.append(f"{where}: {path} is in no row of the house rules' table")
                break
            if ".." in header.split("/") or header.startswith("./"):
                problems.append(f'{where}: "{header}": name the header from the root, without ".." or "./"')
                continue
            if quoted:
                if header not in known:
                    problems.append(f'{where}: "{header}" names no file of the project from the root')
                    continue
                included, _ = rule_key(header)
                if included is None:
                    problems.append(f'{where}: "{header}" is in no row of the house rules\' table')
                    continue
                if included == key or within(included, allowed_keys(row)):
                    continue
                what = included
            else:
                if header in known:
                    problems.append(f"{where}: <{header}>: project headers are included in quotes")
                    continue
                if is_standard(header):
                    continue
                what = library_of(header)
                if what is None:
                    problems.append(f"{where}: <{header}> is from no library the house rules' table knows")
                    continue
                if what in row:
                    continue
            problems.append(f"{where}: {key} may not include {what} ({header})")
    return problems


def clang_format():
    for name in ("clang-format-14", "clang-format"):
        path = shutil.which(name)
        if path:
            version = subprocess.run([path, "--version"], capture_output=True, text=True).stdout
            if re.search(r"version 14\.", version):
                return path
    return None


def check_format(root, files):
    tool = clang_format()
    if tool is None:
        return None, "clang-format 14 is not installed (Debian 12: clang-format)"
    sources = [path for path in files if path.endswith(CXX_SUFFIXES)]
    problems = []
    # In batches, so that no command line grows past the system's limit.
    for start in range(0, len(sources), 100):
        run = subprocess.run([tool, "--dry-run", "--Werror", "--style=file"] + sources[start:start + 100],
                             cwd=root, capture_output=True, text=True)
        # Each finding comes with the source line and a caret, which are left out.
        for line in run.stderr.splitlines():
            match = re.match(r"^(.+?):(\d+):\d+: (warning|error): code should be clang-formatted", line)
            if match:
                problems.append(f"{match.group(1)}:{match.group(2)}: not as clang-format leaves it")
            elif re.match(r"^\S.*\b(error|warning)\b", line):
                problems.append(line)
        if run.returncode != 0 and not problems:
            problems.append(f"clang-format failed with status {run.returncode}: {run.stderr.strip()}")
    return list(dict.fromkeys(problems)), None


def is_shell_script(root, path):
    if path.endswith(".sh"):
        return True
    try:
        with open(os.path.join(root, path), "rb") as script:
            first = script.readline(200)
    except OSError:
        return False
    return re.match(rb"#!\s*(/usr)?/bin/(env\s+)?(ba|da)?sh\b", first) is not None


def check_scripts(root, files):
    tool = shutil.which("shellcheck")
    if tool is None:
        return None, "shellcheck is not installed (Debian 12: shellcheck)"
    scripts = [path for path in files if is_shell_script(root, path)]
    if not scripts:
        return [], None
    run = subprocess.run([tool, "--format=gcc", "--external-sources"] + scripts,
                         cwd=root, capture_output=True, text=True)
    problems = run.stdout.splitlines()
    if run.returncode != 0 and not problems:
        problems = [f"shellcheck failed with status {run.returncode}: {run.stderr.strip()}"]
    return problems, None


def main():
    parser = argparse.ArgumentParser(description="Checks the house rules over the project's files.")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("checks", nargs="*", metavar="includes|format|scripts|lengths")
    arguments = parser.parse_args()
    root = os.path.abspath(arguments.root)
    every_check = ["includes", "format", "scripts", "lengths"]
    checks = arguments.checks or every_check
    for check in checks:
        if check not in every_check:
            parser.error(f"no check named {check!r} (there are {', '.join(every_check)})")
    files = project_files(root)

    broken, missing = False, False
    for check in checks:
        if check == "includes":
            problems, absent = check_includes(root, files), None
        elif check == "format":
            problems, absent = check_format(root, files)
        elif check == "lengths":
            problems, absent = check_lengths(root, files, is_shell_script)
        else:
            problems, absent = check_scripts(root, files)
        if absent:
            print(f"{check}: skipped, {absent}")
            missing = True
            continue
        for problem in problems:
            print(problem)
        if problems:
            print(f"{check}: {len(problems)} broken")
            broken = True
        else:
            print(f"{check}: every rule holds")
    return 1 if broken else 77 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
