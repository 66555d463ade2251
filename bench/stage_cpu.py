#!/usr/bin/env python3
"""Runs one ffmpeg command and measures the CPU time of each of its threads.

    stage_cpu.py JSON_OUT FFMPEG [ARGUMENT...]

ffmpeg runs every filter graph, decoder, encoder, muxer and demuxer on a thread of its own and
names it ("fc2", "enc0:0:libmp3lame", ...). A job in stages runs each stage as a graph of its
own, so a graph thread's CPU time is that stage's. The script samples the threads' run times
from /proc while ffmpeg runs (a thread that ends between two samples loses at most the last
interval, 10 ms) and takes the whole process's CPU time from its exit. It prints a row per
stage and writes the figures to JSON_OUT for the projection in run.sh:

    {"wall": s, "cpu": s, "critical_path": s, "stages": [{"name": ..., "cpu": s}, ...]}

so that the run's wall time on N cores is projected as max(critical path, CPU / N).
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time

SAMPLE_SECONDS = 0.01


def stage_names(arguments):
    """The stage each -filter_complex graph is, in ffmpeg's numbering (fc0, fc1, ...)."""
    graphs = [arguments[i + 1] for i, a in enumerate(arguments[:-1]) if a == "-filter_complex"]
    names = []
    for graph in graphs:
        if "[outa]" in graph:
            names.append("single graph" if "anlmdn" in graph else "master (cuts on the sum, limiter)")
        elif "afwtdn" in graph:
            # Before "amix": the first stage pads the band by mixing it with a silent copy.
            names.append("split, first denoisers")
        elif "amix" in graph:
            names.append("bands and sum")
        elif "anlmdn" in graph:
            names.append("non-local denoiser")
        elif "if(gt(f,13000)" in graph:
            names.append("gate")
        elif "if(gt(f,14200)" in graph:
            names.append("compressor")
        else:
            names.append("graph")
    return names


def thread_kind(thread_name, graphs):
    """A readable name for one of ffmpeg's threads."""
    if thread_name.startswith("fc") and thread_name[2:].isdigit():
        index = int(thread_name[2:])
        return f"{graphs[index] if index < len(graphs) else 'graph'} (fc{index})"
    # The encoders, null muxers and loopback decoders ("dec3", named before they know their
    # codec) that carry samples from one stage to the next.
    if "pcm_f32" in thread_name or thread_name.endswith(":null") or re.fullmatch(r"dec\d+", thread_name):
        return "stage joints (PCM out and back)"
    if thread_name.startswith("enc"):
        return "encoder"
    if thread_name.startswith("dec"):
        return "decoder"
    return "demuxer, muxers, main"


def critical_path(per_thread, graphs):
    """The least wall time the run could take on any number of cores.

    A thread cannot run faster than its own CPU time, so the longest thread bounds it. A job in
    time pieces has a longer chain: the final graph writes the song in order and follows the
    first piece while the pieces are denoised side by side; the later pieces' share of the
    stages behind the denoiser comes after that.
    """
    longest = max(seconds for _, seconds in per_thread)
    pieces = sum(1 for name in graphs if name == "split, first denoisers")
    if pieces < 2:
        return longest
    lanes = max(s for kind, s in per_thread if kind.startswith("non-local denoiser"))
    behind = max(s for kind, s in per_thread
                 if kind.startswith(("gate", "compressor", "bands and sum")) or kind == "encoder")
    return max(longest, lanes + behind * (pieces - 1) / pieces)


def run_time(task_folder):
    """Seconds a thread has run, from the scheduler's nanosecond count."""
    with open(os.path.join(task_folder, "schedstat")) as f:
        return int(f.read().split()[0]) / 1e9


def main():
    out_path, command = sys.argv[1], sys.argv[2:]
    graphs = stage_names(command)
    started = time.monotonic()
    with tempfile.TemporaryFile() as errors:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors)
        # Each thread's last sample: (name, seconds).
        threads = {}
        tasks = f"/proc/{process.pid}/task"
        while True:
            try:
                for tid in os.listdir(tasks):
                    folder = os.path.join(tasks, tid)
                    try:
                        with open(os.path.join(folder, "comm")) as f:
                            name = f.read().strip()
                        threads[tid] = (name, run_time(folder))
                    except OSError:
                        pass  # the thread ended meanwhile
            except OSError:
                pass
            # Reaped here, not by Popen, so that its resource usage can be read.
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid != 0:
                break
            time.sleep(SAMPLE_SECONDS)
        process.returncode = os.waitstatus_to_exitcode(status)
        wall = time.monotonic() - started
        if process.returncode != 0:
            errors.seek(0)
            sys.exit(f"ffmpeg failed ({process.returncode}):\n{errors.read().decode(errors='replace')[-2000:]}")
    cpu = usage.ru_utime + usage.ru_stime

    per_thread = [(thread_kind(name, graphs), seconds) for name, seconds in threads.values()]
    stages = {}
    for kind, seconds in per_thread:
        stages[kind] = stages.get(kind, 0.0) + seconds
    rows = sorted(stages.items(), key=lambda row: -row[1])
    for kind, seconds in rows:
        print(f"    {kind:40} {seconds:7.2f} s")
    critical = critical_path(per_thread, graphs)
    print(f"    {'whole run':40} {cpu:7.2f} s CPU in {wall:.2f} s, critical path {critical:.2f} s")
    with open(out_path, "w") as f:
        json.dump({"wall": wall, "cpu": cpu, "critical_path": critical,
                   "stages": [{"name": k, "cpu": s} for k, s in rows]}, f)

if __name__ == "__main__":
    main()
