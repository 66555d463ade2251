#!/usr/bin/python3
"""What each preset does to sound, measured on the processed files that tonquel-cli writes.

    bench/sound.sh [BUILD_DIR] [MUSIC_FILE ...]

For test signals made at run time (and any MP3 or M4A files given), per preset: the level change
in the bands 2-5, 5-8, 8-12, 12-16 and 16+ kHz, the change in integrated loudness (ITU-R
BS.1770), the true peak of the decoded output (four times oversampled; beside it what ffmpeg's
ebur128 meter reads), how many decoded samples lie at or beyond full scale, the delay of the low
(0.2-4 kHz) and the air (13-16 kHz) band against the input, and the processing speed as a
multiple of real time. A delay of +x ms means the band comes out later than it went in. Each
input's own row gives its loudness, true peak and clipped samples.
"""
import os
import re
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy import signal as sig
from scipy.io import wavfile

PRESETS = ["gentle", "balanced", "strong", "deep", "rescue", "total"]
BANDS = [(2000, 5000), (5000, 8000), (8000, 12000), (12000, 16000), (16000, None)]
DELAY_BANDS = {"low": (200, 4000), "air": (13000, 16000)}
RATE = 44100
MP3 = ["-c:a", "libmp3lame", "-q:a", "2"]
M4A = ["-c:a", "aac", "-b:a", "256k"]


def run(arguments, **kwargs):
    return subprocess.run(arguments, check=True, capture_output=True, **kwargs)


