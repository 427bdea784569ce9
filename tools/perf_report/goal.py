"""A row of the report's table of figures and goals: each part of it a
function of the measurements m, and applies() whether m has the figure."""

from typing import Callable, NamedTuple


class Goal(NamedTuple):
    figure: object  # text, or a function of m
    goal: str
    measured: Callable
    met: Callable
    why: Callable  # by how much and why, when it is missed
    applies: Callable = lambda m: True


def ns(m, name):
    """A hot path's wall time per call, in nanoseconds."""
    b = m["hot"][name]
    return b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


def share(value):
    return f"{value * 100:.2f} %"


def rows(goals, m):
    """The table's rows and the list of goals missed."""
    table, misses = [], []
    for g in goals:
        if not g.applies(m):
            continue
        met = g.met(m)
        figure = g.figure(m) if callable(g.figure) else g.figure
        table.append(f"| {figure} | {g.goal} | {g.measured(m)} | {'met' if met else '**missed**'} |")
        if not met:
            misses.append(f"- **{figure}**: {g.why(m)}")
    return table, misses
