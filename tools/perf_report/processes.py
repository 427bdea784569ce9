"""The processes the report runs and starts: a measured child, the helpers
(Xvfb, a sound server) stopped by their ids, and the Release build."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent


def log(text):
    print(f"perf-report: {text}", file=sys.stderr, flush=True)


def build(build_dir, targets):
    log(f"building {build_dir} (Release)")
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DQUADROVEX_BENCH=ON", "-DQUADROVEX_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build_dir), "--target", *targets], check=True,
                   stdout=subprocess.DEVNULL)


class Run:
    """One child process: its wall time, and with measure=True (through
    /usr/bin/time, whose own small size is what the kernel counts before the
    exec, where a fork of this script would count the script) its CPU time
    and peak resident size. With playing_after_s, the CPU share is also taken
    from that moment on, leaving out the start-up; servers then name
    processes (the X server, the sound server) whose CPU over the same span
    is taken as well."""

    def __init__(self, argv, env=None, measure=False, playing_after_s=None, servers=None):
        servers = servers or {}
        with tempfile.NamedTemporaryFile(mode="r") as usage, tempfile.TemporaryFile() as errors:
            command = ["/usr/bin/time", "-o", usage.name, "-f", "%M %U %S", *argv] if measure else argv
            self.start_ns = time.monotonic_ns()
            child = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=errors)
            sample = None
            if playing_after_s is not None:
                try:
                    child.wait(playing_after_s)
                except subprocess.TimeoutExpired:
                    program = int(Path(f"/proc/{child.pid}/task/{child.pid}/children").read_text().split()[0])
                    sample = (time.monotonic_ns(), process_cpu_s(program),
                              {name: process_cpu_s(pid) for name, pid in servers.items()})
            self.status = child.wait()
            end_ns = time.monotonic_ns()
            self.wall_s = (end_ns - self.start_ns) / 1e9
            errors.seek(0)
            self.stderr = errors.read().decode(errors="replace")
            if measure:
                rss_kib, user_s, system_s = usage.read().split()[-3:]
                self.peak_rss_kib = int(rss_kib)
                self.cpu_s = float(user_s) + float(system_s)
                self.cpu_share = self.cpu_s / self.wall_s
        if self.status != 0 and measure and "Command exited with non-zero status" in self.stderr:
            self.stderr = "\n".join(l for l in self.stderr.splitlines() if not l.startswith("Command exited"))
        if sample is not None:
            playing_s = (end_ns - sample[0]) / 1e9
            self.playing_cpu_share = (self.cpu_s - sample[1]) / playing_s
            self.server_shares = {name: (process_cpu_s(pid) - sample[2][name]) / playing_s
                                  for name, pid in servers.items()}


def process_cpu_s(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Started:
    """A helper process started here, stopped by its id."""

    def __init__(self, argv, env=None, pass_fds=()):
        self.process = subprocess.Popen(argv, env=env, pass_fds=pass_fds, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def start_xvfb():
    read_fd, write_fd = os.pipe()
    xvfb = Started(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                    "-noreset"],
                   pass_fds=(write_fd,))
    os.close(write_fd)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_fd, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_fd)
    return xvfb, ":" + number.decode().strip()


def start_pulseaudio(runtime_dir):
    """A sound server with a null sink at 48 kHz, or None without pulseaudio."""
    if shutil.which("pulseaudio") is None:
        return None
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime_dir, HOME=runtime_dir)
    server = Started(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                      "--load=module-null-sink sink_name=bench rate=48000 channels=1",
                      "--load=module-native-protocol-unix"], env=env)
    socket = Path(runtime_dir) / "pulse" / "native"
    for _ in range(100):
        if socket.exists():
            return server
        time.sleep(0.05)
    server.stop()
    return None


