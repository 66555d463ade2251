#!/usr/bin/env python3
# Stands in for ffmpeg where a test needs filtering runs that hold much memory, as ffmpeg's do
# on a long song: each takes TONQUEL_HEAVY_FFMPEG_MIB MiB and then works until it is ended. The
# runs that filter nothing (probe, scan) are the real ffmpeg's, TONQUEL_TEST_FFMPEG.
import os
import sys
import time

real = os.environ["TONQUEL_TEST_FFMPEG"]
if "-filter_complex" not in sys.argv[1:]:
    os.execv(real, [real, *sys.argv[1:]])
held = b"\x01" * (int(os.environ.get("TONQUEL_HEAVY_FFMPEG_MIB", "1024")) << 20)
while True:
    time.sleep(60)
