"""preview_fidelity.py FULL.wav PREVIEW.wav START: the preview against the full render's span
that starts at START seconds, as the difference's level in dB against the span's and the
largest difference of a third-octave band level from 2 to 16 kHz, in dB."""
import sys

import numpy as np
from scipy import signal
from scipy.io import wavfile


def band_level_db(samples, rate, centre):
    low, high = centre / 2 ** (1 / 6), min(centre * 2 ** (1 / 6), rate / 2 * 0.98)
    sos = signal.butter(6, [low, high], btype="bandpass", fs=rate, output="sos")
    return 10 * np.log10(np.mean(signal.sosfilt(sos, samples, axis=0) ** 2) + 1e-30)


def main():
    rate, full = wavfile.read(sys.argv[1], mmap=True)
    _, preview = wavfile.read(sys.argv[2])
    first = round(float(sys.argv[3]) * rate)
    preview = np.asarray(preview, dtype=np.float64)
    span = np.asarray(full[first:first + len(preview)], dtype=np.float64)
    difference = 10 * np.log10(np.sum((preview - span) ** 2) / np.sum(span ** 2) + 1e-30)
    bands = [band_level_db(preview, rate, c) - band_level_db(span, rate, c)
             for c in (2000 * 2 ** (k / 3) for k in range(10)) if c * 2 ** (1 / 6) < rate / 2]
    worst = max(bands, key=abs)
    print(f"{difference:7.1f} dB, bands within {abs(worst):.2f} dB")


main()
