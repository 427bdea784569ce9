#!/usr/bin/env python3
"""Generates the character tables the machine and its screens use.

  platform/rom_font.cpp     the system ROM's 8 x 8 shapes of codes 0..127
  host/media/text_font.cpp  the text mode's 8 x 16 shapes of codes 0..255
  host/media/cp437.cpp      code page 437 to Unicode, for text dumps

The shapes come from the VGA console fonts of Debian's console-setup-linux
package (see docs/DATA.md for their origin and terms). Each code page 437
code is turned into its Unicode code point and looked up in the font's
Unicode table. The Uni2 fonts cover most codes; where a Uni2 font has no
shape for a code point, or only borrows the shape of another character (the
double-line box pieces show as single lines there, the solid triangles as
arrows), the shape comes from the same package's FullCyrSlav font of the
same size, drawn in the same style. Code 0 is blank.

The generated files are committed; the build does not need the package.
Run from anywhere:  python3 tools/make_fonts.py [--font-dir DIR]
"""

import argparse
import functools
import gzip
import pathlib
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

# The graphic shapes the PC shows for codes 1..31 and 127, where code page
# 437 proper has control codes.
LOW_GRAPHICS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
HOUSE = "⌂"

# Other code points that name the same shape: the fonts keep the solid
# right and left triangles under these.
SAME_SHAPE = {0x25BA: 0x25B6, 0x25C4: 0x25C0}

PRIMARY_FONT = "Uni2-VGA{}.psf.gz"
FALLBACK_FONT = "FullCyrSlav-VGA{}.psf.gz"


@functools.cache
def cp437_code_points():
    """Unicode code point of each of the 256 codes; code 0 shows as a blank."""
    points = [0x20]
    points += [ord(c) for c in LOW_GRAPHICS]
    points += [ord(bytes([code]).decode("cp437")) for code in range(0x20, 0x7F)]
    points.append(ord(HOUSE))
    points += [ord(bytes([code]).decode("cp437")) for code in range(0x80, 0x100)]
    assert len(points) == 256 and len(set(points[1:])) == 255
    return points


class PsfFont:
    """A PSF version 1 font with a Unicode table."""

    def __init__(self, path):
        data = gzip.open(path).read()
        if data[0:2] != b"\x36\x04":
            raise SystemExit(f"{path}: not a PSF version 1 font")
        mode, self.height = data[2], data[3]
        if not mode & 0x02:
            raise SystemExit(f"{path}: the font has no Unicode table")
        count = 512 if mode & 0x01 else 256
        self.glyphs = [data[4 + i * self.height:4 + (i + 1) * self.height] for i in range(count)]
        # For each code point, the glyph that shows it and whether the glyph
        # is that character's own (listed first) or borrowed from another.
        self.glyph_of = {}
        position = 4 + count * self.height
        for glyph in range(count):
            first = True
            in_sequence = False
            while True:
                (value,) = struct.unpack_from("<H", data, position)
                position += 2
                if value == 0xFFFF:
                    break
                if value == 0xFFFE:
                    in_sequence = True
                    continue
                if not in_sequence and value not in self.glyph_of:
                    self.glyph_of[value] = (glyph, first)
                first = False

    def own_shape(self, point):
        """The rows of the glyph that is this code point's own, or None."""
        for candidate in (point, SAME_SHAPE.get(point)):
            if candidate is None or candidate not in self.glyph_of:
                continue
            glyph, own = self.glyph_of[candidate]
            if own:
                return self.glyphs[glyph]
        return None


def shapes(font_dir, height, codes, sources):
    primary = PsfFont(font_dir / PRIMARY_FONT.format(height))
    fallback = PsfFont(font_dir / FALLBACK_FONT.format(height))
    assert primary.height == height and fallback.height == height
    points = cp437_code_points()
    table = [bytes(height)]
    for code in range(1, codes):
        rows = primary.own_shape(points[code])
        origin = PRIMARY_FONT
        if rows is None:
            rows = fallback.own_shape(points[code])
            origin = FALLBACK_FONT
        if rows is None:
            raise SystemExit(f"no {height}-line shape for code 0x{code:02X} (U+{points[code]:04X})")
        sources.setdefault(origin.format(height), []).append(code)
        table.append(rows)
    return table


