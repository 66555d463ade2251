#!/usr/bin/python3
"""The band levels and loudness that tonquel-cli reports, against a reference analysis.

    bench/band_levels.py [--check] [--presets P,...] [--seconds S] CLI FFMPEG FILE ...

For each file and preset, `process --json` and `preview --json` are run; the files they read
and wrote are decoded (the song, the saved result, the "original" preview for the excerpt and
the preset's preview) and analysed here: per third-octave band from 1 to 20 kHz, the band's
share of the power in one FFT over each channel's whole signal (an ideal band filter with edges
a sixth of an octave either side of the centre; 50 ms fades at the ends), averaged over the
channels. Prints per band
the reference and the difference of the reported level, and the worst difference of the bands
the reference puts above -100 dBFS (below that, the reported level need only be at most -99.5).
--seconds sets the previews' length (default 20). With --check, exits 1 when a difference exceeds 0.5 dB, a level is missing, or the reported
true peak of a written file differs from the reference's (4x oversampled) by more than 0.3 dB.
"""
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy import signal as sig
from scipy.io import wavfile

CENTRES = [1000 * 2 ** (k / 3) for k in range(14)]
TOLERANCE_DB = 0.5
PEAK_TOLERANCE_DB = 0.3
LOWEST_CHECKED_DB = -100


def decode(ffmpeg, path):
    """The file's first audio stream as float samples (frames x channels) and its rate."""
    with tempfile.TemporaryDirectory() as folder:
        wav = os.path.join(folder, "decoded.wav")
        subprocess.run([ffmpeg, "-v", "error", "-i", path, "-map", "0:a:0", "-c:a", "pcm_f32le", wav], check=True)
        rate, samples = wavfile.read(wav)
    samples = samples.astype(np.float64)
    return (samples if samples.ndim == 2 else samples[:, None]), rate


def band_levels(samples, rate):
    # An excerpt starts and ends abruptly, and the FFT joins its end to its start: the step
    # would spread over every band. 50 ms fades at both ends, their loss counted back.
    n = samples.shape[0]
    fade = min(int(round(0.05 * rate)), n // 2)
    gain = np.ones(n)
    ramp = np.sin(np.pi / 2 * (np.arange(fade) + 0.5) / fade) ** 2
    gain[:fade] = ramp
    gain[n - fade:] *= ramp[::-1]
    spectrum = np.abs(np.fft.rfft(samples * gain[:, None], axis=0)) ** 2
    weight = (gain ** 2).sum() / n
    weights = np.full(spectrum.shape[0], 2.0)
    weights[0] = 1
    if n % 2 == 0:
        weights[-1] = 1
    freqs = np.fft.rfftfreq(n, 1 / rate)
    levels = []
    for centre in CENTRES:
        low, high = centre / 2 ** (1 / 6), centre * 2 ** (1 / 6)
        inside = (freqs >= low) & (freqs < high)
        power = (spectrum[inside] * weights[inside, None]).sum(axis=0) / n / n / weight
        mean = power.mean()
        levels.append(10 * np.log10(mean) if mean > 0 else -np.inf)
    return levels


def true_peak(samples):
    up = sig.resample_poly(samples, 4, 1, axis=0)
    return 20 * np.log10(max(np.abs(up).max(), np.abs(samples).max()))


def compare(label, shown, reference, problems):
    worst = 0.0
    rows = []
    for centre, level, ref in zip(CENTRES, shown, reference):
        if level is None:
            problems.append(f"{label}: {centre:.0f} Hz missing")
            rows.append(f"{centre / 1000:6.2f}k {ref:8.1f}     null")
            continue
        if ref > LOWEST_CHECKED_DB:
            difference = level - ref
            worst = max(worst, abs(difference))
            if abs(difference) > TOLERANCE_DB:
                problems.append(f"{label}: {centre:.0f} Hz {level:.1f} against {ref:.1f}")
        elif level > LOWEST_CHECKED_DB + 0.5:
            problems.append(f"{label}: {centre:.0f} Hz {level:.1f} against {ref:.1f} below the floor")
        rows.append(f"{centre / 1000:6.2f}k {ref:8.1f} {level - ref:+8.2f}")
    print(f"  {label}: worst {worst:.2f} dB over the bands above {LOWEST_CHECKED_DB} dBFS")
    for row in rows:
        print("    " + row)
    return worst


def check_peak(label, shown, samples, problems):
    reference = true_peak(samples)
    print(f"  {label}: true peak {shown} dBTP, reference {reference:.2f}")
    if shown is None or abs(shown - reference) > PEAK_TOLERANCE_DB:
        problems.append(f"{label}: true peak {shown} against {reference:.2f}")


def records(arguments):
    run = subprocess.run(arguments, capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit(f"{' '.join(arguments)} failed: {run.stderr}")
    return [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]


def main():
    arguments = sys.argv[1:]
    check = "--check" in arguments
    arguments = [a for a in arguments if a != "--check"]
    presets = ["balanced", "total"]
    seconds = "20"
    while arguments and arguments[0] in ("--presets", "--seconds"):
        if arguments[0] == "--presets":
            presets = arguments[1].split(",")
        else:
            seconds = arguments[1]
        arguments = arguments[2:]
    cli, ffmpeg, files = arguments[0], arguments[1], arguments[2:]
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        for path in files:
            song, rate = decode(ffmpeg, path)
            song_levels = band_levels(song, rate)
            for preset in presets:
                print(f"{os.path.basename(path)}, {preset}")
                out = os.path.join(folder, preset)
                os.makedirs(out, exist_ok=True)
                job = [r for r in records([cli, "process", "--json", "--force", "--preset", preset, "--output-dir", out,
                                           path]) if "output" in r][0]
                result, result_rate = decode(ffmpeg, job["output"])
                compare("job, song", job["spectrum"]["input"], song_levels, problems)
                compare("job, result", job["spectrum"]["output"], band_levels(result, result_rate), problems)
                check_peak("job, result", job["loudness"]["output"]["truePeakDbtp"], result, problems)
                previews = {r["preset"]: r for r in records([cli, "preview", "--json", "--preset", preset, "--seconds",
                                                             seconds, "--output-dir", out, path]) if "preset" in r}
                excerpt, excerpt_rate = decode(ffmpeg, previews["original"]["path"])
                processed, processed_rate = decode(ffmpeg, previews[preset]["path"])
                compare("preview, excerpt", previews[preset]["spectrum"]["input"], band_levels(excerpt, excerpt_rate),
                        problems)
                compare("preview", previews[preset]["spectrum"]["output"], band_levels(processed, processed_rate),
                        problems)
                check_peak("original preview", previews["original"]["loudness"]["output"]["truePeakDbtp"], excerpt,
                           problems)
    for problem in problems:
        print("FAIL " + problem)
    if check and problems:
        sys.exit(1)


if __name__ == "__main__":
    main()
