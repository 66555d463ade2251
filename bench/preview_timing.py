"""Times the previews of a song against one full job of it, side by side, for one build or for
a build and its baseline.

    preview_timing.py RUNS SONG PRESET START OUTPUT_DIR CLI [BASELINE_CLI]

Each round runs `tonquel-cli preview --json` and `tonquel-cli process` on the same song with
each build, one after the other, in the order of the round before reversed, so that a change in
the machine's load falls on all alike. START places the excerpt (seconds; empty: the song's most
strained part). From the preview's output lines it takes the moment the excerpt was placed, the
moment the preset's preview was written and the moment the last preset's was (all six); the job
is timed to its end. Prints each round and the mean ratios per build.
"""

import json
import statistics
import subprocess
import sys
import time


def timed_lines(command):
    """Runs the command and answers (seconds at each output line, total seconds)."""
    started = time.monotonic()
    moments = []
    with subprocess.Popen(command, stdout=subprocess.PIPE, text=True) as process:
        for line in process.stdout:
            moments.append((time.monotonic() - started, json.loads(line)))
        if process.wait() != 0:
            sys.exit(f"{command[1]} failed with {process.returncode}")
    return moments, time.monotonic() - started


def preview_run(cli, song, preset, start, output_dir):
    place = ["--start", start] if start else []
    moments, _ = timed_lines([cli, "preview", "--json", "--preset", preset, *place, "--output-dir", output_dir, song])
    written = {line["preset"]: seconds for seconds, line in moments if "preset" in line}
    others = [seconds for key, seconds in written.items() if key != "original"]
    return {"excerpt": moments[0][0], "selected": written[preset], "all six": max(others)}


def job_run(cli, song, preset, output_dir):
    _, seconds = timed_lines([cli, "process", "--json", "--force", "--preset", preset, "--output-dir", output_dir, song])
    return seconds


def main():
    runs, song, preset, start, output_dir, *clis = int(sys.argv[1]), *sys.argv[2:]
    names = ["build", "baseline"][: len(clis)]
    steps = [(name, kind) for name in names for kind in ("preview", "job")]
    rounds = {name: [] for name in names}
    for number in range(runs):
        figures = {name: {} for name in names}
        for name, kind in steps if number % 2 == 0 else reversed(steps):
            cli = clis[names.index(name)]
            if kind == "preview":
                figures[name]["preview"] = preview_run(cli, song, preset, start, output_dir)
            else:
                figures[name]["job"] = job_run(cli, song, preset, output_dir)
        for name in names:
            preview, job = figures[name]["preview"], figures[name]["job"]
            rounds[name].append(figures[name])
            print(f"  round {number + 1}, {name}: job {job:.1f} s; excerpt {preview['excerpt']:.1f} s, "
                  f"{preset} {preview['selected']:.1f} s, all six {preview['all six']:.1f} s", flush=True)
    for name in names:
        for moment in ("excerpt", "selected", "all six"):
            ratios = [figures["preview"][moment] / figures["job"] for figures in rounds[name]]
            print(f"{name:>8} {moment:>9}: {statistics.mean(ratios):.3f} x one full job "
                  f"(rounds: {', '.join(f'{ratio:.3f}' for ratio in ratios)})")


if __name__ == "__main__":
    main()
