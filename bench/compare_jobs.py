#!/usr/bin/python3
"""Whole jobs of lumora-cli, timed from the outside: two builds side by side, one core and two.

    bench/compare_jobs.py --old OLD/lumora-cli --new NEW/lumora-cli [--runs 5] [--peer] [--out table.md]
                          [--only whole|scaling|peer]

Each job runs on the same photograph (tests/data/astronaut.png resampled, python3-pil), the runs of
the two builds interleaved so that a busy machine weighs on both alike; the figures are medians of
wall-clock seconds. "one core" pins the whole process to one CPU with taskset, each CPU in turn, and
the faster CPU's median counts: on a virtual machine the host can slow one CPU for minutes. With --peer the
G-code-only jobs are also run through LinuxCNC's image-to-gcode (Debian package linuxcnc-uspace),
with its dialog replaced by the same settings, for its time alone, and the whole jobs (G-code, preview
picture and project) are set against the peer's G-code alone.
"""

import argparse
import importlib.machinery
import importlib.util
import math
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from PIL import Image

SOURCE = Path(__file__).resolve().parent.parent
PHOTO = SOURCE / "tests" / "data" / "astronaut.png"
WIDTH_MM = 127.0
DIAMETER_MM = 12.7


class Job:
    def __init__(self, name, pixels=(1000, 1000), angle=60.0, depth=3.0, spacing=100.0, cross=False, full=False,
                 diameter=DIAMETER_MM, pass_depth=None):
        self.name = name
        self.pixels = pixels
        self.angle = angle
        self.depth = depth
        self.spacing = spacing
        self.cross = cross
        self.full = full  # G-code, preview picture and project; otherwise G-code only
        self.diameter = diameter
        self.pass_depth = pass_depth  # the tool's own when None

    def shape(self):
        w, h = self.pixels
        text = f"{w}x{h}, {self.angle:g}°"
        if self.diameter != DIAMETER_MM:
            text += f" {self.diameter:g} mm"
        if self.pass_depth is not None:
            text += f" (pass depth {self.pass_depth:g})"
        text += f", {self.depth:g} mm deep, spacing {self.spacing:g} %"
        return text + (", cross-hatch" if self.cross else "")


WHOLE_JOBS = [
    Job("G-code only, 1 mm deep", depth=1.0),
    Job("G-code only, 3 mm deep, cross-hatch", depth=3.0, cross=True),
    Job("G-code only, 10 mm deep", depth=10.0),
    Job("G-code + preview + project, 1 mm", depth=1.0, full=True),
    Job("G-code + preview + project, 3 mm cross-hatch", depth=3.0, cross=True, full=True),
]

# Whole jobs of Lumora against the peer's G-code alone for the same carving.
PEER_WHOLE_JOBS = [
    Job("whole job, 3 mm cross-hatch", depth=3.0, cross=True, full=True),
    Job("whole job, 10 mm", depth=10.0, full=True, diameter=25.4, pass_depth=12.0),
]

SCALING_JOBS = [
    Job("250 x 250", pixels=(250, 250)),
    Job("1000 x 1000", pixels=(1000, 1000)),
    Job("3000 x 2000", pixels=(3000, 2000)),
    Job("spacing 50 %", spacing=50.0),
    Job("angle 30°", angle=30.0),
    Job("angle 90°", angle=90.0),
    Job("0.5 mm deep", depth=0.5),
    Job("10 mm deep", depth=10.0),
]


def picture(folder, pixels, cache={}):
    if pixels not in cache:
        path = Path(folder) / f"photo-{pixels[0]}x{pixels[1]}.png"
        Image.open(PHOTO).convert("RGB").resize(pixels, Image.NEAREST).save(path)
        cache[pixels] = path
    return cache[pixels]


def lumora_command(cli, job, folder):
    out = Path(folder)
    command = [str(cli), "carve", str(picture(folder, job.pixels)), "-o", str(out / "job.ngc"), "--quiet",
               "--units", "mm", "--width", str(WIDTH_MM), "--thickness", "19", "--vbit",
               f"{job.angle:g}:{job.diameter:g}", "--depth", str(job.depth), "--spacing", str(job.spacing),
               "--angle", "30"]
    if job.pass_depth is not None:
        command += ["--pass-depth", str(job.pass_depth)]
    if job.cross:
        command.append("--cross-hatch")
    if job.full:
        command += ["--project", str(out / "job.lmr"), "--preview", str(out / "job.png")]
    return command


class Timing:
    """Medians of wall-clock and CPU seconds (user and system, the process and its threads)."""

    def __init__(self, runs):
        self.wall = median([wall for wall, _ in runs])
        self.cpu = median([cpu for _, cpu in runs])


def timed(command, cpu, environment, timeout=None):
    """Wall-clock and CPU seconds of one run, on that CPU alone or on all when None; infinite when it is
    still running after timeout seconds."""
    if cpu is not None:
        command = ["taskset", "-c", str(cpu)] + command
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    try:
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, env=environment, timeout=timeout)
    except subprocess.TimeoutExpired:
        return math.inf, math.inf
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


# The peer: image-to-gcode with its dialog answered by these settings; it prints the G-code.
PEER_DRIVER = r"""
import importlib.machinery, importlib.util, sys
options = eval(sys.argv[2])
sys.argv = ["/usr/bin/image-to-gcode", sys.argv[1]]
loader = importlib.machinery.SourceFileLoader("image_to_gcode", "/usr/bin/image-to-gcode")
module = importlib.util.module_from_spec(importlib.util.spec_from_loader("image_to_gcode", loader))
loader.exec_module(module)
module.ui = lambda *args: options
module.main()
"""


