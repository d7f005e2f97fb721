#!/usr/bin/python3
"""Draws the program's icon: a golden padlock with a green check mark on a blue square.

Writes resources/icons/challenge-tray-{16,32,48}.png: RGBA, 8 bits a channel (32 bits a pixel),
every pixel fully opaque; and resources/icons/challenge-tray.ico, the Windows program file's icon
(MAINICON): the same three pictures as BMPs, and a 256 px one as a PNG (for Explorer's large
views; Windows takes a PNG in an .ico at that size, and it keeps the program file small). Uses
only the standard library, so the pictures come out the same wherever they are made. Run it again
after changing the drawing and commit the files.
"""
import math
import os
import struct
import zlib

SIZES_PX = (16, 32, 48)
LARGE_SIZE_PX = 256  # in the .ico only, as a PNG
SUPERSAMPLES = 6  # per axis; smooths the edges without any transparency

BACKGROUND = (29, 63, 110)
BORDER = (18, 40, 72)
SHACKLE = (214, 219, 226)
BODY = (242, 182, 48)
CHECK = (22, 110, 45)


def in_rounded_rect(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def distance_to_segment(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def colour_at(x, y):
    """The colour of the point (x, y) of the unit square, top-left origin."""
    colour = BACKGROUND
    if min(x, y, 1 - x, 1 - y) < 0.045:
        colour = BORDER
    # The shackle: the upper half of a ring, with straight legs down into the body.
    cx, cy, outer, inner = 0.5, 0.42, 0.25, 0.15
    r = math.hypot(x - cx, y - cy)
    if (y <= cy and inner <= r <= outer) or (cy < y <= 0.56 and inner <= abs(x - cx) <= outer):
        colour = SHACKLE
    if in_rounded_rect(x, y, 0.16, 0.47, 0.84, 0.91, 0.08):
        colour = BODY
    check = ((0.31, 0.68), (0.45, 0.81), (0.70, 0.56))
    if min(distance_to_segment(x, y, *check[i], *check[i + 1]) for i in range(2)) <= 0.065:
        colour = CHECK
    return colour


def render(size):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            total = [0, 0, 0]
            for sy in range(SUPERSAMPLES):
                for sx in range(SUPERSAMPLES):
                    c = colour_at((px + (sx + 0.5) / SUPERSAMPLES) / size,
                                  (py + (sy + 0.5) / SUPERSAMPLES) / size)
                    for i in range(3):
                        total[i] += c[i]
            n = SUPERSAMPLES * SUPERSAMPLES
            row += bytes(round(t / n) for t in total) + b"\xff"
        rows.append(bytes(row))
    return rows


def png_bytes(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico_image_bytes(size, rows):
    """One image of an .ico file: a 32-bit BMP, bottom-up, whose height counts the colour rows
    and the transparency mask together; the mask is all clear, as alpha is 255 everywhere."""
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(
        b"".join(bytes((row[i + 2], row[i + 1], row[i], row[i + 3])) for i in range(0, len(row), 4))
        for row in reversed(rows))
    mask_row_bytes = (size + 31) // 32 * 4
    return header + pixels + bytes(mask_row_bytes * size)


def ico_bytes(images):
    """An .ico file holding the given (size, rows) images, smallest first: BMPs, and a PNG for the
    large size."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries, bodies = b"", b""
    for size, rows in images:
        body = png_bytes(size, rows) if size == LARGE_SIZE_PX else ico_image_bytes(size, rows)
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(body), offset)
        bodies += body
        offset += len(body)
    return directory + entries + bodies


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons")
    os.makedirs(folder, exist_ok=True)
    images = [(size, render(size)) for size in SIZES_PX]
    for size, rows in images:
        with open(os.path.join(folder, f"challenge-tray-{size}.png"), "wb") as out:
            out.write(png_bytes(size, rows))
    with open(os.path.join(folder, "challenge-tray.ico"), "wb") as out:
        out.write(ico_bytes(images + [(LARGE_SIZE_PX, render(LARGE_SIZE_PX))]))


if __name__ == "__main__":
    main()
