#!/usr/bin/env python3
"""Draws the picture viewer's example pictures and writes them as PCX files.

  examples/show/pictures/*.pcx     four 320 x 200 pictures with 256 colours
  tests/examples/cut-short.pcx     the first of them cut off inside its pixels

Every picture is computed here from integer formulas; nothing is taken from
elsewhere. The PCX files are what the graphics library's LoadPCXFile reads:
the 128-byte header (maker 10, version 5, run-length coding, 8 bits a
pixel, window 0,0 to 319,199, the resolution fields 320 and 200, one colour
plane of 320 bytes a line), the pixels coded line by line, then the byte
0x0C and 256 palette entries of 8-bit red, green and blue.

The pictures are designed in the DAC's 6-bit intensities (0..63); each is
stored as the 8-bit value v * 4 + v / 16, which the library turns back into
v by dropping the two low bits.

The files are committed; the build does not run this script. The tests run
it with --into DIR, which writes the same files into DIR together with, for
each picture NAME, NAME.pixels (the 64000 palette indices, row by row) and
NAME.dac (the 768 DAC intensities, red, green, blue of entry 0 first), and
check the committed files against them.

Run from anywhere:  python3 tools/make_pictures.py [--into DIR]
"""

import argparse
import math
import pathlib
import struct

ROOT = pathlib.Path(__file__).resolve().parent.parent
PICTURES_DIR = ROOT / "examples" / "show" / "pictures"
CUT_SHORT = ROOT / "tests" / "examples" / "cut-short.pcx"
CUT_SHORT_BYTES = 3000  # the header and part of the first picture's pixels

WIDTH = 320
HEIGHT = 200