def pop_song(seconds, rate, rng):
    """A generated song as music generators make them: kick, snare and hi-hats, a bass line,
    chords, a voice with sibilant syllables, and a little hiss in the air. Stereo."""
    n = int(seconds * rate)
    t = np.arange(n) / rate
    beat = 60 / 96
    out = np.zeros((n, 2))

    def place(hit, every, offset, gain, pan):
        for start in np.arange(offset, seconds, every):
            i = int(start * rate)
            m = min(len(hit), n - i)
            out[i:i + m] += np.outer(hit[:m] * gain, [1 - pan, 1 + pan])

    k = np.arange(int(0.4 * rate)) / rate
    kick = np.sin(2 * np.pi * (45 * k + 75 / 18 * (1 - np.exp(-18 * k)))) * np.exp(-k * 9)
    rattle = sig.lfilter(*sig.butter(2, [1200 / (rate / 2), 9000 / (rate / 2)], "bandpass"),
                         rng.standard_normal(len(k)))
    snare = (0.6 * rattle + 0.5 * np.sin(2 * np.pi * 185 * k)) * np.exp(-k * 22)
    short = np.arange(int(0.08 * rate)) / rate
    hat = sig.lfilter(*sig.butter(4, 7000 / (rate / 2), "highpass"), rng.standard_normal(len(short)))
    hat *= np.exp(-short * 70)
    place(kick, 2 * beat, 0, 0.9, 0)
    place(snare, 2 * beat, beat, 0.55, 0.05)
    place(hat, beat / 2, 0, 0.3, 0.3)

    root = np.array([55.0, 43.65, 49.0, 41.2])[(t // (4 * beat)).astype(int) % 4]  # a bar each
    phase = 2 * np.pi * np.cumsum(root) / rate
    bass = sum(np.sin(h * phase) / h for h in range(1, 8)) * (0.5 + 0.5 * np.exp(-(t % (beat / 2)) * 6))
    out += 0.22 * bass[:, None]
    for ratio in (1, 1.26, 1.5, 2):
        for side, detune in ((0, 0.997), (1, 1.003)):
            chord_phase = 2 * np.pi * np.cumsum(root * 4 * ratio * detune) / rate
            out[:, side] += 0.05 * sum(np.sin(h * chord_phase) / h for h in range(1, 12))

    # A buzz with vibrato through three formants, in syllables that start with an "s".
    f0 = 220 * (1 + 0.01 * np.sin(2 * np.pi * 5.5 * t)) * np.where((t // beat) % 4 < 2, 1, 1.12)
    buzz = sig.sawtooth(2 * np.pi * np.cumsum(f0) / rate)
    voice = sum(g * sig.lfilter(*sig.iirpeak(f / (rate / 2), q), buzz) for f, q, g in
                ((700, 5, 1.0), (1200, 6, 0.6), (2900, 8, 0.35)))
    syllable = (t % (beat / 2)) / (beat / 2)
    voice *= np.clip(syllable * 8, 0, 1) * np.clip((1 - syllable) * 4, 0, 1)
    ess = sig.lfilter(*sig.butter(4, [5000 / (rate / 2), 11000 / (rate / 2)], "bandpass"), rng.standard_normal(n))
    ess *= np.exp(-(t % beat) * 25) * ((t // beat) % 2 == 1)
    out += (0.28 * voice + 0.2 * ess)[:, None]
    return out + 0.004 * rng.standard_normal((n, 2))


def make_signals(folder, ffmpeg, seconds=20.0):
    """Test material, MP3 unless named otherwise: hi-hats over a bass line and chords,
    speech-like bursts over hiss, clicks for the timing; a loud master (the bright hats and
    chords pushed 8 dB into a limiter at full scale), also as M4A; generated songs mastered as
    they are published (3 dB into a limiter, then 1 dB down), also as M4A, and one with its
    highs 9 dB lower, whose peaks come from kick and bass, 2 dB down; and a song in 5.1 as M4A
    at 48 kHz."""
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
    voice = speech + sibilants + rng.standard_normal(n) * 0.01
    clicks = np.zeros(n)
    clicks[int(0.5 * RATE)::RATE // 2] = 0.9
    pop = pop_song(seconds, RATE, rng)
    lows = sig.lfilter(*sig.butter(1, 3000 / (RATE / 2)), pop, axis=0)
    mellow = lows + 0.35 * (pop - lows)

    def stereo(mono):
        return np.stack([mono, np.roll(mono, 7)], axis=1)

    def full_scale(x):
        return x / np.max(np.abs(x))

    # Name, samples, rate, filters on the way in, encoder and extension.
    master = "volume={}dB,alimiter=limit=1:level=disabled:latency=1"
    songs = [
        ("hats-and-chords", stereo(song), RATE, "anull", MP3, "mp3"),
        ("voice-and-hiss", stereo(voice), RATE, "anull", MP3, "mp3"),
        ("loud-master", stereo(full_scale(song)), RATE, master.format(8), MP3, "mp3"),
        ("loud-master", stereo(full_scale(song)), RATE, master.format(8), M4A, "m4a"),
        ("pop-song", 0.5 * full_scale(pop), RATE, master.format(9) + ",volume=-1dB", MP3, "mp3"),
        ("pop-song", 0.5 * full_scale(pop), RATE, master.format(9) + ",volume=-1dB", M4A, "m4a"),
        ("mellow-song", 0.5 * full_scale(mellow), RATE, master.format(9) + ",volume=-2dB", MP3, "mp3"),
        ("surround-5.1", surround(seconds, rng), 48000, master.format(7) + ",volume=-1dB",
         ["-c:a", "aac", "-b:a", "640k"], "m4a"),
        ("clicks", stereo(clicks), RATE, "anull", MP3, "mp3"),
    ]
    signals = {}
    for name, samples, rate, filters, encoder, extension in songs:
        wav = os.path.join(folder, name + ".wav")
        wavfile.write(wav, rate, samples.astype(np.float32))
        path = os.path.join(folder, f"{name}.{extension}")
        run([ffmpeg, "-v", "error", "-y", "-i", wav, "-af", filters] + encoder + [path])
        signals[os.path.basename(path)] = path
    return signals


def surround(seconds, rng):
    """Six channels at 48 kHz: a song's left and right, the voice-carrying middle in the centre,
    its bass in the low-frequency channel and a delayed, airier copy behind."""
    rate = 48000
    song = pop_song(seconds, rate, rng)
    n = len(song)
    centre = song.mean(axis=1)
    bass = 2 * sig.lfilter(*sig.butter(4, 120 / (rate / 2)), centre)
    behind = 0.3 * np.roll(song, int(0.03 * rate), axis=0)
    behind += 0.05 * sig.lfilter(*sig.butter(2, 3000 / (rate / 2), "highpass"), rng.standard_normal((n, 2)), axis=0)
    six = np.stack([song[:, 0], song[:, 1], centre, bass, behind[:, 0], behind[:, 1]], axis=1)
    return 0.5 * six / np.max(np.abs(six))


def decode(ffmpeg, path, native=False):
    """Float samples: as the file holds them, or (for comparisons) as stereo at 44.1 kHz."""
    layout = [] if native else ["-ac", "2", "-ar", str(RATE)]
    out = run([ffmpeg, "-v", "error", "-i", path, "-map", "0:a:0"] + layout +
              ["-f", "wav", "-c:a", "pcm_f32le", "-"]).stdout
    channels = int.from_bytes(out[22:24], "little")
    rate = int.from_bytes(out[24:28], "little")
    # Written to a pipe, the WAV's sizes are unknown: the samples run from the data chunk to the end.
    data = out[out.index(b"data") + 8:]
    data = data[:len(data) // (4 * channels) * 4 * channels]
    return np.frombuffer(data, dtype=np.float32).reshape(-1, channels).astype(np.float64), rate


def band_db(x, low, high):
    f, p = sig.welch(x[:, 0] + x[:, 1], fs=RATE, nperseg=8192)
    keep = (f >= low) & (f < (high or RATE / 2))
    return 10 * np.log10(np.sum(p[keep]) + 1e-30)


def k_weighted(x, rate):
    """ITU-R BS.1770's K-weighting: a high shelf of about +4 dB above 1.7 kHz, then a high pass
    at about 38 Hz, designed at any rate from their analog prototypes."""
    k = np.tan(np.pi * 1681.974450955533 / rate)
    q = 0.7071752369554196
    vh = 10 ** (3.999843853973347 / 20)
    vb = vh ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    shelf = ([(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0],
             [1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0])
    k = np.tan(np.pi * 38.13547087602444 / rate)
    q = 0.5003270373238773
    a0 = 1 + k / q + k * k
    high_pass = ([1, -2, 1], [1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0])
    return sig.lfilter(*high_pass, sig.lfilter(*shelf, x, axis=0), axis=0)


def loudness(x, rate):
    """Integrated loudness in LUFS (ITU-R BS.1770): 400 ms blocks every 100 ms, gated at -70
    LUFS and 10 LU below the mean; surround channels weigh 1.41, the low-frequency one nothing."""
    y = k_weighted(x, rate)
    weights = np.array([1, 1, 1, 0, 1.41, 1.41]) if y.shape[1] == 6 else np.ones(y.shape[1])
    block, step = int(0.4 * rate), int(0.1 * rate)
    power = np.array([np.mean(y[i:i + block] ** 2, axis=0) for i in range(0, len(y) - block + 1, step)]) @ weights
    level = -0.691 + 10 * np.log10(np.maximum(power, 1e-30))
    kept = level > -70
    kept &= level > -0.691 + 10 * np.log10(np.mean(power[kept])) - 10
    return -0.691 + 10 * np.log10(np.mean(power[kept]))


def true_peak_db(x):
    """Four times oversampled, as a true-peak meter measures; with a longer interpolation
    filter than the meter's standard one."""
    return 20 * np.log10(np.max(np.abs(sig.resample_poly(x, 4, 1, axis=0, window=("kaiser", 10.0)))) + 1e-12)


def ebur128_true_peak(ffmpeg, path):
    report = subprocess.run([ffmpeg, "-nostats", "-hide_banner", "-i", path, "-map", "0:a:0",
                             "-af", "ebur128=peak=true", "-f", "null", "-"],
                            capture_output=True, text=True).stderr
    summary = report[report.rfind("Summary:"):]
    return float(re.search(r"True peak:\s+Peak:\s+(-?[\d.]+|-inf) dBFS", summary).group(1))


def peak_cells(ffmpeg, path):
    """Loudness, true peak by both meters and clipped samples of a file as it decodes."""
    samples, rate = decode(ffmpeg, path, native=True)
    clipped = int(np.sum(np.abs(samples) >= 1.0))
    return loudness(samples, rate), [f"{true_peak_db(samples):+.2f}", f"{ebur128_true_peak(ffmpeg, path):+.1f}",
                                     str(clipped)]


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


def spectrograms(ffmpeg, name, preset, path, output):
    if not os.environ.get("SPECTROGRAMS") or preset not in ("balanced", "total"):
        return
    if name not in ("hats-and-chords.mp3", "loud-master.mp3"):
        return
    for label, file in (("in", path), (preset, output)):
        picture = os.path.join(os.environ["SPECTROGRAMS"], f"{os.path.splitext(name)[0]}-{label}.png")
        run([ffmpeg, "-v", "error", "-y", "-i", file, "-lavfi",
             "showspectrumpic=s=1024x512:legend=1:start=0:stop=22050", picture])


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
              " | true peak dBTP | ebur128 dBTP | clipped | low delay ms | air delay ms | length ms | speed x |")
        print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
        for name, path in inputs.items():
            before, _ = decode(ffmpeg, path)
            before_loudness, cells = peak_cells(ffmpeg, path)
            print(f"| {name} | (input) | | | | | | {before_loudness:.2f} LUFS | " + " | ".join(cells) + " | | | | |",
                  flush=True)
            seconds = len(before) / RATE
            for preset in PRESETS:
                out_dir = os.path.join(folder, "out-" + preset)
                os.makedirs(out_dir, exist_ok=True)
                started = time.monotonic()
                run([cli, "process", "--preset", preset, "--output-dir", out_dir, "--force", path])
                took = time.monotonic() - started
                stem, extension = os.path.splitext(os.path.basename(path))
                output = os.path.join(out_dir, stem + " - fixed" + extension)
                after, _ = decode(ffmpeg, output)
                n = min(len(before), len(after))
                levels = [band_db(after[:n], lo, hi) - band_db(before[:n], lo, hi) for lo, hi in BANDS]
                after_loudness, peaks = peak_cells(ffmpeg, output)
                delays = [band_delay_ms(before, after, *DELAY_BANDS[band]) for band in ("low", "air")]
                length = 1000.0 * (len(after) - len(before)) / RATE
                cells = [f"{v:+.1f}" for v in levels] + [f"{after_loudness - before_loudness:+.2f}"] + peaks
                cells += [f"{d:+.2f}" for d in delays] + [f"{length:+.1f}", f"{seconds / took:.1f}"]
                print(f"| {name} | {preset} | " + " | ".join(cells) + " |", flush=True)
                spectrograms(ffmpeg, name, preset, path, output)


if __name__ == "__main__":
    main()
