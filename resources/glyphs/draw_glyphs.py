#!/usr/bin/env python3
"""Draws the OK and Cancel button glyphs as 16-colour BMP files.

Each bitmap is 36 x 18: the enabled image (x 0-17) and the disabled image
(x 18-35). The bottom-left pixel is olive, the transparent colour.
"""
import struct
import sys

PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
OLIVE, DARK_GREEN, GREEN, GREY, RED, MAROON, WHITE = 3, 2, 10, 8, 9, 1, 15
WIDTH, HEIGHT, CELL = 36, 18, 18


def check_mark():
    points = [(3, 9), (4, 10), (5, 11), (6, 12), (7, 13), (8, 12), (9, 11), (10, 10),
              (11, 9), (12, 8), (13, 7), (14, 6), (15, 5)]
    return [(x, y + dy) for x, y in points for dy in (-1, 0, 1)]


def cross():
    pixels = []
    for i in range(4, 14):
        for d in (0, 1):
            pixels += [(i + d, i), (17 - i - d, i)]
    return pixels


def draw(shape, colour, shadow):
    image = [[OLIVE] * WIDTH for _ in range(HEIGHT)]
    for x, y in shape:
        if 0 <= y < HEIGHT:
            image[y][x] = colour
            if x + 1 < CELL and y + 1 < HEIGHT and image[y + 1][x + 1] == OLIVE:
                image[y + 1][x + 1] = shadow
    for x, y in shape:  # the disabled image: a white outline under a grey one
        if 0 <= y < HEIGHT:
            if y + 1 < HEIGHT:
                image[y + 1][CELL + x + 1] = WHITE
    for x, y in shape:
        if 0 <= y < HEIGHT:
            image[y][CELL + x] = GREY
    image[HEIGHT - 1][0] = OLIVE
    return image


def write_bmp(path, image):
    row_bytes = ((WIDTH * 4 + 31) // 32) * 4
    pixels = bytearray()
    for row in reversed(image):
        packed = bytearray()
        for x in range(0, WIDTH, 2):
            packed.append((row[x] << 4) | (row[x + 1] if x + 1 < WIDTH else 0))
        pixels += packed + bytes(row_bytes - len(packed))
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 4, 0, len(pixels), 2835, 2835, 16, 0)
    with open(path, "wb") as out:
        out.write(header + info + palette + pixels)


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    write_bmp(f"{folder}/BBOK.bmp", draw(check_mark(), GREEN, DARK_GREEN))
    write_bmp(f"{folder}/BBCANCEL.bmp", draw(cross(), RED, MAROON))
