#!/usr/bin/env python3
"""Makes the program's three 64x64 decorative textures (24-bit BMP).

They tile: every pattern below repeats with a period that divides 64.
Run from the repository root: scripts/make_textures.py data/texture
"""
import math
import struct
import sys
import random


def write_bmp(path, pixels):
    h = len(pixels)
    w = len(pixels[0])
    row_bytes = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):  # BMP rows run bottom-up
        row = bytearray()
        for (r, g, b) in pixels[y]:
            row += bytes((b, g, r))
        row += b"\0" * (row_bytes - len(row))
        data += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def clamp(v):
    return max(0, min(255, int(round(v))))


def tile_noise(seed, amp):
    rnd = random.Random(seed)
    return [[rnd.uniform(-amp, amp) for _ in range(64)] for _ in range(64)]


def header_bar():
    # Brushed steel-blue: light at the top, a little deeper at the bottom, with
    # horizontal grain that repeats every 64 pixels across.
    noise = tile_noise(2, 1.0)
    px = []
    for y in range(64):
        t = y / 63.0
        base = (236 - 30 * t, 241 - 24 * t, 250 - 12 * t)
        row = []
        for x in range(64):
            grain = 3.0 * math.sin(2 * math.pi * (x / 64.0 * 3 + y * 0.37)) + 2.0 * noise[y][x]
            row.append(tuple(clamp(c + grain) for c in base))
        px.append(row)
    # A thin highlight under the top edge and a soft shade above the bottom.
    px[1] = [tuple(clamp(c + 10) for c in p) for p in px[1]]
    px[62] = [tuple(clamp(c - 14) for c in p) for p in px[62]]
    px[63] = [tuple(clamp(c - 26) for c in p) for p in px[63]]
    return px


def panel_background():
    # Pale linen: two crossed weaves of low contrast.
    noise = tile_noise(3, 1.5)
    px = []
    for y in range(64):
        row = []
        for x in range(64):
            weave = 2.2 * math.sin(2 * math.pi * x / 8.0) * math.sin(2 * math.pi * y / 16.0)
            v = 244 + weave + noise[y][x]
            row.append((clamp(v - 2), clamp(v), clamp(v + 4)))
        px.append(row)
    return px


def strip_tab():
    # Soft diagonal bands (period 16 along the diagonal), light enough to be tinted.
    px = []
    for y in range(64):
        row = []
        for x in range(64):
            band = math.sin(2 * math.pi * (x + y) / 16.0)
            v = 232 + 14 * band
            row.append((clamp(v), clamp(v + 2), clamp(v + 6)))
        px.append(row)
    return px


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "data/texture"
    write_bmp(out + "/texture2.bmp", header_bar())
    write_bmp(out + "/texture3.bmp", panel_background())
    write_bmp(out + "/texture4.bmp", strip_tab())


if __name__ == "__main__":
    main()
