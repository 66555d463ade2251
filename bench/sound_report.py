#!/usr/bin/python3
"""What each preset does to sound, measured on the processed files that tonquel-cli writes.

    bench/sound.sh [BUILD_DIR] [MUSIC_FILE ...]

For test signals made at run time (and any MP3 or M4A files given), per preset: the level change
in the bands 2-5, 5-8, 8-12, 12-16 and 16+ kHz, the change in integrated loudness (EBU R128),
the true peak of the decoded output, the delay of the low (0.2-4 kHz) and the air (13-16 kHz)
band against the input, and the processing speed as a multiple of real time. A delay of +x ms
means the band comes out later than it went in.
"""
import os
import re
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy import signal as sig

PRESETS = ["gentle", "balanced", "strong", "deep", "rescue", "total"]
BANDS = [(2000, 5000), (5000, 8000), (8000, 12000), (12000, 16000), (16000, None)]
DELAY_BANDS = {"low": (200, 4000), "air": (13000, 16000)}
RATE = 44100


def run(arguments, **kwargs):
    return subprocess.run(arguments, check=True, capture_output=True, **kwargs)


def make_signals(folder, ffmpeg, seconds=20.0):
    """Test songs as MP3s: hi-hats over a bass line and chords, speech-like bursts over hiss,
    a loud master near full scale, and clicks for the timing."""
    rng = np.random.default_rng(7)
    n = int(seconds * RATE)
    t = np.arange(n) / RATE
    beat = (t * 4) % 1.0  # sixteenth notes at 120 bpm

    def burst(envelope_decay, high_from):
        noise = rng.standard_normal(n)
        b, a = sig.butter(4, high_from / (RATE / 2), "highpass")
        return sig.lfilter(b, a, noise) * np.exp(-beat * envelope_decay)

    chords = sum(np.sin(2 * np.pi * f * t) for f in (110, 220, 277.2, 329.6, 440)) / 5
    hats = burst(30, 6000)
    song = 0.45 * chords + 0.18 * hats
    speech = np.sin(2 * np.pi * 180 * t) * (0.5 + 0.5 * np.sin(2 * np.pi * 3 * t)) * 0.3
    sibilants = burst(12, 4500) * (np.sin(2 * np.pi * 0.7 * t) > 0.3) * 0.2
    hiss = rng.standard_normal(n) * 0.01
    voice = speech + sibilants + hiss
    loud = np.tanh(3 * (0.6 * chords + 0.35 * hats)) * 0.98
    clicks = np.zeros(n)
    clicks[int(0.5 * RATE)::RATE // 2] = 0.9

    signals = {}
    for name, mono in [("hats-and-chords", song), ("voice-and-hiss", voice), ("loud-master", loud),
                       ("clicks", clicks)]:
        stereo = np.stack([mono, np.roll(mono, 7)], axis=1).astype(np.float32)
        wav = os.path.join(folder, name + ".wav")
        write_wav(wav, stereo)
        mp3 = os.path.join(folder, name + ".mp3")
        run([ffmpeg, "-v", "error", "-y", "-i", wav, "-c:a", "libmp3lame", "-q:a", "2", mp3])
        signals[name] = mp3
    return signals


def write_wav(path, samples):
    from scipy.io import wavfile
    wavfile.write(path, RATE, samples)


def decode(ffmpeg, path):
    out = run([ffmpeg, "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "2", "-ar", str(RATE),
               "-f", "wav", "-c:a", "pcm_f32le", "-"]).stdout
    # Written to a pipe, the WAV's sizes are unknown: the samples run from the data chunk to the end.
    data = out[out.index(b"data") + 8:]
    data = data[:len(data) // 8 * 8]
    return np.frombuffer(data, dtype=np.float32).reshape(-1, 2).astype(np.float64)


def band_db(x, low, high):
    f, p = sig.welch(x[:, 0] + x[:, 1], fs=RATE, nperseg=8192)
    keep = (f >= low) & (f < (high or RATE / 2))
    return 10 * np.log10(np.sum(p[keep]) + 1e-30)


def loudness_and_peak(ffmpeg, path):
    report = subprocess.run([ffmpeg, "-nostats", "-hide_banner", "-i", path, "-map", "0:a:0",
                             "-af", "ebur128=peak=true", "-f", "null", "-"],
                            capture_output=True, text=True).stderr
    summary = report[report.rfind("Summary:"):]
    loudness = float(re.search(r"I:\s+(-?[\d.]+|-inf) LUFS", summary).group(1))
    peak = float(re.search(r"True peak:\s+Peak:\s+(-?[\d.]+|-inf) dBFS", summary).group(1))
    return loudness, peak


def band_delay_ms(before, after, low, high):
    """Lag of the best match of the band-limited output against the input, within 100 ms."""
    sos = sig.butter(6, [low / (RATE / 2), min(high / (RATE / 2), 0.99)], "bandpass", output="sos")
    # Forward and backward: no phase of its own, so the lag is the processing's alone.
    a = sig.sosfiltfilt(sos, before[:, 0])
    b = sig.sosfiltfilt(sos, after[:, 0])
    n = min(len(a), len(b))
    corr = sig.correlate(b[:n], a[:n], mode="full", method="fft")
    lags = np.arange(-n + 1, n)
    window = np.abs(lags) <= int(0.1 * RATE)
    best = lags[window][np.argmax(np.abs(corr[window]))]
    return 1000.0 * best / RATE


def main():
    build = sys.argv[1]
    files = sys.argv[2:]
    cli = os.path.join(build, "tonquel-cli")
    ffmpeg = os.environ.get("SOUND_FFMPEG", os.path.join(build, "bin", "ffmpeg"))
    with tempfile.TemporaryDirectory() as folder:
        os.environ["XDG_CACHE_HOME"] = os.path.join(folder, "cache")
        inputs = make_signals(folder, ffmpeg)
        inputs.update({os.path.basename(f): f for f in files})
        print("| input | preset | 2-5k dB | 5-8k dB | 8-12k dB | 12-16k dB | 16k+ dB | loudness LU"
              " | true peak dBTP | low delay ms | air delay ms | length ms | speed x |")
        print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
        for name, path in inputs.items():
            before = decode(ffmpeg, path)
            before_loudness, _ = loudness_and_peak(ffmpeg, path)
            seconds = len(before) / RATE
            for preset in PRESETS:
                out_dir = os.path.join(folder, "out-" + preset)
                os.makedirs(out_dir, exist_ok=True)
                started = time.monotonic()
                run([cli, "process", "--preset", preset, "--output-dir", out_dir, "--force", path])
                took = time.monotonic() - started
                stem, extension = os.path.splitext(os.path.basename(path))
                output = os.path.join(out_dir, stem + " - fixed" + extension)
                after = decode(ffmpeg, output)
                n = min(len(before), len(after))
                levels = [band_db(after[:n], lo, hi) - band_db(before[:n], lo, hi) for lo, hi in BANDS]
                loudness, peak = loudness_and_peak(ffmpeg, output)
                delays = [band_delay_ms(before, after, *DELAY_BANDS[band]) for band in ("low", "air")]
                length = 1000.0 * (len(after) - len(before)) / RATE
                cells = [f"{v:+.1f}" for v in levels] + [f"{loudness - before_loudness:+.2f}", f"{peak:+.2f}"]
                cells += [f"{d:+.2f}" for d in delays] + [f"{length:+.1f}", f"{seconds / took:.1f}"]
                print(f"| {name} | {preset} | " + " | ".join(cells) + " |", flush=True)
                if os.environ.get("SPECTROGRAMS") and name == "hats-and-chords" and preset in ("balanced", "total"):
                    for label, file in (("in", path), (preset, output)):
                        picture = os.path.join(os.environ["SPECTROGRAMS"], f"{name}-{label}.png")
                        run([ffmpeg, "-v", "error", "-y", "-i", file, "-lavfi",
                             "showspectrumpic=s=1024x512:legend=1:start=0:stop=22050", picture])


if __name__ == "__main__":
    main()
