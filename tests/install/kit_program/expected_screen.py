#!/usr/bin/env python3
"""What pattern.cpp draws, computed apart from the kit, as --vram writes it:
the 64000 bytes of the screen, then the 768 of the DAC.

    expected_screen.py > expected.bin

Pixel (x, y) is x XOR y, but for the bar (columns 10 to 109, rows 20 to
49, colour 200); DAC entry i is (i, i / 4, 63 - i mod 64), six bits each.
"""
import sys

screen = bytearray((x ^ y) & 0xFF for y in range(200) for x in range(320))
for y in range(20, 50):
    screen[y * 320 + 10:y * 320 + 110] = bytes([200]) * 100
dac = bytearray()
for i in range(256):
    dac += bytes([i & 63, (i >> 2) & 63, 63 - (i & 63)])
sys.stdout.buffer.write(screen + dac)
