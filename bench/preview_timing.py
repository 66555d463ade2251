"""Times the previews of a song against one full job of it, side by side.

    preview_timing.py RUNS CLI SONG PRESET OUTPUT_DIR

Each round runs `tonquel-cli preview --json` and `tonquel-cli process` on the same song, one
after the other, in the order of the round before reversed, so that a change in the machine's
load falls on both alike. From the preview's output lines it takes the moment the excerpt was
placed, the moment the preset's preview was written (the first file) and the moment the last
preset's was (all six); the job is timed to its end. Prints each round and the mean ratios.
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


def preview_run(cli, song, preset, output_dir):
    moments, _ = timed_lines([cli, "preview", "--json", "--preset", preset, "--output-dir", output_dir, song])
    written = [(seconds, line["preset"]) for seconds, line in moments if "preset" in line]
    presets = [seconds for seconds, key in written if key != "original"]
    return {"excerpt": moments[0][0], "selected": written[0][0], "all six": presets[-1]}


def job_run(cli, song, preset, output_dir):
    _, seconds = timed_lines([cli, "process", "--json", "--force", "--preset", preset, "--output-dir", output_dir, song])
    return seconds


def main():
    runs, cli, song, preset, output_dir = int(sys.argv[1]), *sys.argv[2:6]
    rounds = []
    for number in range(runs):
        steps = [("preview", preview_run), ("job", job_run)]
        if number % 2:
            steps.reverse()
        figures = {name: run(cli, song, preset, output_dir) for name, run in steps}
        rounds.append(figures)
        preview, job = figures["preview"], figures["job"]
        print(f"  round {number + 1}: job {job:.1f} s; excerpt {preview['excerpt']:.1f} s, "
              f"{preset} {preview['selected']:.1f} s, all six {preview['all six']:.1f} s", flush=True)
    for moment in ("excerpt", "selected", "all six"):
        ratios = [figures["preview"][moment] / figures["job"] for figures in rounds]
        print(f"{moment:>9}: {statistics.mean(ratios):.3f} x one full job "
              f"(rounds: {', '.join(f'{ratio:.3f}' for ratio in ratios)})")


if __name__ == "__main__":
    main()