def shown(code):
    """The character in a comment, in a form that cannot end the line with a backslash."""
    if code == 0:
        return "blank"
    return "'" + chr(cp437_code_points()[code]) + "'"


def glyph_lines(table):
    for code, rows in enumerate(table):
        values = ", ".join(f"0x{row:02X}" for row in rows)
        yield f"    {values},  // 0x{code:02X} {shown(code)}"


def source_note(sources):
    """Comment lines naming the font each code's shape was taken from."""
    lines = []
    for name in sorted(sources, key=lambda name: not name.startswith("Uni2")):
        if name.startswith("Uni2"):
            lines.append(f"// {name}: the codes not listed below.")
            continue
        listed = [f"{code:02X}" for code in sources[name]]
        lines.append(f"// {name}: codes")
        for first in range(0, len(listed), 24):
            lines.append("//   " + " ".join(listed[first:first + 24]))
    return lines


def write(path, lines):
    text = "\n".join(lines) + "\n"
    path.write_text(text, encoding="utf-8")
    print(f"wrote {path.relative_to(ROOT)}")


def rom_font(font_dir):
    sources = {}
    table = shapes(font_dir, 8, 128, sources)
    return [
        "// The system ROM's 8 x 8 character shapes, codes 0..127: 8 bytes per",
        "// glyph, top row first, bit 7 the leftmost pixel. Code 0 is blank.",
        "// Generated by tools/make_fonts.py from the console-setup VGA fonts",
        "// (docs/DATA.md); edit the generator, not this file.",
        *source_note(sources),
        "#include \"platform/rom_font.h\"",
        "",
        "namespace pc {",
        "",
        "const std::array<std::uint8_t, 128 * 8> rom_font_8x8{",
        *glyph_lines(table),
        "};",
        "",
        "}  // namespace pc",
    ]


def text_font(font_dir):
    sources = {}
    table = shapes(font_dir, 16, 256, sources)
    return [
        "// The text mode's 8 x 16 character shapes, codes 0..255: 16 bytes per",
        "// glyph, top row first, bit 7 the leftmost pixel. Code 0 is blank.",
        "// Generated by tools/make_fonts.py from the console-setup VGA fonts",
        "// (docs/DATA.md); edit the generator, not this file.",
        *source_note(sources),
        "#include \"host/media/text_font.h\"",
        "",
        "namespace host {",
        "",
        "const std::array<std::uint8_t, 256 * 16> text_font_8x16{",
        *glyph_lines(table),
        "};",
        "",
        "}  // namespace host",
    ]


def cp437_table():
    points = cp437_code_points()
    lines = []
    for first in range(0, 256, 8):
        values = ", ".join(f"0x{point:04X}" for point in points[first:first + 8])
        chars = "".join(chr(point) for point in points[first:first + 8])
        lines.append(f"    {values},  // 0x{first:02X} '{chars}'")
    return [
        "// Code page 437 to Unicode for all 256 codes, with the PC's graphic",
        "// shapes for 1..31 and 127 and a space for code 0.",
        "// Generated by tools/make_fonts.py; edit the generator, not this file.",
        "#include \"host/media/cp437.h\"",
        "",
        "namespace host {",
        "",
        "const std::array<char32_t, 256> cp437_to_unicode{",
        *lines,
        "};",
        "",
        "}  // namespace host",
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--font-dir", type=pathlib.Path, default=pathlib.Path("/usr/share/consolefonts"),
                        help="where the console-setup fonts are (default: %(default)s)")
    args = parser.parse_args()
    write(ROOT / "platform" / "rom_font.cpp", rom_font(args.font_dir))
    write(ROOT / "host" / "media" / "text_font.cpp", text_font(args.font_dir))
    write(ROOT / "host" / "media" / "cp437.cpp", cp437_table())
    return 0


if __name__ == "__main__":
    sys.exit(main())