def peer_command(job, folder):
    pixel = WIDTH_MM / job.pixels[0]
    groove = min(job.diameter, 2.0 * job.depth * math.tan(math.radians(job.angle / 2.0)))
    # Its V-bits are given by the flank's slope: 60 degree = 60 degrees included, 45 = 90.
    tool_type = {60.0: 4, 90.0: 3}.get(job.angle, 4)
    options = dict(invert=0, normalize=0, expand=0, pixel_size=pixel, depth=job.depth,
                   pixelstep=max(1, round(groove * job.spacing / 100.0 / pixel)), tool_diameter=job.diameter,
                   safety_height=5.0, tool_type=tool_type, tolerance=0.02, feed_rate=2000.0,
                   plunge_feed_rate=500.0, units=1, pattern=2 if job.cross else 0, converter=0, bounded=0,
                   contact_angle=45, spindle_speed=18000, roughing_offset=0, roughing_depth=0.25)
    return [sys.executable, "-c", PEER_DRIVER, str(picture(folder, job.pixels)), repr(options)]


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--old", required=True, type=Path)
    parser.add_argument("--new", required=True, type=Path)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--peer", action="store_true")
    parser.add_argument("--peer-runs", type=int, default=1)
    parser.add_argument("--peer-timeout", type=float, default=300.0)
    parser.add_argument("--out", type=Path)
    parser.add_argument("--only", choices=["whole", "scaling", "peer"], help="run one of the tables only")
    args = parser.parse_args()

    lines = []

    def say(text=""):
        print(text, flush=True)
        lines.append(text)

    with tempfile.TemporaryDirectory() as folder:
        # The command line picks Qt's platform for itself, as it does for its users.
        environment = dict(os.environ, HOME=folder, XDG_DATA_HOME=folder, XDG_CONFIG_HOME=folder)
        environment.pop("QT_QPA_PLATFORM", None)
        builds = {"old": args.old.resolve(), "new": args.new.resolve()}

        cpus = [None] + list(range(os.cpu_count()))

        def measure(job):
            runs = {(build, cpu): [] for build in builds for cpu in cpus}
            for _ in range(args.runs):
                for cpu in cpus:
                    for build, cli in builds.items():
                        runs[(build, cpu)].append(timed(lumora_command(cli, job, folder), cpu, environment))
            timings = {}
            for build in builds:
                timings[build, 1] = min((Timing(runs[(build, cpu)]) for cpu in cpus[1:]), key=lambda t: t.wall)
                timings[build, 2] = Timing(runs[(build, None)])
            return timings

        def peer_timing(job):
            return Timing([timed(peer_command(job, folder), None, environment, args.peer_timeout)
                           for _ in range(args.peer_runs)])

        say(f"Medians of {args.runs} runs each, the builds interleaved; load average at the start "
            f"{os.getloadavg()[0]:.1f} on {os.cpu_count()} cores.")
        say()
        if args.only in (None, "peer") and args.peer:
            say("| whole job (G-code, preview, project) | before, 2 cores | now: 1 core / 2 cores (CPU) "
                "| 2 cores against 1 | peer's G-code alone (CPU) | now against the peer |")
            say("|---|---|---|---|---|---|")
            for job in PEER_WHOLE_JOBS:
                t = measure(job)
                peer = peer_timing(job)
                new1, new2 = t["new", 1], t["new", 2]
                say(f"| {job.shape()} | {t['old', 2].wall:.2f} s | {new1.wall:.2f} s / {new2.wall:.2f} s "
                    f"({new2.cpu:.2f} s) | {new1.wall / new2.wall:.2f}x | {peer.wall:.2f} s ({peer.cpu:.2f} s) "
                    f"| {peer.wall / new2.wall:.1f}x faster |")
            say()
        if args.only in (None, "whole"):
            say("| job | before: 1 core / 2 cores (CPU) | now: 1 core / 2 cores (CPU) | now against before, 1 core "
                "/ 2 cores | 2 cores against 1, now |")
            say("|---|---|---|---|---|")
            for job in WHOLE_JOBS:
                t = measure(job)
                old1, old2, new1, new2 = t["old", 1], t["old", 2], t["new", 1], t["new", 2]
                say(f"| {job.name} | {old1.wall:.2f} s / {old2.wall:.2f} s ({old2.cpu:.2f} s) "
                    f"| {new1.wall:.2f} s / {new2.wall:.2f} s ({new2.cpu:.2f} s) "
                    f"| {old1.wall / new1.wall:.1f}x / {old2.wall / new2.wall:.1f}x faster "
                    f"| {new1.wall / new2.wall:.2f}x |")
            say()

        if args.only in (None, "scaling"):
            peer_header = " | peer (CPU) | now against the peer" if args.peer else ""
            say(f"| G-code only | before, 2 cores | now: 1 core / 2 cores (CPU){peer_header} |")
            say("|---|---|---|" + ("---|---|" if args.peer else ""))
            for job in SCALING_JOBS:
                t = measure(job)
                row = (f"| {job.shape()} | {t['old', 2].wall:.2f} s | {t['new', 1].wall:.2f} s / "
                       f"{t['new', 2].wall:.2f} s ({t['new', 2].cpu:.2f} s)")
                if args.peer:
                    peer = peer_timing(job)
                    now = t["new", 2]
                    if math.isinf(peer.wall):
                        row += f" | over {args.peer_timeout:g} s | over {args.peer_timeout / now.wall:.0f}x faster"
                    else:
                        row += (f" | {peer.wall:.1f} s ({peer.cpu:.1f} s) | {peer.wall / now.wall:.0f}x faster "
                                f"({peer.cpu / now.cpu:.0f}x less CPU)")
                say(row + " |")

    if args.out:
        args.out.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