def ramp(palette, first, last, start, end):
    """Entries first..last go in equal steps from colour start to colour end."""
    span = last - first
    for i in range(span + 1):
        palette[first + i] = tuple(a + (b - a) * i // span for a, b in zip(start, end))


def sunset():
    """Gradients: a sky from night blue to orange, a sun, a sea with its glitter."""
    palette = [(0, 0, 0)] * 256
    ramp(palette, 0, 47, (2, 3, 18), (34, 10, 32))
    ramp(palette, 48, 95, (35, 10, 31), (63, 38, 8))
    ramp(palette, 96, 127, (63, 44, 10), (63, 63, 52))
    ramp(palette, 128, 191, (2, 8, 22), (8, 24, 40))
    ramp(palette, 192, 255, (40, 18, 8), (63, 48, 24))
    horizon = 130
    sun_x, sun_y, radius = 160, 116, 36
    pixels = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if y < horizon:
                colour = y * 96 // horizon
                d2 = (x - sun_x) ** 2 + (y - sun_y) ** 2
                if d2 <= radius * radius:
                    colour = 127 - d2 * 31 // (radius * radius)
            else:
                depth = y - horizon
                colour = 128 + depth * 63 // (HEIGHT - horizon - 1)
                # The sun's glitter: broken bands under the sun that widen
                # towards the viewer.
                half_width = 10 + depth
                if abs(x - sun_x) < half_width and depth % 4 < 2 and (x // 7 + depth) % 3 != 0:
                    colour = 192 + depth * 63 // (HEIGHT - horizon - 1)
            pixels.append(colour)
    return pixels, palette


def checks():
    """A pattern: 8 x 8 cells coloured by the exclusive or of their column and row."""
    palette = [(0, 0, 0)] * 256
    for i in range(256):
        hue = i * 6 * 64 // 256  # six sixths of the wheel, 64 steps each
        sixth, step = divmod(hue, 64)
        rising, falling = step, 63 - step
        palette[i] = [
            (63, rising, 0),
            (falling, 63, 0),
            (0, 63, rising),
            (0, falling, 63),
            (rising, 0, 63),
            (63, 0, falling),
        ][sixth]
    pixels = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            column, row = x // 8, y // 8
            pixels.append(((column ^ row) * 9 + row) % 256)
    return pixels, palette


def rings():
    """Rings round the centre, each quarter of the screen in a hue of its own."""
    palette = [(0, 0, 0)] * 256
    hues = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0)]
    for quarter, (r, g, b) in enumerate(hues):
        for step in range(64):
            level = step if step < 32 else 63 - step  # dark, bright, dark again
            v = 8 + level * 55 // 31
            palette[quarter * 64 + step] = (r * v, g * v, b * v)
    pixels = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            distance = math.isqrt((x - 160) ** 2 + (y - 100) ** 2)
            quarter = (1 if x >= 160 else 0) + (2 if y >= 100 else 0)
            pixels.append(quarter * 64 + distance // 2 * 4 % 64)
    return pixels, palette


# Block letters, 5 x 7, one string a row, "#" for ink.
GLYPHS = {
    "M": ["#   #", "## ##", "# # #", "#   #", "#   #", "#   #", "#   #"],
    "O": [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    "D": ["#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "],
    "E": ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"],
    "H": ["#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    "X": ["#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"],
    "0": [" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "],
    "1": ["  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "2": [" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"],
    "3": ["#### ", "    #", "    #", " ### ", "    #", "    #", "#### "],
    " ": ["     "] * 7,
}


def letters():
    """Text-like shapes: two lines of block letters with a shadow on a blue gradient."""
    palette = [(0, 0, 0)] * 256
    ramp(palette, 0, 63, (0, 0, 8), (10, 20, 63))
    palette[200] = (63, 60, 30)  # the letters
    palette[201] = (0, 0, 2)  # their shadow
    pixels = bytearray(y * 64 // HEIGHT for y in range(HEIGHT) for _ in range(WIDTH))
    scale = 5
    shadow = 3
    for text, top in (("MODE 13H", 50), ("320 X 200", 115)):
        left = (WIDTH - len(text) * 6 * scale) // 2
        for offset, colour in ((shadow, 201), (0, 200)):
            for i, character in enumerate(text):
                for row, line in enumerate(GLYPHS[character]):
                    for column, ink in enumerate(line):
                        if ink != "#":
                            continue
                        x0 = left + (i * 6 + column) * scale + offset
                        y0 = top + row * scale + offset
                        for y in range(y0, y0 + scale):
                            start = y * WIDTH + x0
                            pixels[start : start + scale] = bytes([colour]) * scale
    return pixels, palette


PICTURES = {"sunset": sunset, "checks": checks, "rings": rings, "letters": letters}


def header():
    return struct.pack(
        "<4B6h48s2B2h58s",
        10,  # maker
        5,  # version
        1,  # run-length coding
        8,  # bits a pixel
        0, 0, WIDTH - 1, HEIGHT - 1,  # window
        WIDTH, HEIGHT,  # resolution: the fields LoadPCXFile checks
        bytes(48),
        0,
        1,  # colour planes
        WIDTH,  # bytes a line
        1,  # palette information: colour
        bytes(58),
    )


def encode_line(line):
    """Runs of up to 63 equal pixels as 0xC0 + count, value; a single pixel
    below 0xC0 as itself."""
    out = bytearray()
    i = 0
    while i < len(line):
        value = line[i]
        count = 1
        while i + count < len(line) and line[i + count] == value and count < 63:
            count += 1
        if count > 1 or value >= 0xC0:
            out += bytes([0xC0 + count, value])
        else:
            out.append(value)
        i += count
    return out


def eight_bit(v):
    return v * 4 + v // 16


def pcx(pixels, palette):
    data = bytearray(header())
    for y in range(HEIGHT):
        data += encode_line(pixels[y * WIDTH : (y + 1) * WIDTH])
    data.append(0x0C)
    for entry in palette:
        data += bytes(eight_bit(v) for v in entry)
    return bytes(data)


def write(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--into", type=pathlib.Path, help="write everything, with the raw pixels, into DIR")
    args = parser.parse_args()

    pictures_dir = args.into or PICTURES_DIR
    cut_short = args.into / CUT_SHORT.name if args.into else CUT_SHORT
    for name, draw in PICTURES.items():
        pixels, palette = draw()
        assert len(pixels) == WIDTH * HEIGHT and len(palette) == 256
        file = pcx(pixels, palette)
        write(pictures_dir / f"{name}.pcx", file)
        if name == "sunset":
            write(cut_short, file[:CUT_SHORT_BYTES])
        if args.into:
            write(args.into / f"{name}.pixels", bytes(pixels))
            write(args.into / f"{name}.dac", bytes(v for entry in palette for v in entry))


if __name__ == "__main__":
    main()
